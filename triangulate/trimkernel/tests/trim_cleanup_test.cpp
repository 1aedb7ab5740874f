#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "triangulate/trimkernel/trim_cleanup.h"
#include "triangulate/trimkernel/trim_context.h"
#include "triangulate/trimkernel/trim_geom.h"
#include "triangulate/trimkernel/trim_input.h"
#include "triangulate/trimkernel/trim_storage.h"
#include "util/boxtree.h"

namespace triangulate_trimkernel_trim_cleanup_test {

using namespace trimk;

int plane(void*, int32_t, int32_t, double u, double v, double out[3]) {
  out[0] = u;
  out[1] = v;
  out[2] = 0;
  return 1;
}

void quiet(void*, const char*) {}

class Cleanup : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = trim_context_new();
    trim_set_option(ctx, 1, TrimEvaluateFn{plane});
    trim_set_option(ctx, 7, 0.1);
    trim_set_log(ctx, quiet, nullptr);
    match.context = ctx;
    box_tree_init(3, &match, trim_tree_item_release, nullptr, &match.segments.tree);
    const float box[6] = {-100, -100, -100, 100, 100, 100};
    match.segments.tree.root = box_tree_create(box, 8, 10, &match.segments.tree);
  }
  void TearDown() override {
    match.releasing_segments = true;
    box_tree_free(&match.segments.tree);
    trim_clear_tree_items(ctx);
    trim_context_free(ctx);
  }

  int32_t add(std::vector<TrimUV> pts, bool closed = true) {
    if (closed) pts.push_back(pts.front());
    return trim_add_loop(ctx, nullptr, 1, static_cast<int32_t>(pts.size()), pts.data(), nullptr);
  }
  TrimLoop* loop(int32_t id) { return trim_loop(ctx, id); }
  TrimVertex& entry(int32_t id, int32_t i) { return loop(id)->list.entries[i]; }
  TrimXYZPoint* xyz(int32_t id, int32_t i) { return entry(id, i).point->xyz; }
  // Puts the segment at entry i into the tree.
  TrimEdge* in_tree(int32_t id, int32_t i) {
    EXPECT_EQ(trim_tree_add_loop_edge(ctx, &match.segments, id, i), 1);
    return static_cast<TrimEdge*>(entry(id, i).item->user);
  }
  // Every user of the point of (b, j) moves to the point of (a, i).
  void share(int32_t a, int32_t i, int32_t b, int32_t j) {
    ASSERT_EQ(trim_xyz_merge(ctx, xyz(b, j), xyz(a, i)), 1);
  }
  // Marks segment (a, i) matched with segment (b, j), each entry holding an
  // edge of the other.
  void pair(int32_t a, int32_t i, int32_t b, int32_t j) {
    for (auto [x, k, y, l] : {std::tuple{a, i, b, j}, std::tuple{b, j, a, i}}) {
      TrimEdge* e = trim_edge_new(ctx);
      e->loop = y;
      e->start = entry(y, l).point;
      e->end = entry(y, l + 1).point;
      entry(x, k).partner = e;
      entry(x, k).flags |= kVertexMatched;
    }
  }

  TrimContext* ctx = nullptr;
  TrimMatch match;
};

TEST_F(Cleanup, ClassifyPicksAnEndWithinReach) {
  const int32_t id = add({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  TrimEdge seg;
  seg.loop = id;
  seg.start = entry(id, 0).point;
  seg.end = entry(id, 1).point;
  struct Case {
    TrimUV uv;
    TrimVec xyz;
    int code;
    int expected;
  };
  const Case cases[] = {
      {{5, 0}, {5, 0, 0}, -2, -2},      // negative codes stand
      {{0, 0}, {5, 0, 0}, 3, -1},       // on the start in (u, v)
      {{10, 0}, {5, 0, 0}, 3, -2},      // on the end in (u, v)
      {{0.05, 0}, {0.05, 0, 0}, 3, -1}, // within 0.1 of the start
      {{9.95, 0}, {9.95, 0, 0}, 3, -2},
      {{5, 0}, {5, 0, 0}, 3, 3},
      {{4, 0}, {4, 0, 0}, 0, -1},       // no projection: the nearer end
      {{6, 0}, {6, 0, 0}, 0, -2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(trim_split_classify(c.uv, c.xyz, c.code, &seg), c.expected) << c.uv.u << " " << c.code;
}

TEST_F(Cleanup, PointNearTheStartMergesIntoIt) {
  const int32_t a = add({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  const int32_t b = add({{0.05, 0}, {0.05, -5}, {-5, -5}});
  TrimEdge* seg = in_tree(a, 0);
  TrimXYZPoint* p = xyz(b, 0);
  EXPECT_EQ(trim_split_segment(ctx, &match.segments, p, seg), -1);
  EXPECT_EQ(loop(a)->list.count, 5);
  EXPECT_EQ(xyz(a, 0), p);
  EXPECT_EQ(xyz(a, 4), p);
  EXPECT_EQ(p->user_count, 2);
  EXPECT_DOUBLE_EQ(p->pos.x, 0.025);
}

TEST_F(Cleanup, PointInTheMiddleSplitsTheSegment) {
  const int32_t a = add({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  const int32_t b = add({{5, 0.05}, {6, -5}, {4, -5}});
  TrimEdge* seg = in_tree(a, 0);
  TrimXYZPoint* p = xyz(b, 0);
  const int32_t before = match.segments.count;
  EXPECT_EQ(trim_split_segment(ctx, &match.segments, p, seg), 1);
  ASSERT_EQ(loop(a)->list.count, 6);
  const TrimVertex& n = entry(a, 1);
  EXPECT_EQ(n.flags & kVertexInserted, kVertexInserted);
  EXPECT_DOUBLE_EQ(n.point->uv.u, 5);
  EXPECT_DOUBLE_EQ(n.point->uv.v, 0);
  EXPECT_EQ(n.point->xyz, p);
  EXPECT_EQ(p->user_count, 2);
  EXPECT_DOUBLE_EQ(p->pos.y, 0.025);  // (projection + P) / 2
  EXPECT_EQ(seg->end, n.point);
  ASSERT_NE(n.item, nullptr);
  const auto* second = static_cast<const TrimEdge*>(n.item->user);
  EXPECT_EQ(second->start, n.point);
  EXPECT_EQ(second->end, entry(a, 2).point);
  EXPECT_EQ(match.segments.count, before + 1);
}

TEST_F(Cleanup, StepDistinctSkipsSharedPointsAndWraps) {
  const int32_t a = add({{0, 0}, {1, 0}, {1, 1e-9}, {1, 1}, {0, 1}});
  share(a, 1, a, 2);
  const TrimVertexList* list = &loop(a)->list;
  int32_t out = -1;
  EXPECT_EQ(trim_step_distinct(list, 1, 1, &out), 1);
  EXPECT_EQ(out, 3);
  EXPECT_EQ(trim_step_distinct(list, 2, -1, &out), 1);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(trim_step_distinct(list, 0, -1, &out), 1);
  EXPECT_EQ(out, 4);
  EXPECT_EQ(trim_step_distinct(list, 4, 1, &out), 1);
  EXPECT_EQ(out, 0);
  const int32_t open = add({{0, 0}, {1, 0}, {2, 0}}, false);
  EXPECT_EQ(trim_step_distinct(&loop(open)->list, 0, -1, &out), 0);
}

TEST_F(Cleanup, SegmentsOnTheSamePointsAreMatched) {
  // Two squares side by side, the shared side running opposite ways.
  const int32_t a = add({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  const int32_t b = add({{1, 0}, {2, 0}, {2, 1}, {1, 1}});
  share(a, 1, b, 0);
  share(a, 2, b, 3);
  TrimEdge* sa = in_tree(a, 1);
  TrimEdge* sb = in_tree(b, 3);
  EXPECT_EQ(trim_find_partner(ctx, sa), sb);
  loop(a)->list.unmatched = 4;
  loop(b)->list.unmatched = 4;
  const int32_t before = match.segments.count;
  EXPECT_EQ(trim_match_edge(&match, sa), 1);
  EXPECT_EQ(entry(a, 1).partner, sb);
  EXPECT_EQ(entry(b, 3).partner, sa);
  EXPECT_TRUE(entry(a, 1).flags & kVertexMatched);
  EXPECT_TRUE(entry(b, 3).flags & kVertexMatched);
  EXPECT_EQ(entry(a, 1).item, nullptr);
  EXPECT_EQ(match.segments.count, before - 2);
  EXPECT_EQ(loop(a)->list.unmatched, 3);
  EXPECT_EQ(loop(b)->list.unmatched, 3);
  // A matched partner is not found again; a lone point finds none.
  EXPECT_EQ(trim_find_partner(ctx, sa), nullptr);
  EXPECT_EQ(trim_find_partner(ctx, in_tree(a, 0)), nullptr);
}

TEST_F(Cleanup, OnePointSegmentIsItsOwnPartner) {
  const int32_t a = add({{0, 0}, {1, 0}, {1, 1e-9}, {1, 1}, {0, 1}});
  share(a, 1, a, 2);
  TrimEdge* s = in_tree(a, 1);
  EXPECT_EQ(trim_find_partner(ctx, s), s);
  EXPECT_EQ(trim_match_edge(&match, s), 1);
  EXPECT_EQ(entry(a, 1).partner, s);
}

TEST_F(Cleanup, CollapseSegmentMergesAtTheMidpoint) {
  const int32_t a = add({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  TrimEdge* s = in_tree(a, 0);
  EXPECT_EQ(trim_collapse_segment(&match, s), 1);
  EXPECT_DOUBLE_EQ(entry(a, 0).point->uv.u, 0.5);
  EXPECT_EQ(xyz(a, 0), xyz(a, 1));
  EXPECT_DOUBLE_EQ(xyz(a, 1)->pos.x, 0.5);
  EXPECT_EQ(entry(a, 0).partner, s);
  EXPECT_TRUE(entry(a, 0).flags & kVertexMatched);
}

TEST_F(Cleanup, CollapsePairWeighsByUsers) {
  const int32_t a = add({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  const int32_t b = add({{5, 5}, {6, 5}, {6, 6}});
  const int32_t c = add({{7, 5}, {8, 5}, {8, 6}});
  share(a, 1, b, 0);
  share(a, 1, c, 0);
  ASSERT_EQ(xyz(a, 1)->user_count, 3);
  ASSERT_EQ(xyz(a, 0)->user_count, 1);
  EXPECT_EQ(trim_collapse_pair(ctx, loop(a), 0), 1);
  EXPECT_EQ(xyz(a, 0), xyz(a, 1));
  EXPECT_EQ(xyz(a, 1)->user_count, 4);
  EXPECT_DOUBLE_EQ(xyz(a, 1)->pos.x, 0.75);  // (p + 3q) / 4
  const TrimEdge* e = entry(a, 0).partner;
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->loop, a);
  EXPECT_EQ(e->start, entry(a, 0).point);
  EXPECT_EQ(e->end, entry(a, 1).point);
}

TEST_F(Cleanup, ShortRunIsReducedAndCollapsed) {
  const int32_t a =
      add({{0, 0}, {10, 0}, {10, 10}, {9.99, 10}, {9.98, 10}, {9.97, 10}, {0, 10}});
  const int32_t b = add({{20, 0}, {30, 0}, {30, 10}, {20, 10}});
  pair(a, 0, b, 0);
  pair(a, 1, b, 1);
  pair(a, 5, b, 2);
  pair(a, 6, b, 3);
  loop(a)->list.unmatched = 3;
  ASSERT_EQ(loop(a)->list.count, 8);
  EXPECT_EQ(trim_clean_loops(ctx), 1);
  ASSERT_EQ(loop(a)->list.count, 6);
  EXPECT_TRUE(entry(a, 2).flags & kVertexMatched);
  EXPECT_EQ(xyz(a, 2), xyz(a, 3));
  EXPECT_EQ(loop(a)->list.unmatched, 0);
  EXPECT_EQ(entry(a, 5).point, entry(a, 0).point);
  // b's segments are all matched and long: untouched.
  EXPECT_EQ(loop(b)->list.count, 5);
}

TEST_F(Cleanup, LongRunsAndShortSegments) {
  // The segment below the short-segment tolerance collapses; the run after it
  // (up to the collapsed one, round the end) is long and stays.
  const int32_t a = add({{10, 0}, {10, 0.001}, {10, 10}, {0, 10}, {0, 0}});
  EXPECT_EQ(trim_clean_loops(ctx), 1);
  EXPECT_EQ(loop(a)->list.count, 6);
  EXPECT_TRUE(entry(a, 0).flags & kVertexMatched);
  EXPECT_EQ(xyz(a, 0), xyz(a, 1));
  for (int32_t i : {1, 2, 3, 4}) EXPECT_FALSE(entry(a, i).flags & kVertexMatched);
  // Without any matched entry nothing happens, short segment or not.
  const int32_t b = add({{0, 0}, {10, 0}, {10, 0.001}, {10, 10}, {0, 10}});
  EXPECT_EQ(trim_clean_loops(ctx), 1);
  EXPECT_FALSE(entry(b, 1).flags & kVertexMatched);
}

TEST_F(Cleanup, UnmatchedSpikeIsCollapsed) {
  const int32_t a = add({{0, 0}, {5, 0}, {5, -3}, {5, 0}, {10, 0}, {10, 10}, {0, 10}});
  share(a, 1, a, 3);
  EXPECT_EQ(trim_clean_loops(ctx), 1);
  EXPECT_EQ(xyz(a, 1), xyz(a, 2));
  EXPECT_EQ(xyz(a, 2), xyz(a, 3));
  EXPECT_TRUE(entry(a, 1).flags & kVertexMatched);
  EXPECT_TRUE(entry(a, 2).flags & kVertexMatched);
}

TEST_F(Cleanup, SpikeOnAdjacentNeighbourSegmentsLeavesBothLoops) {
  // X = (5, 0), Y = (5, -3): a goes X Y X, b goes X Y X on the other side.
  const int32_t a = add({{0, 0}, {5, 0}, {5, -3}, {5, 0}, {10, 0}, {10, 10}, {0, 10}});
  const int32_t b = add({{0, -10}, {10, -10}, {10, 0}, {5, 0}, {5, -3}, {5, 0}, {0, 0}});
  share(a, 1, a, 3);
  share(a, 1, b, 3);
  share(a, 1, b, 5);
  share(a, 2, b, 4);
  pair(a, 1, b, 4);  // X -> Y with Y -> X
  pair(a, 2, b, 3);
  const int64_t points = ctx->points.xyz_points;
  EXPECT_EQ(trim_clean_loops(ctx), 1);
  ASSERT_EQ(loop(a)->list.count, 7);
  ASSERT_EQ(loop(b)->list.count, 7);
  EXPECT_EQ(ctx->points.xyz_points, points - 1);  // Y is gone
  for (int32_t id : {a, b}) {
    const int32_t k = id == a ? 1 : 3;
    EXPECT_EQ(xyz(id, k), xyz(id, k + 1));
    const TrimEdge* e = entry(id, k).partner;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->loop, id);
    EXPECT_EQ(e->start, entry(id, k).point);
    EXPECT_EQ(e->end, entry(id, k + 1).point);
    for (int32_t i = 0; i + 1 < loop(id)->list.count; ++i)
      EXPECT_NE(entry(id, i).point->uv.v, -3);
  }
}

TEST_F(Cleanup, SpikeBetweenTwoNeighboursPairsThem) {
  // a's spike X Y X lies on b's segment Y -> X and c's segment X -> Y.
  const int32_t a = add({{0, 0}, {5, 0}, {5, -3}, {5, 0}, {10, 0}, {10, 10}, {0, 10}});
  const int32_t b = add({{5, -3}, {5, 0}, {3, -2}});
  const int32_t c = add({{5, 0}, {5, -3}, {7, -2}});
  share(a, 1, a, 3);
  share(a, 1, b, 1);
  share(a, 1, c, 0);
  share(a, 2, b, 0);
  share(a, 2, c, 1);
  pair(a, 1, b, 0);
  pair(a, 2, c, 0);
  EXPECT_EQ(trim_clean_loops(ctx), 1);
  ASSERT_EQ(loop(a)->list.count, 7);
  EXPECT_EQ(xyz(a, 1), xyz(a, 2));
  EXPECT_EQ(entry(a, 1).partner->loop, a);
  // b and c are now partners of each other.
  EXPECT_EQ(entry(b, 0).partner->loop, c);
  EXPECT_EQ(entry(b, 0).partner->start, entry(c, 0).point);
  EXPECT_EQ(entry(c, 0).partner->loop, b);
  EXPECT_EQ(entry(c, 0).partner->start, entry(b, 0).point);
}

TEST_F(Cleanup, LoopsWithoutPointsAreLeft) {
  TrimOptions options = *trim_get_options(ctx);
  options.flags |= kTrimNoXYZ;
  trim_set_options(ctx, &options);
  const int32_t a = add({{0, 0}, {1, 0}, {1, 1e-9}, {0, 1}});
  EXPECT_EQ(trim_clean_loops(ctx), 1);
  EXPECT_EQ(loop(a)->list.count, 5);
}

}  // namespace triangulate_trimkernel_trim_cleanup_test
