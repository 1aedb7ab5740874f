#include "surfaces/kernel/dcurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "surfaces/kernel/general_curve.h"
#include "surfaces/kernel/kernel_bspline.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/tests/kernel_test_util.h"

namespace surfaces_kernel_march_dcurve_test {

namespace {

constexpr double kA[12] = {0, 0, 0, 1, 2, 0, 3, 2, 1, 4, 0, 2};
constexpr double kB[12] = {0, 1, 1, 2, 3, 1, 2, 4, 0, 5, 1, -1};

double* chain_copy(const double* p, int count) {
  auto* out = static_cast<double*>(kernel_calloc(count, sizeof(double)));
  for (int i = 0; i < count; ++i) out[i] = p[i];
  return out;
}

// The cubic Bezier of four points as an S-curve of the given type, with
// derivatives prepared up to levels.
SCurveRef cubic(int type, const double* p, int levels) {
  SCurveRef r;
  r.type = type;
  switch (type) {
    case kSCurveBezier:
      r.curve = new_bezier_deriv_table(3, levels, chain_copy(p, 12));
      break;
    case kSCurveRational: {
      double h[16];
      for (int i = 0; i < 4; ++i) {
        for (int c = 0; c < 3; ++c) h[4 * i + c] = p[3 * i + c];
        h[4 * i + 3] = 1;
      }
      r.curve = new_bezier_hodograph(3, levels, chain_copy(h, 16));
      break;
    }
    case kSCurveGeneral: {
      GeneralCurve* g = new_gcurve(2, 3, 1, 4, false);
      for (int i = 0; i < 12; ++i) g->points[i] = p[i];
      g->breakpoints[1] = g->knots[1] = 1;
      r.curve = g;
      break;
    }
    default: {
      const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
      r.curve = new_kernel_bspline_curve(levels, 0, 4, 3, chain_copy(knots, 8), chain_copy(p, 12));
      break;
    }
  }
  return r;
}

// The cubic's j-th derivative at t (zero above 3).
void cubic_derivative(const double* p, double t, int j, double* out) {
  double d[4][12];
  for (int i = 0; i < 12; ++i) d[0][i] = p[i];
  for (int l = 1; l <= 3; ++l)
    for (int i = 0; i <= 3 - l; ++i)
      for (int c = 0; c < 3; ++c) d[l][3 * i + c] = (3 - l + 1) * (d[l - 1][3 * (i + 1) + c] - d[l - 1][3 * i + c]);
  for (int c = 0; c < 3; ++c) out[c] = 0;
  if (j > 3) return;
  const int n = 3 - j;
  for (int i = 0; i <= n; ++i) {
    double b = std::tgamma(n + 1) / (std::tgamma(i + 1) * std::tgamma(n - i + 1)) * std::pow(t, i) *
               std::pow(1 - t, n - i);
    for (int c = 0; c < 3; ++c) out[c] += b * d[j][3 * i + c];
  }
}

using GuideCurves = KernelTest;

void expect_vec(const double* got, const double* want, double tol, const std::string& what) {
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], tol) << what << " [" << c << "]";
}

TEST_F(GuideCurves, EveryRepresentationGivesTheSameCubic) {
  for (int type : {kSCurveBezier, kSCurveRational, kSCurveGeneral, kSCurveBSpline}) {
    const SCurveRef r = cubic(type, kA, 3);
    for (double t : {0.0, 0.3, 1.0}) {
      double out[12];
      S_CURVE(&r, t, 3, out);
      for (int j = 0; j <= 3; ++j) {
        double want[3];
        cubic_derivative(kA, t, j, want);
        expect_vec(out + 3 * j, want, 1e-9, "type " + std::to_string(type) + " t " + std::to_string(t) +
                                                " order " + std::to_string(j));
      }
    }
  }
}

TEST_F(GuideCurves, LinearBlendTakesTheChordIntoItsDerivativeAtBothEnds) {
  DCurve d;
  d.kind = 0;
  d.s1 = cubic(kSCurveBezier, kA, 2);
  d.s2 = cubic(kSCurveBSpline, kB, 2);
  for (double t : {0.0, 1.0}) {
    double out[6], s1[6], s2[6];
    D_CURVE(&d, t, 1, out);
    S_CURVE(&d.s1, t, 1, s1);
    S_CURVE(&d.s2, t, 1, s2);
    const double* end = t == 0 ? s1 : s2;
    double want[3];
    for (int c = 0; c < 3; ++c) want[c] = end[3 + c] + s2[c] - s1[c];
    expect_vec(out, end, 1e-12, "point");
    expect_vec(out + 3, want, 1e-12, "first derivative");
  }
}

TEST_F(GuideCurves, HermiteBlendDoublesTheEndDerivatives) {
  DCurve d;
  d.kind = 1;
  d.s1 = cubic(kSCurveRational, kA, 3);
  d.s2 = cubic(kSCurveBezier, kB, 3);
  for (double t : {0.0, 1.0}) {
    double out[6], end[6];
    D_CURVE(&d, t, 1, out);
    S_CURVE(t == 0 ? &d.s1 : &d.s2, t, 1, end);
    const double twice[3] = {2 * end[3], 2 * end[4], 2 * end[5]};
    expect_vec(out, end, 1e-12, "point");
    expect_vec(out + 3, twice, 1e-12, "first derivative");
  }
}

// Derivatives of every kind against differences of the next lower order,
// up to order 5 (work arrays from the chain), which leave no block behind.
TEST_F(GuideCurves, HighOrderDerivativesMatchDifferencesAndReleaseTheirWorkArrays) {
  for (int kind : {0, 1, 2}) {
    DCurve d;
    d.kind = kind;
    d.s1 = cubic(kSCurveBezier, kA, 6);
    d.s2 = cubic(kSCurveRational, kB, 6);
    const std::size_t blocks = kernel_chain_length(kernel_context().current_chain);
    const double t = 0.4, h = 1e-6;
    double at[18], lo[18], hi[18];
    D_CURVE(&d, t, 5, at);
    D_CURVE(&d, t - h, 5, lo);
    D_CURVE(&d, t + h, 5, hi);
    EXPECT_EQ(kernel_chain_length(kernel_context().current_chain), blocks) << "kind " << kind;
    for (int j = 1; j <= 5; ++j) {
      double want[3];
      for (int c = 0; c < 3; ++c) want[c] = (hi[3 * (j - 1) + c] - lo[3 * (j - 1) + c]) / (2 * h);
      expect_vec(at + 3 * j, want, 1e-5, "kind " + std::to_string(kind) + " order " + std::to_string(j));
    }
    double small[6];
    D_CURVE(&d, t, 1, small);
    expect_vec(small + 3, at + 3, 1e-12, "order 1 alone");
  }
}

TEST_F(GuideCurves, HermiteBasisWritesOnlyTheOrdersAsked) {
  double h[16];
  for (double& v : h) v = -7;
  hermite_basis(1, 0.0, h);
  const double values[4] = {1, 0, 0, 0}, slopes[4] = {0, 0, 1, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(h[4 * i], values[i]);
    EXPECT_EQ(h[4 * i + 1], slopes[i]);
    EXPECT_EQ(h[4 * i + 2], -7);
    EXPECT_EQ(h[4 * i + 3], -7);
  }
  hermite_basis(3, 1.0, h);
  const double at1[4][4] = {{0, 0, 6, 12}, {1, 0, -6, -12}, {0, 0, 2, 6}, {0, 1, 4, 6}};
  for (int i = 0; i < 4; ++i)
    for (int o = 0; o < 4; ++o) EXPECT_EQ(h[4 * i + o], at1[i][o]) << i << " " << o;
}

TEST_F(GuideCurves, UnknownTypeOrKindPrintsItsLineAndIsKernelErrorOne) {
  struct Case {
    int kind, type;
    const char* line;
  };
  for (const Case& c : {Case{0, 4, "S_CURVE type 4 is not implemented\n"},
                        Case{1, -1, "S_CURVE type -1 is not implemented\n"},
                        Case{3, 0, "D_CURVE type 3 is not implemented\n"}}) {
    KernelOperation inner;
    DCurve d;
    d.kind = c.kind;
    d.s1 = cubic(kSCurveBezier, kA, 2);
    d.s2.type = c.type;
    double out[6] = {5, 5, 5, 5, 5, 5};
    testing::internal::CaptureStdout();
    int code = 0;
    try {
      D_CURVE(&d, 0.5, 1, out);
    } catch (const KernelError& e) {
      code = e.code;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    EXPECT_EQ(code, 1);
    if (c.kind == 3) {
      for (double v : out) EXPECT_EQ(v, 5);
    }
  }
}

TEST_F(GuideCurves, TraceOverAnEmptyRangeIsKernelErrorOne) {
  DCurve d;
  d.kind = 2;
  d.s1 = cubic(kSCurveBezier, kA, 1);
  trace_dcurve(&d, 0, 1, 3);
  KernelOperation inner;
  EXPECT_THROW(trace_dcurve(&d, 0.5, 0.5, 3), KernelError);
}

}  // namespace

}  // namespace surfaces_kernel_march_dcurve_test
