#include "triangulate/patchmesh/patchmesh_grid.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "triangulate/patchmesh/patchmesh_run.h"

namespace triangulate_patchmesh_patchmesh_grid_test {

using namespace pmesh;

// A u-line at u through nodes at the given v values.
struct ULine {
  VertexList2* line = nullptr;
  std::vector<GridNode2*> nodes;
};

ULine u_line(GridPool2& pool, double u, std::vector<double> vs) {
  ULine l;
  l.line = new_list2(pool, u, vs.front(), vs.back());
  for (double v : vs) l.nodes.push_back(new_node2(pool, kNodeInside2, u, v));
  const size_t n = l.nodes.size();
  for (size_t k = 0; k < n; ++k) {
    l.nodes[k]->v_next = l.nodes[(k + 1) % n];
    l.nodes[k]->v_prev = l.nodes[(k + n - 1) % n];
    l.nodes[k]->u_prev = l.nodes[k]->u_next = l.nodes[k];
  }
  l.line->first = l.nodes.front();
  l.line->last = l.nodes.back();
  l.nodes.front()->u_line_end = l.nodes.back()->u_line_end = l.line;
  return l;
}

std::vector<double> vs_of(GridNode2* first) {
  std::vector<double> out;
  GridNode2* n = first;
  do {
    out.push_back(n->v);
    n = n->v_next;
  } while (n != first);
  return out;
}

TEST(PatchGrid, NewRecords) {
  GridPool2 pool;
  GridNode2* n = new_node2(pool, kNodeOutside2, 0.25, 0.75);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->stamp, kStampNew2);
  EXPECT_EQ(n->type, kNodeOutside2);
  EXPECT_EQ(n->x, 0);
  EXPECT_EQ(n->v_next, nullptr);
  EXPECT_EQ(n->u_line_end, nullptr);
  EXPECT_EQ(n->loop, 0);
  VertexList2* l = new_list2(pool, 0.5, 0, 1);
  EXPECT_EQ(l->next, l);
  EXPECT_EQ(l->prev, l);
  EXPECT_EQ(l->first, nullptr);
}

TEST(PatchGrid, NodeReleasedTwiceIsPooledOnceAndReused) {
  GridPool2 pool;
  GridNode2* n = new_node2(pool, kNodeInside2, 0, 0);
  free_node2(pool, n);
  free_node2(pool, n);
  EXPECT_EQ(pool.pooled_nodes, 1u);
  EXPECT_EQ(n->stamp, kStampPooled2);
  EXPECT_EQ(alloc_node2(pool), n);
  EXPECT_EQ(pool.pooled_nodes, 0u);
  EXPECT_EQ(n->stamp, 0u);
}

TEST(PatchGrid, InsertByVAndFind) {
  GridPool2 pool;
  ULine l = u_line(pool, 1, {0, 0.5, 1});
  GridNode2* existing = nullptr;
  GridNode2* a = new_node2(pool, kNodeCrossU2, 1, 0.25);
  EXPECT_EQ(insert_node_by_v2(l.line->first, a, &existing), kInsertDone2);
  EXPECT_EQ(vs_of(l.line->first), (std::vector<double>{0, 0.25, 0.5, 1}));
  // Within 1e-5 of a node there, or of the one before: nothing inserted.
  GridNode2* b = new_node2(pool, kNodeCrossU2, 1, 0.5 - 9e-6);
  EXPECT_EQ(insert_node_by_v2(l.line->first, b, &existing), kInsertExisting2);
  EXPECT_EQ(existing, l.nodes[1]);
  GridNode2* c = new_node2(pool, kNodeCrossU2, 1, 0.25 + 9e-6);
  EXPECT_EQ(insert_node_by_v2(l.line->first, c, &existing), kInsertExisting2);
  EXPECT_EQ(existing, a);
  GridNode2* d = new_node2(pool, kNodeCrossU2, 1, 1.5);
  EXPECT_EQ(insert_node_by_v2(l.line->first, d, &existing), kInsertBeyond2);
  EXPECT_EQ(vs_of(l.line->first).size(), 4u);
  EXPECT_EQ(find_node_on_line2(l.line->first, 1 + 5e-6, 0.25), a);
  EXPECT_EQ(find_node_on_line2(l.line->first, 1, 0.3), nullptr);
}

TEST(PatchGrid, LinkAndUnlink) {
  GridPool2 pool;
  ULine l = u_line(pool, 0, {0, 1});
  GridNode2* n = new_node2(pool, kNodeTrimOnLine2, 0, 0.5);
  link_node2(kFamilyULine2, n, l.nodes[1]);
  EXPECT_EQ(l.nodes[0]->v_next, n);
  EXPECT_EQ(n->v_next, l.nodes[1]);
  EXPECT_EQ(n->u_next, n);
  GridNode2* t = new_node2(pool, kNodeTrimInner2, 0.1, 0.5);
  n->trim_next = t;
  t->trim_prev = n;
  unlink_node2(pool, n);
  EXPECT_EQ(l.nodes[0]->v_next, l.nodes[1]);
  EXPECT_EQ(l.nodes[1]->v_prev, l.nodes[0]);
  EXPECT_EQ(t->trim_prev, nullptr);
  EXPECT_EQ(n->stamp, kStampPooled2);
}

TEST(PatchGrid, CopyNodeData) {
  GridPool2 pool;
  GridNode2* s = new_node2(pool, kNodeCrossBoth2, 1, 2);
  s->x = 3;
  s->y = 4;
  s->z = 5;
  s->loop = 2;
  s->segment = 7;
  GridNode2* d = new_node2(pool, kNodeInside2, 1, 0);
  int32_t error = 0;
  ASSERT_EQ(copy_node_data2(d, s, &error), 1);
  EXPECT_EQ(d->type, kNodeCrossBoth2);
  EXPECT_EQ(d->z, 5);
  EXPECT_EQ(d->segment, 7);
  EXPECT_EQ(d->v, 0);  // the place stays
  EXPECT_EQ(copy_node_data2(nullptr, s, &error), 0);
  EXPECT_EQ(error, kErrNodeCopy2);
}

TEST(PatchGrid, RemovingTheOnlyLineEmptiesTheRing) {
  GridPool2 pool;
  VertexList2* head = new_list2(pool, 0, 0, 1);
  remove_list2(pool, head, &head);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(pool.pooled_lists, 1u);
  VertexList2* a = new_list2(pool, 0, 0, 1);
  VertexList2* b = new_list2(pool, 1, 0, 1);
  merge_list_rings2(a, b);
  head = a;
  remove_list2(pool, a, &head);
  EXPECT_EQ(head, b);
  EXPECT_EQ(b->next, b);
}

std::vector<std::pair<double, double>> ring_of(VertexList2* head) {
  std::vector<std::pair<double, double>> out;
  VertexList2* l = head;
  do {
    out.emplace_back(l->coordinate, l->low);
    l = l->next;
  } while (l != head);
  return out;
}

TEST(PatchGrid, MergeRingsKeepsCoordinateThenLowOrder) {
  GridPool2 pool;
  VertexList2* target = new_list2(pool, 0, 0, 1);
  merge_list_rings2(target, new_list2(pool, 1, 0, 1));
  // An ordered ring: 0.5 + 5e-6 from 0.25 lies before 0.5 from 0.5 (equal
  // within 1e-5, lower end).
  VertexList2* incoming = new_list2(pool, 0.5 + 5e-6, 0.25, 1);
  merge_list_rings2(incoming, new_list2(pool, 0.5, 0.5, 1));
  merge_list_rings2(incoming, new_list2(pool, 0.75, 0, 1));
  ASSERT_EQ(ring_of(incoming)[1].second, 0.5);
  merge_list_rings2(target, incoming);
  const auto ring = ring_of(target);
  ASSERT_EQ(ring.size(), 5u);
  EXPECT_EQ(ring[0].first, 0);
  EXPECT_EQ(ring[1].second, 0.25);
  EXPECT_EQ(ring[2].second, 0.5);
  EXPECT_EQ(ring[3].first, 0.75);
  EXPECT_EQ(ring[4].first, 1);
}

TEST(PatchGrid, NextUsedList) {
  GridPool2 pool;
  ULine a = u_line(pool, 0, {0, 1});
  VertexList2* single = new_list2(pool, 0.5, 0, 0);
  GridNode2* only = new_node2(pool, kNodeInside2, 0.5, 0);
  single->first = single->last = only;
  ULine b = u_line(pool, 1, {0, 1});
  merge_list_rings2(a.line, single);
  merge_list_rings2(a.line, b.line);
  EXPECT_EQ(next_used_list2(a.line), b.line);
  a.line->prev->next = nullptr;  // opened
  EXPECT_EQ(next_used_list2(b.line), nullptr);
}

TEST(PatchGrid, FreeGridPoolsEveryNodeOnce) {
  GridPool2 pool;
  ULine a = u_line(pool, 0, {0, 0.5, 1});
  ULine b = u_line(pool, 1, {0, 1});
  merge_list_rings2(a.line, b.line);
  // A type-7 crossing on line a with a trim-only node after it.
  a.nodes[1]->type = kNodeCrossU2;
  GridNode2* t = new_node2(pool, kNodeTrimInner2, 0.5, 0.5);
  a.nodes[1]->trim_next = t;
  t->trim_prev = a.nodes[1];
  free_u_lists2(pool, a.line);
  EXPECT_EQ(pool.pooled_nodes, 6u);
  EXPECT_EQ(pool.pooled_lists, 2u);
  EXPECT_EQ(t->stamp, kStampPooled2);
}

TEST(PatchGrid, AdoptedPoolsAreDrainedTogether) {
  GridPool2 run_pool;
  GridPool2 task;
  GridNode2* kept = new_node2(task, kNodeInside2, 0, 0);
  GridNode2* pooled = new_node2(task, kNodeInside2, 1, 1);
  for (int k = 0; k < 600; ++k) new_node2(task, kNodeInside2, k, 0);  // a second block
  free_node2(task, pooled);
  task.memory_exhausted = true;
  adopt_pool2(run_pool, task);
  EXPECT_TRUE(run_pool.memory_exhausted);
  EXPECT_EQ(task.node_blocks, nullptr);
  EXPECT_EQ(run_pool.pooled_nodes, 1u);
  EXPECT_EQ(alloc_node2(run_pool), pooled);
  EXPECT_EQ(kept->u, 0);  // still valid memory, now the run pool's
  // The destructor frees the adopted blocks (ASan checks for leaks).
}

// A moved pool keeps reporting where the original did.
TEST(PatchGrid, MovedPoolKeepsItsLog) {
  std::string log;
  auto append = [](void* d, const char* t) { static_cast<std::string*>(d)->append(t); };
  GridPool2 first;
  first.log = append;
  first.log_data = &log;
  GridPool2 moved(std::move(first));
  EXPECT_NE(moved.log, nullptr);
  EXPECT_EQ(moved.log_data, &log);
  GridPool2 assigned;
  assigned = std::move(moved);
  EXPECT_EQ(assigned.log_data, &log);
  EXPECT_NE(assigned.log, nullptr);
}

TEST(PatchGrid, DumpListsBothFamilies) {
  PatchRun2 run;
  std::string log;
  patch_set_log2(run, [](void* d, const char* t) { static_cast<std::string*>(d)->append(t); }, &log);
  ULine a = u_line(run.pool, 0, {0, 1});
  print_hlist2(run, a.line, nullptr);
  EXPECT_EQ(log, "u-line 0 [0, 1]: i(0,0) i(0,1)\n");
}

}  // namespace triangulate_patchmesh_patchmesh_grid_test
