#include "surfaces/kernel/march_shared.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "surfaces/kernel/debug_draw.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_problem.h"

namespace surfaces_kernel_march_shared_test {

namespace {

class MarchShared : public ::testing::Test {
 protected:
  struct Fresh {
    Fresh() { kernel_context_reset(); }
  } fresh_;
  KernelOperation op;

  void SetUp() override {
    march_init(2);
    MarchEngine& e = march_engine();
    e.march_bounds[0] = {0.0, 3.0, 1e-6};
    e.march_bounds[1] = {-10.0, 10.0, 1e-6};
    e.march_var_flags[0] = kVarPatchBorders;
    e.march_var_flags[1] = kVarPatchBorders;
  }
  void TearDown() override { march_free_workspace(); }
};

TEST_F(MarchShared, UpdateSpanLocatesAndSteps) {
  MarchEngine& e = march_engine();
  const double params[4] = {0, 1, 2, 3};
  struct Case {
    bool periodic;
    double value;
    int direction, current, span;
    double low, high;
  };
  const Case cases[] = {
      {false, -0.5, 0, 2, 0, 0.0, 1.0},   // below the first breakpoint
      {false, 1.5, 0, 0, 1, 1.0, 2.0},
      {false, 1.0, 0, 0, 1, 1.0, 2.0},    // on a breakpoint: the span above
      {false, 7.0, 0, 0, 2, 2.0, 3.0},    // past the last: the last span
      {false, 0.0, +1, 2, 2, 2.0, 3.0},   // open: stays on the last span
      {true, 0.0, +1, 2, 0, 0.0, 1.0},    // periodic: back to span 0
      {false, 0.0, -1, 0, 0, 0.0, 1.0},
      {true, 0.0, -1, 0, 2, 2.0, 3.0},
      {false, 0.0, +1, 0, 1, 1.0, 2.0},
  };
  for (const Case& c : cases) {
    e.march_var_flags[0] = kVarPatchBorders | (c.periodic ? kVarPeriodic : 0);
    int current = c.current;
    march_update_span(0, c.value, c.direction, 3, params, &current);
    EXPECT_EQ(current, c.span) << c.value << " " << c.direction;
    EXPECT_EQ(e.march_border_low, c.low);
    EXPECT_EQ(e.march_border_high, c.high);
  }
  // The end spans publish the variable's own bounds.
  int current = 0;
  march_update_span(1, -3.0, 0, 3, params, &current);
  EXPECT_EQ(e.march_border_low, -10.0);
  march_update_span(1, 5.0, 0, 3, params, &current);
  EXPECT_EQ(e.march_border_high, 10.0);
}

TEST_F(MarchShared, SamePointAcrossTheSeam) {
  MarchEngine& e = march_engine();
  e.m_eps = 1e-3;
  e.m_peps = 1e-6;
  e.march_var_flags[0] = kVarPeriodic;
  const double x[3] = {0, 0.0004, 1.0};
  const double y[3] = {0, 2.9998, 1.0};
  const double far[3] = {0, 0.0004 + 6.0, 1.0};  // whole periods away
  EXPECT_EQ(march_same_point(x, y, nullptr), 1);
  EXPECT_EQ(march_same_point(x, far, nullptr), 1);
  EXPECT_EQ(march_same_point_open_first(x, y, nullptr), 0);
  const double off[3] = {0, 0.0004, 1.002};
  EXPECT_EQ(march_same_point(x, off, nullptr), 0);
  e.march_var_flags[1] = kVarPointTol;
  const double near[3] = {0, 0.0004, 1.0005};
  EXPECT_EQ(march_same_point(x, near, nullptr), 0);
  e.march_var_flags[1] = 0;
  EXPECT_EQ(march_same_point(x, near, nullptr), 1);
}

TEST(PeriodicDifference, LeastMagnitudeAndTies) {
  EXPECT_DOUBLE_EQ(periodic_difference(0.5, 0.25, 4.0), 0.25);
  EXPECT_DOUBLE_EQ(periodic_difference(3.75, 0.25, 4.0), -0.5);
  EXPECT_DOUBLE_EQ(periodic_difference(0.25, 3.75, 4.0), 0.5);
  // Ties never keep d; between d + P and d - P they pick d - P.
  EXPECT_DOUBLE_EQ(periodic_difference(2.0, 0.0, 4.0), -2.0);
  EXPECT_DOUBLE_EQ(periodic_difference(0.0, 2.0, 4.0), 2.0);
  EXPECT_DOUBLE_EQ(periodic_difference(1.0, 1.0, 0.0), 0.0);
}

class RemoveDuplicates : public ::testing::Test {
 protected:
  struct Fresh {
    Fresh() { kernel_context_reset(); }
  } fresh_;
  KernelOperation op;
  MarchCurve curve;

  void build(const std::vector<double>& u) {
    MarchPosition* prev = nullptr;
    for (double value : u) {
      MarchPosition* p = march_new_position(2);
      p->x[1] = value;
      p->x[2] = 0.3;
      if (prev)
        prev->next = p;
      else
        curve.first = p;
      prev = p;
    }
    curve.last = prev;
    curve.count = static_cast<int>(u.size());
  }
  std::vector<double> values() const {
    std::vector<double> out;
    for (const MarchPosition* p = curve.first; p; p = p->next) out.push_back(p->x[1]);
    return out;
  }
};

TEST_F(RemoveDuplicates, KeepsKnotPositionsAndTheLastOne) {
  build({0.1, 0.1, 0.1 + 1e-7, 1.0 - 2e-6, 1.0, 1.5, 1.5});
  EXPECT_EQ(march_remove_duplicates(&curve, 2), &curve);
  EXPECT_EQ(values(), (std::vector<double>{0.1, 1.0, 1.5}));
  EXPECT_EQ(curve.count, 3);
  EXPECT_EQ(curve.last->x[1], 1.5);
  EXPECT_EQ(curve.last->next, nullptr);
}

TEST_F(RemoveDuplicates, TwoPositionsStay) {
  build({0.2, 0.2});
  march_remove_duplicates(&curve, 2);
  EXPECT_EQ(values(), (std::vector<double>{0.2, 0.2}));
  EXPECT_EQ(curve.count, 2);
  MarchCurve empty;
  EXPECT_EQ(march_remove_duplicates(&empty, 2), nullptr);
}

TEST_F(RemoveDuplicates, DistinctPositionsStay) {
  build({0.1, 0.2, 0.3, 0.4});
  march_remove_duplicates(&curve, 2);
  EXPECT_EQ(curve.count, 4);
}


TEST(MarchConfigure, InstallsDefaultsAndRestoresTheMode) {
  kernel_context_reset();
  {
    KernelOperation op;
    march_set_auto_peps(1);
    march_configure(3, 1);
    MarchEngine& e = march_engine();
    EXPECT_EQ(march_get_auto_peps(), 0);
    EXPECT_EQ(e.march_same_point, &march_same_point);
    EXPECT_EQ(e.march_fill_position, &march_output_none);
    double x[4] = {}, t[4] = {9, 9, 9, 9};
    TerminationPoint start;
    start.x = x;
    start.tangent = t;
    e.march_start_tangent(&start, nullptr);
    EXPECT_EQ(t[1], 0.0);
    EXPECT_EQ(t[2], 1e8);
    EXPECT_EQ(t[3], 0.0);
    set_patch_window(0);
    march_enter_patch_window();
    EXPECT_EQ(get_patch_window(), 1);
    e.march_finish(nullptr, nullptr);
    EXPECT_EQ(get_patch_window(), 0);
    march_restore_mode();
    EXPECT_EQ(march_get_auto_peps(), 1);
    march_configure_open_first(2, 0);
    EXPECT_EQ(e.march_same_point, &march_same_point_open_first);
    march_free_workspace();
  }
  kernel_context_reset();
}

void count_segments(const DebugPolyline* record, void* user) {
  static_cast<std::vector<int>*>(user)->push_back(record->colour);
}

TEST(TraceBezierCubic, DrawsOnlyWithTheTraceColoursSet) {
  kernel_context_reset();
  std::vector<int> colours;
  set_debug_draw_output(count_segments, &colours);
  const double p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0}, p2[3] = {2, 1, 0}, p3[3] = {3, 1, 0};
  trace_bezier_cubic(p0, p1, p2, p3, 1);
  EXPECT_TRUE(colours.empty());
  set_trace_colours();
  trace_bezier_cubic(p0, p1, p2, p3, 1);
  ASSERT_EQ(colours.size(), 11u);
  EXPECT_EQ(kernel_context().debug_draw.colour, 24);
  kernel_context_reset();
}

}  // namespace

}  // namespace surfaces_kernel_march_shared_test
