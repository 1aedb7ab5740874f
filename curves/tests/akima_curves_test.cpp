#include "curves/akima_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/point_chain.h"
#include "curves/bezier_surface_shape.h"
#include "curves/tests/curve_test_util.h"

namespace curves_akima_curves_test {

namespace {

std::vector<double> doubles_of(const Words& rec) {
  std::vector<double> p;
  for (int k = 1; k <= chain_point_count(rec.data(), 3); ++k)
    for (float v : point_of(rec, k, 3)) p.push_back(v);
  return p;
}

int smooth(const Words& curve) {
  const std::vector<double> p = doubles_of(curve);
  return bezier_curve_is_smooth_3d(p.data(), static_cast<int>(p.size() / 3), 3);
}

Words akima(int32_t listtype, const std::vector<float>& xs) {
  const Words chain = curve_record(listtype, xs);
  Words out(chain.size() * 4 + 64, 0);
  EXPECT_EQ(akima_bezier_curve_3d(chain.data(), out.data()), 1);
  return out;
}

TEST(AkimaCurves, SegmentsAndSmoothness) {
  const std::vector<float> square = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const std::vector<float> arc = {0, 0, 0, 1, 0.2f, 0, 2, 0.6f, 0, 3, 1.2f, 0.1f, 4, 2, 0.3f};
  struct Case {
    const char* what;
    int32_t listtype;
    std::vector<float> xs;
    int points, smooth;
  } cases[] = {
      {"closed square", POLYG3, square, 16, 1},
      {"open arc", POLYL3, arc, 16, 1},
      {"three points", POLYL3, {0, 0, 0, 1, 1, 0, 2, 0, 0}, 8, 1},
      {"two points", POLYL3, {0, 0, 0, 3, 0, 0}, 4, 1},
      {"repeated point", POLYL3, {0, 0, 0, 1, 0, 0, 2, 0, 0, 2, 0, 0, 2, 1, 0, 2, 2, 0, 3, 3, 0},
       20, 0},
  };
  for (const Case& c : cases) {
    const Words out = akima(c.listtype, c.xs);
    EXPECT_EQ(out[W_LISTTYPE], BEZ_CURV3) << c.what;
    EXPECT_EQ(chain_point_count(out.data(), 3), c.points) << c.what;
    EXPECT_EQ(smooth(out), c.smooth) << c.what;
    // Every joint passes through its chain point.
    for (int k = 4; k <= c.points; k += 4)
      EXPECT_EQ(point_of(out, k, 3), point_of(out, k + (k < c.points ? 1 : 0), 3)) << c.what;
  }
}

TEST(AkimaCurves, RepeatedPointBecomesACorner) {
  const Words out =
      akima(POLYL3, {0, 0, 0, 1, 0, 0, 2, 0, 0, 2, 0, 0, 2, 1, 0, 2, 2, 0, 3, 3, 0});
  // Joint 3 at (2, 0, 0): its handles lie on the two chords.
  EXPECT_EQ(point_of(out, 8, 3), (std::array<float, 3>{2, 0, 0}));
  const auto in = point_of(out, 7, 3), o = point_of(out, 10, 3);
  EXPECT_NEAR(in[0], 2 - 1.0 / 3, 1e-6);
  EXPECT_NEAR(in[1], 0, 1e-6);
  EXPECT_NEAR(o[0], 2, 1e-6);
  EXPECT_NEAR(o[1], 1.0 / 3, 1e-6);
}

TEST(AkimaCurves, LongChainsConvert) {
  std::vector<float> xs;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    const double a = i * 0.01;
    xs.insert(xs.end(), {static_cast<float>(10 * std::cos(a)), static_cast<float>(10 * std::sin(a)),
                         static_cast<float>(i * 0.001)});
  }
  const Words out = akima(POLYL3, xs);
  EXPECT_EQ(chain_point_count(out.data(), 3), 4 * (n - 1));
  EXPECT_EQ(smooth(out), 1);
  Words straight(out.size(), 0);
  EXPECT_EQ(polyline_to_straight_bezier_3d(curve_record(POLYL3, xs).data(), straight.data()), 1);
  EXPECT_EQ(chain_point_count(straight.data(), 3), 4 * (n - 1));
}

TEST(AkimaCurves, StraightSegmentsAtThirds) {
  const Words tri = curve_record(POLYG2, {0, 0, 3, 0, 0, 3});
  Words out(128, 0);
  EXPECT_EQ(polyline_to_straight_bezier_2d(tri.data(), out.data()), 1);
  EXPECT_EQ(out[W_LISTTYPE], BEZ_CURV2);
  const std::vector<std::array<float, 3>> want = {
      {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 0, 0}, {2, 1, 0},
      {1, 2, 0}, {0, 3, 0}, {0, 3, 0}, {0, 2, 0}, {0, 1, 0}, {0, 0, 0}};
  ASSERT_EQ(chain_point_count(out.data(), 2), 12);
  for (int k = 1; k <= 12; ++k) EXPECT_EQ(point_of(out, k, 2), want[k - 1]) << k;
  const Words one = curve_record(POLYL3, {1, 2, 3});
  EXPECT_EQ(polyline_to_straight_bezier_3d(one.data(), out.data()), 1);
  EXPECT_EQ(chain_point_count(out.data(), 3), 1);
}

TEST(AkimaCurves, RepeatedPointsAndCorners) {
  Words chain = curve_record(POLYG3, {0, 0, 0, 0, 0, 1e-9f, 1, 0, 0, 1, 0, 0, 2, 0, 0});
  std::vector<int> flags;
  EXPECT_EQ(mark_repeated_points_3d(chain.data(), flags), 1);
  EXPECT_EQ(chain_point_count(chain.data(), 3), 3);
  EXPECT_EQ(flags, (std::vector<int>{1, 0, 0, 1}));

  struct Case {
    int32_t listtype;
    std::vector<float> xs;
    int points;
  } cases[] = {
      {POLYL3, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, 6},            // two right angles
      {POLYG3, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, 8},            // and the seam
      {POLYL3, {0, 0, 0, 1, 0, 0, 2, 0.5f, 0, 3, 1.5f, 0}, 4},      // gentle turns
      {POLYL3, {0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0}, 4},            // a repeated point is kept
  };
  for (const Case& c : cases) {
    Words w = curve_record(c.listtype, c.xs, 12);
    double_corner_points_3d(w.data());
    EXPECT_EQ(chain_point_count(w.data(), 3), c.points);
  }
}

}  // namespace

}  // namespace curves_akima_curves_test
