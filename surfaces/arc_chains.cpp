#include "surfaces/arc_chains.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/geometry.h"
#include "core/msgout.h"
#include "core/record_types.h"
#include "core/records.h"
#include "surfaces/bspline_interpolation.h"

namespace {

constexpr double kPi = 3.141592654;
constexpr double kTwoPi = 6.283185308;
// Relative slack for a radius equal to half a chord after rounding.
constexpr double kRoundingSlack = 1e-6;
// Catalogue message: no fillet arc at this corner.
constexpr int32_t kMsgNoFillet = 341;

// Starts out as an empty open chain; answers its first data word.
int32_t* start_chain(int32_t* out) {
  init_record(out, POLYL2, PDATA);
  return rec_data(out);
}

void put(int32_t*& d, double x, double y) {
  *d++ = float_word(static_cast<float>(x));
  *d++ = float_word(static_cast<float>(y));
}

void finish_chain(int32_t* out, const int32_t* end, bool descending) {
  out[W_DATALEN] = static_cast<int32_t>(end - rec_data(out));
  if (descending) reverse_record_points(out);
}

double angle_about(const float p[2], double cx, double cy) { return std::atan2(p[1] - cy, p[0] - cx); }

// Writes the arc with arc_polyline_2d (type 1) or arc_interp_points_2d (2).
int write_arc(int type, double radius, double a0, double a1, double cx, double cy, int count,
              int32_t* out) {
  const auto f = [](double v) { return static_cast<float>(v); };
  if (type == 1) {
    arc_polyline_2d(f(radius), f(a0), f(a1), f(cx), f(cy), count, out);
  } else if (type == 2) {
    arc_interp_points_2d(f(radius), f(a0), f(a1), f(cx), f(cy), count, out);
  } else {
    return 0;
  }
  return 1;
}

}  // namespace

std::size_t arc_chain_words(int count) {
  return static_cast<std::size_t>(get_header_length_for_subtype(PDATA)) +
         2 * static_cast<std::size_t>(std::max(count, 0));
}

void arc_polyline_2d(float radius, float a0, float a1, float cx, float cy, int count, int32_t* out) {
  int32_t* d = start_chain(out);
  const double lo = std::min(a0, a1), hi = std::max(a0, a1);
  if (count == 1) put(d, cx + radius * std::cos(double{a0}), cy + radius * std::sin(double{a0}));
  for (int i = 0; count >= 2 && i < count; ++i) {
    const double a = lo + i * (hi - lo) / (count - 1);
    put(d, cx + radius * std::cos(a), cy + radius * std::sin(a));
  }
  finish_chain(out, d, count >= 2 && a0 > a1);
}

void circle_polyline_2d(float radius, float cx, float cy, int count, int32_t* out) {
  int32_t* d = start_chain(out);
  out[W_LISTTYPE] = POLYG2;
  for (int i = 0; i < count; ++i) {
    const double a = 2.0 * std::numbers::pi * i / count;
    put(d, cx + radius * std::cos(a), cy + radius * std::sin(a));
  }
  finish_chain(out, d, false);
}

void arc_interp_points_2d(float radius, float a0, float a1, float cx, float cy, int count,
                          int32_t* out) {
  if (count < 4) {
    arc_polyline_2d(radius, a0, a1, cx, cy, count, out);
    return;
  }
  int32_t* d = start_chain(out);
  const int n = count;
  const double r = radius, lo = std::min(a0, a1), hi = std::max(a0, a1);
  const double step = (hi - lo) / (2 * n - 2), t = std::tan(step);
  const double x1 = cx + r * std::cos(lo), y1 = cy + r * std::sin(lo);
  const double xn = cx + r * std::cos(hi), yn = cy + r * std::sin(hi);
  // Unit tangents: counter-clockwise at the first point, clockwise at the last.
  const auto unit = [](double x, double y) {
    const double l = std::hypot(x, y);
    return l > 0 ? std::array<double, 2>{x / l, y / l} : std::array<double, 2>{0, 0};
  };
  const auto u1 = unit(cy - y1, x1 - cx), un = unit(yn - cy, cx - xn);
  put(d, x1, y1);
  put(d, x1 + r * t * u1[0], y1 + r * t * u1[1]);
  const double lo2 = lo + step, hi2 = hi - step;
  for (int i = 1; i <= n - 4; ++i) {
    const double a = lo2 + i * (hi2 - lo2) / (n - 3);
    put(d, cx + r * std::cos(a), cy + r * std::sin(a));
  }
  put(d, xn + r * t * un[0], yn + r * t * un[1]);
  put(d, xn, yn);
  finish_chain(out, d, a0 > a1);
}

int arc_center_from_radius(const float p1[2], const float p2[2], float radius, int count,
                           int32_t* out, const float near[2], int type) {
  const double dx = double{p2[0]} - p1[0], dy = double{p2[1]} - p1[1], len = std::hypot(dx, dy);
  if (len == 0 || (type != 1 && type != 2)) return 0;
  // A radius short of half the chord has no arc; one within rounding of it
  // gives the half circle.
  const double half = len / 2, r = radius;
  if (!(r >= half * (1 - kRoundingSlack))) return 0;
  const double h = std::sqrt(std::max(r * r - half * half, 0.0));
  const double mx = (double{p1[0]} + p2[0]) / 2, my = (double{p1[1]} + p2[1]) / 2;
  const double nx = dy / len, ny = -dx / len;
  double cx = mx + h * nx, cy = my + h * ny;
  const double ox = mx - h * nx, oy = my - h * ny;
  if (std::hypot(ox - near[0], oy - near[1]) < std::hypot(cx - near[0], cy - near[1])) cx = ox, cy = oy;
  double s = angle_about(p1, cx, cy), e = angle_about(p2, cx, cy);
  // The shorter way round.
  if (std::fabs(s - e) > kPi) (s > e ? e : s) += kTwoPi;
  return write_arc(type, r, s, e, cx, cy, count, out);
}

int circle_through_3_points(const float p1[2], const float p2[2], const float p3[2], int count,
                            int32_t* out, int type) {
  if (type != 1 && type != 2) return 0;
  // The perpendicular bisectors of p1-p2 and p3-p2 meet at the centre.
  float m1[2] = {(p1[0] + p2[0]) / 2, (p1[1] + p2[1]) / 2};
  float m2[2] = {(p3[0] + p2[0]) / 2, (p3[1] + p2[1]) / 2};
  float a[2] = {p1[1] - p2[1], p2[0] - p1[0]}, b[2] = {p3[1] - p2[1], p2[0] - p3[0]};
  if (is_zero_vector2d(a) || is_zero_vector2d(b)) return 0;
  normalize2d(a);
  normalize2d(b);
  const float m1a[2] = {m1[0] + a[0], m1[1] + a[1]}, m2b[2] = {m2[0] + b[0], m2[1] + b[1]};
  float s = 0, t = 0;
  if (!intersect_lines2d(m1, m1a, m2, m2b, &s, &t)) return 0;
  const double cx = m1[0] + double{s} * a[0], cy = m1[1] + double{s} * a[1];
  const double radius = std::hypot(p1[0] - cx, p1[1] - cy);
  const auto angle = [&](const float* p) {
    const double v = angle_about(p, cx, cy);
    return v < 0 ? v + kTwoPi : v;
  };
  double a1 = angle(p1), a2 = angle(p2), a3 = angle(p3);
  // Turn the way that passes p2.
  if (a3 > a1 && (a2 < a1 || a2 > a3)) {
    a3 -= kTwoPi;
  } else if (a3 < a1 && (a2 < a3 || a2 > a1)) {
    a1 -= kTwoPi;
  }
  return write_arc(type, radius, a1, a3, cx, cy, count, out);
}

int fillet_arc_2d(const float prev[2], const float corner[2], const float next[2], float radius,
                  int count, int32_t* out, int type) {
  if (type != 1 && type != 2) return 0;
  if (points2d_equal(corner, prev) || points2d_equal(corner, next) || !(radius > 0))
    return show_message(kMsgNoFillet);
  const double ax = double{prev[0]} - corner[0], ay = double{prev[1]} - corner[1];
  const double bx = double{next[0]} - corner[0], by = double{next[1]} - corner[1];
  const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
  // Angles from the y axis; k is the tangent of half the angle between the legs.
  const double alpha = std::atan2(ax, ay), beta = std::atan2(bx, by);
  const double k = std::fabs(std::tan(std::fabs(alpha - beta) / 2));
  // The bisector of the legs' directions points at the centre.
  const double wx = ax / la + bx / lb, wy = ay / la + by / lb, lw = std::hypot(wx, wy);
  if (!(k > 1e-6) || !(lw > 1e-6)) return show_message(kMsgNoFillet);
  const double t = radius / k, d = std::sqrt(double{radius} * radius + t * t);
  const float t1[2] = {static_cast<float>(corner[0] + t * ax / la), static_cast<float>(corner[1] + t * ay / la)};
  const float t2[2] = {static_cast<float>(corner[0] + t * bx / lb), static_cast<float>(corner[1] + t * by / lb)};
  const float centre[2] = {static_cast<float>(corner[0] + d * wx / lw),
                           static_cast<float>(corner[1] + d * wy / lw)};
  if (type == 1) {
    if (!arc_center_from_radius(t1, t2, radius, count, out, centre, 1)) return show_message(kMsgNoFillet);
    return 1;
  }
  std::vector<int32_t> support(arc_chain_words(count));
  if (!arc_center_from_radius(t1, t2, radius, count, support.data(), centre, 2) ||
      !interpolate_bspline_curve_2d(support.data(), out, kInterpolateKeepEnds))
    return show_message(kMsgNoFillet);
  return 1;
}
