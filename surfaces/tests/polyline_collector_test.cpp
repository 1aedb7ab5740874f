// The polyline collector's growth, closing and allocation failures.
#include "surfaces/polyline_collector.h"

#include <gtest/gtest.h>

#include "util/utilmem.h"

namespace surfaces_polyline_collector_test {

namespace {

int g_calls = 0, g_fail_at = -1;
// mm_realloc that counts its calls and fails the g_fail_at-th one.
void* counting(void* block, std::size_t old_size, std::size_t new_size) {
  if (++g_calls == g_fail_at) return nullptr;
  return mm_realloc(block, old_size, new_size);
}

struct Collected : ::testing::Test {
  void SetUp() override {
    g_calls = 0, g_fail_at = -1;
    c.grow = counting;
    cb = polyline_collector_callbacks();
    cb.collector = &c;
  }
  void TearDown() override { collector_free(&c); }
  PolylineCollector c;
  PolylineCallbacks cb;
};

}  // namespace

TEST_F(Collected, SinglePointsGrowByNineAndTheNextEightNeedNoReallocation) {
  ASSERT_EQ(cb.begin(0, cb.collector), 1);
  const double p[2] = {1, 2};
  ASSERT_EQ(cb.add_points(0, cb.collector, 1, p), 1);
  EXPECT_EQ(c.head->capacity, 9);
  const int calls = g_calls;
  for (int k = 0; k < 8; ++k) ASSERT_EQ(cb.add_points(0, cb.collector, 1, p), 1);
  EXPECT_EQ(g_calls, calls);
  EXPECT_EQ(c.head->count, 9);
  EXPECT_EQ(c.total_points, 9);
  const double three[] = {0, 0, 1, 1, 2, 2};
  ASSERT_EQ(cb.add_points(0, cb.collector, 3, three), 1);
  EXPECT_EQ(c.head->capacity, 12);
  EXPECT_EQ(cb.add_points(0, cb.collector, 0, nullptr), 1);
}

TEST_F(Collected, ClosedPolylinesRepeatTheirFirstPoint) {
  const double pts[] = {0, 0, 1, 0, 1, 1, 0, 1};
  ASSERT_EQ(cb.begin(0, cb.collector), 1);
  ASSERT_EQ(cb.add_points(0, cb.collector, 4, pts), 1);
  ASSERT_EQ(cb.end(0, cb.collector), 1);
  ASSERT_EQ(c.head->count, 5);
  EXPECT_EQ(c.head->x[4], 0);
  EXPECT_EQ(c.head->y[4], 0);
  // An empty polyline stays empty; the newest comes first.
  ASSERT_EQ(cb.begin(0, cb.collector), 1);
  ASSERT_EQ(cb.end(0, cb.collector), 1);
  EXPECT_EQ(c.head->count, 0);
  EXPECT_EQ(c.polylines, 2);
  EXPECT_EQ(c.head->next->count, 5);
  EXPECT_EQ(c.total_points, 5);
}

TEST_F(Collected, AFailingSecondReallocationKeepsTheOldArrays) {
  const double pts[] = {1, 2, 3, 4};
  ASSERT_EQ(cb.begin(0, cb.collector), 1);  // call 1: the node
  ASSERT_EQ(cb.add_points(0, cb.collector, 2, pts), 1);  // calls 2, 3
  g_fail_at = 5;  // the y array of the next growth
  EXPECT_EQ(cb.add_points(0, cb.collector, 1, pts), 0);
  EXPECT_EQ(c.head->count, 2);
  EXPECT_EQ(c.head->capacity, 2);
  EXPECT_EQ(c.head->x[1], 3);
  EXPECT_EQ(c.head->y[1], 4);
  EXPECT_EQ(c.total_points, 2);
  g_fail_at = -1;
  ASSERT_EQ(cb.add_points(0, cb.collector, 1, pts), 1);
  EXPECT_EQ(c.head->count, 3);
  g_fail_at = g_calls + 1;
  EXPECT_EQ(cb.begin(0, cb.collector), 0);
  EXPECT_EQ(c.polylines, 1);
}

}  // namespace surfaces_polyline_collector_test
