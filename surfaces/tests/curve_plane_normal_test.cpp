// The plane normal of curves and curve lists.
#include "surfaces/curve_plane_normal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/point_chain.h"
#include "surfaces/bspline_interpolation.h"

#include "core/tests/record_fixture.h"

namespace surfaces_curve_plane_normal_test {

namespace {

Words square(float z, bool reversed) {
  std::vector<float> xs = {0, 0, z, 2, 0, z, 2, 2, z, 0, 2, z};
  if (reversed) xs = {0, 0, z, 0, 2, z, 2, 2, z, 2, 0, z};
  return point_list(POLYG3, PDATA, 12, xs);
}

}  // namespace

TEST(CurvePlaneNormal, Cases) {
  const struct {
    const char* what;
    Words rec;
    int result;
    float n[3];
  } cases[] = {
      {"loops drawn both ways",
       node_list(CURVESET3D, 99, {square(5, false), square(5, true)}),
       1,
       {0, 0, 1}},
      {"one loop clockwise", square(5, true), 1, {0, 0, -1}},
      {"collinear points",
       point_list(POLYL3, PDATA, 12, {0, 0, 0, 1, 0, 0, 2, 0, 0}),
       0,
       {0, 0, 1}},
      {"a 2D curve", point_list(POLYL2, PDATA, 12, {0, 0, 1, 0, 1, 1}), 0, {0, 0, 0}},
      {"first half on the first point",
       point_list(POLYL3, PDATA, 12,
                  {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 3, 3, 0, 3, 3, 0, 0, 3}),
       1,
       {1, 0, 0}},
      {"a list with nothing in a plane", node_list(CURVESET3D, 99, {}), 0, {0, 0, 1}},
  };
  for (const auto& c : cases) {
    float n[3];
    EXPECT_EQ(curve_plane_normal(c.rec.data(), n), c.result) << c.what;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(n[k], c.n[k], 1e-6) << c.what;
  }
}

Words chain2d(const std::vector<float>& xs) { return point_list(BSP_CURV2, CONTROL, 12, xs); }

TEST(BsplineCurvature, SignFollowsTheTurn) {
  // Five points on a unit circle, counter-clockwise, then the same clockwise.
  std::vector<float> ccw, cw;
  for (int k = 0; k < 5; ++k) {
    const double t = 0.4 * k;
    ccw.push_back(float(std::cos(t))), ccw.push_back(float(std::sin(t)));
    cw.push_back(float(std::cos(-t))), cw.push_back(float(std::sin(-t)));
  }
  const Words a = chain2d(ccw), b = chain2d(cw);
  const Words line = chain2d({0, 0, 1, 1, 2, 2, 3, 3});
  const Words twin = chain2d({0, 0, 1, 1, 0, 0, 5, 5});
  for (int k = 2; k <= 4; ++k) {
    EXPECT_GT(bspline_curvature_at_point_2d(a.data(), k), 0) << k;
    EXPECT_LT(bspline_curvature_at_point_2d(b.data(), k), 0) << k;
    EXPECT_FLOAT_EQ(bspline_curvature_at_point_2d(line.data(), k), 0) << k;
  }
  EXPECT_EQ(bspline_curvature_at_point_2d(a.data(), 1), bspline_curvature_at_point_2d(a.data(), 2));
  EXPECT_EQ(bspline_curvature_at_point_2d(a.data(), 5), bspline_curvature_at_point_2d(a.data(), 4));
  EXPECT_EQ(bspline_curvature_at_point_2d(twin.data(), 2), 1e6f);
}

TEST(BsplineCurvature, ProfileHasOnePointPerKnotOfTheRefinedChain) {
  const Words c = chain2d({0, 0, 1, 0, 2, 1, 3, 3, 4, 6, 5, 10});
  std::vector<int32_t> refined(200, 0);
  subdivide_bspline_curve_2d(c.data(), refined.data());
  const int m = chain_point_count(refined.data(), 2);
  std::vector<int32_t> prof;
  const int count = bspline_curvature_profile_2d(c.data(), &prof);
  ASSERT_EQ(count, m - 2);
  EXPECT_EQ(rec_listtype(prof.data()), POLYL2);
  EXPECT_EQ(rec_datalen(prof.data()), 2 * count);
  float last = -1;
  for (int k = 1; k <= count; ++k) {
    const int32_t* p = chain_point(prof.data(), 2, k);
    EXPECT_GE(word_float(p[0]), last);
    last = word_float(p[0]);
    EXPECT_FLOAT_EQ(word_float(p[1]), bspline_curvature_at_point_2d(refined.data(), k + 1));
  }
  EXPECT_FLOAT_EQ(word_float(chain_point(prof.data(), 2, 1)[0]), 0);
  std::vector<int32_t> none;
  EXPECT_EQ(bspline_curvature_profile_2d(chain2d({0, 0, 1, 1}).data(), &none), 0);
}

}  // namespace surfaces_curve_plane_normal_test
