// Plain functions of the curve editor: projection between model points and
// window pixels of a view, distances, 2D intersections, affine matrices,
// the view-aligned frame, angles and grid colour shading.
//
// Matrices act on row vectors and are appended: D = D x M, so the transform
// appended first acts first. They are stored as the 3 x 4 transpose that
// core/transform.h builds (x' = m00 x + m01 y + m02 z + m03 ...), which is the
// same operation, and reuse its builders.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "curveedit/editor_state.h"

using ModelPoint = std::array<float, 3>;

struct CeMatrix {
  float m[12];
};

// ---- Projection (a view index outside the table writes nothing) -------------

void model_to_pixel(int v, const ModelPoint& p, BandPixel* out);
void model_to_screen_xy(int v, const ModelPoint& p, float* x, float* y);
void pixel_to_model(int v, BandPixel pixel, ModelPoint* out);
// Model length of one pixel step (0 for a bad view).
float pixel_length(int v);
// First view of that window with the pixel strictly inside; 0 when none.
int view_at_pixel(EditorWindow window, int x, int y);
int pixel_distance(BandPixel p, BandPixel q);
float model_distance(const ModelPoint& p, const ModelPoint& q);
// Group start of the point before entry n.
int previous_point_index(const EditorCurve& curve, int n);

// Truncation toward zero bounded to the int range (NaN gives 0).
int32_t truncate_to_int(float v);

// ---- Curve entries ------------------------------------------------------------

inline ModelPoint position(const EditorCurve& c, int i) {
  const EditorPoint& p = c.points[static_cast<std::size_t>(i)];
  return {p.x, p.y, p.z};
}
// Entries of the group that starts at i (at least 1).
inline int run_length(const EditorCurve& c, int i) {
  const int32_t w = c.points[static_cast<std::size_t>(i)].weight;
  return w > 1 ? w : 1;
}
// The group starts below this index are the curve's distinct points.
inline int distinct_limit(const EditorCurve& c) {
  if (!c.spline()) return c.count();
  return c.closed == 1 ? c.count() - 3 : c.count() - 2;
}

// ---- 2D geometry ------------------------------------------------------------

int segment_foot(BandPixel a, BandPixel b, BandPixel p, BandPixel* out);
float segment_foot_parameter(BandPixel a, BandPixel b, BandPixel p, BandPixel* out);
int pixel_line_intersection(BandPixel a, BandPixel b, BandPixel c, BandPixel d, BandPixel* out);
int line_intersection_2d(const ModelPoint& a, const ModelPoint& b, const ModelPoint& c,
                         const ModelPoint& d, ModelPoint* out);
ModelPoint normalised_cross(const ModelPoint& u, const ModelPoint& v);
// Angle of the direction (a, b) in -pi/2 .. 3 pi/2.
float angle_of(float a, float b);
float safe_atan2(float y, float x);
// Into 0 .. 4 pi: below 0 by whole turns up into 0 .. 2 pi, above 4 pi down
// into 2 pi .. 4 pi. Infinite and NaN angles give 0.
float wrap_angle(float x);
void swap_blocks(void* a, void* b, std::size_t length);

// ---- Matrices -----------------------------------------------------------------

void matrix_identity(CeMatrix& d);
void matrix_translate(CeMatrix& d, float tx, float ty, float tz);
void matrix_scale(CeMatrix& d, float sx, float sy, float sz);
// Code 3 turns x toward y, 2 z toward x, 1 y toward z; a point turns from the
// first axis toward the second by -angle. Codes above 3 reduce by 3; a
// negative code leaves d alone.
void matrix_rotate(CeMatrix& d, float angle, int code);
void matrix_multiply(CeMatrix& d, const CeMatrix& m);
void transform_point(const CeMatrix& m, float* x, float* y, float* z);
void transform_point(const CeMatrix& m, ModelPoint& p);
void vector_times_matrix(float v[4], const CeMatrix& m);
float dot4(const float a[4], const float b[4]);

// P turns the direction D - A onto +z (A defaults to the origin, D to the
// view normal of view 0); Q, when given, turns back.
void direction_to_z(CeMatrix& p, CeMatrix* q, const ModelPoint* a, const ModelPoint* d);
// The view-aligned frame: x the screen's horizontal, y its vertical.
void view_frame(int v, CeMatrix& f, CeMatrix* back);
// Appends a turn by angle about the axis from A to D.
void matrix_rotate_about(CeMatrix& d, float angle, const ModelPoint* a, const ModelPoint* dir);
// Appends a scaling by a along the first view's horizontal, b along its
// vertical and c along its depth, about A.
void matrix_scale_about(CeMatrix& d, float a, float b, float c, const ModelPoint* at,
                        const ModelPoint* e);

// ---- Colours ----------------------------------------------------------------------

// Darker or lighter by n per channel; the float outputs are channel / 255.9.
uint32_t shade_colour(uint32_t colour, int n, float* red, float* green, float* blue);
