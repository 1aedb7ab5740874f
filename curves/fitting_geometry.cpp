#include "curves/fitting_geometry.h"

#include <algorithm>
#include <cmath>

#include "core/geometry.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "curves/bezier_basis.h"
#include "curves/bezier_segment.h"
#include "curves/vector_angles.h"

namespace {

constexpr int kNewtonSteps = 50;
constexpr int kBisectSteps = 64;
constexpr float kCoordinateTol = 0.001f;

void read3(const int32_t* rec, int k, float p[3]) { copy_point3d(p, get_point3d(rec, k)); }

void sub3(const float* a, const float* b, float* out) {
  for (int k = 0; k < 3; ++k) out[k] = a[k] - b[k];
}

double ddot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

int points3d_near(const float* a, const float* b) {
  float d[3];
  sub3(a, b, d);
  return is_small_vector3d(d) ? 1 : 0;
}

int is_point_chain_planar(const int32_t* chain) {
  const int n = chain_point_count(chain, 3);
  for (int i = 2; i <= n - 2; ++i) {
    float p0[3], p1[3], p2[3], p3[3], d1[3], d2[3], d3[3];
    read3(chain, i - 1, p0), read3(chain, i, p1), read3(chain, i + 1, p2), read3(chain, i + 2, p3);
    sub3(p1, p0, d1), sub3(p1, p2, d2), sub3(p1, p3, d3);
    if (is_zero_vector3d(d1) || is_zero_vector3d(d2) || is_zero_vector3d(d3)) continue;
    float na[3], nb[3];
    cross3(na, d1, d2);
    cross3(nb, d2, d3);
    if (is_zero_vector3d(na) || is_zero_vector3d(nb)) continue;
    float a1[3] = {na[0], na[1], na[2]}, b1[3] = {nb[0], nb[1], nb[2]};
    if (!vec_parallel(a1, b1) && !vec_antiparallel(na, nb)) return 0;
  }
  return 1;
}

void bezier_segment_point(const int32_t* curve, int i, float t, float out[3]) {
  float p[4][3];
  for (int k = 0; k < 4; ++k) read3(curve, i + k, p[k]);
  const double s = static_cast<float>(1.0f - t), u = t;
  const double w[4] = {s * s * s, 3 * u * s * s, 3 * u * u * s, u * u * u};
  for (int c = 0; c < 3; ++c)
    out[c] = static_cast<float>(w[0] * p[0][c] + w[1] * p[1][c] + w[2] * p[2][c] + w[3] * p[3][c]);
}

void bezier_chord_point_3d(const int32_t* curve, int i, float t, float out[3]) {
  float p0[3], p3[3];
  read3(curve, i, p0), read3(curve, i + 3, p3);
  const double s = static_cast<float>(1.0f - t), u = t;
  const double w0 = s * s * (s + 3 * u), w3 = u * u * (u + 3 * s);
  for (int c = 0; c < 3; ++c) out[c] = static_cast<float>(w0 * p0[c] + w3 * p3[c]);
}

void split_bezier_segment_at(int32_t* curve, int next, float t) {
  const int a = next - 4;
  float p[4][3], m[3];
  for (int k = 0; k < 4; ++k) read3(curve, a + k, p[k]);
  bezier_segment_point(curve, a, t, m);
  const double u = t, s = 1.0 - u;
  const double wa = s * s, wb = 2 * u * s, wc = u * u;
  float q1[3], q2[3], l0[3], l2[3];
  for (int c = 0; c < 3; ++c) {
    q1[c] = static_cast<float>(wa * p[0][c] + wb * p[1][c] + wc * p[2][c]);
    q2[c] = static_cast<float>(wa * p[1][c] + wb * p[2][c] + wc * p[3][c]);
    l0[c] = static_cast<float>(s * p[0][c] + u * p[1][c]);
    l2[c] = static_cast<float>(s * p[2][c] + u * p[3][c]);
  }
  for (int k = 0; k < 4; ++k) insert_record_point3d(curve, next, p[0]);
  const float* seq[8] = {p[0], l0, q1, m, m, q2, l2, p[3]};
  for (int k = 0; k < 8; ++k) set_record_point3d(curve, a + k, seq[k]);
}

int find_bezier_param_at_coordinate(const int32_t* curve, int* segment, float* t, float c,
                                    int axis, float d) {
  *segment = 0;
  *t = 0.5f;
  if (axis < 1 || axis > 3) return 0;
  const int ax = axis - 1, n = chain_point_count(curve, 3);
  int a = 0;
  for (int i = 1; i + 3 <= n; i += 4) {
    float p0[3], p3[3];
    read3(curve, i, p0), read3(curve, i + 3, p3);
    const float lo = std::min(p0[ax], p3[ax]), hi = std::max(p0[ax], p3[ax]);
    if (c < lo || c > hi) continue;
    if (std::fabs(c - p0[ax]) < d || std::fabs(c - p3[ax]) < d) return 0;
    a = i;
    break;
  }
  if (a == 0) return 0;
  *segment = a;
  auto value = [&](double u) {
    float q[3];
    bezier_segment_point(curve, a, static_cast<float>(u), q);
    return double{q[ax]} - c;
  };
  // Newton on the squared difference, inside the segment.
  double u = 0.5;
  for (int k = 0; k < kNewtonSteps; ++k) {
    const double f = value(u);
    if (std::fabs(f) <= kCoordinateTol) {
      *t = static_cast<float>(u);
      return 1;
    }
    float d1[3], d2[3];
    bezier_segment_tangent(curve, a, static_cast<float>(u), d1);
    bezier_segment_second_derivative(curve, a, static_cast<float>(u), d2);
    const double den = double{d1[ax]} * d1[ax] + f * d2[ax];
    if (!(std::fabs(den) > 1e-12)) break;
    u -= f * d1[ax] / den;
    if (!(u >= 0.0 && u <= 1.0)) break;
  }
  // Bisection of the straddle between the segment's ends.
  double lo = 0, hi = 1, flo = value(0);
  for (int k = 0; k < kBisectSteps; ++k) {
    const double mid = 0.5 * (lo + hi), fm = value(mid);
    if (std::fabs(fm) <= kCoordinateTol) {
      *t = static_cast<float>(mid);
      return 1;
    }
    if ((fm < 0) == (flo < 0)) {
      lo = mid, flo = fm;
    } else {
      hi = mid;
    }
  }
  *t = 0.5f;
  return 0;
}

namespace {

struct LineTerms {
  double d1[3], d2[3], w[3];
  double A, B, C, e, f, D;
};

LineTerms line_terms(const float* a, const float* b, const float* c, const float* d) {
  LineTerms L{};
  for (int k = 0; k < 3; ++k) {
    L.d1[k] = double{b[k]} - a[k];
    L.d2[k] = double{d[k]} - c[k];
    L.w[k] = double{c[k]} - a[k];
  }
  L.A = ddot(L.d1, L.d1), L.B = ddot(L.d1, L.d2), L.C = ddot(L.d2, L.d2);
  L.e = ddot(L.d1, L.w), L.f = ddot(L.d2, L.w);
  L.D = L.A * L.C - L.B * L.B;
  return L;
}

}  // namespace

void closest_line_params3d(const float* a, const float* b, const float* c, const float* d,
                           double* s, double* t) {
  const LineTerms L = line_terms(a, b, c, d);
  const bool ab = points3d_equal(a, b), cd = points3d_equal(c, d);
  // Degenerate divisors give 0 rather than a division by zero.
  auto div = [](double x, double y) { return y != 0 ? x / y : 0.0; };
  if (ab) {
    *s = 0, *t = -div(L.f, L.C);
  } else if (cd) {
    *s = div(L.e, L.A), *t = 0;
  } else if (std::fabs(L.D) < 1e-8) {
    *s = div(L.e, L.A), *t = -div(L.f, L.C);
  } else {
    *s = (L.e * L.C - L.f * L.B) / L.D, *t = (L.e * L.B - L.f * L.A) / L.D;
  }
}

float segment_distance3d(const float* a, const float* b, const float* c, const float* d,
                         double* s, double* t) {
  const LineTerms L = line_terms(a, b, c, d);
  const bool ab = points3d_equal(a, b), cd = points3d_equal(c, d);
  double S = 0, T = 0;
  if ((ab && cd) || std::fabs(L.D) < 1e-8) {
    S = T = 0;
  } else if (ab) {
    T = -L.f / L.C;
  } else if (cd) {
    S = L.e / L.A;
  } else {
    S = (L.e * L.C - L.f * L.B) / L.D, T = (L.e * L.B - L.f * L.A) / L.D;
  }
  S = std::clamp(S, 0.0, 1.0), T = std::clamp(T, 0.0, 1.0);
  double v[3];
  for (int k = 0; k < 3; ++k) v[k] = S * L.d1[k] - T * L.d2[k] - L.w[k];
  *s = S, *t = T;
  return static_cast<float>(std::sqrt(ddot(v, v)));
}

int line_plane_param3d(const float* a, const float* b, const float* c, const float* p,
                       const float* q, double* lambda) {
  *lambda = 0;
  double u[3], v[3], n[3], pq[3], da[3], dp[3];
  for (int k = 0; k < 3; ++k) {
    u[k] = double{b[k]} - a[k], v[k] = double{c[k]} - a[k], pq[k] = double{q[k]} - p[k];
    da[k] = a[k], dp[k] = p[k];
  }
  n[0] = u[1] * v[2] - u[2] * v[1];
  n[1] = u[2] * v[0] - u[0] * v[2];
  n[2] = u[0] * v[1] - u[1] * v[0];
  const float nf[3] = {static_cast<float>(n[0]), static_cast<float>(n[1]),
                       static_cast<float>(n[2])};
  if (is_small_vector3d(nf)) return 0;
  const double h = ddot(n, pq);
  if (!(std::fabs(h) > 0.001)) return 0;
  *lambda = (ddot(n, da) - ddot(n, dp)) / h;
  return 1;
}

float point_segment_distance3d(const float* p, const float* a, const float* b, float foot[3]) {
  auto dist = [](const float* x, const float* y) {
    double s = 0;
    for (int k = 0; k < 3; ++k) s += (double{x[k]} - y[k]) * (double{x[k]} - y[k]);
    return std::sqrt(s);
  };
  if (points3d_equal(a, b)) {
    copy_point3d(foot, a);
    return static_cast<float>(dist(p, a));
  }
  copy_point3d(foot, b);
  float v[3], w[3];
  sub3(p, b, v);
  if (!is_zero_vector3d(v)) {
    sub3(a, b, w);
    if (!is_zero_vector3d(w)) {
      normalize3d(w);
      const double vw = double{v[0]} * w[0] + double{v[1]} * w[1] + double{v[2]} * w[2];
      for (int k = 0; k < 3; ++k) foot[k] = static_cast<float>(b[k] + vw * w[k]);
    }
  }
  const double len = dist(a, b), ca = dist(foot, a), cb = dist(foot, b);
  if (ca > len + 0.0001 || cb > len + 0.0001) {
    copy_point3d(foot, cb <= ca ? b : a);
    return static_cast<float>(dist(p, foot));
  }
  return static_cast<float>(dist(foot, p));
}

void foot_on_line_2d(float point[2], const float* origin, const float* through) {
  double u[2] = {double{through[0]} - origin[0], double{through[1]} - origin[1]};
  const double len = std::hypot(u[0], u[1]);
  if (!(len > 0)) return;
  u[0] /= len, u[1] /= len;
  const double px = double{point[0]} - origin[0], py = double{point[1]} - origin[1];
  const double r = std::hypot(px, py);
  const double phi = std::atan2(py, px) - std::atan2(u[1], u[0]);
  point[0] = static_cast<float>(origin[0] + r * std::cos(phi) * u[0]);
  point[1] = static_cast<float>(origin[1] + r * std::cos(phi) * u[1]);
}
