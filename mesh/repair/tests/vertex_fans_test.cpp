#include "mesh/repair/vertex_fans.h"

#include <gtest/gtest.h>

#include <vector>

#include "mesh/repair/tests/face_fixture.h"

namespace mesh_repair_vertex_fans_test {

namespace {

class VertexFansTest : public FaceTest {
 protected:
  std::vector<VertexMarkEntry> records;

  VertexRecordTable table() { return {records.data(), records.size()}; }

  // Gives vertex v record number n + 1 with the group and flags.
  void record(MeshVertex* v, int32_t group, uint8_t flags = 0) {
    records.push_back(VertexMarkEntry{flags, group, nullptr});
    v->mark = static_cast<int32_t>(records.size());
  }
};

TEST_F(VertexFansTest, CornerGroups) {
  struct Case {
    int32_t g[3];
    bool share, one;
  } cases[] = {{{1, 1, 1}, true, true}, {{1, 2, 1}, true, false}, {{1, 2, 3}, false, false}};
  for (const Case& c : cases) {
    TopoTriangle* t = tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    records.clear();
    for (int k = 0; k < 3; ++k) record(t->v[k], c.g[k]);
    const VertexRecordTable tb = table();
    EXPECT_EQ(corners_share_group(t, &tb), c.share);
    EXPECT_EQ(corners_one_group(t, &tb), c.one);
    trilist_free(&list, &ctx);
  }
}

TEST_F(VertexFansTest, FlaggedCornersAreCollectedOnce) {
  TopoTriangle* a = tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  TopoTriangle* b = tri({5, 0, 0}, {6, 0, 0}, {5, 1, 0});
  TopoTriangle* c = tri({9, 0, 0}, {10, 0, 0}, {9, 1, 0});
  record(a->v[1], 1, 0x10);
  record(b->v[0], 2, 0x01);
  record(c->v[2], 3, 0x40);
  toptri_set_bit(c, TRI_BIT_LOADED);  // a loaded triangle is passed over
  build_tree();
  const VertexRecordTable tb = table();
  EXPECT_FALSE(tri_free_of_flagged(a, &tb));
  EXPECT_TRUE(tri_free_of_flagged(b, &tb));
  EXPECT_FALSE(tri_free_of_flagged(c, &tb));
  TriCell* out = nullptr;
  int n = 0, err = 0;
  ++ctx.visit_stamp;
  EXPECT_TRUE(tree_collect_flagged(ctx.tree, &tb, &out, &n, &err, &ctx));
  EXPECT_EQ(n, 1);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->tri->topo, a);
  EXPECT_TRUE(tree_collect_flagged(ctx.tree, &tb, &out, &n, &err, &ctx));
  EXPECT_EQ(n, 1);  // stamped in this pass
  trilist_free(&out, &ctx);
}

TEST_F(VertexFansTest, VertexGroupInItsTriangles) {
  TopoTriangle* t = tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  build_tree();
  record(t->v[0], 7);
  record(t->v[1], 7);
  record(t->v[2], 8);
  TriCell cell{t->rec, nullptr};
  VertexMarkEntry r{0, 7, &cell};
  const VertexRecordTable tb = table();
  EXPECT_TRUE(vertex_group_in_triangles(&r, &tb));
  r.group = 8;
  EXPECT_FALSE(vertex_group_in_triangles(&r, &tb));
  r.flags = 0x01;
  EXPECT_TRUE(vertex_group_in_triangles(&r, &tb));
}

TEST_F(VertexFansTest, NormalRangeAlongTheDirection) {
  TopoTriangle* up = tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  TopoTriangle* down = tri({0, 0, 0}, {-1, 0, 0}, {0, 1, 0});
  tri({0, 0, 0}, {1, 0, 0}, {2, 0, 0});  // degenerate: not counted
  build_tree();
  TriCell* all = nullptr;
  for (TopoTriangle* t : tris()) {
    TriCell* c = trilist_push(&all, 0, &ctx);
    c->tri = tri_addref(t->rec);
  }
  VertexOffsetRecord r{};
  r.a[2] = 0;
  r.b[2] = 3;
  ASSERT_TRUE(vertex_direction(&r));
  EXPECT_EQ(r.direction[2], 1.0f);
  r.tris = all;
  TriCell* negative = nullptr;
  bool ahead = true;
  int err = 0;
  ASSERT_TRUE(vertex_normal_range(&r, &negative, &ahead, &err, &ctx));
  EXPECT_FALSE(ahead);
  EXPECT_EQ(vertex_offset_min(&r), -1.0);
  EXPECT_EQ(vertex_offset_max(&r), 1.0);
  ASSERT_NE(negative, nullptr);
  EXPECT_EQ(negative->tri->topo, down);
  EXPECT_EQ(negative->next, nullptr);
  (void)up;
  trilist_free(&negative, &ctx);
  trilist_free(&all, &ctx);
  VertexOffsetRecord same{};
  EXPECT_FALSE(vertex_direction(&same));
}

TEST_F(VertexFansTest, ReplacedVertexMovesItsReferences) {
  MeshVertex* old_v = new_vertex({0, 0, 0});
  VertexOffsetRecord r{};
  r.vertex = vertex_addref(old_v);
  r.items.push_back(VertexOffsetItem{{vertex_addref(old_v), nullptr, nullptr}, vertex_addref(old_v)});
  vertex_addref(old_v);  // the caller's
  r.source[0] = 1;
  r.direction[1] = 1;
  int err = 0;
  ASSERT_TRUE(vertex_offset_copy(&r, 2.0, &err));
  ASSERT_NE(r.copy, nullptr);
  EXPECT_EQ(r.copy->x, 1.0f);
  EXPECT_EQ(r.copy->y, 2.0f);
  EXPECT_EQ(r.copy->refs, 1);
  EXPECT_TRUE(replace_vertex_refs(&r, old_v, r.copy));
  EXPECT_EQ(old_v->refs, 1);
  EXPECT_EQ(r.copy->refs, 4);
  EXPECT_EQ(r.vertex, r.copy);
  EXPECT_EQ(r.items[0].corners[0], r.copy);
  EXPECT_EQ(r.items[0].vertex, r.copy);
  vertex_release(old_v);
  for (int k = 0; k < 4; ++k) vertex_release(r.copy);
}

}  // namespace

}  // namespace mesh_repair_vertex_fans_test
