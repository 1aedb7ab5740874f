#include "surfaces/kernel/vrb_bridges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "surfaces/kernel/blend_types.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/tests/surface_nets.h"
#include "surfaces/kernel/vrb_records.h"
#include "surfaces/kernel/vrb_trace.h"

namespace surfaces_kernel_vrb_bridges_test {

namespace {

class VrbBridges : public ::testing::Test {
 protected:
  FreshKernelContext fresh_;
  KernelOperation op;
  MarchCurve trace{};

  // Positions every 0.05 along x from 0 to length, contacts on the first
  // surface at (x, 0, 0).
  void straight_trace(double length) {
    MarchPosition** link = &trace.first;
    const int n = static_cast<int>(std::lround(length / 0.05));
    for (int i = 0; i <= n; ++i) {
      MarchPosition* p = march_new_position(4);
      p->solver[0] = 0.05 * i;
      *link = p;
      link = &p->next;
      trace.last = p;
    }
    trace.count = n + 1;
  }
  MarchPosition* at(double x) {
    for (MarchPosition* p = trace.first; p; p = p->next)
      if (std::fabs(p->solver[0] - x) < 1e-9) return p;
    ADD_FAILURE() << "no position at " << x;
    return nullptr;
  }
  // Cuts bumps [x0, x1] as the larger-radius trace of segment: ring
  // elements with their setbacks, kinds and merges.
  void cut(VrbSegment* segment, const std::vector<std::pair<double, double>>& bumps, double a, double b) {
    std::vector<BUMP> records(bumps.size());
    for (std::size_t i = 0; i < bumps.size(); ++i) {
      records[i] = BUMP{};
      records[i].first_root = at(bumps[i].first);
      records[i].last_root = at(bumps[i].second);
    }
    segment->large_trace = &trace;
    MarchPosition* before = trace.first;
    BlendSpecialPoint* previous = nullptr;
    for (std::size_t i = 0; i < records.size(); ++i) {
      records[i].boundary_before = before;
      records[i].boundary_after = i + 1 < records.size() ? records[i + 1].first_root : trace.last;
      BlendSpecialPoint* e = new_blend_special_point_after(previous);
      if (!previous) segment->special_points = e;
      previous = e;
      measure_bridge(e, &records[i], &trace, a, b);
      cut_positions(e->first_position, e->second_position, &trace);
      before = e->second_position;
    }
    classify_bridges(segment);
    merge_short_bridges(segment);
  }
  int ring_size(const VrbSegment& s) {
    if (!s.special_points) return 0;
    int n = 0;
    const BlendSpecialPoint* e = s.special_points;
    do {
      ++n;
      e = e->next;
    } while (e != s.special_points);
    return n;
  }
};

TEST_F(VrbBridges, BumpNearTheStartGetsASetbackBefore) {
  straight_trace(10);
  VrbSegment s{};
  cut(&s, {{0.2, 0.6}}, 1.0, 1.0);
  ASSERT_EQ(ring_size(s), 1);
  const BlendSpecialPoint* e = s.special_points;
  EXPECT_DOUBLE_EQ(e->setback_before, 0.3);
  EXPECT_DOUBLE_EQ(e->setback_after, 0.0);
  EXPECT_EQ(e->kind, 0);
  EXPECT_EQ(e->side, 0);
  EXPECT_EQ(e->trace, &trace);
  // Margin 0.9 of the 0.2 before the bump.
  EXPECT_NEAR(e->first_position->solver[0], 0.05, 1e-9);
  EXPECT_NEAR(e->second_position->solver[0], 0.8, 1e-9);
  EXPECT_EQ(e->first_position->next, e->second_position);
}

TEST_F(VrbBridges, LongPiecesGetMarginsOfTheMeanRadius) {
  straight_trace(10);
  VrbSegment s{};
  cut(&s, {{4.0, 4.4}}, 1.0, 0.5);
  const BlendSpecialPoint* e = s.special_points;
  EXPECT_EQ(e->kind, 3);
  const double margin = 1.26 * 0.75;
  EXPECT_NEAR(e->first_position->solver[0], 4.0 - margin, 0.05);
  EXPECT_NEAR(e->second_position->solver[0], 4.4 + margin, 0.05);
  EXPECT_GE(e->second_position->solver[0] - 4.4, margin - 1e-9);
  int count = 0;
  for (const MarchPosition* p = trace.first; p; p = p->next) ++count;
  EXPECT_EQ(count, trace.count);
}

TEST_F(VrbBridges, CloseBumpsMergeIntoOneBridge) {
  struct Case {
    std::vector<std::pair<double, double>> bumps;
    int bridges;
    double first, second;
  };
  const Case cases[] = {
      {{{1.0, 1.1}, {1.3, 1.4}}, 1, 0.85, 1.45},
      {{{1.0, 1.1}, {1.3, 1.4}, {1.6, 1.7}}, 1, 0.85, 1.85},
      {{{1.0, 1.1}, {5.0, 5.1}}, 2, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    trace = MarchCurve{};
    straight_trace(10);
    VrbSegment s{};
    cut(&s, c.bumps, 1.0, 1.0);
    ASSERT_EQ(ring_size(s), c.bridges) << c.bumps.size();
    if (c.bridges != 1) continue;
    const BlendSpecialPoint* e = s.special_points;
    EXPECT_NEAR(e->first_position->solver[0], c.first, 1e-9);
    EXPECT_NEAR(e->second_position->solver[0], c.second, 1e-9);
    EXPECT_EQ(e->first_position->next, e->second_position);
    EXPECT_EQ(e->setback_before, 0.0);
    EXPECT_EQ(e->kind, 3);
    int count = 0;
    for (const MarchPosition* p = trace.first; p; p = p->next) ++count;
    EXPECT_EQ(count, trace.count);
  }
}

TEST_F(VrbBridges, ClosedTraceCutOverItsEndRunsFromTheCutEnd) {
  straight_trace(2);
  trace.closed = 1;
  cut_positions(at(1.9), at(0.1), &trace);
  EXPECT_NEAR(trace.first->solver[0], 0.1, 1e-9);
  EXPECT_NEAR(trace.last->solver[0], 1.9, 1e-9);
  EXPECT_EQ(trace.last->next, nullptr);
  EXPECT_EQ(trace.count, 41 - 4);
}

TEST_F(VrbBridges, TraceWithoutBumpsIsLeftAsItIs) {
  FloorAndWall fw;
  KernelSurface* a = nullptr;
  KernelSurface* b = nullptr;
  new_kernel_surface(&fw.floor_net_, &a);
  new_kernel_surface(&fw.wall_net_, &b);
  march_engine().march_max_step = 0.1;
  const double s0[8] = {0.5, 0.5, 0.5, 0.6}, s1[8] = {0.5, 3.5, 3.5, 0.6};
  const double r0[8] = {0.5 + 1.0 / 6, 0.5, 0.5, 0.6 + 0.2}, r1[8] = {0.5 + 1.0 / 6, 3.5, 3.5, 0.6 + 0.2};
  const double t[3] = {0, 1, 0};
  auto* set = static_cast<VrbSegmentSet*>(kernel_calloc(1, sizeof(VrbSegmentSet)));
  set->segment_count = 1;
  set->closed = 2;
  set->segments = static_cast<VrbSegment*>(kernel_calloc(1, sizeof(VrbSegment)));
  VrbSegment& seg = set->segments[0];
  seg.d[2] = 1.0;
  seg.d[3] = 2.0;
  VRBRB_MARCH2(a, b, s0, s1, t, t, 0.01, 1e-5, 1.0, &seg.small_trace);
  VRBRB_MARCH2(a, b, r0, r1, t, t, 0.01, 1e-5, 2.0, &seg.large_trace);
  const int small = seg.small_trace->count, large = seg.large_trace->count;
  cut_segment_bumps(set);
  EXPECT_EQ(seg.small_trace->count, small);
  EXPECT_EQ(seg.large_trace->count, large);
  EXPECT_EQ(seg.special_points, nullptr);
  free_special_point_rings(set);
  free_vrb_segments(set);
}

}  // namespace

}  // namespace surfaces_kernel_vrb_bridges_test
