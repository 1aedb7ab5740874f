#include "mesh/cleanup.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/shell.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/topology.h"
#include "mesh/triquery.h"

namespace mesh_cleanup_test {

namespace {

class CleanupTest : public TopologyTest {
 protected:
  // A closed tetrahedron in shell 1.
  std::vector<TopoTriangle*> tetra() {
    const Pt p[4] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 4}};
    std::vector<TopoTriangle*> t = {add(p[0], p[2], p[1]), add(p[0], p[1], p[3]),
                                    add(p[1], p[2], p[3]), add(p[2], p[0], p[3])};
    build_topology();
    for (TopoTriangle* x : t) x->shell = 1;
    return t;
  }

  // A new triangle on two existing vertices and a new apex, in the tree,
  // linked to nothing.
  TopoTriangle* fin(MeshVertex* a, MeshVertex* b, Pt apex, int32_t shell) {
    TopoTriangle* t = nullptr;
    int err = 0;
    EXPECT_EQ(toptri_alloc(&t, &err), 1);
    MeshVertex* c = nullptr;
    EXPECT_EQ(vertex_new_at(&c, apex.data()), 1);
    t->v[0] = vertex_addref(a);
    t->v[1] = vertex_addref(b);
    t->v[2] = vertex_addref(c);
    t->shell = shell;
    TriCell* cell = trilist_push_topo(t, nullptr, &list, &err, &ctx);
    toptri_box(t, cell->tri->box);
    int inserted = 0;
    EXPECT_EQ(tree_insert_triangle(cell->tri, &inserted, &ctx), 1);
    trilist_free(&list, &ctx);
    return t;
  }
};

TEST_F(CleanupTest, SurplusTriangleOnAnEdgeOfItsShellIsRemoved) {
  struct Case {
    const char* name;
    bool with_fin;
    int32_t fin_shell;
    int removed;
  } cases[] = {
      {"closed manifold", false, 1, 0},
      {"open fin in the shell", true, 1, 1},
      {"open fin of another shell", true, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    std::vector<TopoTriangle*> t = tetra();
    if (c.with_fin) fin(t[0]->v[0], t[0]->v[1], {-3, -3, 0}, c.fin_shell);
    const uint32_t before = ctx.tri_count;
    int removed = -1;
    ASSERT_EQ(remove_surplus_edge_triangles(ctx.tree, &removed, &ctx), 1);
    EXPECT_EQ(removed, c.removed);
    EXPECT_EQ(ctx.tri_count, before - c.removed);
    for (TopoTriangle* x : t) EXPECT_EQ(toptri_neighbour_count(x), 3);
    // The next run finds nothing more.
    ASSERT_EQ(remove_surplus_edge_triangles(ctx.tree, &removed, &ctx), 1);
    EXPECT_EQ(removed, 0);
  }
}

TEST_F(CleanupTest, VertexWithTwoFansKeepsOneFan) {
  // Two fans of flagged triangles meeting only at the origin, each two
  // triangles linked over a shared edge; the right one has the longer edges
  // at the origin and a sliver.
  struct Case {
    float left, right;  // sizes of the fans
    bool right_removed;
  } cases[] = {{1.0f, 3.0f, true}, {3.0f, 1.0f, false}};
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    const float l = c.left, r = c.right;
    std::vector<TopoTriangle*> left = {add({0, 0, 0}, {-l, 1, 0}, {-l, 0, 0}),
                                       add({0, 0, 0}, {-l, 0, 0}, {-l, -1, 0})};
    std::vector<TopoTriangle*> right = {add({0, 0, 0}, {r, 0, 0}, {r, 1, 0}),
                                        add({0, 0, 0}, {r, -0.1f, 0}, {r, 0, 0})};
    build_topology();
    for (auto* fan : {&left, &right})
      for (TopoTriangle* t : *fan) {
        ASSERT_EQ(toptri_neighbour_count(t), 1);
        toptri_set_bit(t, TRI_BIT_GAP);
      }
    ASSERT_EQ(left[0]->v[0], right[0]->v[0]);  // one vertex object
    // References keep the triangles readable after removal.
    for (auto* fan : {&left, &right})
      for (TopoTriangle* t : *fan) toptri_addref(t);
    ASSERT_EQ(thin_vertex_fans(ctx.tree, &ctx), 1);
    const std::vector<TopoTriangle*>& gone = c.right_removed ? right : left;
    const std::vector<TopoTriangle*>& kept = c.right_removed ? left : right;
    for (TopoTriangle* t : gone) {
      EXPECT_EQ(t->mark, 2);
      EXPECT_EQ(t->shell, -1);
    }
    for (TopoTriangle* t : kept) EXPECT_EQ(toptri_neighbour_count(t), 1);
    EXPECT_EQ(ctx.tri_count, 2u);
    for (auto* fan : {&left, &right})
      for (TopoTriangle* t : *fan) toptri_release(t);
  }
}

TEST_F(CleanupTest, SliverWithTheSmallestAngleGoesFirst) {
  // The right fan's longest edge at the origin belongs to its sliver; once
  // the sliver is gone the left fan has the longer edges and loses a
  // triangle. Then no flagged triangle has a linked neighbour: the pass ends.
  std::vector<TopoTriangle*> left = {add({0, 0, 0}, {-2, 0.5f, 0}, {-2, 0, 0}),
                                     add({0, 0, 0}, {-2, 0, 0}, {-2, -0.5f, 0})};
  TopoTriangle* sliver = add({0, 0, 0}, {1, 0, 0}, {3, 0.1f, 0});
  TopoTriangle* other = add({0, 0, 0}, {0.5f, -1, 0}, {1, 0, 0});
  build_topology();
  std::vector<TopoTriangle*> all = {left[0], left[1], sliver, other};
  for (TopoTriangle* t : all) {
    ASSERT_EQ(toptri_neighbour_count(t), 1);
    toptri_set_bit(t, TRI_BIT_GAP);
    toptri_addref(t);
  }
  ASSERT_EQ(thin_vertex_fans(ctx.tree, &ctx), 1);
  EXPECT_EQ(sliver->mark, 2);
  EXPECT_EQ(other->mark, 0);
  EXPECT_EQ((left[0]->mark == 2) + (left[1]->mark == 2), 1);
  EXPECT_EQ(ctx.tri_count, 2u);
  for (TopoTriangle* t : all) toptri_release(t);
}

TEST_F(CleanupTest, ClosedManifoldKeepsItsFans) {
  std::vector<TopoTriangle*> t = tetra();
  for (TopoTriangle* x : t) toptri_set_bit(x, TRI_BIT_GAP);
  ASSERT_EQ(thin_vertex_fans(ctx.tree, &ctx), 1);
  EXPECT_EQ(ctx.tri_count, 4u);
  for (TopoTriangle* x : t) EXPECT_EQ(toptri_neighbour_count(x), 3);
}

TEST_F(CleanupTest, LinksToMarkedTrianglesAreCut) {
  std::vector<TopoTriangle*> t = tetra();
  toptri_set_out_index(t[2], -999);
  ASSERT_EQ(unlink_marked_neighbours(&ctx), 1);
  EXPECT_EQ(toptri_neighbour_count(t[2]), 0);
  for (int i : {0, 1, 3}) {
    EXPECT_EQ(toptri_neighbour_count(t[i]), 2);
    for (TopoTriangle* n : t[i]->nb) EXPECT_NE(n, t[2]);
  }
  EXPECT_EQ(ctx.tri_count, 4u);
}

}  // namespace

}  // namespace mesh_cleanup_test
