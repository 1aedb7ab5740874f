// The drag modes of the Transform interaction state: one left-button drag
// becomes one move (in X, Y, Z; in the user plane; on a plane; along an
// axis), scale (uniform or per axis), rotation, mirroring or pin position.
// While the drag runs only the preview (transform/drag_preview.h) is drawn;
// the button up applies the operation once, with undo and repeat.
#pragma once

#include "transform/drag_preview.h"

// The modes' settings, locks and flags, program-wide.
struct DragModeState {
  // Settings (the view's direction command rewrites the first, second and
  // fourth).
  int move_plane_kind = 1;  // state 5: 1 XY, 2 XZ, 3 YZ, 4 viewing plane, 5 user plane
  int move_axis_kind = 2;   // state 6: 1 X, 2 Y, 3 Z, 4 screen horizontal, 5 vertical, 6 N
  int scale_kind = 1;       // 1 uniform, 2 per axis
  int rotate_axis_kind = 1;
  int mirror_type = 1;  // 1 plane, 2 line, 3 point
  double mirror_offset = 0;
  int mirror_pivot_mode = 2;  // 2 at the mirror fix point, else at the box face
  // Locks of one drag (0 undecided): 1-3 the axis.
  int move_axis_lock = 0, uvn_axis_lock = 0, scale_axis_lock = 0;
  int rotate_axis_lock = 0, rotate_second_axis = 0;
  bool rotate_preview_active = false;
  bool mirror_first_move = false;
  int mirror_last_direction = 0;
  // Raised by the volume-support, pin and drain-hole commands while they
  // size their auxiliary object with the scale mode.
  bool sizing_volume_support = false, sizing_pin = false, sizing_drain_hole = false;
  bool warn_scaling = true;
  double pin_position[3] = {0, 0, 0};
  double pin_base[3] = {0, 0, 0};
  // The request of the running drag.
  TransformPreview request{};
};
DragModeState& drag_mode_state();
// Settings, locks and flags back to their start values.
void drag_modes_reset();

void set_sizing_volume_support(bool on);
void set_sizing_pin(bool on);
void set_sizing_drain_hole(bool on);
bool get_sizing_volume_support();
bool get_sizing_pin();
bool get_sizing_drain_hole();
bool any_sizing_flag();
// The view's direction changed to view kind `kind` (-1 free).
void drag_modes_view_kind_changed(int kind);

// What the modes ask of the libraries above; null entries are skipped.
struct DragModeServices {
  // Adds a pin at the point to the current model.
  void (*add_pin_to_model)(const double p[3]) = nullptr;
  // The waiting commands' continuations after a sizing scale.
  void (*volume_support_continue)() = nullptr;
  void (*pin_continue)() = nullptr;
  void (*drain_hole_continue)() = nullptr;
};
DragModeServices& drag_mode_services();

// ---- Compute functions: drag start (x0, y0) to (x1, y1), window pixels ----
// World units per pixel and half the active pane's viewport height.
double drag_units_per_pixel();
double drag_half_height();
// The drag along the screen images of X, Y, Z in the active pane (the axis
// along the line of sight of an axis view zeroed).
void project_drag_on_axes(int x0, int y0, int x1, int y1, double* px, double* py, double* pz);

void compute_moveXYZ(int x0, int y0, int x1, int y1, float t[3]);
void compute_moveUVN(int x0, int y0, int x1, int y1, float t[3]);
void compute_moveplane(int x0, int y0, int x1, int y1, float t[3]);
void compute_moveaxis(int x0, int y0, int x1, int y1, float t[3]);
void compute_scaleinter(int x0, int y0, int x1, int y1, float s[3]);
void compute_scaleinter_uniform(int x0, int y0, int x1, int y1, float s[3]);
// Writes the axis kind (rotate_axis_kind too), the axis vector and the angle
// in degrees.
void compute_rotateXYZ(int x0, int y0, int x1, int y1, int* axis_kind, float axis[3], float* angle);
// Writes the direction code and the offset.
void compute_mirroring(int x0, int y0, int x1, int y1, int* direction, float* offset);
void compute_pin_move(int x0, int y0, int x1, int y1, float t[3]);

// ---- Handlers (the state machine calls them) -------------------------------
void moveXYZ_button_down(int x, int y);
void moveXYZ_drag(int prev_x, int prev_y, int x, int y);
void end_moveXYZ(int x, int y);
void moveUVN_button_down(int x, int y);
void moveUVN_drag(int prev_x, int prev_y, int x, int y);
void end_moveUVN(int x, int y);
void moveplane_button_down(int x, int y);
void moveplane_drag(int prev_x, int prev_y, int x, int y);
void end_moveplane(int x, int y);
void moveaxis_button_down(int x, int y);
void moveaxis_drag(int prev_x, int prev_y, int x, int y);
void end_moveplane_state6(int x, int y);
void scaleinter_button_down(int x, int y);
void scaleinter_drag(int prev_x, int prev_y, int x, int y);
void end_scaleinter(int x, int y);
void scaleinter_uniform_button_down(int x, int y);
void scaleinter_uniform_drag(int prev_x, int prev_y, int x, int y);
void end_scaleinter_uniform(int x, int y);
void rotateXYZ_button_down(int x, int y);
void rotateXYZ_drag(int prev_x, int prev_y, int x, int y);
void end_rotateXYZ(int x, int y);
void mirroring_button_down(int x, int y);
void mirroring_drag(int prev_x, int prev_y, int x, int y);
void end_mirroring(int x, int y);
// Pin placement: start answers 0 when it did not start (state 0 again).
int start_pin_placement();
void pin_button_down(int x, int y);
void pin_drag(int prev_x, int prev_y, int x, int y);
void end_pin_placement(int x, int y);
void cancel_pin_placement();
void cancel_moveplane();
void cancel_moveaxis();

// Puts the drag modes into the state machine's mode hooks.
void install_drag_modes();
