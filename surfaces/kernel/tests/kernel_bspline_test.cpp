#include "surfaces/kernel/kernel_bspline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "surfaces/kernel/bspline_eval.h"
#include "surfaces/kernel/tests/kernel_test_util.h"

namespace surfaces_kernel_kernel_bspline_test {

namespace {

using KernelBSpline = KernelTest;

TEST_F(KernelBSpline, PascalRows) {
  ini_pascal(10);
  const double want[10] = {1, 9, 36, 84, 126, 126, 84, 36, 9, 1};
  const double* row = pascal_row(9);
  ASSERT_NE(row, nullptr);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(row[i], want[i]);
  EXPECT_EQ(pascal_row(10), nullptr);
  EXPECT_EQ(kernel_error_text([] { ini_pascal(10); }),
            "\nini_pascal: Pascal triangle already initialised\n");
  EXPECT_EQ(reset_pascal_triangle(), 1);
  ini_pascal(0);
  EXPECT_EQ(pascal_row(1)[1], 1);
  EXPECT_EQ(pascal_row(2), nullptr);
}

TEST_F(KernelBSpline, BasisOnABezierKnotVectorIsBernstein) {
  const double t[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  for (double x : {0.0, 0.1, 0.35, 0.5, 0.9, 1.0}) {
    const double b[4] = {std::pow(1 - x, 3), 3 * x * std::pow(1 - x, 2), 3 * x * x * (1 - x), x * x * x};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(S_Base(4, i, t, x), b[i], 1e-15) << i << " at " << x;
  }
  EXPECT_EQ(S_Base(4, 3, t, 1.0), 1);
  EXPECT_EQ(S_Base(4, 0, t, 1.0), 0);
}

TEST_F(KernelBSpline, BasisSpansAreHalfOpenAndEmptySupportsAreZero) {
  const double t[11] = {0, 0, 0, 0, 0.2, 0.5, 0.5, 1, 1, 1, 1};
  EXPECT_EQ(S_Base(1, 4, t, t[5]), 0);
  EXPECT_EQ(S_Base(1, 4, t, t[4]), 1);
  EXPECT_EQ(S_Base(2, 0, t, 0), 0);  // support [0, 0]
  for (double x = 0; x < 1; x += 0.0625) {
    double sum = 0;
    for (int i = 0; i < 7; ++i) sum += S_Base(4, i, t, x);
    EXPECT_NEAR(sum, 1, 1e-14) << x;
  }
}

// Sum of c_i N(i, k)(x), the reference for the de Boor evaluation.
double basis_sum(int k, int n, const double* t, const double* c, double x) {
  double s = 0;
  for (int i = 0; i < n - k; ++i) s += c[i] * S_Base(k, i, t, x);
  return s;
}

TEST_F(KernelBSpline, DeBoorAgreesWithTheBasis) {
  const double t[11] = {0, 0, 0, 0, 0.2, 0.5, 0.5, 1, 1, 1, 1};
  const double c[7] = {1, -2, 0.5, 3, 4, -1, 2};
  double work[4];
  for (double x = 0; x < 1; x += 1.0 / 64) EXPECT_NEAR(bspline_eval(4, 11, t, c, work, x), basis_sum(4, 11, t, c, x), 1e-14);
  EXPECT_EQ(bspline_eval(4, 11, t, c, work, 1.0), 2);
  // Just left of the range: the first span's cubic at that parameter, by
  // Lagrange extrapolation from four points inside the span.
  const double x = -1e-3, nodes[4] = {0, 0.05, 0.1, 0.15};
  double cubic = 0;
  for (int i = 0; i < 4; ++i) {
    double l = 1;
    for (int j = 0; j < 4; ++j)
      if (j != i) l *= (x - nodes[j]) / (nodes[i] - nodes[j]);
    cubic += l * bspline_eval(4, 11, t, c, work, nodes[i]);
  }
  const double outside = bspline_eval(4, 11, t, c, work, x);
  EXPECT_NEAR(outside, cubic, 1e-12);
  EXPECT_NE(outside, c[0]);
}

TEST_F(KernelBSpline, DerivativeRowsAreTheSplineDerivatives) {
  const double t[11] = {0, 0, 0, 0, 0.2, 0.5, 0.5, 1, 1, 1, 1};
  const double c[7] = {1, -2, 0.5, 3, 4, -1, 2};
  std::vector<double> r0(7), r1(7), r2(7);
  double* rows[3] = {r0.data(), r1.data(), r2.data()};
  bspline_derivative_coefs(2, 4, 11, t, c, rows);
  EXPECT_EQ(r1[0], 0);
  EXPECT_EQ(r2[1], 0);
  double work[4];
  const double h = 1e-6;
  for (double x : {0.05, 0.3, 0.45, 0.7, 0.95}) {
    const double fd = (bspline_eval(4, 11, t, c, work, x + h) - bspline_eval(4, 11, t, c, work, x - h)) / (2 * h);
    EXPECT_NEAR(bspline_eval(3, 10, t, r1.data(), work, x), fd, 1e-6) << x;
    const double fd2 =
        (bspline_eval(3, 10, t, r1.data(), work, x + h) - bspline_eval(3, 10, t, r1.data(), work, x - h)) / (2 * h);
    EXPECT_NEAR(bspline_eval(2, 9, t, r2.data(), work, x), fd2, 1e-5) << x;
  }
}

TEST_F(KernelBSpline, AZeroKnotSpanGivesAZeroDerivativeCoefficient) {
  const double t[6] = {0, 0, 1, 1, 2, 2};  // order 2, 4 coefficients
  const double c[4] = {0, 5, 7, 9};
  std::vector<double> r0(4), r1(4);
  double* rows[2] = {r0.data(), r1.data()};
  bspline_derivative_coefs(1, 2, 6, t, c, rows);
  EXPECT_EQ(r1[1], 5);  // (5 - 0) / (t[2] - t[1])
  EXPECT_EQ(r1[2], 0);  // t[3] - t[2] = 0
  EXPECT_EQ(r1[3], 2);
}

TEST_F(KernelBSpline, SplineErrorsPrintAndReturnWithinTheArrays) {
  const double t[4] = {0, 0, 1, 1};
  const double c[2] = {3, 4};
  double work[2];
  testing::internal::CaptureStdout();
  EXPECT_EQ(bspline_eval(0, 4, t, c, work, 0.5), 0);
  EXPECT_EQ(bspline_eval(3, 4, t, c, work, 0.5), 0);
  const double narrow[4] = {0, 0.5, 0.5, 1};
  EXPECT_EQ(bspline_eval(2, 4, narrow, c, work, 0.75), 4);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n Error in the spline evaluation !!! 1 \n\n Error in the spline evaluation !!! 1 \n"
            "\n Error in the spline evaluation !!! 2 \n");
}

// A cubic curve of 5 control points on a chain-allocated knot vector.
KernelBSplineCurve* test_curve(int d) {
  auto* knots = static_cast<double*>(kernel_alloc(9 * sizeof(double)));
  const double kv[9] = {0, 0, 0, 0, 0.4, 1, 1, 1, 1};
  auto* points = static_cast<double*>(kernel_alloc(15 * sizeof(double)));
  const double pv[15] = {0, 0, 0, 1, 2, 0, 2, 3, 1, 4, 1, 2, 5, 0, 0};
  for (int i = 0; i < 9; ++i) knots[i] = kv[i];
  for (int i = 0; i < 15; ++i) points[i] = pv[i];
  return new_kernel_bspline_curve(d, 0, 4, 4, knots, points);
}

TEST_F(KernelBSpline, CurvesEvaluateTheirCoordinatesAndDerivatives) {
  KernelOperation op;
  KernelBSplineCurve* c = test_curve(2);
  EXPECT_EQ(c->degree, 3);
  EXPECT_EQ(c->prepared, 2);
  EXPECT_EQ(c->polynomial, 1);
  EXPECT_EQ(c->weights, nullptr);
  double work[4];
  for (double t : {0.0, 0.2, 0.4, 0.77, 1.0}) {
    eval_kernel_bspline_curve(c, t, 2);
    for (int xyz = 0; xyz < 3; ++xyz) {
      double coords[5];
      for (int i = 0; i < 5; ++i) coords[i] = c->points[3 * i + xyz];
      EXPECT_NEAR(c->result[xyz], basis_sum(4, 9, c->knots, coords, t), 1e-14);
      const double h = 1e-6, a = std::fmax(0, t - h), b = std::fmin(1, t + h);
      const double fd = (bspline_eval(4, 9, c->knots, coords, work, b) - bspline_eval(4, 9, c->knots, coords, work, a)) / (b - a);
      EXPECT_NEAR(c->result[3 + xyz], fd, 1e-4);
    }
  }
  // Asking for order 3 rebuilds the tables; the third derivative of a cubic is constant on a span.
  eval_kernel_bspline_curve(c, 0.1, 3);
  EXPECT_EQ(c->prepared, 3);
  const double third = c->result[9];
  eval_kernel_bspline_curve(c, 0.3, 3);
  EXPECT_NEAR(c->result[9], third, 1e-9);
  // New points, same order; then everything goes back to the chain.
  double moved[15];
  for (int i = 0; i < 15; ++i) moved[i] = c->points[i] + (i % 3 == 2 ? 1 : 0);
  const double z0 = (eval_kernel_bspline_curve(c, 0.6, 1), c->result[2]);
  bspline_curve_set_points(c, moved);
  EXPECT_EQ(c->prepared, 3);
  eval_kernel_bspline_curve(c, 0.6, 1);
  EXPECT_NEAR(c->result[2], z0 + 1, 1e-14);
  free_kernel_bspline_curve(c);
  EXPECT_EQ(op.chain()->head, nullptr);
}

}  // namespace

}  // namespace surfaces_kernel_kernel_bspline_test
