#include "curves/curve_smoothing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/geometry.h"
#include "core/msgout.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "core/shell.h"
#include "curves/akima_curves_2d.h"
#include "curves/bezier_basis.h"
#include "curves/bezier_fit.h"
#include "curves/bezier_joints.h"
#include "curves/bezier_segment.h"

namespace {

constexpr int kMsgTolerance = 1285;
constexpr int kMsgCornerAngle = 2342;
constexpr int kMsgNotPolyline = 113;
constexpr float kDefaultAngle = 175.0f;
constexpr float kSmoothJoint = 0.005f;
constexpr int kLengthSteps = 16;
constexpr int kProjectSteps = 10;

using P2 = std::array<float, 2>;

std::vector<P2> read2(const int32_t* rec) {
  const int n = chain_point_count(rec, 2);
  std::vector<P2> p(static_cast<std::size_t>(std::max(n, 0)));
  for (int k = 1; k <= n; ++k) copy_point2d(p[static_cast<std::size_t>(k - 1)].data(), chain_point(rec, 2, k));
  return p;
}

void write2(int32_t* rec, const std::vector<P2>& p) {
  int32_t* d = rec_data(rec);
  for (const P2& v : p) {
    *d++ = float_word(v[0]);
    *d++ = float_word(v[1]);
  }
  rec[W_DATALEN] = static_cast<int32_t>(2 * p.size());
}

// Repeats gone (and a closed chain's closing repeat), then one flag a point.
std::vector<int> corner_flags(std::vector<P2>& p, bool closed, float angle) {
  std::vector<P2> r;
  r.reserve(p.size());
  for (std::size_t i = 0; i < p.size(); ++i)
    if (i + 1 == p.size() || !points2d_equal(p[i].data(), p[i + 1].data())) r.push_back(p[i]);
  if (closed && r.size() > 1 && points2d_equal(r.back().data(), r.front().data())) r.pop_back();
  p.swap(r);
  const int n = static_cast<int>(p.size());
  const double c = std::cos(angle);
  std::vector<int> flags(static_cast<std::size_t>(n) + 1, 0);
  for (int i = 1; i <= n; ++i) {
    if (!closed && (i == 1 || i == n)) continue;
    const P2& q = p[static_cast<std::size_t>(i - 1)];
    const P2& a = p[static_cast<std::size_t>((i - 2 + n) % n)];
    const P2& b = p[static_cast<std::size_t>(i % n)];
    float u[2] = {a[0] - q[0], a[1] - q[1]}, v[2] = {b[0] - q[0], b[1] - q[1]};
    normalize2d(u);
    normalize2d(v);
    const double d = double{u[0]} * v[0] + double{u[1]} * v[1];
    flags[static_cast<std::size_t>(i)] = d >= c ? 0 : 1;
  }
  return flags;
}

bool ask(float* tol, float* angle) {
  float e = smoothing_settings().last_tolerance, deg = kDefaultAngle;
  que_prepare_float(kMsgTolerance, &e);
  que_prepare_float(kMsgCornerAngle, &deg);
  if (!que_wait_answer("OK", "CANCEL")) return false;
  smoothing_settings().last_tolerance = e;
  *tol = e;
  *angle = deg;
  return true;
}

// Two segments (8 points) or one (4) in a small record, for the segment
// routines.
struct Scratch {
  std::array<int32_t, 12 + 16> w{};
  Scratch() { init_record(w.data(), BEZ_CURV2, PDATA); }
  void set(const P2* p, int count) {
    for (int k = 0; k < count; ++k) set_point2d(get_point2d_slot(k + 1), p[k].data());
    w[W_DATALEN] = 2 * count;
  }
  int32_t* get_point2d_slot(int k) { return w.data() + 12 + 2 * (k - 1); }
  const int32_t* rec() const { return w.data(); }
};

// Tries to merge segments a (A0..A3) and b (B0..B3) at J = A3 = B0; true
// with the merged segment in m.
bool try_merge(const P2* a, const P2* b, float e, P2 m[4]) {
  const P2 j = b[0];
  if (!point_on_line_2d(a[2].data(), j.data(), b[1].data(), kSmoothJoint)) return false;
  Scratch s;
  P2 both[8] = {a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]};
  s.set(both, 8);
  const double l1 = bezier_segment_manhattan_length_2d(s.rec(), 1, kLengthSteps);
  const double l2 = bezier_segment_manhattan_length_2d(s.rec(), 5, kLengthSteps);
  if (l1 <= 0 || l2 <= 0) {
    // Beside a segment without length the other one is the merged segment.
    if (l1 <= 0 && l2 <= 0) return false;
    const P2* keep = l1 > 0 ? a : b;
    m[0] = a[0], m[1] = keep[1], m[2] = keep[2], m[3] = b[3];
    return true;
  }
  const double f = l1 / (l1 + l2), g = l1 / (l2 * f);
  const P2 h0 = {a[1][0] - a[0][0], a[1][1] - a[0][1]}, h1 = {b[2][0] - b[3][0], b[2][1] - b[3][1]};
  m[0] = a[0];
  m[3] = b[3];
  m[1] = {static_cast<float>(a[0][0] + h0[0] / f), static_cast<float>(a[0][1] + h0[1] / f)};
  m[2] = {static_cast<float>(b[3][0] + g * h1[0]), static_cast<float>(b[3][1] + g * h1[1])};
  s.set(m, 4);
  float q[2], d[2];
  bezier_point_2d_at_step(s.rec(), 1, static_cast<int>(f * 1024), q);
  bezier_derivative_2d_at_step(s.rec(), 1, static_cast<int>(f * 1024), d);
  const double qx = double{q[0]} - j[0], qy = double{q[1]} - j[1];
  const double den = 2 * (qx * d[0] + qy * d[1]);
  const double t = den != 0 ? f - (qx * qx + qy * qy) / den : f;
  if (t > 0 && t < 1) {
    m[1] = {static_cast<float>(a[0][0] + h0[0] / t), static_cast<float>(a[0][1] + h0[1] / t)};
    const double k = l1 / (l2 * t);
    m[2] = {static_cast<float>(b[3][0] + h1[0] * k), static_cast<float>(b[3][1] + h1[1] * k)};
    s.set(m, 4);
    bezier_point_2d_at_step(s.rec(), 1, static_cast<int>(t * 1024), q);
  }
  return std::hypot(double{j[0]} - q[0], double{j[1]} - q[1]) <= e ||
         point_on_line_2d(a[0].data(), j.data(), b[3].data(), e);
}

// Point i of the new start j of a closed curve of `count` points.
void rotate_points(std::vector<P2>& p, int j) {
  const int count = static_cast<int>(p.size());
  if (count == 0) return;
  if (j % 4 == 0) ++j;
  std::vector<P2> r(p.size());
  for (int i = 1; i <= count; ++i) r[static_cast<std::size_t>(i - 1)] = p[static_cast<std::size_t>((j + i - 2) % count)];
  p.swap(r);
}

}  // namespace

int mark_corner_points_2d(int32_t* chain, int32_t* flags, float angle) {
  std::vector<P2> p = read2(chain);
  const std::vector<int> f = corner_flags(p, rec_listtype(chain) == POLYG2, angle);
  write2(chain, p);
  int32_t* d = rec_end(flags);
  for (std::size_t i = 1; i < f.size(); ++i) {
    *d++ = float_word(static_cast<float>(f[i]));
    *d++ = float_word(0.0f);
  }
  flags[W_DATALEN] += static_cast<int32_t>(2 * (f.size() - 1));
  return chain_point_count(flags, 2) == chain_point_count(chain, 2) ? 1 : 0;
}

void rotate_curve_start_2d(int j, int count, int32_t* curve) {
  std::vector<P2> p = read2(curve);
  if (count <= 0 || count > static_cast<int>(p.size())) return;
  p.resize(static_cast<std::size_t>(count));
  rotate_points(p, j);
  int32_t* d = rec_data(curve);
  for (const P2& v : p) {
    *d++ = float_word(v[0]);
    *d++ = float_word(v[1]);
  }
}

void simplify_bezier_curve_2d(int32_t* curve, float e) {
  std::vector<P2> p = read2(curve);
  for (bool merged = true; merged;) {
    merged = false;
    const int n = static_cast<int>(p.size());
    if (n >= 8 && points2d_equal(p.front().data(), p.back().data())) {
      for (int j = 5; j <= n - 3; j += 4) {
        if (!point_on_line_2d(p[static_cast<std::size_t>(j - 3)].data(), p[static_cast<std::size_t>(j - 1)].data(),
                              p[static_cast<std::size_t>(j)].data(), e)) {
          rotate_points(p, j);
          break;
        }
      }
    }
    const int segments = n / 4;
    if (segments < 2) break;
    std::vector<P2> out;
    out.reserve(p.size());
    int i = 0;
    std::array<P2, 4> cur;
    std::copy_n(p.begin(), 4, cur.begin());
    bool have = true;
    for (i = 1; i < segments;) {
      const P2* next = &p[static_cast<std::size_t>(4 * i)];
      P2 m[4];
      if (have && try_merge(cur.data(), next, e, m)) {
        out.insert(out.end(), m, m + 4);
        merged = true;
        if (i + 1 < segments) {
          std::copy_n(p.begin() + 4 * (i + 1), 4, cur.begin());
        } else {
          have = false;
        }
        i += 2;
      } else {
        out.insert(out.end(), cur.begin(), cur.end());
        std::copy_n(next, 4, cur.begin());
        have = true;
        i += 1;
      }
    }
    if (have) out.insert(out.end(), cur.begin(), cur.end());
    p.swap(out);
  }
  write2(curve, p);
}

float project_point_to_bezier_segment_2d(const int32_t* curve, int j, const float q[2], float t0,
                                         float c, float* t_out) {
  const int a = j - 4;
  double t = t0 >= 0 && t0 <= 1 ? t0 : 0.5;
  float b[2];
  bezier_point_2d_at_step(curve, a, static_cast<int>(t * 1024), b);
  double prev = -1;
  auto dist2 = [&](const float* p) {
    return (double{p[0]} - q[0]) * (double{p[0]} - q[0]) + (double{p[1]} - q[1]) * (double{p[1]} - q[1]);
  };
  for (int it = 0; std::fabs(prev - t) > 1e-8 && dist2(b) > double{c} * c && it < kProjectSteps &&
                   t >= 0 && t <= 1;
       ++it) {
    prev = t;
    float d1[2], d2[2];
    bezier_point_2d(curve, a, static_cast<float>(t), b);
    bezier_derivative_2d(curve, a, static_cast<float>(t), d1);
    bezier_second_derivative_2d(curve, a, static_cast<float>(t), d2);
    const double rx = double{b[0]} - q[0], ry = double{b[1]} - q[1];
    const double den = rx * d2[0] + ry * d2[1] + double{d1[0]} * d1[0] + double{d1[1]} * d1[1];
    if (den == 0) break;
    t -= (rx * d1[0] + ry * d1[1]) / den;
  }
  *t_out = static_cast<float>(t);
  const double here = std::sqrt(dist2(b));
  if (t >= 0 && t <= 1) return static_cast<float>(here);
  float end[2];
  copy_point2d(end, get_point2d(curve, t > 1 ? a + 3 : a));
  const double there = std::sqrt(dist2(end));
  const double best = std::min(here, there);
  if (t > 1 && (t < 1.0001 || best < 0.0001)) *t_out = 1.0f;
  if (t < 0 && (t > -0.0001 || best < 0.0001)) *t_out = 0.0f;
  return static_cast<float>(best);
}

void simplify_bezier_curve_checked_2d(int32_t* curve, float e) {
  const int closed = curve2d_is_closed(curve);
  std::vector<P2> joints;
  std::vector<float> ratios;
  for (int j = 5; j <= chain_point_count(curve, 2) - 3;) {
    const int count = chain_point_count(curve, 2);
    P2 jp, a1, a2, b1, b2;
    copy_point2d(jp.data(), get_point2d(curve, j));
    copy_point2d(a1.data(), get_point2d(curve, j - 3));
    copy_point2d(a2.data(), get_point2d(curve, j - 2));
    copy_point2d(b1.data(), get_point2d(curve, j + 1));
    copy_point2d(b2.data(), get_point2d(curve, j + 2));
    joints.push_back(jp);
    bool kept = false;
    if (point_on_line_2d(a2.data(), jp.data(), b1.data(), kSmoothJoint)) {
      float ratio = 0;
      merge_bezier_segments_2d(curve, j, closed, &ratio);
      if (chain_point_count(curve, 2) == count - 4) {
        ratios.push_back(ratio);
        const int k = static_cast<int>(joints.size());
        kept = true;
        for (int p = 1; p <= k && kept; ++p) {
          float t = 0;
          const float start = (p - 1 + ratios[static_cast<std::size_t>(p - 1)]) / k;
          if (project_point_to_bezier_segment_2d(curve, j, joints[static_cast<std::size_t>(p - 1)].data(),
                                                 start, e, &t) > e) {
            kept = false;
            std::vector<P2> pts = read2(curve);
            pts[static_cast<std::size_t>(j - 4)] = a1;
            pts[static_cast<std::size_t>(j - 3)] = b2;
            pts.insert(pts.begin() + (j - 3), {a2, jp, jp, b1});
            write2(curve, pts);
          }
        }
      }
    }
    if (kept) continue;
    // A new segment begins: its own joints are recorded from here.
    joints.clear();
    ratios.clear();
    j += 4;
  }
}

int smooth_curve(const int32_t* chain, int32_t* out, int mode) {
  (void)mode;
  if (get_record_dimension(chain) == 3) return fit_bezier_curve(chain, out, -1.0f);
  init_record(out, BEZ_CURV2, PDATA);
  float tol = 0, angle = 0;
  if (!ask(&tol, &angle)) return 0;
  const int32_t depth = listdepth_of_subtype(rec_subtype(chain));
  if (get_record_dimension(chain) != 2 || (depth != 2 && depth != 3) ||
      get_record_curve_form(chain) != 1 || rec_listtype(chain) == NODE)
    return show_message(kMsgNotPolyline);
  std::vector<int32_t> w(chain, chain + rec_totlen(chain));
  std::vector<P2> p = read2(w.data());
  const std::vector<int> flags = corner_flags(p, rec_listtype(chain) == POLYG2, deg_to_rad(angle));
  write2(w.data(), p);
  if (!akima_bezier_curve_flagged_2d(w.data(), flags, out)) return 0;
  simplify_bezier_curve_2d(out, tol);
  return 1;
}
