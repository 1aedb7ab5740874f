#include "curves/curve_list_fit.h"

#include <algorithm>
#include <cmath>

#include "core/geometry.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "curves/bezier_basis.h"
#include "curves/bezier_fit.h"
#include "curves/bezier_handles.h"
#include "curves/bezier_segment.h"
#include "curves/fit_tangents.h"
#include "curves/fitting_geometry.h"
#include "curves/vector_angles.h"

namespace {

using Words = std::vector<int32_t>;
using Points = std::vector<Vec3>;

constexpr double kTiny = 1e-8;
constexpr double kMinContribution = 0.0001;
constexpr int kMaxSplitDepth = 64;
constexpr int kLengthSteps = 16;
constexpr int kArcSteps = 1024;
// Length-mode probes go no finer than 2^-16 of the length.
constexpr int kMaxProbeDepth = 16;

Vec3 v3(const float* f) { return {f[0], f[1], f[2]}; }

double b1(double u) { return 3 * u * (1 - u) * (1 - u); }
double b2(double u) { return 3 * u * u * (1 - u); }

Vec3 chord_blend(const Vec3 s[4], double u) {
  const double w = 1.0 - u;
  return (w * w * (w + 3 * u)) * s[0] + (u * u * (u + 3 * w)) * s[3];
}

double chain_length(const Points& c) {
  double l = 0;
  for (std::size_t i = 1; i < c.size(); ++i) l += norm(c[i] - c[i - 1]);
  return l;
}

Words points_record(int32_t listtype, const Points& p) {
  Words w(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)) + 3 * p.size(), 0);
  init_record(w.data(), listtype, PDATA);
  int32_t* d = rec_data(w.data());
  for (const Vec3& q : p) {
    const Float3 f = to_float3(q);
    for (float c : f.v) *d++ = float_word(c);
  }
  w[W_DATALEN] = static_cast<int32_t>(3 * p.size());
  return w;
}

Words new_list_like(const int32_t* list) {
  Words w(static_cast<std::size_t>(get_header_length_for_subtype(rec_subtype(list))), 0);
  init_record(w.data(), rec_listtype(list), rec_subtype(list));
  return w;
}

void append_child(Words* list, const int32_t* rec) {
  list->insert(list->end(), rec, rec + rec_totlen(rec));
  (*list)[W_DATALEN] += rec_totlen(rec);
}


Vec3 first_point(const int32_t* c) { return v3(reinterpret_cast<const float*>(chain_point(c, 3, 1))); }
Vec3 last_point(const int32_t* c) {
  return v3(reinterpret_cast<const float*>(chain_point(c, 3, chain_point_count(c, 3))));
}

float coord(const int32_t* w) { return word_float(*w); }
Vec3 point_at(const int32_t* c, int k) {
  const int32_t* w = chain_point(c, 3, k);
  return {coord(w), coord(w + 1), coord(w + 2)};
}

void set_thirds(Vec3 s[4]) {
  const Vec3 t0 = unit(s[1] - s[0]), t1 = unit(s[2] - s[3]);
  const double h = norm(s[3] - s[0]) / 3;
  s[1] = s[0] + h * t0;
  s[2] = s[3] + h * t1;
}

int estimate_uncrossed(Vec3 s[4], const Points& c, bool spatial, bool min_test) {
  const int n = static_cast<int>(c.size());
  if (n < 3) return 0;
  const Vec3 t0 = unit(s[1] - s[0]), t1 = unit(s[2] - s[3]);
  const double length = chain_length(c);
  const Float3 p0 = to_float3(s[0]), p3 = to_float3(s[3]), c1 = to_float3(s[1]);
  double sa = 0, sb = 0, run = 0, prev_u = 0;
  int k = 0;
  for (int i = 1; i + 1 < n; ++i) {
    run += norm(c[static_cast<std::size_t>(i)] - c[static_cast<std::size_t>(i - 1)]);
    const Vec3 p = c[static_cast<std::size_t>(i)];
    double u = length > 0 ? run / length : 0.5, a = 0, b = 0;
    const Float3 fp = to_float3(p), fp2 = to_float3(p + t1);
    if (!spatial) {
      const Vec3 an = chord_blend(s, u);
      const Float3 fa = to_float3(an), fa2 = to_float3(an + t0);
      double sp = 0, tp = 0;
      closest_line_params3d(fa.v, fa2.v, fp.v, fp2.v, &sp, &tp);
      const Vec3 x = an + sp * t0;
      a = norm(x - an) / b1(u);
      b = norm(x - p) / b2(u);
    } else {
      double lambda = 0;
      if (!line_plane_param3d(p0.v, p3.v, c1.v, fp.v, fp2.v, &lambda)) continue;
      const Vec3 x = p + lambda * t1;
      const Float3 fx = to_float3(x), fx2 = to_float3(x + t0);
      double w = 0, t = 0;
      closest_line_params3d(p0.v, p3.v, fx.v, fx2.v, &w, &t);
      const double q = 1 - w;
      if (!(q > 0.001 && q < 0.999)) continue;
      u = chord_weight_parameter(u, q, &prev_u);
      const Vec3 y = (1 - w) * s[0] + w * s[3];
      a = std::fabs(norm(y - x) / b1(u));
      b = std::fabs(norm(x - p) / b2(u));
    }
    if (!std::isfinite(a) || !std::isfinite(b)) continue;
    if (min_test && !(std::fabs(a) > kMinContribution && std::fabs(b) > kMinContribution)) continue;
    const Float3 h1 = to_float3(s[0] + a * t0), h2 = to_float3(s[3] + b * t1);
    double sc = 0, tc = 0;
    segment_distance3d(p0.v, h1.v, p3.v, h2.v, &sc, &tc);
    if ((sc > 0 && sc < 1) || (tc > 0 && tc < 1)) continue;
    sa += a;
    sb += b;
    ++k;
  }
  double la, lb;
  if (sa > kTiny) {
    la = sa / k;
    lb = sb / k;
  } else {
    la = lb = norm(s[3] - s[0]) / 3;
  }
  s[1] = s[0] + la * t0;
  s[2] = s[3] + lb * t1;
  return 1;
}

FitChain view(const Points& c) { return {c.data(), static_cast<int>(c.size()), false, nullptr}; }

struct Bounds {
  float tolerance;
  int mode;
  XRange a, b;
};

Points fit_bounded(Vec3 s[4], const Points& c, const Bounds& bo, int depth);

// Splits the chain at x (x mode) or half its length and fits both halves;
// the segment alone when no split is made.
Points refine_bounded(const Vec3 s[4], const Points& c, const Bounds& bo, double length, int depth) {
  const Points whole(s, s + 4);
  const std::size_t n = c.size();
  double x = 0, c_len = length;
  if (bo.mode == 1) {
    const double xmin = std::min(c.front().x, c.back().x), xmax = std::max(c.front().x, c.back().x);
    if (!(xmax > xmin)) return whole;  // ends at one x: no abscissa halves it
    double lo = bo.a.lo, hi = bo.a.hi;
    x = lo + (hi - lo) / 2;
    for (int guard = 0; (x <= xmin || x >= xmax) && guard < 200; ++guard) {
      if (x >= xmax) {
        hi = xmax;
      } else {
        lo = xmin;
      }
      x = lo + (hi - lo) / 2;
    }
    if (x <= xmin || x >= xmax || x < bo.b.lo || x > bo.b.hi) return whole;
    c_len = hi - lo;
  }
  // The chord (i, i + 1), 0-based, and the parameter on it.
  std::size_t at = n;
  double param = 0, v = 0;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const Vec3 p = c[i], q = c[i + 1];
    if (bo.mode == 1) {
      if ((p.x - x) * (q.x - x) > 0 || p.x == q.x) continue;
      param = (x - p.x) / (q.x - p.x);
    } else {
      const double d = norm(q - p);
      if (v + d <= c_len / 2) {
        v += d;
        continue;
      }
      param = (c_len / 2 - v) / d;
    }
    at = i;
    break;
  }
  if (at == n) return whole;
  Points chain = c;
  std::size_t split;  // index of the split point N in chain
  const Vec3 p = c[at], q = c[at + 1];
  if (param <= 1e-9) {
    split = at;
  } else if (param >= 1 - 1e-9) {
    split = at + 1;
  } else {
    chain.insert(chain.begin() + static_cast<std::ptrdiff_t>(at + 1), stored(p + param * (q - p)));
    split = at + 1;
  }
  if (split == 0 || split + 1 >= chain.size()) return whole;
  const Vec3 nn = chain[split];
  const Points h1(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(split + 1));
  const Points h2(chain.begin() + static_cast<std::ptrdiff_t>(split), chain.end());
  const Vec3 t = fit_tangent(view(chain), static_cast<int>(split + 1));
  const Vec3 d0 = unit(s[1] - s[0]), d3 = unit(s[2] - s[3]);
  Vec3 s1[4] = {s[0], s[0] + d0, nn - t, nn};
  Vec3 s2[4] = {nn, nn + t, s[3] + d3, h2.back()};
  Points out = fit_bounded(s1, h1, bo, depth + 1);
  const Points second = fit_bounded(s2, h2, bo, depth + 1);
  out.insert(out.end(), second.begin(), second.end());
  return out;
}

Points fit_bounded(Vec3 s[4], const Points& c, const Bounds& bo, int depth) {
  const bool planar = segment_is_planar(s) != 0;
  Float3 a0 = to_float3(unit(s[1] - s[0])), a1 = to_float3(unit(s[2] - s[3]));
  if (c.size() < 3 || (planar && vec_antiparallel(a0.v, a1.v))) {
    set_thirds(s);
  } else {
    estimate_uncrossed(s, c, !planar, true);
  }
  const double length = chain_length(c);
  if (c.size() > 3 && depth < kMaxSplitDepth &&
      bezier_fit_deviates(s, view(c), length, bo.tolerance))
    return refine_bounded(s, c, bo, length, depth);
  return Points(s, s + 4);
}

// x range of every point of a point list.
void widen(XRange* r, const int32_t* c, bool* first) {
  const int n = chain_point_count(c, 3);
  for (int k = 1; k <= n; ++k) {
    const double x = coord(chain_point(c, 3, k));
    if (*first) {
      r->lo = r->hi = x;
      *first = false;
    }
    r->lo = std::min(r->lo, x);
    r->hi = std::max(r->hi, x);
  }
}

// Joint alignment on curves held one per vector (each with room to grow).
struct Aligner {
  std::vector<Words>& curves;

  static int points(const Words& c) { return chain_point_count(c.data(), 3); }

  void split(Words& c, int next, float t) {
    c.resize(static_cast<std::size_t>(rec_totlen(c.data())) + 12, 0);
    split_bezier_segment_at(c.data(), next, t);
  }

  bool has_joint_at_x(double x, double e) const {
    for (const Words& c : curves) {
      const int n = points(c);
      for (int j = 4; j + 4 <= n; j += 4)
        if (std::fabs(point_at(c.data(), j).x - x) < e) return true;
    }
    return false;
  }

  void split_at_x(double x, double e) {
    for (Words& c : curves) {
      int seg = 0;
      float t = 0;
      if (find_bezier_param_at_coordinate(c.data(), &seg, &t, static_cast<float>(x), 1,
                                          static_cast<float>(e)))
        split(c, seg + 4, t);
    }
  }

  void by_x(double x, double h, double e, double lower, double upper) {
    if (x < lower || x > upper || !has_joint_at_x(x, e)) return;
    split_at_x(x, e);
    if (h / 2 < e) return;
    by_x(x + h / 2, h / 2, e, lower, upper);
    by_x(x - h / 2, h / 2, e, lower, upper);
  }

  // Length mode: the joint fractions (segment ends over the curve's length)
  // of every curve, kept up to date as curves are split.
  std::vector<std::vector<double>> fractions;

  void measure(std::size_t i, double length) {
    const Words& c = curves[i];
    fractions[i].clear();
    if (!(length > 0)) return;
    double sum = 0;
    for (int a = 1; a + 3 <= points(c); a += 4) {
      sum += bezier_segment_length_3d(c.data(), a, kLengthSteps);
      fractions[i].push_back(sum / length);
    }
  }

  // The first joint fraction within e of f, or a negative value.
  double joint_near(double f, double e) const {
    for (const std::vector<double>& fs : fractions)
      for (double g : fs)
        if (std::fabs(g - f) < e) return g;
    return -1;
  }

  void split_at_fraction(double f, const std::vector<double>& lengths, double e) {
    for (std::size_t i = 0; i < curves.size(); ++i) {
      Words& c = curves[i];
      const double l = lengths[i];
      int s = 0;
      float t = 0, r[3];
      if (!bezier_point_at_arc_length_3d(c.data(), static_cast<float>(f * l), &s, &t, r, kArcSteps))
        continue;
      const int n = points(c);
      if (s < 1 || s + 3 > n) continue;
      const Vec3 pr = v3(r);
      const Vec3 start = point_at(c.data(), s), end = point_at(c.data(), std::min(s + 4, n));
      if (norm(pr - start) > e * l && norm(pr - end) > e * l) {
        split(c, s + 4, t);
        measure(i, l);
      }
    }
  }

  // Probes halve the unit interval down to e; where a curve has a joint near
  // the probe, every other curve gets one at that joint's fraction.
  void by_fraction(double f, double h, const std::vector<double>& lengths, double e, int depth) {
    const double g = joint_near(f, e);
    if (g >= 0 && g < 1 - e) split_at_fraction(g, lengths, e);
    if (h / 2 < e || depth >= kMaxProbeDepth) return;
    by_fraction(f + h / 2, h / 2, lengths, e, depth + 1);
    by_fraction(f - h / 2, h / 2, lengths, e, depth + 1);
  }

  void by_length() {
    std::vector<double> lengths;
    double shortest = 1e30, longest = 0;
    for (const Words& c : curves) {
      double l = 0;
      for (int s = 1; s + 3 <= points(c); s += 4) {
        const double sl = bezier_segment_length_3d(c.data(), s, kLengthSteps);
        shortest = std::min(shortest, sl);
        l += sl;
      }
      lengths.push_back(l);
      longest = std::max(longest, l);
    }
    if (!(longest > 0) || !(shortest < 1e30)) return;
    fractions.assign(curves.size(), {});
    for (std::size_t i = 0; i < curves.size(); ++i) measure(i, lengths[i]);
    by_fraction(0.5, 0.5, lengths, shortest / (4 * longest), 0);
  }
};

}  // namespace

int estimate_handles_planar_uncrossed(Vec3 s[4], const std::vector<Vec3>& chain, bool min_test) {
  return estimate_uncrossed(s, chain, false, min_test);
}

int estimate_handles_spatial_uncrossed(Vec3 s[4], const std::vector<Vec3>& chain, bool min_test) {
  return estimate_uncrossed(s, chain, true, min_test);
}

double bezier_segment_length_3d(const int32_t* curve, int a, int steps) {
  if (a < 1 || a > chain_point_count(curve, 3) - 3 || steps < 1) return 0;
  double l = 0;
  float prev[3];
  bezier_point_3d_at_step(curve, a, 0, prev);
  for (int k = 1; k <= steps; ++k) {
    float p[3];
    bezier_point_3d_at_step(curve, a, static_cast<int>(int64_t{k} * kBasisTableSteps / steps), p);
    l += norm(v3(p) - v3(prev));
    std::copy(p, p + 3, prev);
  }
  return l;
}

void polylines_to_bezier_curves(const int32_t* list, std::vector<int32_t>* out) {
  *out = new_list_like(list);
  const std::vector<const int32_t*> kids = rec_children(list);
  Points run;
  const int32_t* prev = nullptr;
  auto flush = [&] {
    if (!run.empty()) append_child(out, points_record(BEZ_CURV3, run).data());
    run.clear();
  };
  for (std::size_t i = 0; i < kids.size(); ++i) {
    const int32_t* q = kids[i];
    Points w = read_fit_points(q);
    if (w.size() < 2) {
      flush();
      prev = nullptr;
      continue;
    }
    const int32_t* next = nullptr;
    if (i + 1 < kids.size() && chain_point_count(kids[i + 1], 3) >= 1) {
      const Float3 a = to_float3(last_point(q)), b = to_float3(first_point(kids[i + 1]));
      if (points3d_equal(a.v, b.v)) next = kids[i + 1];
    }
    if (w.size() == 2) w.insert(w.begin() + 1, stored(0.5 * (w[0] + w[1])));
    const Words wr = points_record(POLYL3, w);
    const int n = static_cast<int>(w.size());
    float t1[3] = {0, 0, 0}, tn[3] = {0, 0, 0};
    chain_joint_tangent_3d(prev, wr.data(), next, 1, t1);
    chain_joint_tangent_3d(prev, wr.data(), next, n, tn);
    Vec3 s[4] = {w.front(), w.front() + v3(t1), w.back() - v3(tn), w.back()};
    // Two-point polylines get the estimate too: on their line it gives thirds.
    estimate_uncrossed(s, w, is_point_chain_planar(q) == 0, false);
    run.insert(run.end(), s, s + 4);
    prev = next ? q : nullptr;
    if (!next) flush();
  }
  flush();
}

void fit_compatible_bezier_curves(const int32_t* list, std::vector<int32_t>* out, float tolerance,
                                  int mode, int align) {
  *out = new_list_like(list);
  const std::vector<const int32_t*> kids = rec_children(list);
  XRange a, b;
  bool first = true;
  for (const int32_t* k : kids) widen(&a, k, &first);
  b = a;
  if (mode == 1) {
    bool started = false;
    for (const int32_t* k : kids) {
      XRange r;
      bool f = true;
      widen(&r, k, &f);
      if (f) continue;
      if (!started) {
        b = r;
        started = true;
      }
      b.lo = std::max(b.lo, r.lo);
      b.hi = std::min(b.hi, r.hi);
    }
  }
  const Bounds bo{tolerance, mode, a, b};
  std::vector<Words> curves;
  for (const int32_t* k : kids) {
    const Points raw = read_fit_points(k);
    Points w;
    for (const Vec3& p : raw) {
      if (!w.empty()) {
        const Float3 fa = to_float3(w.back()), fb = to_float3(p);
        if (manhattan_distance3d(fa.v, fb.v) < kTiny) continue;
      }
      w.push_back(p);
    }
    if (w.size() < 2) continue;
    if (w.size() == 2) w.insert(w.begin() + 1, stored(0.5 * (w[0] + w[1])));
    const int n = static_cast<int>(w.size());
    const Vec3 t1 = fit_tangent(view(w), 1), tn = fit_tangent(view(w), n);
    Vec3 s[4] = {w.front(), w.front() - t1, w.back() - tn, w.back()};
    curves.push_back(points_record(BEZ_CURV3, fit_bounded(s, w, bo, 0)));
  }
  if (mode == 1 && curves.size() >= 2) {
    const Words& before = curves[curves.size() - 2];
    Words last = curves.back();
    const double xe = last_point(before.data()).x;
    int seg = 0;
    float t = 0;
    if (find_bezier_param_at_coordinate(last.data(), &seg, &t, static_cast<float>(xe), 1, tolerance)) {
      last.resize(last.size() + 12, 0);
      split_bezier_segment_at(last.data(), seg + 4, t);
      while (chain_point_count(last.data(), 3) > 4 &&
             std::fabs(last_point(last.data()).x - xe) > tolerance)
        last[W_DATALEN] -= 12;
      last.resize(static_cast<std::size_t>(rec_totlen(last.data())));
      curves.back() = last;
    }
  }
  for (const Words& c : curves) append_child(out, c.data());
  if (align) align_curve_joints(out, mode, tolerance, a, b);
}

void align_curve_joints(std::vector<int32_t>* list, int mode, float tolerance, XRange a, XRange b) {
  std::vector<Words> curves;
  for (const int32_t* c : rec_children(list->data()))
    curves.emplace_back(c, c + rec_totlen(c));
  Aligner al{curves, {}};
  if (mode == 1) {
    al.by_x(a.lo + (a.hi - a.lo) / 2, (a.hi - a.lo) / 2, tolerance, b.lo, b.hi);
  } else {
    al.by_length();
  }
  Words rebuilt(list->begin(), list->begin() + (*list)[W_HEADLEN]);
  rebuilt[W_DATALEN] = 0;
  for (const Words& c : curves) append_child(&rebuilt, c.data());
  *list = rebuilt;
}
