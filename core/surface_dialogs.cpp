#include "core/surface_dialogs.h"

#include <initializer_list>

#include "core/core_defaults.h"
#include "core/shell.h"

namespace {

int quiet_extrude(int* method, int graphic_allowed, int* side, int* caps, int* faceted,
                  int* delete_surfaces) {
  if (*method == 1 && !graphic_allowed) *method = 2;
  if (*side != 2) *side = 1;
  if (*caps < 0) *caps = 0;
  *faceted = *faceted < 0 ? 0 : *faceted == 0 ? 0 : 1;
  if (*delete_surfaces < 0) *delete_surfaces = 0;
  return 1;
}

int quiet_direction(int*, float*) { return 1; }

int quiet_axis(int* axis) {
  if (*axis < 1 || *axis > 3) *axis = 1;
  return 1;
}

void shown_or_zero(int* v) {
  if (*v < 0) *v = 0;
}

int quiet_build(int* caps, int* faceted, int* refine, int* scaling, int* orientation,
                int* section_at, float*) {
  for (int* v : {caps, faceted, refine, scaling, orientation, section_at}) shown_or_zero(v);
  return 1;
}

int quiet_pipe(float*, int* caps, int* faceted, int* refine) {
  for (int* v : {caps, faceted, refine}) shown_or_zero(v);
  return 1;
}

int quiet_step(int, int* state) {
  *state = 3;
  return 1;
}

int quiet_titled_axis(int* axis, const char*) { return quiet_axis(axis); }
int quiet_taper(int, float*, float*, int*, int*) { return 1; }
int quiet_twist(int, float*, int*, int*) { return 1; }
int quiet_bend(int*, int*, float*, int*) { return 1; }
int quiet_stretch_values(float*, float*, int*) { return 1; }
int quiet_rotate(int* axis, int* centre, int* faceted) {
  quiet_axis(axis);
  if (*centre != 1) *centre = 0;
  shown_or_zero(faceted);
  return 1;
}
int quiet_skin(int* method, int* faceted) {
  if (*method != 2) *method = 1;
  shown_or_zero(faceted);
  return 1;
}
int quiet_section(int*, float*) { return 1; }

// The pane the core's view state names (0 the single view).
void core_pane_view(ActivePaneView& out) {
  const CoreViewState& v = core_view_state();
  const int pane = v.current_pane >= 1 && v.current_pane < CORE_PANE_COUNT ? v.current_pane : 0;
  out = ActivePaneView{};
  for (int k = 0; k < 3; ++k) out.direction[k] = v.pane_direction[pane][k];
  for (int k = 0; k < 4; ++k) {
    out.viewport[k] = core_pane_device_window[pane][k];
    out.world[k] = core_pane_world_window[pane][k];
  }
}

int quiet_curve_settings(int*, float*, int*, int*, float*) { return 1; }
int quiet_name(std::string*, int* number) {
  if (*number < 1) *number = 1;
  return 1;
}
int quiet_choice(int*) { return 1; }
int quiet_radius(float*) { return 1; }
int quiet_offset(int* direction, float*, int* join) {
  if (*direction != 2) *direction = 1;
  shown_or_zero(join);
  return 1;
}
int quiet_levels(int*, int*) { return 1; }
int quiet_group_refine(int* mode, float*) {
  if (*mode != 2) *mode = 1;
  return 1;
}
int quiet_extend(float*, int*) { return 1; }
int quiet_spiral(float*, int* loops) {
  if (*loops < 1) *loops = 1;
  return 1;
}

int quiet_factors(float*, float*) { return 1; }
int quiet_block(float*, float*, float*, int* representation) {
  if (*representation != 1) *representation = 2;
  return 1;
}

const SurfaceDialogs& dialogs() { return shell_services().surface_dialogs; }

}  // namespace

SurfaceDialogs surface_dialogs_headless() {
  SurfaceDialogs d{};
  d.extrude_surface_dialog = quiet_extrude;
  d.extrude_direction_dialog = quiet_direction;
  d.run_silhouette_direction_dialog = quiet_axis;
  d.active_pane_view = core_pane_view;
  d.run_surface_build_dialog = quiet_build;
  d.run_pipe_dialog = quiet_pipe;
  d.run_build_step_dialog = quiet_step;
  d.run_build_step_dialog_silhouette = quiet_step;
  d.ask_axis = quiet_titled_axis;
  d.taper_dialog = quiet_taper;
  d.twist_dialog = quiet_twist;
  d.bend_dialog = quiet_bend;
  d.stretch_direction_dialog = quiet_axis;
  d.stretch_values_dialog = quiet_stretch_values;
  d.rotate_surface_dialog = quiet_rotate;
  d.skin_surface_dialog = quiet_skin;
  d.section_parameters_dialog = quiet_section;
  d.run_surface_curve_settings_dialog = quiet_curve_settings;
  d.project_surface_name_dialog = quiet_name;
  d.projection_direction_dialog = quiet_choice;
  d.projection_method_dialog = quiet_choice;
  d.ask_intersection_direction = quiet_choice;
  d.run_fillet_radius_dialog = quiet_radius;
  d.run_offset_surface_dialog = quiet_offset;
  d.run_refine_levels_dialog = quiet_levels;
  d.run_group_refine_dialog = quiet_group_refine;
  d.run_extend_dialog = quiet_extend;
  d.run_surface_spiral_dialog = quiet_spiral;
  d.run_blend_factors_dialog = quiet_factors;
  d.run_empty_block_dialog = quiet_block;
  return d;
}

int extrude_surface_dialog(int* method, int graphic_allowed, int* side, int* caps, int* faceted,
                           int* delete_surfaces) {
  return dialogs().extrude_surface_dialog(method, graphic_allowed, side, caps, faceted,
                                          delete_surfaces);
}
int extrude_direction_dialog(int* direction, float* distance) {
  return dialogs().extrude_direction_dialog(direction, distance);
}
int run_silhouette_direction_dialog(int* axis) {
  return dialogs().run_silhouette_direction_dialog(axis);
}
ActivePaneView active_pane_view() {
  ActivePaneView v;
  dialogs().active_pane_view(v);
  return v;
}
int run_surface_build_dialog(int* caps, int* faceted, int* refine, int* scaling, int* orientation,
                             int* section_at, float* spin) {
  return dialogs().run_surface_build_dialog(caps, faceted, refine, scaling, orientation, section_at,
                                            spin);
}
int run_pipe_dialog(float* scale, int* caps, int* faceted, int* refine) {
  return dialogs().run_pipe_dialog(scale, caps, faceted, refine);
}
int run_build_step_dialog(int last_state, int* state) {
  return dialogs().run_build_step_dialog(last_state, state);
}
int run_build_step_dialog_silhouette(int last_state, int* state) {
  return dialogs().run_build_step_dialog_silhouette(last_state, state);
}
int ask_axis(int* axis, const char* title) { return dialogs().ask_axis(axis, title); }
int taper_dialog(int axis, float* factor1, float* factor2, int* fix, int* refine) {
  return dialogs().taper_dialog(axis, factor1, factor2, fix, refine);
}
int twist_dialog(int axis, float* degrees, int* fix, int* refine) {
  return dialogs().twist_dialog(axis, degrees, fix, refine);
}
int bend_dialog(int* around, int* along, float* degrees, int* refine) {
  return dialogs().bend_dialog(around, along, degrees, refine);
}
int stretch_direction_dialog(int* axis) { return dialogs().stretch_direction_dialog(axis); }
int stretch_values_dialog(float* position, float* distance, int* refine) {
  return dialogs().stretch_values_dialog(position, distance, refine);
}
int rotate_surface_dialog(int* axis, int* centre, int* faceted) {
  return dialogs().rotate_surface_dialog(axis, centre, faceted);
}
int skin_surface_dialog(int* method, int* faceted) {
  return dialogs().skin_surface_dialog(method, faceted);
}
int section_parameters_dialog(int* number, float* weight) {
  return dialogs().section_parameters_dialog(number, weight);
}
int run_surface_curve_settings_dialog(int* mode, float* distance, int* count, int* placement,
                                      float* depth) {
  return dialogs().run_surface_curve_settings_dialog(mode, distance, count, placement, depth);
}
int project_surface_name_dialog(std::string* part, int* number) {
  return dialogs().project_surface_name_dialog(part, number);
}
int projection_direction_dialog(int* direction) {
  return dialogs().projection_direction_dialog(direction);
}
int projection_method_dialog(int* method) { return dialogs().projection_method_dialog(method); }
int ask_intersection_direction(int* direction) {
  return dialogs().ask_intersection_direction(direction);
}
int run_fillet_radius_dialog(float* radius) { return dialogs().run_fillet_radius_dialog(radius); }
int run_offset_surface_dialog(int* direction, float* distance, int* join) {
  return dialogs().run_offset_surface_dialog(direction, distance, join);
}
int run_refine_levels_dialog(int* crosswise, int* lengthwise) {
  return dialogs().run_refine_levels_dialog(crosswise, lengthwise);
}
int run_group_refine_dialog(int* mode, float* size) { return dialogs().run_group_refine_dialog(mode, size); }
int run_extend_dialog(float* distance, int* direction) { return dialogs().run_extend_dialog(distance, direction); }
int run_surface_spiral_dialog(float* tolerance, int* loops) {
  return dialogs().run_surface_spiral_dialog(tolerance, loops);
}
int run_blend_factors_dialog(float* factor1, float* factor2) {
  return dialogs().run_blend_factors_dialog(factor1, factor2);
}
int run_empty_block_dialog(float* x, float* y, float* z, int* representation) {
  return dialogs().run_empty_block_dialog(x, y, z, representation);
}
