#include "curves/bezier_fit.h"

#include <algorithm>
#include <cmath>

#include "core/geometry.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "core/shell.h"
#include "curves/bezier_handles.h"
#include "curves/fit_tangents.h"
#include "curves/fitting_geometry.h"

SmoothingSettings g_smoothing_settings;

void smoothing_settings_reset() { g_smoothing_settings = SmoothingSettings{}; }

namespace {

constexpr int kMsgTolerance = 1285;
constexpr int kMsgCornerAngle = 2342;
constexpr float kDefaultAngle = 175.0f;
constexpr int kMaxDepth = 64;
constexpr int kNewtonSteps = 50;


bool equal(Vec3 a, Vec3 b) { return points3d_equal(to_float3(a).v, to_float3(b).v); }
bool within(Vec3 a, Vec3 b, float g) { return points3d_within(to_float3(a).v, to_float3(b).v, g); }

double chain_length(const FitChain& c) {
  double l = 0;
  for (int i = 2; i <= c.n; ++i) l += norm(c.P(i) - c.P(i - 1));
  return l;
}

// The merge distance: 1e-4 of the box diagonal, within [0.001, 0.1].
float merge_distance(const std::vector<Vec3>& p) {
  Vec3 lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
  for (const Vec3& q : p) {
    lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
    hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
  }
  const float g = static_cast<float>(0.0001 * norm(hi - lo));
  return std::clamp(g, 0.001f, 0.1f);
}

// Points within the merge distance of the point before them, and a point
// that makes a tiny step between two long legs, go; so does a last point
// repeating the first.
void clean_chain(std::vector<Vec3>& p) {
  if (p.empty()) return;
  const float g = merge_distance(p);
  std::vector<Vec3> r;
  r.reserve(p.size());
  for (const Vec3& q : p)
    if (r.empty() || !within(r.back(), q, g)) r.push_back(q);
  p.swap(r);
  r.clear();
  const std::size_t n = p.size();
  std::size_t j = 0;
  if (n > 0) r.push_back(p[j++]);
  // Point i (= p[j]) between r.back() and p[j + 1], p[j + 2].
  while (j + 2 < n) {
    const double step = norm(p[j + 1] - p[j]);
    if (step < 0.01 * norm(p[j] - r.back()) && step < 0.01 * norm(p[j + 2] - p[j + 1])) {
      ++j;
      continue;
    }
    r.push_back(p[j++]);
  }
  while (j < n) r.push_back(p[j++]);
  p.swap(r);
  if (p.size() > 1 && equal(p.back(), p.front())) p.pop_back();
}

bool corner_at(Vec3 prev, Vec3 p, Vec3 next, double c) {
  const double la = norm(prev - p), lb = norm(next - p);
  const double d = dot(unit(prev - p), unit(next - p));
  if (c <= d) return true;
  if (10 * la < lb || 10 * lb < la) {
    const double m = la < lb ? la : lb;
    const Float3 fp = to_float3(p), fa = to_float3(prev), fb = to_float3(next);
    float foot[3];
    return point_segment_distance3d(fp.v, fa.v, fb.v, foot) > m / 20;
  }
  return false;
}

// One fit: the chain, its flags, and the segments written so far.
class Fit {
 public:
  Fit(double tolerance, std::vector<Vec3>* out) : e_(tolerance), out_(out) {}

  void emit(const Vec3 s[4]) {
    for (int k = 0; k < 4; ++k) out_->push_back(stored(s[k]));
  }

  static void estimate(Vec3 s[4], const FitChain& c, double length) {
    if (segment_is_planar(s))
      estimate_handles_planar(s, c, length);
    else
      estimate_handles_spatial(s, c, length);
  }

  // Keeps the segment over the chain, or halves it at half the chain's
  // length, until the tolerance holds or the depth cap is reached.
  void refine(Vec3 s[4], const FitChain& c, double length, int depth) {
    const int n = c.n;
    if (n <= 2 || depth >= kMaxDepth || !bezier_fit_deviates(s, c, length, e_)) {
      emit(s);
      return;
    }
    int k = 2;
    if (n > 3) {
      double v = 0, d = 0;
      k = n - 2;
      for (int i = 1; i <= n - 2; ++i) {
        if (i > 1 && v + d > length / 2) {
          k = i;
          break;
        }
        d = norm(c.P(i + 1) - c.P(i));
        v += d;
      }
    }
    const FitChain h1 = c.sub(1, k), h2 = c.sub(k, n);
    const double l1 = chain_length(h1), l2 = chain_length(h2);
    const Vec3 t = fit_tangent(c, k);
    Vec3 s1[4] = {s[0], s[1], c.P(k) - t, c.P(k)};
    Vec3 s2[4] = {c.P(k), c.P(k) + t, s[2], s[3]};
    estimate(s1, h1, l1);
    estimate(s2, h2, l2);
    refine(s1, h1, l1, depth + 1);
    refine(s2, h2, l2, depth + 1);
  }

  // A piece between corners (or the whole open chain): one segment along
  // the piece's end tangents, then refined.
  void piece(const FitChain& c) {
    const Vec3 a = c.P(1), b = c.P(c.n);
    Vec3 s[4] = {a, a - fit_tangent(c, 1), b - fit_tangent(c, c.n), b};
    const double l = chain_length(c);
    estimate(s, c, l);
    refine(s, c, l, 1);
  }

 private:
  double e_;
  std::vector<Vec3>* out_;
};

bool ask_tolerance(float* e, float* angle) {
  float tol = smoothing_settings().last_tolerance;
  float deg = kDefaultAngle;
  que_prepare_float(kMsgTolerance, &tol);
  que_prepare_float(kMsgCornerAngle, &deg);
  if (!que_wait_answer("OK", "CANCEL")) return false;
  smoothing_settings().last_tolerance = tol;
  *e = tol;
  *angle = deg;
  return true;
}

}  // namespace

void mark_chain_corners(const FitChain& c, int* flags, double cosine) {
  const int n = c.n;
  if (n < 2) return;
  for (int i = 2; i <= n; ++i) {
    const Vec3 prev = c.P(i - 1), p = c.P(i), next = i == n ? c.P(1) : c.P(i + 1);
    if (equal(p, prev) || equal(p, next)) continue;
    if (corner_at(prev, p, next, cosine)) flags[i] = 1;
  }
  if (c.closed && corner_at(c.P(n), c.P(1), c.P(2), cosine)) flags[1] = 1;
}

void mark_chain_corners(const int32_t* chain, int* flags, double c) {
  const std::vector<Vec3> p = read_fit_points(chain);
  mark_chain_corners(FitChain{p.data(), static_cast<int>(p.size()), rec_listtype(chain) == POLYG3,
                              nullptr},
                     flags, c);
}

int bezier_fit_deviates(const Vec3 s[4], const FitChain& c, double length, double e) {
  const double e2 = e * e;
  int steps = 0;
  double run = 0;
  const FitChain plain{c.p, c.n, c.closed, nullptr};
  for (int j = 2; j <= c.n - 1; ++j) {
    run += norm(c.P(j) - c.P(j - 1));
    const Vec3 q = c.P(j);
    const Vec3 a0 = s[0] - q, a1 = s[1] - q, a2 = s[2] - q, a3 = s[3] - q;
    const Vec3 al = (-1.0 * a0) + 3.0 * a1 - 3.0 * a2 + a3;
    const Vec3 be = 3.0 * a0 - 6.0 * a1 + 3.0 * a2;
    const Vec3 ga = -3.0 * a0 + 3.0 * a1;
    auto at = [&](double u) { return ((u * u * u) * al + (u * u) * be) + u * ga + a0; };
    double u = length > 0 ? run / length : 0.5;
    if (dot(at(u), at(u)) < e2) continue;
    const Vec3 t = fit_tangent(plain, j);
    const double at_ = dot(al, t), bt = dot(be, t), gt = dot(ga, t);
    auto newton = [&](double x) {
      const double g = dot(at(x), t), d = 3 * at_ * x * x + 2 * bt * x + gt;
      return std::fabs(d) < 1e-12 ? x : x - g / d;
    };
    double w = newton(u);
    while (std::fabs(w - u) > 0.0001 && steps < kNewtonSteps) {
      if (w < 0 || w > 1) break;
      u = w;
      w = newton(u);
      ++steps;
    }
    if (w < 0) u = 0;
    if (w > 1) u = 1;
    if (dot(at(u), at(u)) > e2) return 1;
  }
  return 0;
}

int bezier_fit_deviates(const int32_t* segment, const int32_t* chain, float length,
                        float tolerance) {
  Vec3 s[4];
  for (int k = 0; k < 4; ++k) {
    const int32_t* w = get_point3d(segment, k + 1);
    s[k] = {word_float(w[0]), word_float(w[1]), word_float(w[2])};
  }
  const std::vector<Vec3> p = read_fit_points(chain);
  return bezier_fit_deviates(s, FitChain{p.data(), static_cast<int>(p.size()), false, nullptr},
                             length, tolerance);
}

int fit_bezier_points(const std::vector<Vec3>& chain, bool closed, double tolerance,
                      double corner_angle, std::vector<Vec3>* out) {
  out->clear();
  std::vector<Vec3> w;
  w.reserve(chain.size() + 3);
  for (const Vec3& q : chain) w.push_back(stored(q));
  if (w.size() > 1 && equal(w.front(), w.back())) closed = true;
  clean_chain(w);
  int n = static_cast<int>(w.size());
  if (n < 3) return 0;
  std::vector<int> flags(static_cast<std::size_t>(n) + 10, 0);
  const double c = std::cos(deg_to_rad(static_cast<float>(corner_angle)));
  mark_chain_corners(FitChain{w.data(), n, closed, nullptr}, flags.data(), c);
  bool opened = false;
  if (closed) {
    int k = 0;
    for (int i = 1; i <= n && k == 0; ++i)
      if (flags[static_cast<std::size_t>(i)]) k = i;
    if (k > 0) {
      std::rotate(w.begin(), w.begin() + (k - 1), w.end());
      w.push_back(w[0]);
      w.push_back(w[static_cast<std::size_t>(n - 1)]);
      n += 2;
      flags.assign(static_cast<std::size_t>(n) + 10, 0);
      mark_chain_corners(FitChain{w.data(), n, false, nullptr}, flags.data(), c);
      closed = false;
      opened = true;
    }
  }
  out->reserve(4 * static_cast<std::size_t>(n));
  Fit fit(tolerance, out);
  if (closed) {
    // Round from the first point back to it, along the wrapped tangent.
    const FitChain ring{w.data(), n, true, flags.data()};
    const Vec3 t = fit_tangent(ring, 1);
    w.push_back(w[0]);
    const FitChain c1{w.data(), n + 1, true, flags.data()};
    Vec3 s[4] = {w[0], w[0] + t, w[0] - t, w[0]};
    const double l = chain_length(c1);
    Fit::estimate(s, c1, l);
    fit.refine(s, c1, l, 1);
    return 1;
  }
  const FitChain all{w.data(), n, false, flags.data()};
  bool interior = false;
  for (int i = 2; i <= n - 1 && !interior; ++i) interior = flags[static_cast<std::size_t>(i)] != 0;
  if (!interior) {
    fit.piece(all);
  } else {
    int a = 1;
    for (int i = 2; i <= n; ++i) {
      if (i < n && !flags[static_cast<std::size_t>(i)]) continue;
      fit.piece(all.sub(a, i));
      a = i;
    }
  }
  if (opened && out->size() >= 4) out->resize(out->size() - 4);
  return 1;
}

int fit_bezier_curve(const int32_t* chain, int32_t* out, float tolerance) {
  float e = tolerance, angle = kDefaultAngle;
  if (tolerance < 0) {
    SmoothingSettings& s = smoothing_settings();
    if (s.preset) {
      e = s.preset_tolerance;
      angle = s.preset_angle;
      s.last_tolerance = e;
    } else if (!ask_tolerance(&e, &angle)) {
      return 0;
    }
  }
  init_record(out, BEZ_CURV3, PDATA);
  if (!chain || get_record_point_dim(chain) != 3) return 0;
  const int32_t lt = rec_listtype(chain);
  if (lt != POLYL3 && lt != POLYG3) return 0;
  std::vector<Vec3> points;
  if (!fit_bezier_points(read_fit_points(chain), lt == POLYG3, e, angle, &points)) return 0;
  int32_t* d = rec_data(out);
  for (const Vec3& p : points) {
    const Float3 f = to_float3(p);
    set_point3d(d, f.v);
    d += 3;
  }
  out[W_DATALEN] = static_cast<int32_t>(points.size() * 3);
  return 1;
}
