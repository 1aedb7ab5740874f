#include "mesh/repair/refine_marked.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "mesh/shells.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/topology.h"
#include "mesh/triquery.h"

namespace mesh_repair_refine_marked_test {

namespace {

class RefineMarkedTest : public MeshTest {
 protected:
  TriCell* list = nullptr;
  RepairRunState rs{};
  TopoTriangle* a = nullptr;  // (0,0) (2,0) (2,2)
  TopoTriangle* b = nullptr;  // (0,0) (2,2) (0,2)

  void TearDown() override {
    trilist_free(&list, &ctx);
    if (a) toptri_release(a);
    if (b) toptri_release(b);
    trilist_free(&rs.edge_error_tris, &ctx);
    edge_errors_free(&rs.edge_errors, &ctx);
    MeshTest::TearDown();
  }

  // The square of two linked triangles; mark bit 31 on the chosen ones.
  void square(bool mark_a, bool mark_b) {
    point_tolerance = 1e-5f;
    a = toptri_addref(push_tri(&list, {0, 0, 0}, {2, 0, 0}, {2, 2, 0})->topo);
    b = toptri_addref(push_tri(&list, {0, 0, 0}, {2, 2, 0}, {0, 2, 0})->topo);
    for (TopoTriangle* t : {a, b}) toptri_compute_normal(t);
    if (mark_a) toptri_set_bit(a, TRI_BIT_GAP);
    if (mark_b) toptri_set_bit(b, TRI_BIT_GAP);
    float box[6] = {-1, -1, -1, 3, 3, 1};
    int err = 0;
    ASSERT_EQ(mesh_tree_build(list, 2, box, &err, &ctx), 1);
    trilist_free(&list, &ctx);
    ASSERT_EQ(topo_build(ctx.tree, nullptr, &rs, &err, &ctx), 1);
    ASSERT_NE(a->nb[2], nullptr);
  }

  static double area(const TopoTriangle* t) {
    const float* p = vertex_point(t->v[0]);
    const float* q = vertex_point(t->v[1]);
    const float* r = vertex_point(t->v[2]);
    return ((double(q[0]) - p[0]) * (double(r[1]) - p[1]) -
            (double(q[1]) - p[1]) * (double(r[0]) - p[0])) /
           2;
  }

  // Refines and answers the triangles of the tree afterwards.
  std::vector<TopoTriangle*> refine(const double* target, int kind = 2) {
    int err = 0;
    int32_t n = 0;
    EXPECT_EQ(mesh_refine_triangles(&n, target, kind, nullptr, &err, &ctx), 1);
    EXPECT_EQ(err, 0);
    return tree_triangles();
  }
};

TEST_F(RefineMarkedTest, WithoutATargetHalfTheMeanEdgeIsUsed) {
  const double mean = (2 + 2 + 2 * std::sqrt(2.0)) / 3;
  square(true, false);
  const std::size_t by_default = refine(nullptr).size();
  tree_free(&ctx);
  ctx.tree = nullptr;
  toptri_release(a);
  toptri_release(b);
  square(true, false);
  const double half = mean / 2;
  EXPECT_EQ(refine(&half).size(), by_default);
  tree_free(&ctx);
  ctx.tree = nullptr;
  toptri_release(a);
  toptri_release(b);
  square(true, false);
  EXPECT_LT(refine(&mean).size(), by_default);
}

TEST_F(RefineMarkedTest, MarkedNeighboursAreBothSubdividedAndUnlinked) {
  square(true, true);
  const double target = 0.5;
  const std::vector<TopoTriangle*> tris = refine(&target);
  EXPECT_GT(tris.size(), 8u);
  double sum = 0;
  for (TopoTriangle* t : tris) {
    EXPECT_NE(t, a);
    EXPECT_NE(t, b);
    // No fan: every triangle comes from a marked parent.
    EXPECT_TRUE(toptri_bit(t, TRI_BIT_GAP));
    sum += area(t);
  }
  EXPECT_NEAR(sum, 4.0, 1e-5);
  EXPECT_EQ(a->nb[2], nullptr);
  EXPECT_EQ(b->nb[0], nullptr);
  EXPECT_FALSE(toptri_bit(a, TRI_BIT_GAP));
}

TEST_F(RefineMarkedTest, UnmarkedNeighbourIsSplitIntoAFan) {
  square(true, false);
  const double target = 0.5;
  const std::vector<TopoTriangle*> tris = refine(&target);
  int fan = 0;
  double sum = 0;
  const float apex[3] = {0, 2, 0};
  for (TopoTriangle* t : tris) {
    sum += area(t);
    if (toptri_bit(t, TRI_BIT_GAP)) continue;
    ++fan;
    int k = -1;
    EXPECT_EQ(toptri_corner_near_point(apex, t, &k), 1);
  }
  // The diagonal of length 2.83 in pieces of at most 0.5.
  EXPECT_EQ(fan, 6);
  EXPECT_NEAR(sum, 4.0, 1e-5);
  EXPECT_EQ(b->nb[0], nullptr);
}

TEST_F(RefineMarkedTest, ShortEdgesLeaveOneCopyAndTheNeighbourAlone) {
  square(true, false);
  const double target = 10;
  const std::vector<TopoTriangle*> tris = refine(&target);
  ASSERT_EQ(tris.size(), 2u);
  bool kept_b = false;
  for (TopoTriangle* t : tris) kept_b = kept_b || t == b;
  EXPECT_TRUE(kept_b);
  EXPECT_EQ(std::find(tris.begin(), tris.end(), a), tris.end());
}

TEST_F(RefineMarkedTest, MeanEdgeLeavesOutTheExtremesOfMoreThanTenEdges) {
  point_tolerance = 1e-5f;
  // Three triangles (9 edges): plain mean; four (12 edges): without the
  // longest and the shortest.
  TriCell* tris = nullptr;
  push_tri(&tris, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  push_tri(&tris, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  push_tri(&tris, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  const double d = std::sqrt(2.0);
  EXPECT_NEAR(mean_edge_length(tris), (2 + d) / 3, 1e-9);
  push_tri(&tris, {0, 0, 0}, {100, 0, 0}, {0, 0.5f, 0});
  const double big = std::sqrt(100.0 * 100 + 0.25);
  EXPECT_NEAR(mean_edge_length(tris), (3 * (2 + d) + 100 + big + 0.5 - big - 0.5) / 10, 1e-6);
  trilist_free(&tris, &ctx);
}

}  // namespace

}  // namespace mesh_repair_refine_marked_test
