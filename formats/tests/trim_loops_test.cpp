#include "formats/trim_loops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/record_types.h"
#include "core/records.h"
#include "core/tests/record_fixture.h"

namespace formats_trim_loops_test {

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
  EXPECT_EQ(outer_loop_count, 0);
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
  EXPECT_EQ(outer_loop_count, 2);
}

// Loops rebuilt against the domain boundary of [0, 1] x [0, 1] behind a
// frame: the boundary pieces are kept or dropped by the parity of the loops
// around the corner (0, 0).
TEST(TrimLoops, LoopsBehindAFrameAreRebuiltAgainstTheBoundary) {
  struct Row {
    const char* what;
    std::vector<TrimLoop> loops;  // after the frame
    std::vector<double> areas;    // signed, in order
    int outer_count;              // outer_loop_count
  };
  const std::vector<Row> rows = {
      {"frame alone", {}, {1.0}, 0},
      {"hole inside", {{{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}}}, {1.0, -0.36}, 0},
      {"notch over the right edge",
       {{{0.5, 0.2}, {1.5, 0.2}, {1.5, 0.8}, {0.5, 0.8}}},
       {0.7},
       0},
      {"corner (0, 0) inside the loop",
       {{{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}}},
       {0.75},
       0},
      {"corner (1, 1) inside the loop",
       {{{0.5, 0.5}, {1.5, 0.5}, {1.5, 1.5}, {0.5, 1.5}}},
       {0.75},
       0},
      {"band across the whole domain",
       {{{-0.5, 0.4}, {1.5, 0.4}, {1.5, 0.6}, {-0.5, 0.6}}},
       {0.4, 0.4},
       2},
  };
  for (const Row& r : rows) {
    std::vector<TrimLoop> loops{trim_domain_frame(1, 1)};
    loops.insert(loops.end(), r.loops.begin(), r.loops.end());
    int result = -1;
    const auto out = prepare_trim_loops(loops, 1, 1, &result);
    EXPECT_EQ(result, 1) << r.what;
    ASSERT_EQ(out.size(), r.areas.size()) << r.what;
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_NEAR(signed_area(out[i].points), r.areas[i], 1e-9) << r.what << " loop " << i;
      EXPECT_EQ(out[i].mark, r.areas[i] > 0 ? 1 : -1) << r.what << " loop " << i;
      EXPECT_FALSE(out[i].open);
      for (const TrimPoint& p : out[i].points) {
        EXPECT_TRUE(p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1) << r.what;
      }
    }
    EXPECT_EQ(outer_loop_count, r.outer_count) << r.what;
  }
}

TEST(TrimLoops, LoopCuttingOffACornerLeavesTwoOuterLoops) {
  // Behind a frame the loop's points outside the domain move to 0.001
  // outside its edges first: (-0.001, 0.3), (0.3, -0.001), (0.5, 0.5). Its
  // crossings with the boundary: 0.299 on both edges near (0, 0), and
  // q = 0.3 + 0.2 * 0.001 / 0.501 on the far sides.
  const TrimLoop cut = {{-0.2, 0.3}, {0.3, -0.2}, {0.5, 0.5}};
  const auto out = prepare_trim_loops({trim_domain_frame(1, 1), cut}, 1, 1);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(outer_loop_count, 2);
  const double q = 0.3 + 0.2 * 0.001 / 0.501;
  const double corner = 0.299 * 0.299 / 2;
  const double inside = signed_area({{0.299, 0}, {q, 0}, {0.5, 0.5}, {0, q}, {0, 0.299}});
  double a[2] = {signed_area(out[0].points), signed_area(out[1].points)};
  if (a[0] > a[1]) std::swap(a[0], a[1]);
  EXPECT_NEAR(a[0], corner, 1e-9);
  EXPECT_NEAR(a[1], 1 - corner - inside, 1e-9);
  for (const auto& l : out) EXPECT_EQ(l.mark, 1);
}

TEST(TrimLoops, WithoutAFrameLoopsOverTheEdgesAreClamped) {
  // Over the corner (1, 1): the outside points move onto the edges.
  const TrimLoop l = {{0.5, 0.5}, {1.5, 0.5}, {1.5, 1.5}, {0.5, 1.5}};
  const auto out = prepare_trim_loops({l}, 1, 1);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].mark, 1);
  EXPECT_NEAR(signed_area(out[0].points), 0.25, 1e-12);
}

TEST(TrimLoops, LoopBesideTheDomainIsFlattenedAndGoes) {
  const TrimLoop right = {{1.2, 0.2}, {1.8, 0.2}, {1.8, 0.8}, {1.2, 0.8}};
  EXPECT_TRUE(prepare_trim_loops({right}, 1, 1).empty());
  const TrimLoop inside = {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}};
  EXPECT_EQ(prepare_trim_loops({right, inside}, 1, 1).size(), 1u);
}

TEST(TrimLoops, DiagonallyOutsideLoopsBecomeFrames) {
  TrimLoop frame = trim_domain_frame(2, 1);
  const TrimLoop frame_copy = frame;
  EXPECT_TRUE(replace_outside_loop_by_domain_boundary(&frame, 2, 1));
  EXPECT_EQ(frame.size(), frame_copy.size());
  EXPECT_EQ(frame[2].x, frame_copy[2].x);
  // Points in the four corner zones only: replaced by a frame.
  TrimLoop corners = {{-3, -3}, {5, -2}, {4, 4}, {-2, 3}, {-1, -0.5}};
  EXPECT_TRUE(replace_outside_loop_by_domain_boundary(&corners, 2, 1));
  ASSERT_EQ(corners.size(), 4u);
  EXPECT_EQ(corners[0].x, -1);
  EXPECT_EQ(corners[2].x, 3);
  EXPECT_EQ(corners[2].y, 2);
  // One point beside the domain (x within it): not outside.
  TrimLoop beside = {{-3, -3}, {1, -2}, {4, 4}};
  EXPECT_FALSE(replace_outside_loop_by_domain_boundary(&beside, 2, 1));
  EXPECT_EQ(beside.size(), 3u);
}

TEST(TrimLoops, SnappedGroupOfOneLoopLosesBothFramesAndIsClamped) {
  std::vector<TrimLoop> loops = {{{0.0005, 0.2}, {0.6, 0.2}, {0.6, 0.9995}, {0.0005, 0.9995}}};
  snap_trim_loops_to_domain(&loops, 1, 1);
  ASSERT_EQ(loops.size(), 3u);
  EXPECT_EQ(loops[2][0].x, -0.001);
  EXPECT_EQ(loops[2][2].y, 1.001);
  const auto out = prepare_trim_loops(loops, 1, 1);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(signed_area(out[0].points), 0.6 * 0.8, 1e-12);
  // A jump across the domain gets a middle point.
  std::vector<TrimLoop> seam = {{{-0.5, 0.1}, {0.1, 0.1}, {0.9995, 0.5}}};
  snap_trim_loops_to_domain(&seam, 1, 1);
  ASSERT_EQ(seam.size(), 1u);  // a point below x = 0: no frames
  EXPECT_EQ(seam[0].size(), 4u);
}

// Two frames cancel whatever follows them: a ring (outer loop and hole, in
// either winding) keeps the ring, not the domain around it.
TEST(TrimLoops, TwoFramesKeepTheInsideOfEveryLoopBehindThem) {
  const TrimLoop outer = {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}};
  const TrimLoop inner = {{0.3, 0.3}, {0.3, 0.7}, {0.7, 0.7}, {0.7, 0.3}};
  const TrimLoop frame = trim_domain_frame(1, 1);
  for (const auto& loops : {std::vector<TrimLoop>{frame, frame, outer, inner},
                            std::vector<TrimLoop>{frame, frame, inner, outer}}) {
    const auto out = prepare_trim_loops(loops, 1, 1);
    ASSERT_EQ(out.size(), 2u);
    double area = 0;
    for (const auto& l : out) {
      EXPECT_EQ(l.mark, signed_area(l.points) > 0 ? 1 : -1);
      area += signed_area(l.points);
    }
    EXPECT_NEAR(area, 0.64 - 0.16, 1e-12);
    EXPECT_EQ(out[0].mark, 1);
  }
}

TEST(TrimLoops, RegionsTakeTheHolesInsideTheirOuterLoop) {
  const TrimLoop left = {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}};
  const TrimLoop right = {{1.1, 0.1}, {1.9, 0.1}, {1.9, 0.9}, {1.1, 0.9}};
  const TrimLoop hole_left = {{0.3, 0.3}, {0.7, 0.3}, {0.7, 0.7}, {0.3, 0.7}};
  const TrimLoop hole_right = {{1.2, 0.2}, {1.8, 0.2}, {1.8, 0.8}, {1.2, 0.8}};
  const TrimLoop island = {{1.4, 0.4}, {1.6, 0.4}, {1.6, 0.6}, {1.4, 0.6}};
  const TrimLoop in_island = {{1.45, 0.45}, {1.55, 0.45}, {1.55, 0.55}, {1.45, 0.55}};
  const auto out = prepare_trim_loops({hole_left, left, right, hole_right, island, in_island}, 2, 1);
  ASSERT_EQ(out.size(), 6u);
  ASSERT_EQ(outer_loop_count, 3);
  const auto regions = group_loops_with_holes(out, outer_loop_count);
  ASSERT_EQ(regions.size(), 3u);
  std::vector<std::size_t> sizes;
  for (const auto& r : regions) {
    EXPECT_EQ(r[0].mark, 1);
    for (std::size_t i = 1; i < r.size(); ++i) {
      EXPECT_EQ(r[i].mark, -1);
      EXPECT_TRUE(trim_point_inside(r[i].points[0], r[0].points));
    }
    sizes.push_back(r.size());
  }
  std::sort(sizes.begin(), sizes.end());
  // Left with its hole, right with its hole (not the island's), the island
  // with the loop inside it.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{2, 2, 2}));
}

TEST(TrimLoops, PreparedRegionsForTheTriangulation) {
  // A Bezier surface of 2 x 3 patches: domain [0, 3] x [0, 2].
  std::vector<Words> rows;
  for (int r = 0; r < 8; ++r) {
    std::vector<float> xs;
    for (int c = 0; c < 12; ++c) xs.insert(xs.end(), {float(c), float(r), 0});
    rows.push_back(point_list(BEZ_CTRL3, CONTROL, 12, xs));
  }
  const Words surface = node_list(SURFACE, 99, rows);
  auto square = [](float x, float y, float s) {
    return point_list(POLYG2, PDATA, 12, {x, y, x, y + s, x + s, y + s, x + s, y});  // clockwise
  };
  // Two outer loops, the first with a hole; an open polyline is left out.
  const Words two = node_list(INTERSET2, 99, {square(0.1f, 0.1f, 0.8f), square(1.1f, 0.1f, 0.8f),
                                              square(0.3f, 0.3f, 0.2f),
                                              point_list(POLYL2, PDATA, 12, {0, 0, 1, 1})});
  const std::vector<PatchLoops> regions = prepared_trim_regions(surface.data(), two.data());
  ASSERT_EQ(regions.size(), 2u);
  std::vector<std::size_t> sizes;
  for (const PatchLoops& r : regions) {
    sizes.push_back(r.loops.size());
    for (const auto& l : r.loops) {
      ASSERT_GE(l.size(), 4u);
      EXPECT_EQ(l.front(), l.back());  // closed by repeating the first point
    }
    TrimLoop outer;
    for (std::size_t i = 0; i + 1 < r.loops[0].size(); ++i) outer.push_back({r.loops[0][i][0], r.loops[0][i][1]});
    EXPECT_GT(signed_area(outer), 0);  // outer loops turned counter-clockwise
  }
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 2}));

  // One outer loop: one list; only open polylines: one empty list.
  const Words one = node_list(INTERSET2, 99, {square(0.1f, 0.1f, 0.8f), square(0.3f, 0.3f, 0.2f)});
  const std::vector<PatchLoops> single = prepared_trim_regions(surface.data(), one.data());
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].loops.size(), 2u);
  const Words open = node_list(INTERSET2, 99, {point_list(POLYL2, PDATA, 12, {0, 0, 1, 1})});
  const std::vector<PatchLoops> none = prepared_trim_regions(surface.data(), open.data());
  ASSERT_EQ(none.size(), 1u);
  EXPECT_TRUE(none[0].loops.empty());
}

}  // namespace

}  // namespace formats_trim_loops_test
