#include "surfaces/kernel/vrb_trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/tests/surface_nets.h"

namespace surfaces_kernel_vrb_trace_test {

namespace {

// The floor z = 0 (normal +z, u = (x + 2) / 6, v = y) and the wall x = 0
// (normal +x, u = y, v = (z + 2) / 5): a ball of radius r rolls along the y
// axis with its centre at (r, y, r).
class VrbTrace : public ::testing::Test, protected FloorAndWall {
 protected:
  FreshKernelContext fresh_;
  KernelOperation op;
  KernelSurface* a = nullptr;
  KernelSurface* b = nullptr;

  void SetUp() override {
    new_kernel_surface(&floor_net_, &a);
    new_kernel_surface(&wall_net_, &b);
    march_engine().march_max_step = 0.1;  // the driver's setting
  }
  static std::vector<double> block(double r, double y) { return {(r + 2) / 6, y, y, (r + 2) / 5, 0, 0, 0, 0}; }
};

TEST_F(VrbTrace, TraceRunsFromStartBlockToEndBlock) {
  const auto s = block(1.0, 0.5), e = block(1.0, 3.5);
  const double t[3] = {0, 1, 0};
  MarchCurve* trace = nullptr;
  ASSERT_EQ(VRBRB_MARCH2(a, b, s.data(), e.data(), t, t, 0.01, 1e-5, 1.0, &trace), 0);
  ASSERT_NE(trace, nullptr);
  EXPECT_GE(trace->count, 10);
  EXPECT_EQ(trace->solver_pointer[0], a);
  EXPECT_EQ(trace->solver_pointer[1], b);
  for (const MarchPosition* p = trace->first; p; p = p->next) {
    EXPECT_NEAR(p->x[1], 0.5, 1e-4);
    EXPECT_NEAR(p->x[4], 0.6, 1e-4);
    EXPECT_NEAR(p->x[2], p->x[3], 1e-4);
  }
  EXPECT_NEAR(trace->first->x[2], 0.5, 1e-6);
  EXPECT_NEAR(trace->last->x[2], 3.5, 1e-4);
}

TEST_F(VrbTrace, CoincidingBlocksMarchWithoutAnEndPoint) {
  const auto s = block(1.0, 0.5);
  auto e = s;
  e[1] += 5e-6;
  const double t[3] = {0, 1, 0};
  MarchCurve* trace = nullptr;
  ASSERT_EQ(VRBRB_MARCH2(a, b, s.data(), e.data(), t, t, 0.01, 1e-5, 1.0, &trace), 0);
  // On to the far border of the floor, past the end block.
  EXPECT_NEAR(trace->last->x[2], 4.0, 1e-4);
}

TEST_F(VrbTrace, TangentAcrossBothDirectionsGivesAZeroPair) {
  double x[5] = {0, 0.5, 1.0, 1.0, 0.6};
  double tangent[5] = {};
  TerminationPoint p{};
  p.x = x;
  p.tangent = tangent;
  a->offset = b->offset = 0;
  const double up[3] = {0, 0, 1};
  rball_start_tangent(a, b, &p, up);
  EXPECT_EQ(tangent[1], 0.0);
  EXPECT_EQ(tangent[2], 0.0);
  EXPECT_EQ(tangent[3], 0.0);
  EXPECT_NEAR(tangent[4], 1.0, 1e-12);
}

// Positions of a hand-made curve; insert adds one after p unless stopped.
struct Curve {
  explicit Curve(int n) {
    for (int i = 0; i < n; ++i) add(i == 0 ? nullptr : &store.back());
    curve.first = &store.front();
    curve.count = n;
  }
  MarchPosition* add(MarchPosition* after) {
    store.emplace_back();
    MarchPosition* p = &store.back();
    if (after) {
      p->next = after->next;
      after->next = p;
    }
    return p;
  }
  std::deque<MarchPosition> store;
  MarchCurve curve{};
};

Curve* current = nullptr;
bool inserting = true;
std::vector<int> pass_counts;

void fake_insert(MarchPosition* p, MarchCurve* c) {
  if (p == c->first) pass_counts.push_back(c->count);
  if (inserting) current->add(p);
}

TEST(VrbTraceDensify, PassesDoubleTheTraceUntilTenAndStopWhenNothingIsInserted) {
  struct Case {
    int start;
    bool inserting;
    std::vector<int> passes;
    int final_count;
  };
  const Case cases[] = {{3, true, {3, 5, 9}, 17}, {10, true, {}, 10}, {3, false, {3}, 3}, {1, true, {}, 1}};
  for (const Case& c : cases) {
    Curve curve(c.start);
    current = &curve;
    inserting = c.inserting;
    pass_counts.clear();
    densify_trace(&curve.curve, fake_insert);
    EXPECT_EQ(pass_counts, c.passes) << c.start;
    EXPECT_EQ(curve.curve.count, c.final_count) << c.start;
  }
}

}  // namespace

}  // namespace surfaces_kernel_vrb_trace_test
