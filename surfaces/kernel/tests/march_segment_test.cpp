#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_uvcurve.h"
#include "surfaces/kernel/march_problem.h"
#include "surfaces/kernel/segment_march.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/tests/surface_nets.h"

namespace surfaces_kernel_march_segment_test {

namespace {

// A 4 x 4 patch plane and curves of cubic segments in its parameters.
struct SegmentMarch : KernelTest {
  TestNet net = make_net(4, 4, [](int r, int k, double* out) {
    out[0] = k / 3.0;
    out[1] = r / 3.0;
    out[2] = 0;
  });
  PatchNet desc{};
  KernelSurface* surface = nullptr;
  std::vector<double> points;
  UVCurveDesc curve_desc;

  void SetUp() override {
    KernelTest::SetUp();
    desc = net.patch_net();
    surface = new_kernel_surface(&desc, nullptr);
  }

  // n segments of (u, v) = f(t), each the exact cubic of a polynomial of
  // degree at most 3 on its unit interval.
  KernelUVCurve* curve(int n, const std::function<void(double t, double* uv)>& f) {
    points.assign(8 * static_cast<size_t>(n), 0.0);
    for (int j = 0; j < n; ++j) {
      // Bezier points from values at 0, 1/3, 2/3, 1 (interpolation matrix).
      double v[4][2];
      for (int i = 0; i < 4; ++i) f(j + i / 3.0, v[i]);
      for (int c = 0; c < 2; ++c) {
        double* p = points.data() + 8 * j + c;
        p[0] = v[0][c];
        p[6] = v[3][c];
        p[2] = (-5 * v[0][c] + 18 * v[1][c] - 9 * v[2][c] + 2 * v[3][c]) / 6;
        p[4] = (2 * v[0][c] - 9 * v[1][c] + 18 * v[2][c] - 5 * v[3][c]) / 6;
      }
    }
    curve_desc.n = n;
    curve_desc.points = points.data();
    return new_kernel_uvcurve(&curve_desc, nullptr);
  }

  static void point(const KernelUVCurve* c, double t, double* uv) {
    double out[12];
    INQ_UVCURVE(c, t, 0, out);
    uv[0] = out[0];
    uv[1] = out[1];
  }
};

}  // namespace

TEST_F(SegmentMarch, CurveInsideOnePatchIsItself) {
  KernelUVCurve* c = curve(1, [](double t, double* uv) {
    uv[0] = 0.2 + 0.6 * t;
    uv[1] = 0.2 + 0.5 * t * t;
  });
  double a = 0, b = 1;
  EXPECT_EQ(segment_march(surface, c, &a, &b, 1e-6), c);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(c->n, 1);
}

TEST_F(SegmentMarch, CrossingsAtAQuarterAndAHalfGiveThreeSegments) {
  KernelUVCurve* c = curve(1, [](double t, double* uv) {
    uv[0] = 0.75 + t;  // u = 1 at t = 0.25
    uv[1] = 0.5 + t;   // v = 1 at t = 0.5
  });
  double a = 0, b = 1;
  KernelUVCurve* s = segment_march(surface, c, &a, &b, 1e-6);
  ASSERT_NE(s, c);
  ASSERT_EQ(s->n, 3);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 3);
  // The old parameter 0.5 is the new breakpoint 2.
  const double splits[2] = {0.25, 0.5};
  double half = 0.5, three_quarters = 0.75;
  KernelUVCurve* again = recompute_curve(c, 2, splits, &half, &three_quarters);
  EXPECT_EQ(half, 2);
  EXPECT_EQ(three_quarters, 2.5);
  free_marched_uvcurve(c, &again);
  for (int k = 0; k <= 3; ++k) EXPECT_EQ(s->params[k], k);
  // The pieces are the old curve on [0, 0.25], [0.25, 0.5], [0.5, 1].
  const double old_at[4] = {0, 0.25, 0.5, 1};
  for (int k = 0; k < 3; ++k)
    for (double f : {0.0, 0.3, 0.7, 1.0}) {
      double p[2], q[2];
      point(s, k + f, p);
      point(c, old_at[k] + f * (old_at[k + 1] - old_at[k]), q);
      EXPECT_NEAR(p[0], q[0], 1e-9);
      EXPECT_NEAR(p[1], q[1], 1e-9);
    }
  // Every segment inside one patch.
  for (int k = 0; k < 3; ++k) {
    double p[2], q[2];
    point(s, k + 0.001, p);
    point(s, k + 0.999, q);
    EXPECT_EQ(std::floor(p[0]), std::floor(q[0]));
    EXPECT_EQ(std::floor(p[1]), std::floor(q[1]));
  }
  free_marched_uvcurve(c, &s);
  EXPECT_EQ(s, nullptr);
}

TEST_F(SegmentMarch, PiecesKeepStartingOnTheirSegments) {
  KernelUVCurve* c = curve(2, [](double t, double* uv) {
    uv[0] = 0.2 + 0.1 * t;
    uv[1] = 0.2 + 0.2 * t;
  });
  int offsets[2] = {0, 8};  // a piece a segment
  c->pieces = 2;
  c->piece_offsets = offsets;
  const double splits[3] = {0.25, 0.5, 1.5};
  double a = 0, b = 2;
  KernelUVCurve* s = recompute_curve(c, 3, splits, &a, &b);
  ASSERT_EQ(s->n, 5);
  ASSERT_NE(s->piece_offsets, offsets);
  EXPECT_EQ(s->piece_offsets[0], 0);
  EXPECT_EQ(s->piece_offsets[1], 8 * 3);
  EXPECT_EQ(offsets[1], 8);
  EXPECT_EQ(b, 5);
  free_marched_uvcurve(c, &s);
}

TEST_F(SegmentMarch, CrossingsOnBreakpointsLeaveTheCurve) {
  KernelUVCurve* c = curve(2, [](double t, double* uv) {
    uv[0] = 0.5 + 0.5 * t;  // u = 1 at the breakpoint t = 1
    uv[1] = 0.3 + 0.1 * t;
  });
  double a = 0, b = 2;
  KernelUVCurve* s = segment_march(surface, c, &a, &b, 1e-6);
  EXPECT_EQ(s, c);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 2);
  free_marched_uvcurve(c, &s);
  EXPECT_EQ(s, c);  // the input stays
}

TEST_F(SegmentMarch, CrossingsCloserThanTheSplitToleranceGiveOneSplit) {
  KernelUVCurve* c = curve(1, [](double t, double* uv) {
    uv[0] = 0.75 + t;                   // u = 1 at t = 0.25
    uv[1] = 1 + (t - 0.25 - 5e-9);      // v = 1 at t = 0.25 + 5e-9
  });
  double a = 0, b = 1;
  KernelUVCurve* s = segment_march(surface, c, &a, &b, 1e-6);
  ASSERT_NE(s, c);
  EXPECT_EQ(s->n, 2);
  EXPECT_NEAR(b, 2, 1e-12);
}

TEST_F(SegmentMarch, CurveParameterAtTheEndEvaluatesTheLastSegment) {
  KernelUVCurve* c = curve(2, [](double t, double* uv) {
    uv[0] = 0.1 + t * t;
    uv[1] = 0.5;
  });
  kernel_context().segment_march.curve = c;
  double v[4];
  inquire_mcrv2(2.0, 3, v);
  EXPECT_NEAR(v[0], 4.1, 1e-12);
  EXPECT_NEAR(v[1], 4.0, 1e-12);
  EXPECT_NEAR(v[2], 2.0, 1e-12);
  EXPECT_NEAR(v[3], 0.0, 1e-12);
  inquire_mcrv2(1.0, 0, v);  // the end of segment 0
  EXPECT_NEAR(v[0], 1.1, 1e-12);
}

TEST_F(SegmentMarch, SplitAtManyParametersKeepsTheCurve) {
  double seg[8] = {0, 0, 1, 2, 3, -1, 4, 0.5};
  double out[8 * 4];
  double locals[3] = {0.2, 0.5, 0.9};
  subdivide(seg, out, locals, 0, 3);
  auto bez = [](const double* p, double s, int c) {
    const double r = 1 - s;
    return r * r * r * p[c] + 3 * s * r * r * p[2 + c] + 3 * s * s * r * p[4 + c] + s * s * s * p[6 + c];
  };
  const double cuts[5] = {0, 0.2, 0.5, 0.9, 1};
  for (int k = 0; k < 4; ++k)
    for (double f : {0.0, 0.5, 1.0})
      for (int c = 0; c < 2; ++c)
        EXPECT_NEAR(bez(out + 8 * k, f, c), bez(seg, cuts[k] + f * (cuts[k + 1] - cuts[k]), c), 1e-12);
}

}  // namespace surfaces_kernel_march_segment_test
