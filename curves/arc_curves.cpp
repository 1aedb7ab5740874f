#include "curves/arc_curves.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/geometry.h"
#include "core/point_chain.h"
#include "core/record_types.h"
#include "core/records.h"

namespace {

constexpr double kPi = 3.141592654;
constexpr int kCurveHeader = 12;  // header of a subobject-level curve
constexpr float kTwoPi = 6.283185308f;
// Handle constant of the arc segments (single precision).
constexpr float kHandle = -1.7458580f;
// Largest sweep of one piece: a little over a quarter turn.
constexpr double kPieceSweep = 1.5715821180590295;

void put_points(int32_t* out, const float (&p)[4][2]) {
  int32_t* d = rec_data(out) + rec_datalen(out);
  for (int i = 0; i < 4; ++i) copy_point2d(d + 2 * i, p[i]);
  out[W_DATALEN] += 8;
}

// Appends the segment from p to m about the centre, the shorter way round.
void append_arc_segment(const float centre[2], const float p[2], const float m[2], float radius,
                        float sweep, int32_t* out) {
  float t1[2] = {-(p[1] - centre[1]), p[0] - centre[0]};
  float t2[2] = {m[1] - centre[1], -(m[0] - centre[0])};
  normalize2d(t1);
  normalize2d(t2);
  const float p1[2] = {p[0] + t1[0], p[1] + t1[1]}, m1[2] = {m[0] + t2[0], m[1] + t2[1]};
  float s = 0, t = 0;
  intersect_lines2d(p, p1, m, m1, &s, &t);
  if (s < 0 || t < 0) {
    for (float* v : {t1, t2}) v[0] = -v[0], v[1] = -v[1];
  }
  float q[4][2];
  arc_bezier_segment(q[0], q[1], q[2], q[3], p, m, t1, t2, radius, sweep);
  put_points(out, q);
}

// The pieces of an arc about (cx, cy) from the angle `start`, each from
// arc_to_bezier_curve, the running angle in single precision; answers the
// number of control points.
int write_arc(float cx, float cy, float start, float step, float radius, int pieces,
              int32_t* out) {
  init_record(out, BEZ_CURV2, TMP);
  const float centre[2] = {cx, cy};
  float angle = start;
  float from[2] = {cx + radius * std::cos(angle), cy + radius * std::sin(angle)};
  std::vector<int32_t> piece(arc_curve_words(2));
  for (int i = 0; i < pieces; ++i) {
    angle += step;
    const float to[2] = {cx + radius * std::cos(angle), cy + radius * std::sin(angle)};
    arc_to_bezier_curve(centre, from, to, radius, static_cast<float>(kPi / 4), piece.data(), 1);
    std::copy_n(rec_data(piece.data()), 8, rec_data(out) + rec_datalen(out));
    out[W_DATALEN] += 8;
    from[0] = to[0];
    from[1] = to[1];
  }
  return pieces * 4;
}

}  // namespace

int arc_bezier_segment(float p0[2], float p1[2], float p2[2], float p3[2], const float start[2],
                       const float end[2], const float t1[2], const float t2[2], float radius,
                       float sweep) {
  if (points2d_equal(start, end)) {
    for (float* p : {p0, p1, p2, p3}) copy_point2d(p, start);
    return 1;
  }
  const double c = std::clamp(-(double{t1[0]} * t2[0] + double{t1[1]} * t2[1]), -1.0, 1.0);
  const double root = std::sqrt(1.0 - c * c);
  const double s = sweep <= kPi ? root : -root;
  const double k = kHandle;
  const double a = 9 - 2 * k, b = 2 * k + 3 * c, e = 5 - 2 * k;
  const double len = (a * s - std::sqrt(a * a * s * s - 6 * b * e * (1 - c))) / (3 * b);
  const double h = double{radius} * len;
  copy_point2d(p0, start);
  copy_point2d(p3, end);
  for (int i = 0; i < 2; ++i) {
    p1[i] = static_cast<float>(start[i] + h * t1[i]);
    p2[i] = static_cast<float>(end[i] + h * t2[i]);
  }
  return 1;
}

int arc_to_bezier_curve(const float centre[2], const float start[2], const float end[2],
                        float radius, float sweep, int32_t* out, int count) {
  init_record(out, BEZ_CURV2, PDATA);
  if (count != 2) {
    append_arc_segment(centre, start, end, radius, sweep, out);
    return 1;
  }
  // Through the point halfway round; start and end opposite turn the start
  // radius by +90 degrees.
  float v[2] = {(start[0] + end[0]) / 2 - centre[0], (start[1] + end[1]) / 2 - centre[1]};
  if (std::fabs(v[0]) < 0.0005f && std::fabs(v[1]) < 0.0005f) {
    v[0] = -(start[1] - centre[1]);
    v[1] = start[0] - centre[0];
  }
  normalize2d(v);
  const float m[2] = {centre[0] + radius * v[0], centre[1] + radius * v[1]};
  append_arc_segment(centre, start, m, radius, sweep, out);
  append_arc_segment(centre, m, end, radius, sweep, out);
  return 1;
}

std::size_t arc_curve_words(int pieces) {
  return kCurveHeader + 8 * static_cast<std::size_t>(std::max(pieces, 1));
}

int arc_curve_pieces(double sweep) {
  if (!std::isfinite(sweep)) return 1;
  const double a = std::min(std::fabs(sweep), 2.0 * kPi);
  return std::max(1, static_cast<int>(a / kPieceSweep + 1));
}

int make_circle_curve(double radius, int count, int32_t* out) {
  count = std::max(count, 1);
  return write_arc(0.0f, 0.0f, 0.0f, kTwoPi / static_cast<float>(count), static_cast<float>(radius),
                   count, out);
}

int make_arc_curve(double cx, double cy, double start, double sweep, double radius,
                   int32_t* out) {
  if (!std::isfinite(sweep)) sweep = 0.0;
  sweep = std::clamp(sweep, -2.0 * kPi, 2.0 * kPi);
  const int pieces = arc_curve_pieces(sweep);
  return write_arc(static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(start),
                   static_cast<float>(sweep / pieces), static_cast<float>(radius), pieces, out);
}

std::size_t stacked_sections_words(const int32_t* profile, const int32_t* section) {
  const std::size_t rows = static_cast<std::size_t>(chain_point_count(profile, 2));
  const std::size_t points = static_cast<std::size_t>(chain_point_count(section, 2));
  return static_cast<std::size_t>(get_header_length_for_subtype(ROTATE)) +
         rows * (static_cast<std::size_t>(get_header_length_for_subtype(CONTROL)) + 3 * points);
}

int stack_scaled_sections(const int32_t* profile, const int32_t* section, float cx, float cy,
                          float c, int32_t* out) {
  init_record(out, NODE, ROTATE);
  // A zero reference radius scales nothing.
  if (!profile || !section || c == 0.0f) return 0;
  const int rows = chain_point_count(profile, 2), points = chain_point_count(section, 2);
  int32_t* row = rec_data(out);
  for (int i = 1; i <= rows; ++i) {
    float p[2];
    copy_point2d(p, chain_point(profile, 2, i));
    const double f = double{p[0]} / c;
    init_record(row, BEZ_CTRL3, CONTROL);
    int32_t* d = rec_data(row);
    for (int j = 1; j <= points; ++j) {
      float q[2];
      copy_point2d(q, chain_point(section, 2, j));
      set_point3d(d + 3 * (j - 1), static_cast<float>(cx + (q[0] - cx) * f),
                  static_cast<float>(cy + (q[1] - cy) * f), p[1]);
    }
    row[W_DATALEN] = 3 * points;
    out[W_DATALEN] += rec_totlen(row);
    row += rec_totlen(row);
  }
  return 1;
}

namespace {

// Segments swept for a linear 2D curve, 0 when it cannot be swept.
int sweep_segments(const int32_t* curve) {
  if (!curve) return 0;
  const int32_t lt = rec_listtype(curve);
  if (lt != POLYL2 && lt != POLYG2) return 0;
  const int n = std::max(rec_datalen(curve), 0) / 2;
  if (n < 2) return 0;
  return n - 1 + (lt == POLYG2 ? 1 : 0);
}

}  // namespace

std::size_t row_group_words(const int32_t* curve) {
  const int segments = sweep_segments(curve);
  if (segments == 0) return 0;
  const std::size_t face = static_cast<std::size_t>(get_header_length_for_subtype(FACE)) + 9;
  return static_cast<std::size_t>(get_header_length_for_subtype(POLYHD)) +
         2 * face * static_cast<std::size_t>(segments);
}

int curve_to_row_group(const int32_t* curve, double length, double offset, int axis, int,
                       int32_t* out) {
  const int segments = sweep_segments(curve);
  if (segments == 0 || axis != 3) return 0;
  const int n = rec_datalen(curve) / 2;
  const int32_t* p = curve + rec_headlen(curve);
  const double z0 = offset - length / 2.0, z1 = offset + length / 2.0;
  init_record(out, NODE, POLYHD);
  int32_t* f = out + rec_headlen(out);
  auto face = [&](const double (&v)[9]) {
    init_record(f, POLYG3, FACE);
    int32_t* d = f + rec_headlen(f);
    for (int k = 0; k < 9; ++k) d[k] = float_word(static_cast<float>(v[k]));
    f[W_DATALEN] = 9;
    f += rec_totlen(f);
  };
  for (int i = 0; i < segments; ++i) {
    const int j = (i + 1) % n;
    const double ax = word_float(p[2 * i]), ay = word_float(p[2 * i + 1]);
    const double bx = word_float(p[2 * j]), by = word_float(p[2 * j + 1]);
    face({ax, ay, z0, bx, by, z0, bx, by, z1});
    face({bx, by, z1, ax, ay, z1, ax, ay, z0});
  }
  out[W_DATALEN] = static_cast<int32_t>(f - (out + rec_headlen(out)));
  return 1;
}
