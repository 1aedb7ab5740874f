#include "app/parameter_dialog_hooks.h"

#include "core/shell.h"
#include "core/surface_dialogs.h"
#include "model/ops/surface_trim_dialogs.h"

ParameterDialogHooks& parameter_dialog_hooks() {
  static ParameterDialogHooks hooks;
  return hooks;
}

namespace {

// The entry's answer, 0 (Cancel, nothing written) when it is missing.
template <typename Entry, typename... Args>
int ask(Entry ParameterDialogHooks::*entry, Args... args) {
  const Entry f = parameter_dialog_hooks().*entry;
  return f ? f(args...) : 0;
}

using H = ParameterDialogHooks;

// The core names the taper by its axis and the two cross factors in axis
// order; the dialog takes the three factors with the axis's one negative.
int taper(int axis, float* factor1, float* factor2, int* fix, int* refine) {
  const int a = axis >= 1 && axis <= 3 ? axis - 1 : 2;
  const int c1 = a == 0 ? 1 : 0, c2 = a == 2 ? 1 : 2;
  float f[3];
  f[a] = -1.0f;
  f[c1] = *factor1;
  f[c2] = *factor2;
  int centre = *fix, r = *refine;
  if (!ask(&H::ask_taper_params, &f[0], &f[1], &f[2], &centre, &r)) return 0;
  *factor1 = f[c1];
  *factor2 = f[c2];
  *fix = centre;
  *refine = r;
  return 1;
}

int twist(int axis, float* degrees, int* fix, int* refine) {
  return ask(&H::ask_twist_params, axis, degrees, fix, refine);
}

int blend_factors(float* first, float* second) {
  double a = *first, b = *second;
  if (!ask(&H::ask_reshape_blend_params, &a, &b)) return 0;
  *first = static_cast<float>(a);
  *second = static_cast<float>(b);
  return 1;
}

}  // namespace

void route_parameter_questions() {
  SurfaceDialogs& d = shell_services().surface_dialogs;
  d.taper_dialog = taper;
  d.twist_dialog = twist;
  d.bend_dialog = [](int* around, int* along, float* degrees, int* refine) {
    return ask(&H::ask_bend_params, around, along, degrees, refine);
  };
  d.stretch_direction_dialog = [](int* axis) { return ask(&H::ask_stretch_direction, axis); };
  d.stretch_values_dialog = [](float* position, float* distance, int* refine) {
    return ask(&H::ask_stretch_values, position, distance, refine);
  };
  d.run_offset_surface_dialog = [](int* direction, float* distance, int* join) {
    return ask(&H::ask_offset_surface_params, direction, distance, join);
  };
  d.run_fillet_radius_dialog = [](float* radius) { return ask(&H::ask_fillet_radius, radius); };
  d.section_parameters_dialog = [](int* number, float* weight) {
    return ask(&H::ask_section_placement, number, weight);
  };
  d.projection_direction_dialog = [](int* direction) {
    return ask(&H::ask_project_surface_direction, direction);
  };
  d.ask_intersection_direction = [](int* direction) { return ask(&H::ask_projection_direction, direction); };
  d.run_silhouette_direction_dialog = [](int* axis) { return ask(&H::ask_silhouette_direction, axis); };
  d.run_blend_factors_dialog = blend_factors;
  d.run_empty_block_dialog = [](float* x, float* y, float* z, int* representation) {
    return ask(&H::ask_empty_block_params, x, y, z, representation);
  };
  d.run_surface_spiral_dialog = [](float* tolerance, int* loops) {
    return ask(&H::ask_surface_spiral_params, tolerance, loops);
  };
  SurfaceTrimDialogs& t = surface_trim_dialogs();
  t.ask_intersection_number = [](int* number) { return ask(&H::ask_intersection_number, number); };
  t.ask_variable_radius = [](double* radius, int* last) { return ask(&H::ask_variable_radius, radius, last); };
}
