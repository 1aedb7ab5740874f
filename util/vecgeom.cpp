// Real vectors and point geometry.
#include "util/vecgeom.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kTiny = 0x1p-52;           // shortest usable direction
constexpr double kSegmentEnd = 0x1p-23;     // tolerance at the segment ends
constexpr double kUnitNorm = 1e-7;          // norms this close to 1 count as 1

std::size_t count_of(const RealArray* v) { return v && v->data ? v->length : 0; }

bool same_storage(const RealArray* a, const RealArray* b) {
  return a == b || (a && b && a->data && a->data == b->data);
}

// Sizes out to n zero entries; raises 0x20002 when it cannot.
void size_output(RealArray* out, std::size_t n, UtilTrap* trap) {
  if (n == 0) {
    out->length = 0;
    return;
  }
  if (!real_array_set_length(out, n)) util_raise(trap, REAL_ARRAY_NO_MEMORY);
}

// Applies f entry by entry from a into out (sized like a unless out is a).
template <class F>
RealArray* map_into(const RealArray* a, RealArray* out, UtilTrap* trap, F f) {
  const std::size_t n = count_of(a);
  if (!same_storage(a, out)) size_output(out, n, trap);
  for (std::size_t i = 0; i < n; ++i) out->data[i] = f(a->data[i]);
  return out;
}

// out_i = a_i + sign * b_i; a and b must have one length.
RealArray* add_signed(const RealArray* a, const RealArray* b, double sign, RealArray* out, UtilTrap* trap) {
  const std::size_t n = count_of(a);
  if (count_of(b) != n) util_raise(trap, VEC_INCOMPATIBLE_SIZES);
  if (!same_storage(a, out) && !same_storage(b, out)) size_output(out, n, trap);
  for (std::size_t i = 0; i < n; ++i) out->data[i] = a->data[i] + sign * b->data[i];
  return out;
}

// Unit direction u from q to r and the parameter of p along it, over dims
// coordinates in double. t = 0 and u = 0 for a direction shorter than 2^-52.
// len2 answers |r - q|^2.
double project(const double* p, const double* q, const double* r, int dims, double* u, double* len2) {
  double l2 = 0;
  for (int i = 0; i < dims; ++i) {
    u[i] = r[i] - q[i];
    l2 += u[i] * u[i];
  }
  *len2 = l2;
  const double len = std::sqrt(l2);
  if (len < kTiny) {
    for (int i = 0; i < dims; ++i) u[i] = 0;
    return 0;
  }
  double t = 0;
  for (int i = 0; i < dims; ++i) {
    u[i] /= len;
    t += (p[i] - q[i]) * u[i];
  }
  return t;
}

// Closest point of segment q-r to p into out (dims coordinates in double).
int closest(const double* p, const double* q, const double* r, int dims, double* out) {
  double u[3], len2;
  const double t = project(p, q, r, dims, u, &len2);
  if (t <= kSegmentEnd) {
    std::copy(q, q + dims, out);
    return -1;
  }
  if (t * t - len2 >= kSegmentEnd) {
    std::copy(r, r + dims, out);
    return -2;
  }
  for (int i = 0; i < dims; ++i) out[i] = q[i] + t * u[i];
  return 0;
}

void load(const Point2f* p, double* d) { d[0] = p->x, d[1] = p->y; }
void load(const Point3d* p, double* d) { d[0] = p->x, d[1] = p->y, d[2] = p->z; }

}  // namespace

// ---- vectors ---------------------------------------------------------------

bool vec_equal(const RealArray* a, const RealArray* b) {
  if (same_storage(a, b)) return true;
  const std::size_t n = count_of(a);
  if (count_of(b) != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (a->data[i] != b->data[i]) return false;
  return true;
}

double vec_norm2(const RealArray* a) {
  double s = 0;
  for (std::size_t i = 0, n = count_of(a); i < n; ++i) s += std::pow(a->data[i], 2);
  return s;
}

double vec_norm(const RealArray* a) { return std::sqrt(vec_norm2(a)); }

double vec_dot(const RealArray* a, const RealArray* b) {
  double s = 0;
  for (std::size_t i = 0, n = std::min(count_of(a), count_of(b)); i < n; ++i) s += a->data[i] * b->data[i];
  return s;
}

RealArray* vec_cross3(const RealArray* a, const RealArray* b, RealArray* out, UtilTrap* trap) {
  if (count_of(a) < 3 || count_of(b) < 3) util_raise(trap, VEC_INCOMPATIBLE_SIZES);
  double c[3] = {0, 0, 0};
  if (!vec_equal(a, b)) {
    const double* x = a->data;
    const double* y = b->data;
    c[0] = x[1] * y[2] - x[2] * y[1];
    c[1] = x[2] * y[0] - x[0] * y[2];
    c[2] = x[0] * y[1] - x[1] * y[0];
  }
  if (same_storage(a, out) || same_storage(b, out)) {
    out->length = 3;  // the block is a's or b's: it holds three entries
  } else {
    size_output(out, 3, trap);
  }
  std::copy(c, c + 3, out->data);
  return out;
}

RealArray* vec_add(const RealArray* a, const RealArray* b, RealArray* out, UtilTrap* trap) {
  return add_signed(a, b, 1.0, out, trap);
}

RealArray* vec_subtract(const RealArray* a, const RealArray* b, RealArray* out, UtilTrap* trap) {
  return add_signed(a, b, -1.0, out, trap);
}

RealArray* vec_add_scalar(const RealArray* a, double s, RealArray* out, UtilTrap* trap) {
  return map_into(a, out, trap, [s](double x) { return s + x; });
}

RealArray* vec_scale(const RealArray* a, double s, RealArray* out, UtilTrap* trap) {
  return map_into(a, out, trap, [s](double x) { return s * x; });
}

RealArray* vec_divide(const RealArray* a, double s, RealArray* out, UtilTrap* trap) {
  return map_into(a, out, trap, [s](double x) { return x / s; });
}

RealArray* vec_normalize(const RealArray* a, RealArray* out, bool want_residual, double* residual, UtilTrap* trap) {
  double res;
  if (count_of(a) == 1) {
    map_into(a, out, trap, [](double x) { return static_cast<double>((x > 0) - (x < 0)); });
    res = 0;
  } else {
    const double n = vec_norm(a);
    if (n == 0) {
      // No direction: a zero result the caller can see by the residual.
      map_into(a, out, trap, [](double) { return 0.0; });
    } else {
      map_into(a, out, trap, [n](double x) { return x / n; });
    }
    res = 1 - vec_norm(out);
  }
  if (want_residual && residual) *residual = res;
  return out;
}

void vec_zero_small(RealArray* a, double t) {
  for (std::size_t i = 0, n = count_of(a); i < n; ++i)
    if (std::fabs(a->data[i]) <= t) a->data[i] = 0;
}

void vec_min_max(const RealArray* a, double* min_out, double* max_out) {
  const std::size_t n = count_of(a);
  double lo = n ? a->data[0] : 0.0, hi = lo;
  for (std::size_t i = 1; i < n; ++i) {
    if (a->data[i] < lo) lo = a->data[i];
    if (a->data[i] > hi) hi = a->data[i];
  }
  if (min_out) *min_out = lo;
  if (max_out) *max_out = hi;
}

double vec_min(const RealArray* a) {
  double lo;
  vec_min_max(a, &lo, nullptr);
  return lo;
}

double vec_max(const RealArray* a) {
  double hi;
  vec_min_max(a, nullptr, &hi);
  return hi;
}

double vec_cos_angle(const RealArray* a, const RealArray* b, UtilTrap* trap) {
  double na = vec_norm(a), nb = vec_norm(b);
  if (std::fabs(1 - na) < kUnitNorm) na = 1;
  if (std::fabs(1 - nb) < kUnitNorm) nb = 1;
  if (na == 0 || nb == 0) util_raise(trap, REAL_ARRAY_ZERO_VECTOR);
  return vec_dot(a, b) / (na * nb);
}

double vec_distance_to_segment(const RealArray* a, const RealArray* b, const RealArray* q, UtilTrap* trap) {
  if (count_of(b) != count_of(a) || count_of(q) != count_of(a)) util_raise(trap, VEC_INCOMPATIBLE_SIZES);
  return util_cleanup_frame([&] {
    AutoRealArray w, d;
    vec_subtract(q, a, &w, trap);  // q - a
    vec_subtract(b, a, &d, trap);  // b - a
    const double len2 = vec_norm2(&d);
    const double o = vec_dot(&w, &d);
    if (o < 0 || len2 == 0) return vec_norm(&w);  // foot a
    const double s = o / len2;
    if (s >= 1) {
      vec_subtract(q, b, &w, trap);  // foot b
      return vec_norm(&w);
    }
    for (std::size_t i = 0; i < w.length; ++i) w.data[i] -= s * d.data[i];  // foot a + s d
    return vec_norm(&w);
  });
}

// ---- points ----------------------------------------------------------------

void p2f_add(const Point2f* a, const Point2f* b, Point2f* out) {
  *out = {static_cast<float>(double(a->x) + b->x), static_cast<float>(double(a->y) + b->y)};
}

void p3f_add(const Point3f* a, const Point3f* b, Point3f* out) {
  *out = {static_cast<float>(double(a->x) + b->x), static_cast<float>(double(a->y) + b->y),
          static_cast<float>(double(a->z) + b->z)};
}

void p3d_add(const Point3d* a, const Point3d* b, Point3d* out) { *out = {a->x + b->x, a->y + b->y, a->z + b->z}; }

void p2f_subtract(const Point2f* a, const Point2f* b, Point2f* out) {
  *out = {static_cast<float>(double(a->x) - b->x), static_cast<float>(double(a->y) - b->y)};
}

void p3f_subtract(const Point3f* a, const Point3f* b, Point3f* out) {
  *out = {static_cast<float>(double(a->x) - b->x), static_cast<float>(double(a->y) - b->y),
          static_cast<float>(double(a->z) - b->z)};
}

void p3d_subtract(const Point3d* a, const Point3d* b, Point3d* out) { *out = {a->x - b->x, a->y - b->y, a->z - b->z}; }

void p2f_midpoint(const Point2f* a, const Point2f* b, Point2f* out) {
  *out = {static_cast<float>((double(a->x) + b->x) * 0.5), static_cast<float>((double(a->y) + b->y) * 0.5)};
}

void p3f_midpoint(const Point3f* a, const Point3f* b, Point3f* out) {
  *out = {static_cast<float>((double(a->x) + b->x) * 0.5), static_cast<float>((double(a->y) + b->y) * 0.5),
          static_cast<float>((double(a->z) + b->z) * 0.5)};
}

void p3d_midpoint(const Point3d* a, const Point3d* b, Point3d* out) {
  *out = {(a->x + b->x) * 0.5, (a->y + b->y) * 0.5, (a->z + b->z) * 0.5};
}

void p3f_cross(const Point3f* a, const Point3f* b, Point3f* out) {
  const double ax = a->x, ay = a->y, az = a->z, bx = b->x, by = b->y, bz = b->z;
  *out = {static_cast<float>(ay * bz - az * by), static_cast<float>(az * bx - ax * bz),
          static_cast<float>(ax * by - ay * bx)};
}

void p3d_cross(const Point3d* a, const Point3d* b, Point3d* out) {
  *out = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
}

double p2f_project_on_line(const Point2f* p, const Point2f* q, const Point2f* r, Point2f* direction) {
  double dp[2], dq[2], dr[2], u[2], len2;
  load(p, dp), load(q, dq), load(r, dr);
  const double t = project(dp, dq, dr, 2, u, &len2);
  if (direction) *direction = {static_cast<float>(u[0]), static_cast<float>(u[1])};
  return t;
}

double p3d_project_on_line(const Point3d* p, const Point3d* q, const Point3d* r, Point3d* direction) {
  double dp[3], dq[3], dr[3], u[3], len2;
  load(p, dp), load(q, dq), load(r, dr);
  const double t = project(dp, dq, dr, 3, u, &len2);
  if (direction) *direction = {u[0], u[1], u[2]};
  return t;
}

int p2f_closest_on_segment(const Point2f* p, const Point2f* q, const Point2f* r, Point2f* out) {
  double dp[2], dq[2], dr[2], c[2];
  load(p, dp), load(q, dq), load(r, dr);
  const int where = closest(dp, dq, dr, 2, c);
  *out = {static_cast<float>(c[0]), static_cast<float>(c[1])};
  return where;
}

int p3d_closest_on_segment(const Point3d* p, const Point3d* q, const Point3d* r, Point3d* out) {
  double dp[3], dq[3], dr[3], c[3];
  load(p, dp), load(q, dq), load(r, dr);
  const int where = closest(dp, dq, dr, 3, c);
  *out = {c[0], c[1], c[2]};
  return where;
}

double p2f_distance2_to_segment(const Point2f* p, const Point2f* q, const Point2f* r) {
  Point2f c;
  p2f_closest_on_segment(p, q, r, &c);
  const double dx = double(p->x) - c.x, dy = double(p->y) - c.y;
  return dx * dx + dy * dy;
}

double p3d_distance2_to_segment(const Point3d* p, const Point3d* q, const Point3d* r) {
  Point3d c;
  p3d_closest_on_segment(p, q, r, &c);
  const double dx = p->x - c.x, dy = p->y - c.y, dz = p->z - c.z;
  return dx * dx + dy * dy + dz * dz;
}

double safe_acos(double x) {
  if (std::isnan(x)) return x;
  x = std::clamp(x, -1.0, 1.0);
  const double a = std::acos(x);
  if (!std::isnan(a)) return a;
  if (x == -1) return std::numbers::pi;
  return 2 * std::atan2(std::sqrt((1 - x) / (1 + x)), 1.0);
}
