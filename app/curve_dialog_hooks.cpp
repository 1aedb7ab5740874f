#include "app/curve_dialog_hooks.h"

CurveShapeParams& curve_shape_params() {
  static CurveShapeParams params;
  return params;
}

void curve_shape_params_reset() { curve_shape_params() = CurveShapeParams{}; }

CurveDialogHooks& curve_dialog_hooks() {
  static CurveDialogHooks hooks;
  return hooks;
}
