#include "surfaces/kernel/end_tangent_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "surfaces/kernel/dense_linear.h"
#include "surfaces/kernel/kernel_bspline.h"
#include "surfaces/kernel/numeric_arrays.h"
#include "surfaces/kernel/tests/kernel_test_util.h"

namespace surfaces_kernel_end_tangent_fit_test {

namespace {

using EndTangentFit = KernelTest;

double* knots_for(int a, const std::vector<double>& inner) {
  auto* k = static_cast<double*>(kernel_alloc((a + 5) * sizeof(double)));
  for (int i = 0; i <= 3; ++i) k[i] = 0, k[a + 1 + i] = 1;
  for (int i = 4; i <= a; ++i) k[i] = inner[i - 4];
  return k;
}

TEST_F(EndTangentFit, KeepsEndsAndEndDirections) {
  KernelOperation op;
  const int count = 25;
  std::vector<double> q;
  for (int i = 0; i < count; ++i) {
    const double s = 1.2 * i / (count - 1);
    q.insert(q.end(), {std::cos(s), std::sin(s), 0.3 * s});
  }
  const double n0 = std::sqrt(1 + 0.09), s1 = 1.2;
  const double t0[3] = {0, 1 / n0, 0.3 / n0};
  const double t1[3] = {-std::sin(s1) / n0, std::cos(s1) / n0, 0.3 / n0};
  double dev = -1, par = -1;
  std::vector<double> params(count);
  KernelBSplineCurve* c = fit_bspline_end_tangents(4, knots_for(4, {0.5}), count, q.data(), t0, t1, &dev,
                                                     &par, params.data());
  ASSERT_NE(c, nullptr);
  EXPECT_LT(dev, 1e-3);
  EXPECT_GT(par, 0);
  EXPECT_LT(par, 1);
  for (int end = 0; end < 2; ++end) {
    eval_kernel_bspline_curve(c, end, 1);
    const double* p = c->result;
    const double* d = c->result + 3;
    const double* qe = q.data() + 3 * (end ? count - 1 : 0);
    const double* te = end ? t1 : t0;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], qe[k], 1e-12);
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // The end derivative runs along the given direction (P1 - P0 and
    // P4 - P3 are alpha T0 and -beta T1).
    double cross2 = 0;
    for (int k = 0; k < 3; ++k) {
      const double x = d[(k + 1) % 3] * te[(k + 2) % 3] - d[(k + 2) % 3] * te[(k + 1) % 3];
      cross2 += x * x;
    }
    EXPECT_LT(std::sqrt(cross2), 1e-12 * len);
    EXPECT_GT(d[0] * te[0] + d[1] * te[1] + d[2] * te[2], 0);
  }
  EXPECT_EQ(params[0], 0);
  EXPECT_EQ(params[count - 1], 1);
  for (int i = 1; i < count; ++i) EXPECT_LT(params[i - 1], params[i]);
  free_kernel_bspline_curve(c);
}

TEST_F(EndTangentFit, UnclampedKnotsBuildNoCurve) {
  KernelOperation op;
  double* k = knots_for(4, {0.5});
  k[3] = 0.1;
  const double q[9] = {0, 0, 0, 1, 1, 0, 2, 0, 0}, t[3] = {1, 0, 0};
  double dev, par;
  testing::internal::CaptureStderr();
  EXPECT_EQ(fit_bspline_end_tangents(4, k, 3, q, t, t, &dev, &par, nullptr), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Wrong knots!\n");
}

TEST_F(EndTangentFit, LudcmpZeroRowIsSingular) {
  KernelOperation op;
  DMatrixOwner m(1, 3, 1, 3);
  const double v[3][3] = {{2, 1, 0}, {0, 0, 0}, {1, 3, 4}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i + 1][j + 1] = v[i][j];
  int indx[4];
  double d;
  EXPECT_EQ(kernel_error_text([&] { LUDCMP(m.get(), 3, indx, &d); }),
            numerical_error_text("Singular matrix in routine LUDCMP"));
}

TEST_F(EndTangentFit, LudcmpSolvesLikeTheKernelDecomposition) {
  KernelOperation op;
  DMatrixOwner m(1, 3, 1, 3);
  const double v[3][3] = {{2, 1, 0}, {1, -1, 5}, {1, 3, 4}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i + 1][j + 1] = v[i][j];
  int* indx = int_vector(1, 3);
  double d;
  LUDCMP(m.get(), 3, indx, &d);
  double b[4] = {0, 3, 5, 8};  // the solution (1, 1, 1)
  lu_back_substitute(m.get(), 3, indx, b);
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(b[i], 1, 1e-14);
  free_int_vector(indx, 1);
}

}  // namespace

}  // namespace surfaces_kernel_end_tangent_fit_test
