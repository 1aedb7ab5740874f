// The vertex-mark reset and the corner colour vectors.
#include "mesh/vertex_marks.h"

#include <gtest/gtest.h>

#include "mesh/tests/mesh_test_util.h"
#include "mesh/tree_walk.h"
#include "mesh/tricolour.h"

namespace mesh_vertex_marks_test {

namespace {

TEST(VertexMarks, ClearReachesEveryCornerOfEveryTriangle) {
  mesh_state_reset();
  MeshContext* ctx = linked_facets_context(
      {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {1, 0, 0, 1, 1, 0, 0, 1, 0}, {5, 5, 5, 6, 5, 5, 5, 6, 5}},
      false);
  int corners = 0;
  tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
    for (MeshVertex* v : r->topo->v) v->mark = 1, ++corners;
    return true;
  });
  EXPECT_EQ(corners, 9);
  mesh_clear_vertex_marks(ctx);
  int marked = 0;
  tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
    for (const MeshVertex* v : r->topo->v) marked += v->mark != 0;
    return true;
  });
  EXPECT_EQ(marked, 0);
  mesh_clear_vertex_marks(nullptr);
  mesh_context_free(ctx);
  mesh_kernel_state_reset();
}

TEST(CornerVectors, SetAndGetByCorner) {
  mesh_state_reset();
  TopoTriangle* t = nullptr;
  int err = 0;
  ASSERT_EQ(toptri_new(&t, &err), 1);
  const float a[3] = {1, 0, 0}, b[3] = {0, 51 / 255.0f, 0}, c[3] = {0, 0, 1};
  toptri_set_corner_vectors(t, a, b, c);
  float g[3][3];
  EXPECT_EQ(toptri_get_corner_vectors(t, g[0], g[1], g[2]), 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(g[0][i], a[i]);
    EXPECT_EQ(g[1][i], b[i]);
    EXPECT_EQ(g[2][i], c[i]);
  }
  toptri_release(toptri_addref(t));  // a new triangle holds no reference yet
  mesh_kernel_state_reset();
}

}  // namespace

}  // namespace mesh_vertex_marks_test
