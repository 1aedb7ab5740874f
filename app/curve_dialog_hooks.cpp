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

int ask_curve_set_kind(const int32_t* entity, int* type, int* kind, int* new_part) {
  const CurveDialogHooks& h = curve_dialog_hooks();
  if (!h.new_curve) return 0;
  int t = 0, axis = *kind, shell = 0;
  if (!h.new_curve(entity, &t, &axis, &shell)) return 0;
  *type = t >= 0 && t <= 2 ? t : 2;
  *kind = axis;
  *new_part = shell;
  return 1;
}
