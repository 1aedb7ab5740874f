#include "curves/bezier_handles.h"

#include <array>
#include <cmath>
#include <vector>

#include "core/geometry.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "curves/arc_curves.h"
#include "curves/fitting_geometry.h"
#include "curves/vector_angles.h"

namespace {

constexpr double kTiny = 1e-8;
constexpr double kContribution = 0.0001;
constexpr int kNewtonSteps = 50;
constexpr int kBisectSteps = 60;

Vec3 v3(const float* f) { return {f[0], f[1], f[2]}; }

void read_segment(const int32_t* rec, Vec3 s[4]) {
  for (int k = 0; k < 4; ++k) {
    const int32_t* w = get_point3d(rec, k + 1);
    s[k] = {word_float(w[0]), word_float(w[1]), word_float(w[2])};
  }
}

void write_segment(int32_t* rec, const Vec3 s[4]) {
  for (int k = 0; k < 4; ++k) set_point3d(get_point3d(rec, k + 1), to_float3(s[k]).v);
}

// Unit handle directions as normalize3d gives them on the stored values.
void directions(const Vec3 s[4], Float3* t0, Float3* t1) {
  *t0 = to_float3(s[1] - s[0]);
  *t1 = to_float3(s[2] - s[3]);
  normalize3d(t0->v);
  normalize3d(t1->v);
}

void third_rule(Vec3 s[4], const Float3& t0, const Float3& t1, double h) {
  s[1] = s[0] + h * v3(t0.v);
  s[2] = s[3] + h * v3(t1.v);
}

// Leaves the segment alone when a third of the chord is below 1e-8.
void third_rule_unless_tiny(Vec3 s[4], const Float3& t0, const Float3& t1, double chord) {
  const float h = static_cast<float>(chord / 3);
  if (h < kTiny) return;
  third_rule(s, t0, t1, h);
}

double b1(double u) { return 3 * u * (1 - u) * (1 - u); }
double b2(double u) { return 3 * u * u * (1 - u); }

// The segment's point at u with both handles collapsed onto their ends.
Vec3 chord_blend(const Vec3 s[4], double u) {
  const double w = static_cast<float>(1.0 - u);
  return (w * w * (w + 3 * u)) * s[0] + (u * u * (u + 3 * w)) * s[3];
}

}  // namespace

// The u in [0, 1] where 2u^3 - 3u^2 + 1 = q, from u by Newton steps (at most
// 50, never dividing by less than 1e-12), else by bisection. `v` is the
// previous parameter, carried from one chain point to the next.
double chord_weight_parameter(double u, double q, double* v) {
  auto f = [q](double x) { return 2 * x * x * x - 3 * x * x + 1 - q; };
  bool ok = true;
  for (int step = 0; std::fabs(u - *v) > kTiny; ++step) {
    const double d = 6 * u * u - 6 * u;
    if (step >= kNewtonSteps || std::fabs(d) < 1e-12) {
      ok = false;
      break;
    }
    *v = u;
    u -= f(u) / d;
    if (!std::isfinite(u)) {
      ok = false;
      break;
    }
  }
  if (ok) return u;
  double lo = 0, hi = 1;  // f falls from 1 - q to -q on [0, 1]
  for (int i = 0; i < kBisectSteps; ++i) {
    const double mid = 0.5 * (lo + hi);
    (f(mid) > 0 ? lo : hi) = mid;
  }
  u = 0.5 * (lo + hi);
  *v = u;
  return u;
}

int segment_is_planar(const Vec3 s[4]) {
  std::array<int32_t, 12 + 12> rec{};
  init_record(rec.data(), POLYL3, PDATA);
  rec[W_DATALEN] = 12;
  write_segment(rec.data(), s);
  return is_point_chain_planar(rec.data());
}

void estimate_handles_planar(Vec3 s[4], const FitChain& c, double length) {
  Float3 t0, t1;
  directions(s, &t0, &t1);
  const double chord = norm(s[3] - s[0]);
  Float3 a0 = t0, a1 = t1;
  if (c.n < 3 || vec_antiparallel(a0.v, a1.v)) {
    third_rule_unless_tiny(s, t0, t1, chord);
    return;
  }
  double sa = 0, sb = 0;
  int k = 0;
  float run = 0;
  for (int i = 2; i <= c.n - 1; ++i) {
    run += static_cast<float>(norm(c.P(i) - c.P(i - 1)));
    const double u = run / length;
    const Vec3 a = chord_blend(s, u), p = c.P(i);
    const Float3 fa = to_float3(a), fa2 = to_float3(a + v3(t0.v)), fp = to_float3(p), fp2 = to_float3(p + v3(t1.v));
    double sp = 0, tp = 0;
    closest_line_params3d(fa.v, fa2.v, fp.v, fp2.v, &sp, &tp);
    double ea = 0, eb = 0;
    if (u > kTiny && 1 - u > kTiny && sp >= 0 && sp <= 1) {
      const Vec3 x = a + sp * v3(t0.v);
      ea = norm(x - a) / b1(u);
      eb = norm(x - p) / b2(u);
    }
    if (std::fabs(ea) > kContribution && std::fabs(eb) > kContribution) {
      sa += ea;
      sb += eb;
      ++k;
    }
  }
  double la, lb;
  if (sa > kTiny && sb > kTiny && chord > sa && chord > sb) {
    la = sa / k;
    lb = sb / k;
  } else {
    la = lb = chord > kTiny ? chord / 3 : 1;
  }
  s[1] = s[0] + la * v3(t0.v);
  s[2] = s[3] + lb * v3(t1.v);
}

void estimate_handles_spatial(Vec3 s[4], const FitChain& c, double length) {
  Float3 t0, t1;
  directions(s, &t0, &t1);
  const double chord = norm(s[3] - s[0]);
  if (c.n < 3) {
    third_rule_unless_tiny(s, t0, t1, chord);
    return;
  }
  const Float3 p0 = to_float3(s[0]), p3 = to_float3(s[3]), c1 = to_float3(s[1]);
  double sa = 0, sb = 0, v = 0;
  int k = 0;
  float run = 0;
  for (int i = 2; i <= c.n - 1; ++i) {
    run += static_cast<float>(norm(c.P(i) - c.P(i - 1)));
    const Vec3 p = c.P(i);
    const Float3 fp = to_float3(p), fp2 = to_float3(p + v3(t1.v));
    double lambda = 0, q = 0, w = 0;
    Vec3 x, y;
    if (line_plane_param3d(p0.v, p3.v, c1.v, fp.v, fp2.v, &lambda)) {
      x = p + lambda * v3(t1.v);
      const Float3 fx = to_float3(x), fx2 = to_float3(x + v3(t0.v));
      double t = 0;
      closest_line_params3d(p0.v, p3.v, fx.v, fx2.v, &w, &t);
      y = (1 - w) * s[0] + w * s[3];
      q = 1 - w;
    }
    if (!(q > 0.001 && q < 0.999)) continue;
    const double u = chord_weight_parameter(run / length, q, &v);
    double ea = 0, eb = 0;
    if (u > kTiny && 1 - u > kTiny) {
      ea = std::fabs(norm(y - x) / b1(u));
      eb = std::fabs(norm(x - p) / b2(u));
    }
    if (ea > kContribution && eb > kContribution) {
      sa += ea;
      sb += eb;
      ++k;
    }
  }
  double la, lb;
  if (sa > kTiny && sb > kTiny) {
    la = sa / k;
    lb = sb / k;
  } else {
    la = lb = chord / 3;
  }
  s[1] = s[0] + la * v3(t0.v);
  s[2] = s[3] + lb * v3(t1.v);
}

int estimate_handles_planar(int32_t* segment, const int32_t* chain, float length) {
  Vec3 s[4];
  read_segment(segment, s);
  const std::vector<Vec3> p = read_fit_points(chain);
  estimate_handles_planar(s, FitChain{p.data(), static_cast<int>(p.size()), false, nullptr}, length);
  write_segment(segment, s);
  return 1;
}

int estimate_handles_spatial(int32_t* segment, const int32_t* chain, float length) {
  Vec3 s[4];
  read_segment(segment, s);
  const std::vector<Vec3> p = read_fit_points(chain);
  estimate_handles_spatial(s, FitChain{p.data(), static_cast<int>(p.size()), false, nullptr},
                           length);
  write_segment(segment, s);
  return 1;
}

int estimate_handles_arc_2d(int32_t* segment, const int32_t* chain, float angle_tolerance) {
  Vec3 s[4];
  read_segment(segment, s);
  const int n = chain_point_count(chain, 3);
  Float3 t0, t1;
  directions(s, &t0, &t1);
  Float3 a0 = t0, a1 = t1;
  if (vec_antiparallel(a0.v, a1.v)) {
    const float h = static_cast<float>(norm(s[3] - s[0]) / 3);
    if (h < kTiny) return 1;
    third_rule(s, t0, t1, h);
    s[1].z = s[2].z = 0;
    write_segment(segment, s);
    return 1;
  }
  const float a[2] = {static_cast<float>(s[0].x), static_cast<float>(s[0].y)};
  const float b[2] = {static_cast<float>(s[3].x), static_cast<float>(s[3].y)};
  const float na[2] = {a[0] - t0.v[1], a[1] + t0.v[0]};
  const float nb[2] = {b[0] - t1.v[1], b[1] + t1.v[0]};
  float sa = 0, tb = 0;
  intersect_lines2d(a, na, b, nb, &sa, &tb);
  float o[2] = {b[0] + tb * -t1.v[1], b[1] + tb * t1.v[0]};
  const float m[2] = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2};
  const float d[2] = {m[0] + (b[1] - a[1]), m[1] + (a[0] - b[0])};
  foot_on_line_2d(o, m, d);
  float ra[2] = {a[0] - o[0], a[1] - o[1]}, rb[2] = {b[0] - o[0], b[1] - o[1]};
  const float sweep = static_cast<float>(vec_angle_2d(ra, rb));
  float d0[2] = {a[0] + t0.v[0], a[1] + t0.v[1]};
  const float ta[2] = {a[0] - ra[1], a[1] + ra[0]};
  foot_on_line_2d(d0, a, ta);
  float start[2] = {d0[0] - a[0], d0[1] - a[1]};
  normalize2d(start);
  float d1[2] = {b[0] + t1.v[0], b[1] + t1.v[1]};
  const float tbp[2] = {b[0] - rb[1], b[1] + rb[0]};
  foot_on_line_2d(d1, b, tbp);
  float end[2] = {d1[0] - b[0], d1[1] - b[1]};
  normalize2d(end);
  float s0[2] = {start[0], start[1]}, o0[2] = {t0.v[0], t0.v[1]};
  float e0[2] = {end[0], end[1]}, o1[2] = {t1.v[0], t1.v[1]};
  if (n > 2 && (vec_angle_2d(s0, o0) > angle_tolerance || vec_angle_2d(e0, o1) > angle_tolerance))
    return 0;
  const float radius = std::hypot(a[0] - o[0], a[1] - o[1]);
  float q[4][2];
  arc_bezier_segment(q[0], q[1], q[2], q[3], a, b, start, end, radius, sweep);
  if (points2d_equal(q[2], q[3])) return 1;
  s[1] = {q[1][0], q[1][1], 0};
  s[2] = {q[2][0], q[2][1], 0};
  write_segment(segment, s);
  return 1;
}
