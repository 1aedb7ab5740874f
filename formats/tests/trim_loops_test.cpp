#include "formats/trim_loops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

double signed_area(const TrimLoop& l) {
  double s = 0;
  for (std::size_t i = 0; i < l.size(); ++i) {
    const TrimPoint& a = l[i];
    const TrimPoint& b = l[(i + 1) % l.size()];
    s += a.x * b.y - b.x * a.y;
  }
  return s / 2;
}

TEST(TrimLoops, RectangleInsideBecomesCounterClockwiseOuterLoop) {
  const TrimLoop cw = {{0.2, 0.2}, {0.2, 0.8}, {0.8, 0.8}, {0.8, 0.2}};
  const auto r = prepare_trim_loops({cw}, 1, 1);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].mark, 1);
  EXPECT_GT(signed_area(r[0].points), 0);
  EXPECT_NEAR(signed_area(r[0].points), 0.36, 1e-12);
  EXPECT_EQ(trim_outer_loop_count, 0);
}

TEST(TrimLoops, PointJustOutsideCountsAsInsideAndIsClamped) {
  const TrimLoop l = {{-0.0000005, 0.3}, {0.5, 0.1}, {0.9, 0.9}};
  const auto r = prepare_trim_loops({l}, 1, 1);
  ASSERT_EQ(r.size(), 1u);
  bool found = false;
  for (const TrimPoint& p : r[0].points) {
    EXPECT_GE(p.x, 0.0);
    if (p.y == 0.3) {
      found = true;
      EXPECT_EQ(p.x, 0.0);
    }
  }
  EXPECT_TRUE(found);
}

TEST(TrimLoops, LoopOverTheRightEdgeIsCutAndClosedAlongIt) {
  const TrimLoop l = {{0.5, 0.2}, {1.5, 0.2}, {1.5, 0.8}, {0.5, 0.8}};
  const auto r = prepare_trim_loops({l}, 1, 1);
  ASSERT_EQ(r.size(), 1u);
  int on_edge = 0;
  for (const TrimPoint& p : r[0].points) {
    EXPECT_LE(p.x, 1.0);
    on_edge += p.x == 1.0;
  }
  EXPECT_EQ(on_edge, 2);
  EXPECT_NEAR(std::fabs(signed_area(r[0].points)), 0.3, 1e-12);
}

TEST(TrimLoops, FigureEightKeepsItsLongerLobe) {
  // Small lobe on the left (0.1 wide), big one on the right (0.6 wide).
  const TrimLoop l = {{0.1, 0.4}, {0.1, 0.6}, {0.8, 0.1}, {0.8, 0.9}};
  const auto r = prepare_trim_loops({l}, 1, 1);
  ASSERT_EQ(r.size(), 1u);
  double xmax = 0;
  for (const TrimPoint& p : r[0].points) xmax = std::max(xmax, p.x);
  EXPECT_EQ(xmax, 0.8);
  for (const TrimPoint& p : r[0].points) EXPECT_GE(p.x, 0.1999);
}

TEST(TrimLoops, DegenerateLoopsDisappearAndHolesGoClockwise) {
  const TrimLoop two = {{0.1, 0.1}, {0.5, 0.5}};
  const TrimLoop same = {{0.3, 0.3}, {0.3, 0.3}, {0.3, 0.3}, {0.3, 0.3}};
  const TrimLoop hole = {{0.4, 0.4}, {0.6, 0.4}, {0.6, 0.6}, {0.4, 0.6}};
  const TrimLoop outer = {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}};
  const TrimLoop other = {{2.1, 0.1}, {2.9, 0.1}, {2.9, 0.9}, {2.1, 0.9}};
  const auto r = prepare_trim_loops({two, same, hole, outer, other}, 3, 1);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].mark, 1);
  EXPECT_EQ(r[1].mark, 1);
  EXPECT_EQ(r[2].mark, -1);
  EXPECT_LT(signed_area(r[2].points), 0);
  EXPECT_EQ(trim_outer_loop_count, 2);
}

}  // namespace
