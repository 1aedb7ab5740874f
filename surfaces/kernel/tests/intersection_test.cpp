#include "surfaces/kernel/intersection.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>
#include <string>
#include <vector>

#include "surfaces/kernel/driver_frame.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/march_problem.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/kernel/start_points.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/tests/surface_nets.h"

namespace surfaces_kernel_intersection_test {

namespace {

using Intersection = KernelTest;

struct Outcome {
  int result = -1;
  std::string out;
  std::vector<std::vector<double>> points;  // space points of each curve
  std::vector<int> closed;
};

Outcome intersect(TestNet& na, TestNet& nb, double step = 0.01, double accuracy = 1e-5, int mode = 0) {
  PatchNet a = na.patch_net(), b = nb.patch_net();
  KernelResultList list;
  Outcome o;
  testing::internal::CaptureStdout();
  o.result = intersection_driver(&a, &b, step, step, accuracy, accuracy, mode, &list);
  o.out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(list.surface1, o.result == 0 ? &a : list.surface1);
  for (const KernelResultCurve* c = list.first; c; c = c->next) {
    std::vector<double> p;
    for (int k = 0; k < c->count; ++k) p.insert(p.end(), c->point(k), c->point(k) + 3);
    o.points.push_back(p);
    o.closed.push_back(c->closed);
  }
  return o;
}

TEST_F(Intersection, AParaboloidCutByAPlaneIsOneClosedCircle) {
  // Two patches a side: the circle crosses the patch borders; one patch: the
  // circle lies inside one patch pair.
  for (int n : {2, 1}) {
    SCOPED_TRACE(n);
    TestNet p = paraboloid_net(n), z = zplane_net(0.25);
    const Outcome o = intersect(p, z);
    EXPECT_EQ(o.result, 0);
    ASSERT_EQ(o.points.size(), 1u);
    EXPECT_EQ(o.closed[0], 1);
    const std::vector<double>& q = o.points[0];
    ASSERT_GE(q.size(), 3u * 8);
    double worst_r = 0, worst_z = 0;
    for (std::size_t k = 0; k < q.size(); k += 3) {
      worst_r = std::max(worst_r, std::fabs(std::hypot(q[k], q[k + 1]) - 0.5));
      worst_z = std::max(worst_z, std::fabs(q[k + 2] - 0.25));
    }
    EXPECT_LT(worst_r, 1e-4);
    EXPECT_LT(worst_z, 1e-4);
    // The whole circle: no chord between neighbouring points (the last and
    // the first too) is longer than a step.
    double longest = 0;
    for (std::size_t k = 0; k < q.size(); k += 3) {
      const std::size_t l = (k + 3) % q.size();
      longest = std::max(longest, std::hypot(q[l] - q[k], q[l + 1] - q[k + 1]));
    }
    EXPECT_LT(longest, 0.3);
  }
}

TEST_F(Intersection, APlaneThroughAParaboloidIsTracedOnceAround) {
  // z = h + sx x + sy y meets z = x^2 + y^2 in a circle about (sx/2, sy/2):
  // one closed curve that turns once round its centre, at any step.
  struct Case {
    int patches;
    double h, sx, sy, step;
  };
  const Case cases[] = {{4, 0.01, 0, 0, 0.01},  {4, 0.01, 0, 0, 0.05},  {4, 0.01, 0, 0, 0.1},
                        {2, 0.3, 0.2, 0.1, 0.01}, {2, 0.3, 0.2, 0.1, 0.05}, {4, 0.3, 0.2, 0.1, 0.1},
                        {2, 0.05, 0.1, -0.2, 0.02}, {4, 0.05, 0.1, -0.2, 0.1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.patches << " " << c.h << " " << c.sx << " " << c.sy << " " << c.step);
    TestNet p = paraboloid_net(c.patches);
    TestNet z = make_net(1, 1, [&](int r, int k, double* out) {
      out[0] = -2 + 4 * k / 3.0;
      out[1] = -2 + 4 * r / 3.0;
      out[2] = c.h + c.sx * out[0] + c.sy * out[1];
    });
    const Outcome o = intersect(p, z, c.step);
    EXPECT_EQ(o.result, 0);
    ASSERT_EQ(o.points.size(), 1u);
    EXPECT_EQ(o.closed[0], 1);
    const std::vector<double>& q = o.points[0];
    const double cx = c.sx / 2, cy = c.sy / 2;
    double turn = 0;
    for (std::size_t k = 0; k + 3 < q.size(); k += 3) {
      const double a0 = std::atan2(q[k + 1] - cy, q[k] - cx), a1 = std::atan2(q[k + 4] - cy, q[k + 3] - cx);
      turn += std::remainder(a1 - a0, 2 * M_PI);
    }
    EXPECT_NEAR(std::fabs(turn), 2 * M_PI, 0.5);
  }
}

TEST_F(Intersection, AMarchEndingPastAPatchBorderGetsAPositionOnItAndIsFitted) {
  // At step 0.1 a march ends at a crossing in the next patch row: the border
  // between gets a position, so every two successive points share a patch on
  // both surfaces and both sides are fitted.
  TestNet a = wave_net(4, 0), b = wave_net(4, 1);
  PatchNet na = a.patch_net(), nb = b.patch_net();
  KernelResultList list;
  testing::internal::CaptureStdout();
  const int result = intersection_driver(&na, &nb, 0.1, 0.1, 1e-5, 1e-5, 0, &list);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 0) << out;
  EXPECT_EQ(out.find("Input error of the fit"), std::string::npos);
  ASSERT_GE(list.count(), 1);
  for (const KernelResultCurve* c = list.first; c; c = c->next)
    for (int s = 0; s < 2; ++s) {
      EXPECT_GE(c->fit[s].segments(), 1);
      for (int k = 0; k + 1 < c->count; ++k)
        for (int d = 0; d < 2; ++d) {
          const double x = c->param(s, k)[d], y = c->param(s, k + 1)[d];
          EXPECT_LE(std::floor(std::max(x, y)) - std::ceil(std::min(x, y)), 0) << s << " " << k << " " << x << " " << y;
        }
    }
  free_result_curves(&list);
}

TEST_F(Intersection, AKernelErrorInOneSearchTaskFreesOnlyThatTask) {
  // 33 tasks (16 + 1 + 16); task 0 runs on the calling thread, the others on
  // any thread, reading both surfaces while the failing task ends.
  TestNet p = paraboloid_net(4), z = zplane_net(0.25);
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, 4);
  for (int task : {0, 5, 16, 32}) {
    SCOPED_TRACE(task);
    fail_start_point_task(task);
    const Outcome o = intersect(p, z);
    fail_start_point_task(-1);
    EXPECT_EQ(o.result, 1);
    EXPECT_TRUE(o.points.empty());
  }
  EXPECT_EQ(intersect(p, z).result, 0);
}

TEST_F(Intersection, SurfacesThatDoNotMeetGiveNoCurves) {
  TestNet p = paraboloid_net(2), z = zplane_net(5.0);
  const Outcome o = intersect(p, z);
  EXPECT_EQ(o.result, 0);
  EXPECT_TRUE(o.points.empty());
  EXPECT_EQ(o.out, "");
}

TEST_F(Intersection, OneThreadAndAllGiveTheSameCurves) {
  TestNet a = wave_net(4, 0.0), b = wave_net(4, 1.0);
  const Outcome all = intersect(a, b);
  Outcome one;
  {
    tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
    one = intersect(a, b);
  }
  EXPECT_EQ(all.result, 0);
  EXPECT_GE(all.points.size(), 1u);
  EXPECT_EQ(one.points, all.points);
  EXPECT_EQ(one.closed, all.closed);
}

TEST_F(Intersection, ErrorsPrintTheLineAndLeaveNoCurvesAndTheStepLimit) {
  march_engine().march_max_step = 0.3;
  TestNet p = paraboloid_net(2), z = zplane_net(0.25);
  // A point tolerance below the machine epsilon.
  const Outcome tiny = intersect(p, z, 1e-16);
  EXPECT_EQ(tiny.result, 20);
  EXPECT_EQ(tiny.out, "\n*** ERROR IN INTERSECTION: 20\n");
  EXPECT_TRUE(tiny.points.empty());
  EXPECT_EQ(march_engine().march_max_step, 0.3);
  // A success puts the step limit back too.
  EXPECT_EQ(intersect(p, z).result, 0);
  EXPECT_EQ(march_engine().march_max_step, 0.3);
  // Entered inside another driver: refused with 1.
  KernelDriverSetup outer;
  outer.error_line = "\n*** ERROR IN BLENDING: %d\n";
  Outcome nested;
  EXPECT_EQ(run_kernel_driver(outer, [&] { nested = intersect(p, z); }), 0);
  EXPECT_EQ(nested.result, 1);
  EXPECT_EQ(nested.out, "\n*** ERROR IN INTERSECTION: 1\n");
}

}  // namespace

}  // namespace surfaces_kernel_intersection_test
