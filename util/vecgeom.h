// Real vectors and point geometry.
//
// Vector operations work on RealArray vectors (util/realarray.h). An output
// is sized with real_array_set_length (cleared) unless it is the input named
// in its comment. Failures raise module-2 codes into the trap (util/errtrap.h):
// 0x20002 an output cannot be sized, 0x2000C a zero-length vector where a
// direction is needed, 0x20080 inputs of incompatible lengths. The trap may
// be left out where it defaults; a raise then still throws.
//
// Point operations are plain functions on small fixed-size points; they do
// not raise and, unless said, the output may not be an input. Arithmetic is
// done in double; float outputs are rounded once at the end.
#pragma once

#include <cmath>
#include <cstdint>

#include "util/errtrap.h"
#include "util/realarray.h"

// Inputs of incompatible lengths ("incompatible sizes").
constexpr uint32_t VEC_INCOMPATIBLE_SIZES = util_code(UTIL_MODULE_REAL_ARRAY, 0x80);

struct Point2f {
  float x, y;
};
struct Point3f {
  float x, y, z;
};
struct Point3d {
  double x, y, z;
};

// ---- vectors ---------------------------------------------------------------

// Same record, same buffer, or equal lengths with equal entries (exact).
bool vec_equal(const RealArray* a, const RealArray* b);
// Sum of squares / its square root.
double vec_norm2(const RealArray* a);
double vec_norm(const RealArray* a);
// Dot product over the shorter length.
double vec_dot(const RealArray* a, const RealArray* b);
// out (length 3) = a x b over the first three entries; zero when a and b are
// equal. out may be a or b. 0x20080 when a or b has fewer than 3 entries.
RealArray* vec_cross3(const RealArray* a, const RealArray* b, RealArray* out, UtilTrap* trap = nullptr);
// out = a + b / a - b; out takes a's length unless it is a or b (then in
// place). 0x20080 when a and b differ in length.
RealArray* vec_add(const RealArray* a, const RealArray* b, RealArray* out, UtilTrap* trap = nullptr);
RealArray* vec_subtract(const RealArray* a, const RealArray* b, RealArray* out, UtilTrap* trap = nullptr);
// out_i = s + a_i / s * a_i / a_i / s; out takes a's length unless it is a.
RealArray* vec_add_scalar(const RealArray* a, double s, RealArray* out, UtilTrap* trap = nullptr);
RealArray* vec_scale(const RealArray* a, double s, RealArray* out, UtilTrap* trap = nullptr);
RealArray* vec_divide(const RealArray* a, double s, RealArray* out, UtilTrap* trap = nullptr);
// out = a / |a|, residual 1 - |out| (written when want_residual and residual
// is given). Length 1: out_0 = sign(a_0), residual 0. A zero vector gives a
// zero out and residual 1. out may be a.
RealArray* vec_normalize(const RealArray* a, RealArray* out, bool want_residual, double* residual,
                         UtilTrap* trap = nullptr);
// Sets entries with |a_i| <= t to 0.
void vec_zero_small(RealArray* a, double t);
// Smallest / largest entry (0 for an empty vector).
double vec_min(const RealArray* a);
double vec_max(const RealArray* a);
void vec_min_max(const RealArray* a, double* min_out, double* max_out);
// Cosine of the angle between a and b (norms within 1e-7 of 1 count as 1);
// 0x2000C when either is zero.
double vec_cos_angle(const RealArray* a, const RealArray* b, UtilTrap* trap);
// Distance from point q to the segment a-b. 0x20080 when the three differ
// in length.
double vec_distance_to_segment(const RealArray* a, const RealArray* b, const RealArray* q, UtilTrap* trap);

// ---- points ----------------------------------------------------------------

void p2f_add(const Point2f* a, const Point2f* b, Point2f* out);
void p3f_add(const Point3f* a, const Point3f* b, Point3f* out);
void p3d_add(const Point3d* a, const Point3d* b, Point3d* out);
void p2f_subtract(const Point2f* a, const Point2f* b, Point2f* out);
void p3f_subtract(const Point3f* a, const Point3f* b, Point3f* out);
void p3d_subtract(const Point3d* a, const Point3d* b, Point3d* out);
void p2f_midpoint(const Point2f* a, const Point2f* b, Point2f* out);
void p3f_midpoint(const Point3f* a, const Point3f* b, Point3f* out);
void p3d_midpoint(const Point3d* a, const Point3d* b, Point3d* out);
void p3f_cross(const Point3f* a, const Point3f* b, Point3f* out);
void p3d_cross(const Point3d* a, const Point3d* b, Point3d* out);

// Parameter t = (p - q).u of p along the line through q and r, with u the
// unit direction from q to r (written to direction when given). When
// |r - q| < 2^-52, t is 0 and the direction is zero.
double p2f_project_on_line(const Point2f* p, const Point2f* q, const Point2f* r, Point2f* direction);
double p3d_project_on_line(const Point3d* p, const Point3d* q, const Point3d* r, Point3d* direction);

// Point of segment q-r closest to p: -1 and q when p projects before q (or
// the segment is degenerate), -2 and r when beyond r, else 0 and the foot.
int p2f_closest_on_segment(const Point2f* p, const Point2f* q, const Point2f* r, Point2f* out);
int p3d_closest_on_segment(const Point3d* p, const Point3d* q, const Point3d* r, Point3d* out);
// Squared distance from p to that closest point.
double p2f_distance2_to_segment(const Point2f* p, const Point2f* q, const Point2f* r);
double p3d_distance2_to_segment(const Point3d* p, const Point3d* q, const Point3d* r);

// Arc cosine with x clamped to [-1, 1]; a NaN is returned unchanged.
double safe_acos(double x);

// out = a - b, each difference rounded to float first.
inline void p3f_subtract_to_d(const Point3f* a, const Point3f* b, Point3d* out) {
  out->x = static_cast<float>(a->x - b->x);
  out->y = static_cast<float>(a->y - b->y);
  out->z = static_cast<float>(a->z - b->z);
}

// Unit normal of triangle a, b, c (counter-clockwise seen from the normal's
// side) into out; null when an edge from a or the normal is shorter than
// 2^-52 (a degenerate triangle). No allocation.
inline Point3d* triangle_unit_normal(const Point3f* a, const Point3f* b, const Point3f* c, Point3d* out) {
  constexpr double kTiny = 0x1p-52;
  Point3d u, v;
  p3f_subtract_to_d(b, a, &u);
  p3f_subtract_to_d(c, a, &v);
  const double lu = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
  const double lv = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (lu < kTiny || lv < kTiny) return nullptr;
  u = {u.x / lu, u.y / lu, u.z / lu};
  v = {v.x / lv, v.y / lv, v.z / lv};
  const Point3d n = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  const double ln = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (ln < kTiny) return nullptr;
  *out = {n.x / ln, n.y / ln, n.z / ln};
  return out;
}
