#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <CGAL/Polygon_2.h>
#include <CGAL/Simple_cartesian.h>

#include "triangulate/trimkernel/trim_context.h"
#include "triangulate/trimkernel/trim_geom.h"
#include "triangulate/trimkernel/trim_input.h"
#include "triangulate/trimkernel/trim_verify.h"

namespace triangulate_trimkernel_trim_verify_test {

using namespace trimk;

using Kernel = CGAL::Simple_cartesian<double>;
using Polygon = CGAL::Polygon_2<Kernel>;

int plane(void*, int32_t, int32_t, double u, double v, double out[3]) {
  out[0] = u;
  out[1] = v;
  out[2] = 0;
  return 1;
}

struct Message {
  int duplicate;
  int code;
  std::string text;
  int32_t a, b;
};

int record(void* data, int duplicate, int code, const char* text, int32_t a, int32_t b) {
  static_cast<std::vector<Message>*>(data)->push_back({duplicate, code, text, a, b});
  return 1;
}

int refuse(void*, int, int, const char*, int32_t, int32_t) { return 0; }

void collect(void* data, const char* text) { *static_cast<std::string*>(data) += text; }

class Verify : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = trim_context_new();
    trim_set_option(ctx, 1, TrimEvaluateFn{plane});
    trim_set_log(ctx, collect, &log);
  }
  void TearDown() override { trim_context_free(ctx); }

  // A closed loop through the points (the first repeated at the end).
  int32_t add(int32_t surface, std::vector<TrimUV> pts, int32_t group = 0) {
    pts.push_back(pts.front());
    const int32_t id =
        trim_add_loop(ctx, nullptr, surface, static_cast<int32_t>(pts.size()), pts.data(), nullptr);
    if (id != 0) trim_set_loop_group(ctx, id, group);
    return id;
  }
  int32_t add_square(int32_t surface, double x, double y, double side = 1) {
    return add(surface, {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}});
  }
  int verify() { return trim_verify_loops(ctx, record, &messages, nullptr, nullptr); }
  int count(const char* text) const {
    int n = 0;
    for (const Message& m : messages) n += m.text == text;
    return n;
  }
  Polygon polygon(int32_t id) const {
    const TrimLoop* loop = trim_loop(ctx, id);
    Polygon p;
    for (int32_t i = 0; i + 1 < loop->list.count; ++i)
      p.push_back({loop->list.entries[i].point->uv.u, loop->list.entries[i].point->uv.v});
    return p;
  }

  TrimContext* ctx = nullptr;
  std::vector<Message> messages;
  std::string log;
};

TEST_F(Verify, DegenerateLoopsAreDeleted) {
  struct Case {
    std::vector<TrimUV> points;
    bool kept;
  };
  const Case cases[] = {
      {{{0, 0}, {1, 0}, {0.5, 2e-17}}, false},  // area 1e-17
      {{{0, 0}, {1, 0}, {0, 1}}, true},         // area 0.5
      {{{0, 0}, {1, 0}, {2, 0}}, false},        // collinear
  };
  for (const Case& c : cases) {
    messages.clear();
    const int32_t id = add(1, c.points);
    ASSERT_NE(id, 0);
    EXPECT_EQ(verify(), 1);
    EXPECT_EQ(trim_loop_live(ctx, id), c.kept);
    ASSERT_EQ(messages.size(), c.kept ? 0u : 1u);
    if (!c.kept) {
      EXPECT_EQ(messages[0].text, "degenerated curve");
      EXPECT_EQ(messages[0].duplicate, 0);
      EXPECT_EQ(messages[0].code, 3);
      EXPECT_EQ(messages[0].a, id);
      EXPECT_EQ(messages[0].b, id);
    }
    trim_clear_loops(ctx);
  }
  EXPECT_NE(log.find("degenerated curve: loop"), std::string::npos);
}

TEST_F(Verify, OpenTwoPointLoopIsDegenerate) {
  const TrimUV p[2] = {{0, 0}, {1, 0}};
  const int32_t id = trim_add_loop(ctx, nullptr, 1, 2, p, nullptr);
  EXPECT_EQ(verify(), 1);
  EXPECT_FALSE(trim_loop_live(ctx, id));
}

std::vector<int> percents;
int note_progress(void*, int percent) {
  percents.push_back(percent);
  return 1;
}
int stop_progress(void*, int percent) {
  percents.push_back(percent);
  return 0;
}

TEST_F(Verify, ProgressCountsAgainstTheLoopsAtTheStart) {
  add_square(1, 0, 0);
  add(1, {{5, 0}, {6, 0}, {7, 0}});
  add_square(2, 0, 0);
  add(2, {{5, 0}, {6, 0}, {7, 0}});
  percents.clear();
  EXPECT_EQ(trim_verify_loops(ctx, nullptr, nullptr, note_progress, nullptr), 1);
  EXPECT_EQ(percents, (std::vector<int>{25, 50, 75, 100}));
  EXPECT_EQ(trim_count_loops(ctx), 2);
}

TEST_F(Verify, EveryLoopDegenerate) {
  for (int i = 0; i < 3; ++i) add(1, {{0, 0}, {1, 0}, {2, 0}});
  percents.clear();
  EXPECT_EQ(trim_verify_loops(ctx, record, &messages, note_progress, nullptr), 1);
  EXPECT_EQ(percents, (std::vector<int>{33, 67, 100}));
  EXPECT_EQ(trim_count_loops(ctx), 0);
  EXPECT_EQ(count("degenerated curve"), 3);
}

TEST_F(Verify, ProgressStopAtTheFirstLoop) {
  const int32_t a = add_square(1, 0, 0);
  const int32_t b = add_square(1, 1, 0);  // overlaps a along an edge
  percents.clear();
  EXPECT_EQ(trim_verify_loops(ctx, record, &messages, stop_progress, nullptr), 0);
  EXPECT_EQ(percents, (std::vector<int>{50}));
  EXPECT_TRUE(trim_loop_live(ctx, a));
  EXPECT_TRUE(trim_loop_live(ctx, b));
  EXPECT_TRUE(messages.empty());
}

TEST_F(Verify, ExactDuplicateDeletesTheLaterLoop) {
  const int32_t a = add_square(1, 0, 0);
  const int32_t b = add_square(1, 0, 0);
  EXPECT_EQ(verify(), 1);
  EXPECT_TRUE(trim_loop_live(ctx, a));
  EXPECT_FALSE(trim_loop_live(ctx, b));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "exact duplicate curves");
  EXPECT_EQ(messages[0].duplicate, 1);
  EXPECT_EQ(messages[0].code, 0);
  EXPECT_EQ(messages[0].a, b);
  EXPECT_EQ(messages[0].b, a);
}

TEST_F(Verify, ReversedCopyIsNoExactDuplicate) {
  const int32_t a = add_square(1, 0, 0);
  const int32_t b = add(1, {{0, 1}, {1, 1}, {1, 0}, {0, 0}});
  EXPECT_EQ(verify(), 1);
  EXPECT_EQ(count("exact duplicate curves"), 0);
  // It still lies on the first one: the pair check keeps the newer loop.
  EXPECT_EQ(count("near duplicate curves"), 1);
  EXPECT_FALSE(trim_loop_live(ctx, a));
  EXPECT_TRUE(trim_loop_live(ctx, b));
}

TEST_F(Verify, OtherSurfacesAndGroupsAreNotCompared) {
  const int32_t a = add_square(1, 0, 0);
  const int32_t b = add_square(2, 0, 0);
  const int32_t c = add(1, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 5);
  EXPECT_EQ(verify(), 1);
  EXPECT_TRUE(trim_loop_live(ctx, a));
  EXPECT_TRUE(trim_loop_live(ctx, b));
  EXPECT_TRUE(trim_loop_live(ctx, c));
  EXPECT_TRUE(messages.empty());
}

TEST_F(Verify, NearDuplicateIsDeleted) {
  const int32_t a = add_square(1, 0, 0);
  const int32_t b = add(1, {{1e-15, 0}, {1, 1e-15}, {1, 1}, {0, 1}});
  EXPECT_EQ(verify(), 1);
  EXPECT_EQ(count("near duplicate curves"), 1);
  EXPECT_EQ(trim_count_loops(ctx), 1);
  EXPECT_TRUE(trim_loop_live(ctx, a) != trim_loop_live(ctx, b));
}

// A star with its tips on the square's corners and its inner corners away
// from every side: it has the square's box but does not lie on it.
TEST_F(Verify, SameBoxOtherShapeIsNoNearDuplicate) {
  const int32_t a = add_square(1, 0, 0);
  const int32_t b = add(1, {{0, 0}, {0.5, 0.3}, {1, 0}, {0.7, 0.5}, {1, 1}, {0.5, 0.7}, {0, 1},
                            {0.3, 0.5}});
  EXPECT_EQ(verify(), 1);
  EXPECT_EQ(count("near duplicate curves"), 0);
  EXPECT_TRUE(trim_loop_live(ctx, a));
  EXPECT_TRUE(trim_loop_live(ctx, b));
}

TEST_F(Verify, SquaresSharingAnEdgeAreJoined) {
  const int32_t a = add_square(1, 0, 0);
  const int32_t b = add_square(1, 1, 0);
  EXPECT_EQ(verify(), 1);
  EXPECT_EQ(count("overlapping curves"), 1);
  ASSERT_EQ(trim_count_loops(ctx), 1);
  const int32_t kept = trim_first_loop_id(ctx);
  EXPECT_TRUE(kept == a || kept == b);
  const TrimLoop* loop = trim_loop(ctx, kept);
  EXPECT_EQ(loop->list.closed & 1, 1);
  EXPECT_EQ(loop->list.entries[loop->list.count - 1].flags, kVertexClosing | kVertexLast);
  const Polygon p = polygon(kept);
  EXPECT_TRUE(p.is_simple());
  EXPECT_DOUBLE_EQ(p.area(), 2.0);  // counter-clockwise as both squares were
  for (const auto& v : p.vertices()) EXPECT_GE(v.x(), 0);
  for (int32_t i = 0; i + 1 < loop->list.count; ++i)
    EXPECT_EQ(loop->list.entries[i].point->loop, kept);
  EXPECT_EQ(loop->uvbox.xmax, 2);
}

TEST_F(Verify, StopOnOverlapFlag) {
  TrimOptions options = *trim_get_options(ctx);
  options.flags |= kTrimStopOnOverlap;
  trim_set_options(ctx, &options);
  add_square(1, 0, 0);
  add_square(1, 1, 0);
  EXPECT_EQ(verify(), 0);
  EXPECT_EQ(count("overlapping curves"), 1);
  EXPECT_EQ(trim_count_loops(ctx), 2);
}

TEST_F(Verify, FigureEightIsUntiedOnce) {
  // Segments 0 and 2 cross at (2, 2).
  const int32_t id = add(1, {{0, 0}, {4, 4}, {4, 0}, {0, 4}, {-0.5, 2}});
  ASSERT_EQ(trim_loop(ctx, id)->list.count, 6);
  ASSERT_FALSE(polygon(id).is_simple());
  EXPECT_EQ(verify(), 1);
  EXPECT_EQ(count("self-intersecting curve"), 1);
  ASSERT_TRUE(trim_loop_live(ctx, id));
  const TrimLoop* loop = trim_loop(ctx, id);
  EXPECT_EQ(loop->list.entries[0].point, loop->list.entries[loop->list.count - 1].point);
  EXPECT_TRUE(polygon(id).is_simple());
  // New vertices carry their evaluated 3D points.
  for (int32_t i = 0; i + 1 < loop->list.count; ++i) {
    const TrimUVPoint* p = loop->list.entries[i].point;
    EXPECT_EQ(p->xyz->pos.x, p->uv.u);
    EXPECT_EQ(p->xyz->pos.y, p->uv.v);
  }
}

TEST_F(Verify, BowTieOfFiveEntriesIsLeft) {
  const int32_t id = add(1, {{0, 0}, {2, 2}, {2, 0}, {0, 2}});
  ASSERT_EQ(trim_loop(ctx, id)->list.count, 5);
  int reported = 0;
  EXPECT_EQ(trim_check_self_intersection(ctx, record, &messages, id, &reported), 1);
  EXPECT_EQ(trim_loop(ctx, id)->list.count, 5);
  EXPECT_FALSE(polygon(id).is_simple());
  EXPECT_TRUE(messages.empty());
}

TEST_F(Verify, SelfIntersectionStepByStep) {
  const int32_t id = add(1, {{0, 0}, {4, 4}, {4, 0}, {0, 4}, {-0.5, 2}});
  int reported = 0;
  EXPECT_EQ(trim_check_self_intersection(ctx, record, &messages, id, &reported), -1);
  EXPECT_EQ(reported, 1);
  EXPECT_EQ(trim_check_self_intersection(ctx, record, &messages, id, &reported), 1);
  EXPECT_EQ(count("self-intersecting curve"), 1);
  // A refused message stops the check.
  const int32_t other = add(1, {{0, 0}, {4, 4}, {4, 0}, {0, 4}, {-0.5, 2}}, 1);
  EXPECT_EQ(trim_check_self_intersection(ctx, refuse, nullptr, other, nullptr), 0);
}

TEST_F(Verify, SpikeTipIsRemovedNotItsBase) {
  // (4, 0) -> (4, 6) -> (4, 4) turns back along the right side.
  const int32_t id = add(1, {{0, 0}, {4, 0}, {4, 6}, {4, 4}, {0, 4}});
  EXPECT_EQ(verify(), 1);
  const Polygon p = polygon(id);
  EXPECT_TRUE(p.is_simple());
  EXPECT_DOUBLE_EQ(p.area(), 16.0);
}

TEST_F(Verify, CrossingSquaresAreSeparated) {
  const int32_t a = add_square(1, 0, 0, 2);
  const int32_t b = add_square(1, 1, 1, 2);
  EXPECT_EQ(verify(), 1);
  EXPECT_EQ(count("intersecting curves"), 1);
  ASSERT_TRUE(trim_loop_live(ctx, a));
  ASSERT_TRUE(trim_loop_live(ctx, b));
  const Polygon pa = polygon(a), pb = polygon(b);
  EXPECT_TRUE(pa.is_simple());
  EXPECT_TRUE(pb.is_simple());
  for (auto ea = pa.edges_begin(); ea != pa.edges_end(); ++ea)
    for (auto eb = pb.edges_begin(); eb != pb.edges_end(); ++eb)
      EXPECT_FALSE(CGAL::do_intersect(*ea, *eb));
  // The exchanged points belong to their new loops.
  for (int32_t id : {a, b}) {
    const TrimLoop* loop = trim_loop(ctx, id);
    for (int32_t i = 0; i + 1 < loop->list.count; ++i) {
      const TrimUVPoint* p = loop->list.entries[i].point;
      EXPECT_EQ(p->loop, id);
      EXPECT_EQ(p->xyz->users[0].loop, id);
    }
  }
}

TEST_F(Verify, StopOnCrossingFlag) {
  TrimOptions options = *trim_get_options(ctx);
  options.flags |= kTrimStopOnCrossing;
  trim_set_options(ctx, &options);
  const int32_t a = add_square(1, 0, 0, 2);
  add_square(1, 1, 1, 2);
  EXPECT_EQ(verify(), 0);
  EXPECT_EQ(count("intersecting curves"), 1);
  EXPECT_EQ(polygon(a).area(), 4.0);
}

TEST_F(Verify, TouchingCornerIsCut) {
  const int32_t below = add(1, {{0, -2}, {4, -2}, {4, 0}, {0, 0}});
  const int32_t tip = add(1, {{1.5, 0}, {2, 1}, {1, 1}});
  EXPECT_EQ(verify(), 1);
  const TrimLoop* loop = trim_loop(ctx, tip);
  EXPECT_EQ(loop->list.count, 5);
  EXPECT_GT(loop->uvbox.ymin, 0);
  EXPECT_TRUE(polygon(tip).is_simple());
  EXPECT_EQ(trim_loop(ctx, below)->list.count, 5);
}

int failing(void*, int32_t, int32_t, double, double, double*) { return 0; }

TEST_F(Verify, FailureInABucketCheckAnswersZero) {
  const int32_t square = add_square(2, 0, 0);
  // The untying needs the 3D points of its new vertices.
  trim_set_option(ctx, 1, TrimEvaluateFn{failing});
  const TrimUV uv[6] = {{0, 0}, {6, 6}, {4, 0}, {0, 4}, {-0.5, 2}, {0, 0}};
  TrimVec xyz[6];
  for (int i = 0; i < 6; ++i) xyz[i] = {uv[i].u, uv[i].v, 0};
  const int32_t eight = trim_add_loop(ctx, nullptr, 1, 6, uv, xyz);
  ASSERT_NE(eight, 0);
  EXPECT_EQ(verify(), 0);
  EXPECT_TRUE(trim_loop_live(ctx, eight));
  EXPECT_TRUE(trim_loop_live(ctx, square));
}

TEST_F(Verify, MessageStopEndsTheRun) {
  add(1, {{0, 0}, {1, 0}, {2, 0}});
  const int32_t b = add_square(1, 0, 0);
  EXPECT_EQ(trim_verify_loops(ctx, refuse, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(trim_count_loops(ctx), 1);  // the degenerate loop went first
  EXPECT_TRUE(trim_loop_live(ctx, b));
}

}  // namespace triangulate_trimkernel_trim_verify_test
