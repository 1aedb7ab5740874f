#include "triangulate/patchmesh/patchmesh_bezier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "triangulate/patchmesh/tests/patch_grids.h"

namespace triangulate_patchmesh_patchmesh_bezier_test {

using namespace pmesh;
using patchmesh_test::flat_grid;
using patchmesh_test::grid_of;

TEST(PatchBezier, BasisAndDerivative) {
  for (double t : {0.0, 0.25, 0.5, 1.0}) {
    double b[4], d[4];
    bernstein_basis2(t, b);
    bernstein_derivative2(t, d);
    EXPECT_NEAR(b[0] + b[1] + b[2] + b[3], 1, 1e-15);
    EXPECT_NEAR(d[0] + d[1] + d[2] + d[3], 0, 1e-15);
  }
  double b[4];
  bernstein_basis2(0.5, b);
  EXPECT_DOUBLE_EQ(b[1], 0.375);
}

TEST(PatchBezier, LocatePatch) {
  struct Case {
    double u, v;
    int p, q;
    double s, t;
  };
  const Case cases[] = {
      {0.5, 0.25, 0, 0, 0.5, 0.25},
      {2.0, 3.0, 1, 2, 1.0, 1.0},  // u = n, v = m: the last patch at 1
      {1.0, 1.5, 1, 1, 0.0, 0.5},
      {-0.5, 0.5, 0, 0, -0.5, 0.5},
  };
  for (const Case& c : cases) {
    const PatchPlace2 at = locate_patch2(c.u, c.v, 2, 3);
    EXPECT_EQ(at.p, c.p);
    EXPECT_EQ(at.q, c.q);
    EXPECT_DOUBLE_EQ(at.s, c.s);
    EXPECT_DOUBLE_EQ(at.t, c.t);
  }
}

TEST(PatchBezier, PointsOfABilinearGrid) {
  const auto g = flat_grid(2, 3);
  for (double u : {0.0, 0.3, 1.0, 1.7, 2.0})
    for (double v : {0.0, 0.9, 2.5, 3.0}) {
      double p[3];
      eval_grid_point2(g.data(), 2, 3, u, v, p);
      EXPECT_NEAR(p[0], v, 1e-14);
      EXPECT_NEAR(p[1], u, 1e-14);
      EXPECT_EQ(p[2], 0);
    }
  double su[3], sv[3];
  tangent_u2(g.data(), 2, 3, 1.5, 2.5, su);
  tangent_v2(g.data(), 2, 3, 1.5, 2.5, sv);
  EXPECT_NEAR(su[1], 1, 1e-14);
  EXPECT_NEAR(sv[0], 1, 1e-14);
}

TEST(PatchBezier, NormalAtAPoleIsDefinedAndThePointExact) {
  // A cone: the row u = 0 collapses to the apex.
  const auto g = grid_of(1, 1, [](double u, double v, double* p) {
    p[0] = u * std::cos(v);
    p[1] = u * std::sin(v);
    p[2] = u;
  });
  for (double v : {0.0, 0.5, 1.0}) {
    double p[3], n[3], n2[3];
    eval_grid_point_normal2(g.data(), 1, 1, 0.0, v, p, n);
    eval_grid_normal2(g.data(), 1, 1, 0.0, v, n2);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 0);
    EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1, 1e-12);
    EXPECT_NEAR(n2[0] * n2[0] + n2[1] * n2[1] + n2[2] * n2[2], 1, 1e-12);
    EXPECT_LT(std::fabs(n[2]), 0.9);  // the cone's normal, not a default
  }
}

TEST(PatchBezier, PatchWithoutTangentsGivesZUp) {
  const auto g = grid_of(1, 1, [](double, double, double* p) {
    p[0] = 1;
    p[1] = 2;
    p[2] = 3;
  });
  double p[3], n[3];
  eval_grid_point_normal2(g.data(), 1, 1, 0.5, 0.5, p, n);
  EXPECT_EQ(n[2], 1);
  EXPECT_EQ(p[0], 1);
  eval_grid_normal2(g.data(), 1, 1, 0.5, 0.5, n);
  EXPECT_EQ(n[0], 0);
  EXPECT_EQ(n[2], 1);
}

TEST(PatchBezier, VectorHelpers) {
  double a[3] = {1e-8, -1e-8, 0};
  EXPECT_EQ(vector_nonzero2(a), 0);
  a[2] = -2e-7;
  EXPECT_EQ(vector_nonzero2(a), 1);
  double s[3] = {9e-6, 0, 0};
  normalize3_2(s);
  EXPECT_EQ(s[0], 1);
  double t[3] = {0, -3e-6, 0};  // shorter than 1e-5: (1, 0, 0), whatever its direction
  normalize3_2(t);
  EXPECT_EQ(t[0], 1);
  EXPECT_EQ(t[1], 0);
  double u[3] = {0, 3, 4};
  normalize3_2(u);
  EXPECT_DOUBLE_EQ(u[2], 0.8);
}

}  // namespace triangulate_patchmesh_patchmesh_bezier_test
