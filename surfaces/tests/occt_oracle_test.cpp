// Uniform cubic B-spline grids checked against an independent implementation,
// OCCT's Geom_BSplineSurface and GeomAPI_IntCS: points of the B-spline and of
// its Bezier form, and the nearest hits of rays.
#include <GeomAPI_IntCS.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Line.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <random>
#include <vector>

#include "core/records.h"
#include "core/tests/record_fixture.h"
#include "curves/grid_surface_eval.h"
#include "surfaces/bspline_basis.h"
#include "surfaces/bspline_to_bezier.h"
#include "surfaces/ray_cast.h"
#include "surfaces/ray_patch.h"
#include "surfaces/tests/grid_fixture.h"
#include "surfaces/trim_curves.h"

namespace surfaces_occt_oracle_test {

namespace {

using OcctOracle = RayCastFixture;

// A random grid of rows x cols points near (c, r, 0), 0-based, and OCCT's
// surface of the same control points: degree 3 both ways, uniform knots of
// multiplicity 1 starting at -3, so both parameter domains are
// [0, rows - 3] x [0, cols - 3].
struct Pair {
  Words grid;
  Handle(Geom_BSplineSurface) occt;
};

Pair random_pair(std::mt19937& random, int rows, int cols) {
  std::uniform_real_distribution<float> jitter(-0.3f, 0.3f), height(-1.0f, 1.0f);
  TColgp_Array2OfPnt poles(1, rows, 1, cols);
  Pair p;
  p.grid = grid_surface(BSP_CTRL3, rows, cols, [&](int r, int c, float q[3]) {
    q[0] = float(c - 1) + jitter(random), q[1] = float(r - 1) + jitter(random), q[2] = height(random);
    poles.SetValue(r, c, gp_Pnt(q[0], q[1], q[2]));
  });
  TColStd_Array1OfReal uk(1, rows + 4), vk(1, cols + 4);
  TColStd_Array1OfInteger um(1, rows + 4), vm(1, cols + 4);
  for (int k = 1; k <= rows + 4; ++k) uk.SetValue(k, k - 4), um.SetValue(k, 1);
  for (int k = 1; k <= cols + 4; ++k) vk.SetValue(k, k - 4), vm.SetValue(k, 1);
  p.occt = new Geom_BSplineSurface(poles, uk, vk, um, vm, 3, 3);
  return p;
}

double distance(const float a[3], const gp_Pnt& b) {
  return std::sqrt(std::pow(a[0] - b.X(), 2) + std::pow(a[1] - b.Y(), 2) + std::pow(a[2] - b.Z(), 2));
}

}  // namespace

TEST_F(OcctOracle, RandomGridsAndTheirBezierFormsAgree) {
  std::mt19937 random(7);
  double worst = 0;
  for (int g = 0; g < 5; ++g) {
    const Pair p = random_pair(random, 6, 6);
    Words bez(bezier_form_words(p.grid.data()), 0);
    ASSERT_EQ(bspline_grid_to_bezier(p.grid.data(), bez.data()), 1);
    // The table evaluation samples whole table steps: parameters k / 1024.
    std::uniform_int_distribution<int> step(0, 3 * 1024);
    for (int s = 0; s < 100; ++s) {
      const double u = step(random) / 1024.0, v = step(random) / 1024.0;
      const gp_Pnt want = p.occt->Value(u, v);
      float ours[3], bezier[3];
      ASSERT_EQ(bspline_grid_point_at(p.grid.data(), static_cast<float>(u), static_cast<float>(v), ours), 1);
      EXPECT_LT(distance(ours, want), 1e-5) << "grid " << g << " at " << u << ", " << v;
      eval_surface_point(bez.data(), static_cast<float>(u), static_cast<float>(v), bezier);
      EXPECT_LT(distance(bezier, want), 1e-5) << "Bezier form of grid " << g << " at " << u << ", " << v;
      worst = std::max({worst, distance(ours, want), distance(bezier, want)});
    }
  }
  RecordProperty("largest_distance", std::to_string(worst));
}

TEST_F(OcctOracle, NearestRayHitsAgreeWithTheIntersection) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> at(1.6f, 3.4f), tilt(-0.3f, 0.3f);
  int compared = 0;
  double worst = 0;
  for (int g = 0; g < 5; ++g) {
    const Pair p = random_pair(random, 6, 6);
    for (int k = 0; k < 20; ++k) {
      // Lines aimed at a point over the middle of the domain, some tilted.
      float dir[3] = {k % 2 ? tilt(random) : 0.0f, k % 2 ? tilt(random) : 0.0f, -1};
      const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + 1);
      for (float& c : dir) c /= len;
      const float aim[3] = {at(random), at(random), 0};
      const float origin[3] = {aim[0] - 10 * dir[0], aim[1] - 10 * dir[1], aim[2] - 10 * dir[2]};
      float hit[3], col = 0, row = 0;
      const int ours = ray_surface_nearest_hit(p.grid.data(), origin, dir, hit, &col, &row, k > 0);
      // OCCT's nearest intersection ahead of the origin.
      const gp_Pnt o(origin[0], origin[1], origin[2]);
      Handle(Geom_Line) line = new Geom_Line(o, gp_Dir(dir[0], dir[1], dir[2]));
      GeomAPI_IntCS cs(line, p.occt);
      ASSERT_TRUE(cs.IsDone());
      double best = 1e300, bu = 0, bv = 0;
      gp_Pnt nearest;
      for (int i = 1; i <= cs.NbPoints(); ++i) {
        double u, v, w;
        cs.Parameters(i, u, v, w);
        if (w > 0 && w < best) best = w, nearest = cs.Point(i), bu = u, bv = v;
      }
      ASSERT_EQ(ours, best < 1e300 ? 1 : 0) << "grid " << g << " ray " << k;
      if (!ours) continue;
      ++compared;
      EXPECT_LT(distance(hit, nearest), 1e-4) << "grid " << g << " ray " << k;
      EXPECT_NEAR(row, bu, 1e-3) << "grid " << g << " ray " << k;
      EXPECT_NEAR(col, bv, 1e-3) << "grid " << g << " ray " << k;
      worst = std::max(worst, distance(hit, nearest));
    }
  }
  EXPECT_GT(compared, 90);
  RecordProperty("compared", compared);
  RecordProperty("largest_distance", std::to_string(worst));
}

}  // namespace surfaces_occt_oracle_test
