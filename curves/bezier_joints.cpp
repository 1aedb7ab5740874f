#include "curves/bezier_joints.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/core_hooks.h"
#include "core/geometry.h"
#include "core/msgout.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "curves/akima_curves.h"
#include "curves/bezier_basis.h"
#include "curves/bezier_segment.h"
#include "curves/vector_angles.h"

namespace {

constexpr int kMsgTooShort = 1;
constexpr int kMsgNoCorner = 58;
constexpr int kMsgReinterpolate = 778;
constexpr int kMsgRefitJoint = 803;
constexpr int kLengthSteps = 1024;
constexpr double kMergeAngle = 0.7853981635;
constexpr int kColourA = 13, kColourB = 11;

// A point list's coordinates, dim a point, edited as a vector and written back.
struct Flat {
  std::vector<float> c;
  int dim;
  Flat(const int32_t* rec, int d) : dim(d) {
    const int n = chain_point_count(rec, d) * d;
    const int32_t* w = rec + rec_headlen(rec);
    c.reserve(static_cast<std::size_t>(n) + 8 * static_cast<std::size_t>(d));
    for (int i = 0; i < n; ++i) c.push_back(word_float(w[i]));
  }
  int n() const { return static_cast<int>(c.size()) / dim; }
  float* at(int k) { return &c[static_cast<std::size_t>((k - 1) * dim)]; }
  std::vector<float> point(int k) const {
    const auto b = c.begin() + (k - 1) * dim;
    return {b, b + dim};
  }
  void erase(int k, int count = 1) {
    const auto b = c.begin() + (k - 1) * dim;
    c.erase(b, b + count * dim);
  }
  void insert(int k, const std::vector<float>& p) {
    c.insert(c.begin() + (k - 1) * dim, p.begin(), p.end());
  }
  void write(int32_t* rec) const {
    int32_t* w = rec + rec_headlen(rec);
    for (std::size_t i = 0; i < c.size(); ++i) w[i] = float_word(c[i]);
    rec[W_DATALEN] = static_cast<int32_t>(c.size());
  }
  // Points from..to into a fresh BEZ_CURV2 / PDATA record.
  void write_range(int32_t* rec, int from, int to) const {
    init_record(rec, BEZ_CURV2, PDATA);
    int32_t* w = rec + rec_headlen(rec);
    int k = 0;
    for (int i = (from - 1) * dim; i < to * dim; ++i) w[k++] = float_word(c[static_cast<std::size_t>(i)]);
    rec[W_DATALEN] = k;
  }
};

std::vector<float> lerp(const std::vector<float>& a, const std::vector<float>& b, double t) {
  std::vector<float> r(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) r[i] = static_cast<float>((1 - t) * a[i] + t * b[i]);
  return r;
}

// (1-s)^2 a + 2s(1-s) b + s^2 c.
std::vector<float> quad(const std::vector<float>& a, const std::vector<float>& b,
                        const std::vector<float>& c, double s) {
  std::vector<float> r(a.size());
  for (std::size_t i = 0; i < a.size(); ++i)
    r[i] = static_cast<float>((1 - s) * (1 - s) * a[i] + 2 * s * (1 - s) * b[i] + s * s * c[i]);
  return r;
}

int closedness_of(const int32_t* curve, int dim) {
  return dim == 2 ? curve2d_is_closed(curve) : curve3d_is_closed(curve);
}

// The joint removal on the points, with the curve's closedness.
bool remove_joint(Flat& f, int index, int closedness) {
  const int n = f.n();
  if (n <= 3) return false;
  const int j = nearest_bezier_joint_index(index, n, closedness);
  if (closedness == 1 && j == 1) {
    f.erase(1, std::min(4, n));
  } else if (closedness == 1 && j >= n) {
    f.erase(std::max(1, n - 3), std::min(4, n));
  } else if ((closedness == 1 || (j > 2 && j < n - 1)) && j % 4 == 1 && j >= 3 && j + 1 <= n) {
    f.erase(j - 2, 4);
  } else if (closedness == 2) {
    f.erase(1, 2);
    f.erase(f.n() - 1, 2);
    std::rotate(f.c.begin(), f.c.begin() + 2 * f.dim, f.c.end());
  }
  return true;
}

void remove_joint_in(int index, int32_t* curve, int dim) {
  Flat f(curve, dim);
  if (!remove_joint(f, index, closedness_of(curve, dim))) {
    show_message(kMsgTooShort);
    return;
  }
  f.write(curve);
}

// The curve with the segment at points a-4 .. a-1 split at s, the new joint
// at `joint` (the segment's point at s, or a point given).
void split_points(Flat& f, int a, double s, const std::vector<float>& joint) {
  const std::vector<float> p0 = f.point(a - 4), p1 = f.point(a - 3), p2 = f.point(a - 2),
                           p3 = f.point(a - 1);
  f.insert(a - 2, joint);
  f.insert(a - 2, joint);
  f.insert(a - 2, quad(p0, p1, p2, s));
  f.insert(a + 1, quad(p1, p2, p3, s));
  const std::vector<float> l1 = lerp(p0, p1, s), r1 = lerp(p2, p3, s);
  std::copy(l1.begin(), l1.end(), f.at(a - 3));
  std::copy(r1.begin(), r1.end(), f.at(a + 2));
}

bool same2(const float* a, const float* b) { return points2d_equal(a, b); }

}  // namespace

int nearest_bezier_joint_index(int index, int n, int closedness) {
  if (closedness == 1) {
    if (index < 3) return 1;
    if (index > n - 2) return n;
  } else if (closedness != 2) {
    if (index <= 2) return 1;
    if (index >= n) return n;
  }
  int r = index;
  switch (((index % 4) + 4) % 4) {
    case 1: r = index; break;
    case 2: r = index - 1; break;
    case 3: r = index + 2; break;
    default: r = index + 1; break;
  }
  if (closedness == 2 && n > 0) {
    r = ((r - 1) % n + n) % n + 1;
  }
  return r;
}

void remove_bezier_joint_2d(int index, int32_t* curve) { remove_joint_in(index, curve, 2); }
void remove_bezier_joint_3d(int index, int32_t* curve) { remove_joint_in(index, curve, 3); }

bool directions_opposite_2d(float u[2], float v[2]) {
  const double a = vec_angle_2d(u, v);
  return a > 3.041592654 && a < 3.241592654;
}

void bezier_chord_point_2d(const int32_t* curve, int a, float s, float out[2]) {
  float p0[2], p3[2];
  copy_point2d(p0, get_point2d(curve, a));
  copy_point2d(p3, get_point2d(curve, a + 3));
  const double w = 1.0 - s;
  const double k0 = w * w * w + 3 * s * w * w, k3 = 3 * s * s * w + double{s} * s * s;
  for (int i = 0; i < 2; ++i) out[i] = static_cast<float>(k0 * p0[i] + k3 * p3[i]);
}

int merge_bezier_segments_2d(int32_t* curve, int index, int closedness, float* ratio) {
  const int n = chain_point_count(curve, 2);
  if (n <= 3) {
    show_message(kMsgTooShort);
    return 0;
  }
  const Flat old(curve, 2);
  const int j = nearest_bezier_joint_index(index, n, closedness);
  float r[2] = {0, 0}, d0[2] = {0, 0};
  if (j <= n) copy_point2d(r, get_point2d(curve, j));
  bezier_derivative_2d(curve, j, 0, d0);
  const int prev = j == 1 ? n - 3 : j - 4;
  const double l1 = bezier_segment_length_2d(curve, prev, kLengthSteps);
  const double l2 = bezier_segment_length_2d(curve, j, kLengthSteps);
  // A segment whose points coincide has no length (its sampled length is
  // only rounding).
  const bool none1 = l1 <= 0 || bezier_segment_is_point_2d(curve, prev);
  const bool none2 = l2 <= 0 || bezier_segment_is_point_2d(curve, j);
  Flat f = old;
  remove_joint(f, index, closedness);
  if (closedness == 1 && (j == 1 || j >= n)) {
    f.write(curve);
    return 1;
  }
  f.write(curve);
  const int a = closedness == 2 && j == 1 ? f.n() - 3 : j - 4;
  if (a < 1 || a + 3 > f.n()) return 0;
  const double s = none1 ? 0.0 : none2 ? 1.0 : l1 / (l1 + l2);
  *ratio = static_cast<float>(s);
  float* p0 = f.at(a);
  float* p1 = f.at(a + 1);
  float* p2 = f.at(a + 2);
  float* p3 = f.at(a + 3);
  if (none1 || none2) {
    // One segment has no length: the other keeps its shape as the merged one.
    const int keep = none1 ? j : prev;
    for (int k = 1; k <= 2; ++k) {
      const std::vector<float> q = old.point(keep + k);
      std::copy(q.begin(), q.end(), f.at(a + k));
    }
    if (none1) std::copy_n(old.point(j + 3).begin(), 2, p3);
    f.write(curve);
    return 0;
  }
  const float h0[2] = {p1[0] - p0[0], p1[1] - p0[1]}, h3[2] = {p2[0] - p3[0], p2[1] - p3[1]};
  if (is_zero_vector2d(h0) || is_zero_vector2d(h3)) {
    old.write(curve);
    return 0;
  }
  auto scale_handles = [&] {
    for (int k = 0; k < 2; ++k) {
      p1[k] = static_cast<float>(p0[k] + h0[k] / s);
      p2[k] = static_cast<float>(p3[k] + h3[k] / (1 - s));
    }
    f.write(curve);
  };
  float u[2] = {h0[0], h0[1]}, v[2] = {h3[0], h3[1]};
  if (directions_opposite_2d(u, v)) {
    scale_handles();
    return 1;
  }
  const float* dir0 = u;  // normalised by the test
  const float* dir3 = v;
  float c[2];
  bezier_chord_point_2d(curve, a, static_cast<float>(s), c);
  const float c2[2] = {c[0] + dir0[0], c[1] + dir0[1]}, r2[2] = {r[0] + dir3[0], r[1] + dir3[1]};
  float sc = 0, tr = 0;
  if (intersect_lines2d(c, c2, r, r2, &sc, &tr)) {
    const float e[2] = {c[0] + sc * dir0[0], c[1] + sc * dir0[1]};
    const double ce = std::hypot(double{c[0]} - e[0], double{c[1]} - e[1]);
    const double er = std::hypot(double{e[0]} - r[0], double{e[1]} - r[1]);
    for (int k = 0; k < 2; ++k) {
      p1[k] = static_cast<float>(p0[k] + dir0[k] * ce / (3 * s * (1 - s) * (1 - s)));
      p2[k] = static_cast<float>(p3[k] + dir3[k] * er / (3 * s * s * (1 - s)));
    }
    f.write(curve);
    float d1[2];
    bezier_derivative_2d(curve, a, static_cast<float>(s), d1);
    const float q3[2] = {p3[0] + dir0[0], p3[1] + dir0[1]}, q0[2] = {p0[0] + dir3[0], p0[1] + dir3[1]};
    float t1 = 0, t2 = 0;
    const bool met = intersect_lines2d(p3, q3, p0, q0, &t1, &t2);
    const bool outside = !met || ((t1 < 0 || t1 > 1) && (t2 < 0 || t2 > 1));
    if (met && outside && vec_angle_2d(d0, d1) <= kMergeAngle) return 1;
  }
  scale_handles();
  return 0;
}

void split_bezier_curve_2d(float s, const int32_t* curve, int a, int32_t* first, int32_t* second) {
  Flat f(curve, 2);
  if (a < 5 || a - 1 > f.n()) {
    f.write_range(first, 1, f.n());
    init_record(second, BEZ_CURV2, PDATA);
    return;
  }
  float b[2];
  bezier_point_2d(curve, a - 4, s, b);
  split_points(f, a, s, {b[0], b[1]});
  f.write_range(first, 1, a - 1);
  f.write_range(second, a, f.n());
}

void split_bezier_curve_2d_at_point(float point[2], const int32_t* curve, int32_t* first,
                                    int32_t* second) {
  int step = 0, e = 0;
  float sx = 0, sy = 0;
  nearest_bezier_sample_2d(point[0], point[1], &step, &e, &sx, &sy, curve);
  Flat f(curve, 2);
  if (e < 4) {
    f.write_range(first, 1, f.n());
    init_record(second, BEZ_CURV2, PDATA);
    return;
  }
  const double s = step / 1024.0;
  split_points(f, e + 1, s, {point[0], point[1]});
  point[0] = f.at(e + 3)[0];
  point[1] = f.at(e + 3)[1];
  f.write_range(first, 1, e);
  f.write_range(second, e + 1, f.n());
}

int split_curve_at_intersections_2d(const int32_t* curve, const int32_t* other,
                                    std::vector<int32_t>* result) {
  const int steps = display_level_steps(2);
  auto sampled = [steps](const int32_t* c) {
    const int n = chain_point_count(c, 2);
    std::vector<int32_t> out(polyline_record_size(n, steps, 2), 0);
    if (rec_listtype(c) == BSP_CURV2)
      hook::tessellate_bspline_curve_2d(c, 4, n, steps, out.data());
    else if (rec_listtype(c) == BEZ_CURV2)
      hook::tessellate_bezier_curve_2d(c, 4, n, steps, out.data());
    else
      out.assign(c, c + rec_totlen(c));
    return out;
  };
  const std::vector<int32_t> a = sampled(curve), b = sampled(other);
  std::vector<int32_t> cut;
  hook::intersect_curves_2d(a.data(), b.data(), &cut);
  // The last points of the pieces, in order.
  std::vector<std::array<float, 2>> ends;
  if (!cut.empty())
    rec_for_each_child(cut.data(), [&](const int32_t* piece) {
      const int k = chain_point_count(piece, 2);
      if (k > 0) {
        const int32_t* w = chain_point(piece, 2, k);
        ends.push_back({word_float(w[0]), word_float(w[1])});
      }
      return true;
    });
  // A Bezier-form copy of the curve.
  const int n = chain_point_count(curve, 2);
  const std::size_t room = static_cast<std::size_t>(rec_headlen(curve)) + 8 * static_cast<std::size_t>(n + 4) + 16;
  std::vector<int32_t> rest(room, 0);
  if (rec_listtype(curve) == BSP_CURV2) {
    if (!hook::bspline_curve_to_bezier_2d(curve, rest.data())) init_record(rest.data(), BEZ_CURV2, PDATA);
  } else {
    std::copy(curve, curve + rec_totlen(curve), rest.begin());
  }
  const bool closed = curve2d_is_closed(rest.data()) == 2;
  std::vector<std::vector<int32_t>> pieces;
  int colour = kColourA;
  for (auto& end : ends) {
    const std::size_t words = static_cast<std::size_t>(rec_totlen(rest.data())) + 8 + 16;
    std::vector<int32_t> first(words, 0), second(words, 0);
    float p[2] = {end[0], end[1]};
    split_bezier_curve_2d_at_point(p, rest.data(), first.data(), second.data());
    Flat f(first.data(), 2);
    while (f.n() > 4 && same2(f.at(1), f.at(4))) f.erase(1, 4);
    while (f.n() >= 5 && same2(f.at(f.n()), f.at(f.n() - 3))) f.erase(f.n() - 3, 4);
    std::vector<int32_t> piece(static_cast<std::size_t>(rec_headlen(curve)) + f.c.size(), 0);
    std::copy(curve, curve + rec_headlen(curve), piece.begin());
    piece[W_LISTTYPE] = BEZ_CURV2;
    f.write(piece.data());
    set_record_colour_code(piece.data(), colour);
    colour = colour == kColourA ? kColourB : kColourA;
    pieces.push_back(std::move(piece));
    rest.assign(second.begin(), second.end());
    rest.resize(std::max(rest.size(), room), 0);
  }
  if (closed && pieces.size() > 1) {
    Flat head(pieces.front().data(), 2), tail(pieces.back().data(), 2);
    float start[2], last[2];
    copy_point2d(start, get_point2d(pieces.front().data(), 1));
    copy_point2d(last, get_point2d(pieces.back().data(), tail.n()));
    float c1[2], cn[2];
    copy_point2d(c1, get_point2d(a.data(), 1));
    copy_point2d(cn, get_point2d(a.data(), chain_point_count(a.data(), 2)));
    // The first piece starts at the curve's start, the last ends at its end.
    if (head.n() > 0 && tail.n() > 0 && same2(start, c1) && same2(last, cn)) {
      tail.c.insert(tail.c.end(), head.c.begin(), head.c.end());
      std::vector<int32_t>& t = pieces.back();
      t.resize(static_cast<std::size_t>(rec_headlen(t.data())) + tail.c.size());
      tail.write(t.data());
      pieces.erase(pieces.begin());
    }
  }
  const int32_t head_words = get_header_length_for_subtype(LINESET);
  result->assign(static_cast<std::size_t>(head_words), 0);
  init_record(result->data(), NODE, LINESET);
  for (const auto& p : pieces) result->insert(result->end(), p.begin(), p.begin() + rec_totlen(p.data()));
  (*result)[W_DATALEN] = static_cast<int32_t>(result->size()) - head_words;
  return static_cast<int>(pieces.size());
}

void rotate_curve_start_3d(int32_t* curve, int a) {
  const int n = chain_point_count(curve, 3);
  if (a == 1 || a == n || n == 0) return;
  if (a % 4 == 0) ++a;
  if (a < 1 || a > n) return;
  Flat f(curve, 3);
  std::rotate(f.c.begin(), f.c.begin() + 3 * (a - 1), f.c.end());
  f.write(curve);
}

namespace {

// The joint chain of a 3D curve (segment starts, and the last point when
// open) interpolated: the new curve's points.
Flat joint_interpolation(const int32_t* curve, bool closed) {
  const Flat f(curve, 3);
  const int n = f.n();
  std::vector<int32_t> chain(12 + 3 * static_cast<std::size_t>(n / 4 + 2), 0);
  init_record(chain.data(), closed ? POLYG3 : POLYL3, PDATA);
  int k = 0;
  int32_t* w = rec_data(chain.data());
  auto put = [&](int i) {
    for (int c = 0; c < 3; ++c) w[k++] = float_word(f.c[static_cast<std::size_t>(3 * (i - 1) + c)]);
  };
  for (int i = 1; i + 3 <= n; i += 4) put(i);
  if (!closed && n > 0) put(n);
  chain[W_DATALEN] = k;
  std::vector<int32_t> out(12 + 12 * static_cast<std::size_t>(k / 3 + 2) + 16, 0);
  akima_bezier_curve_3d(chain.data(), out.data());
  return Flat(out.data(), 3);
}

}  // namespace

void reinterpolate_bezier_curve_3d(int32_t* curve) {
  set_status_message(kMsgReinterpolate);
  if (chain_point_count(curve, 3) < 4) return;
  const Flat f = joint_interpolation(curve, curve3d_is_closed(curve) == 2);
  f.write(curve);
}

void refit_bezier_joint_3d(int index, int32_t* curve) {
  set_status_message(kMsgRefitJoint);
  const int n = chain_point_count(curve, 3);
  if (n < 8) return;
  const bool closed = curve3d_is_closed(curve) == 2;
  float first[3], remembered[3];
  copy_point3d(first, get_point3d(curve, 1));
  bool rotated = false;
  if (closed && (index < 3 || index >= n - 1)) {
    copy_point3d(remembered, get_point3d(curve, nearest_bezier_joint_index(index, n, 2)));
    rotate_curve_start_3d(curve, n / 2 - ((n / 2) % 4));
    nearest_point_index_manhattan_3d(remembered, curve, &index);
    rotated = true;
  }
  const Flat fit = joint_interpolation(curve, closed);
  const int j = nearest_bezier_joint_index(index, n, closed ? 2 : 1);
  Flat f(curve, 3);
  if (fit.n() == n && j >= 3 && j + 1 <= n) {
    for (int k = j - 2; k <= j + 1; ++k) std::copy_n(fit.c.begin() + 3 * (k - 1), 3, f.at(k));
    f.write(curve);
  }
  if (rotated) {
    int at = 1;
    nearest_point_index_manhattan_3d(first, curve, &at);
    rotate_curve_start_3d(curve, at);
  }
}

int corner_from_handle_lines_2d(int a, int32_t* curve) {
  Flat f(curve, 2);
  if (a < 1 || a + 4 > f.n()) return show_message(kMsgNoCorner);
  float s = 0, t = 0;
  if (!intersect_lines2d(f.at(a + 1), f.at(a + 2), f.at(a + 3), f.at(a + 4), &s, &t))
    return show_message(kMsgNoCorner);
  const std::vector<float> pa = f.point(a), pa2 = f.point(a + 2), pa4 = f.point(a + 4);
  const std::vector<float> d = lerp(pa, pa2, s);
  f.insert(a + 3, d);
  f.insert(a + 3, d);
  f.insert(a + 2, lerp(pa, d, 0.5));
  // Old P[a+3] now sits at a + 6: m2 goes before it.
  f.insert(a + 6, lerp(d, pa4, 0.5));
  f.write(curve);
  remove_bezier_joint_2d(a, curve);
  remove_bezier_joint_2d(a + 4, curve);
  return 1;
}
