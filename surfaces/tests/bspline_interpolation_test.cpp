#include "surfaces/bspline_interpolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/grid.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "core/tests/record_fixture.h"
#include "surfaces/bspline_basis.h"

namespace surfaces_bspline_interpolation_test {

namespace {

class BsplineInterpolation : public ::testing::Test {
 protected:
  void SetUp() override { init_bspline_basis_tables(); }
  void TearDown() override { bspline_basis_tables_reset(); }
};

float coord(const Words& rec, int point, int dim, int k) {
  return word_float(rec[static_cast<std::size_t>(rec[W_HEADLEN] + (point - 1) * dim + k)]);
}

// Largest distance of the data points from the knot points of the control
// polygon (c[i - 1] + 4 c[i] + c[i + 1]) / 6, i = first.., one a data point.
template <int D>
double knot_error(const Words& ctrl, const std::vector<float>& data, int first) {
  double worst = 0;
  const int n = static_cast<int>(data.size()) / D;
  for (int k = 0; k < n; ++k) {
    const int i = first + k;
    double e = 0;
    for (int d = 0; d < D; ++d) {
      const double knot = (coord(ctrl, i - 1, D, d) + 4.0 * coord(ctrl, i, D, d) + coord(ctrl, i + 1, D, d)) / 6;
      e += std::pow(knot - data[static_cast<std::size_t>(D * k + d)], 2);
    }
    worst = std::max(worst, std::sqrt(e));
  }
  return worst;
}

}  // namespace

TEST_F(BsplineInterpolation, OpenLineAndCurvedChainsPassThroughTheirPoints) {
  const std::vector<float> line = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
  Words out(12 + 3 * 16, 0);
  ASSERT_EQ(interpolate_bspline_curve_3d(point_list(POLYL3, PDATA, 12, line).data(), out.data(), 0), 1);
  EXPECT_EQ(out[W_LISTTYPE], BSP_CURV3);
  ASSERT_EQ(out[W_DATALEN], 3 * 9);
  EXPECT_EQ(curve3d_end_condition(out.data()), 1);  // clamped
  // Inner data points at the knots of control points 4..6, the ends at the
  // knots of 2 and 8 (the curve's ends).
  EXPECT_LT(knot_error<3>(out, std::vector<float>(line.begin() + 3, line.end() - 3), 4), 0.001);
  EXPECT_LT(knot_error<3>(out, {0, 0, 0}, 2), 1e-6);
  EXPECT_LT(knot_error<3>(out, {4, 4, 4}, 8), 1e-6);

  // A bent 2D chain: the sweeps settle it within 0.001.
  std::vector<float> arc;
  for (int k = 0; k < 7; ++k) arc.insert(arc.end(), {static_cast<float>(std::cos(k * 0.4)) * 5,
                                                       static_cast<float>(std::sin(k * 0.4)) * 5});
  Words c2(12 + 2 * 13, 0);
  ASSERT_EQ(interpolate_bspline_curve_2d(point_list(POLYL2, PDATA, 12, arc).data(), c2.data(), 0), 1);
  EXPECT_EQ(c2[W_LISTTYPE], BSP_CURV2);
  ASSERT_EQ(c2[W_DATALEN], 2 * 11);
  EXPECT_LT(knot_error<2>(c2, std::vector<float>(arc.begin() + 2, arc.end() - 2), 4), 0.002);
  EXPECT_LT(knot_error<2>(c2, {arc[12], arc[13]}, 10), 1e-5);
}

TEST_F(BsplineInterpolation, ClosedChainsAndCorners) {
  // A square whose last point repeats its first: closed, 4 + 3 control points.
  const std::vector<float> sq = {0, 0, 4, 0, 4, 4, 0, 4, 0, 0};
  Words c(12 + 2 * 12, 0);
  ASSERT_EQ(interpolate_bspline_curve_2d(point_list(POLYL2, PDATA, 12, sq).data(), c.data(), 0), 1);
  ASSERT_EQ(c[W_DATALEN], 2 * 7);
  EXPECT_EQ(curve2d_end_condition(c.data()), 2);
  // Knot of control point k (cyclic over the 4 distinct ones) is data point k.
  for (int k = 1; k <= 4; ++k) {
    const int prev = k == 1 ? 4 : k - 1, next = k % 4 + 1;
    for (int d = 0; d < 2; ++d) {
      const double knot = (coord(c, prev, 2, d) + 4.0 * coord(c, k, 2, d) + coord(c, next, 2, d)) / 6;
      EXPECT_NEAR(knot, sq[static_cast<std::size_t>(2 * (k - 1) + d)], 0.002) << k;
    }
  }
  // Open with type 1 despite the repeated point: 5 + 4.
  ASSERT_EQ(interpolate_bspline_curve_2d(point_list(POLYL2, PDATA, 12, sq).data(), c.data(), kInterpolateOpen), 1);
  EXPECT_EQ(c[W_DATALEN], 2 * 9);

  // A run of repeated points keeps its control points on them.
  const std::vector<float> run = {0, 0, 0, 2, 0, 0, 2, 0, 0, 2, 3, 0, 5, 3, 0};
  Words r(12 + 3 * 12, 0);
  ASSERT_EQ(interpolate_bspline_curve_3d(point_list(POLYL3, PDATA, 12, run).data(), r.data(), 1), 1);
  for (int i : {4, 5}) {
    EXPECT_EQ(coord(r, i, 3, 0), 2.0f);
    EXPECT_EQ(coord(r, i, 3, 1), 0.0f);
  }
}

TEST_F(BsplineInterpolation, ExtendedAndKeptEndTypes) {
  const std::vector<float> pts = {0, 0, 1, 1, 2, 1.5f, 3, 1, 4, 0};
  Words c(12 + 2 * 16, 0);
  ASSERT_EQ(interpolate_bspline_curve_2d(point_list(POLYL2, PDATA, 12, pts).data(), c.data(),
                                         kInterpolateExtended),
            1);
  // Two extra points, clamped (+4), clamping removed (-4).
  EXPECT_EQ(c[W_DATALEN], 2 * 7);
  EXPECT_NE(curve2d_end_condition(c.data()), 1);
  ASSERT_EQ(interpolate_bspline_curve_2d(point_list(POLYL2, PDATA, 12, pts).data(), c.data(),
                                         kInterpolateKeepEnds),
            1);
  ASSERT_EQ(c[W_DATALEN], 2 * 9);
  // Control points of data points 2 and 4 stay on them.
  EXPECT_EQ(coord(c, 4, 2, 0), 1.0f);
  EXPECT_EQ(coord(c, 6, 2, 0), 3.0f);
}

TEST_F(BsplineInterpolation, SubdivisionCounts) {
  const std::vector<float> open = {0, 0, 1, 0, 2, 1, 3, 1, 4, 0, 5, 0};
  const std::vector<float> clamped = {0, 0, 0, 0, 0, 0, 3, 3, 3, 3, 3, 3};
  Words out(12 + 2 * 9, 0);
  subdivide_bspline_curve_2d(point_list(BSP_CURV2, PDATA, 12, open).data(), out.data());
  EXPECT_EQ(out[W_DATALEN], 2 * 9);
  subdivide_bspline_curve_2d(point_list(BSP_CURV2, PDATA, 12, clamped).data(), out.data());
  EXPECT_EQ(out[W_DATALEN], 2 * 7);
  EXPECT_EQ(curve2d_end_condition(out.data()), 1);
  // The subdivided polygon describes the same curve: its end is unchanged.
  Words a(polyline_record_size(6, 8, 2), 0), b(polyline_record_size(9, 8, 2), 0);
  Words sub(12 + 2 * 9, 0);
  const Words src = point_list(BSP_CURV2, PDATA, 12, open);
  subdivide_bspline_curve_2d(src.data(), sub.data());
  tessellate_bspline_curve_2d(src.data(), 4, 6, 2, a.data());
  tessellate_bspline_curve_2d(sub.data(), 4, 9, 1, b.data());
  ASSERT_EQ(a[W_DATALEN], b[W_DATALEN]);
  for (int k = 0; k < a[W_DATALEN]; ++k)
    EXPECT_NEAR(word_float(a[static_cast<std::size_t>(12 + k)]), word_float(b[static_cast<std::size_t>(12 + k)]), 1e-5) << k;
}

TEST_F(BsplineInterpolation, RebuildGivesExactlyKPoints) {
  std::vector<float> open, clamped, closed;
  for (int i = 0; i < 9; ++i) open.insert(open.end(), {static_cast<float>(i), static_cast<float>(i % 3), 0});
  clamped = open;
  for (int k : {0, 1}) std::copy_n(&open[6], 3, &clamped[static_cast<std::size_t>(3 * k)]);
  for (int k : {7, 8}) std::copy_n(&open[18], 3, &clamped[static_cast<std::size_t>(3 * k)]);
  for (int i = 0; i < 6; ++i)
    closed.insert(closed.end(), {static_cast<float>(std::cos(i)), static_cast<float>(std::sin(i)), 1});
  for (int k = 0; k < 9; ++k) closed.push_back(closed[static_cast<std::size_t>(k)]);
  for (const auto* pts : {&open, &clamped, &closed})
    for (int k : {6, 10}) {
      Words out(12 + 3 * (k + 8), 0);
      rebuild_bspline_curve_3d(point_list(BSP_CURV3, PDATA, 12, *pts).data(), k, out.data());
      EXPECT_EQ(out[W_DATALEN], 3 * k) << pts->size() << " " << k;
      EXPECT_EQ(out[W_LISTTYPE], BSP_CURV3);
    }
}

TEST_F(BsplineInterpolation, GridColumnsAndGridSubdivision) {
  // A 3 x 4 grid of points (c, r, r c).
  std::vector<Words> rows;
  for (int r = 1; r <= 3; ++r) {
    std::vector<float> xs;
    for (int c = 1; c <= 4; ++c) xs.insert(xs.end(), {float(c), float(r), float(r * c)});
    rows.push_back(point_list(POLYL3, PDATA, 12, xs));
  }
  const Words grid = node_list(SURFACE, 99, rows);
  Words s(static_cast<std::size_t>(interpolated_columns_words(grid.data())), 0);
  ASSERT_EQ(interpolate_grid_columns(grid.data(), s.data()), 1);
  EXPECT_EQ(static_cast<std::size_t>(rec_totlen(s.data())), s.size());
  EXPECT_EQ(grid_row_count(s.data()), 4);  // one row a column
  EXPECT_EQ(grid_row_length(s.data()), 7);  // 3 points, clamped
  EXPECT_EQ(rec_listtype(grid_row(s.data(), 1)), BSP_CTRL3);
  EXPECT_EQ(rec_subtype(grid_row(s.data(), 1)), CONTROL);
  EXPECT_TRUE(is_grid_surface(s.data()));
  Words flat = node_list(SURFACE, 99, {point_list(POLYL2, PDATA, 12, {0, 0, 1, 1})});
  EXPECT_EQ(interpolate_grid_columns(flat.data(), s.data()), 0);

  // Subdividing once each way doubles the spans: 5 x 6 -> 7 x 9 points.
  std::vector<Words> brows;
  for (int r = 1; r <= 5; ++r) {
    std::vector<float> xs;
    for (int c = 1; c <= 6; ++c) xs.insert(xs.end(), {float(c), float(r), float((r * c) % 3)});
    brows.push_back(point_list(BSP_CTRL3, CONTROL, 12, xs));
  }
  const Words bsp = node_list(SURFACE, 99, brows);
  Words sub(static_cast<std::size_t>(subdivided_grid_words(bsp.data(), 1, 1)), 0);
  ASSERT_EQ(subdivide_bspline_grid(bsp.data(), 1, 1, sub.data()), 1);
  EXPECT_EQ(grid_row_count(sub.data()), 7);
  EXPECT_EQ(grid_row_length(sub.data()), 9);
  EXPECT_EQ(static_cast<std::size_t>(rec_totlen(sub.data())), sub.size());
  EXPECT_EQ(subdivide_bspline_grid(grid.data(), 1, 1, sub.data()), 0);  // not B-spline
}

}  // namespace surfaces_bspline_interpolation_test
