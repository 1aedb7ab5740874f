#include "curves/vector_angles.h"

#include <cmath>

#include "core/geometry.h"
#include "core/transform.h"

namespace {

constexpr double kPi = 3.141592654;
constexpr double kObtuse = 1.580796327;  // pi/2 + 0.01

double clamped_angle(double d) {
  if (d < -1.0) return kPi;
  if (d > 1.0) return 0.0;
  return std::acos(d);
}

// 3x3 products in double: out = a * b.
void mul3(const double a[3][3], const double b[3][3], double out[3][3]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
}

void transpose3(const double a[3][3], double out[3][3]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[r][c] = a[c][r];
}

}  // namespace

double vec_angle(float a[3], float b[3]) {
  normalize3d(a);
  normalize3d(b);
  return clamped_angle(double{a[0]} * b[0] + double{a[1]} * b[1] + double{a[2]} * b[2]);
}

double vec_angle_2d(float a[2], float b[2]) {
  normalize2d(a);
  normalize2d(b);
  return clamped_angle(double{a[0]} * b[0] + double{a[1]} * b[1]);
}

bool vec_parallel(float a[3], float b[3]) {
  const float angle = static_cast<float>(vec_angle(a, b));
  return angle < 0.1 && angle > -0.1;
}

bool vec_antiparallel(float a[3], float b[3]) {
  const float angle = static_cast<float>(vec_angle(a, b));
  return angle < 3.241592654 && angle > 3.041592654;
}

bool vec_obtuse(float a[3], float b[3]) { return vec_angle(a, b) > kObtuse; }

bool vec_obtuse_single(float a[3], float b[3]) {
  return static_cast<float>(vec_angle(b, a)) > kObtuse;
}

void rotate_points_about_axis(int32_t* chain, const float p[3], const float q[3], float angle) {
  if (!chain || points3d_equal(p, q)) return;
  float u[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
  normalize3d(u);
  // X turns the axis into the XZ plane (skipped when it lies along X), Y onto +Z.
  const double w = std::sqrt(double{u[1]} * u[1] + double{u[2]} * u[2]);
  double rx[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  if (w > 0.0001) {
    const double c = u[2] / w, s = u[1] / w;
    const double m[3][3] = {{1, 0, 0}, {0, c, -s}, {0, s, c}};
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) rx[r][k] = m[r][k];
  }
  const double ry[3][3] = {{w, 0, -double{u[0]}}, {0, 1, 0}, {double{u[0]}, 0, w}};
  const double c = std::cos(double{angle}), s = std::sin(double{angle});
  const double rz[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
  double align[3][3], back[3][3], rxt[3][3], ryt[3][3], t1[3][3], rot[3][3];
  mul3(ry, rx, align);
  transpose3(rx, rxt);
  transpose3(ry, ryt);
  mul3(rxt, ryt, back);
  mul3(rz, align, t1);
  mul3(back, t1, rot);
  // x' = R (x - p) + p.
  float m[12];
  for (int r = 0; r < 3; ++r) {
    double shift = p[r];
    for (int k = 0; k < 3; ++k) {
      m[4 * r + k] = static_cast<float>(rot[r][k]);
      shift -= rot[r][k] * p[k];
    }
    m[4 * r + 3] = static_cast<float>(shift);
  }
  transform_record_3d(chain, m);
}
