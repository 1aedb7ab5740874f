#include "mesh/open_edge_walls.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <utility>

#include "mesh/mesh_context.h"
#include "mesh/triangles.h"

namespace mesh_open_edge_walls_test {

namespace {

using P = std::array<float, 3>;

TopoTriangle* make(const P& a, const P& b, const P& c) {
  TopoTriangle* t = nullptr;
  int err = 0;
  EXPECT_EQ(toptri_new(&t, &err), 1);
  const P* p[3] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    t->v[i]->x = (*p[i])[0];
    t->v[i]->y = (*p[i])[1];
    t->v[i]->z = (*p[i])[2];
  }
  return t;
}

P at(const MeshVertex* v) { return {v->x, v->y, v->z}; }

// Directed edges of the listed triangles and how often each runs.
void add_edges(const TriCell* list, std::map<std::pair<P, P>, int>& edges) {
  for (const TriCell* c = list; c; c = c->next) {
    const TopoTriangle* t = c->tri->topo;
    for (int i = 0; i < 3; ++i) ++edges[{at(t->v[i]), at(t->v[(i + 1) % 3])}];
  }
}

class OpenEdgeWalls : public ::testing::Test {
 protected:
  void SetUp() override { ctx_ = mesh_context_new(); }
  void TearDown() override {
    trilist_free(&list_, ctx_);
    trilist_free(&walls_, ctx_);
    mesh_context_free(ctx_);
    mesh_kernel_state_reset();
  }
  void push(TopoTriangle* t) {
    int err = 0;
    ASSERT_NE(trilist_push_topo(t, nullptr, &list_, &err, ctx_), nullptr);
  }
  MeshContext* ctx_ = nullptr;
  TriCell* list_ = nullptr;
  TriCell* walls_ = nullptr;
};

// A square of two linked triangles moved up by 2: walls along its four open
// edges only, closing with the square and a turned copy at the old place.
TEST_F(OpenEdgeWalls, WallsJoinEachOpenEdgeToItsMovedEdge) {
  TopoTriangle* a = make({0, 0, 2}, {1, 0, 2}, {1, 1, 2});
  TopoTriangle* b = make({0, 0, 2}, {1, 1, 2}, {0, 1, 2});
  a->nb[2] = b;  // edge 2 of a: (1,1) -> (0,0); edge 0 of b: (0,0) -> (1,1)
  b->nb[0] = a;
  push(a);
  push(b);
  const float back[3] = {0, 0, -2};
  int count = 0, err = 0;
  ASSERT_EQ(extrude_open_edges(list_, back, &walls_, &count, &err, ctx_), 1);
  EXPECT_EQ(count, 8);
  EXPECT_EQ(trilist_length(walls_), 8);
  EXPECT_TRUE(toptri_bit(a, TRI_BIT_EXTRUDED));
  EXPECT_TRUE(toptri_bit(b, TRI_BIT_EXTRUDED));
  // Square, walls and the square turned over at z 0: every edge runs once
  // each way.
  std::map<std::pair<P, P>, int> square, edges;
  add_edges(list_, square);
  add_edges(list_, edges);
  add_edges(walls_, edges);
  // The copy at z 0 runs the square's edges reversed.
  for (const auto& [e, n] : square)
    edges[{P{e.second[0], e.second[1], 0}, P{e.first[0], e.first[1], 0}}] += n;
  for (const auto& [e, n] : edges) {
    EXPECT_EQ(n, 1);
    const auto back_edge = edges.find({e.second, e.first});
    ASSERT_NE(back_edge, edges.end());
    EXPECT_EQ(back_edge->second, 1);
  }
}

TEST_F(OpenEdgeWalls, ClosedListGetsNoWalls) {
  // Two faces of one triangle linked on all edges: no open edge.
  TopoTriangle* a = make({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  TopoTriangle* b = make({0, 0, 0}, {0, 1, 0}, {1, 0, 0});
  for (int i = 0; i < 3; ++i) a->nb[i] = b, b->nb[i] = a;
  push(a);
  push(b);
  const float v[3] = {1, 0, 0};
  int count = 0, err = 0;
  ASSERT_EQ(extrude_open_edges(list_, v, &walls_, &count, &err, ctx_), 1);
  EXPECT_EQ(walls_, nullptr);
  EXPECT_EQ(count, 0);
  for (int i = 0; i < 3; ++i) a->nb[i] = b->nb[i] = nullptr;
}

}  // namespace

}  // namespace mesh_open_edge_walls_test
