#include "model/ops/curve_op_hooks.h"

CurveOpHooks& curve_op_hooks() {
  static CurveOpHooks hooks;
  return hooks;
}
