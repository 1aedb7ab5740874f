#include "surfaces/patch_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/records.h"
#include "core/tree_edit.h"
#include "surfaces/tests/patch_fit_fixture.h"

namespace surfaces_patch_fit_test {

using namespace patch_fit_fixture;

double distance(const FitPoint& a, const FitPoint& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// Largest distance of a curve point from the surface at its parameters.
double worst_image(const std::vector<FitCurve>& curves, const PatchFitResult& r) {
  double worst = 0;
  for (std::size_t c = 0; c < curves.size(); ++c)
    for (std::size_t i = 0; i < curves[c].size(); ++i) {
      const auto& uv = r.params[c][i];
      worst = std::max(worst, distance(evaluate_fit(r, uv[0], uv[1]), curves[c][i]));
    }
  return worst;
}

TEST(PatchFit, PlaneThroughATiltedCircleHoldsTheCircle) {
  const TiltedCircle circle;
  const std::vector<FitCurve> curves{circle.points(360)};
  PatchFitOptions o;
  o.degree_u = o.degree_v = 1;
  PatchFitResult r;
  ASSERT_TRUE(fit_patch_surface(curves, o, &r));
  EXPECT_EQ(r.patches_u, 1);
  EXPECT_EQ(r.patches_v, 1);
  ASSERT_EQ(r.grid.size(), 16u);
  // Flat: every control point in the circle's plane.
  for (const FitPoint& p : r.grid) {
    const FitPoint d{p[0] - circle.centre[0], p[1] - circle.centre[1], p[2] - circle.centre[2]};
    EXPECT_NEAR(d[0] * circle.normal[0] + d[1] * circle.normal[1] + d[2] * circle.normal[2], 0,
                1e-9);
  }
  // The parameters lie inside the domain and map back onto the circle.
  for (const auto& uv : r.params[0]) {
    EXPECT_GT(uv[0], 0);
    EXPECT_LT(uv[0], 1);
    EXPECT_GT(uv[1], 0);
    EXPECT_LT(uv[1], 1);
    EXPECT_LT(circle.distance(evaluate_fit(r, uv[0], uv[1])), 1e-9);
  }
}

TEST(PatchFit, SaddleCurvesWithinTheTolerance) {
  const std::vector<FitCurve> curves = saddle_curves(7, 200);
  for (double tol : {0.1, 0.01}) {
    PatchFitOptions o;
    o.tolerance = tol;
    PatchFitResult r;
    ASSERT_TRUE(fit_patch_surface(curves, o, &r));
    EXPECT_TRUE(r.within_tolerance) << tol << " " << r.max_deviation;
    EXPECT_LE(worst_image(curves, r), tol) << tol;
    ASSERT_EQ(r.params.size(), curves.size());
    EXPECT_EQ(r.grid.size(), static_cast<std::size_t>(16 * r.patches_u * r.patches_v));
    // The margin keeps every point off the domain's border.
    for (const auto& cp : r.params)
      for (const auto& uv : cp) {
        EXPECT_GT(uv[0], 0);
        EXPECT_LT(uv[0], r.patches_u);
        EXPECT_GT(uv[1], 0);
        EXPECT_LT(uv[1], r.patches_v);
      }
  }
}

TEST(PatchFit, DegreeOneOneWayGivesARuledSurface) {
  // Two parallel parabolas: straight lines join them.
  std::vector<FitCurve> curves(2);
  for (int i = 0; i <= 100; ++i) {
    const double x = -20 + 0.4 * i;
    curves[0].push_back({x, -8, x * x / 80});
    curves[1].push_back({x, 8, x * x / 80});
  }
  for (const auto& [du, dv] : {std::pair{3, 1}, std::pair{1, 3}}) {
    PatchFitOptions o;
    o.degree_u = du;
    o.degree_v = dv;
    PatchFitResult r;
    ASSERT_TRUE(fit_patch_surface(curves, o, &r));
    const bool flat_v = dv == 1;
    EXPECT_EQ(flat_v ? r.patches_v : r.patches_u, 1);
    // Straight along v (across the parabolas) holds them; along u it cannot.
    EXPECT_EQ(r.within_tolerance, flat_v);
    // The four controls across the degree-1 direction lie on one line.
    const std::size_t row = static_cast<std::size_t>(4 * r.patches_u);
    for (std::size_t k = 0; k < (flat_v ? row : static_cast<std::size_t>(4 * r.patches_v)); ++k) {
      auto at = [&](std::size_t j) {
        return flat_v ? r.grid[j * row + k] : r.grid[k * row + j];
      };
      const FitPoint a = at(0), b = at(3);
      for (std::size_t j = 1; j < 3; ++j) {
        const double t = static_cast<double>(j) / 3;
        const FitPoint want{a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]),
                            a[2] + t * (b[2] - a[2])};
        EXPECT_LT(distance(at(j), want), 1e-9);
      }
    }
  }
}

TEST(PatchFit, RefusesPointsOnALineAndWrongDegrees) {
  FitCurve line;
  for (int i = 0; i < 10; ++i) line.push_back({1.0 * i, 2.0 * i, 0});
  PatchFitResult r;
  EXPECT_FALSE(fit_patch_surface({line}, PatchFitOptions{}, &r));
  PatchFitOptions o;
  o.degree_u = 2;
  EXPECT_FALSE(fit_patch_surface(saddle_curves(3, 10), o, &r));
}

TEST(PatchFit, LoopsThatCrossThemselves) {
  using Loop = std::vector<std::array<double, 2>>;
  const Loop square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const Loop bow{{0, 0}, {1, 1}, {1, 0}, {0, 1}};
  const Loop folded{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, -1}, {0.5, -1}, {0.5, 1}};
  EXPECT_FALSE(fit_loop_crosses_itself(square));
  EXPECT_TRUE(fit_loop_crosses_itself(bow));
  EXPECT_TRUE(fit_loop_crosses_itself(folded));
  EXPECT_FALSE(fit_loop_crosses_itself(Loop{}));
}

TEST(PatchFit, RecordsOfTheResult) {
  PatchFitResult r;
  PatchFitOptions o;
  ASSERT_TRUE(fit_patch_surface(saddle_curves(4, 20), o, &r));
  const std::vector<int32_t> s = fit_surface_record(r);
  EXPECT_EQ(rec_listtype(s.data()), NODE);
  EXPECT_EQ(rec_subtype(s.data()), SURFACE);
  EXPECT_EQ(count_child_records(s.data()), 4 * r.patches_v);
  rec_for_each_child(s.data(), [&](const int32_t* row) {
    EXPECT_EQ(rec_listtype(row), BEZ_CTRL3);
    EXPECT_EQ(rec_subtype(row), CONTROL);
    EXPECT_EQ(rec_datalen(row), 3 * 4 * r.patches_u);
    return true;
  });
  // Parameter curves hold (v, u, 0).
  const std::vector<int32_t> c = fit_param_curve_record({{0.25, 1.5}, {0.5, 1.75}}, true);
  EXPECT_EQ(rec_listtype(c.data()), POLYG3);
  const FitCurve pts = fit_curve_points(c.data());
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_EQ(pts[0], (FitPoint{1.5, 0.25, 0}));
  EXPECT_EQ(pts[1], (FitPoint{1.75, 0.5, 0}));
}

}  // namespace surfaces_patch_fit_test
