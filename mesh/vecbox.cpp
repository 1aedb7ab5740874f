#include "mesh/vecbox.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <vector>

#include "mesh/mesh_context.h"
#include "mesh/tolerance.h"
#include "mesh/triangles.h"

namespace {

constexpr double kEps23 = 1.1920928955078125e-07;  // 2^-23
constexpr double kEps52 = 2.220446049250313e-16;   // 2^-52
constexpr double kPi = 3.1415927;

inline float f(double d) { return static_cast<float>(d); }

// Arc cosine clamped to [-1, 1], with the arc-tangent form as a fallback.
double clamped_acos(double x) {
  if (std::isnan(x)) return x;
  if (x > 1.0) x = 1.0;
  if (x < -1.0) x = -1.0;
  double r = std::acos(x);
  if (std::isnan(r)) r = x == -1.0 ? 3.141592653589793 : 2.0 * std::atan2(std::sqrt((1.0 - x) / (1.0 + x)), 1.0);
  return r;
}

const float* vp(const MeshVertex* v) { return vertex_point(v); }

}  // namespace

// ---- Vectors ----------------------------------------------------------------

void vec3_cross(const float* a, const float* b, float* out) {
  double x = double(a[1]) * b[2] - double(a[2]) * b[1];
  double y = double(a[2]) * b[0] - double(a[0]) * b[2];
  double z = double(a[0]) * b[1] - double(b[0]) * a[1];
  out[0] = f(x);
  out[1] = f(y);
  out[2] = f(z);
}

void vec3_cross_first(const float* a, const float* b, float* out) { vec3_cross(a, b, out); }

double vec3_dot(const float* a, const float* b) {
  return double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2];
}

double vec3_length_sq(const float* a) { return vec3_dot(a, a); }
double vec3_length(const float* a) { return std::sqrt(vec3_length_sq(a)); }

void vec3_normalize(float* a) {
  double l = vec3_length(a);
  a[0] = f(a[0] / l);
  a[1] = f(a[1] / l);
  a[2] = f(a[2] / l);
}

int vec3_normalize_checked(float* a) {
  double l = vec3_length(a);
  if (l > -kEps23 && l < kEps23) return 0;
  a[0] = f(a[0] / l);
  a[1] = f(a[1] / l);
  a[2] = f(a[2] / l);
  return 1;
}

int vec3_normalize_eps(float* a) {
  double l = vec3_length(a);
  if (l < kEps52) return 0;
  a[0] = f(a[0] / l);
  a[1] = f(a[1] / l);
  a[2] = f(a[2] / l);
  return 1;
}

int vec3_is_unit(const float* a) {
  double l = vec3_length(a);
  return l >= 1.0 - kEps23 && l <= 1.0 + kEps23;
}

int vec3_add(const float* a, const float* b, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = f(double(a[i]) + b[i]);
  return 3;
}

void vec3_sub(const float* a, const float* b, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = f(double(a[i]) - b[i]);
}

int vec_sub(const float* a, const float* b, int n, float* out) {
  for (int i = 0; i < n; ++i) out[i] = f(double(b[i]) - a[i]);
  return n;
}

int vec3_copy(const float* a, float* out) {
  out[0] = a[0];
  out[1] = a[1];
  out[2] = a[2];
  return 3;
}

void vec3_scale(const float* a, double s, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = f(a[i] * s);
}

const float* vec3_add_scaled(float* a, const float* b, double x) {
  for (int i = 0; i < 3; ++i) a[i] = f(a[i] + x * b[i]);
  return b;
}

void vec3_midpoint(float* a, const float* b) {
  for (int i = 0; i < 3; ++i) a[i] = f((double(a[i]) + b[i]) * 0.5);
}

int vec3_same_direction(const float* a, const float* b) {
  float ua[3] = {a[0], a[1], a[2]}, ub[3] = {b[0], b[1], b[2]};
  vec3_normalize(ua);
  vec3_normalize(ub);
  return points_equal_tol(ua, ub, 3);
}

void vec3_rotate_axis(const float* v, int axis, double s, double c, float* out) {
  double x = v[0], y = v[1], z = v[2];
  double r[3] = {0.0, 0.0, 0.0};
  switch (axis) {
    case 0: r[0] = x; r[1] = c * y - s * z; r[2] = s * y + c * z; break;
    case 1: r[0] = c * x + s * z; r[1] = y; r[2] = -s * x + c * z; break;
    case 2: r[0] = c * x - s * y; r[1] = s * x + c * y; r[2] = z; break;
    default: break;
  }
  out[0] = f(r[0]);
  out[1] = f(r[1]);
  out[2] = f(r[2]);
}

void vec2_rotate(const float* p, double s, double c, float* out) {
  double x = p[0], y = p[1];
  out[0] = f(c * x - s * y);
  out[1] = f(s * x + c * y);
}

double cos_deg(double a) { return std::cos(a / 180.0 * kPi); }
double acos_deg(double c) { return clamped_acos(c) / kPi * 180.0; }

void points_relative_to(float* o, float* a, float* b) {
  for (int i = 0; i < 3; ++i) {
    a[i] = f(double(a[i]) - o[i]);
    b[i] = f(double(b[i]) - o[i]);
    o[i] = 0.0f;
  }
}

int vec3_rel_equal(const float* a, const float* b) {
  for (int i = 0; i < 3; ++i) {
    double d = double(a[i]) - b[i];
    if (a[i] != 0.0f && b[i] != 0.0f) {
      double m = std::fabs(a[i]) > std::fabs(b[i]) ? std::fabs(a[i]) : std::fabs(b[i]);
      d /= m;
    }
    if (!(std::fabs(d) < 1e-5)) return 0;
  }
  return 1;
}

// ---- Points -----------------------------------------------------------------

double point_distance_sq(const float* a, const float* b, int dims) {
  double s = 0.0;
  for (int i = 0; i < dims && i < 3; ++i) {
    double d = double(b[i]) - a[i];
    s += d * d;
  }
  return s;
}

double point_distance(const float* a, const float* b, int dims) {
  return std::sqrt(point_distance_sq(a, b, dims < 2 ? 2 : dims));
}

int points_equal_tol_v(const MeshVertex* a, const float* b, int dims) {
  return points_equal_tol(vp(a), b, dims);
}

int dominant_axis(const float* v) {
  double x = std::fabs(v[0]), y = std::fabs(v[1]), z = std::fabs(v[2]);
  if (x > 0 && x >= y && x >= z) return 0;
  if (y > 0 && y >= z && x <= y) return 1;
  if (z > 0 && z >= x && z >= y) return 2;
  return -1;
}

void min_coord_of_three(const float* const pts[3], int axis, float* value, int* index) {
  int k = 0;
  for (int i = 1; i < 3; ++i)
    if (pts[i][axis] < pts[k][axis]) k = i;
  *value = pts[k][axis];
  *index = k;
}

void max_coord_of_three(const float* const pts[3], int axis, float* value, int* index) {
  int k = 0;
  for (int i = 1; i < 3; ++i)
    if (pts[i][axis] > pts[k][axis]) k = i;
  *value = pts[k][axis];
  *index = k;
}

// ---- Boxes ------------------------------------------------------------------

void box_init_empty(float* box) {
  box[0] = box[1] = box[2] = BOX_EMPTY_MIN;
  box[3] = box[4] = box[5] = BOX_EMPTY_MAX;
}

void box_add_point(float* box, const float* p) {
  for (int i = 0; i < 3; ++i) {
    if (p[i] < box[i]) box[i] = p[i];
    if (p[i] > box[i + 3]) box[i + 3] = p[i];
  }
}

void box_of_points(const float* a, const float* b, float* out) {
  box_init_empty(out);
  box_add_point(out, a);
  box_add_point(out, b);
}

void box_add_points(const float* a, const float* b, float* box) {
  box_add_point(box, a);
  box_add_point(box, b);
}

void box_copy(const float* from, float* to) {
  for (int i = 0; i < 6; ++i) to[i] = from[i];
}

int box_overlaps(const float* a, const float* b, int dims) {
  return box_overlaps_inline(a, b, dims) ? 1 : 0;
}

int box_inside(const float* a, const float* b, int dims) {
  for (int i = 0; i < dims; ++i)
    if (!(b[i] <= a[i] && a[i + 3] <= b[i + 3])) return 0;
  return 1;
}

int point_in_box(const float* box, const float* p, int dims) {
  for (int i = 0; i < dims; ++i)
    if (!(box[i] <= p[i] && p[i] <= box[i + 3])) return 0;
  return 1;
}

int box_side_test(const float* a, const float* b, int side) {
  if (side >= 0 && side <= 2) return b[side + 3] < a[side + 3];
  if (side >= 3 && side <= 5) return b[side - 3] > a[side - 3];
  return 0;
}

void box_widen(float* box, double d) {
  for (int i = 0; i < 3; ++i) {
    box[i] = f(box[i] - d);
    box[i + 3] = f(box[i + 3] + d);
  }
}

double box_max_side(const float* box) {
  double m = 0.0;
  for (int i = 0; i < 3; ++i) {
    double s = double(box[i + 3]) - box[i];
    if (s > m) m = s;
  }
  return m;
}

void box_add_facet(const float* facet, float* box) {
  for (int c = 0; c < 3; ++c) {
    const float* p = facet + 3 + 3 * c;
    for (int i = 0; i < 3; ++i) {
      if (p[i] < box[2 * i]) box[2 * i] = p[i];
      if (p[i] > box[2 * i + 1]) box[2 * i + 1] = p[i];
    }
  }
}

void box_of_facet(const float* facet, float* box) {
  for (int i = 0; i < 3; ++i) {
    box[2 * i] = BOX_EMPTY_MIN;
    box[2 * i + 1] = BOX_EMPTY_MAX;
  }
  box_add_facet(facet, box);
}

// ---- Triangle boxes ---------------------------------------------------------

int box_add_toptri(const TopoTriangle* t, float* box) {
  for (int c = 0; c < 3; ++c) box_add_point(box, vp(t->v[c]));
  return 3;
}

void toptri_box(const TopoTriangle* t, float* box) {
  box_init_empty(box);
  box_add_toptri(t, box);
}

void trilist_box_extend(const TriCell* list, float* box) {
  for (const TriCell* c = list; c; c = c->next)
    if (c->tri && c->tri->topo) box_add_toptri(c->tri->topo, box);
}

void trilist_box_exact(const TriCell* list, float* box) {
  box_init_empty(box);
  trilist_box_extend(list, box);
}

void box_join(const float* b, float* box) {
  for (int i = 0; i < 3; ++i) {
    if (b[i] < box[i]) box[i] = b[i];
    if (b[i + 3] > box[i + 3]) box[i + 3] = b[i + 3];
  }
}

namespace {

// Lists from this length on have their records' boxes made on all cores.
constexpr std::size_t kParallelBoxes = std::size_t{1} << 15;
// Records per part of such a list; the parts' boxes join in list order.
constexpr std::size_t kBoxPart = std::size_t{1} << 12;

void record_box_into(TriRecord* r, double tol, float* box) {
  toptri_box(r->topo, r->box);
  box_widen(r->box, tol);
  box_join(r->box, box);
}

}  // namespace

namespace {

// The boxes of recs (null entries and records without a triangle passed
// over) joined to box in their order, long runs in parts on all cores.
void records_join_boxes(TriRecord* const* recs, std::size_t n, double tol, float* box) {
  const std::size_t parts = (n + kBoxPart - 1) / kBoxPart;
  std::vector<std::array<float, 6>> part_box;
  try {
    if (n >= kParallelBoxes) part_box.resize(parts);
  } catch (const std::bad_alloc&) {
    part_box.clear();
  }
  if (part_box.empty()) {
    for (std::size_t i = 0; i < n; ++i)
      if (recs[i] && recs[i]->topo) record_box_into(recs[i], tol, box);
    return;
  }
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, parts), [&](const auto& range) {
    for (std::size_t k = range.begin(); k != range.end(); ++k) {
      float* b = part_box[k].data();
      box_init_empty(b);
      const std::size_t end = std::min(n, (k + 1) * kBoxPart);
      for (std::size_t i = k * kBoxPart; i < end; ++i)
        if (recs[i] && recs[i]->topo) record_box_into(recs[i], tol, b);
    }
  });
  for (const auto& b : part_box) box_join(b.data(), box);
}

}  // namespace

void trilist_box_into(TriCell* list, const TriCell* end, float* box) {
  const double tol = point_tolerance;
  // Joined in list order, the parts give the box the walk gives: a bound
  // changes only for a strictly smaller (larger) value, so the first record
  // reaching it sets it either way. The cells' records are gathered in list
  // order without reading them; those without a triangle are passed over
  // where they are boxed.
  std::vector<TriRecord*> recs;
  TriCell* rest = list;
  try {
    for (; rest != end; rest = rest->next)
      if (rest->tri) recs.push_back(rest->tri);
  } catch (const std::bad_alloc&) {
    recs.clear();  // the records still unboxed follow one by one
    rest = list;
  }
  records_join_boxes(recs.data(), recs.size(), tol, box);
  for (; rest != end; rest = rest->next)
    if (rest->tri && rest->tri->topo) record_box_into(rest->tri, tol, box);
  box_widen(box, tol);
}

void records_box(TriRecord* const* recs, std::size_t n, float* box) {
  const double tol = point_tolerance;
  box_init_empty(box);
  records_join_boxes(recs, n, tol, box);
  box_widen(box, tol);
}

int trilist_box(TriCell* list, float* box) {
  box_init_empty(box);
  trilist_box_into(list, nullptr, box);
  return 1;
}

void trilist_reset_boxes(TriCell* list) {
  for (TriCell* c = list; c; c = c->next)
    if (c->tri && c->tri->topo) toptri_box(c->tri->topo, c->tri->box);
}

void trilist_extend_boxes(TriCell* list) {
  for (TriCell* c = list; c; c = c->next)
    if (c->tri && c->tri->topo) box_add_toptri(c->tri->topo, c->tri->box);
}

// ---- Other ------------------------------------------------------------------

void sort_by_value_desc(int n, ValuePair* pairs) {
  if (n < 2) return;
  for (int i = 0; i < n - 1; ++i)
    for (int j = i + 1; j < n; ++j)
      if (pairs[j].value > pairs[i].value) {
        ValuePair t = pairs[i];
        pairs[i] = pairs[j];
        pairs[j] = t;
      }
}
