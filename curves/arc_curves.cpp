#include "curves/arc_curves.h"

#include <algorithm>
#include <cmath>

#include "core/records.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kCurveHeader = 12;  // header of a subobject-level curve

void put(int32_t* out, int& k, double v) { out[k++] = float_word(static_cast<float>(v)); }

// Writes the pieces of an arc about (cx, cy) as cubic segments behind the
// header of out; answers the number of control points.
int write_arc(double cx, double cy, double start, double sweep, double radius, int pieces,
              int32_t* out) {
  init_record(out, BEZ_CURV2, TMP);
  const double step = sweep / pieces;
  // Distance of the inner control points along the tangents.
  const double k = 4.0 / 3.0 * std::tan(step / 4.0) * radius;
  int w = rec_headlen(out);
  for (int i = 0; i < pieces; ++i) {
    const double a0 = start + step * i;
    const double a1 = (i + 1 == pieces) ? start + sweep : a0 + step;
    const double c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
    put(out, w, cx + radius * c0);
    put(out, w, cy + radius * s0);
    put(out, w, cx + radius * c0 - k * s0);
    put(out, w, cy + radius * s0 + k * c0);
    put(out, w, cx + radius * c1 + k * s1);
    put(out, w, cy + radius * s1 - k * c1);
    put(out, w, cx + radius * c1);
    put(out, w, cy + radius * s1);
  }
  out[W_DATALEN] = w - rec_headlen(out);
  return pieces * 4;
}

}  // namespace

std::size_t arc_curve_words(int pieces) {
  return kCurveHeader + 8 * static_cast<std::size_t>(std::max(pieces, 1));
}

int arc_curve_pieces(double sweep) {
  const double a = std::min(std::fabs(sweep), 2.0 * kPi);
  if (!(a > 0.0)) return 1;
  return std::max(1, static_cast<int>(std::ceil(a / (kPi / 2.0) - 1e-9)));
}

int make_circle_curve(double radius, int count, int32_t* out) {
  return write_arc(0.0, 0.0, 0.0, 2.0 * kPi, radius, std::max(count, 1), out);
}

int make_arc_curve(double cx, double cy, double start, double sweep, double radius,
                   int32_t* out) {
  if (!std::isfinite(sweep)) sweep = 0.0;
  sweep = std::clamp(sweep, -2.0 * kPi, 2.0 * kPi);
  return write_arc(cx, cy, start, sweep, radius, arc_curve_pieces(sweep), out);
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
