// Vector, point and box routines of the mesh kernel.
//
// Vectors and points are three floats; arithmetic runs in double and is stored
// back as float. Boxes are six floats: min x, y, z, max x, y, z; the empty box
// is min +1e30, max -1e30. box_of_facet/box_add_facet use the interleaved order
// min x, max x, min y, max y, min z, max z. "Within tolerance" compares each
// coordinate separately against point_tolerance (mesh/tolerance.h).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "mesh/tolerance.h"

struct MeshVertex;
struct TopoTriangle;
struct TriCell;
struct TriRecord;

inline constexpr float BOX_EMPTY_MIN = 1e30f;
inline constexpr float BOX_EMPTY_MAX = -1e30f;

// ---- Vectors ----------------------------------------------------------------

void vec3_cross(const float* a, const float* b, float* out);
void vec3_cross_first(const float* a, const float* b, float* out);
double vec3_dot(const float* a, const float* b);
double vec3_length(const float* a);
double vec3_length_sq(const float* a);
// No guard: a zero vector gives non-finite components.
void vec3_normalize(float* a);
// 0 and a unchanged when |length| < 2^-23.
int vec3_normalize_checked(float* a);
// 0 and a unchanged when length < 2^-52.
int vec3_normalize_eps(float* a);
int vec3_is_unit(const float* a);
int vec3_add(const float* a, const float* b, float* out);  // answers 3
void vec3_sub(const float* a, const float* b, float* out);  // a - b
int vec_sub(const float* a, const float* b, int n, float* out);  // b - a; answers n
int vec3_copy(const float* a, float* out);                  // answers 3
void vec3_scale(const float* a, double s, float* out);
const float* vec3_add_scaled(float* a, const float* b, double x);  // a += x b; answers b
void vec3_midpoint(float* a, const float* b);                      // a = (a + b) / 2
int vec3_same_direction(const float* a, const float* b);
// Rotation about axis 0, 1 or 2 by the angle of sine s, cosine c; (0,0,0) otherwise.
void vec3_rotate_axis(const float* v, int axis, double s, double c, float* out);
void vec2_rotate(const float* p, double s, double c, float* out);
double cos_deg(double a);
double acos_deg(double c);
// a -= o, b -= o, o = 0.
void points_relative_to(float* o, float* a, float* b);
int vec3_rel_equal(const float* a, const float* b);

// ---- Points -----------------------------------------------------------------

double point_distance(const float* a, const float* b, int dims);
double point_distance_sq(const float* a, const float* b, int dims);
// Each of the first dims (at most 3) coordinates within point_tolerance; the
// walks over the mesh ask this at every edge they pass.
inline int points_equal_tol(const float* a, const float* b, int dims) {
  const double tol = point_tolerance;
  for (int i = 0; i < dims && i < 3; ++i)
    if (!(std::fabs(double(a[i]) - b[i]) <= tol)) return 0;
  return 1;
}
int points_equal_tol_v(const MeshVertex* a, const float* b, int dims);
// Coordinates of a vertex as a point.
inline const float* vertex_point(const MeshVertex* v) { return reinterpret_cast<const float*>(v); }
inline float* vertex_point(MeshVertex* v) { return reinterpret_cast<float*>(v); }
// 0, 1, 2 for the largest coordinate (ties to the earlier axis), -1 for zero.
int dominant_axis(const float* v);
// Smallest / largest coordinate on an axis among three points, with its index
// (ties to the earlier point).
void min_coord_of_three(const float* const pts[3], int axis, float* value, int* index);
void max_coord_of_three(const float* const pts[3], int axis, float* value, int* index);

// ---- Boxes ------------------------------------------------------------------

void box_init_empty(float* box);
void box_add_point(float* box, const float* p);
void box_of_points(const float* a, const float* b, float* out);
void box_add_points(const float* a, const float* b, float* box);
void box_copy(const float* from, float* to);
// Joins b to box: a bound moves only for a strictly smaller (larger) value.
void box_join(const float* b, float* box);
// Closed intervals on the first dims axes.
inline bool box_overlaps_inline(const float* a, const float* b, int dims) {
  for (int i = 0; i < dims; ++i)
    if (!(a[i] <= b[i + 3] && b[i] <= a[i + 3])) return false;
  return true;
}
int box_overlaps(const float* a, const float* b, int dims);
int box_inside(const float* a, const float* b, int dims);  // a within b
int point_in_box(const float* box, const float* p, int dims);
int box_side_test(const float* a, const float* b, int side);
// Widens the box by d on every axis, min down and max up (arithmetic in double,
// stored as float); d is mostly the point tolerance or a multiple of it.
void box_widen(float* box, double d);
double box_max_side(const float* box);
// Interleaved box of an STL facet (normal + three corners).
void box_of_facet(const float* facet, float* box);
void box_add_facet(const float* facet, float* box);

// ---- Triangle boxes ---------------------------------------------------------

void toptri_box(const TopoTriangle* t, float* box);
int box_add_toptri(const TopoTriangle* t, float* box);  // answers 3
void trilist_box_exact(const TriCell* list, float* box);
void trilist_box_extend(const TriCell* list, float* box);
// Sets every record's box to its triangle's box widened by the tolerance;
// answers 1 and the union widened once more.
int trilist_box(TriCell* list, float* box);
// The same for the cells from list up to end (not boxed; null: the whole
// list), their union joined to box, which is then widened once.
void trilist_box_into(TriCell* list, const TriCell* end, float* box);
// trilist_box of a list holding recs in this order (null entries as cells
// without a record), without walking it.
void records_box(TriRecord* const* recs, std::size_t n, float* box);
void trilist_reset_boxes(TriCell* list);
void trilist_extend_boxes(TriCell* list);

// ---- Other ------------------------------------------------------------------

struct ValuePair {
  void* ptr;
  float value;
};
// Largest value first, by repeated exchange.
void sort_by_value_desc(int n, ValuePair* pairs);
