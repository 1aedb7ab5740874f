// Camera operations on the panes of the 3D view: zoom, pan, rotation, the
// light direction, the standard view directions and the view fix point.
// Points are window points (x right, y down from the top of the window).
#pragma once

// The current view kind: -1 free (perspective), 0 back (-X), 1 left (-Y),
// 2 bottom (-Z), 3 front (+X), 4 right (+Y), 5 top (+Z).
extern int current_view_kind;

// The pane of the four-pane layout that turns freely (the one showing view
// kind 4; pane 3 when none does).
int free_pane();

// The pane's zoom value: half the height of what it shows, in model units.
double get_pane_zoom(int pane);
// Sets the zoom value; with a rectangle (left, top, right, bottom) its
// centre becomes the pane's centre first.
void set_pane_zoom(int pane, double zoom, const int* rect);
// Moves what the pane shows so that the point under `from` lies under `to`.
void pan_pane(int pane, int from_x, int from_y, int to_x, int to_y);
// Turns the camera of the single pane or of the free pane by a drag: three
// quarter turns per viewport width or height; a component under a fifth of
// the other is dropped. Other panes are left as they are.
void rotate_pane_camera(int pane, int from_x, int from_y, int to_x, int to_y);
// Turns the pane's camera about a world axis (1 x, 2 y, 3 z; another
// value the given direction) through its target point by the angle in
// degrees; eye and up turn with it.
void view_turn_camera(int pane, double degrees, int axis, const double direction[3]);
// Turns the pane's head light a quarter turn per viewport width or height.
void turn_pane_light(int pane, int from_x, int from_y, int to_x, int to_y);
// Looks from a standard direction (kinds as current_view_kind), keeping
// target and distance. Kind -1 with keep set returns to the default
// direction; with keep 0 only the kind changes.
void view_set_standard_direction(int pane, int kind, int keep);

// The four-pane layout switched on or off; returns the previous flag. On:
// panes 1-4 take pane 0's camera, the side panes look from their standard
// directions and the free pane becomes active. Off: the active pane's camera
// goes back into the single pane.
int set_quad_view(int on);
// Gives the active pane's camera to the three other panes; 0 when the
// four-pane layout is off, else 1.
int unify_quad_view();

// The view fix point: one enabled state for all panes, a point per pane.
int is_fixpoint_enabled();
void set_fixpoint_enabled(int on);
// Sets the active pane's fix point to the surface point under the window
// point (read from the depth buffer of the current GL context) and enables
// it. 0 when no surface lies there.
int set_fixpoint_at_window_point(int x, int y);
// The model point under the window point (y from the top), from the depth
// buffer of the current GL context; 0 when no surface lies there.
int model_point_at_window_point(int x, int y, double out[3]);
// Copies the active pane's fix point and enabled state aside / puts them back.
void save_fixpoint();
void restore_fixpoint();

// Back to the start state (used by tests).
void view_camera_reset();

// Fast drawing during a drag (box mode): set by the view, read by the scene.
extern int scene_fast_drawing;
void set_fast_drawing(int on);
