#include "model/ops/surface_trim_dialogs.h"

namespace {

SurfaceTrimDialogs g_dialogs;
SurfaceTrimViewHooks g_view;

}  // namespace

SurfaceTrimDialogs& surface_trim_dialogs() { return g_dialogs; }
SurfaceTrimViewHooks& surface_trim_view_hooks() { return g_view; }

void surface_trim_hooks_reset() {
  g_dialogs = SurfaceTrimDialogs{};
  g_view = SurfaceTrimViewHooks{};
}

int ask_trim_sides(int* first, int unused1, int* second, int unused2) {
  return g_dialogs.ask_trim_sides ? g_dialogs.ask_trim_sides(first, unused1, second, unused2) : 0;
}

int ask_rolling_ball_blend(int* first_side, int* first_blend_side, int* second_side, int* second_blend_side,
                           double* radius, int* all_intersections) {
  return g_dialogs.ask_rolling_ball_blend ? g_dialogs.ask_rolling_ball_blend(first_side, first_blend_side, second_side,
                                                                             second_blend_side, radius, all_intersections)
                                          : 0;
}

int ask_trim_all_options(int* keep_direction, int* type) {
  return g_dialogs.ask_trim_all_options ? g_dialogs.ask_trim_all_options(keep_direction, type) : 0;
}

int ask_keep_side(int* side) {
  if (g_dialogs.ask_keep_side) return g_dialogs.ask_keep_side(side);
  if (side) *side = 0;
  return 1;
}

int ask_trim_tolerance(float* tolerance) {
  return g_dialogs.ask_trim_tolerance ? g_dialogs.ask_trim_tolerance(tolerance) : 0;
}

int ask_surface_by_name(std::string* name, int* number) {
  return g_dialogs.ask_surface_by_name ? g_dialogs.ask_surface_by_name(name, number) : 0;
}

int ask_multiple_blend(double* radius, int* selected_direction, int* other_direction) {
  return g_dialogs.ask_multiple_blend ? g_dialogs.ask_multiple_blend(radius, selected_direction, other_direction) : 0;
}

int ask_intersection_number(int* number) {
  return g_dialogs.ask_intersection_number ? g_dialogs.ask_intersection_number(number) : 0;
}

int ask_variable_radius(double* radius, int* last) {
  return g_dialogs.ask_variable_radius ? g_dialogs.ask_variable_radius(radius, last) : 0;
}

int surface_refine_dialog(int* lengthwise, int* crosswise) {
  return g_dialogs.surface_refine_dialog ? g_dialogs.surface_refine_dialog(lengthwise, crosswise) : 0;
}

int surface_group_refine_dialog(int* choice, double* max_patch_size) {
  return g_dialogs.surface_group_refine_dialog ? g_dialogs.surface_group_refine_dialog(choice, max_patch_size) : 0;
}

int surface_cleanup_dialog(int* discard, int* split) {
  return g_dialogs.surface_cleanup_dialog ? g_dialogs.surface_cleanup_dialog(discard, split) : 1;
}

int combine_settings_dialog() { return g_dialogs.combine_settings_dialog ? g_dialogs.combine_settings_dialog() : 0; }
