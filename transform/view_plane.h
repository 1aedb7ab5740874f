// Mapping between the world and the panes of the 3D view: the camera
// rotation of a pane, world to pane pixels and back, window points at a
// chosen depth. Matrices are 3 x 4 floats (core/transform.h); pixels as in
// transform/view_link.h (y down).
#pragma once

// The camera rotation of the pane (rows: right, up, towards the eye), no
// translation. Nothing for a pane outside 0-4 (identity written).
void pane_look_at_matrix(float m[12], int pane);
// The pane's window (what it shows, in the rotated coordinates of
// pane_look_at_matrix): x0, y0, x1, y1.
void pane_window_rect(int pane, float out[4]);
// World to the active pane's pixels, y growing downwards; depth kept as the
// rotated z.
void map_record_to_view_plane(float m[12]);
// The active pane's pixels (x, y, depth in rotated z) back to world
// coordinates. 1.
int view_plane_matrix(float m[12]);
// The window point (x, y) at a depth taken from 8 box corners, mapped back to
// world coordinates with the active pane's inverse view matrix. kind 1 scene
// box, mean depth; 2 the current node's record box, mean depth (0 without a
// current node); 3 scene box, largest depth; 4 scene box, smallest depth;
// any other kind depth 0.
void init_pick_plane(float x, float y, float out[3], int kind);
// The point in place into the active pane's pixels and depth; returns it.
float* point_to_view_coords(float p[3]);
