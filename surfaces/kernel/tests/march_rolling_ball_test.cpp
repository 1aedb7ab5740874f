#include "surfaces/kernel/rolling_ball.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/tests/surface_nets.h"

namespace surfaces_kernel_march_rolling_ball_test {

namespace {

// The floor z = 0 (normal +z) and the wall x = 0 (normal +x) of four
// patches along y: a ball of radius 1 rolls along the y axis with its
// centre at (1, y, 1), touching the floor at (1, y, 0) and the wall at
// (0, y, 1).
class RollingBall : public ::testing::Test, protected FloorAndWall {
 protected:
  FreshKernelContext fresh_;

  static void expect_on_axis(const RollingBallPoint& p, double tol) {
    EXPECT_NEAR(p.centre[0], 1.0, tol);
    EXPECT_NEAR(p.centre[2], 1.0, tol);
    const double y = p.centre[1];
    EXPECT_NEAR(p.contact_a[0], 1.0, tol);
    EXPECT_NEAR(p.contact_a[1], y, tol);
    EXPECT_NEAR(p.contact_a[2], 0.0, tol);
    EXPECT_NEAR(p.contact_b[0], 0.0, tol);
    EXPECT_NEAR(p.contact_b[1], y, tol);
    EXPECT_NEAR(p.contact_b[2], 1.0, tol);
  }
};

// Parameters on the floor: u = (x + 2) / 6, v = y; on the wall u = y, v =
// (z + 2) / 5.
void ball_at(double y, double* x) {
  const double v[8] = {0, 0.5, y, y, 0.6, 1.0, y, 1.0};
  for (int i = 1; i <= 7; ++i) x[i] = v[i];
}

TEST_F(RollingBall, DriverRollsTheBallAlongTheCornerFromEndToEnd) {
  RollingBallRun run;
  run.radius = 1.0;
  testing::internal::CaptureStdout();
  const int code = rolling_ball_driver(&floor_net_, &wall_net_, &run);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(code, 0) << out;
  ASSERT_GE(run.points.size(), 3u);
  const double m_eps = 0.001 / 5;
  for (const RollingBallPoint& p : run.points) expect_on_axis(p, m_eps);
  const double y0 = run.points.front().centre[1], y1 = run.points.back().centre[1];
  EXPECT_NEAR(std::fmin(y0, y1), 0.0, m_eps);
  EXPECT_NEAR(std::fmax(y0, y1), 4.0, m_eps);
  for (std::size_t k = 1; k < run.points.size(); ++k)
    EXPECT_GT((run.points[k].centre[1] - run.points[k - 1].centre[1]) * (y1 - y0), -1e-12) << k;
  EXPECT_DOUBLE_EQ(run.value, m_eps);

  // The strip: every point of every cell 1 +- 3e-4 from the centres' axis.
  ASSERT_GE(run.cells, 1);
  ASSERT_EQ(run.net.size(), 12 * (3 * static_cast<std::size_t>(run.cells) + 1));
  KernelOperation op;
  PatchNet strip{run.cells, 1, run.net.data(), 0};
  KernelSurface* s = nullptr;
  new_kernel_surface(&strip, &s);
  for (int i = 0; i <= 10 * run.cells; ++i)
    for (int j = 0; j <= 10; ++j) {
      double q[3];
      INQ_SURF(s, i / 10.0, j / 10.0, 0, q);
      EXPECT_NEAR(std::hypot(q[0] - 1, q[2] - 1), 1.0, 3e-4) << i << " " << j;
      EXPECT_LE(q[0], 1 + 1e-9);
      EXPECT_LE(q[2], 1 + 1e-9);
    }
}

struct FirstWindow {
  const KernelSurface* wall = nullptr;
  int window = -2;
};

int note_first_window(const MarchPosition*, void* user) {
  auto* w = static_cast<FirstWindow*>(user);
  if (w->window == -2) w->window = w->wall->window_u;
  return 0;
}

TEST_F(RollingBall, StartJustBelowZeroUsesTheFirstPatchAndPutsTheSettingsBack) {
  KernelOperation op;
  KernelSurface* a = nullptr;
  KernelSurface* b = nullptr;
  new_kernel_surface(&floor_net_, &a);
  new_kernel_surface(&wall_net_, &b);
  double xs[8], xe[8], ts[8] = {}, te[8] = {};
  ball_at(-1e-9, xs);
  ball_at(2.0, xe);
  ts[6] = te[6] = 1e8;
  TerminationPoint start, end;
  start.x = xs;
  start.tangent = ts;
  end.x = xe;
  end.tangent = te;
  MarchEngine& e = march_engine();
  e.march_max_step = 0.3;
  march_set_auto_peps(1);
  FirstWindow first{b};
  kernel_context().rolling_ball.stop_test = note_first_window;
  kernel_context().rolling_ball.stop_user = &first;
  MarchCurve* curve = nullptr;
  testing::internal::CaptureStdout();
  RB_MARCH(a, b, &start, &end, 1e-4, 2e-6, &curve);
  testing::internal::GetCapturedStdout();
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(first.window, 0);
  EXPECT_EQ(curve->solver_pointer[0], a);
  EXPECT_EQ(curve->solver_pointer[1], b);
  EXPECT_EQ(curve->solver_int[0], 1);
  EXPECT_EQ(curve->solver_int[1], 1);
  EXPECT_EQ(curve->m_eps, 1e-4);
  ASSERT_GE(curve->count, 2);
  EXPECT_NEAR(curve->last->x[6], 2.0, 1e-6);
  for (const MarchPosition* p = curve->first; p; p = p->next) {
    RollingBallPoint q;
    for (int k = 0; k < 3; ++k) {
      q.centre[k] = p->x[5 + k];
      q.contact_a[k] = p->solver[k];
      q.contact_b[k] = p->solver[3 + k];
    }
    expect_on_axis(q, 1e-4);
  }
  EXPECT_EQ(e.march_max_step, 0.3);
  EXPECT_EQ(march_get_auto_peps(), 1);
  EXPECT_EQ(get_patch_window(), 0);
  march_free_workspace();
}

// A closed direction is bounded by its range and wraps; open ones are not
// bounded (the floor is marked closed in u for this: the ball never crosses).
TEST_F(RollingBall, ClosedDirectionsAreBoundedAndWrap) {
  KernelOperation op;
  KernelSurface* a = nullptr;
  KernelSurface* b = nullptr;
  new_kernel_surface(&floor_net_, &a);
  new_kernel_surface(&wall_net_, &b);
  a->closed = 1;
  b->closed = 2;
  double xs[8], xe[8], ts[8] = {}, te[8] = {};
  ball_at(0.5, xs);
  ball_at(1.5, xe);
  ts[6] = te[6] = 1e8;
  TerminationPoint start, end;
  start.x = xs;
  start.tangent = ts;
  end.x = xe;
  end.tangent = te;
  MarchCurve* curve = nullptr;
  testing::internal::CaptureStdout();
  RB_MARCH(a, b, &start, &end, 1e-4, 2e-6, &curve);
  testing::internal::GetCapturedStdout();
  const MarchEngine& e = march_engine();
  const int periodic[7] = {1, 0, 0, 1, 0, 0, 0};
  const double low[7] = {0, -HUGE_VAL, -HUGE_VAL, 0, -HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  const double high[7] = {1, HUGE_VAL, HUGE_VAL, 1, HUGE_VAL, HUGE_VAL, HUGE_VAL};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ((e.march_var_flags[i] & kVarPeriodic) != 0, periodic[i] != 0) << i;
    EXPECT_EQ((e.march_var_flags[i] & kVarNotLength) != 0, i >= 4) << i;
    EXPECT_EQ(e.march_bounds[i].low, low[i]) << i;
    EXPECT_EQ(e.march_bounds[i].high, high[i]) << i;
  }
  EXPECT_NEAR(curve->last->x[6], 1.5, 1e-6);
  march_free_workspace();
}

int stop_at_once(const MarchPosition*, void* user) {
  ++*static_cast<int*>(user);
  return 1;
}

TEST_F(RollingBall, ForcedAbortIsKernelErrorOneWithNothingKept) {
  int stops = 0;
  kernel_context().rolling_ball.stop_test = stop_at_once;
  kernel_context().rolling_ball.stop_user = &stops;
  const double max_step = march_engine().march_max_step;
  RollingBallRun run;
  run.radius = 1.0;
  run.points.resize(3);
  testing::internal::CaptureStdout();
  const int code = rolling_ball_driver(&floor_net_, &wall_net_, &run);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 1);
  EXPECT_NE(out.find("RB_MARCH aborted\n"), std::string::npos) << out;
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(run.points.empty());
  EXPECT_EQ(run.value, 0.0);
  EXPECT_EQ(march_engine().march_max_step, max_step);
  EXPECT_EQ(get_patch_window(), 0);
  EXPECT_FALSE(march_engine().initialised);
}

TEST_F(RollingBall, NoIntersectionIsRefused) {
  TestNet far_wall = xwall_net(10.0, 4);
  PatchNet far = far_wall.patch_net();
  RollingBallRun run;
  run.radius = 1.0;
  testing::internal::CaptureStdout();
  const int code = rolling_ball_driver(&floor_net_, &far, &run);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(run.points.empty());
}

}  // namespace

}  // namespace surfaces_kernel_march_rolling_ball_test
