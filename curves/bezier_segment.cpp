#include "curves/bezier_segment.h"

#include <algorithm>
#include <cmath>

#include "core/geometry.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "curves/bezier_basis.h"
#include "curves/chain_ends.h"

namespace {

constexpr int kSteps = kBasisTableSteps;

// The four control points of the segment starting at a, as floats; false when
// the segment does not lie inside the curve.
template <int D>
bool load(const int32_t* curve, int a, float p[4][3]) {
  if (!curve || a < 1 || a + 3 > chain_point_count(curve, D)) return false;
  for (int i = 0; i < 4; ++i) {
    const int32_t* w = chain_point(curve, D, a + i);
    for (int k = 0; k < D; ++k) p[i][k] = word_float(w[k]);
  }
  return true;
}

template <int D>
void zero(float* out) {
  for (int k = 0; k < D; ++k) out[k] = 0.0f;
}

template <int D>
void point_at_step(const int32_t* curve, int a, int j, float* out) {
  float p[4][3];
  if (!load<D>(curve, a, p)) return zero<D>(out);
  j = std::clamp(j, 0, kSteps);
  const float* t = bernstein_tables();
  for (int k = 0; k < D; ++k) {
    // Summed from the last point, as the sampler does.
    double v = 0;
    for (int i = 0; i < 4; ++i) v += double{p[3 - i][k]} * t[i * kBasisTableSamples + j];
    out[k] = static_cast<float>(v);
  }
}

float step_param(int j) { return static_cast<float>(std::clamp(j, 0, kSteps)) / kSteps; }

// 3((1-s)^2 D0 + 2s(1-s) D1 + s^2 D2).
template <int D>
void derivative(const int32_t* curve, int a, float s, float* out) {
  float p[4][3];
  if (!load<D>(curve, a, p)) return zero<D>(out);
  const double u = 1.0 - double{s};
  for (int k = 0; k < D; ++k) {
    const double d0 = double{p[1][k]} - p[0][k], d1 = double{p[2][k]} - p[1][k],
                 d2 = double{p[3][k]} - p[2][k];
    out[k] = static_cast<float>(3.0 * (u * u * d0 + 2.0 * s * u * d1 + double{s} * s * d2));
  }
}

// 3(2(t-1) D0 + 2(1-2t) D1 + 2t D2).
template <int D>
void second_derivative(const int32_t* curve, int a, float t, float* out) {
  float p[4][3];
  if (!load<D>(curve, a, p)) return zero<D>(out);
  for (int k = 0; k < D; ++k) {
    const double d0 = double{p[1][k]} - p[0][k], d1 = double{p[2][k]} - p[1][k],
                 d2 = double{p[3][k]} - p[2][k];
    out[k] = static_cast<float>(
        3.0 * (2.0 * (double{t} - 1.0) * d0 + 2.0 * (1.0 - 2.0 * t) * d1 + 2.0 * t * d2));
  }
}

template <int D>
void unit(float* v) {
  if constexpr (D == 2) {
    normalize2d(v);
  } else {
    normalize3d(v);
  }
}

double dot(const float* a, const float* b) {
  return double{a[0]} * b[0] + double{a[1]} * b[1] + double{a[2]} * b[2];
}

bool all_small(const float* v, int dim) {
  for (int k = 0; k < dim; ++k)
    if (std::fabs(v[k]) >= 0.001f) return false;
  return true;
}

// The segments meeting at the start (j = 0) or end (j = 1024) of segment a,
// before and after the joint; false when the joint is a curve end.
bool joint_sides(int a, int j, int n, bool closed, int* before, int* after) {
  if (j == 0) {
    if (a == 1 && !closed) return false;
    *before = a == 1 ? n - 3 : a - 4;
    *after = a;
  } else {
    if (a == n - 3 && !closed) return false;
    *before = a;
    *after = a == n - 3 ? 1 : a + 4;
  }
  return true;
}

// Unit end tangents on both sides of the joint at the start or end of segment a.
template <int D>
void corner_tangents(const int32_t* curve, int before, int after, float tin[3], float tout[3]) {
  tin[2] = tout[2] = 0.0f;
  if constexpr (D == 2) {
    bezier_derivative_2d_at_step(curve, before, kSteps, tin);
    bezier_derivative_2d_at_step(curve, after, 0, tout);
  } else {
    bezier_derivative_3d_at_step(curve, before, kSteps, tin);
    bezier_derivative_3d_at_step(curve, after, 0, tout);
  }
  unit<D>(tin);
  unit<D>(tout);
}

// N - ((T.N)/|T|^2) T, normalised; 0 when |T|^2 < 0.001 or the result is short.
int principal_normal(const float t[3], const float bend[3], float out[3]) {
  const double tt = dot(t, t);
  if (tt < 0.001) return 0;
  const double f = dot(t, bend) / tt;
  for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(bend[k] - f * t[k]);
  if (all_small(out, 3)) return 0;
  normalize3d(out);
  return 1;
}

}  // namespace

void bezier_point_2d_at_step(const int32_t* curve, int a, int j, float out[2]) {
  point_at_step<2>(curve, a, j, out);
}

void bezier_point_3d_at_step(const int32_t* curve, int a, int j, float out[3]) {
  point_at_step<3>(curve, a, j, out);
}

void bezier_point_2d(const int32_t* curve, int a, float t, float out[2]) {
  float p[4][3];
  if (!load<2>(curve, a, p)) return zero<2>(out);
  const double s = t, u = 1.0f - t;
  const double w[4] = {u * u * u, 3 * s * u * u, 3 * s * s * u, s * s * s};
  for (int k = 0; k < 2; ++k)
    out[k] = static_cast<float>(w[0] * p[0][k] + w[1] * p[1][k] + w[2] * p[2][k] + w[3] * p[3][k]);
}

void bezier_chord_offset_2d_at_step(const int32_t* curve, int a, int j, float out[2]) {
  float p[4][3];
  if (!load<2>(curve, a, p)) return zero<2>(out);
  const double s = step_param(j), u = 1.0 - s;
  float b[2];
  bezier_point_2d_at_step(curve, a, j, b);
  for (int k = 0; k < 2; ++k)
    out[k] = static_cast<float>(u * u * p[1][k] + s * u * p[2][k] + s * u * p[3][k] +
                                s * s * p[3][k] - b[k]);
}

void bezier_chord_offset_3d_at_step(const int32_t* curve, int a, int j, float out[3],
                                    float point[3]) {
  float p[4][3];
  if (!load<3>(curve, a, p)) {
    zero<3>(point);
    return zero<3>(out);
  }
  const double s = step_param(j), u = 1.0 - s;
  bezier_point_3d_at_step(curve, a, j, point);
  for (int k = 0; k < 3; ++k)
    out[k] = static_cast<float>(u * u * p[1][k] + s * u * p[2][k] + s * u * p[3][k] +
                                s * s * p[3][k] - point[k]);
}

void bezier_derivative_2d_at_step(const int32_t* curve, int a, int j, float out[2]) {
  derivative<2>(curve, a, step_param(j), out);
}

void bezier_derivative_2d(const int32_t* curve, int a, float t, float out[2]) {
  derivative<2>(curve, a, t, out);
}

void bezier_derivative_3d_at_step(const int32_t* curve, int a, int j, float out[3]) {
  derivative<3>(curve, a, step_param(j), out);
  for (int k = 0; k < 3; ++k)
    if (std::fabs(out[k]) < 1e-6f) out[k] = 0.0f;
}

void bezier_segment_tangent(const int32_t* curve, int a, float t, float out[3]) {
  derivative<3>(curve, a, t, out);
}

void bezier_second_derivative_2d(const int32_t* curve, int a, float t, float out[2]) {
  second_derivative<2>(curve, a, t, out);
}

void bezier_second_derivative_2d_at_step(const int32_t* curve, int a, int j, float out[2]) {
  second_derivative<2>(curve, a, step_param(j), out);
}

void bezier_second_derivative_3d_at_step(const int32_t* curve, int a, int j, float out[3]) {
  second_derivative<3>(curve, a, step_param(j), out);
}

void bezier_segment_second_derivative(const int32_t* curve, int a, float t, float out[3]) {
  second_derivative<3>(curve, a, t, out);
}

void bezier_bend_vector_3d_at_step(const int32_t* curve, int a, int j, float out[3]) {
  const int n = chain_point_count(curve, 3);
  if (j < kSteps || a < 1 || a + 3 > n) return bezier_second_derivative_3d_at_step(curve, a, j, out);
  const int closed = curve3d_is_closed(curve);
  int before = 0, after = 0;
  if (bezier_joint_is_smooth_3d(a + 4, curve, closed) ||
      !joint_sides(a, kSteps, n, closed == 2, &before, &after))
    return bezier_second_derivative_3d_at_step(curve, a, j, out);
  float tin[3], tout[3];
  corner_tangents<3>(curve, before, after, tin, tout);
  for (int k = 0; k < 3; ++k) out[k] = tout[k] - tin[k];
}

int bezier_normal_2d_at_step(const int32_t* curve, int a, int j, float out[2]) {
  const int n = chain_point_count(curve, 2);
  zero<2>(out);
  if (a < 1 || a + 3 > n) return 0;
  const int closed = curve2d_is_closed(curve);
  int before = 0, after = 0;
  float v[3] = {0, 0, 0};
  if ((j == 0 || j == kSteps) && joint_sides(a, j, n, closed == 2, &before, &after) &&
      !bezier_joint_is_smooth(j == 0 ? a : a + 4, curve, closed)) {
    float tin[3], tout[3];
    corner_tangents<2>(curve, before, after, tin, tout);
    v[0] = tin[0] + tout[0];
    v[1] = tin[1] + tout[1];
  } else {
    bezier_derivative_2d_at_step(curve, a, j, v);
  }
  out[0] = v[1];
  out[1] = -v[0];
  if (all_small(out, 2)) return 0;
  normalize2d(out);
  return 1;
}

int bezier_normal_3d_at_step(const int32_t* curve, int a, int j, float out[3]) {
  const int n = chain_point_count(curve, 3);
  zero<3>(out);
  if (a < 1 || a + 3 > n) return 0;
  const int closed = curve3d_is_closed(curve);
  int before = 0, after = 0;
  if ((j == 0 || j == kSteps) && joint_sides(a, j, n, closed == 2, &before, &after) &&
      !bezier_joint_is_smooth_3d(j == 0 ? a : a + 4, curve, closed)) {
    float tin[3], tout[3];
    corner_tangents<3>(curve, before, after, tin, tout);
    for (int k = 0; k < 3; ++k) out[k] = tout[k] - tin[k];
    if (all_small(out, 3)) return 0;
    normalize3d(out);
    return 1;
  }
  float t[3], bend[3];
  bezier_derivative_3d_at_step(curve, a, j, t);
  bezier_bend_vector_3d_at_step(curve, a, j, bend);
  return principal_normal(t, bend, out);
}

int bezier_segment_normal_3d_at_step(const int32_t* curve, int a, int j, float out[3]) {
  zero<3>(out);
  if (a < 1 || a + 3 > chain_point_count(curve, 3)) return 0;
  float t[3], second[3];
  bezier_derivative_3d_at_step(curve, a, j, t);
  bezier_second_derivative_3d_at_step(curve, a, j, second);
  return principal_normal(t, second, out);
}

double bezier_curvature_3d_at_step(const int32_t* curve, int a, int j) {
  float p[4][3];
  if (!load<3>(curve, a, p)) return 0.0;
  j = std::clamp(j, 0, kSteps);
  float c[3];
  if (j == 0 || j == kSteps) {
    // From the end handles: 2 |d1 x d2| / (3 |h|^3), h the handle at that end.
    const int i = j == 0 ? 0 : 1;
    float d1[3], d2[3];
    for (int k = 0; k < 3; ++k) {
      d1[k] = p[i + 1][k] - p[i][k];
      d2[k] = p[i + 2][k] - p[i + 1][k];
    }
    cross3(c, d1, d2);
    const double h = std::sqrt(j == 0 ? dot(d1, d1) : dot(d2, d2));
    return 2.0 * std::sqrt(dot(c, c)) / (3.0 * h * h * h);
  }
  float t[3], bend[3];
  bezier_derivative_3d_at_step(curve, a, j, t);
  bezier_bend_vector_3d_at_step(curve, a, j, bend);
  cross3(c, t, bend);
  const double len = static_cast<float>(std::sqrt(dot(t, t)));
  return std::sqrt(dot(c, c)) / (len * len * len);
}

bool bezier_joint_is_smooth_3d(int index, const int32_t* curve, int closedness) {
  const int n = chain_point_count(curve, 3);
  if (n < 4) return false;
  const bool outside = index < 3 || index >= n - 1;
  int joint = index;
  if (outside) {
    if (closedness != 2) return false;
    joint = n;
  } else {
    switch (index % 4) {
      case 1: joint = index - 1; break;
      case 2: joint = index - 2; break;
      case 3: joint = index + 1; break;
      default: break;
    }
  }
  if (joint < 2 || joint > n) return false;
  float prev[3], at[3], next[3];
  copy_point3d(prev, chain_point(curve, 3, joint - 1));
  copy_point3d(at, chain_point(curve, 3, joint));
  copy_point3d(next, chain_point(curve, 3, (joint + 1) % n + 1));
  float din[3], dout[3];
  for (int k = 0; k < 3; ++k) {
    din[k] = at[k] - prev[k];
    dout[k] = next[k] - at[k];
  }
  normalize3d(din);
  normalize3d(dout);
  return 1.0 - std::fabs(dot(din, dout)) <= 0.005;
}

bool point_on_line_2d(const float* p0, const float* p1, const float* p2, float tolerance) {
  if (std::fabs(p0[0] - p1[0]) < 1e-8f) return std::fabs(p1[0] - p2[0]) < 1e-8f;
  if (std::fabs(p0[1] - p1[1]) < 1e-8f) return std::fabs(p1[1] - p2[1]) < 1e-8f;
  const double ry = (double{p2[1]} - p0[1]) / (double{p1[1]} - p0[1]);
  const double rx = (double{p2[0]} - p0[0]) / (double{p1[0]} - p0[0]);
  return std::fabs(ry - rx) <= tolerance;
}

float* project_point_on_line_3d(float point[3], const float* a, const float* b, int mode) {
  if (mode == -2 || mode == -1) {
    const float f = mode == -2 ? 0.6666667f : 0.33333334f;
    for (int k = 0; k < 3; ++k) point[k] = a[k] + (b[k] - a[k]) * f;
    return point;
  }
  foot_on_line_3d(a, b, point);
  return point;
}

void foot_on_line_3d(const float* a, const float* b, float point[3]) {
  double d[3], len2 = 0, along = 0;
  for (int k = 0; k < 3; ++k) {
    d[k] = double{b[k]} - a[k];
    len2 += d[k] * d[k];
    along += d[k] * (double{point[k]} - a[k]);
  }
  // A line of no length: its only point.
  const double f = len2 > 0 ? along / len2 : 0.0;
  for (int k = 0; k < 3; ++k) point[k] = static_cast<float>(a[k] + f * d[k]);
}
