#include "surfaces/arcs_and_lines.h"

#include <algorithm>
#include <cmath>

#include "core/point_chain.h"
#include "core/records.h"
#include "surfaces/bspline_basis.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxArcRadius = 10000.0;
constexpr int kSamplesPerSegment = 8;

struct V2 {
  double x, y;
};

V2 point(const int32_t* d, int i) { return {word_float(d[2 * i]), word_float(d[2 * i + 1])}; }

V2 cubic(const V2* p, double t) {
  const double s = 1 - t;
  const double a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, e = t * t * t;
  return {a * p[0].x + b * p[1].x + c * p[2].x + e * p[3].x,
          a * p[0].y + b * p[1].y + c * p[2].y + e * p[3].y};
}

// The circle through three points; false when they are (nearly) collinear.
bool circle_through(V2 a, V2 b, V2 c, V2* centre, double* radius) {
  const double d = 2 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
  const double scale = std::max({std::fabs(b.x - a.x), std::fabs(b.y - a.y), std::fabs(c.x - a.x),
                                 std::fabs(c.y - a.y)});
  if (!(std::fabs(d) > 1e-12 * scale * scale)) return false;
  const double a2 = a.x * a.x + a.y * a.y, b2 = b.x * b.x + b.y * b.y, c2 = c.x * c.x + c.y * c.y;
  centre->x = (a2 * (b.y - c.y) + b2 * (c.y - a.y) + c2 * (a.y - b.y)) / d;
  centre->y = (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / d;
  *radius = std::hypot(a.x - centre->x, a.y - centre->y);
  return std::isfinite(*radius);
}

// The circle of an arc of `count` cubic segments from the points that lie on
// it whatever the handle lengths: three segment ends, or for one segment its
// ends and the tangent at its start. False when they are collinear.
bool arc_centre(const V2* p, int count, V2* centre, double* radius) {
  if (count >= 2) {
    const int b = std::max(1, count / 3), c = std::min(count, std::max(b + 1, 2 * count / 3));
    return circle_through(p[0], p[4 * b - 1], p[4 * c - 1], centre, radius);
  }
  // On the normal at p0, as far from p0 as from p3.
  const V2 n{p[1].y - p[0].y, p[0].x - p[1].x}, chord{p[3].x - p[0].x, p[3].y - p[0].y};
  const double along = n.x * chord.x + n.y * chord.y;
  const double len2 = chord.x * chord.x + chord.y * chord.y;
  if (!(std::fabs(along) > 1e-12 * len2)) return false;
  const double f = len2 / (2 * along);
  *centre = {p[0].x + f * n.x, p[0].y + f * n.y};
  *radius = std::hypot(p[0].x - centre->x, p[0].y - centre->y);
  return std::isfinite(*radius);
}

// Arc parameters of `count` consecutive cubic segments starting at p.
int arc_of_segments(const V2* p, int count, V2* centre, double* radius, double* start,
                    double* end) {
  if (count < 1) return 0;
  std::vector<V2> s;
  for (int k = 0; k < count; ++k)
    for (int j = 0; j < kSamplesPerSegment; ++j)
      s.push_back(cubic(p + 4 * k, static_cast<double>(j) / kSamplesPerSegment));
  s.push_back(p[4 * count - 1]);
  const std::size_t n = s.size();
  if (!arc_centre(p, count, centre, radius)) return 0;
  if (*radius > kMaxArcRadius) return 0;
  double sweep = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double r = std::hypot(s[i].x - centre->x, s[i].y - centre->y);
    if (!(r >= 0.998 * *radius && r <= 1.002 * *radius)) return 0;
    if (i == 0) continue;
    const double a0 = std::atan2(s[i - 1].y - centre->y, s[i - 1].x - centre->x);
    const double a1 = std::atan2(s[i].y - centre->y, s[i].x - centre->x);
    double d = a1 - a0;
    while (d > kPi) d -= 2 * kPi;
    while (d < -kPi) d += 2 * kPi;
    sweep += d;
  }
  if (sweep == 0) return 0;
  *start = std::atan2(s[0].y - centre->y, s[0].x - centre->x) * 180 / kPi;
  *end = *start + sweep * 180 / kPi;
  return sweep > 0 ? 1 : -1;
}

void append_record(std::vector<int32_t>& out, int32_t subtype, const std::vector<V2>& pts) {
  const std::size_t at = out.size();
  const std::size_t head = static_cast<std::size_t>(get_header_length_for_subtype(subtype));
  out.resize(at + head + 2 * pts.size());
  init_record(out.data() + at, BEZ_CURV2, subtype);
  int32_t* d = out.data() + at + head;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    d[2 * i] = float_word(static_cast<float>(pts[i].x));
    d[2 * i + 1] = float_word(static_cast<float>(pts[i].y));
  }
  out[at + W_DATALEN] = static_cast<int32_t>(2 * pts.size());
  out[W_DATALEN] += static_cast<int32_t>(head + 2 * pts.size());
}

void append_line(std::vector<int32_t>& out, V2 a, V2 b) {
  append_record(out, LINESEG,
                {a, {a.x + (b.x - a.x) / 3, a.y + (b.y - a.y) / 3},
                 {a.x + 2 * (b.x - a.x) / 3, a.y + 2 * (b.y - a.y) / 3}, b});
}

double distance_to_line(V2 p, V2 a, V2 b) {
  const double dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
  if (!(l > 0)) return std::hypot(p.x - a.x, p.y - a.y);
  return std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / l;
}

}  // namespace

int bezier_arc_parameters(const int32_t* arc, double centre[2], double* radius, double* start,
                          double* end) {
  if (!arc || rec_listtype(arc) / 10 != 2) return 0;
  const int n = std::max(rec_datalen(arc), 0) / 2;
  const int segments = n / 4;
  if (segments < 1) return 0;
  std::vector<V2> p;
  for (int i = 0; i < 4 * segments; ++i) p.push_back(point(arc + rec_headlen(arc), i));
  V2 c{};
  const int sense = arc_of_segments(p.data(), segments, &c, radius, start, end);
  if (sense) {
    centre[0] = c.x;
    centre[1] = c.y;
  }
  return sense;
}

int curve_to_arcs_and_lines(const int32_t* curve, double tolerance, double max_radius,
                            std::vector<int32_t>& out) {
  if (!curve) return 0;
  const int32_t lt = rec_listtype(curve);
  const bool bezier = lt == BEZ_CURV2 || lt == BEZ_CTRL2;
  const bool bspline = lt == BSP_CURV2 || lt == BSP_CTRL2;
  if (!bezier && !bspline) return 0;
  const int n = std::max(rec_datalen(curve), 0) / 2;
  const int32_t* d = curve + rec_headlen(curve);
  std::vector<V2> p;
  for (int i = 0; i < n; ++i) p.push_back(point(d, i));
  double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
  for (const V2& q : p) {
    lo[0] = std::min(lo[0], q.x);
    lo[1] = std::min(lo[1], q.y);
    hi[0] = std::max(hi[0], q.x);
    hi[1] = std::max(hi[1], q.y);
  }
  if (!(tolerance > 0)) tolerance = 1e-3 * std::max({hi[0] - lo[0], hi[1] - lo[1], 1e-9});
  std::vector<int32_t> drawing(static_cast<std::size_t>(get_header_length_for_subtype(DRAWING)));
  init_record(drawing.data(), NODE, DRAWING);
  if (bspline) {
    // Sampled into line segments.
    std::vector<int32_t> poly(polyline_record_size(n, kSamplesPerSegment, 2));
    tessellate_bspline_curve_2d(curve, 4, n, kSamplesPerSegment, poly.data());
    const int m = rec_datalen(poly.data()) / 2;
    for (int i = 0; i + 1 < m; ++i)
      append_line(drawing, point(poly.data() + rec_headlen(poly.data()), i),
                  point(poly.data() + rec_headlen(poly.data()), i + 1));
    out.swap(drawing);
    return 1;
  }
  const int segments = n / 4;
  for (int k = 0; k < segments;) {
    const V2* s = &p[4 * static_cast<std::size_t>(k)];
    if (distance_to_line(s[1], s[0], s[3]) <= tolerance &&
        distance_to_line(s[2], s[0], s[3]) <= tolerance) {
      append_line(drawing, s[0], s[3]);
      ++k;
      continue;
    }
    V2 c{};
    double r = 0, a0 = 0, a1 = 0;
    const int sense = arc_of_segments(s, 1, &c, &r, &a0, &a1);
    if (sense && r <= max_radius) {
      // The longest run of segments along the same circle and sense.
      int run = 1;
      while (k + run < segments) {
        V2 c2{};
        double r2 = 0, b0 = 0, b1 = 0;
        if (arc_of_segments(s, run + 1, &c2, &r2, &b0, &b1) != sense) break;
        if (std::hypot(c2.x - c.x, c2.y - c.y) > 1e-3 * r || std::fabs(r2 - r) > 1e-3 * r) break;
        ++run;
      }
      append_record(drawing, ARC, std::vector<V2>(s, s + 4 * run));
      k += run;
      continue;
    }
    // Neither: line pieces through samples of the segment.
    for (int j = 0; j < kSamplesPerSegment; ++j)
      append_line(drawing, cubic(s, static_cast<double>(j) / kSamplesPerSegment),
                  cubic(s, static_cast<double>(j + 1) / kSamplesPerSegment));
    ++k;
  }
  out.swap(drawing);
  return 1;
}
