#include <gtest/gtest.h>

#include <cmath>

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_problem.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/tests/march_test_util.h"

namespace surfaces_kernel_march_curve_test {

namespace {

using march_test::Point;
using march_test::Problem;

class MarchCurveTest : public KernelTest {
 protected:
  void TearDown() override {
    march_free_workspace();
    KernelTest::TearDown();
  }
};

Problem box_problem(march_test::Evaluate f, double low, double high, int n = 2) {
  Problem p;
  p.n = n;
  p.evaluate = f;
  for (int i = 0; i < n; ++i) {
    p.low[i] = low;
    p.high[i] = high;
  }
  return p;
}

int length_of(const MarchCurve* c) {
  int k = 0;
  for (const MarchPosition* p = c->first; p; p = p->next) ++k;
  return k;
}

TEST_F(MarchCurveTest, CircleClosesInTheForwardDirection) {
  Problem p = box_problem(march_test::circle, -2, 2);
  march_test::install(p);
  Point start({1, 0});
  start.t[2] = 1;
  MarchCurve* curve = nullptr;
  const int flags = march_curve(0, &start.tp, nullptr, &curve);
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(flags, kStepClosed);
  EXPECT_EQ(curve->closed, 1);
  EXPECT_EQ(start.tp.used, 1);
  EXPECT_EQ(march_engine().backward, 0);
  EXPECT_EQ(curve->count, length_of(curve));
  EXPECT_GT(curve->count, 30);
  ASSERT_NE(curve->first, nullptr);
  EXPECT_EQ(curve->first->flags & kPosTermination, kPosTermination);
  EXPECT_EQ(curve->last->flags & kPosClosed, kPosClosed);
  EXPECT_DOUBLE_EQ(curve->last->x[1], curve->first->x[1]);
  EXPECT_DOUBLE_EQ(curve->last->x[2], curve->first->x[2]);
  // Counter-clockwise from (1, 0), as the start tangent says.
  EXPECT_GT(curve->first->next->x[2], 0);
  for (const MarchPosition* q = curve->first; q; q = q->next)
    EXPECT_NEAR(std::hypot(q->x[1], q->x[2]), 1.0, 1e-6);
  EXPECT_EQ(p.finishes, 1);
  EXPECT_EQ(p.fills, curve->count);
  EXPECT_TRUE(p.errors.empty());
  free_march_curve(curve);
}

TEST_F(MarchCurveTest, ReversedStartTangentRunsClockwise) {
  Problem p = box_problem(march_test::circle, -2, 2);
  march_test::install(p);
  Point start({1, 0});
  start.t[2] = 1;
  MarchCurve* curve = nullptr;
  EXPECT_EQ(march_curve(-1, &start.tp, nullptr, &curve), kStepClosed);
  ASSERT_NE(curve->first->next, nullptr);
  EXPECT_LT(curve->first->next->x[2], 0);
  free_march_curve(curve);
}

TEST_F(MarchCurveTest, LineRunsFromBorderToBorderThroughTheStart) {
  Problem p = box_problem(march_test::line, 0, 1);
  march_test::install(p);
  Point start({0.3, 0.7});
  start.t[1] = 1;
  start.t[2] = -1;
  MarchCurve* curve = nullptr;
  const int flags = march_curve(0, &start.tp, nullptr, &curve);
  EXPECT_EQ(flags, kStepGlobal);
  ASSERT_GE(curve->count, 3);
  EXPECT_EQ(curve->count, length_of(curve));
  EXPECT_EQ(curve->closed, 0);
  const MarchPosition* first = curve->first;
  const MarchPosition* last = curve->last;
  EXPECT_EQ(first->flags & kPosGlobalBorder, kPosGlobalBorder);
  EXPECT_EQ(last->flags & kPosGlobalBorder, kPosGlobalBorder);
  // Backward end at x = 0 (y = 1), forward end at x = 1 (y = 0).
  EXPECT_NEAR(first->x[1], 0.0, 1e-9);
  EXPECT_NEAR(first->x[2], 1.0, 1e-9);
  EXPECT_NEAR(last->x[1], 1.0, 1e-9);
  EXPECT_NEAR(last->x[2], 0.0, 1e-9);
  bool start_seen = false;
  for (const MarchPosition* q = curve->first; q; q = q->next) {
    if (q->flags & kPosTermination) start_seen = start_seen || std::fabs(q->x[1] - 0.3) < 1e-12;
    EXPECT_NEAR(q->x[1] + q->x[2], 1.0, 1e-9);
    EXPECT_GT(q->tangent_out[1], 0.0);
    EXPECT_GT(q->tangent_in[1], 0.0);
    if (q->next) {
      EXPECT_GT(q->next->x[1], q->x[1]);
    }
  }
  EXPECT_TRUE(start_seen);
  free_march_curve(curve);
}

TEST_F(MarchCurveTest, StraightStepIsClampedToTheLargestStep) {
  Problem p = box_problem(march_test::line, -10, 10);
  march_test::install(p);
  struct Seen {
    double unclamped = 0, step = 0;
  };
  static Seen seen;
  seen = Seen{};
  march_engine().march_step_hook = [](const MarchPosition*, const double*, const double*, const double*,
                                      double unclamped, double* step, void*) {
    if (seen.step == 0) {
      seen.unclamped = unclamped;
      seen.step = *step;
    }
  };
  Point start({0.5, 0.5});
  start.t[1] = 1;
  start.t[2] = -1;
  MarchCurve* curve = nullptr;
  march_curve(1, &start.tp, nullptr, &curve);
  EXPECT_GE(seen.unclamped, 1e20);
  EXPECT_NEAR(seen.step, 0.8 * 0.1 * std::sqrt(2.0), 1e-12);
  ASSERT_NE(curve->first->next, nullptr);
  EXPECT_NEAR(curve->first->next->x[1] - 0.5, 0.08, 1e-9);
  free_march_curve(curve);
}

TEST_F(MarchCurveTest, StayingNearTheStartAborts) {
  Problem p = box_problem(march_test::line, -10, 10);
  // End radius 0.2; 51 steps of 0.003 stay inside it.
  march_test::install(p, 0.1, 1e-3, 1e-3);
  static int steps;
  steps = 0;
  march_engine().march_step_hook = [](const MarchPosition*, const double*, const double*, const double*, double,
                                      double* step, void*) {
    ++steps;
    *step = 0.003;
  };
  Point start({0.5, 0.5});
  MarchCurve* curve = nullptr;
  EXPECT_EQ(march_curve(0, &start.tp, nullptr, &curve), -1);
  EXPECT_EQ(steps, 50);
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(curve->count, 0);
  EXPECT_EQ(curve->first, nullptr);
  free_march_curve(curve);
}

TEST_F(MarchCurveTest, SingularStartGivesAnEmptyCurve) {
  Problem p = box_problem(march_test::circle, -2, 2);
  march_test::install(p);
  Point start({1, 0});
  start.tp.sing_class = 3;
  MarchCurve* curve = nullptr;
  EXPECT_EQ(march_curve(0, &start.tp, nullptr, &curve), -1);
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(curve->count, 0);
  EXPECT_EQ(curve->first, nullptr);
  EXPECT_EQ(p.finishes, 1);
  free_march_curve(curve);
}

TEST_F(MarchCurveTest, ThirteenthHalvingAborts) {
  Problem p = box_problem(march_test::cross9, -10, 10, 9);
  march_test::install(p, 0.1, 1e-4, 1e-6);
  march_set_auto_peps(0);
  // Every new point jumps to the other branch: the tangent turns by 90
  // degrees at a regular point, so each step is halved.
  static int adjustments;
  adjustments = 0;
  march_engine().march_adjust_position = [](double* x, void*) {
    ++adjustments;
    x[9] = -x[8];
  };
  std::vector<double> c(9, 0.0);
  c[7] = c[8] = 1;
  Point start(c);
  MarchCurve* curve = nullptr;
  EXPECT_EQ(march_curve(1, &start.tp, nullptr, &curve), -1);
  EXPECT_EQ(adjustments, 13);
  EXPECT_EQ(curve->count, 0);
  free_march_curve(curve);
}

TEST_F(MarchCurveTest, MaxHalvingsIsASetting) {
  Problem p = box_problem(march_test::cross9, -10, 10, 9);
  march_test::install(p, 0.1, 1e-4, 1e-6);
  march_set_auto_peps(0);
  EXPECT_EQ(march_set_max_halvings(3), 3);
  static int adjustments;
  adjustments = 0;
  march_engine().march_adjust_position = [](double* x, void*) {
    ++adjustments;
    x[9] = -x[8];
  };
  std::vector<double> c(9, 0.0);
  c[7] = c[8] = 1;
  Point start(c);
  MarchCurve* curve = nullptr;
  EXPECT_EQ(march_curve(1, &start.tp, nullptr, &curve), -1);
  EXPECT_EQ(adjustments, 4);
  free_march_curve(curve);
}

TEST_F(MarchCurveTest, EndPointStopsTheMarch) {
  Problem p = box_problem(march_test::line, -10, 10);
  march_test::install(p);
  Point start({0.5, 0.5});
  start.t[1] = 1;
  start.t[2] = -1;
  Point end({1.2, -0.2});
  MarchCurve* curve = nullptr;
  EXPECT_EQ(march_curve(1, &start.tp, &end.tp, &curve), kStepEndPoint);
  EXPECT_EQ(end.tp.used, 1);
  EXPECT_DOUBLE_EQ(curve->last->x[1], 1.2);
  EXPECT_DOUBLE_EQ(curve->last->x[2], -0.2);
  EXPECT_EQ(curve->last->flags & kPosTermination, kPosTermination);
  free_march_curve(curve);
}

TEST_F(MarchCurveTest, StopTestAbortsAndDiscards) {
  Problem p = box_problem(march_test::line, -10, 10);
  march_test::install(p);
  march_engine().march_stop_test = [](const MarchPosition*, void*) { return 1; };
  Point start({0.5, 0.5});
  MarchCurve* curve = nullptr;
  EXPECT_EQ(march_curve(0, &start.tp, nullptr, &curve), -1);
  EXPECT_EQ(curve->count, 0);
  free_march_curve(curve);
}

TEST_F(MarchCurveTest, CopyKeepsFourValuesPerArray) {
  Problem p = box_problem(march_test::line, 0, 1);
  march_test::install(p);
  Point start({0.3, 0.7});
  MarchCurve* curve = nullptr;
  march_curve(0, &start.tp, nullptr, &curve);
  MarchCurve* copy = nullptr;
  copy_march_curve(curve, &copy);
  EXPECT_EQ(copy->count, curve->count);
  EXPECT_EQ(length_of(copy), curve->count);
  const MarchPosition* a = curve->first;
  for (const MarchPosition* b = copy->first; b; b = b->next, a = a->next) {
    EXPECT_EQ(b->x[1], a->x[1]);
    EXPECT_EQ(b->tangent_in[2], a->tangent_in[2]);
    EXPECT_EQ(b->flags, a->flags);
  }
  double last[3];
  EXPECT_EQ(march_last_point(last), curve->count - 1);
  EXPECT_EQ(last[1], curve->last->x[1]);
  free_march_curve(copy);
  free_march_curve(curve);
}

}  // namespace

}  // namespace surfaces_kernel_march_curve_test
