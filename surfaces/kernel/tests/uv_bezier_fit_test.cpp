#include "surfaces/kernel/uv_bezier_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "surfaces/kernel/tests/kernel_test_util.h"

namespace surfaces_kernel_uv_bezier_fit_test {

namespace {

using UvBezierFit = KernelTest;

// Point and (unscaled) tangent of the cubic with control points c at t.
void cubic(const double c[4][2], double t, double* row) {
  const double s = 1 - t;
  for (int k = 0; k < 2; ++k) {
    row[k] = s * s * s * c[0][k] + 3 * t * s * s * c[1][k] + 3 * t * t * s * c[2][k] + t * t * t * c[3][k];
    row[2 + k] = 3 * (s * s * (c[1][k] - c[0][k]) + 2 * t * s * (c[2][k] - c[1][k]) + t * t * (c[3][k] - c[2][k]));
  }
  row[4] = row[5] = 0;
}

TEST_F(UvBezierFit, OnePointGivesTheStartOnly) {
  KernelOperation op;
  double p[6] = {0.3, 0.4, 2, 0, 0, 0};
  UvFitChain chain{};
  fit_uv_bezier_chain(nullptr, 1e-6, 1e-6, p, 0, 0, 0, &chain);
  EXPECT_EQ(chain.count, 0);
  EXPECT_EQ(chain.first, nullptr);
  EXPECT_EQ(chain.start[0], 0.3);
  EXPECT_EQ(chain.start[1], 0.4);
  EXPECT_DOUBLE_EQ(p[2], 1);  // tangent normalised in place
}

TEST_F(UvBezierFit, TwoPointsGiveTheLeastBendingSpan) {
  KernelOperation op;
  double p[12] = {0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0};
  UvFitChain chain{};
  fit_uv_bezier_chain(nullptr, 1e-6, 1e-6, p, 0, 1, 0, &chain);
  ASSERT_EQ(chain.count, 1);
  EXPECT_NEAR(chain.first->p[0][0], 1.0 / 3, 1e-15);
  EXPECT_NEAR(chain.first->p[1][0], 2.0 / 3, 1e-15);
  EXPECT_EQ(chain.first->p[2][0], 1);
}

TEST_F(UvBezierFit, PointsOnOneCubicGiveOneSegment) {
  // The merge places inner points by the joints' parameter ratios, which
  // follow the chord lengths: five unevenly paced points fit one cubic of
  // nearly even speed (x = 3t); three points fit any.
  struct Case {
    double c[4][2];
    std::vector<double> t;
    double tol;
  };
  const Case cases[] = {
      {{{0, 0}, {0.4, 0.6}, {1.1, 0.7}, {1.5, 0.1}}, {0, 0.5, 1}, 2e-2},
      {{{0, 0}, {1, 0.3}, {2, 0.5}, {3, 0.5}}, {0, 0.1, 0.35, 0.6, 1}, 1e-3},
  };
  for (const Case& k : cases) {
    KernelOperation op;
    const int n = static_cast<int>(k.t.size());
    std::vector<double> p(6 * n);
    for (int i = 0; i < n; ++i) cubic(k.c, k.t[i], &p[6 * i]);
    UvFitChain chain{};
    fit_uv_bezier_chain(nullptr, k.tol, k.tol, p.data(), 0, n - 1, 0, &chain);
    ASSERT_EQ(chain.count, 1) << n;
    EXPECT_EQ(chain.first->p[2][0], k.c[3][0]);
    EXPECT_EQ(chain.first->p[2][1], k.c[3][1]);
  }
}

TEST_F(UvBezierFit, EvenPointsOnALineGiveOneSegment) {
  for (int n : {3, 4, 9, 33}) {
    KernelOperation op;
    std::vector<double> p(6 * n);
    for (int i = 0; i < n; ++i) {
      const double s = double(i) / (n - 1);
      p[6 * i] = 1 + 2 * s, p[6 * i + 1] = -s, p[6 * i + 2] = 2, p[6 * i + 3] = -1;
    }
    UvFitChain chain{};
    fit_uv_bezier_chain(nullptr, 1e-9, 1e-9, p.data(), 0, n - 1, 0, &chain);
    ASSERT_EQ(chain.count, 1) << n;
    EXPECT_NEAR(chain.first->p[0][0], 1 + 2.0 / 3, 1e-12);
    EXPECT_NEAR(chain.first->p[1][1], -2.0 / 3, 1e-12);
  }
}

TEST_F(UvBezierFit, RunsAppendToOneChain) {
  KernelOperation op;
  const int n = 41;
  std::vector<double> p(6 * n);
  for (int i = 0; i < n; ++i) {
    const double s = 2 * M_PI * i / (n - 1);
    p[6 * i] = std::cos(s), p[6 * i + 1] = std::sin(s);
    p[6 * i + 2] = -std::sin(s), p[6 * i + 3] = std::cos(s);
  }
  UvFitChain chain{};
  fit_uv_bezier_chain(nullptr, 1e-4, 1e-4, p.data(), 0, 20, 0, &chain);
  const int half = chain.count;
  fit_uv_bezier_chain(nullptr, 1e-4, 1e-4, p.data(), 20, 40, 0, &chain);
  EXPECT_GT(half, 1);
  EXPECT_GT(chain.count, half);
  int k = 0;
  double prev[2] = {chain.start[0], chain.start[1]};
  for (const UvFitSegment* s = chain.first; s; s = s->next, ++k) {
    EXPECT_GT(std::hypot(s->p[2][0] - prev[0], s->p[2][1] - prev[1]), 0);
    EXPECT_NEAR(std::hypot(s->p[2][0], s->p[2][1]), 1, 1e-12);
    prev[0] = s->p[2][0], prev[1] = s->p[2][1];
  }
  EXPECT_EQ(k, chain.count);
  EXPECT_EQ(chain.last->next, nullptr);
  EXPECT_NEAR(prev[0], 1, 1e-12);
}

}  // namespace

}  // namespace surfaces_kernel_uv_bezier_fit_test
