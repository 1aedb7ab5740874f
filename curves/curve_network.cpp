#include "curves/curve_network.h"

#include <algorithm>
#include <cmath>

#include "core/geometry.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "curves/bezier_segment.h"
#include "curves/fitting_geometry.h"

namespace {

using Words = std::vector<int32_t>;

struct P3 {
  float v[3];
};

P3 at(const int32_t* c, int k) {
  const int32_t* w = chain_point(c, 3, k);
  return {{word_float(w[0]), word_float(w[1]), word_float(w[2])}};
}

void put(int32_t* c, int k, const P3& p) { set_record_point3d(c, k, p.v); }

double dist(const P3& a, const P3& b) {
  return std::sqrt(std::pow(double{a.v[0]} - b.v[0], 2) + std::pow(double{a.v[1]} - b.v[1], 2) +
                   std::pow(double{a.v[2]} - b.v[2], 2));
}

// p + (q - p) * f, in double.
P3 along(const P3& p, const P3& q, double f) {
  P3 r;
  for (int c = 0; c < 3; ++c) r.v[c] = static_cast<float>(p.v[c] + (double{q.v[c]} - p.v[c]) * f);
  return r;
}

std::vector<int32_t*> kids(int32_t* list) { return rec_children(list); }

struct Box {
  float lo[3], hi[3];
};

Box box_of(const P3* p, int n) {
  Box b;
  for (int c = 0; c < 3; ++c) b.lo[c] = b.hi[c] = p[0].v[c];
  for (int i = 1; i < n; ++i)
    for (int c = 0; c < 3; ++c) {
      b.lo[c] = std::min(b.lo[c], p[i].v[c]);
      b.hi[c] = std::max(b.hi[c], p[i].v[c]);
    }
  return b;
}

int overlapping_axes(const Box& a, const Box& b) {
  int k = 0;
  for (int c = 0; c < 3; ++c) k += a.lo[c] <= b.hi[c] && b.lo[c] <= a.hi[c];
  return k;
}

std::vector<P3> points(const int32_t* c) {
  std::vector<P3> out;
  for (int k = 1; k <= chain_point_count(c, 3); ++k) out.push_back(at(c, k));
  return out;
}

Words polyline_of(const std::vector<P3>& p) {
  Words w(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)) + 3 * p.size(), 0);
  init_record(w.data(), POLYL3, PDATA);
  for (const P3& q : p)
    for (float c : q.v) w[static_cast<std::size_t>(w[W_HEADLEN] + w[W_DATALEN]++)] = float_word(c);
  return w;
}

}  // namespace

void equalize_joint_handle_ratios(int32_t* rows) {
  const std::vector<int32_t*> rs = kids(rows);
  if (rs.empty()) return;
  const int n = chain_point_count(rs[0], 3);
  auto ratio = [](const int32_t* c, int j) {
    const double out = dist(at(c, j + 2), at(c, j));
    return out > 0 ? dist(at(c, j - 1), at(c, j)) / out : 0.0;
  };
  for (int j = 4; j < n; j += 4) {
    double sum = 0;
    int count = 0;
    for (const int32_t* r : rs) {
      if (chain_point_count(r, 3) < j + 2) continue;
      sum += ratio(r, j);
      ++count;
    }
    if (!count) continue;
    const double mean = sum / count;
    for (int32_t* r : rs) {
      if (chain_point_count(r, 3) < j + 2) continue;
      const double rho = ratio(r, j);
      if (!(rho > 0) || !(mean > 0)) continue;
      const double k1 = bezier_curvature_3d_at_step(r, j - 3, kBasisTableSteps);
      const double k2 = bezier_curvature_3d_at_step(r, j + 1, 0);
      const P3 joint = at(r, j);
      if (k1 < k2) {
        put(r, j + 2, along(joint, at(r, j + 2), rho / mean));
      } else {
        put(r, j - 1, along(joint, at(r, j - 1), mean / rho));
      }
    }
  }
}

int split_polyline_at_closest_approach(const int32_t* p, int32_t* q, std::vector<int32_t>* r,
                                       std::vector<int32_t>* s) {
  const std::vector<P3> pp = points(p), qq = points(q);
  const int n = static_cast<int>(pp.size()), m = static_cast<int>(qq.size());
  if (n <= 3 || m <= 3) return 0;
  const Box bp = box_of(pp.data(), n), bq = box_of(qq.data(), m);
  if (overlapping_axes(bp, bq) < 3) return 0;
  double best = 1e30;
  int k = 0, nearest = 0;
  P3 x{};
  bool found = false;
  for (int i = 1; i < n; ++i) {
    const Box bs = box_of(&pp[static_cast<std::size_t>(i - 1)], 2);
    if (overlapping_axes(bs, bq) < 1) continue;
    for (int j = 1; j < m; ++j) {
      if (overlapping_axes(box_of(&qq[static_cast<std::size_t>(j - 1)], 2), bs) < 3) continue;
      double sp = 0, tp = 0;
      const P3 &a = pp[static_cast<std::size_t>(i - 1)], &b = pp[static_cast<std::size_t>(i)];
      const float d = segment_distance3d(a.v, b.v, qq[static_cast<std::size_t>(j - 1)].v,
                                         qq[static_cast<std::size_t>(j)].v, &sp, &tp);
      if (d > best) continue;
      best = d;
      found = true;
      k = sp >= 0.5 ? i + 1 : i;
      x = along(a, b, sp);
      nearest = tp >= 0.5 ? j + 1 : j;
    }
  }
  if (!found || k == n || points3d_near(x.v, pp.front().v) || points3d_near(x.v, pp.back().v)) return 0;
  std::vector<P3> first(pp.begin(), pp.begin() + k), second(pp.begin() + (k - 1), pp.end());
  if (!points3d_near(first.back().v, x.v)) first.back() = x;
  if (first.size() > 1 && points3d_near(first.back().v, first[first.size() - 2].v))
    first.erase(first.end() - 2);
  if (second.size() > 1 && points3d_near(second.back().v, second[second.size() - 2].v))
    second.erase(second.end() - 2);
  if (!points3d_near(second.front().v, x.v)) second.front() = x;
  if (second.size() > 1 && points3d_near(second[1].v, second.front().v)) second.erase(second.begin());
  if (first.size() > 1 && points3d_near(first[1].v, first.front().v)) first.erase(first.begin());
  *r = polyline_of(first);
  *s = polyline_of(second);
  put(q, nearest, x);
  return 1;
}

int orient_curve_network(int32_t* cross, int32_t* guides, float tolerance) {
  Words u(cross, cross + rec_totlen(cross)), v(guides, guides + rec_totlen(guides));
  std::vector<int32_t*> us = kids(u.data()), vs = kids(v.data());
  if (us.empty() || vs.empty()) return 0;
  const int32_t* g = vs.front();
  const int c = static_cast<int>(us.size());
  const int gn = chain_point_count(g, 3);
  auto near = [&](const P3& a, const P3& b) { return dist(a, b) < tolerance; };
  if (chain_point_count(us.front(), 3) < 1 || gn < 1) return 0;
  if (!near(at(us.front(), 1), at(g, 1))) {
    if (chain_point_count(vs.back(), 3) >= 1 && near(at(us.front(), 1), at(vs.back(), 1))) {
      reverse_record_points(u.data());
    } else if (chain_point_count(us.back(), 3) >= 1 && near(at(us.back(), 1), at(g, 1))) {
      reverse_record_points(v.data());
    } else {
      reverse_record_points(u.data());
      reverse_record_points(v.data());
    }
  }
  // After reversing the guides, g still names the first guide of the copy.
  for (int i = 1; i <= c; ++i) {
    int32_t* cc = us[static_cast<std::size_t>(i - 1)];
    const int target = i < c ? 4 * i - 3 : 4 * c - 4;
    if (target < 1 || target > gn) return 0;
    if (i < c && chain_point_count(cc, 3) != 4 * static_cast<int>(vs.size()) - 4) return 0;
    if (chain_point_count(cc, 3) < 1) return 0;
    if (!near(at(cc, 1), at(g, target))) reverse_record_points(cc);
    if (!near(at(cc, 1), at(g, target))) return 0;
  }
  std::copy(u.begin(), u.end(), cross);
  std::copy(v.begin(), v.end(), guides);
  return 1;
}
