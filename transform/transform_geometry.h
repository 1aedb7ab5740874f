// Geometry of the interactive transforms: mirror matrices, drags measured
// along the user plane's axes, screen points on the user plane, plane-normal
// rotations, pane projections of points, the 27 fix-point handles of the
// selection box and the primitive placement marker.
#pragma once

#include "core/geometry.h"
#include "transform/preview_draw.h"

// The mirror about a pivot composed onto the 3 x 4 matrix: the pivot to the
// origin; scale (-1, -1, -1) for type 3 (point), for type 2 (line) (-1, 1,
// -1) along X and Z and (1, -1, -1) along Y, for any other type -1 along
// the mirror axis only; back by the pivot; then the offset along the mirror
// direction. Directions 1-3 -X, -Y, -Z, 4-6 +X, +Y, +Z; nothing for another.
void build_mirror_matrix_about(float m[12], int direction, int type, float offset, const double pivot[3]);
// The same with pivot 2 the mirror fix point, otherwise the centre of the
// selection box's face on the mirror side (transform/fixpoint.h).
void build_mirror_matrix(float m[12], int direction, int type, float offset, int pivot);

// The drag in the active pane in pixels along the screen images of U, V, N
// (as the last project_gizmo_units stored them).
void drag_along_plane_axes(int x0, int y0, int x1, int y1, double* u, double* v, double* n);
// Stores the pane images of C, C + U, C + V and C + N.
void project_gizmo_units(const double c[3]);

// intersect_line_with_plane3 and intersect_line_with_plane: core/geometry.h.
// Where the active pane's line of sight (eye to target) meets the current
// user plane; 0 when none is defined or the line is parallel to it.
int view_line_on_user_plane(double out[3]);
// Where the line through the window point along the viewing direction meets
// the current user plane; 0 as above.
int screen_point_on_user_plane(int x, int y, double out[3]);

// The rotation that turns the vector (+Z) onto the user plane's normal:
// axis = vector x N normalised, angle in degrees (cosine clamped into
// [-1, 1]); 0 when no user plane is defined.
int angle_to_plane_normal(const double vec[3], double* angle, double axis[3]);
int angle_from_z_to_plane_normal(double* angle, double axis[3]);

void project_point_to_panes(const double p[3], PanePoint out[5]);
void project_point_to_pane_pixels(const double p[3], PanePixel out[5]);

// The 27 handles of a box: index ix + 3 iz + 9 iy, each 0 minimum, 1 middle,
// 2 maximum.
void set_fixpoint_handles(double x0, double y0, double z0, double x2, double y2, double z2);
void project_fixpoint_handles();
void draw_fixpoint_handle_box();
// The candidate handle (by the active pane's view kind) whose pixels, as
// last drawn, lie nearest to the mouse; lower index on ties. 1 with its
// point, or 0 with (0, 0, 0) when none lies nearer than 50000 pixels; the
// distance is always written.
int nearest_fixpoint_handle(int mx, int my, double* x, double* y, double* z, double* distance);
// The handle's world point (index 0-26).
void fixpoint_handle_point(int index, double out[3]);

// The primitive placement marker.
void set_place_marker_point(const double p[3]);
void move_place_marker();
void redraw_place_marker();
void set_place_marker_shown(int flag);
int place_marker_shown();

void transform_geometry_reset();
