#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_problem.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/tests/march_test_util.h"

namespace surfaces_kernel_march_border_test {

namespace {

using march_test::Point;
using march_test::Problem;

class MarchBorderTest : public KernelTest {
 protected:
  void TearDown() override {
    march_free_workspace();
    KernelTest::TearDown();
  }
};

// y = 0.5 + 0.1 sin(2 pi x).
void wave(int, const double* x, double* f, double** j, double*** h) {
  const double w = 2 * M_PI;
  f[1] = x[2] - 0.5 - 0.1 * std::sin(w * x[1]);
  if (j) {
    j[1][1] = -0.1 * w * std::cos(w * x[1]);
    j[1][2] = 1;
  }
  if (h) {
    h[1][1][1] = 0.1 * w * w * std::sin(w * x[1]);
    h[1][1][2] = h[1][2][1] = h[1][2][2] = 0;
  }
}

TEST_F(MarchBorderTest, CircleCrossesPatchBordersAndCloses) {
  Problem p;
  p.evaluate = march_test::circle;
  for (int i = 0; i < 2; ++i) {
    p.low[i] = -2;
    p.high[i] = 2;
    p.flags[i] = kVarPatchBorders | (i == 0 ? kVarMarkCrossing : 0);
    p.breaks[i] = {-0.5, 0.5};
  }
  march_test::install(p);
  static std::vector<std::uint64_t> records;
  records.clear();
  march_engine().march_corner_check_step = [](std::uint64_t record, void*) { records.push_back(record); };
  march_enable_corner_check();
  Point start({0, 1});
  start.t[1] = -1;
  MarchCurve* curve = nullptr;
  EXPECT_EQ(march_curve(0, &start.tp, nullptr, &curve), kStepClosed);
  ASSERT_GT(curve->count, 10);
  int crossings = 0, marked = 0;
  for (const MarchPosition* q = curve->first; q; q = q->next) {
    EXPECT_NEAR(std::hypot(q->x[1], q->x[2]), 1.0, 1e-6);
    if (q->flags & kPosBorderCrossed) {
      ++crossings;
      // On a breakpoint of the crossing variable.
      const bool on_x = std::fabs(std::fabs(q->x[1]) - 0.5) < 1e-9;
      const bool on_y = std::fabs(std::fabs(q->x[2]) - 0.5) < 1e-9;
      EXPECT_TRUE(on_x || on_y) << q->x[1] << " " << q->x[2];
      if (q->flags & kPosMarkedCrossing) {
        ++marked;
        EXPECT_TRUE(on_x);
      }
    }
    if (q->next) {
      const double d = (q->next->x[1] - q->x[1]) * q->tangent_out[1] + (q->next->x[2] - q->x[2]) * q->tangent_out[2];
      EXPECT_GT(d, 0);
    }
  }
  // Each of x = +-0.5 and y = +-0.5 is met twice around the circle.
  EXPECT_EQ(crossings, 8);
  EXPECT_EQ(marked, 4);
  EXPECT_EQ(records.size(), 8u);
  free_march_curve(curve);
}

TEST_F(MarchBorderTest, CornerCheckStaysOffUnlessEnabled) {
  Problem p;
  p.evaluate = march_test::circle;
  for (int i = 0; i < 2; ++i) {
    p.low[i] = -2;
    p.high[i] = 2;
    p.flags[i] = kVarPatchBorders;
    p.breaks[i] = {0.5};
  }
  march_test::install(p);
  static int calls;
  calls = 0;
  march_engine().march_corner_check_step = [](std::uint64_t, void*) { ++calls; };
  Point start({0, 1});
  start.t[1] = -1;
  MarchCurve* curve = nullptr;
  EXPECT_EQ(march_curve(0, &start.tp, nullptr, &curve), kStepClosed);
  EXPECT_EQ(calls, 0);
  free_march_curve(curve);
}

TEST_F(MarchBorderTest, PeriodicVariableWrapsAndCloses) {
  Problem p;
  p.evaluate = wave;
  p.low[0] = p.low[1] = 0;
  p.high[0] = p.high[1] = 1;
  p.flags[0] = kVarPeriodic | kVarPatchBorders;
  p.flags[1] = kVarPatchBorders;
  p.breaks[0] = {0.25, 0.5, 0.75};
  march_test::install(p);
  march_engine().march_trace = std::getenv("MT") ? 0x25 : 0;
  Point start({0.6, 0.5 + 0.1 * std::sin(2 * M_PI * 0.6)});
  start.t[1] = 1;
  MarchCurve* curve = nullptr;
  EXPECT_EQ(march_curve(0, &start.tp, nullptr, &curve), kStepClosed);
  ASSERT_NE(curve->first, nullptr);
  bool seam = false;
  for (const MarchPosition* q = curve->first; q; q = q->next) {
    double f[2];
    wave(2, q->x, f, nullptr, nullptr);
    EXPECT_NEAR(f[1], 0, 1e-6) << q->x[1] << " " << q->x[2] << " " << std::hex << q->flags;
    if (q->flags & kPosBorderCrossed && (q->x[1] == 1.0 || q->x[1] == 0.0)) seam = true;
  }
  EXPECT_TRUE(seam);
  EXPECT_DOUBLE_EQ(curve->last->x[1], 0.6);
  free_march_curve(curve);
}

TEST_F(MarchBorderTest, GlobalBorderOfAPatchVariableEndsTheDirection) {
  Problem p;
  p.evaluate = march_test::line;
  for (int i = 0; i < 2; ++i) {
    p.low[i] = 0;
    p.high[i] = 1;
    p.flags[i] = kVarPatchBorders;
    p.breaks[i] = {0.5};
  }
  march_test::install(p);
  Point start({0.2, 0.8});
  start.t[1] = 1;
  start.t[2] = -1;
  MarchCurve* curve = nullptr;
  EXPECT_EQ(march_curve(0, &start.tp, nullptr, &curve), kStepGlobal);
  EXPECT_NEAR(curve->first->x[1], 0, 1e-12);
  EXPECT_NEAR(curve->last->x[1], 1, 1e-12);
  int variable = -1;
  double x[3];
  EXPECT_EQ(march_result_info(&variable, x), kStepGlobal);
  EXPECT_TRUE(variable == 0 || variable == 1);  // (0, 1) is on both global borders
  int crossings = 0;
  for (const MarchPosition* q = curve->first; q; q = q->next)
    if (q->flags & kPosBorderCrossed) ++crossings;
  EXPECT_EQ(crossings, 1);  // x = y = 0.5 at one point
  free_march_curve(curve);
}

}  // namespace

}  // namespace surfaces_kernel_march_border_test
