// The plane-contour system of the marching engine: its equation and
// derivatives, variable set-up, start tangents, start point classes and
// order, the curvature step limit, its error report, and whole runs with
// duplicate and reached start points.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/planar_sections.h"
#include "surfaces/kernel/planarsxs.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/tests/surface_nets.h"

namespace surfaces_kernel_planarsxs_test {

namespace {

class PlanarSxs : public KernelTest {
 protected:
  void use(TestNet& t) {
    net_ = t.patch_net();
    new_kernel_surface(&net_, &s_);
    planarsxs_state().surface = s_;
    MarchEngine& e = march_engine();
    e.sxs_surface_a = s_;
    e.march_bounds = bounds_;
    e.march_var_flags = flags_;
    e.m_peps = 1e-4;
  }
  void TearDown() override {
    MarchEngine& e = march_engine();
    e.march_bounds = nullptr;
    e.march_var_flags = nullptr;
    KernelTest::TearDown();
  }
  // A start point of its own arrays at (u, v).
  struct Start {
    Start(double u, double v) {
      x[1] = u;
      x[2] = v;
      tp.x = x;
      tp.tangent = t;
    }
    double x[3] = {};
    double t[3] = {};
    TerminationPoint tp;
  };
  PatchNet net_;
  KernelSurface* s_ = nullptr;
  RefineBound bounds_[2] = {};
  int flags_[2] = {};
};

TEST_F(PlanarSxs, EquationAndDerivatives) {
  TestNet t = random_net(2, 2, 3);
  use(t);
  planarsxs_state().level = 0.3;
  const double x[3] = {0, 0.7, 1.4};
  double f[2], fj[2], fh[2], jrow[2][3], hrow[3][3];
  double* j[2] = {nullptr, jrow[1]};
  double* hp[3] = {nullptr, hrow[1], hrow[2]};
  double** h[2] = {nullptr, hp};
  planarsxs_eval_values(x, f, nullptr);
  double p[3];
  INQ_SURF(s_, x[1], x[2], 0, p);
  EXPECT_NEAR(f[1], p[2] - 0.3, 1e-14);
  planarsxs_eval_jacobian(x, fj, j, nullptr);
  EXPECT_EQ(fj[1], f[1]);
  const double step = 1e-6;
  for (int c = 1; c <= 2; ++c) {
    double xp[3] = {0, x[1], x[2]}, xm[3] = {0, x[1], x[2]};
    xp[c] += step;
    xm[c] -= step;
    double fp[2], fm[2], jp[2][3], jm[2][3];
    double* jpp[2] = {nullptr, jp[1]};
    double* jmp[2] = {nullptr, jm[1]};
    planarsxs_eval_jacobian(xp, fp, jpp, nullptr);
    planarsxs_eval_jacobian(xm, fm, jmp, nullptr);
    planarsxs_eval_hessian(x, fh, j, h, nullptr);
    EXPECT_EQ(fh[1], f[1]);
    EXPECT_NEAR(j[1][c], (fp[1] - fm[1]) / (2 * step), 1e-6);
    for (int r = 1; r <= 2; ++r) EXPECT_NEAR(h[1][r][c], (jp[1][r] - jm[1][r]) / (2 * step), 1e-5) << r << c;
  }
}

TEST_F(PlanarSxs, PrepareSetsWholeRangesAndOnlyPatchBorderFlags) {
  TestNet t = paraboloid_net(3);
  use(t);
  s_->closed = 3;  // treated as open all the same
  planarsxs_prepare(nullptr);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(flags_[i], 0x20000000);
    EXPECT_EQ(bounds_[i].low, 0);
    EXPECT_EQ(bounds_[i].high, 3);
    EXPECT_EQ(bounds_[i].tol, 1e-5);
  }
  planarsxs_switch_border(1, 2.5, 0, nullptr);
  EXPECT_EQ(s_->window_v, 2);
  EXPECT_EQ(march_engine().march_border_low, 2);
  EXPECT_EQ(march_engine().march_border_high, 3);
  planarsxs_switch_border(0, 0.5, 0, nullptr);
  planarsxs_switch_border(0, 1.0, +1, nullptr);
  EXPECT_EQ(s_->window_u, 1);
}

TEST_F(PlanarSxs, StartTangentsFollowTheContour) {
  // z = a x + b y on [0, 1]^2: z_u = a, z_v = b.
  struct Case {
    double a, b, du, dv;
  };
  const Case cases[] = {
      {1, 0.5, -5, 10}, {1, 20, 10, -0.5}, {1e-6, 2, 10, -5e-6}, {-2e-6, 1e-3, 10, 0.02},
      {0, 0, 10, -10},  {1e-6, 1e-6, 10, -10}, {1e-6, -1e-6, 10, 10}, {0.5, -0.25, 5, 10},
  };
  for (const Case& c : cases) {
    TestNet t = make_net(1, 1, [&c](int r, int k, double* p) {
      p[0] = k / 3.0, p[1] = r / 3.0, p[2] = c.a * p[0] + c.b * p[1];
    });
    use(t);
    Start s(0.4, 0.6);
    planarsxs_start_tangent(&s.tp, nullptr);
    EXPECT_NEAR(s.t[1], c.du, 1e-9) << c.a << " " << c.b;
    EXPECT_NEAR(s.t[2], c.dv, 1e-9) << c.a << " " << c.b;
    EXPECT_DOUBLE_EQ(std::max(std::fabs(s.t[1]), std::fabs(s.t[2])), 10.0);
  }
}

TEST_F(PlanarSxs, StartPointClassesAndTheirOrder) {
  // Flat top at the middle of a paraboloid patch, tilted elsewhere; a net
  // collapsed along its first row is degenerate there.
  TestNet bowl = paraboloid_net(2);
  use(bowl);
  Start top(1.0, 1.0), side(0.3, 1.2);
  planarsxs_classify_start_point(s_, &top.tp);
  planarsxs_classify_start_point(s_, &side.tp);
  EXPECT_EQ(top.tp.sing_class, 2);
  EXPECT_EQ(side.tp.sing_class, 0);
  TestNet cone = make_net(1, 1, [](int r, int k, double* p) {
    p[0] = r == 0 ? 0 : k / 3.0, p[1] = r / 3.0, p[2] = r / 3.0;
  });
  use(cone);
  Start pole(0.5, 0.0);
  planarsxs_classify_start_point(s_, &pole.tp);
  EXPECT_EQ(pole.tp.sing_class, 1);

  std::vector<TerminationPoint> points(6);
  const unsigned char classes[6] = {0, 2, 0, 1, 0, 2};
  for (int i = 0; i < 6; ++i) {
    points[i].sing_class = classes[i];
    points[i].next = i + 1 < 6 ? &points[i + 1] : nullptr;
  }
  const int order[6] = {0, 2, 4, 1, 3, 5};
  int k = 0;
  for (TerminationPoint* p = singular_start_points_last(&points[0]); p; p = p->next, ++k) {
    ASSERT_LT(k, 6);
    EXPECT_EQ(p, &points[order[k]]);
  }
  EXPECT_EQ(k, 6);
  EXPECT_EQ(singular_start_points_last(nullptr), nullptr);
}

TEST_F(PlanarSxs, StepsKeepTheChordErrorNearTheTolerance) {
  MarchPosition last;
  // Su = (1, 0, 0), Sv = (0, 1, 0), no second derivatives: a straight contour.
  last.solver[0] = 1;
  last.solver[4] = 1;
  planarsxs_state().chord_tolerance = 1e-3;
  const double t[3] = {0, 0, 1}, none[3] = {0, 0, 0};  // along v
  double step = 0.5;
  planarsxs_step_limit(&last, nullptr, t, none, 0, &step, nullptr);
  EXPECT_EQ(step, 0.2);
  step = 0.05;
  planarsxs_step_limit(&last, nullptr, t, none, 0, &step, nullptr);
  EXPECT_EQ(step, 0.05);
  // Bending across the tangent: Svv = (0.5, 0, 0).
  last.solver[12] = 0.5;
  step = 0.5;
  planarsxs_step_limit(&last, nullptr, t, none, 0, &step, nullptr);
  EXPECT_NEAR(step, 0.9 * std::sqrt(8 * 1e-3 / 0.5), 1e-12);
  // Curvature along the tangent only: |c2| bounds the step.
  last.solver[12] = 0;
  last.solver[13] = 0.5;
  step = 0.5;
  planarsxs_step_limit(&last, nullptr, t, none, 0, &step, nullptr);
  EXPECT_NEAR(step, 0.9 * std::sqrt(8 * 1e-3 / 0.5), 1e-12);
}

TEST_F(PlanarSxs, PointComparisonsAndTheErrorReport) {
  TestNet t = paraboloid_net(1);
  use(t);
  march_engine().m_peps = 1e-2;
  const double x[3] = {0, 0.5, 0.5}, near[3] = {0, 0.5 + 0.003, 0.5}, mid[3] = {0, 0.5 + 0.009, 0.5};
  EXPECT_TRUE(planarsxs_same_point(x, near, nullptr));
  EXPECT_FALSE(planarsxs_same_point(x, mid, nullptr));
  EXPECT_TRUE(planarsxs_same_start_point(x, mid));
  testing::internal::CaptureStdout();
  int code = 0;
  {
    KernelOperation op;
    try {
      planarsxs_report_error(12, nullptr);
    } catch (const KernelError& e) {
      code = e.code;
    }
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "PLANARSXS_ERROR 12\n");
  EXPECT_EQ(code, 12);
}

TEST_F(PlanarSxs, ADuplicateThatNoMarchReachesIsMarchedOnce) {
  // A pair of equal start points at the bowl's bottom, where the gradient
  // vanishes: no march reaches them, and a march from there stops at once as
  // singular (the engine's trace says so), so only dropping the duplicate
  // saves its march.
  TestNet t = paraboloid_net(2);
  net_ = t.patch_net();
  KernelOperation op;
  new_kernel_surface(&net_, &s_);
  SectionLevel* level = new_section_level(0.25);
  const double at[3][2] = {{1.5, 1.0}, {1.0, 1.0}, {1.0, 1.0 + 1e-7}};
  for (const auto& p : at) add_level_start_point(level, p[0], p[1]);
  march_engine().m_peps = 1e-5;
  march_engine().march_max_step = 0.2;
  march_engine().march_trace = 1;
  testing::internal::CaptureStdout();
  planarsxs_run(level, s_, &net_, 1e-4, 1e-4, 1e-5, nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  march_engine().march_trace = 0;
  int singular = 0;
  for (std::size_t k = out.find("Startpoint is singular"); k != std::string::npos;
       k = out.find("Startpoint is singular", k + 1))
    ++singular;
  EXPECT_EQ(singular, 1);
  ASSERT_NE(level->curves, nullptr);
  EXPECT_EQ(level->curves->count(), 1);
  free_section_levels(level);
}

TEST_F(PlanarSxs, RunsDropDuplicateAndReachedStartPoints) {
  TestNet t = paraboloid_net(2);
  net_ = t.patch_net();
  KernelOperation op;
  new_kernel_surface(&net_, &s_);
  SectionLevel* level = new_section_level(0.25);
  // Four points of the circle of radius 0.5, one of them twice.
  const double at[5][2] = {{1.5, 1.0}, {1.5, 1.0 + 1e-5}, {1.0, 1.5}, {0.5, 1.0}, {1.0, 0.5}};
  for (const auto& p : at) add_level_start_point(level, p[0], p[1]);
  march_engine().m_peps = 1e-5;
  march_engine().march_max_step = 0.2;
  testing::internal::CaptureStdout();
  const int window = planarsxs_run(level, s_, &net_, 1e-4, 1e-4, 1e-5, nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(window, 0);
  EXPECT_EQ(get_patch_window(), 0);
  EXPECT_EQ(level->starts, nullptr);
  ASSERT_NE(level->curves, nullptr);
  EXPECT_EQ(level->curves->count(), 1);
  EXPECT_EQ(level->curves->first->closed, 1);
  EXPECT_EQ(level->curves->surface1, &net_);
  free_section_levels(level);
}

}  // namespace

}  // namespace surfaces_kernel_planarsxs_test
