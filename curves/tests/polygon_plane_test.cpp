#include "curves/polygon_plane.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"

namespace curves_polygon_plane_test {

namespace {

std::vector<int32_t> point_list(int32_t listtype, const std::vector<std::vector<float>>& pts) {
  const int dim = listtype >= POLYL3 ? 3 : 2;
  std::vector<int32_t> r(128 + dim * pts.size(), 0);
  init_record(r.data(), listtype, PDATA);
  const int32_t head = rec_headlen(r.data());
  r.resize(static_cast<std::size_t>(head) + dim * pts.size());
  for (std::size_t i = 0; i < pts.size(); ++i)
    for (int k = 0; k < dim; ++k) r[head + dim * i + k] = std::bit_cast<int32_t>(pts[i][k]);
  r[W_DATALEN] = static_cast<int32_t>(dim * pts.size());
  return r;
}

TEST(ConstrainPointOnLine, EachModeMovesThePointOntoTheLine) {
  struct Case {
    const char* what;
    float origin[2], through[2];
    int mode;
    float p[2], want[2];
  } cases[] = {
      {"keep y on a diagonal", {0, 0}, {2, 2}, 1, {5, 3}, {3, 3}},
      {"keep x on a diagonal", {0, 0}, {2, 2}, 2, {5, 3}, {5, 5}},
      {"keep y on a horizontal line: unchanged", {0, 1}, {4, 1}, 1, {5, 3}, {5, 3}},
      {"keep x on a vertical line: unchanged", {1, 0}, {1, 4}, 2, {5, 3}, {5, 3}},
      {"orthogonal projection", {1, 1}, {3, 1}, 0, {4, 7}, {4, 1}},
      {"projection behind the origin", {0, 0}, {1, 1}, 5, {-2, 0}, {-1, -1}},
      {"zero direction projects onto (0, 1)", {2, 2}, {2, 2}, 0, {5, 6}, {2, 6}},
  };
  for (const Case& c : cases) {
    float p[2] = {c.p[0], c.p[1]};
    constrain_point_on_line(p, c.origin, c.through, c.mode);
    EXPECT_NEAR(p[0], c.want[0], 1e-5) << c.what;
    EXPECT_NEAR(p[1], c.want[1], 1e-5) << c.what;
  }
}

TEST(FitPolygonPlane, FlatLiftedAndDegeneratePolygons) {
  const double loose = 0.01;
  struct Case {
    const char* what;
    std::vector<std::vector<float>> pts;
    const double* tolerance;
    bool planar;
    int count;
  } cases[] = {
      {"flat square", {{0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}}, nullptr, true, 0},
      // The plane of Newell's normal halves a lift: two corners lie 0.00125 off.
      {"corner lifted 0.0025, default tolerance", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.0025f}, {0, 1, 0}}, nullptr,
       false, 2},
      {"corner lifted 0.0025, tolerance 0.01", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.0025f}, {0, 1, 0}}, &loose, true,
       0},
      {"collinear points: every point counted", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, nullptr, false, 3},
  };
  for (const Case& c : cases) {
    const std::vector<int32_t> r = point_list(POLYG3, c.pts);
    double plane[4] = {9, 9, 9, 9};
    int count = -1;
    EXPECT_EQ(fit_polygon_plane(r.data(), plane, &count, c.tolerance), c.planar) << c.what;
    EXPECT_EQ(count, c.count) << c.what;
  }
  const std::vector<int32_t> flat = point_list(POLYG3, {{0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}});
  double plane[4];
  ASSERT_TRUE(fit_polygon_plane(flat.data(), plane, nullptr, nullptr));
  EXPECT_DOUBLE_EQ(plane[2], 1.0);
  EXPECT_DOUBLE_EQ(plane[3], -2.0);
}

TEST(FitPolygonPlane, OnlyThreeDimensionalPointListsAreFitted) {
  const std::vector<int32_t> flat2d = point_list(POLYG2, {{0, 0}, {1, 0}, {1, 1}});
  double plane[4] = {1, 1, 1, 1};
  int count = 7;
  EXPECT_FALSE(fit_polygon_plane(flat2d.data(), plane, &count, nullptr));
  EXPECT_EQ(count, 0);
  for (double v : plane) EXPECT_EQ(v, 0.0);
  EXPECT_FALSE(fit_polygon_plane(nullptr, plane, nullptr, nullptr));
}

TEST(StoreRecordVector, WritesTheVectorWordsAndAcceptsNoRecord) {
  std::vector<int32_t> r = point_list(POLYL3, {{0, 0, 0}});
  const double v[3] = {1.5, -2, 3};
  EXPECT_EQ(store_record_vector(0, r.data(), v), 1);
  float got[3];
  get_record_vector23(r.data(), got, 3);
  EXPECT_EQ(got[0], 1.5f);
  EXPECT_EQ(got[1], -2.0f);
  EXPECT_EQ(got[2], 3.0f);
  EXPECT_EQ(store_record_vector(0, nullptr, v), 1);
}

// An open zigzag in z = 5, as a curve to be edited is: planar at the editor's
// tolerance; a point lifted by ten times it is not.
TEST(CurveFitPlane, OpenCurvesAtTheEditorsTolerance) {
  struct Case {
    const char* what;
    int32_t listtype;
    float lift;
    int planar;
  } cases[] = {
      {"open polyline in z = 5", POLYL3, 0.0f, 1},
      {"spline control points in z = 5", BSP_CURV3, 0.0f, 1},
      {"one point lifted by 0.001", POLYL3, 0.001f, 0},
      {"one point lifted by 0.00005", POLYL3, 0.00005f, 1},
  };
  for (const Case& c : cases) {
    const std::vector<int32_t> r =
        point_list(c.listtype, {{0, 0, 5}, {10, 2, 5}, {20, -3, 5 + c.lift}, {30, 4, 5}, {40, 0, 5}});
    double plane[4];
    int off = -1;
    EXPECT_EQ(curve_fit_plane(r.data(), plane, &off, 0.0001), c.planar) << c.what;
    // The lift tilts the fitted plane too: more points than the lifted one
    // may lie off it.
    EXPECT_EQ(off == 0, c.planar == 1) << c.what;
    if (c.planar && c.lift == 0.0f) {
      EXPECT_NEAR(std::fabs(plane[2]), 1.0, 1e-12) << c.what;
      EXPECT_NEAR(plane[3], plane[2] > 0 ? -5.0 : 5.0, 1e-9) << c.what;
    }
  }
  const std::vector<int32_t> line = point_list(POLYL3, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  double plane[4];
  EXPECT_EQ(curve_fit_plane(line.data(), plane, nullptr, 0.0001), 0) << "a straight line has no plane";
}

}  // namespace

}  // namespace curves_polygon_plane_test
