// The affine matrices of core/transform.h, apart from the record code so that
// a program using only them links none of it.
#include "core/transform.h"

#include <cmath>

void set_identity_2x3(float m[6]) {
  static constexpr float id[6] = {1, 0, 0, 0, 1, 0};
  for (int i = 0; i < 6; ++i) m[i] = id[i];
}

void set_identity_3x4(float m[12]) {
  static constexpr float id[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  for (int i = 0; i < 12; ++i) m[i] = id[i];
}

void copy_matrix_2x3(float dst[6], const float src[6]) {
  for (int i = 0; i < 6; ++i) dst[i] = src[i];
}

void copy_matrix_3x4(float dst[12], const float src[12]) {
  for (int i = 0; i < 12; ++i) dst[i] = src[i];
}

void translate_matrix_2x3(float m[6], float dx, float dy) {
  m[2] += dx;
  m[5] += dy;
}

void translate_matrix_3x4(float m[12], float dx, float dy, float dz) {
  m[3] += dx;
  m[7] += dy;
  m[11] += dz;
}

void scale_matrix_2x3(float m[6], float sx, float sy) {
  for (int c = 0; c < 3; ++c) m[c] *= sx, m[3 + c] *= sy;
}

void scale_matrix_3x4(float m[12], float sx, float sy, float sz) {
  for (int c = 0; c < 4; ++c) m[c] *= sx, m[4 + c] *= sy, m[8 + c] *= sz;
}

void rotate_matrix_2x3(float m[6], float angle) {
  rotate_matrix_2x3_cs(m, static_cast<float>(std::cos(double{angle})),
                       static_cast<float>(std::sin(double{angle})));
}

void rotate_matrix_2x3_cs(float m[6], float c, float s) {
  const float r[6] = {c, -s, 0, s, c, 0};
  multiply_matrix_2x3(m, r);
}

void rotate_matrix_3x4(float m[12], float angle, int axis) {
  const float c = static_cast<float>(std::cos(double{angle}));
  const float s = static_cast<float>(std::sin(double{angle}));
  float r[12];
  set_identity_3x4(r);
  switch (axis) {
    case 1: r[5] = c, r[6] = -s, r[9] = s, r[10] = c; break;
    case 2: r[0] = c, r[2] = s, r[8] = -s, r[10] = c; break;
    case 3: r[0] = c, r[1] = -s, r[4] = s, r[5] = c; break;
    default: return;
  }
  multiply_matrix_3x4(m, r);
}

void multiply_matrix_2x3(float m[6], const float a[6]) {
  float out[6];
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) {
      double v = double{a[3 * r]} * m[c] + double{a[3 * r + 1]} * m[3 + c];
      if (c == 2) v += a[3 * r + 2];
      out[3 * r + c] = static_cast<float>(v);
    }
  copy_matrix_2x3(m, out);
}

void multiply_matrix_3x4(float m[12], const float a[12]) {
  float out[12];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      double v = 0.0;
      for (int k = 0; k < 3; ++k) v += double{a[4 * r + k]} * m[4 * k + c];
      if (c == 3) v += a[4 * r + 3];
      out[4 * r + c] = static_cast<float>(v);
    }
  copy_matrix_3x4(m, out);
}

void matrix_3x4_from_gl(float m[12], const float g[16]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) m[4 * r + c] = g[c * 4 + r];
}

void transform_point2d(float p[2], const float m[6]) {
  const double x = p[0], y = p[1];
  p[0] = static_cast<float>(m[0] * x + m[1] * y + m[2]);
  p[1] = static_cast<float>(m[3] * x + m[4] * y + m[5]);
}

void transform_point3d(float p[3], const float m[12]) {
  const double x = p[0], y = p[1], z = p[2];
  for (int r = 0; r < 3; ++r)
    p[r] = static_cast<float>(m[4 * r] * x + m[4 * r + 1] * y + m[4 * r + 2] * z + m[4 * r + 3]);
}
