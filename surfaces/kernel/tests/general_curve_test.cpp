#include "surfaces/kernel/general_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "surfaces/kernel/tests/kernel_test_util.h"

namespace surfaces_kernel_general_curve_test {

namespace {

using GeneralCurveTest = KernelTest;

// A closed G1 chain of four quarter circles whose arms are scaled per
// segment, so that the joint ratios differ from 1.
GeneralCurve* closed_circle_chain() {
  const double kappa = 0.5522847498;
  const double f[4] = {1, 2, 0.5, 1.5};
  GeneralCurve* g = new_gcurve(0, 3, 4, 13, false);
  for (int s = 0; s < 4; ++s) {
    const double a0 = s * M_PI / 2, a1 = (s + 1) * M_PI / 2;
    const double p0[3] = {std::cos(a0), std::sin(a0), 0}, p3[3] = {std::cos(a1), std::sin(a1), 0};
    const double t0[3] = {-std::sin(a0), std::cos(a0), 0}, t1[3] = {-std::sin(a1), std::cos(a1), 0};
    double* p = g->points + 9 * s;
    for (int c = 0; c < 3; ++c) {
      p[c] = p0[c];
      p[3 + c] = p0[c] + f[s] * kappa * t0[c];
      p[6 + c] = p3[c] - f[s] * kappa * t1[c];
      p[9 + c] = p3[c];
    }
  }
  g->closed = 1;
  gcurve_parametrise(g);
  return g;
}

void expect_near3(const double* a, const double* b, double tol) {
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[c], b[c], tol) << "component " << c;
}

TEST_F(GeneralCurveTest, ClosedChainRepeatsWithPeriodOne) {
  KernelOperation op;
  GeneralCurve* g = closed_circle_chain();
  EXPECT_NE(g->c, 0.0);
  double a[12], b[12];
  for (double x : {0.3, 0.77, -0.4, 0.0, 2.5}) {
    INQUIRE_GCURVE(g, x, 1, a);
    INQUIRE_GCURVE(g, x + 1, 1, b);
    expect_near3(a, b, 1e-12);
    expect_near3(a + 3, b + 3, 1e-9);
  }
  INQUIRE_GCURVE(g, 0.0, 0, a);
  for (double x : {1.0, 1e9, -1e9, 1e9 + 1}) {
    INQUIRE_GCURVE(g, x, 0, b);
    expect_near3(a, b, 1e-12);
  }
  free_gcurve(g);
}

TEST_F(GeneralCurveTest, ParametrisedChainIsC1AtJointsAndSeam) {
  KernelOperation op;
  GeneralCurve* g = closed_circle_chain();
  double a[6], b[6];
  for (int i = 1; i < 4; ++i) {
    const double x = g->breakpoints[i];
    INQUIRE_GCURVE(g, x - 1e-12, 1, a);
    INQUIRE_GCURVE(g, x + 1e-12, 1, b);
    expect_near3(a + 3, b + 3, 1e-6);
  }
  INQUIRE_GCURVE(g, 1e-12, 1, a);
  INQUIRE_GCURVE(g, 1 - 1e-12, 1, b);
  expect_near3(a + 3, b + 3, 1e-6);
  free_gcurve(g);
}

TEST_F(GeneralCurveTest, AJointWithoutAForwardRatioIsKernelError) {
  // Points 0..6 on the x axis; the joint P3 gets a zero incoming leg, a zero
  // outgoing leg, or an outgoing leg that turns back.
  struct Case {
    int point;
    double x;
    const char* text;
  };
  for (const Case c : {Case{2, 3, "zero tangent"}, Case{4, 3, "stops or turns back"},
                       Case{4, 2.5, "stops or turns back"}}) {
    KernelOperation op;
    GeneralCurve* g = new_gcurve(0, 3, 2, 7, false);
    for (int i = 0; i < 7; ++i) g->points[3 * i] = i;
    g->points[3 * c.point] = c.x;
    const std::string text = kernel_error_text([&] { gcurve_parametrise(g); });
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
  }
}

// Two rational quintic segments (weights off 1) over breakpoints 0, 0.4, 1.
GeneralCurve* quintic_chain() {
  GeneralCurve* g = new_gcurve(0, 5, 2, 11, true);
  g->breakpoints[0] = 0;
  g->breakpoints[1] = 0.4;
  g->breakpoints[2] = 1;
  for (int i = 0; i < 11; ++i) {
    g->points[3 * i] = i;
    g->points[3 * i + 1] = std::sin(0.7 * i);
    g->points[3 * i + 2] = 0.1 * i * i;
    g->weights[i] = 1 + 0.3 * std::cos(1.3 * i);
  }
  return g;
}

TEST_F(GeneralCurveTest, HodographDerivativesMatchCentralDifferences) {
  KernelOperation op;
  GeneralCurve* g = quintic_chain();
  const double h = 1e-5;
  for (double x : {0.05, 0.2, 0.55, 0.9}) {
    double at[12], lo[12], hi[12];
    inquire_gcurve_any(g, x, 3, at);
    inquire_gcurve_any(g, x - h, 3, lo);
    inquire_gcurve_any(g, x + h, 3, hi);
    for (int j = 1; j <= 3; ++j)
      for (int c = 0; c < 3; ++c) {
        const double diff = (hi[3 * (j - 1) + c] - lo[3 * (j - 1) + c]) / (2 * h);
        EXPECT_NEAR(at[3 * j + c], diff, 1e-7 * std::max(1.0, std::fabs(diff))) << x << " " << j;
      }
  }
  free_gcurve(g);
}

TEST_F(GeneralCurveTest, ClosedQuinticAndDeCasteljauChainsAreKernelError) {
  for (int kind : {0, 1}) {
    KernelOperation op;
    GeneralCurve* g = kind == 0 ? quintic_chain() : new_gcurve(1, 3, 1, 4, false);
    g->kind = kind;
    g->closed = 1;
    double out[12];
    const std::string text = kernel_error_text([&] { inquire_gcurve_any(g, 0.5, 1, out); });
    EXPECT_EQ(text, "Inquire_gcurve5: this branch is not impemented\n");
  }
}

TEST_F(GeneralCurveTest, DeCasteljauMatchesBernsteinSegment) {
  KernelOperation op;
  GeneralCurve* g = new_gcurve(1, 3, 2, 7, false);
  GeneralCurve* k = new_gcurve(0, 3, 2, 7, false);
  for (int i = 0; i < 21; ++i) g->points[i] = k->points[i] = std::sin(1.7 * i);
  for (int i = 0; i <= 2; ++i) g->breakpoints[i] = k->knots[i] = 0.5 * i;
  for (double x : {-0.1, 0.2, 0.5, 0.8, 1.2}) {
    double a[18], b[12];
    inquire_gcurve_any(g, x, 5, a);
    // Breakpoint 0.5 starts the second de Casteljau segment; knots end the first.
    INQUIRE_GCURVE(k, x == 0.5 ? std::nextafter(0.5, 1.0) : x, 3, b);
    for (int j = 0; j < 12; ++j) EXPECT_NEAR(a[j], b[j], 1e-9) << x << " " << j;
    for (int j = 12; j < 18; ++j) EXPECT_EQ(a[j], 0.0);
  }
}

TEST_F(GeneralCurveTest, BezierTableChecksItsLevels) {
  KernelOperation op;
  GeneralCurve* g = new_gcurve(2, 4, 1, 5, false);
  for (int i = 0; i < 15; ++i) g->points[i] = i % 4;
  double out[12];
  inquire_gcurve_any(g, 0.0, 1, out);
  for (int c = 0; c < 3; ++c) {
    EXPECT_DOUBLE_EQ(out[c], g->points[c]);
    EXPECT_DOUBLE_EQ(out[3 + c], 4 * (g->points[3 + c] - g->points[c]));
  }
  auto* table = static_cast<BezierDerivTable*>(g->evaluator);
  double big[15];
  const std::string text = kernel_error_text([&] { pol_compute_bezier(table, 4, 0.5, big); }, 18);
  EXPECT_EQ(text, "ERROR in pol_compute_bezier\n");
}

}  // namespace

}  // namespace surfaces_kernel_general_curve_test
