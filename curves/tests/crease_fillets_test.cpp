#include "curves/crease_fillets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/grid.h"
#include "curves/tests/bezier_grid_fixture.h"
#include "curves/tests/curve_test_util.h"

namespace curves_crease_fillets_test {

using P3 = std::array<float, 3>;

class CornerFillet : public BasisTables {};

// Two straight legs into the corner (0, 0): the first along +x from (-3, 0),
// the second along -y from (0, 3).
Words first_leg() { return curve_record(BEZ_CURV2, {-3, 0, -2, 0, -1, 0, 0, 0}); }
Words second_leg() { return curve_record(BEZ_CURV2, {0, 3, 0, 2, 0, 1, 0, 0}); }

TEST_F(CornerFillet, ARightAngleOfRadiusOneGivesAQuarterArc) {
  Words a = first_leg(), b = second_leg(), arc;
  ASSERT_EQ(fillet_corner_2d(a.data(), b.data(), 1, &arc), 1);
  EXPECT_NEAR(point_of(a, 4, 2)[0], -1, 1e-5);
  EXPECT_NEAR(point_of(b, 4, 2)[1], 1, 1e-5);
  // Each leg keeps its start, its point 3 at two thirds of its new length.
  EXPECT_EQ(point_of(a, 1, 2), (P3{-3, 0, 0}));
  EXPECT_NEAR(point_of(a, 3, 2)[0], -3 + 4.0f / 3, 1e-5);
  EXPECT_NEAR(point_of(b, 3, 2)[1], 3 - 4.0f / 3, 1e-5);
  // The arc about (-1, 1) from (-1, 0) to (0, 1), its middle on the circle.
  EXPECT_NEAR(point_of(arc, 1, 2)[0], -1, 1e-5);
  EXPECT_NEAR(point_of(arc, 4, 2)[1], 1, 1e-5);
  const auto p0 = point_of(arc, 1, 2), p1 = point_of(arc, 2, 2), p2 = point_of(arc, 3, 2), p3 = point_of(arc, 4, 2);
  const double mx = (p0[0] + 3 * p1[0] + 3 * p2[0] + p3[0]) / 8, my = (p0[1] + 3 * p1[1] + 3 * p2[1] + p3[1]) / 8;
  EXPECT_NEAR(std::hypot(mx + 1, my - 1), 1, 1e-3);
}

TEST_F(CornerFillet, AZeroLegOrFoldingLegsAreRefused) {
  Words a = curve_record(BEZ_CURV2, {-3, 0, -2, 0, 0, 0, 0, 0}), b = second_leg(), arc;
  EXPECT_EQ(fillet_corner_2d(a.data(), b.data(), 1, &arc), 0);
  EXPECT_EQ(Words(arc.begin(), arc.begin() + rec_totlen(b.data())), b);
  Words c = first_leg(), d = curve_record(BEZ_CURV2, {-5, 0, -4, 0, -3, 0, 0, 0});
  EXPECT_EQ(fillet_corner_2d(c.data(), d.data(), 1, &arc), 0);
  EXPECT_EQ(point_of(c, 4, 2), (P3{0, 0, 0}));
}

TEST_F(CornerFillet, CurvesOnStraightLegsMeetTheCornerFillet) {
  Words a = first_leg(), b = second_leg(), arc;
  Words c = first_leg(), d = second_leg(), arc2;
  ASSERT_EQ(fillet_corner_2d(a.data(), b.data(), 1, &arc), 1);
  float u1 = 0, u2 = 0;
  ASSERT_EQ(fillet_curves_2d(c.data(), d.data(), 1, &arc2, &u1, &u2), 1);
  EXPECT_NEAR(u1, 2.0f / 3, 1e-4);
  for (int k : {1, 4}) {
    EXPECT_NEAR(point_of(arc, k, 2)[0], point_of(arc2, k, 2)[0], 1e-4);
    EXPECT_NEAR(point_of(arc, k, 2)[1], point_of(arc2, k, 2)[1], 1e-4);
  }
  EXPECT_NEAR(point_of(c, 4, 2)[0], -1, 1e-4);
  EXPECT_NEAR(point_of(d, 4, 2)[1], 1, 1e-4);
}

TEST_F(CornerFillet, ATiltedRightAngleIsFilletedInItsPlane) {
  // The corner of the XY example turned about the x axis by 30 degrees.
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  auto tilt = [&](float x, float y) { return std::vector<float>{x, float(y * c), float(y * s)}; };
  std::vector<float> f, g;
  for (float x : {-3.0f, -2.0f, -1.0f, 0.0f}) for (float v : tilt(x, 0)) f.push_back(v);
  for (float y : {3.0f, 2.0f, 1.0f, 0.0f}) for (float v : tilt(0, y)) g.push_back(v);
  Words a = curve_record(BEZ_CURV3, f), b = curve_record(BEZ_CURV3, g), arc;
  ASSERT_EQ(fillet_corner_3d(a.data(), b.data(), 1, &arc, 1, 1), 1);
  const P3 q1 = point_of(a, 4, 3), q2 = point_of(b, 4, 3);
  EXPECT_NEAR(q1[0], -1, 1e-4);
  EXPECT_NEAR(std::hypot(q1[1], q1[2]), 0, 1e-4);
  EXPECT_NEAR(q2[1], c, 1e-4);
  EXPECT_NEAR(q2[2], s, 1e-4);
  EXPECT_EQ(point_of(arc, 1, 3), q1);
  EXPECT_EQ(point_of(arc, 4, 3), q2);
}

TEST_F(CornerFillet, AChainInThePlaneStaysAtOneHeight) {
  Words chain = curve_record(POLYL3, {0, 0, 2, 1, 0, 2, 1, 1, 2, 3, 2, 2, 0, 4, 2});
  Words flat;
  float a2 = 0, a1 = 0;
  curve_to_plane_2d(chain.data(), &flat, &a2, &a1);
  const float z = point_of(chain, 1, 3)[2];
  for (int k = 2; k <= 5; ++k) EXPECT_NEAR(point_of(chain, k, 3)[2], z, 1e-5);
  EXPECT_EQ(rec_datalen(flat.data()), 10);
  plane_2d_to_curve(flat.data(), chain.data(), a2, a1);
  EXPECT_NEAR(point_of(chain, 4, 3)[0], 3, 1e-5);
  EXPECT_NEAR(point_of(chain, 4, 3)[2], 2, 1e-5);
}

// A strip of 4 points a row folded at the patch-row boundaries listed: each
// patch row runs straight, turning by 90 degrees at a crease (in y, z).
Words folded_strip(int patch_rows, const std::vector<int>& creases) {
  std::vector<std::array<double, 2>> corner{{0, 0}};
  std::array<double, 2> dir{1, 0};
  std::vector<std::array<double, 2>> dirs;
  for (int p = 1; p <= patch_rows; ++p) {
    dirs.push_back(dir);
    corner.push_back({corner.back()[0] + 3 * dir[0], corner.back()[1] + 3 * dir[1]});
    for (int c : creases)
      if (c == p) dir = {-dir[1], dir[0]};
  }
  return bezier_grid(4 * patch_rows, 4, [&](int i, int j) {
    const int p = (i - 1) / 4, k = (i - 1) % 4;
    const auto& a = corner[std::size_t(p)];
    const auto& d = dirs[std::size_t(p)];
    return P3{float(j - 1), float(a[0] + k * d[0]), float(a[1] + k * d[1])};
  });
}

TEST_F(CornerFillet, AGridWithoutCreasesIsCopied) {
  const Words s = folded_strip(3, {});
  Words out;
  int counter = 0;
  EXPECT_EQ(fillet_surface_creases(s.data(), 1, &out, &counter, 0), 1);
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(out, s);
}

TEST_F(CornerFillet, TwoCreasesAreBothFilleted) {
  const Words s = folded_strip(3, {1, 2});
  Words out;
  int counter = 0;
  ASSERT_EQ(fillet_surface_creases(s.data(), 1, &out, &counter, 0), 1);
  EXPECT_EQ(counter, 2);
  ASSERT_EQ(grid_row_count(out.data()), 20);
  // The first crease's arc in rows 5..8, the second's (shifted by 4) in 13..16.
  for (int j = 1; j <= 4; ++j) {
    EXPECT_NEAR(grid_point(out, 5, j)[1], 2, 1e-4);
    EXPECT_NEAR(grid_point(out, 8, j)[2], 1, 1e-4);
    EXPECT_NEAR(grid_point(out, 13, j)[1], 3, 1e-4);
    EXPECT_NEAR(grid_point(out, 13, j)[2], 2, 1e-4);
    EXPECT_NEAR(grid_point(out, 16, j)[1], 2, 1e-4);
    EXPECT_NEAR(grid_point(out, 16, j)[2], 3, 1e-4);
  }
}

TEST_F(CornerFillet, AnLSurfaceGetsACircularFilletAtNinetyAndOneHundredTwentyDegrees) {
  // A floor (z = 0, y from 0 to 6) and a wall from its edge at the interior
  // angle alpha, two patch rows each; the fillet of radius 1 lies on the
  // circle tangent to both.
  for (double alpha_deg : {90.0, 120.0}) {
    const double alpha = alpha_deg * M_PI / 180;
    const double wy = -std::cos(alpha), wz = std::sin(alpha);  // the wall's direction from the edge
    const Words s = bezier_grid(16, 4, [&](int i, int j) {
      const int p = (i - 1) / 4, k = (i - 1) % 4;
      const double t = 3 * p + k;  // 0 .. 12 along the rows' profile
      if (t <= 6) return P3{float(j - 1), float(t), 0};
      return P3{float(j - 1), float(6 + (t - 6) * wy), float((t - 6) * wz)};
    });
    Words out;
    int counter = 0;
    ASSERT_EQ(fillet_surface_creases(s.data(), 1, &out, &counter, 0), 1) << alpha_deg;
    EXPECT_EQ(counter, 1);
    ASSERT_EQ(grid_row_count(out.data()), 20);
    // The centre on the bisector, 1 / sin(alpha / 2) from the edge (0, 6, 0).
    const double by = -1 + wy, bz = wz, bl = std::hypot(by, bz);
    const double cy = 6 + by / bl / std::sin(alpha / 2), cz = bz / bl / std::sin(alpha / 2);
    double worst = 0;
    for (int j = 1; j <= 4; ++j) {
      std::array<double, 2> q[4];
      for (int k = 0; k < 4; ++k) {
        const P3 p = grid_point(out, 9 + k, j);
        q[k] = {p[1], p[2]};
      }
      for (int n = 0; n <= 16; ++n) {
        const double t = n / 16.0, u = 1 - t;
        const double w[4] = {u * u * u, 3 * t * u * u, 3 * t * t * u, t * t * t};
        double y = 0, z = 0;
        for (int k = 0; k < 4; ++k) y += w[k] * q[k][0], z += w[k] * q[k][1];
        worst = std::max(worst, std::fabs(std::hypot(y - cy, z - cz) - 1));
      }
    }
    EXPECT_LT(worst, 0.01) << alpha_deg;
    // The tangent point on the floor 1 / tan(alpha / 2) before the edge.
    EXPECT_NEAR(grid_point(out, 9, 2)[1], 6 - 1 / std::tan(alpha / 2), 1e-3) << alpha_deg;
  }
}

TEST_F(CornerFillet, ARadiusTooLargeKeepsTheCrease) {
  const Words s = folded_strip(2, {1});
  Words out;
  int counter = 0;
  EXPECT_EQ(fillet_surface_creases(s.data(), 10, &out, &counter, 1), 0);
  EXPECT_EQ(counter, 1);
  ASSERT_EQ(grid_row_count(out.data()), 12);
  for (int r = 5; r <= 8; ++r) EXPECT_EQ(grid_point(out, r, 2), grid_point(s, 4, 2));
}

TEST_F(CornerFillet, CollapsedPatchRowsGo) {
  Words s = bezier_grid(12, 4, [](int i, int j) {
    if (i >= 5 && i <= 8) return P3{float(j - 1), 3, 0};
    return P3{float(j - 1), float(i <= 4 ? i - 1 : i - 6), 0};
  });
  surface_remove_collapsed_rows(&s);
  EXPECT_EQ(grid_row_count(s.data()), 8);
}

}  // namespace curves_crease_fillets_test
