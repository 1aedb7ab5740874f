// The trim-curve editing core: a working copy of one trim curve (a 2D
// polyline or polygon of subtype INTER in the intersection set after its
// surface) edited point by point in the surface's parameter domain, with a
// one-level undo copy, and written back into the model at the end. No window
// is needed: positions in pixels are turned into (u, v) by the editor
// window's mapping, which it installs as a hook.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ModelNode;

struct TrimEditState {
  std::ptrdiff_t source = -1;  // word offset of the edited trim curve in the model buffer
  int trim_number = 0;         // 1-based among the INTER curves after the surface
  std::vector<int32_t> work;   // the working copy (one record)
  std::vector<int32_t> undo;   // the undo copy
  int active = 0;
  int current = 1, saved_current = 1;
  int range = 0, range_end = 1;
  int pick[3] = {0, 0, 0};
  float line[2][2] = {{0, 0}, {0, 0}};  // the project line
  int move_axis = 1;                    // 1 along u, 2 along v
  int show_knots = 1, show_fixpoint = 1, show_grid = 1;
  double grid_step = 0.1;
  int knot_size = 8, current_size = 10, pick_size = 14, fixpoint_size = 20;
  double trim_colour[3] = {1, 0.75, 0}, selected_colour[3] = {0, 1, 0}, knot_colour[3] = {1, 1, 1},
         first_colour[3] = {1, 0, 0}, last_colour[3] = {1, 0, 1}, current_colour[3] = {1, 1, 0},
         picked_colour[3] = {1, 1, 0}, range_colour[3] = {0, 1, 1}, fixpoint_colour[3] = {1, 1, 0};
};
TrimEditState& trim_edit_state();
void trim_edit_state_reset();

// What the core asks of the editor window and the 3D view.
struct TrimEditHooks {
  // The (u, v) shown at a pixel of the editor window; 0 when there is none.
  int (*pixel_to_uv)(int x, int y, float uv[2]) = nullptr;
  void (*node_update_display)(ModelNode* node) = nullptr;
};
TrimEditHooks& trim_edit_hooks();

int trimcrved_begin_edit();
void trimcrved_end_edit();
int trimcrved_apply_edit();
int trimcrved_is_editing();
int trimcrved_is_edited_trim(const int32_t* rec);
// The working copy, or null.
const int32_t* trimcrved_working_copy();
int trimcrved_refresh_surface();

int trimcrved_current_index();
int trimcrved_has_range();
void trimcrved_next_point();
void trimcrved_prev_point();
void trimcrved_get_current_point(float* u, float* v);
void trimcrved_set_current_point(float u, float v);
void trimcrved_select_point(int x, int y);
void trimcrved_select_range_end(int x, int y);
void trimcrved_set_first_point();
void trimcrved_open_curve();
void trimcrved_close_curve();
void trimcrved_trim_info(int* trim_number, int* count, int* closed);

void trimcrved_insert_point(int x, int y);
void trimcrved_duplicate_point();
void trimcrved_delete_points();
void trimcrved_add_midpoints();
void trimcrved_double_points();

void trimcrved_offset_points(double du, double dv);
void trimcrved_move_points(int x1, int y1, int x2, int y2);
void trimcrved_move_points_axis(int x1, int y1, int x2, int y2);
void trimcrved_set_move_axis(int axis);
void trimcrved_move_polar(int x1, int y1, int x2, int y2);
void trimcrved_move_to_grid(int x1, int y1, int x2, int y2);
void trimcrved_level_points(int x, int y);
void trimcrved_mirror_points(int x, int y);
void trimcrved_twist(int x1, int y1, int x2, int y2);
void trimcrved_project_setup();
void trimcrved_project_pick_start(int x, int y);
void trimcrved_project_pick_end(int x, int y);
void trimcrved_project_move(int x1, int y1, int x2, int y2);
// Arcs between picked points, replacing the points between them: of the
// radius the pixel's (u, v) gives as centre position, or through a middle
// point. The last step of each makes the arc.
void trimcrved_arc2_pick_start(int x, int y);
void trimcrved_arc2_pick_end(int x, int y);
void trimcrved_arc2_centre(int x, int y);
void trimcrved_arc3_pick_start(int x, int y);
void trimcrved_arc3_pick_middle(int x, int y);
void trimcrved_arc3_pick_end(int x, int y);

void trimcrved_save_undo();
void trimcrved_undo();
void trimcrved_get_fixpoint(float* u, float* v);
void trimcrved_set_fixpoint(int x, int y);
void trimcrved_set_grid_step(double step);
double trimcrved_get_grid_step();
void trimcrved_set_show_knots(int on);
void trimcrved_set_show_fixpoint(int on);
void trimcrved_set_show_grid(int on);
int trimcrved_get_show_knots();
int trimcrved_get_show_fixpoint();
int trimcrved_get_show_grid();
void trimcrved_toggle_knots();
void trimcrved_toggle_fixpoint();
void trimcrved_toggle_grid();
void trimcrved_set_colours(const double colour[3], const double selected[3]);

// The intersection set after the surface being edited (the current node's,
// or the current trim's owner), or null.
int32_t* trimcrved_surface_set();

// Drawing in the editor window's GL context. The frames of the surface's
// intersection set whose form is linear, in the current colour and
// projection.
void trimcrved_draw_frames();
// The trim curves in the (u, v) projection, the edited one from the working
// copy, then its markers in the pixel projection: fix point, knot points,
// the selected points and the picked ones.
void trimcrved_draw_trims();
// What the drawing asks of the editor window.
struct TrimDrawHooks {
  void (*ortho_uv)() = nullptr;
  void (*ortho_pixels)() = nullptr;
  // GL pixels of a (u, v), origin at the bottom left; 0 when there are none.
  int (*uv_to_pixel)(double u, double v, double* x, double* y) = nullptr;
  // How many of the picks the editor's mode shows at its step (0-2).
  int (*shown_picks)() = nullptr;
};
TrimDrawHooks& trim_draw_hooks();

// Parameter boxes: 1 when written.
int trimcrved_domain_box(float* umin, float* umax, float* vmin, float* vmax);
int trimcrved_all_box(float* umin, float* umax, float* vmin, float* vmax);
int trimcrved_object_box(float* umin, float* umax, float* vmin, float* vmax);
