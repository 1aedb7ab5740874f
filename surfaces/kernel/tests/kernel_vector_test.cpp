#include "surfaces/kernel/kernel_vector.h"

#include <gtest/gtest.h>

#include <cmath>

namespace surfaces_kernel_kernel_vector_test {

namespace {

TEST(KernelVector, NormalizeGuardsOnlyTheResultFirstForms) {
  const double tiny[3] = {1e-9, 0, 0};
  double out[3] = {5, 5, 5};
  kvec3_normalize(out, tiny);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 0);
  double v2[2] = {3, 4};
  kvec2_normalize(v2, v2);
  EXPECT_DOUBLE_EQ(v2[0], 0.6);
  double zero[3] = {0, 0, 0};
  dvec3_normalize(zero);
  EXPECT_FALSE(std::isfinite(zero[0]));
}

TEST(KernelVector, CrossMayAliasInTheResultFirstForm) {
  double a[3] = {1, 0, 0};
  const double b[3] = {0, 1, 0};
  kvec3_cross(a, a, b);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(a[1], 0);
  EXPECT_EQ(a[2], 1);
  const double x[3] = {1, 2, 3}, y[3] = {4, 5, 6}, z[3] = {7, 8, 10};
  EXPECT_DOUBLE_EQ(dvec3_triple(x, y, z), -3);
}

struct AngleCase {
  double q[3];
  double want;
};

TEST(KernelVector, AngleAroundAnAxis) {
  const double axis[3] = {0, 0, 1}, p[3] = {1, 0, 0};
  const AngleCase cases[] = {
      {{0, -1, 0}, 6.283185308 - M_PI / 2},  // the constant, not 2 pi
      {{0, 1, 0}, M_PI / 2},
      {{-1, 0, 0}, 3.141592654},
      {{1, 1e-4, 0}, std::sqrt(2 * (1 - 1 / std::sqrt(1 + 1e-8)))},
  };
  for (const AngleCase& c : cases) EXPECT_NEAR(dvec3_angle(axis, p, c.q, 1e-6), c.want, 1e-12);
  const double tiny[3] = {1e-7, 0, 0};
  EXPECT_EQ(dvec3_angle(axis, tiny, p, 1e-6), 0);
}

TEST(KernelVector, DecomposeTakesTheDegenerateBranches) {
  const double q[3] = {1, 0, 0}, p[3] = {2, 0, 0}, r[3] = {0, 1, 0}, zero[3] = {0, 0, 0};
  double x = 0, y = 0;
  EXPECT_EQ(dvec3_decompose(p, q, q, &x, &y), 0);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 0);
  const double pr[3] = {2, 3, 4};
  EXPECT_EQ(dvec3_decompose(pr, q, r, &x, &y), 0);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 3);
  EXPECT_EQ(dvec3_decompose(pr, zero, zero, &x, &y), 1);
}

TEST(KernelVector, ToleranceTests) {
  const double a[3] = {1, 0, 0}, b[3] = {2, 1e-7, 0}, c[3] = {0, 1, 0};
  EXPECT_EQ(dvec3_parallel(a, b, 1e-6), 1);
  EXPECT_EQ(dvec3_parallel(a, c, 1e-6), 0);
  EXPECT_EQ(dvec3_near(a, b, 1.0001), 1);
  EXPECT_EQ(dvec3_near(a, b, 0.9999), 0);
  EXPECT_EQ(dvec3_is_short(c, 1), 0);
  EXPECT_EQ(dvec3_is_zero(c), 0);
  EXPECT_EQ(dvec3_equal(a, a), 1);
  double out[3] = {1, 1, 0};
  dvec3_reject(out, a, out);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 1);
}

TEST(KernelVector, Matrix4TransformsAndInverts) {
  // Rotation about z by 90 degrees, scale 2, translation (1, 2, 3), row-vector form.
  const double m[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
  const double p[3] = {1, 0, 0};
  double q[3];
  kmat4_transform_point(q, m, p);
  EXPECT_DOUBLE_EQ(q[0], 1);
  EXPECT_DOUBLE_EQ(q[1], 4);
  EXPECT_DOUBLE_EQ(q[2], 3);
  kmat4_transform_vector(q, m, p);
  EXPECT_DOUBLE_EQ(q[1], 2);
  kmat4_project_point(q, m, p);
  EXPECT_DOUBLE_EQ(q[1], 4);
  double inv[16], id[16];
  ASSERT_EQ(kmat4_invert(inv, m), 1);
  kmat4_mul(id, m, inv);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(id[i], i % 5 == 0 ? 1 : 0, 1e-15);
  const double v[4] = {1, 0, 0, 1};
  double w[4];
  kmat4_transform_vec4(w, m, v);
  EXPECT_DOUBLE_EQ(w[1], 4);
  EXPECT_DOUBLE_EQ(w[3], 1);
}

TEST(KernelVector, SingularMatrixLeavesTheOutputUntouched) {
  const double m[16] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 1, 0, 0, 0, 0, 1};
  double out[16];
  for (double& x : out) x = 7;
  testing::internal::CaptureStdout();
  EXPECT_EQ(kmat4_invert(out, m), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Singular !!!\n");
  for (double x : out) EXPECT_EQ(x, 7);
}

TEST(KernelVector, Matrix3ProductsMayAlias) {
  double a[9] = {1, 2, 0, 0, 1, 0, 0, 0, 1};
  const double b[9] = {1, 0, 0, 3, 1, 0, 0, 0, 2};
  kmat3_mul(a, a, b);
  const double want[9] = {7, 2, 0, 3, 1, 0, 0, 0, 2};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(a[i], want[i]);
  const double v[3] = {1, 1, 1};
  double r[3];
  kmat3_transform_row(r, b, v);
  EXPECT_EQ(r[0], 4);
  EXPECT_EQ(r[1], 1);
  EXPECT_EQ(r[2], 2);
  double l[3];
  dvec3_lincomb3(1, v, 2, v, 3, v, l);
  EXPECT_EQ(l[1], 6);
  EXPECT_DOUBLE_EQ(dvec3_dist2(v, r), 10);
}

}  // namespace

}  // namespace surfaces_kernel_kernel_vector_test
