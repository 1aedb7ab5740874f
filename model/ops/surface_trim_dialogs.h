// What the surface trimming and blending operations ask of the user
// interface: their parameter dialogs, the pick of the second surface, the
// highlight of the surfaces and the model tree. The dialogs and the view
// install their entries at start-up; a missing dialog answers Cancel (0,
// nothing written) and a missing view service does nothing, as headless runs
// want.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct SurfaceTrimDialogs {
  // The kept side of each surface (0 "As shown", 1 "Other side"); a negative
  // value hides that surface's page and stays. The second and fourth
  // arguments are not read. 1 on OK.
  int (*ask_trim_sides)(int* first, int unused1, int* second, int unused2) = nullptr;
  // Rolling-ball blend: sides (0 / 1), blend sides (0 normal, 1 opposite),
  // radius, all intersections (1 / 0); negative values hide their pages.
  int (*ask_rolling_ball_blend)(int* first_side, int* first_blend_side, int* second_side,
                                int* second_blend_side, double* radius, int* all_intersections) = nullptr;
  // Trim Surface/All: keep direction 1 normal, 2 opposite; other surfaces
  // 1 combined model, 2 separate surfaces.
  int (*ask_trim_all_options)(int* keep_direction, int* type) = nullptr;
  // Side 0 "As shown", 1 "Other side"; answers 1 however the dialog ended.
  int (*ask_keep_side)(int* side) = nullptr;
  // The tolerance of trimming a surface with a curve.
  int (*ask_trim_tolerance)(float* tolerance) = nullptr;
  // The other surface by its shell's name and its number in the shell.
  int (*ask_surface_by_name)(std::string* name, int* number) = nullptr;
  // Multiple blend: radius, directions 1 normal, 0 opposite.
  int (*ask_multiple_blend)(double* radius, int* selected_direction, int* other_direction) = nullptr;
  // The number of the intersection curve to blend along.
  int (*ask_intersection_number)(int* number) = nullptr;
  // A radius of the variable-radius blend; *last set when it is the last point.
  int (*ask_variable_radius)(double* radius, int* last) = nullptr;
  // Refine directions of one surface (1 / 0 each).
  int (*surface_refine_dialog)(int* lengthwise, int* crosswise) = nullptr;
  // Refine of a group: choice 1 all surfaces, 2 large patches only, and the
  // largest patch size.
  int (*surface_group_refine_dialog)(int* choice, double* max_patch_size) = nullptr;
  // Clean-up steps: discard multiple or empty parts, split cylindric parts.
  int (*surface_cleanup_dialog)(int* discard, int* split) = nullptr;
  // The Combine Settings dialog over the combine settings; 1 on OK.
  int (*combine_settings_dialog)() = nullptr;
};
SurfaceTrimDialogs& surface_trim_dialogs();

struct SurfaceTrimViewHooks {
  // The modal pick in the 3D view: 1, 2 or 3 for a click (x, y the pixel),
  // anything else for a key press.
  int (*pick_point)(int* x, int* y) = nullptr;
  // The surface under the pixel, or null.
  int32_t* (*pick_surface_at)(int x, int y) = nullptr;
  // The display preference single_colored_objects: sets it, answers the old value.
  int (*set_single_colored_objects)(int on) = nullptr;
  // Draws the entity at once in the colour.
  void (*draw_entity_immediate)(const int32_t* entity, const float rgb[3]) = nullptr;
  // The entity refreshed in the model tree.
  void (*changes_to_model_tree)(int32_t* entity) = nullptr;
  // Ends the view's temporary curve display.
  void (*temp_curve_set_clear)() = nullptr;
  // The child curve of the set (3D curves) nearest to the pixel, or null.
  int32_t* (*pick_curve_near)(int x, int y, int32_t* set) = nullptr;
  // A curve of the model shown in the temporary curve set until it is ended.
  void (*add_temp_curve)(const int32_t* curve) = nullptr;
  // Every view drawn again, for the reason.
  void (*redraw_all_views)(const char* reason) = nullptr;
  // A 3D polyline of `points` points and crosses at `marks` points shown over
  // the active pane until shown again; no points takes them away.
  void (*show_curve_marks)(const float* line, std::size_t points, const float* marks, std::size_t mark_count) =
      nullptr;
};
SurfaceTrimViewHooks& surface_trim_view_hooks();

// Both tables back to their empty start.
void surface_trim_hooks_reset();

// The entries under the names the operations use.
int ask_trim_sides(int* first, int unused1, int* second, int unused2);
int ask_rolling_ball_blend(int* first_side, int* first_blend_side, int* second_side, int* second_blend_side,
                           double* radius, int* all_intersections);
int ask_trim_all_options(int* keep_direction, int* type);
int ask_keep_side(int* side);  // without a dialog: side 0, answers 1
int ask_trim_tolerance(float* tolerance);
int ask_surface_by_name(std::string* name, int* number);
int ask_multiple_blend(double* radius, int* selected_direction, int* other_direction);
int ask_intersection_number(int* number);
int ask_variable_radius(double* radius, int* last);
int surface_refine_dialog(int* lengthwise, int* crosswise);
int surface_group_refine_dialog(int* choice, double* max_patch_size);
int surface_cleanup_dialog(int* discard, int* split);  // without a dialog: the presets, answers 1
int combine_settings_dialog();
