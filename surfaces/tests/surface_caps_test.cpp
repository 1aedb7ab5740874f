// End caps of tubes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/grid.h"
#include "core/point_chain.h"
#include "surfaces/surface_reshape.h"
#include "surfaces/tests/grid_fixture.h"

namespace surfaces_surface_caps_test {

namespace {

// Row r of a closed B-spline circle of 8 points (points 1-3 repeated) at
// height r, radius 2, centred on (1, 1).
void bspline_ring(int r, int c, float p[3]) {
  const double a = 2 * M_PI * ((c - 1) % 8) / 8;
  p[0] = float(1 + 2 * std::cos(a)), p[1] = float(1 + 2 * std::sin(a)), p[2] = float(r);
}

// A closed Bezier row of 4 arcs of 4 points each, the last on the first.
void bezier_ring(int r, int c, float p[3]) {
  const double a = 2 * M_PI * ((c - 1) / 4 + ((c - 1) % 4) / 3.0) / 4;
  p[0] = float(2 * std::cos(a)), p[1] = float(2 * std::sin(a)), p[2] = float(r);
}

float coord(const Words& s, int r, int j, int k) { return word_float(get_surface_control_point(s.data(), r, j)[k]); }

}  // namespace

TEST(SurfaceCaps, ABsplineCylinderGetsThreeCentreRowsAtEachEnd) {
  const Words s = grid_surface(BSP_CTRL3, 8, 11, bspline_ring);
  Words out;
  ASSERT_EQ(cap_bspline_surface_ends(s.data(), &out), 1);
  ASSERT_EQ(grid_row_count(out.data()), 14);
  for (int r : {1, 2, 3, 12, 13, 14})
    for (int j = 1; j <= 11; ++j) {
      EXPECT_NEAR(coord(out, r, j, 0), 1, 1e-6) << r;
      EXPECT_NEAR(coord(out, r, j, 1), 1, 1e-6) << r;
      EXPECT_FLOAT_EQ(coord(out, r, j, 2), r <= 3 ? 1.0f : 8.0f);
    }
  for (int r = 4; r <= 11; ++r) EXPECT_FLOAT_EQ(coord(out, r, 1, 2), float(r - 3));
}

TEST(SurfaceCaps, ABezierTubeGetsAFanPatchRowAtEachEnd) {
  const Words s = grid_surface(BEZ_CTRL3, 8, 16, bezier_ring);
  Words out;
  ASSERT_EQ(cap_bezier_surface_ends(s.data(), &out), 1);
  ASSERT_EQ(grid_row_count(out.data()), 16);
  for (int j = 1; j <= 16; ++j)
    for (int k = 0; k < 2; ++k) {
      const float e = coord(out, 5, j, k);
      EXPECT_NEAR(coord(out, 1, j, k), 0, 1e-6);
      EXPECT_NEAR(coord(out, 2, j, k), e / 3, 1e-6);
      EXPECT_NEAR(coord(out, 3, j, k), 2 * e / 3, 1e-6);
      EXPECT_NEAR(coord(out, 4, j, k), e, 1e-6);
      EXPECT_NEAR(coord(out, 16, j, k), 0, 1e-6);
    }
}

TEST(SurfaceCaps, OnlyTubesAreCapped) {
  const struct {
    const char* what;
    Words s;
    bool bspline;
    int result, rows;
  } cases[] = {
      {"sheet", grid_surface(BSP_CTRL3, 8, 6, [](int r, int c, float p[3]) { p[0] = float(c), p[1] = float(r), p[2] = 0; }),
       true, 0, 8},
      {"torus",
       grid_surface(BSP_CTRL3, 11, 11,
                    [](int r, int c, float p[3]) {
                      const double u = 2 * M_PI * ((c - 1) % 8) / 8, v = 2 * M_PI * ((r - 1) % 8) / 8;
                      p[0] = float((4 + std::cos(u)) * std::cos(v)), p[1] = float((4 + std::cos(u)) * std::sin(v));
                      p[2] = float(std::sin(u));
                    }),
       true, 0, 11},
      {"Bezier rows to the B-spline cap", grid_surface(BEZ_CTRL3, 8, 16, bezier_ring), true, 0, 8},
      {"one end already a point",
       grid_surface(BSP_CTRL3, 8, 11,
                    [](int r, int c, float p[3]) {
                      bspline_ring(r, c, p);
                      if (r == 1) p[0] = 1, p[1] = 1;
                    }),
       true, 1, 11},
  };
  for (const auto& c : cases) {
    Words out;
    EXPECT_EQ(c.bspline ? cap_bspline_surface_ends(c.s.data(), &out) : cap_bezier_surface_ends(c.s.data(), &out), c.result)
        << c.what;
    EXPECT_EQ(grid_row_count(out.data()), c.rows) << c.what;
  }
}

TEST(SurfaceCaps, AllPointsEqual) {
  EXPECT_EQ(chain3d_all_points_equal(point_list(POLYL3, PDATA, 12, {}).data()), 1);
  EXPECT_EQ(chain3d_all_points_equal(point_list(POLYL3, PDATA, 12, {1, 2, 3}).data()), 1);
  EXPECT_EQ(chain3d_all_points_equal(point_list(POLYL3, PDATA, 12, {1, 2, 3, 1.0005f, 2, 3}).data()), 1);
  EXPECT_EQ(chain3d_all_points_equal(point_list(POLYL3, PDATA, 12, {1, 2, 3, 1, 2, 3.01f}).data()), 0);
}

}  // namespace surfaces_surface_caps_test
