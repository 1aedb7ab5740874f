// The fitter's results measured by OCCT: every curve point's distance from
// the fitted surface (GeomAPI_ProjectPointOnSurf on the Bezier patches as one
// C0 B-spline surface).
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "surfaces/patch_fit.h"
#include "surfaces/tests/patch_fit_fixture.h"

namespace surfaces_patch_fit_oracle_test {

using namespace patch_fit_fixture;

namespace {

// The result's grid as one surface: poles shared where the patches meet.
Handle(Geom_BSplineSurface) occt_surface(const PatchFitResult& r) {
  const int nu = 3 * r.patches_u + 1, nv = 3 * r.patches_v + 1;
  TColgp_Array2OfPnt poles(1, nu, 1, nv);
  const std::size_t row = static_cast<std::size_t>(4 * r.patches_u);
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      // Pole i of a row lies in patch min(i / 3, patches - 1) at 4 patch + rest.
      const int pi = std::min(i / 3, r.patches_u - 1), pj = std::min(j / 3, r.patches_v - 1);
      const std::size_t col = static_cast<std::size_t>(4 * pi + (i - 3 * pi));
      const std::size_t rw = static_cast<std::size_t>(4 * pj + (j - 3 * pj));
      const FitPoint& p = r.grid[rw * row + col];
      poles(i + 1, j + 1) = gp_Pnt(p[0], p[1], p[2]);
    }
  auto knots = [](int patches, TColStd_Array1OfReal& k, TColStd_Array1OfInteger& m) {
    for (int i = 0; i <= patches; ++i) {
      k(i + 1) = i;
      m(i + 1) = (i == 0 || i == patches) ? 4 : 3;
    }
  };
  TColStd_Array1OfReal ku(1, r.patches_u + 1), kv(1, r.patches_v + 1);
  TColStd_Array1OfInteger mu(1, r.patches_u + 1), mv(1, r.patches_v + 1);
  knots(r.patches_u, ku, mu);
  knots(r.patches_v, kv, mv);
  return new Geom_BSplineSurface(poles, ku, kv, mu, mv, 3, 3);
}

double farthest(const std::vector<FitCurve>& curves, const PatchFitResult& r) {
  const Handle(Geom_BSplineSurface) s = occt_surface(r);
  double worst = 0;
  for (const FitCurve& c : curves)
    for (const FitPoint& p : c) {
      GeomAPI_ProjectPointOnSurf proj(gp_Pnt(p[0], p[1], p[2]), s);
      EXPECT_GT(proj.NbPoints(), 0);
      if (proj.NbPoints() > 0) worst = std::max(worst, proj.LowerDistance());
    }
  return worst;
}

TEST(PatchFitOracle, SevenSaddleCurvesWithinTheTolerance) {
  const std::vector<FitCurve> curves = saddle_curves(7, 300);
  PatchFitOptions o;
  o.tolerance = 0.01;
  PatchFitResult r;
  ASSERT_TRUE(fit_patch_surface(curves, o, &r));
  EXPECT_TRUE(r.within_tolerance);
  EXPECT_LE(farthest(curves, r), 0.01);
}

TEST(PatchFitOracle, PlaneThroughATiltedCircle) {
  const TiltedCircle circle;
  const std::vector<FitCurve> curves{circle.points(200)};
  PatchFitOptions o;
  o.degree_u = o.degree_v = 1;
  PatchFitResult r;
  ASSERT_TRUE(fit_patch_surface(curves, o, &r));
  EXPECT_LE(farthest(curves, r), 1e-6);
}

}  // namespace

}  // namespace surfaces_patch_fit_oracle_test
