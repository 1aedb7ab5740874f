#include "curves/moving_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/point_chain.h"
#include "curves/path_sections.h"
#include "curves/sweep_context.h"
#include "curves/tests/curve_test_util.h"

namespace curves_moving_frame_test {

class MovingFrame : public BasisTables {
 protected:
  void SetUp() override {
    BasisTables::SetUp();
    sweep_context_reset();
  }
  void TearDown() override {
    sweep_context_reset();
    BasisTables::TearDown();
  }
};

// A straight segment from a to b with its handles at the thirds.
void straight(std::vector<float>& xs, const std::array<float, 3>& a, const std::array<float, 3>& b) {
  for (int k = 0; k <= 3; ++k)
    for (int i = 0; i < 3; ++i) xs.push_back(a[i] + (b[i] - a[i]) * k / 3.0f);
}

void expect_vec(const float* v, std::array<float, 3> want, float tol = 1e-5f) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], want[i], tol) << "component " << i;
}

TEST_F(MovingFrame, StraightPathAlongXKeepsTheHorizontalFrame) {
  std::vector<float> xs;
  straight(xs, {0, 0, 0}, {3, 0, 0});
  straight(xs, {3, 0, 0}, {6, 0, 0});
  const Words path = curve_record(BEZ_CURV3, xs);
  float N[3] = {0, 0, 0};
  int flip = 0;
  for (int a : {1, 5, 8}) {
    Words row = curve_record(BEZ_CURV3, {1, 0, 0});
    place_section_at_path_point(row.data(), N, path.data(), a, &flip, 0);
    expect_vec(sweep_context().frame_normal.data(), {0, 1, 0});
    expect_vec(sweep_context().frame_binormal.data(), {0, 0, 1});
    // x runs along the normal, from the path point.
    const std::array<float, 3> p = point_of(row, 1, 3);
    expect_vec(p.data(), {a == 8 ? 6.0f : (a - 1) * 0.75f, 1, 0});
  }
}

TEST_F(MovingFrame, RightAngleCornerTakesTheMeanTangentAndMitre) {
  std::vector<float> xs;
  straight(xs, {0, 0, 0}, {3, 0, 0});
  straight(xs, {3, 0, 0}, {3, 3, 0});
  const Words path = curve_record(BEZ_CURV3, xs);
  float T[3], mitre = 1;
  path_tangent_at_point(path.data(), 5, T, &mitre);
  expect_vec(T, {0.70710678f, 0.70710678f, 0});
  EXPECT_NEAR(mitre, std::sqrt(2.0f), 1e-5);
  // At the open ends the mitre is left as the caller set it.
  mitre = 7;
  path_tangent_at_point(path.data(), 1, T, &mitre);
  expect_vec(T, {1, 0, 0});
  EXPECT_EQ(mitre, 7);
  path_tangent_at_point(path.data(), 9, T, &mitre);
  expect_vec(T, {0, 1, 0});
}

TEST_F(MovingFrame, SlopeDirectionTiltsOutOfThePlane) {
  std::vector<float> xs;
  straight(xs, {0, 0, 0}, {3, 0, 0});
  const Words path = curve_record(BEZ_CURV3, xs);
  const float T[3] = {1, 0, 0};
  struct Case {
    int plane;
    float angle;
    std::array<float, 3> want;
  } cases[] = {
      {1, 0, {0, 1, 0}},
      {1, 45, {0, 0.70710678f, 0.70710678f}},
      {1, -45, {0, 0.70710678f, -0.70710678f}},
      {2, 0, {0, 0, 1}},
      {2, 45, {0, 0.70710678f, 0.70710678f}},
  };
  for (const Case& c : cases) {
    float D[3] = {0, 0, 0};
    EXPECT_EQ(slope_direction(D, T, path.data(), 1, c.plane, c.angle), 1);
    expect_vec(D, c.want);
  }
}

TEST_F(MovingFrame, StraightSegmentsPassOverZeroLegs) {
  struct Case {
    std::vector<float> xs;
    bool straight;
  } cases[] = {
      {{0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}, true},
      {{0, 0, 0, 1, 0, 0, 2, 1, 0, 3, 0, 0}, false},
      {{0, 0, 0, 1, 0, 0, 3, 0, 0, 3, 0, 0}, true},   // last leg zero
      {{0, 0, 0, 1, 0, 0, 1, 0, 0, 3, 0, 0}, false},  // middle leg zero
      // First leg zero: the last leg is compared with the middle one.
      {{0, 0, 0, 0, 0, 0, 1, 1, 0, 2, 2, 0}, true},
      {{0, 0, 0, 0, 0, 0, 1, 1, 0, 2, 1, 0}, false},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0}, true},   // one leg only
  };
  for (const Case& c : cases) {
    const Words path = curve_record(BEZ_CURV3, c.xs);
    EXPECT_EQ(bezier_segment_is_straight(path.data(), 1), c.straight) << c.xs[6] << " " << c.xs[9];
  }
  const Words path = curve_record(BEZ_CURV3, cases[1].xs);
  EXPECT_TRUE(bezier_segment_is_straight(path.data(), -1));  // outside an open path
  EXPECT_TRUE(bezier_segment_is_straight(path.data(), 4));
}

TEST_F(MovingFrame, HelixFrameStaysAcrossTheTangent) {
  // Two turns of a helix, 8 segments a turn: the frame normal is a unit vector
  // across the tangent at every joint and turns smoothly.
  const double R = 20, c = 10 / (2 * M_PI), d = M_PI / 4, h = 4.0 / 3 * std::tan(d / 4);
  std::vector<float> xs;
  for (int s = 0; s < 16; ++s) {
    const double a = s * d, b = a + d;
    const double p0[3] = {R * std::cos(a), R * std::sin(a), c * a};
    const double p3[3] = {R * std::cos(b), R * std::sin(b), c * b};
    const double t0[3] = {-R * std::sin(a), R * std::cos(a), c};
    const double t3[3] = {-R * std::sin(b), R * std::cos(b), c};
    for (int i = 0; i < 3; ++i) xs.push_back(static_cast<float>(p0[i]));
    for (int i = 0; i < 3; ++i) xs.push_back(static_cast<float>(p0[i] + h * t0[i]));
    for (int i = 0; i < 3; ++i) xs.push_back(static_cast<float>(p3[i] - h * t3[i]));
    for (int i = 0; i < 3; ++i) xs.push_back(static_cast<float>(p3[i]));
  }
  const Words path = curve_record(BEZ_CURV3, xs);
  const int n = chain_point_count(path.data(), 3);
  float N[3] = {0, 0, 0}, previous[3] = {0, 0, 0};
  int flip = 0;
  for (int a = 1; a <= n + 1; a += 4) {
    const int at = a > n ? n : a;
    Words row = curve_record(BEZ_CURV3, {1, 0, 0});
    place_section_at_path_point(row.data(), N, path.data(), at, &flip, 0);
    float T[3], mitre = 1;
    path_tangent_at_point(path.data(), at == n ? n + 1 : at, T, &mitre);
    const float* fn = sweep_context().frame_normal.data();
    EXPECT_NEAR(fn[0] * T[0] + fn[1] * T[1] + fn[2] * T[2], 0, 1e-5) << a;
    EXPECT_NEAR(std::hypot(fn[0], fn[1], fn[2]), 1, 1e-5) << a;
    if (a > 1) {
      EXPECT_GT(fn[0] * previous[0] + fn[1] * previous[1] + fn[2] * previous[2], 0.5) << a;
    }
    for (int i = 0; i < 3; ++i) previous[i] = fn[i];
  }
}

}  // namespace curves_moving_frame_test
