#include "curves/surface_offset.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "core/geometry.h"
#include "core/grid.h"
#include "curves/bezier_surface_shape.h"
#include "curves/tests/bezier_grid_fixture.h"
#include "curves/tests/curve_test_util.h"

namespace curves_surface_offset_test {

using P3 = std::array<float, 3>;

// A Bezier-form arc of radius r from angle a0, `arcs` quarter arcs: point k
// (1-based, 4 a quarter) of the chain.
P3 arc_point(float r, int k, float z) {
  const double kk = 4.0 / 3 * std::tan(M_PI / 8);
  const int q = (k - 1) / 4, m = (k - 1) % 4;
  const double a = q * M_PI / 2, b = a + M_PI / 2;
  double x = 0, y = 0;
  switch (m) {
    case 0: x = std::cos(a), y = std::sin(a); break;
    case 1: x = std::cos(a) - kk * std::sin(a), y = std::sin(a) + kk * std::cos(a); break;
    case 2: x = std::cos(b) + kk * std::sin(b), y = std::sin(b) - kk * std::cos(b); break;
    default: x = std::cos(b), y = std::sin(b); break;
  }
  return {float(r * x), float(r * y), z};
}

// Rows of `arcs` quarter arcs of radius r at heights 0..3: one patch row.
Words arc_sheet(float r, int arcs) {
  return bezier_grid(4, 4 * arcs, [r](int i, int j) { return arc_point(r, j, float(i - 1)); });
}

Words flat_patch() {
  return bezier_grid(4, 4, [](int i, int j) { return P3{float(j - 1), float(i - 1), 0}; });
}

float dist(const P3& a, const P3& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

TEST(SurfaceNormals, FlatPatchGivesThePlaneNormalAndFactorOne) {
  const Words s = flat_patch();
  for (const auto& [i, j] : {std::pair{1, 1}, {1, 4}, {4, 1}, {4, 4}}) {
    float n[3], k = 0;
    surface_normal_at_control_point(s.data(), i, j, n, &k, 4, 4, 1, 1);
    EXPECT_FLOAT_EQ(k, 1) << i << "," << j;
    EXPECT_NEAR(n[2], 1, 1e-6);
    EXPECT_NEAR(std::hypot(n[0], n[1]), 0, 1e-6);
  }
}

TEST(SurfaceNormals, APoleTakesItsTangentOnePatchAlong) {
  // Row 1 collapsed to the origin; the rows fan out in the plane z = 0.
  const Words s = bezier_grid(8, 4, [](int i, int j) {
    return P3{float(i - 1), float(i - 1) * float(j - 1) * 0.5f, 0};
  });
  float n[3], k = 0;
  surface_normal_at_control_point(s.data(), 1, 1, n, &k, 8, 4, 1, 1);
  EXPECT_FLOAT_EQ(k, 1);
  EXPECT_NEAR(n[0], 0, 1e-6);
  EXPECT_NEAR(n[1], 0, 1e-6);
  EXPECT_NEAR(std::fabs(n[2]), 1, 1e-6);
}

TEST(SurfaceNormals, AKinkAcrossTheRowsGivesTheMitreFactor) {
  for (double deg : {20.0, 60.0, 90.0}) {
    const double t = deg * M_PI / 180;
    const Words s = bezier_grid(8, 4, [t](int i, int j) {
      if (i <= 4) return P3{float(j - 1), float(i - 1), 0};
      return P3{float(j - 1), float(3 + (i - 5) * std::cos(t)), float((i - 5) * std::sin(t))};
    });
    float n[3], k = 0;
    surface_normal_at_control_point(s.data(), 5, 2, n, &k, 8, 4, 1, 1);
    EXPECT_NEAR(k, 1 / std::cos(t / 2), 1e-4) << deg;
    // The normal bisects the two patch normals.
    EXPECT_NEAR(n[0], 0, 1e-5);
    EXPECT_NEAR(n[1], -std::sin(t / 2), 1e-4);
    EXPECT_NEAR(n[2], std::cos(t / 2), 1e-4);
  }
}

TEST(SurfaceOffset, FlatPatchMovesEveryPointByTheDistance) {
  const Words s = flat_patch();
  Words o;
  ASSERT_EQ(offset_bezier_surface(s.data(), &o, 2.5f, false, 3), 1);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) {
      const P3 a = grid_point(s, i, j), b = grid_point(o, i, j);
      EXPECT_FLOAT_EQ(b[0], a[0]);
      EXPECT_FLOAT_EQ(b[1], a[1]);
      EXPECT_FLOAT_EQ(b[2], -2.5f);
    }
}

TEST(SurfaceOffset, ArcHandlesScaleWithTheRadius) {
  const float r = 10, d = 2;
  const Words s = arc_sheet(r, 2);
  Words o;
  ASSERT_EQ(offset_bezier_surface(s.data(), &o, -d, false, 3), 1);
  for (int i = 1; i <= 4; ++i) {
    for (int j : {1, 4, 5, 8}) {
      const P3 p = grid_point(o, i, j);
      EXPECT_NEAR(std::hypot(p[0], p[1]), r + d, 1e-4) << i << "," << j;
    }
    for (const auto& [corner, handle] : {std::pair{1, 2}, {4, 3}, {5, 6}, {8, 7}}) {
      const float in = dist(grid_point(s, i, corner), grid_point(s, i, handle));
      const float out = dist(grid_point(o, i, corner), grid_point(o, i, handle));
      EXPECT_NEAR(out / in, (r + d) / r, 1e-4) << i << "," << handle;
    }
  }
}

TEST(SurfaceOffset, TwelveRowsAlwaysTakeTheDirectWay) {
  const Words s = bezier_grid(12, 4, [](int i, int j) {
    return P3{float(j - 1), float(i - 1), float(((i - 1) / 4) % 2)};
  });
  Words direct, other;
  ASSERT_EQ(offset_bezier_surface(s.data(), &direct, 1, false, 3), 1);
  ASSERT_EQ(offset_bezier_surface(s.data(), &other, 1, false, 2), 1);
  EXPECT_EQ(direct, other);
}

TEST(SurfaceOffset, ATubeSeamIsWrittenToBothColumns) {
  const float r = 5;
  const Words s = arc_sheet(r, 4);
  ASSERT_EQ(bezier_surface_closed_u(s.data()), 2);
  Words o;
  ASSERT_EQ(offset_bezier_surface(s.data(), &o, -1, false, 3), 1);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(grid_point(o, i, 1), grid_point(o, i, 16));
    const P3 p = grid_point(o, i, 1);
    EXPECT_NEAR(std::hypot(p[0], p[1]), r + 1, 1e-4);
    // The handles on both sides of the seam scale alike.
    EXPECT_NEAR(dist(grid_point(o, i, 1), grid_point(o, i, 2)), dist(grid_point(o, i, 16), grid_point(o, i, 15)),
                1e-4);
  }
  EXPECT_EQ(bezier_surface_closed_u(o.data()), 2);
}

TEST(SurfaceOffset, ADegenerateSinglePatchKeepsItsHandles) {
  // All corners on one point: the input edge is zero, the ratio 1.
  const Words s = bezier_grid(4, 4, [](int, int) { return P3{1, 2, 3}; });
  Words o;
  ASSERT_EQ(offset_bezier_surface(s.data(), &o, 1, false, 3), 1);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j)
      for (float c : grid_point(o, i, j)) EXPECT_TRUE(std::isfinite(c));
}

TEST(ChainInterpolation, AStraightEvenChainConvergesInOneSweep) {
  const Words chain = curve_record(POLYL3, {0, 0, 0, 1, 1, 0, 2, 2, 0, 3, 3, 0, 4, 4, 0});
  Words out;
  EXPECT_EQ(interpolate_chain_bspline(chain.data(), &out), 1);
  EXPECT_EQ(rec_listtype(out.data()), BSP_CURV3);
  EXPECT_EQ(rec_datalen(out.data()), 3 * 9);
}

TEST(ChainInterpolation, ADoubledPointStaysACornerAndTheRestIsInterpolated) {
  const Words chain =
      curve_record(POLYL3, {0, 0, 0, 1, 0, 0, 2, 0, 0, 2, 0, 0, 3, 1, 0, 4, 3, 0, 5, 3, 0, 6, 1, 0});
  Words out;
  ASSERT_GT(interpolate_chain_bspline(chain.data(), &out), 1);
  // Data point j belongs to control point j + 2.
  EXPECT_EQ(point_of(out, 5, 3), (P3{2, 0, 0}));
  EXPECT_EQ(point_of(out, 6, 3), (P3{2, 0, 0}));
  for (int j : {6, 7}) {
    const P3 a = point_of(out, j + 1, 3), b = point_of(out, j + 2, 3), c = point_of(out, j + 3, 3);
    const P3 q = point_of(chain, j, 3);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR((a[k] + 4 * b[k] + c[k]) / 6, q[k], 0.002) << j;
  }
}

TEST(ChainInterpolation, AClosedChainEndsWithItsFirstThreePoints) {
  const Words chain = curve_record(POLYG3, {0, 0, 0, 4, 0, 0, 4, 3, 0, 1, 4, 0, -1, 2, 0});
  Words out;
  ASSERT_GT(interpolate_chain_bspline(chain.data(), &out), 0);
  const int n = rec_datalen(out.data()) / 3;
  ASSERT_EQ(n, 8);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(point_of(out, k, 3), point_of(out, n - 3 + k, 3));
  for (int j = 1; j <= 5; ++j) {
    // Q(j) belongs to C(j + 1), its neighbours C(j) and C(j + 2).
    const P3 a = point_of(out, j, 3), b = point_of(out, j + 1, 3), c = point_of(out, j + 2, 3);
    const P3 q = point_of(chain, j, 3);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR((a[k] + 4 * b[k] + c[k]) / 6, q[k], 0.002) << j;
  }
}

TEST(SideWalls, AFlatOpenPatchGetsOneWallOfSixteenStraightRows) {
  const Words s = flat_patch();
  Words o;
  offset_bezier_surface(s.data(), &o, 1, false, 3);
  const auto walls = offset_surface_side_walls(s.data(), o.data());
  ASSERT_EQ(walls.size(), 1u);
  const Words& w = walls[0];
  EXPECT_EQ(rec_subtype(w.data()), JOINSURF);
  Words coloured = w;
  set_record_colour_code(coloured.data(), 15);
  EXPECT_EQ(get_record_colour_code(w.data()), get_record_colour_code(coloured.data()));
  ASSERT_EQ(grid_row_count(w.data()), 16);
  for (int r = 1; r <= 16; ++r) {
    const P3 a = grid_point(w, r, 1), b = grid_point(w, r, 4), m = grid_point(w, r, 2);
    EXPECT_FLOAT_EQ(b[2], -1);
    EXPECT_FLOAT_EQ(a[2], 0);
    EXPECT_NEAR(m[2], -1.0f / 3, 1e-6);
  }
}

TEST(SideWalls, ATubeGetsTwoAndAClosedSurfaceNone) {
  const Words tube = arc_sheet(5, 4);
  Words o;
  offset_bezier_surface(tube.data(), &o, 1, false, 3);
  const auto walls = offset_surface_side_walls(tube.data(), o.data());
  ASSERT_EQ(walls.size(), 2u);
  EXPECT_EQ(grid_row_count(walls[0].data()), 16);
  EXPECT_EQ(grid_point(walls[1], 1, 1), grid_point(tube, 4, 1));

  const Words torus = bezier_grid(8, 8, [](int i, int j) {
    const double u = (j - 1) / 7.0 * 2 * M_PI, v = (i - 1) / 7.0 * 2 * M_PI;
    return P3{float((3 + std::cos(v)) * std::cos(u)), float((3 + std::cos(v)) * std::sin(u)), float(std::sin(v))};
  });
  ASSERT_EQ(bezier_surface_closed_u(torus.data()), 2);
  ASSERT_EQ(bezier_surface_closed_v(torus.data()), 2);
  EXPECT_TRUE(offset_surface_side_walls(torus.data(), torus.data()).empty());
}

}  // namespace curves_surface_offset_test
