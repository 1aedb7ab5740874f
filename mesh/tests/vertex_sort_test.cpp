#include "mesh/vertex_sort.h"

#include <gtest/gtest.h>

#include <vector>

#include "mesh/tests/mesh_test_util.h"

namespace mesh_vertex_sort_test {

namespace {

class VertexSortTest : public MeshTest {
 protected:
  std::vector<TopoTriangle*> tris;
  void TearDown() override {
    for (TopoTriangle* t : tris) toptri_release(t);
    MeshTest::TearDown();
  }
  TopoTriangle* tri(Pt a, Pt b, Pt c) {
    tris.push_back(toptri_addref(make_tri(a, b, c)));
    return tris.back();
  }
};

TEST_F(VertexSortTest, OrdersAndRanks) {
  TopoTriangle* t = tri({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  CornerRef refs[3] = {{t, 0, 0, nullptr}, {t, 0, 1, nullptr}, {t, 0, 2, nullptr}};
  CornerRef* p[3] = {&refs[0], &refs[1], &refs[2]};
  struct Case {
    void (*sort)(CornerRef**, std::size_t);
    int ranks[3];  // of corners 0, 1, 2
  } cases[] = {
      // x order: (0,0,1) < (0,1,0) < (1,0,0)
      {sort_corners_xyz, {3, 2, 1}},
      // y, z, x: (1,0,0) has y 0 z 0 first, then (0,0,1), then (0,1,0)
      {sort_corners_yzx, {1, 3, 2}},
      // z, x, y: (0,1,0) first, then (1,0,0), then (0,0,1)
      {sort_corners_zxy, {2, 1, 3}},
  };
  for (const Case& c : cases) {
    c.sort(p, 3);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(refs[k].rank, c.ranks[k]) << k;
  }
}

TEST_F(VertexSortTest, EqualCornersAndEdges) {
  TopoTriangle* a = tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  TopoTriangle* b = tri({1, 0, 0}, {0, 0, 0}, {0, 0, 1});
  CornerRef a0{a, 0, 0, nullptr}, a1{a, 0, 1, nullptr}, b0{b, 0, 0, nullptr}, b1{b, 0, 1, nullptr};
  // Different vertex records at the same coordinates compare equal.
  EXPECT_EQ(compare_corners_xyz(&a0, &b1), 0);
  EXPECT_EQ(compare_corners_xyz(&a1, &b0), 0);
  EXPECT_EQ(compare_corners_xyz(&a0, &a1), -1);
  // The same record compares equal even when moved in between.
  CornerRef a0again{a, 0, 0, nullptr};
  EXPECT_EQ(compare_corners_xyz(&a0, &a0again), 0);
  // Edge a0->a1 against b1->b0 (the same edge), and against a0->a2.
  a0.partner = &a1;
  b1.partner = &b0;
  CornerRef a2{a, 0, 2, nullptr};
  CornerRef a0b{a, 0, 0, &a2};
  EXPECT_EQ(compare_edges(&a0, &b1), 0);
  EXPECT_EQ(compare_edges(&a0b, &a0), -1);
  CornerRef* e[3] = {&a0, &a0b, &b1};
  sort_edges(e, 3);
  EXPECT_EQ(a0b.rank, 1);
}

}  // namespace

}  // namespace mesh_vertex_sort_test
