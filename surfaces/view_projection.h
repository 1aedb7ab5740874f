// Orthographic views along a direction: view matrices, records and points in
// view coordinates, mapping between 2D boxes, window fitting around an entity,
// box wireframes, zoom, light and camera windows and 2D box tests.
//
// 2D boxes are (xmin, ymin, xmax, ymax); 3D boxes (xmin, ymin, zmin, xmax,
// ymax, zmax). View matrices are 3 x 4 floats (core/transform.h). A view
// direction points from the target toward the eye; it need not be unit length.
// The flags and pane values read here are core_view_state() and the pane
// windows of core/core_defaults.h.
#pragma once

#include <cstdint>
#include <vector>

// Rows right, up and the unit direction, no translation; up is the model's z
// axis across the direction. A direction along z exactly gives the identity
// (scaled by (1, -1, -1) when z < 0, mirror flag or not); otherwise the
// mirror flag scales by (-1, -1, 1).
void view_matrix_from_direction(float x, float y, float z, float m[12]);
// dst = the identity with the transpose of src's rotation: the view rotation
// turned back into model axes; no translation.
void mat3_to_mat4(const float src[12], float dst[12]);

// Copies src to dst (room for a copy of src) in view coordinates: directions
// (0, 0, z > 0), (0, y < 0, 0) and (x > 0, 0, 0) by exchanging axes, any other
// through the view matrix.
void record_to_view(const int32_t* src, int32_t* dst, float x, float y, float z);
// p into view coordinates, then its x and y from window onto viewport.
float* point_to_view_window(float p[3], float x, float y, float z, const float window[4],
                            const float viewport[4]);
// Maps p from the source box onto the target box; a coordinate of a source
// box without extent in it goes to the target's low side.
float* map_point2d_between_boxes(float p[2], float sx0, float sy0, float sx1, float sy1, float tx0,
                                 float ty0, float tx1, float ty1);
// The same on every point of every 2D record of the tree (3D ones stay).
void map_record2d_between_boxes(int32_t* tree, const float from[4], const float to[4]);
// out = the 2D form of the 3D record seen along the direction, mapped from
// window onto viewport; with depth cue the children's display states are
// depth values 1 (near) to 100 (far).
void project_record_to_viewport(const int32_t* src, std::vector<int32_t>& out, float x, float y,
                                float z, const float window[4], const float viewport[4]);
// Fits window (in: the viewport's current window, whose proportions the
// result keeps; out: the fitted window) around the entity seen along the
// direction, with a margin of 1/16 on each side. 1 when written; 0 when
// fitting is off, or the entity is missing, empty or has no extent in view.
int fit_view_window(int32_t* entity, float window[4], float x, float y, float z);
// out = a POLYHD list of 3D polylines: the box's bottom and top rectangles,
// its four vertical edges and the middle sections due for the direction.
void box_wireframe_record(float x0, float y0, float z0, float x1, float y1, float z1,
                          std::vector<int32_t>& out, float dx, float dy, float dz);
// Keeps the window, then shrinks it about its centre to two thirds.
float* zoom_window_in(float window[4]);
// The window kept by zoom_window_in.
float* restore_zoom_window(float window[4]);
// The window of light n (0 the camera) of the model's scene over the
// viewport's proportions, and its view direction.
void light_view_window(const float viewport[4], float window[4], float direction[3], int light);
// The same for the scene camera and its view size.
void camera_view_window(const float viewport[4], float window[4], float direction[3]);
// Viewport, window and view direction of panes 1-4 in order.
void copy_pane_views(float viewports[4][4], float windows[4][4], float directions[4][3]);
// 1, 2 or 3 when the direction lies along x, y or z (the other two below
// 0.001), else 0.
int direction_axis(float x, float y, float z);
// 1 when the boxes overlap (open bounds), else 0.
int boxes_overlap_2d(const float a[4], const float b[4]);
// 1 when disjoint, 0 when b strictly encloses a, else -1.
int box_relation_2d(const float a[4], const float b[4]);
// out = a closed POLYG2 rectangle (out needs 20 words); answers its last
// point.
int32_t* rectangle_polygon_2d(float x0, float y0, float x1, float y1, int32_t* out);
