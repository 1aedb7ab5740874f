#include "curves/curve_list_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "curves/bezier_segment.h"
#include "curves/tests/curve_test_util.h"

namespace curves_curve_list_fit_test {

namespace {

Words polyline(const std::vector<float>& xyz) { return curve_record(POLYL3, xyz); }

// n + 1 points over x in [x0, x1] on y = amp * sin(waves * 2 pi x / 100), z = shift.
Words wave(float x0, float x1, int n, double amp, double waves, float shift) {
  std::vector<float> p;
  for (int i = 0; i <= n; ++i) {
    const double x = x0 + (x1 - x0) * i / n;
    p.insert(p.end(), {static_cast<float>(x), static_cast<float>(amp * std::sin(waves * 2 * M_PI * x / 100)), shift});
  }
  return polyline(p);
}

std::vector<Words> curves_of(const std::vector<int32_t>& out) { return child_copies(out); }

// x of every joint (segment end but the last) of a curve.
std::vector<float> joint_xs(const Words& c) {
  std::vector<float> xs;
  const int n = chain_point_count(c.data(), 3);
  for (int j = 4; j + 4 <= n; j += 4) xs.push_back(point_of(c, j, 3)[0]);
  return xs;
}

bool has_joint_near(const Words& c, float x, float tol) {
  for (float j : joint_xs(c))
    if (std::fabs(j - x) < tol) return true;
  return false;
}

}  // namespace

using PolylinesToBezier = BasisTables;

TEST_F(PolylinesToBezier, ChainedPolylinesMakeOneCurveAndAGapSplitsIt) {
  const Words a = polyline({0, 0, 0, 1, 0.5f, 0, 2, 0, 0});
  const Words b = polyline({2, 0, 0, 3, -0.5f, 0, 4, 0, 0});
  const Words c = polyline({4, 0, 0, 5, 0.5f, 0, 6, 0, 0});
  std::vector<int32_t> out;
  polylines_to_bezier_curves(node_list(PDATA, 12, {a, b, c}).data(), &out);
  auto curves = curves_of(out);
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_EQ(curves[0][W_LISTTYPE], BEZ_CURV3);
  EXPECT_EQ(chain_point_count(curves[0].data(), 3), 12);
  // The joints are smooth: handles on both sides are collinear with the joint.
  EXPECT_TRUE(bezier_joint_is_smooth_3d(5, curves[0].data(), 1));

  const Words c2 = polyline({4.01f, 0, 0, 5, 0.5f, 0, 6, 0, 0});
  polylines_to_bezier_curves(node_list(PDATA, 12, {a, b, c2}).data(), &out);
  curves = curves_of(out);
  ASSERT_EQ(curves.size(), 2u);
  EXPECT_EQ(chain_point_count(curves[0].data(), 3), 8);
  EXPECT_EQ(chain_point_count(curves[1].data(), 3), 4);
}

TEST_F(PolylinesToBezier, TwoPointPolylineHasHandlesAtThirds) {
  std::vector<int32_t> out;
  polylines_to_bezier_curves(node_list(PDATA, 12, {polyline({0, 0, 0, 9, 0, 0})}).data(), &out);
  const auto curves = curves_of(out);
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_NEAR(point_of(curves[0], 2, 3)[0], 3, 1e-4);
  EXPECT_NEAR(point_of(curves[0], 3, 3)[0], 6, 1e-4);
  EXPECT_NEAR(point_of(curves[0], 2, 3)[1], 0, 1e-6);
}

using ListFit = BasisTables;

TEST_F(ListFit, XModeSplitsAtHalvesInEveryCurve) {
  const Words list = node_list(PDATA, 12, {wave(0, 100, 400, 10, 1, 0), wave(0, 100, 400, 8, 1.5, 5),
                                           wave(0, 100, 400, 6, 1, 10)});
  std::vector<int32_t> out;
  fit_compatible_bezier_curves(list.data(), &out, 0.01f, 1, 1);
  const auto curves = curves_of(out);
  ASSERT_EQ(curves.size(), 3u);
  for (const Words& c : curves) {
    EXPECT_TRUE(has_joint_near(c, 50, 0.01f));
    EXPECT_TRUE(has_joint_near(c, 25, 0.01f));
    EXPECT_TRUE(has_joint_near(c, 75, 0.01f));
  }
  // Aligned: every curve has the same joint abscissae.
  const std::vector<float> first = joint_xs(curves[0]);
  for (const Words& c : curves) {
    const std::vector<float> xs = joint_xs(c);
    ASSERT_EQ(xs.size(), first.size());
    for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], first[i], 0.01);
  }
}

TEST_F(ListFit, NoSplitOutsideTheCommonRange) {
  const Words list = node_list(PDATA, 12, {wave(0, 200, 800, 10, 1, 0), wave(0, 100, 400, 8, 1, 5),
                                           wave(0, 100, 400, 6, 1, 10)});
  std::vector<int32_t> out;
  fit_compatible_bezier_curves(list.data(), &out, 0.01f, 1, 1);
  const auto curves = curves_of(out);
  ASSERT_EQ(curves.size(), 3u);
  for (const Words& c : curves)
    for (float x : joint_xs(c)) EXPECT_LE(x, 100.01f);
  // The overhang of the long polyline stays one segment from x = 100.
  EXPECT_TRUE(has_joint_near(curves[0], 100, 0.01f));
  const int n = chain_point_count(curves[0].data(), 3);
  EXPECT_NEAR(point_of(curves[0], n - 3, 3)[0], 100, 0.01);
}

TEST_F(ListFit, RepeatedPointsDropAndTwoPointsGiveThirds) {
  const Words list = node_list(PDATA, 12, {polyline({1, 1, 1, 1, 1, 1, 1, 1, 1}),
                                           polyline({0, 0, 0, 0, 0, 0, 6, 0, 0})});
  std::vector<int32_t> out;
  fit_compatible_bezier_curves(list.data(), &out, 0.01f, 2, 0);
  const auto curves = curves_of(out);
  ASSERT_EQ(curves.size(), 1u);
  ASSERT_EQ(chain_point_count(curves[0].data(), 3), 4);
  EXPECT_NEAR(point_of(curves[0], 2, 3)[0], 2, 1e-4);
  EXPECT_NEAR(point_of(curves[0], 3, 3)[0], 4, 1e-4);
}

TEST_F(ListFit, ChainWithEndsAtOneXEnds) {
  // A closed-looking loop whose ends share x: no abscissa halves it.
  std::vector<float> p;
  for (int i = 0; i <= 60; ++i) {
    const double a = 2 * M_PI * i / 60 * 0.95;
    p.insert(p.end(), {static_cast<float>(10 * std::sin(a)), static_cast<float>(10 * std::cos(a)), 0});
  }
  p[p.size() - 3] = 0;
  std::vector<int32_t> out;
  fit_compatible_bezier_curves(node_list(PDATA, 12, {polyline(p)}).data(), &out, 0.001f, 1, 1);
  EXPECT_EQ(curves_of(out).size(), 1u);
}

using JointAlignment = BasisTables;

TEST_F(JointAlignment, JointAtFortyPercentIsMatchedByLength) {
  // Two straight segments (joint at 40 % of the length) and one straight segment.
  const Words a = curve_record(BEZ_CURV3, {0, 0, 0, 10, 0, 0, 30, 0, 0, 40, 0, 0,
                                           40, 0, 0, 60, 0, 0, 80, 0, 0, 100, 0, 0});
  const Words b = curve_record(BEZ_CURV3, {0, 5, 0, 40, 5, 0, 80, 5, 0, 120, 5, 0});
  std::vector<int32_t> list = node_list(PDATA, 12, {a, b});
  align_curve_joints(&list, 2, 0.01f, {0, 120}, {0, 100});
  const auto curves = curves_of(list);
  ASSERT_EQ(curves.size(), 2u);
  EXPECT_EQ(chain_point_count(curves[0].data(), 3), 8);
  ASSERT_EQ(chain_point_count(curves[1].data(), 3), 8);
  EXPECT_NEAR(point_of(curves[1], 4, 3)[0], 48, 0.2);
}

TEST_F(JointAlignment, CurveOutsideTheProbeIsLeftAlone) {
  const Words a = curve_record(BEZ_CURV3, {0, 0, 0, 10, 0, 0, 40, 0, 0, 50, 0, 0,
                                           50, 0, 0, 60, 0, 0, 90, 0, 0, 100, 0, 0});
  const Words b = curve_record(BEZ_CURV3, {0, 5, 0, 30, 5, 0, 60, 5, 0, 100, 5, 0});
  const Words c = curve_record(BEZ_CURV3, {60, 9, 0, 70, 9, 0, 80, 9, 0, 90, 9, 0});
  std::vector<int32_t> list = node_list(PDATA, 12, {a, b, c});
  align_curve_joints(&list, 1, 0.01f, {0, 100}, {0, 100});
  const auto curves = curves_of(list);
  EXPECT_TRUE(has_joint_near(curves[1], 50, 0.01f));
  EXPECT_EQ(curves[2], c);
}

}  // namespace curves_curve_list_fit_test
