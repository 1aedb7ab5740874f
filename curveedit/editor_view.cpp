#include "curveedit/editor_view.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/transform.h"
#include "util/vecgeom.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831854f;
constexpr float kFourPi = 12.5663708f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kThreeHalfPi = 4.712389f;

const EditorView* view_of(int v) {
  if (v < 0 || v >= view_count()) return nullptr;
  return &ce_block().views[static_cast<std::size_t>(v)];
}

// The appended matrix as core/transform.h builds it: first matrix_identity.
void identity(CeMatrix& d) { set_identity_3x4(d.m); }

}  // namespace

int32_t truncate_to_int(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483520.0f) return INT_MAX;
  if (v <= -2147483648.0f) return INT_MIN;
  return static_cast<int32_t>(v);
}

void model_to_pixel(int v, const ModelPoint& p, BandPixel* out) {
  const EditorView* view = view_of(v);
  if (!view || !out) return;
  const auto& m = view->model_to_screen;
  out->x = truncate_to_int(p[0] * m[0] + p[1] * m[1] + p[2] * m[2] + m[3] + 0.5f);
  out->y = truncate_to_int(p[0] * m[4] + p[1] * m[5] + p[2] * m[6] + m[7] + 0.5f);
}

void model_to_screen_xy(int v, const ModelPoint& p, float* x, float* y) {
  const EditorView* view = view_of(v);
  if (!view) return;
  const auto& m = view->model_to_screen;
  if (x) *x = p[0] * m[0] + p[1] * m[1] + p[2] * m[2] + m[3];
  if (y) *y = p[0] * m[4] + p[1] * m[5] + p[2] * m[6] + m[7];
}

void pixel_to_model(int v, BandPixel pixel, ModelPoint* out) {
  const EditorView* view = view_of(v);
  if (!view || !out) return;
  const auto& m = view->screen_to_model;
  const float x = static_cast<float>(pixel.x), y = static_cast<float>(pixel.y);
  for (int i = 0; i < 3; ++i) (*out)[i] = x * m[4 * i] + y * m[4 * i + 1] + m[4 * i + 3];
}

float pixel_length(int v) {
  if (!view_of(v)) return 0.0f;
  ModelPoint a{}, b{};
  pixel_to_model(v, {0, 0}, &a);
  pixel_to_model(v, {0, 1}, &b);
  return model_distance(a, b);
}

int view_at_pixel(EditorWindow window, int x, int y) {
  const auto& views = ce_block().views;
  for (std::size_t i = 0; i < views.size(); ++i) {
    const EditorView& w = views[i];
    if (w.window == window && w.left < x && x < w.right && w.top < y && y < w.bottom)
      return static_cast<int>(i);
  }
  return 0;
}

int pixel_distance(BandPixel p, BandPixel q) {
  const double dx = static_cast<double>(p.x) - q.x, dy = static_cast<double>(p.y) - q.y;
  return static_cast<int>(std::min(std::sqrt(dx * dx + dy * dy) + 0.5, double{INT_MAX}));
}

float model_distance(const ModelPoint& p, const ModelPoint& q) {
  const float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

int previous_point_index(const EditorCurve& curve, int n) {
  if (n <= 1) return 0;
  n = std::min(n, curve.count());
  while (n >= 2 && curve.points[static_cast<std::size_t>(n - 1)].weight == 0) --n;
  return n - 1;
}

// ---- 2D geometry ----------------------------------------------------------------

float segment_foot_parameter(BandPixel a, BandPixel b, BandPixel p, BandPixel* out) {
  const float bx = static_cast<float>(b.x - a.x), by = static_cast<float>(b.y - a.y);
  const float len2 = bx * bx + by * by;
  if (len2 == 0.0f) return 0.0f;
  const float t = (static_cast<float>(p.x - a.x) * bx + static_cast<float>(p.y - a.y) * by) / len2;
  if (out) {
    out->x = truncate_to_int(static_cast<float>(a.x) + t * bx);
    out->y = truncate_to_int(static_cast<float>(a.y) + t * by);
  }
  return t;
}

int segment_foot(BandPixel a, BandPixel b, BandPixel p, BandPixel* out) {
  if (a == b) return 0;
  const float t = segment_foot_parameter(a, b, p, out);
  return t >= 0.0f && t <= 1.0f ? 1 : 0;
}

int pixel_line_intersection(BandPixel a, BandPixel b, BandPixel c, BandPixel d, BandPixel* out) {
  const float abx = static_cast<float>(b.x - a.x), aby = static_cast<float>(b.y - a.y);
  const float cdx = static_cast<float>(d.x - c.x), cdy = static_cast<float>(d.y - c.y);
  const float den = abx * cdy - aby * cdx;
  if (std::fabs(den) < 0.001f) return -1;
  const float m = (static_cast<float>(c.x - a.x) * cdy - static_cast<float>(c.y - a.y) * cdx) / den;
  if (out) {
    out->x = truncate_to_int(static_cast<float>(a.x) + m * abx);
    out->y = truncate_to_int(static_cast<float>(a.y) + m * aby);
  }
  return m >= 0.0f && m <= 1.0f ? 1 : 0;
}

int line_intersection_2d(const ModelPoint& a, const ModelPoint& b, const ModelPoint& c,
                         const ModelPoint& d, ModelPoint* out) {
  const float abx = b[0] - a[0], aby = b[1] - a[1];
  const float cdx = d[0] - c[0], cdy = d[1] - c[1];
  const float den = abx * cdy - aby * cdx;
  if (std::fabs(den) < 0.001f) return -1;
  const float m = ((c[0] - a[0]) * cdy - (c[1] - a[1]) * cdx) / den;
  if (out) {
    (*out)[0] = a[0] + m * abx;
    (*out)[1] = a[1] + m * aby;
  }
  return m >= 0.0f && m <= 1.0f ? 1 : 0;
}

ModelPoint normalised_cross(const ModelPoint& u, const ModelPoint& v) {
  const Point3f a{u[0], u[1], u[2]}, b{v[0], v[1], v[2]};
  Point3f c{};
  p3f_cross(&a, &b, &c);
  ModelPoint r{c.x, c.y, c.z};
  const float len2 = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
  if (len2 > 0.0f) {
    const float len = std::sqrt(len2);
    for (float& c : r) c /= len;
  }
  return r;
}

float angle_of(float a, float b) {
  if (std::fabs(a) <= 0.001f) {
    if (std::fabs(b) <= 0.001f) return 0.0f;
    return b < 0.0f ? kThreeHalfPi : kHalfPi;
  }
  float r = std::atan(b / a);
  if (a < 0.0f) r += kPi;
  return r;
}

float safe_atan2(float y, float x) {
  if (y == 0.0f && x == 0.0f) return 0.0f;
  return std::atan2(y, x);
}

float wrap_angle(float x) {
  if (!std::isfinite(x)) return 0.0f;
  if (x < 0.0f) {
    const float r = std::fmod(x, kTwoPi);
    return r < 0.0f ? r + kTwoPi : r;
  }
  if (x > kFourPi) {
    const float r = std::fmod(x, kTwoPi);
    return r == 0.0f ? kFourPi : r + kTwoPi;
  }
  return x;
}

void swap_blocks(void* a, void* b, std::size_t length) {
  if (a == b || length == 0) return;
  std::vector<unsigned char> t(length);
  std::memcpy(t.data(), a, length);
  std::memmove(a, b, length);
  std::memcpy(b, t.data(), length);
}

// ---- Matrices ---------------------------------------------------------------------

void matrix_identity(CeMatrix& d) { identity(d); }

void matrix_translate(CeMatrix& d, float tx, float ty, float tz) { translate_matrix_3x4(d.m, tx, ty, tz); }

void matrix_scale(CeMatrix& d, float sx, float sy, float sz) { scale_matrix_3x4(d.m, sx, sy, sz); }

void matrix_rotate(CeMatrix& d, float angle, int code) {
  if (code < 0) return;
  while (code > 2) code -= 3;
  // First axis 0 (x), 1 (y), 2 (z): the turn is about z, x, y.
  static constexpr int kAxis[3] = {3, 1, 2};
  rotate_matrix_3x4(d.m, -angle, kAxis[code]);
}

void matrix_multiply(CeMatrix& d, const CeMatrix& m) { multiply_matrix_3x4(d.m, m.m); }

void transform_point(const CeMatrix& m, float* x, float* y, float* z) {
  float p[3] = {*x, *y, *z};
  transform_point3d(p, m.m);
  *x = p[0], *y = p[1], *z = p[2];
}

void transform_point(const CeMatrix& m, ModelPoint& p) { transform_point3d(p.data(), m.m); }

void vector_times_matrix(float v[4], const CeMatrix& m) {
  float out[3];
  for (int i = 0; i < 3; ++i)
    out[i] = v[0] * m.m[4 * i] + v[1] * m.m[4 * i + 1] + v[2] * m.m[4 * i + 2] + v[3] * m.m[4 * i + 3];
  v[0] = out[0], v[1] = out[1], v[2] = out[2];
}

float dot4(const float a[4], const float b[4]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }

// ---- Frames ---------------------------------------------------------------------------

void direction_to_z(CeMatrix& p, CeMatrix* q, const ModelPoint* a, const ModelPoint* d) {
  ModelPoint to{};
  if (d)
    to = *d;
  else if (view_count() > 0)
    to = ce_block().views[0].axes[2];
  const ModelPoint from = a ? *a : ModelPoint{};
  const ModelPoint r{to[0] - from[0], to[1] - from[1], to[2] - from[2]};
  const float turn = angle_of(r[0], r[1]);
  const float tilt = angle_of(r[2], std::sqrt(r[0] * r[0] + r[1] * r[1]));
  matrix_identity(p);
  matrix_rotate(p, turn, 3);
  matrix_rotate(p, tilt, 2);
  if (q) {
    matrix_identity(*q);
    matrix_rotate(*q, -tilt, 2);
    matrix_rotate(*q, -turn, 3);
  }
}

void view_frame(int v, CeMatrix& f, CeMatrix* back) {
  matrix_identity(f);
  if (back) matrix_identity(*back);
  const EditorView* view = view_of(v);
  if (!view) return;
  const ModelPoint n = view->axes[2];
  const float turn = angle_of(n[0], n[1]);
  const float tilt = angle_of(n[2], std::sqrt(n[0] * n[0] + n[1] * n[1]));
  matrix_rotate(f, turn, 3);
  matrix_rotate(f, tilt, 2);
  ModelPoint u = view->axes[1];
  transform_point(f, u);
  // The turn that brings screen up onto +y.
  const float spin = -angle_of(u[1], u[0]);
  matrix_rotate(f, spin, 3);
  if (back) {
    matrix_rotate(*back, -spin, 3);
    matrix_rotate(*back, -tilt, 2);
    matrix_rotate(*back, -turn, 3);
  }
}

void matrix_rotate_about(CeMatrix& d, float angle, const ModelPoint* a, const ModelPoint* dir) {
  CeMatrix p, q;
  direction_to_z(p, &q, a, dir);
  if (a) matrix_translate(d, -(*a)[0], -(*a)[1], -(*a)[2]);
  matrix_multiply(d, p);
  matrix_rotate(d, -angle, 3);
  matrix_multiply(d, q);
  if (a) matrix_translate(d, (*a)[0], (*a)[1], (*a)[2]);
}

void matrix_scale_about(CeMatrix& d, float a, float b, float c, const ModelPoint* at,
                        const ModelPoint* e) {
  CeMatrix p, q;
  direction_to_z(p, &q, at, e);
  if (at) matrix_translate(d, -(*at)[0], -(*at)[1], -(*at)[2]);
  matrix_multiply(d, p);
  std::array<ModelPoint, 3> u{};
  if (view_count() > 0) u = ce_block().views[0].axes;
  std::array<ModelPoint, 3> s{};
  const float k[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) s[i][j] = k[i] * u[i][j];
    transform_point(p, s[i]);
    transform_point(p, u[i]);
  }
  matrix_scale(d, s[0][0] + s[1][0] + s[2][0], s[0][1] + s[1][1] + s[2][1], s[0][2] + s[1][2] + s[2][2]);
  matrix_scale(d, u[0][0] + u[1][0] + u[2][0], u[0][1] + u[1][1] + u[2][1], u[0][2] + u[1][2] + u[2][2]);
  matrix_multiply(d, q);
  if (at) matrix_translate(d, (*at)[0], (*at)[1], (*at)[2]);
}

// ---- Colours --------------------------------------------------------------------------

uint32_t shade_colour(uint32_t colour, int n, float* red, float* green, float* blue) {
  const auto amount = static_cast<uint8_t>(n);
  std::array<uint8_t, 3> ch{static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                            static_cast<uint8_t>(colour >> 16)};
  const bool all_above = std::all_of(ch.begin(), ch.end(), [&](uint8_t c) { return c >= amount; });
  const bool none_high = std::none_of(ch.begin(), ch.end(), [&](uint8_t c) { return c > 255 - amount; });
  for (uint8_t& c : ch) {
    const bool darker = all_above || (!none_high && c > amount);
    c = static_cast<uint8_t>(darker ? c - amount : c + amount);
  }
  if (red) *red = static_cast<float>(ch[0]) / 255.9f;
  if (green) *green = static_cast<float>(ch[1]) / 255.9f;
  if (blue) *blue = static_cast<float>(ch[2]) / 255.9f;
  return uint32_t{ch[0]} | uint32_t{ch[1]} << 8 | uint32_t{ch[2]} << 16;
}
