#include "triangulate/vdamesh/grid_nodes.h"

#include <gtest/gtest.h>

#include <vector>

#include "triangulate/vdamesh/tests/grid_test_util.h"

namespace triangulate_vdamesh_grid_nodes_test {

using namespace vdm;
using namespace vdm_grid_test;

using GridNodes = GridRun;

// A v-line ring at v of nodes at the given u values.
std::vector<GridNode*> v_line(std::vector<double> us, double v = 0) {
  std::vector<GridNode*> nodes;
  for (double u : us) nodes.push_back(make_node(u, v));
  link_ring(nodes, &GridNode::u_prev, &GridNode::u_next);
  return nodes;
}

TEST_F(GridNodes, NewRecords) {
  GridNode* n = make_node(0.25, 0.75, kNodeOutside);
  EXPECT_EQ(n->stamp, kStampNew);
  EXPECT_EQ(n->type, kNodeOutside);
  EXPECT_EQ(n->u, 0.25);
  EXPECT_EQ(n->v, 0.75);
  EXPECT_EQ(n->v_next, nullptr);
  EXPECT_EQ(n->trim_prev, nullptr);
  EXPECT_EQ(n->loop, 0);
  VertexList* l = nullptr;
  ASSERT_EQ(new_list(0.5, 0, 1, &l), 1);
  EXPECT_EQ(l->next, l);
  EXPECT_EQ(l->prev, l);
  EXPECT_EQ(l->first, nullptr);
  EXPECT_EQ(l->high, 1);
}

TEST_F(GridNodes, NodeFreedTwiceIsPooledOnce) {
  GridNode* n = make_node(0, 0);
  GridNode* m = make_node(1, 0);
  n->u_next = n->u_prev = m;
  n->trim_next = m;
  free_node(n);
  free_node(n);
  EXPECT_EQ(run.pooled_nodes, 1u);
  EXPECT_EQ(n->stamp, kStampPooled);
  EXPECT_EQ(n->u_next, nullptr);
  EXPECT_EQ(n->trim_next, nullptr);
  // Handed out again once, then fresh memory.
  GridNode* again = alloc_node();
  EXPECT_EQ(again, n);
  EXPECT_EQ(again->stamp, 0u);
  EXPECT_EQ(run.pooled_nodes, 0u);
  GridNode* fresh = alloc_node();
  EXPECT_NE(fresh, n);
  EXPECT_NE(fresh, m);
}

TEST_F(GridNodes, ListsArePooledAndReused) {
  VertexList* l = nullptr;
  ASSERT_EQ(new_list(0, 0, 1, &l), 1);
  free_list(l);
  EXPECT_EQ(run.pooled_lists, 1u);
  VertexList* again = nullptr;
  ASSERT_EQ(new_list(2, 0, 1, &again), 1);
  EXPECT_EQ(again, l);
  EXPECT_EQ(again->coordinate, 2);
  EXPECT_EQ(again->next, again);
}

TEST_F(GridNodes, InsertByUAtEqualPlace) {
  struct Case {
    double u, v;
    int check;
    int result;
    int before;  // index of the node that ends up before it (or the existing node)
  } cases[] = {
      {0.5, 0, 0, 1, 0},             // same place, no check: a second node before 0.5
      {0.5, 0, 1, 2, 1},             // same place, check: the existing node
      {0.5 + 1e-15, 0, 1, 2, 1},     // within the tolerance
      {0.5, 1e-3, 1, 1, 0},          // same u, other v
      {0.25, 0, 1, 1, 0},
      {0.75, 0, 1, 1, 1},
      {1.5, 0, 1, 0, -1},            // beyond the last node
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.u << " check " << c.check);
    std::vector<GridNode*> line = v_line({0, 0.5, 1});
    GridNode* node = make_node(c.u, c.v);
    GridNode* existing = nullptr;
    EXPECT_EQ(insert_node_by_u(line[0], node, c.check, &existing), c.result);
    if (c.result == 1) {
      EXPECT_EQ(node->u_prev, line[c.before]);
      EXPECT_EQ(line[c.before]->u_next, node);
      EXPECT_EQ(node->u_next->u_prev, node);
      EXPECT_EQ(u_values(line[0]).size(), 4u);
    } else if (c.result == 2) {
      EXPECT_EQ(existing, line[c.before]);
      EXPECT_EQ(u_values(line[0]).size(), 3u);
    } else {
      EXPECT_EQ(node->u_prev, nullptr);
      EXPECT_EQ(u_values(line[0]).size(), 3u);
    }
  }
}

TEST_F(GridNodes, InsertByVFollowsTheULine) {
  GridNode* a = make_node(0, 0);
  GridNode* b = make_node(0, 1);
  a->v_next = a->v_prev = b;
  b->v_next = b->v_prev = a;
  GridNode* m = make_node(0, 0.5);
  GridNode* existing = nullptr;
  ASSERT_EQ(insert_node_by_v(a, m, 1, &existing), 1);
  EXPECT_EQ(v_values(a), (std::vector<double>{0, 0.5, 1}));
  EXPECT_EQ(insert_node_by_v(a, make_node(0, 0.5), 1, &existing), 2);
  EXPECT_EQ(existing, m);
}

TEST_F(GridNodes, LinkNodeBelowOrLeftOfPlace) {
  std::vector<GridNode*> line = v_line({0, 1});
  GridNode* n = make_node(0.5, 0);
  EXPECT_EQ(link_node(1, n, line[1]), 1);
  EXPECT_EQ(u_values(line[0]), (std::vector<double>{0, 0.5, 1}));
  EXPECT_EQ(n->v_prev, n);
  EXPECT_EQ(n->v_next, n);
  GridNode* a = make_node(0, 0);
  GridNode* b = make_node(0, 1);
  a->v_next = a->v_prev = b;
  b->v_next = b->v_prev = a;
  GridNode* m = make_node(0, 0.5);
  link_node(kLinkULine, m, b);
  EXPECT_EQ(v_values(a), (std::vector<double>{0, 0.5, 1}));
  EXPECT_EQ(m->u_prev, m);
  EXPECT_EQ(m->u_next, m);
}

// A trim ring of the given types.
std::vector<GridNode*> trim_ring(std::vector<int32_t> types) {
  std::vector<GridNode*> nodes;
  for (size_t i = 0; i < types.size(); ++i) nodes.push_back(make_node(double(i), 0, types[i]));
  link_ring(nodes, &GridNode::trim_prev, &GridNode::trim_next);
  return nodes;
}

TEST_F(GridNodes, FreeTrimChainKeepsCrossingNodes) {
  std::vector<GridNode*> ring = trim_ring({kNodeCrossU, kNodeTrimInner, kNodeCrossV, kNodeTrimInner,
                                           kNodeCrossBoth, kNodeTrimOnLine});
  free_trim_chain(ring[0]);
  for (GridNode* n : ring) {
    SCOPED_TRACE(n->u);
    EXPECT_EQ(n->trim_next, nullptr);
    EXPECT_EQ(n->stamp == kStampPooled, n->type == kNodeTrimInner);
  }
  EXPECT_EQ(run.pooled_nodes, 2u);
  free_trim_chain(nullptr);
}

TEST_F(GridNodes, FreeTrimChainFromAnInnerNode) {
  std::vector<GridNode*> ring = trim_ring({kNodeTrimInner, kNodeTrimInner, kNodeCrossU});
  free_trim_chain(ring[0]);
  EXPECT_EQ(run.pooled_nodes, 2u);
  EXPECT_NE(ring[2]->stamp, kStampPooled);
}

TEST_F(GridNodes, UnlinkSplicesEveryRing) {
  std::vector<GridNode*> across = v_line({0, 0.5, 1}, 0.5);
  GridNode* below = make_node(0.5, 0);
  GridNode* above = make_node(0.5, 1);
  GridNode* mid = across[1];
  below->v_next = mid;
  mid->v_prev = below;
  mid->v_next = above;
  above->v_prev = mid;
  std::vector<GridNode*> ring = trim_ring({kNodeTrimInner, kNodeTrimInner, kNodeTrimInner});
  ring[1]->trim_next = ring[2]->trim_prev = mid;
  mid->trim_prev = ring[1];
  mid->trim_next = ring[2];
  unlink_node(mid);
  EXPECT_EQ(across[0]->u_next, across[2]);
  EXPECT_EQ(across[2]->u_prev, across[0]);
  EXPECT_EQ(below->v_next, above);
  EXPECT_EQ(above->v_prev, below);
  EXPECT_EQ(ring[1]->trim_next, ring[2]);
  EXPECT_EQ(ring[2]->trim_prev, ring[1]);
  EXPECT_EQ(mid->stamp, kStampPooled);
}

TEST_F(GridNodes, ReleaseTrimNodeLeavesNeighbours) {
  std::vector<GridNode*> ring = trim_ring({kNodeTrimInner, kNodeCrossU, kNodeTrimInner});
  release_trim_node(ring[1]);
  EXPECT_EQ(ring[0]->trim_next, ring[1]);
  EXPECT_EQ(ring[1]->trim_prev, nullptr);
  EXPECT_EQ(ring[1]->stamp, kStampPooled);
}

TEST_F(GridNodes, CopyNodeData) {
  GridNode* src = make_node(0.1, 0.2, kNodeCrossU);
  src->loop = 3;
  src->point = 7;
  GridNode* dst = make_node(0.5, 0.5);
  EXPECT_EQ(copy_node_data(dst, src), 1);
  EXPECT_EQ(dst->type, kNodeCrossU);
  EXPECT_EQ(dst->loop, 3);
  EXPECT_EQ(dst->point, 7);
  EXPECT_EQ(dst->u, 0.5);
  run.error = 0;
  EXPECT_EQ(copy_node_data(nullptr, src), 0);
  EXPECT_EQ(run.error, kErrNodeCopy);
}

// A ring of lines (coordinate, low) in the order given.
VertexList* list_ring(std::vector<std::pair<double, double>> lines) {
  VertexList* head = nullptr;
  for (auto [c, low] : lines) {
    VertexList* l = nullptr;
    EXPECT_EQ(new_list(c, low, low + 0.5, &l), 1);
    if (!head) {
      head = l;
    } else {
      l->prev = head->prev;
      l->next = head;
      head->prev->next = l;
      head->prev = l;
    }
  }
  return head;
}

TEST_F(GridNodes, RemoveList) {
  VertexList* one = list_ring({{0, 0}});
  VertexList* head = one;
  remove_list(one, &head);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(run.pooled_lists, 1u);

  head = list_ring({{0, 0}, {1, 0}, {2, 0}});
  VertexList* second = head->next;
  VertexList* third = second->next;
  remove_list(head, &head);
  EXPECT_EQ(head, second);
  EXPECT_EQ(second->prev, third);
  remove_list(third, &head);
  EXPECT_EQ(head, second);
  EXPECT_EQ(second->next, second);
  EXPECT_EQ(second->prev, second);
}

TEST_F(GridNodes, MergeListRingsKeepsTheOrder) {
  VertexList* dest = list_ring({{0, 0}, {0.5, 0.5}, {1, 0}});
  VertexList* other = list_ring({{0.25, 0}, {0.5, 0}, {0.5 + 1e-16, 0.75}, {2, 0}});
  EXPECT_EQ(merge_list_rings(dest, other), 1);
  const std::vector<LineSpan> want = {{0, 0, 0.5},       {0.25, 0, 0.5}, {0.5, 0, 0.5},
                                      {0.5, 0.5, 1},     {0.5 + 1e-16, 0.75, 1.25},
                                      {1, 0, 0.5},       {2, 0, 0.5}};
  EXPECT_EQ(spans(dest), want);
  EXPECT_EQ(dest->prev->coordinate, 2);
  EXPECT_EQ(merge_list_rings(dest, nullptr), 1);
  EXPECT_EQ(spans(dest).size(), want.size());
}

TEST(GridRunObject, NodesComeFromTheCurrentRun) {
  VdameshRun a, b;
  ASSERT_EQ(vdamesh_run_begin(a), 1);
  EXPECT_EQ(vdamesh_run_begin(b), 0) << "one run at a time";
  EXPECT_EQ(&vdamesh_current_run(), &a);
  free_node(make_node(0, 0));
  EXPECT_EQ(a.pooled_nodes, 1u);
  drain_node_pool();
  EXPECT_EQ(a.node_blocks, nullptr);
  vdamesh_run_end(a);
  EXPECT_NE(&vdamesh_current_run(), &a);
  ASSERT_EQ(vdamesh_run_begin(b), 1);
  EXPECT_EQ(&vdamesh_current_run(), &b);
  // Nodes and lines still in a grid go with the run's end.
  make_node(0, 0);
  ASSERT_NE(alloc_list(), nullptr);
  vdamesh_run_end(b);
  EXPECT_EQ(b.node_blocks, nullptr);
  EXPECT_EQ(b.list_blocks, nullptr);
}

}  // namespace triangulate_vdamesh_grid_nodes_test
