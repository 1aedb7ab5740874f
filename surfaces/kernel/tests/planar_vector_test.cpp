#include "surfaces/kernel/planar_vector.h"

#include <gtest/gtest.h>

namespace surfaces_kernel_planar_vector_test {

namespace {

TEST(PlanarVector, RejectIntoAnotherVectorMatchesInPlace) {
  const double v[2] = {1, 1};
  const double d[2] = {1, 0};
  double out[2] = {7, -3};
  dvec2_reject(v, d, out);
  EXPECT_DOUBLE_EQ(out[0], 0.0);
  EXPECT_DOUBLE_EQ(out[1], 1.0);
  double w[2] = {1, 1};
  dvec2_reject(w, d, w);
  EXPECT_DOUBLE_EQ(w[0], out[0]);
  EXPECT_DOUBLE_EQ(w[1], out[1]);
}

TEST(PlanarVector, ProjectAndClosestParams) {
  const double v[2] = {3, 4};
  const double d[2] = {2, 0};
  double out[2];
  dvec2_project(v, d, out);
  EXPECT_DOUBLE_EQ(out[0], 3.0);
  EXPECT_DOUBLE_EQ(out[1], 0.0);

  const double a[2] = {1, 0}, b[2] = {1, 1};
  double s = 0, t = 0;
  EXPECT_EQ(dvec2_closest_params(v, a, b, &s, &t), 0);
  EXPECT_NEAR(s, -1.0, 1e-12);
  EXPECT_NEAR(t, 4.0, 1e-12);

  // Parallel: the longer vector carries the fit.
  const double shortv[2] = {1, 0}, longv[2] = {2, 0};
  EXPECT_EQ(dvec2_closest_params(v, shortv, longv, &s, &t), 0);
  EXPECT_DOUBLE_EQ(s, 0.0);
  EXPECT_DOUBLE_EQ(t, 1.5);
  EXPECT_EQ(dvec2_closest_params(v, longv, shortv, &s, &t), 0);
  EXPECT_DOUBLE_EQ(s, 1.5);
  EXPECT_DOUBLE_EQ(t, 0.0);
  const double tiny[2] = {1e-4, 0};
  EXPECT_EQ(dvec2_closest_params(v, tiny, tiny, &s, &t), 1);
}

TEST(PlanarVector, Comparisons) {
  const double p[2] = {0, 0}, q[2] = {3, 4};
  EXPECT_DOUBLE_EQ(dvec2_dist(p, q), 5.0);
  EXPECT_DOUBLE_EQ(dvec2_dist_l1(p, q), 7.0);
  EXPECT_EQ(dvec2_within(p, q, 5.0), 0);
  EXPECT_EQ(dvec2_within(p, q, 5.0001), 1);
  EXPECT_EQ(dvec2_shorter_than(q, 5.0), 0);
  EXPECT_EQ(dvec2_is_zero(p), 1);
  EXPECT_EQ(dvec2_equal(q, q), 1);
  double u[2];
  dvec2_unit(q, u);
  EXPECT_DOUBLE_EQ(u[0], 0.6);
}

// Two segments: (0,0)-(1,0)-(2,0)-(3,0), then (3,0)-(3,1)-(3,2)-(3,3).
struct ChainFixture {
  double points[16] = {0, 0, 1, 0, 2, 0, 3, 0, 3, 0, 3, 1, 3, 2, 3, 3};
  UvBezierChain chain{2, points};
};

TEST(UvBezierChain, WholeParametersBelongToTheSegmentBefore) {
  ChainFixture f;
  struct Case {
    double t, u, v, du, dv;
  };
  const Case cases[] = {
      {0.0, 0, 0, 3, 0},   // start of the first segment
      {0.5, 1.5, 0, 3, 0},
      {1.0, 3, 0, 3, 0},   // end of segment 0, its derivative
      {1.5, 3, 1.5, 0, 3},
      {2.0, 3, 3, 0, 3},   // t = n: end of the last segment
  };
  for (const Case& c : cases) {
    double u, v, du, dv;
    uv_chain_point_deriv(&f.chain, c.t, &u, &v, &du, &dv);
    EXPECT_NEAR(u, c.u, 1e-12) << c.t;
    EXPECT_NEAR(v, c.v, 1e-12) << c.t;
    EXPECT_NEAR(du, c.du, 1e-12) << c.t;
    EXPECT_NEAR(dv, c.dv, 1e-12) << c.t;
    double pu, pv;
    uv_chain_point(&f.chain, c.t, &pu, &pv);
    EXPECT_EQ(pu, u);
    EXPECT_EQ(pv, v);
  }
}

}  // namespace

}  // namespace surfaces_kernel_planar_vector_test
