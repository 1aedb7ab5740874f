#include "triangulate/trimkernel/trim_storage.h"

#include <gtest/gtest.h>

#include <vector>

#include "triangulate/trimkernel/tests/trim_test_surfaces.h"
#include "triangulate/trimkernel/trim_context.h"
#include "triangulate/trimkernel/trim_geom.h"
#include "util/utilmem.h"

namespace triangulate_trimkernel_trim_storage_test {

using namespace trimk;
using namespace trimk_test;

TEST(TrimVertexList, ClosedListRepeatsPointZero) {
  TrimContext* c = trim_context_new();
  TrimVertexList l;
  l.closed = 1;
  ASSERT_EQ(trim_vertex_list_init(c, &l, 5, false), 1);
  EXPECT_EQ(l.count, 5);
  EXPECT_EQ(l.capacity, 15);
  EXPECT_EQ(c->points.uv_points, 4);
  EXPECT_EQ(c->points.xyz_points, 4);
  EXPECT_EQ(l.entries[4].point, l.entries[0].point);
  EXPECT_EQ(l.entries[4].flags, 0xc0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(l.entries[i].flags, 0);
    ASSERT_NE(l.entries[i].point->xyz, nullptr);
    EXPECT_EQ(l.entries[i].point->xyz->user_capacity, 2);
    EXPECT_EQ(l.entries[i].point->xyz->user_count, 0);
  }
  trim_vertex_list_free(c, &l);
  EXPECT_EQ(l.entries, nullptr);
  EXPECT_EQ(c->points.uv_points, 0);
  EXPECT_EQ(c->points.xyz_points, 0) << "unregistered 3D points go with their points";

  TrimVertexList open;
  ASSERT_EQ(trim_vertex_list_init(c, &open, 3, true), 1);
  EXPECT_EQ(open.entries[2].flags, 0x40);
  EXPECT_EQ(open.entries[2].point->xyz, nullptr);
  EXPECT_EQ(c->points.uv_points, 3);
  EXPECT_EQ(c->points.xyz_points, 0);
  trim_vertex_list_free(c, &open);
  EXPECT_EQ(c->points.uv_points, 0);
  trim_context_free(c);
}

TEST(TrimVertexList, GrowthSteps) {
  struct Case {
    int32_t capacity, grown;
  } cases[] = {{160, 170}, {320, 340}, {159, 169}, {20, 30}, {0, 10}};
  for (const Case& k : cases) {
    TrimVertexList l;
    l.entries = static_cast<TrimVertex*>(
        mm_malloc(static_cast<size_t>(k.capacity) * sizeof(TrimVertex)));
    l.capacity = l.count = k.capacity;
    for (int32_t i = 0; i < l.count; ++i) l.entries[i].flags = static_cast<uint8_t>(i & 0x0f);
    ASSERT_EQ(trim_vertex_list_insert_slot(&l, k.capacity / 2), 1);
    EXPECT_EQ(l.capacity, k.grown) << k.capacity;
    EXPECT_EQ(l.count, k.capacity + 1);
    EXPECT_EQ(l.entries[k.capacity / 2].flags, 0);
    for (int32_t i = 0; i < l.count; ++i) {
      if (i == k.capacity / 2) continue;
      const int32_t old = i < k.capacity / 2 ? i : i - 1;
      ASSERT_EQ(l.entries[i].flags, old & 0x0f) << i;
    }
    mm_free(l.entries);
  }
}

// A closed loop of the square on the plane, by id.
struct Square {
  TrimContext* c = context_with(plane_eval);
  int32_t id = add_square(c, 1);
  ~Square() { trim_context_free(c); }
  TrimLoop* loop() { return trim_loop(c, id); }
  TrimVertexList* list() { return &loop()->list; }
  TrimUVPoint* at(int32_t i) { return list()->entries[i].point; }
};

TEST(TrimVertexList, RemovalKeepsTheClosingEntryOnPointZero) {
  // Entries after the removal, as indices of the square's points.
  struct Case {
    int32_t index, n;
    std::vector<int> after;
  } cases[] = {
      {3, 1, {0, 1, 2, 0}},     // the last real point
      {3, 2, {1, 2, 1}},        // up to the closing entry: entry 0 goes instead
      {0, 1, {1, 2, 3, 1}},     // entry 0: the closing entry follows
      {1, 2, {0, 3, 0}},
      {0, 0, {0, 1, 2, 3, 0}},  // nothing
  };
  for (const Case& k : cases) {
    Square s;
    std::vector<TrimUVPoint*> before;
    for (int i = 0; i < 4; ++i) before.push_back(s.at(i));
    trim_vertex_list_remove(s.c, s.list(), k.index, k.n);
    ASSERT_EQ(s.list()->count, static_cast<int32_t>(k.after.size())) << k.index << "+" << k.n;
    for (size_t i = 0; i < k.after.size(); ++i)
      EXPECT_EQ(s.at(static_cast<int32_t>(i)), before[k.after[i]]) << k.index << "+" << k.n;
    EXPECT_EQ(s.list()->entries[k.after.size() - 1].flags, 0xc0);
    EXPECT_EQ(s.c->points.uv_points, static_cast<int64_t>(k.after.size()) - 1);
  }
}

TEST(TrimVertexList, OpenListGetsANewLastEntry) {
  TrimContext* c = context_with(plane_eval);
  const TrimUV p[4] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
  const int32_t id = trim_add_loop(c, nullptr, 1, 4, p, nullptr);
  TrimVertexList* l = &trim_loop(c, id)->list;
  trim_vertex_list_remove(c, l, 2, 2);
  ASSERT_EQ(l->count, 2);
  EXPECT_EQ(l->entries[1].flags, 0x40);
  EXPECT_EQ(l->entries[1].point->uv.u, 1);
  trim_context_free(c);
}

TEST(TrimVertexList, FindAndSetPoint) {
  Square s;
  TrimUVPoint* p2 = s.at(2);
  EXPECT_EQ(trim_vertex_list_find(s.list(), p2), 2);
  EXPECT_EQ(trim_vertex_list_find(s.list(), nullptr), -1);
  TrimUVPoint* old = s.at(0);
  TrimUVPoint* q = trim_uvpoint_new(s.c);
  trim_loop_set_point(s.list(), 0, q);
  EXPECT_EQ(s.at(4), q);
  trim_uvpoint_free(s.c, old);
  TrimUVPoint* r = trim_uvpoint_new(s.c);
  trim_loop_set_point(s.list(), 4, r);
  EXPECT_EQ(s.at(0), r);
  trim_uvpoint_free(s.c, q);
}

TEST(TrimVertexList, InsertPoints) {
  Square s;
  TrimUVPoint* p = trim_loop_insert_point(s.c, s.loop(), 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(s.list()->count, 6);
  EXPECT_EQ(s.at(1), p);
  EXPECT_EQ(p->loop, s.id);
  EXPECT_EQ(p->xyz, nullptr);
  TrimUVPoint* q = trim_loop_insert_point_with_xyz(s.c, s.loop(), 2);
  ASSERT_NE(q, nullptr);
  ASSERT_NE(q->xyz, nullptr);
  EXPECT_EQ(q->xyz->user_count, 1);
  EXPECT_EQ(q->xyz->user_capacity, 2);
  EXPECT_EQ(trim_xyz_find_user(q->xyz, s.id), q);
  EXPECT_EQ(s.c->points.uv_points, 6);
  EXPECT_EQ(s.c->points.xyz_points, 5);
}

TEST(TrimXYZ, SharedPointLivesUntilItsLastUser) {
  TrimContext* c = trim_context_new();
  TrimXYZPoint* x = trim_xyz_new_users(c, 2);
  TrimUVPoint* a = trim_uvpoint_new(c);
  TrimUVPoint* b = trim_uvpoint_new(c);
  TrimUVPoint* d = trim_uvpoint_new(c);
  ASSERT_EQ(trim_xyz_add_user(x, 1, a), 1);
  ASSERT_EQ(trim_xyz_add_user(x, 2, b), 1);
  ASSERT_EQ(trim_xyz_add_user(x, 3, d), 1);
  EXPECT_EQ(x->user_capacity, 4) << "full slots grow by 2";
  EXPECT_EQ(x->user_count, 3);
  EXPECT_EQ(trim_xyz_find_user(x, 2), b);
  trim_xyz_set_user_loop(b, 5);
  EXPECT_EQ(trim_xyz_find_user(x, 2), nullptr);
  EXPECT_EQ(trim_xyz_find_user(x, 5), b);
  EXPECT_EQ(trim_xyz_free(c, x), 0) << "a point with users stays";
  EXPECT_EQ(trim_xyz_remove_user(c, b), 0);
  EXPECT_EQ(b->xyz, nullptr);
  ASSERT_EQ(trim_xyz_add_user(x, 6, b), 1);
  EXPECT_EQ(x->users[1].point, b) << "the first empty slot is reused";
  trim_uvpoint_free(c, a);
  trim_uvpoint_free(c, b);
  EXPECT_EQ(c->points.xyz_points, 1);
  EXPECT_EQ(d->xyz, x);
  EXPECT_EQ(trim_xyz_remove_user(c, d), 1);
  EXPECT_EQ(c->points.xyz_points, 0);
  trim_uvpoint_free(c, d);
  EXPECT_EQ(c->points.uv_points, 0);
  trim_context_free(c);
}

TEST(TrimXYZ, MergeMovesEveryUser) {
  TrimContext* c = trim_context_new();
  TrimXYZPoint* a = trim_xyz_new_users(c, 2);
  TrimXYZPoint* b = trim_xyz_new_users(c, 2);
  std::vector<TrimUVPoint*> uv;
  for (int i = 0; i < 5; ++i) uv.push_back(trim_uvpoint_new(c));
  for (int i = 0; i < 3; ++i) trim_xyz_add_user(a, i + 1, uv[i]);
  for (int i = 3; i < 5; ++i) trim_xyz_add_user(b, i + 1, uv[i]);
  EXPECT_EQ(trim_xyz_merge(c, b, b), 1);
  EXPECT_EQ(b->user_count, 2);
  ASSERT_EQ(trim_xyz_merge(c, a, b), 1);
  EXPECT_EQ(b->user_count, 5);
  EXPECT_EQ(c->points.xyz_points, 1);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(uv[i]->xyz, b);
    EXPECT_EQ(trim_xyz_find_user(b, i + 1), uv[i]);
  }
  for (TrimUVPoint* p : uv) trim_uvpoint_free(c, p);
  EXPECT_EQ(c->points.xyz_points, 0);
  trim_context_free(c);
}

struct HookLog {
  std::vector<TrimUVPoint*> freed;
};

void record_release(void* data, TrimUVPoint* p) { static_cast<HookLog*>(data)->freed.push_back(p); }

TEST(TrimXYZ, ReleaseHookOnlyForSeamMarks) {
  HookLog log;
  Square s;
  trim_set_option(s.c, 3, TrimReleaseFn{record_release});
  trim_set_option(s.c, 6, static_cast<void*>(&log));
  TrimUVPoint* marked = s.at(2);
  marked->seam = 3;
  trim_delete_loop(s.c, s.id);
  ASSERT_EQ(log.freed.size(), 1u);
  EXPECT_EQ(log.freed[0], marked);
  TrimUVPoint* p = trim_uvpoint_new(s.c);
  p->seam = 1;
  trim_uvpoint_free(s.c, p, false);
  EXPECT_EQ(log.freed.size(), 1u);
}

TEST(TrimEdges, PoolReusesRecords) {
  TrimContext* c = trim_context_new();
  TrimEdge* e = trim_edge_new(c);
  e->loop = 4;
  trim_edge_release(c, e);
  EXPECT_EQ(c->edges.pooled, 1);
  TrimEdge* f = trim_edge_new(c);
  EXPECT_EQ(f, e);
  EXPECT_EQ(f->loop, 0) << "taken records are cleared";
  EXPECT_EQ(c->edges.pooled, 0);
  TrimEdge* g = trim_edge_new(c);
  TrimUVPoint a, b;
  *f = TrimEdge{4, &a, &b};
  *g = TrimEdge{4, &a, &b};
  EXPECT_TRUE(trim_edge_same(f, g));
  g->end = &a;
  EXPECT_FALSE(trim_edge_same(f, g));
  EXPECT_TRUE(trim_edge_same(f, f));
  EXPECT_FALSE(trim_edge_same(nullptr, g));
  trim_edge_release(c, f);
  trim_edge_release(c, g);
  trim_edge_pool_free(c);
  EXPECT_EQ(c->edges.head, nullptr);
  trim_context_free(c);
}

TEST(TrimEdges, MatchedPartnersGoBackToThePool) {
  Square s;
  TrimEdge* e = trim_edge_new(s.c);
  s.list()->entries[1].partner = e;
  s.list()->entries[1].flags |= kVertexMatched;
  trim_delete_loop(s.c, s.id);
  EXPECT_EQ(s.c->edges.pooled, 0) << "freeing a list empties the pool";
}

TEST(TrimEvents, ListsGrowByEightAndMarkTheFirstEdge) {
  TrimEventList list;
  TrimEdge edges[10];
  for (int i = 0; i < 10; ++i) {
    edges[i].loop = 1;
    edges[i].start = reinterpret_cast<TrimUVPoint*>(&edges[i]);
    TrimEvent ev;
    ev.candidate = &edges[i];
    ev.projection.dist2 = static_cast<float>(i);
    ASSERT_EQ(trim_event_list_add(&list, ev), 1);
    EXPECT_EQ(list.capacity, i < 8 ? 8 : 16);
  }
  TrimEvent again;
  again.candidate = &edges[3];
  trim_event_list_add(&list, again);
  TrimEdge same = edges[3];
  EXPECT_EQ(trim_event_list_mark_used(&list, &same), 1);
  EXPECT_EQ(list.items[3].flags, kEventUsed);
  EXPECT_EQ(list.items[10].flags, 0);
  EXPECT_EQ(list.items[9].projection.dist2, 9.0f);
  TrimEdge other;
  EXPECT_EQ(trim_event_list_mark_used(&list, &other), 0);
  trim_event_list_free(&list);
  EXPECT_EQ(list.items, nullptr);
  EXPECT_EQ(list.count, 0);
}

// A matching run's trees over the context's loops.
struct MatchRun {
  TrimMatch m;
  explicit MatchRun(TrimContext* c) {
    m.context = c;
    const TrimFloatBox root = trim_box_to_float(*trim_context_box(c));
    for (TrimTree* t : {&m.loops, &m.segments}) {
      box_tree_init(3, &m, trim_tree_item_release, nullptr, &t->tree);
      t->tree.root = box_tree_create(root.v, 8, 4, &t->tree);
    }
  }
  ~MatchRun() {
    m.releasing_segments = true;
    box_tree_free(&m.segments.tree);
    m.releasing_segments = false;
    box_tree_free(&m.loops.tree);
    for (TrimEventList* l : {&m.candidates, &m.start_events, &m.end_events, &m.candidate_events})
      trim_event_list_free(l);
    trim_clear_tree_items(m.context);
    trim_loop_queue_free(&m);
  }
  // Edges of the segment tree overlapping the box.
  std::vector<TrimEdge*> query(const TrimBox& box) {
    BoxCell* list = nullptr;
    int count = 0;
    ++m.segments.tree.visit_stamp;
    const TrimFloatBox fb = trim_box_to_float(box);
    box_tree_collect_in_box(m.segments.tree.root, fb.v, &list, &count, &m.segments.tree);
    std::vector<TrimEdge*> out;
    for (BoxCell* cell = list; cell; cell = cell->next)
      out.push_back(static_cast<TrimEdge*>(cell->item->user));
    box_list_free(&list, &m.segments.tree);
    return out;
  }
};

TEST(TrimTrees, SegmentsInAndOutOfTheTree) {
  TrimContext* c = context_with(plane_eval);
  const int32_t a = add_square(c, 1, 0, 0);
  add_square(c, 2, 5, 5);
  {
    MatchRun run(c);
    for (int32_t i = 0; i < 4; ++i)
      ASSERT_EQ(trim_tree_add_loop_edge(c, &run.m.segments, a, i), 1);
    EXPECT_EQ(run.m.segments.count, 4);
    EXPECT_EQ(run.m.segments.max_count, 4);
    TrimVertex* e = trim_loop(c, a)->list.entries;
    ASSERT_NE(e[1].item, nullptr);
    auto* edge1 = static_cast<TrimEdge*>(e[1].item->user);
    EXPECT_EQ(edge1->loop, a);
    EXPECT_EQ(edge1->start, e[1].point);
    EXPECT_EQ(edge1->end, e[2].point);
    EXPECT_EQ(edge1->item, e[1].item);
    // The right side x = 1 and the two sides that touch it.
    const std::vector<TrimEdge*> found = run.query(trim_box_around_point({1, 0.5, 0}, 0.1));
    EXPECT_EQ(found.size(), 1u);
    EXPECT_EQ(found.size() == 1 ? found[0] : nullptr, edge1);
    EXPECT_EQ(run.query(trim_box_around_point({1, 1, 0}, 0.1)).size(), 2u);

    TrimEvent ev;
    ev.candidate = edge1;
    trim_event_list_add(&run.m.start_events, ev);
    trim_tree_remove_edge(&run.m, &run.m.segments, e[1].item);
    e[1].item = nullptr;
    EXPECT_EQ(run.m.start_events.items[0].flags, kEventUsed);
    EXPECT_EQ(run.m.segments.count, 3);
    EXPECT_EQ(edge1->item, nullptr);
    EXPECT_TRUE(run.query(trim_box_around_point({1, 0.5, 0}, 0.1)).empty());
    // The removed edge stays the caller's (a partner to be).
    trim_edge_release(c, edge1);
  }
  EXPECT_EQ(c->edges.pooled, 4) << "released trees give their edges back";
  EXPECT_EQ(trim_loop(c, a)->list.entries[0].item, nullptr);
  trim_context_free(c);
}

TEST(TrimQueue, QueuedLoopsFirstThenSlotOrder) {
  TrimContext* c = context_with(plane_eval);
  for (int i = 0; i < 5; ++i) add_square(c, i + 1, 2.0 * i, 0);
  trim_delete_loop(c, 2);
  {
    MatchRun run(c);
    ASSERT_EQ(trim_loop_queue_init(&run.m, trim_count_loops(c)), 1);
    for (int32_t id = trim_first_loop_id(c); id; id = trim_next_loop_id(c, id)) {
      TrimLoop* l = trim_loop(c, id);
      l->item = trim_tree_item_new();
      l->item->user = l;
      const TrimFloatBox fb = trim_box_to_float(l->box);
      std::copy_n(fb.v, 6, l->item->box);
      ASSERT_EQ(trim_tree_insert_edge(&run.m.loops, l->item), 1);
    }
    EXPECT_EQ(run.m.loops.count, 4);
    trim_loop_queue_push(&run.m, 4);
    trim_loop_queue_push(&run.m, 4);
    EXPECT_EQ(trim_loop(c, 4)->flags, kLoopQueued);
    EXPECT_EQ(trim_loop_queue_next(&run.m), 4);
    EXPECT_EQ(trim_loop(c, 4)->flags, kLoopDone);
    EXPECT_EQ(trim_loop(c, 4)->item, nullptr);
    EXPECT_EQ(run.m.loops.count, 3);
    trim_loop_queue_push(&run.m, 4);
    trim_loop_queue_push(&run.m, 5);
    EXPECT_EQ(trim_loop_queue_next(&run.m), 5);
    EXPECT_EQ(trim_loop_queue_next(&run.m), 1);
    EXPECT_EQ(trim_loop_queue_next(&run.m), 3);
    EXPECT_EQ(trim_loop_queue_next(&run.m), 0);
    EXPECT_EQ(run.m.loops.count, 0);
  }
  trim_context_free(c);
}

}  // namespace triangulate_trimkernel_trim_storage_test
