#include "surfaces/surfaces_init.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/core_hooks.h"
#include "core/grid.h"
#include "core/records.h"
#include "core/transform.h"
#include "curves/bezier_basis.h"
#include "surfaces/bspline_basis.h"
#include "surfaces/bspline_wireframe.h"
#include "surfaces/bspline_interpolation.h"
#include "surfaces/isocurve.h"
#include "surfaces/trim_curves.h"
#include "curves/bezier_joints.h"
#include "curves/curves_init.h"
#include "surfaces/bspline_to_bezier.h"

namespace surfaces_surfaces_init_test {

namespace {

class SurfacesInit : public ::testing::Test {
 protected:
  void SetUp() override { reset_all(); }
  void TearDown() override { reset_all(); }
  static void reset_all() {
    bezier_basis_tables_reset();
    bspline_basis_tables_reset();
    core_hooks_reset();
  }
};

}  // namespace

TEST_F(SurfacesInit, FillsTheBasisTables) {
  ASSERT_EQ(bernstein_table(0, 1024), 0.0f);
  ASSERT_EQ(bspline_basis_table(2, 0), 0.0f);
  surfaces_init();
  EXPECT_EQ(bernstein_table(3, 0), 1.0f);
  EXPECT_EQ(bernstein_table(0, 1024), 1.0f);
  EXPECT_FLOAT_EQ(bernstein_table(1, 512), 0.375f);
  EXPECT_FLOAT_EQ(bspline_basis_table(1, 0), 1.0f / 6);
  EXPECT_FLOAT_EQ(bspline_basis_table(2, 0), 4.0f / 6);
  EXPECT_FLOAT_EQ(bspline_basis_table(0, 1024), 1.0f / 6);
}

TEST_F(SurfacesInit, InstallsTheCurveAndSurfaceServices) {
  surfaces_init();
  EXPECT_EQ(core_hooks().tessellate_bezier_curve_3d, &tessellate_bezier_curve_3d);
  EXPECT_EQ(core_hooks().tessellate_bspline_curve_3d, &tessellate_bspline_curve_3d);
  EXPECT_EQ(core_hooks().bspline_surface_wireframe, &bspline_surface_wireframe);
  EXPECT_EQ(core_hooks().trim_curve_to_3d, &trim_curve_to_3d);
  EXPECT_EQ(core_hooks().bspline_surface_isocurve, &bspline_surface_isocurve);
  EXPECT_EQ(core_hooks().bspline_surface_from_rows, &bspline_surface_from_rows);
  EXPECT_EQ(core_hooks().bspline_curve_to_bezier_2d, &bspline_curve_to_bezier_2d);
}

TEST_F(SurfacesInit, CurvesAreCutThroughTheInstalledCrossings) {
  surfaces_init();
  // A straight Bezier segment along x, crossed by a vertical at x = 4.
  std::vector<int32_t> line(12, 0), cutter(12, 0);
  init_record(line.data(), BEZ_CURV2, PDATA);
  init_record(cutter.data(), POLYL2, PDATA);
  for (float v : {0.0f, 0.0f, 10.0f / 3, 0.0f, 20.0f / 3, 0.0f, 10.0f, 0.0f}) line.push_back(float_word(v));
  for (float v : {4.0f, -1.0f, 4.0f, 1.0f}) cutter.push_back(float_word(v));
  line[W_DATALEN] = 8;
  cutter[W_DATALEN] = 4;
  std::vector<int32_t> pieces;
  ASSERT_EQ(split_curve_at_intersections_2d(line.data(), cutter.data(), &pieces), 2);
  const int32_t* first = pieces.data() + rec_headlen(pieces.data());
  ASSERT_EQ(rec_datalen(first), 8);
  EXPECT_NEAR(word_float(first[rec_headlen(first) + 6]), 4, 0.01);
}

namespace {

// A flat B-spline grid of `rows` rows of `cols` points (c, r, 0) in a group,
// with room behind it for the refitted surface.
std::vector<int32_t> flat_bspline_group(int rows, int cols) {
  std::vector<int32_t> g(99, 0);
  init_record(g.data(), NODE, GROUP);
  std::vector<int32_t> s(99, 0);
  init_record(s.data(), NODE, SURFACE);
  for (int r = 1; r <= rows; ++r) {
    std::vector<int32_t> row(12 + 3 * cols, 0);
    init_record(row.data(), BSP_CTRL3, CONTROL);
    for (int c = 1; c <= cols; ++c) {
      row[12 + 3 * (c - 1)] = float_word(static_cast<float>(c));
      row[13 + 3 * (c - 1)] = float_word(static_cast<float>(r));
    }
    row[W_DATALEN] = 3 * cols;
    s.insert(s.end(), row.begin(), row.end());
  }
  s[W_DATALEN] = static_cast<int32_t>(s.size()) - 99;
  g.insert(g.end(), s.begin(), s.end());
  g[W_DATALEN] = static_cast<int32_t>(s.size());
  g.resize(g.size() + 4000, 0);
  return g;
}

}  // namespace

TEST_F(SurfacesInit, WrappedBsplineSurfaceIsRefittedOnTheCylinder) {
  surfaces_init();
  std::vector<int32_t> g = flat_bspline_group(6, 12);
  ASSERT_EQ(bend_record_around_cylinder(g.data(), 40, 0.5f), 1);
  const int32_t* w = g.data() + 99;
  EXPECT_EQ(rec_totlen(g.data()), 99 + rec_totlen(w));  // the group follows the new size
  // Iso-curves at the 3 span starts and the last span's end, interpolated
  // and clamped across them: 4 + 4 rows of 12 points.
  ASSERT_EQ(grid_row_count(w), 8);
  ASSERT_EQ(grid_row_length(w), 12);
  EXPECT_EQ(rec_subtype(w), SURFACE);
  // Its points lie near the cylinder about (0, y, -R), y kept.
  const double radius = 40 / 6.283185308;
  for (float u : {0.0f, 2.5f, 5.0f})
    for (float v : {0.0f, 4.5f, 9.0f}) {
      float p[3];
      ASSERT_EQ(bspline_grid_point_at(w, u, v, p), 1);
      EXPECT_NEAR(std::hypot(p[0], p[2] + radius), radius, 0.05) << u << " " << v;
      if (u != 2.5f) {
        EXPECT_NEAR(p[1], u == 0 ? 2 : 5, 1e-3) << u << " " << v;
      }
    }
}

// A surface of more rows than columns: the refit's transpose gets the room its
// columns need.
TEST_F(SurfacesInit, WrappedTallBsplineSurfaceKeepsItsColumns) {
  surfaces_init();
  std::vector<int32_t> g = flat_bspline_group(12, 4);
  ASSERT_EQ(bend_record_around_cylinder(g.data(), 40, 0.5f), 1);
  const int32_t* w = g.data() + 99;
  EXPECT_EQ(rec_totlen(g.data()), 99 + rec_totlen(w));
  EXPECT_EQ(grid_row_length(w), 4);
  EXPECT_GT(grid_row_count(w), 4);
}

}  // namespace surfaces_surfaces_init_test
