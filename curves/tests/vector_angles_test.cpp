#include "curves/vector_angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/point_chain.h"
#include "curves/tests/curve_test_util.h"

namespace curves_vector_angles_test {

TEST(VectorAngles, AnglesAndTheirTests) {
  struct Case {
    float a[3], b[3];
    double want;
  } cases[] = {
      {{1, 2, 3}, {1, 2, 3}, 0.0},
      {{1, 2, 3}, {-2, -4, -6}, M_PI},
      {{1, 0, 0}, {0, 5, 0}, M_PI / 2},
      {{0, 0, 0}, {0, 0, 2}, 0.0},  // a zero vector is +Z
  };
  for (Case& c : cases) EXPECT_NEAR(vec_angle(c.a, c.b), c.want, 1e-7);
  EXPECT_EQ(cases[3].a[2], 1.0f);  // and is left so
  EXPECT_FLOAT_EQ(cases[0].a[0] * cases[0].a[0] + cases[0].a[1] * cases[0].a[1] +
                      cases[0].a[2] * cases[0].a[2],
                  1.0f);
  float z2[2] = {0, 0}, y2[2] = {0, 3};
  EXPECT_EQ(vec_angle_2d(z2, y2), 0.0);
  EXPECT_EQ(z2[1], 1.0f);
  // Rounding can push the dot product of a unit vector with itself past 1:
  // 0 then, never NaN.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-10, 10);
  int past_one = 0;
  for (int i = 0; i < 2000; ++i) {
    float a[3] = {u(rng), u(rng), u(rng)}, b[3] = {a[0], a[1], a[2]};
    float n[3] = {a[0], a[1], a[2]};
    normalize3d(n);
    const double angle = vec_angle(a, b);
    if (double{n[0]} * n[0] + double{n[1]} * n[1] + double{n[2]} * n[2] > 1.0) {
      ++past_one;
      ASSERT_EQ(angle, 0.0) << i;
    }
    ASSERT_LT(angle, 1e-3) << i;
  }
  EXPECT_GT(past_one, 0);
  // Thresholds: 0.1 about 0 and about pi, pi/2 + 0.01 for obtuse.
  auto dir = [](double angle, float v[3]) {
    v[0] = static_cast<float>(std::cos(angle));
    v[1] = static_cast<float>(std::sin(angle));
    v[2] = 0;
  };
  struct Threshold {
    double angle;
    bool parallel, antiparallel, obtuse;
  } thresholds[] = {
      {0.05, true, false, false},         {0.1001, false, false, false},
      {M_PI - 0.05, false, true, true},   {M_PI - 0.1001, false, false, true},
      {M_PI / 2 + 0.0099, false, false, false}, {M_PI / 2 + 0.0101, false, false, true},
  };
  for (const Threshold& t : thresholds) {
    float x[3] = {1, 0, 0}, v[3];
    dir(t.angle, v);
    EXPECT_EQ(vec_parallel(x, v), t.parallel) << t.angle;
    EXPECT_EQ(vec_antiparallel(x, v), t.antiparallel) << t.angle;
    EXPECT_EQ(vec_obtuse(x, v), t.obtuse) << t.angle;
    EXPECT_EQ(vec_obtuse_single(x, v), t.obtuse) << t.angle;
  }
}

TEST(VectorAngles, RotationAboutAnAxis) {
  // About X (the axis has no Y or Z part): +Y turns to +Z; the other way round to -Z.
  Words c = curve_record(POLYL3, {0, 1, 0, 5, 0, 2});
  const float o[3] = {0, 0, 0}, x[3] = {1, 0, 0};
  rotate_points_about_axis(c.data(), o, x, static_cast<float>(M_PI / 2));
  EXPECT_NEAR(point_of(c, 1, 3)[1], 0, 1e-6);
  EXPECT_NEAR(point_of(c, 1, 3)[2], 1, 1e-6);
  EXPECT_NEAR(point_of(c, 2, 3)[0], 5, 1e-6);
  EXPECT_NEAR(point_of(c, 2, 3)[1], -2, 1e-6);
  rotate_points_about_axis(c.data(), x, o, static_cast<float>(M_PI));
  EXPECT_NEAR(point_of(c, 1, 3)[2], -1, 1e-6);
  // A general axis against Rodrigues' formula.
  const float p[3] = {1, -2, 0.5f}, q[3] = {2, 1, 3};
  const float pt[3] = {4, 0, -1};
  Words g = curve_record(POLYL3, {pt[0], pt[1], pt[2]});
  const double angle = 0.7;
  rotate_points_about_axis(g.data(), p, q, static_cast<float>(angle));
  double k[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
  const double len = std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]);
  for (double& v : k) v /= len;
  const double r[3] = {pt[0] - p[0], pt[1] - p[1], pt[2] - p[2]};
  const double kr = k[0] * r[0] + k[1] * r[1] + k[2] * r[2];
  const double kxr[3] = {k[1] * r[2] - k[2] * r[1], k[2] * r[0] - k[0] * r[2],
                         k[0] * r[1] - k[1] * r[0]};
  for (int i = 0; i < 3; ++i) {
    const double want = p[i] + r[i] * std::cos(angle) + kxr[i] * std::sin(angle) +
                        k[i] * kr * (1 - std::cos(angle));
    EXPECT_NEAR(point_of(g, 1, 3)[static_cast<std::size_t>(i)], want, 2e-5) << i;
  }
  // p equal to q: unchanged.
  Words same = curve_record(POLYL3, {3, 4, 5});
  const Words before = same;
  const float p2[3] = {1, 1, 1}, q2[3] = {1.0005f, 1, 1};
  rotate_points_about_axis(same.data(), p2, q2, 1.0f);
  EXPECT_EQ(same, before);
}

}  // namespace curves_vector_angles_test
