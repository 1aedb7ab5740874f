// Traced curves into result curves and the fit of their parameter points into
// piecewise cubic Bezier curves, run by run.
#include "surfaces/kernel/traced_curve_fit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/march_problem.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/tests/surface_nets.h"

namespace surfaces_kernel_traced_curve_fit_test {

namespace {

using UV = std::array<double, 2>;

// A flat net of n x m patches (x = u, y = v) as a kernel surface.
struct Plane {
  Plane(int n, int m, unsigned char closed = 0) {
    net = make_net(n, m, [](int r, int k, double* p) {
      p[0] = k / 3.0, p[1] = r / 3.0, p[2] = 0;
    });
    PatchNet d = net.patch_net(closed);
    s = new_kernel_surface(&d, nullptr);
  }
  TestNet net;
  KernelSurface* s = nullptr;
};

// A result curve on one surface through the points, tangents along the
// polyline (the corner point, when given, with a vanishing space tangent).
KernelResultCurve curve_through(const std::vector<UV>& pts, int corner = -1) {
  KernelResultCurve c;
  const int n = static_cast<int>(pts.size());
  EXPECT_EQ(size_result_curve(&c, n, 1), 1);
  for (int i = 0; i < n; ++i) {
    const UV& a = pts[static_cast<std::size_t>(i == n - 1 ? i - 1 : i)];
    const UV& b = pts[static_cast<std::size_t>(i == n - 1 ? i : i + 1)];
    const UV& pa = pts[static_cast<std::size_t>(i == 0 ? 0 : i - 1)];
    const UV& pb = pts[static_cast<std::size_t>(i == 0 ? 1 : i)];
    double* p = c.param(0, i);
    p[0] = pts[static_cast<std::size_t>(i)][0];
    p[1] = pts[static_cast<std::size_t>(i)][1];
    p[2] = b[0] - a[0], p[3] = b[1] - a[1];
    p[4] = pb[0] - pa[0], p[5] = pb[1] - pa[1];
    double* x = c.point(i);
    x[0] = p[0], x[1] = p[1], x[2] = 0;
    x[3] = i == corner ? 0 : p[2], x[4] = i == corner ? 0 : p[3], x[5] = 0;
  }
  return c;
}

// The fitted segments' end points (u of each segment's first and last point).
std::vector<UV> segment_ends(const ResultUVCurve& f) {
  std::vector<UV> out;
  for (std::size_t s = 0; s + 8 <= f.points.size(); s += 8) {
    out.push_back({f.points[s], f.points[s + 1]});
    out.push_back({f.points[s + 6], f.points[s + 7]});
  }
  return out;
}

bool has_joint_at(const ResultUVCurve& f, double u) {
  const std::vector<UV> e = segment_ends(f);
  for (std::size_t k = 1; k + 1 < e.size(); k += 2)
    if (e[k][0] == u && e[k + 1][0] == u) return true;
  return false;
}

class TracedCurveFit : public KernelTest {};

TEST_F(TracedCurveFit, ATraceInsideOnePatchIsOneRunOfOnePiece) {
  KernelOperation op;
  Plane p(1, 1);
  std::vector<UV> pts;
  for (int i = 1; i <= 9; ++i) pts.push_back({0.1 * i, 0.5 + 0.05 * std::sin(i)});
  KernelResultCurve c = curve_through(pts);
  fit_traced_curve(1e-3, p.s, &c, 0);
  const ResultUVCurve& f = c.fit[0];
  ASSERT_GE(f.segments(), 1);
  EXPECT_EQ(f.piece_offsets, std::vector<int>{0});
  EXPECT_EQ(f.points[0], 0.1);
  EXPECT_EQ(f.points[f.points.size() - 2], 0.9);
  // Tangents were normalised in place.
  EXPECT_NEAR(std::hypot(c.param(0, 3)[2], c.param(0, 3)[3]), 1.0, 1e-12);
  // The boundary data: one patch, nothing across its edges.
  ASSERT_NE(p.s->u_bound[0], nullptr);
  EXPECT_EQ(p.s->u_bound[0][0], 0);
  EXPECT_DOUBLE_EQ(fit_run_tolerance_sq(), 1e-10);
}

TEST_F(TracedCurveFit, AcrossThreePatchesOnePieceOfThreeChains) {
  KernelOperation op;
  Plane p(3, 1);
  const std::vector<UV> pts = {{0.1, 0.5}, {0.4, 0.52}, {0.7, 0.55}, {1.0, 0.56}, {1.3, 0.55},
                               {1.6, 0.52}, {2.0, 0.5}, {2.3, 0.48}, {2.6, 0.47}, {2.9, 0.46}};
  KernelResultCurve c = curve_through(pts);
  fit_traced_curve(1e-3, p.s, &c, 0);
  const ResultUVCurve& f = c.fit[0];
  EXPECT_EQ(f.pieces(), 1);
  EXPECT_GE(f.segments(), 3);
  EXPECT_TRUE(has_joint_at(f, 1.0));
  EXPECT_TRUE(has_joint_at(f, 2.0));
  // The flat net's inner boundaries are smooth: turn 0, length change 0.
  EXPECT_NEAR(p.s->u_bound[0][1], 0, 1e-12);
  EXPECT_NEAR(p.s->u_bound[1][1], 0, 1e-12);
  // With the boundary data made beforehand, the same fit.
  KernelResultCurve again = curve_through(pts);
  prepare_surface_for_fit(p.s, 1e-5);
  fit_prepared_traced_curve(1e-3, p.s, &again, 0);
  EXPECT_EQ(again.fit[0].points, f.points);
  EXPECT_EQ(again.fit[0].piece_offsets, f.piece_offsets);
}

TEST_F(TracedCurveFit, APeriodicTraceThroughTheSeamStartsANewPiece) {
  KernelOperation op;
  Plane p(4, 1, 1);
  const std::vector<UV> pts = {{3.4, 0.5}, {3.6, 0.5}, {3.8, 0.52}, {3.9, 0.53}, {4.0, 0.54},
                               {0.1, 0.55}, {0.3, 0.56}, {0.5, 0.57}};
  KernelResultCurve c = curve_through(pts);
  c.param(0, 5)[2] = 1, c.param(0, 5)[3] = 0.1;  // the tangent across the seam
  fit_traced_curve(1e-3, p.s, &c, 0);
  const ResultUVCurve& f = c.fit[0];
  ASSERT_EQ(f.pieces(), 2);
  const auto second = static_cast<std::size_t>(f.piece_offsets[1]);
  EXPECT_EQ(f.points[second - 2], 4.0);  // the first piece ends at the seam point
  EXPECT_EQ(f.points[second], 0.0);      // which starts the second at u = 0
  EXPECT_EQ(f.points.back() , 0.57);
  EXPECT_EQ(c.param(0, 4)[0], 0.0);
}

// The fit's error output and the kernel error it raises.
std::string fit_failure(KernelSurface* s, KernelResultCurve* c) {
  testing::internal::CaptureStdout();
  try {
    fit_traced_curve(1e-3, s, c, 0);
    ADD_FAILURE() << "no fit error";
  } catch (const KernelError& e) {
    EXPECT_EQ(e.code, 1);
  }
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

TEST_F(TracedCurveFit, InputErrorsEndTheOperationWithTheirCode) {
  struct Case {
    const char* name;
    unsigned char closed;
    std::vector<UV> pts;
    int code;
    int n = 4, m = 1;  // patches in u and v
  };
  const std::vector<Case> cases = {
      {"a jump across the periodic u range", 1, {{3.5, 0.5}, {3.7, 0.5}, {3.9, 0.5}, {0.1, 0.5}, {0.3, 0.5}}, 7},
      {"a jump across the periodic v range", 2, {{0.5, 3.5}, {0.5, 3.7}, {0.5, 3.9}, {0.5, 0.1}, {0.5, 0.3}}, 8, 1, 4},
      {"u below a periodic range", 1, {{-0.5, 0.5}, {-0.3, 0.5}, {-0.1, 0.5}}, 100},
      {"v above a periodic range", 2, {{0.5, 0.5}, {0.6, 0.7}, {0.7, 1.2}}, 101},
      {"a repeated start point", 0, {{0.5, 0.5}, {0.5, 0.5}, {0.7, 0.5}}, 1},
      {"a single point", 0, {{0.5, 0.5}}, 1},
      {"a run's second u in the next patch", 0, {{0.5, 0.5}, {1.5, 0.5}, {1.7, 0.5}}, 2},
      {"a run's second v in the next patch", 0, {{0.5, 0.2}, {0.6, 1.5}, {0.7, 1.7}}, 3, 4, 2},
      {"u growing from the end of a periodic range", 1, {{4.0, 0.5}, {4.0, 0.6}, {4.2, 0.7}}, 4},
      {"u falling from the start of a periodic range", 1, {{0.0, 0.5}, {0.0, 0.6}, {-0.2, 0.7}}, 5},
      {"v growing from the end of a periodic range", 2, {{0.5, 1.0}, {0.6, 1.0}, {0.7, 1.3}}, 4},
  };
  for (const Case& k : cases) {
    KernelOperation op;
    Plane p(k.n, k.m, k.closed);
    KernelResultCurve c = k.pts.size() > 1 ? curve_through(k.pts) : KernelResultCurve{};
    if (k.pts.size() == 1) {
      ASSERT_EQ(size_result_curve(&c, 1, 1), 1);
      c.param(0, 0)[0] = 0.5;
    }
    EXPECT_EQ(fit_failure(p.s, &c), "\nInput error of the fit. Code " + std::to_string(k.code) + "\n") << k.name;
  }
}

TEST_F(TracedCurveFit, ATangentCornerEndsAChain) {
  KernelOperation op;
  Plane p(1, 1);
  const std::vector<UV> pts = {{0.1, 0.1}, {0.2, 0.2}, {0.3, 0.3}, {0.5, 0.5}, {0.7, 0.3}, {0.8, 0.2}, {0.9, 0.1}};
  KernelResultCurve c = curve_through(pts, 3);
  // The corner's own tangents: arriving along (1, 1), leaving along (1, -1).
  double* k = c.param(0, 3);
  k[2] = 1, k[3] = -1, k[4] = 1, k[5] = 1;
  fit_traced_curve(1e-4, p.s, &c, 0);
  const ResultUVCurve& f = c.fit[0];
  EXPECT_EQ(f.pieces(), 1);
  ASSERT_TRUE(has_joint_at(f, 0.5));
  for (std::size_t s = 0; s + 8 <= f.points.size(); s += 8) {
    const double* q = &f.points[s];
    if (q[6] == 0.5) {  // arrives along (1, 1)
      EXPECT_NEAR(q[6] - q[4], q[7] - q[5], 1e-9);
      EXPECT_GT(q[6] - q[4], 0);
    }
    if (q[0] == 0.5) {  // leaves along (1, -1)
      EXPECT_NEAR(q[2] - q[0], -(q[3] - q[1]), 1e-9);
      EXPECT_GT(q[2] - q[0], 0);
    }
  }
}

TEST_F(TracedCurveFit, TheRunAfterAPatchBorderCornerLeavesAlongTheOutgoingTangent) {
  // Two patches; the corner at u = 1 arrives along (1, 1) and leaves along
  // (1, -1) with a space tangent that does not vanish; the point after it
  // has a tangent of its own.
  KernelOperation op;
  Plane p(2, 1);
  const std::vector<UV> pts = {{0.4, 0.0}, {0.6, 0.2}, {0.8, 0.4}, {1.0, 0.6},
                               {1.2, 0.45}, {1.4, 0.35}, {1.6, 0.3}, {1.8, 0.28}};
  KernelResultCurve c = curve_through(pts);
  double* k = c.param(0, 3);
  k[2] = 1, k[3] = -1, k[4] = 1, k[5] = 1;
  fit_traced_curve(1e-4, p.s, &c, 0);
  const ResultUVCurve& f = c.fit[0];
  ASSERT_TRUE(has_joint_at(f, 1.0));
  int leaving = 0;
  for (std::size_t s = 0; s + 8 <= f.points.size(); s += 8) {
    const double* q = &f.points[s];
    if (q[0] != 1.0) continue;
    ++leaving;
    EXPECT_NEAR(q[2] - q[0], -(q[3] - q[1]), 1e-9);
    EXPECT_GT(q[2] - q[0], 0);
  }
  EXPECT_EQ(leaving, 1);
  // The caller's curve keeps the corner's outgoing tangent.
  EXPECT_NEAR(k[2], std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(k[3], -std::sqrt(0.5), 1e-12);
}

TEST_F(TracedCurveFit, AClosedLoopInsideOnePatchWithoutEndTangentsFitsToFinitePoints) {
  // The run ends where it starts, so there is no chord to take: the end
  // whose tangents vanish takes its neighbour's.
  KernelOperation op;
  Plane p(1, 1);
  std::vector<UV> pts;
  for (int i = 0; i <= 12; ++i) {
    const double a = 2 * M_PI * (i % 12) / 12;
    pts.push_back({0.5 + 0.3 * std::cos(a), 0.5 + 0.3 * std::sin(a)});
  }
  KernelResultCurve c = curve_through(pts);
  double* first = c.param(0, 0);
  first[2] = first[3] = first[4] = first[5] = 0;
  double* last = c.param(0, 12);
  last[2] = 0, last[3] = 1, last[4] = last[5] = 0;
  fit_traced_curve(1e-4, p.s, &c, 0);
  const ResultUVCurve& f = c.fit[0];
  ASSERT_GE(f.segments(), 1);
  for (double x : f.points) ASSERT_TRUE(std::isfinite(x));
  EXPECT_EQ(f.points[0], 0.8);
  EXPECT_EQ(f.points[f.points.size() - 2], 0.8);
}

TEST_F(TracedCurveFit, TracedCurvesFillResultCurves) {
  KernelOperation op;
  // Two positions of 4 unknowns with their solver data.
  std::vector<MarchPosition> pos(2);
  std::vector<std::array<double, 5>> x(2), out(2), in(2);
  for (int i = 0; i < 2; ++i) {
    MarchPosition& p = pos[static_cast<std::size_t>(i)];
    p.x = x[static_cast<std::size_t>(i)].data();
    p.tangent_out = out[static_cast<std::size_t>(i)].data();
    p.tangent_in = in[static_cast<std::size_t>(i)].data();
    for (int k = 1; k <= 4; ++k) {
      p.x[k] = i + 0.25 * k;
      p.tangent_out[k] = 1 + k;
      p.tangent_in[k] = 10 + k;
    }
    for (int k = 0; k < 18; ++k) p.solver[k] = 100 * i + k;
  }
  pos[0].next = &pos[1];
  MarchCurve trace;
  trace.first = &pos[0];
  trace.last = &pos[1];
  trace.count = 2;
  trace.closed = 1;

  KernelResultCurve one;
  traced_to_result_curve(&one, &trace);
  EXPECT_EQ(one.count, 2);
  EXPECT_EQ(one.closed, 1);
  EXPECT_TRUE(one.uv[1].empty());
  const double* q = one.param(0, 1);
  EXPECT_EQ((std::vector<double>(q, q + 6)), (std::vector<double>{1.25, 1.5, 2, 3, 11, 12}));
  const double* s = one.point(1);
  // Point from solver doubles 6-8; tangent 2 Su + 3 Sv.
  EXPECT_EQ(s[0], 106);
  EXPECT_EQ(s[2], 108);
  EXPECT_EQ(s[3], 2 * 100 + 3 * 103.0);
  EXPECT_EQ(s[5], 2 * 102 + 3 * 105.0);

  KernelResultCurve two;
  traced_to_result_curve_pair(&two, &trace);
  EXPECT_TRUE(two.second_space);
  const double* b = two.param(1, 0);
  EXPECT_EQ((std::vector<double>(b, b + 6)), (std::vector<double>{0.75, 1, 4, 5, 13, 14}));
  EXPECT_EQ(two.point(1)[3], 115);
  EXPECT_EQ(two.point(1)[5], 117);
}

TEST_F(TracedCurveFit, RunsStartingOnPatchBordersTakeThePatchTheyMoveInto) {
  // Traces that start on a border (or a corner) of a 2 x 2 net: the open
  // direction takes the patch that the first differing point lies in.
  const std::vector<std::vector<UV>> traces = {
      {{1, 1}, {1, 1.2}, {1.1, 1.4}, {1.2, 1.6}},
      {{1, 1}, {1, 1.2}, {0.9, 1.4}, {0.8, 1.6}},
      {{1, 1}, {1.5, 1.5}, {2, 2}},
      {{1, 0.5}, {1, 0.6}, {1, 0.7}},
  };
  for (const std::vector<UV>& t : traces) {
    KernelOperation op;
    Plane p(2, 2);
    KernelResultCurve c = curve_through(t);
    fit_traced_curve(1e-3, p.s, &c, 0);
    const ResultUVCurve& f = c.fit[0];
    EXPECT_EQ(f.pieces(), 1) << t[1][0];
    EXPECT_EQ(f.points[f.points.size() - 2], t.back()[0]);
    EXPECT_EQ(f.points.back(), t.back()[1]);
  }
}

}  // namespace

}  // namespace surfaces_kernel_traced_curve_fit_test
