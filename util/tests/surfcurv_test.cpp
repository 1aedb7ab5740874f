#include "util/surfcurv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace util_surfcurv_test {

namespace {

// A surface whose components are given as coefficient matrices (rows: u).
struct Surface {
  PatchComponents s;
  DerivativePair pair;
  Surface(std::vector<std::vector<std::vector<double>>> comps) {
    init_patch_components(&s);
    init_patch_components(&pair.d[0]);
    init_patch_components(&pair.d[1]);
    for (std::size_t c = 0; c < comps.size(); ++c) {
      const auto& m = comps[c];
      real_array_set_shape(s.c[c], m.size(), m[0].size());
      for (std::size_t i = 0; i < m.size(); ++i)
        for (std::size_t j = 0; j < m[i].size(); ++j) ra_at(s.c[c], i, j) = m[i][j];
    }
    UtilTrap trap;
    surface_derivative_patches(&s, &pair.d[0], &pair.d[1], &trap);
  }
  ~Surface() {
    free_patch_components(&s);
    free_patch_components(&pair.d[0]);
    free_patch_components(&pair.d[1]);
  }
};

const std::vector<std::vector<double>> kU = {{0}, {1}};
const std::vector<std::vector<double>> kV = {{0, 1}};

TEST(SurfacePointData, Parabolic) {
  Surface surface({kU, kV, {{0}, {0}, {1}}});
  PointData pd;
  ASSERT_EQ(surface_point_data(&surface.pair, 0, 0, &pd), 1);
  EXPECT_EQ(pd.derivative_status, DERIVATIVE_DEFINED);
  EXPECT_EQ(pd.E, 1);
  EXPECT_EQ(pd.F, 0);
  EXPECT_EQ(pd.G, 1);
  EXPECT_EQ(pd.L, 2);
  EXPECT_EQ(pd.M, 0);
  EXPECT_EQ(pd.N, 0);
  EXPECT_EQ(pd.point_class, POINT_PARABOLIC);
  EXPECT_EQ(pd.curvature_status, CURVATURE_DEFINED);
  EXPECT_EQ(pd.min_curvature, 0);
  EXPECT_EQ(pd.max_curvature, 2);
}

TEST(SurfacePointData, Flat) {
  Surface surface({kU, kV, {{0}}});
  PointData pd;
  ASSERT_EQ(surface_point_data(&surface.pair, 0.3, 0.6, &pd), 1);
  EXPECT_EQ(pd.point_class, POINT_PLANAR);
  EXPECT_EQ(pd.L, 0);
  EXPECT_EQ(pd.M, 0);
  EXPECT_EQ(pd.N, 0);
  EXPECT_EQ(pd.min_curvature, 0);
  EXPECT_EQ(pd.max_curvature, 0);
  EXPECT_EQ(pd.normal[0], 0);
  EXPECT_EQ(pd.normal[1], 0);
  EXPECT_EQ(pd.normal[2], 1);
  double n[3];
  EXPECT_EQ(surface_normal_at(&surface.pair, 0.3, 0.6, n), 0);
  EXPECT_EQ(n[2], 1);
  EXPECT_EQ(robust_surface_normal(&surface.pair, 0.3, 0.6, n), 1);
}

TEST(SurfacePointData, SaddleAndMixedTerm) {
  // z = u·v: hyperbolic, M = 1 at the origin.
  Surface surface({kU, kV, {{0, 0}, {0, 1}}});
  PointData pd;
  ASSERT_EQ(surface_point_data(&surface.pair, 0, 0, &pd), 1);
  EXPECT_EQ(pd.M, 1);
  EXPECT_EQ(pd.point_class, POINT_HYPERBOLIC);
  EXPECT_NEAR(pd.min_curvature, -1, 1e-15);
  EXPECT_NEAR(pd.max_curvature, 1, 1e-15);
}

TEST(SurfacePointData, VanishingDerivatives) {
  // (u·v, v, u^2): Su = 0 at the origin, the fall-back normal Suv x Sv is not.
  Surface cone({{{0, 0}, {0, 1}}, kV, {{0}, {0}, {1}}});
  PointData pd;
  ASSERT_EQ(surface_point_data(&cone.pair, 0, 0, &pd), 1);
  EXPECT_EQ(pd.derivative_status, DERIVATIVE_DEFINED);
  EXPECT_EQ(pd.E, 0);
  EXPECT_EQ(pd.F, 0);
  // (u^2, v, 0): the fall-back is zero too and Svv vanishes: undefined.
  Surface surface({{{0}, {0}, {1}}, kV, {{0}}});
  ASSERT_EQ(surface_point_data(&surface.pair, 0, 0.5, &pd), 1);
  EXPECT_EQ(pd.derivative_status, DERIVATIVE_UNDEFINED);
  EXPECT_EQ(pd.curvature_status, CURVATURE_UNDEFINED);
  double n[3];
  EXPECT_EQ(surface_normal_at(&surface.pair, 0, 0.5, n), 1);
  // A point surface: both derivatives vanish everywhere.
  Surface point({{{1}}, {{2}}, {{3}}});
  EXPECT_EQ(robust_surface_normal(&point.pair, 0.2, 0.2, n), 0);
  // Parallel derivatives (u + v, u + v, 0): no normal rather than NaN.
  Surface line({{{0, 1}, {1, 0}}, {{0, 1}, {1, 0}}, {{0}}});
  EXPECT_NE(surface_normal_at(&line.pair, 0.5, 0.5, n), 0);
}

TEST(SurfacePointData, RationalDerivative) {
  // x = u / (1 + u): the derivative is 1 / (1 + u)^2, also where w' = 0.
  Surface surface({kU, kV, {{0}}, {{1}, {1}}});
  double d[4];
  ASSERT_EQ(evaluate_rational_derivative(&surface.pair.d[0], 1, 0, d), 1);
  EXPECT_DOUBLE_EQ(d[0], 0.25);
  Surface constant_w({kU, kV, {{0}}, {{2}}});
  ASSERT_EQ(evaluate_rational_derivative(&constant_w.pair.d[0], 0.3, 0, d), 1);
  EXPECT_DOUBLE_EQ(d[0], 0.5);
}

TEST(SurfaceTexts, StatusTexts) {
  EXPECT_STREQ(derivative_status_text(7), "<unknown>");
  EXPECT_STREQ(derivative_status_text(2), "dU is zero");
  EXPECT_STREQ(curvature_status_text(2), "disc. not positive");
  EXPECT_STREQ(curvature_status_text(-1), "<unknown>");
}

TEST(SurfaceGeometry, ChordAndRotation) {
  const double x[3] = {0, 1, 2}, y[3] = {0, 1, 2}, z[3] = {0, 0, 0};
  EXPECT_EQ(max_chord_deviation(x, y, z, 3), 0);
  const double bx[3] = {0, 1, 2}, by[3] = {0, 1, 0};
  EXPECT_DOUBLE_EQ(max_chord_deviation(bx, by, z, 3), 1);
  EXPECT_EQ(max_chord_deviation(x, y, z, 2), -1.7976931348623157e308);
  const double v[3] = {1, 0, 0};
  double r[3];
  rotate_about_axis(v, 2, 1, 0, r);
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[1], 1);
  double first = 0, second = 0;
  const double w[3] = {3, 4, 0};
  axis_rotation_of_vector(w, 3, 0, &first, &second);
  EXPECT_DOUBLE_EQ(first, 0.8);
  EXPECT_DOUBLE_EQ(second, 0.6);
}

TEST(ComponentCurves, EvaluateAndDerive) {
  RealArray headers[4], dheaders[4];
  ComponentCurves set, d;
  init_component_curves(&set, headers);
  init_component_curves(&d, dheaders);
  UtilTrap trap;
  real_array_set_length(set.c[0], 3);
  set.c[0]->data[2] = 1;  // t^2
  real_array_set_length(set.c[1], 2);
  set.c[1]->data[1] = 1;  // t
  derive_component_curves(&set, &d, &trap);
  AutoRealArray out;
  evaluate_component_curves(&d, 3, &out, &trap);
  EXPECT_EQ(out.data[0], 6);
  EXPECT_EQ(out.data[1], 1);
  EXPECT_EQ(out.data[2], 0);
  free_component_curves(&set);
  free_component_curves(&d);
}

}  // namespace

}  // namespace util_surfcurv_test
