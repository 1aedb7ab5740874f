#include <gtest/gtest.h>

#include <cmath>

#include "surfaces/kernel/conjugate_gradient.h"
#include "surfaces/kernel/line_minimise.h"
#include "surfaces/kernel/numeric_arrays.h"
#include "surfaces/kernel/tests/kernel_test_util.h"

namespace surfaces_kernel_minimise_test {

namespace {

using Minimise = KernelTest;

struct OneDimensional {
  LineFunction f;
  LineFunctionDerivative fd;
  double a, b;  // bracket start
  double xmin, fmin;
};

double parabola(double x) { return (x - 2) * (x - 2) + 1; }
double parabola_d(double x, double* d) {
  *d = 2 * (x - 2);
  return parabola(x);
}
double cosine(double x) { return std::cos(x); }
double cosine_d(double x, double* d) {
  *d = -std::sin(x);
  return std::cos(x);
}
double quartic(double x) { return x * x * x * x - 3 * x; }
double quartic_d(double x, double* d) {
  *d = 4 * x * x * x - 3;
  return quartic(x);
}

const OneDimensional kCases[] = {
    {parabola, parabola_d, 0, 0.5, 2, 1},
    {cosine, cosine_d, 2, 2.5, M_PI, -1},
    {quartic, quartic_d, 3, 2, std::cbrt(0.75), std::pow(0.75, 4.0 / 3) - 3 * std::cbrt(0.75)},
};

TEST_F(Minimise, BracketThenBrentFindKnownMinima) {
  for (const OneDimensional& c : kCases) {
    double a = c.a, b = c.b, x = 0, fa, fb, fx;
    bracket_minimum(&a, &b, &x, &fa, &fb, &fx, c.f);
    EXPECT_GT((b - a) * (x - b), 0);  // b between a and x
    EXPECT_LE(fb, fa);
    EXPECT_LE(fb, fx);
    double xmin = 0;
    const double fmin = BRENT(a, b, x, c.f, 2e-8, &xmin);
    EXPECT_NEAR(xmin, c.xmin, 1e-7);
    EXPECT_NEAR(fmin, c.fmin, 1e-14);
    double dxmin = 0;
    const double dfmin = DBRENT(a, b, x, c.fd, 2e-8, &dxmin);
    EXPECT_NEAR(dxmin, c.xmin, 1e-7);
    EXPECT_NEAR(dfmin, c.fmin, 1e-14);
  }
}

const double kCentre[4] = {0, 1.5, -2, 0.25};

double distance2(double* x) {
  double s = 0;
  for (int j = 1; j <= 3; ++j) s += (x[j] - kCentre[j]) * (x[j] - kCentre[j]);
  return s;
}

double distance2_grad(double* x, double* g) {
  for (int j = 1; j <= 3; ++j) g[j] = 2 * (x[j] - kCentre[j]);
  return distance2(x);
}

TEST_F(Minimise, LinminAlongTheCentreReachesIt) {
  LineWorkspace* ws = nullptr;
  linmin(3, 1, &ws);
  for (int derivative = 0; derivative < 2; ++derivative) {
    double p[4] = {0, 0, 0, 0}, xi[4] = {0, kCentre[1], kCentre[2], kCentre[3]}, fret = -1;
    if (derivative)
      DLINMIN(p, xi, 3, &fret, distance2, distance2_grad, ws);
    else
      LINMIN(p, xi, 3, &fret, distance2, ws);
    for (int j = 1; j <= 3; ++j) {
      EXPECT_NEAR(p[j], kCentre[j], 1e-7);
      EXPECT_NEAR(xi[j], kCentre[j], 1e-7);
    }
    EXPECT_NEAR(fret, 0, 1e-14);
  }
  EXPECT_EQ(kernel_error_text([&] { linmin(4, 1, &ws); }),
            numerical_error_text("Incompatible dimensions in linmin(d)"));
  linmin(0, 0, &ws);
  EXPECT_EQ(ws, nullptr);
  EXPECT_EQ(kernel_chain_length(&kernel_context().numeric_chain), 0u);
}

double rosenbrock(double* x) {
  const double a = 1 - x[1], b = x[2] - x[1] * x[1];
  return a * a + 100 * b * b;
}

double rosenbrock_grad(double* x, double* g) {
  const double b = x[2] - x[1] * x[1];
  g[1] = -2 * (1 - x[1]) - 400 * x[1] * b;
  g[2] = 200 * b;
  return rosenbrock(x);
}

TEST_F(Minimise, ConjugateGradientsTakeRosenbrockToItsMinimum) {
  FrprmnWorkspace* ws = nullptr;
  EXPECT_EQ(frprmn(2, 1, &ws), 2);
  double p[3] = {0, -1.2, 1}, fret = -1;
  const int its = FRPRMN(p, 2, 1e-16, 1000, &fret, rosenbrock, rosenbrock_grad, ws);
  EXPECT_GT(its, 0);
  EXPECT_NEAR(p[1], 1, 1e-6);
  EXPECT_NEAR(p[2], 1, 1e-6);
  EXPECT_LT(fret, 1e-12);
  EXPECT_EQ(kernel_error_text([&] { frprmn(3, 1, &ws); }), numerical_error_text("Incompatible dimensions in frprmn"));
  frprmn(2, 0, &ws);
  EXPECT_EQ(ws, nullptr);
  EXPECT_EQ(kernel_chain_length(&kernel_context().numeric_chain), 0u);
}

TEST_F(Minimise, ConjugateGradientsOnAQuadraticAndAtAMinimum) {
  FrprmnWorkspace* ws = nullptr;
  frprmn(3, 1, &ws);
  double p[4] = {0, 5, 5, 5}, fret = -1;
  const int its = FRPRMN(p, 3, 1e-14, 0, &fret, distance2, distance2_grad, ws);
  EXPECT_GT(its, 0);
  EXPECT_LE(its, 4);
  for (int j = 1; j <= 3; ++j) EXPECT_NEAR(p[j], kCentre[j], 1e-7);
  // Zero gradient at the start: one line minimisation.
  double q[4] = {0, kCentre[1], kCentre[2], kCentre[3]};
  EXPECT_EQ(FRPRMN(q, 3, 1e-10, 50, &fret, distance2, distance2_grad, ws), 1);
  EXPECT_EQ(fret, 0);
  frprmn(3, 0, &ws);
}

double flat_forever(double x) { return -x; }

TEST_F(Minimise, AFunctionWithoutMinimumExhaustsBrent) {
  EXPECT_EQ(kernel_error_text([] {
              double xmin = 0;
              BRENT(0, 1, 1e300, flat_forever, 1e-30, &xmin);
            }),
            numerical_error_text("Too many iterations in BRENT"));
}

}  // namespace

}  // namespace surfaces_kernel_minimise_test
