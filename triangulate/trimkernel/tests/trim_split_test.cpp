#include "triangulate/trimkernel/trim_split.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "triangulate/trimkernel/trim_context.h"
#include "triangulate/trimkernel/trim_input.h"
#include "triangulate/trimkernel/trim_storage.h"

namespace triangulate_trimkernel_trim_split_test {

using namespace trimk;

namespace {

// Surface 1: the plane z = 0 over [0, 1]^2, whose right side bows out in z
// when bowed is set. Surface 2: its right neighbour x = 1 + u.
struct Surfaces {
  bool bowed = false;
  int notified = 0;
  std::vector<int32_t> notified_loops;
};

int eval(void* data, int32_t surface, int32_t, double u, double v, double out[3]) {
  const auto* s = static_cast<Surfaces*>(data);
  out[0] = surface == 1 ? u : 1 + u;
  out[1] = v;
  out[2] = surface == 1 && s->bowed ? 4 * v * (1 - v) * u : 0;
  return 1;
}

int inserted(void* data, int32_t loop, TrimVertex*, int32_t) {
  auto* s = static_cast<Surfaces*>(data);
  ++s->notified;
  s->notified_loops.push_back(loop);
  return 1;
}

class Split : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = trim_context_new();
    ASSERT_NE(ctx, nullptr);
    trim_set_option(ctx, 1, TrimEvaluateFn(&eval));
    trim_set_option(ctx, 4, static_cast<void*>(&surfaces));
    trim_set_option(ctx, 2, TrimInsertedFn(&inserted));
    trim_set_option(ctx, 5, static_cast<void*>(&surfaces));
    trim_set_option(ctx, 7, 0.01);
  }
  void TearDown() override { trim_context_free(ctx); }

  // The unit square counterclockwise from (0, 0) on the surface.
  int32_t square(int32_t surface) {
    const TrimUV p[5] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    return trim_add_loop(ctx, nullptr, surface, 5, p, nullptr);
  }
  TrimLoop* loop(int32_t id) { return trim_loop(ctx, id); }
  TrimUVPoint* pt(int32_t id, int32_t i) { return loop(id)->list.entries[i].point; }
  // The run's swap: the loop holds (v, u).
  void swap_loop(int32_t id) {
    TrimLoop* l = loop(id);
    for (int32_t i = 0; i + 1 < l->list.count; ++i) std::swap(l->list.entries[i].point->uv.u, l->list.entries[i].point->uv.v);
  }
  // Pairs edge i of loop a with edge j of loop b.
  void pair(int32_t a, int32_t i, int32_t b, int32_t j) {
    TrimEdge* e = trim_edge_new(ctx);
    *e = TrimEdge{b, pt(b, j), pt(b, j + 1), nullptr, nullptr};
    TrimEdge* f = trim_edge_new(ctx);
    *f = TrimEdge{a, pt(a, i), pt(a, i + 1), nullptr, nullptr};
    loop(a)->list.entries[i].partner = e;
    loop(a)->list.entries[i].flags |= kVertexMatched;
    loop(b)->list.entries[j].partner = f;
    loop(b)->list.entries[j].flags |= kVertexMatched;
  }
  // Square 1's right side against square 2's left side (opposite ways), their
  // corners sharing 3D points.
  void neighbours(int32_t* l, int32_t* g) {
    *l = square(1);
    *g = square(2);
    ASSERT_EQ(trim_xyz_merge(ctx, pt(*g, 0)->xyz, pt(*l, 1)->xyz), 1);
    ASSERT_EQ(trim_xyz_merge(ctx, pt(*g, 3)->xyz, pt(*l, 2)->xyz), 1);
    pair(*l, 1, *g, 3);
    swap_loop(*l);
  }

  Surfaces surfaces;
  TrimContext* ctx = nullptr;
};

TEST_F(Split, UnmatchedEdgeGetsOneVertexWithItsOwnPoint) {
  const int32_t l = square(1);
  swap_loop(l);
  TrimVertex* entries = nullptr;
  int32_t moved = -1;
  // The bottom edge at u = 0.25, given as (v, u).
  EXPECT_EQ(trim_insert_edge_point(ctx, loop(l), 0, {0, 0.25}, &entries, &moved), 1);
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(entries, loop(l)->list.entries);
  EXPECT_EQ(loop(l)->list.count, 6);
  TrimUVPoint* n = pt(l, 1);
  EXPECT_EQ(n->xyz->user_count, 1);
  EXPECT_NE(n->xyz, pt(l, 0)->xyz);
  EXPECT_DOUBLE_EQ(n->xyz->pos.x, 0.25);
  EXPECT_DOUBLE_EQ(n->xyz->pos.y, 0);
  EXPECT_EQ(surfaces.notified, 0);
}

TEST_F(Split, MatchedEdgeOppositeWayPairsFirstHalfWithSecondHalf) {
  int32_t l = 0, g = 0;
  neighbours(&l, &g);
  ASSERT_EQ(trim_insert_edge_point(ctx, loop(l), 1, {0.5, 1}, nullptr, nullptr), 1);
  ASSERT_EQ(loop(l)->list.count, 6);
  ASSERT_EQ(loop(g)->list.count, 6);
  TrimUVPoint* n = pt(l, 2);
  TrimUVPoint* t = pt(g, 4);
  EXPECT_EQ(n->xyz, t->xyz);
  EXPECT_DOUBLE_EQ(t->uv.u, 0);
  EXPECT_NEAR(t->uv.v, 0.5, 1e-9);
  EXPECT_NEAR(n->xyz->pos.x, 1, 1e-12);
  EXPECT_NEAR(n->xyz->pos.y, 0.5, 1e-9);
  // L's first half (its entry 1) with G's second half (t to G's start).
  const TrimEdge* first = loop(l)->list.entries[1].partner;
  EXPECT_EQ(first->loop, g);
  EXPECT_EQ(first->start, t);
  EXPECT_EQ(first->end, pt(g, 0));
  const TrimEdge* second = loop(l)->list.entries[2].partner;
  EXPECT_EQ(second->start, pt(g, 3));
  EXPECT_EQ(second->end, t);
  EXPECT_TRUE(loop(l)->list.entries[2].flags & kVertexMatched);
  // And G's records the other way round.
  const TrimEdge* g3 = loop(g)->list.entries[3].partner;
  EXPECT_EQ(g3->start, n);
  EXPECT_EQ(g3->end, pt(l, 3));
  const TrimEdge* g4 = loop(g)->list.entries[4].partner;
  EXPECT_EQ(g4->start, pt(l, 1));
  EXPECT_EQ(g4->end, n);
  EXPECT_TRUE(loop(g)->list.entries[4].flags & kVertexMatched);
  EXPECT_EQ(surfaces.notified_loops, (std::vector<int32_t>{l, g}));
}

TEST_F(Split, FailedProjectionSharesTheNearerEnd) {
  surfaces.bowed = true;
  int32_t l = 0, g = 0;
  neighbours(&l, &g);
  // v = 0.8 lies nearer the edge's end (1, 1).
  EXPECT_EQ(trim_insert_edge_point(ctx, loop(l), 1, {0.8, 1}, nullptr, nullptr), kSplitNoNeighbour);
  EXPECT_EQ(loop(g)->list.count, 5);
  TrimUVPoint* n = pt(l, 2);
  EXPECT_EQ(n->xyz, pt(l, 3)->xyz);
  EXPECT_EQ(loop(l)->list.entries[2].partner->start, n);
  EXPECT_EQ(loop(l)->list.entries[2].partner->end, pt(l, 3));
  EXPECT_EQ(loop(g)->list.entries[3].partner->end, n);
  EXPECT_EQ(loop(l)->list.entries[1].partner->loop, g);
  // v = 0.1 lies nearer its start.
  EXPECT_EQ(trim_insert_edge_point(ctx, loop(l), 1, {0.1, 1}, nullptr, nullptr), kSplitNoNeighbour);
  TrimUVPoint* m = pt(l, 2);
  EXPECT_EQ(m->xyz, pt(l, 1)->xyz);
  EXPECT_EQ(loop(l)->list.entries[1].partner->loop, l);
  EXPECT_EQ(loop(l)->list.entries[2].partner->loop, g);
  EXPECT_EQ(loop(g)->list.entries[3].partner->start, m);
}

TEST_F(Split, OnePointEdgeVertexBecomesAnotherUser) {
  const int32_t l = square(1);
  ASSERT_EQ(trim_xyz_merge(ctx, pt(l, 2)->xyz, pt(l, 1)->xyz), 1);
  swap_loop(l);
  EXPECT_EQ(trim_insert_edge_point(ctx, loop(l), 1, {0.5, 1}, nullptr, nullptr), 1);
  EXPECT_EQ(pt(l, 2)->xyz, pt(l, 1)->xyz);
  EXPECT_EQ(pt(l, 1)->xyz->user_count, 3);
  EXPECT_EQ(surfaces.notified, 1);
}

TEST_F(Split, MovedStartIsFoundAgain) {
  const int32_t l = square(1);
  int32_t moved = -1;
  EXPECT_EQ(trim_insert_edge_point(ctx, loop(l), 2, {1, 0.5}, nullptr, &moved), 1);
  EXPECT_EQ(moved, 2);
}

TEST_F(Split, StatusTexts) {
  const std::vector<std::pair<int, std::string>> cases = {
      {1, "success"},
      {0, "no more memory"},
      {-1, "point too near one of the endpoints"},
      {-2, "no neighbor"},
      {-3, "no suitable approximation in neighboring surface"},
      {-4, "unable to split the triangle"},
      {-5, "surface evaluator failed"},
      {7, "<unknown error code>"}};
  for (const auto& [code, text] : cases) EXPECT_EQ(trim_split_status_text(code), text) << code;
}

}  // namespace
}  // namespace triangulate_trimkernel_trim_split_test
