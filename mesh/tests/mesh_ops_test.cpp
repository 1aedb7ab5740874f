#include <gtest/gtest.h>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/core_state.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_init.h"
#include "mesh/mesh_ops.h"
#include "mesh/triangles.h"
#include "mesh/vecbox.h"

namespace mesh_mesh_ops_test {

namespace {

// A main model with one ICKTXT group holding a context of three triangles (two
// in set 5, one in set 6) and an ICSURF object for set 5.
class MeshOps : public ::testing::Test {
 protected:
  MeshContext* ctx = nullptr;
  int32_t* group = nullptr;
  int32_t* part = nullptr;

  void SetUp() override {
    model_block_init();
    std::vector<int32_t> g(200, 0), o(200, 0);
    init_record(g.data(), NODE, ICKTXT);
    init_record(o.data(), NODE, ICSURF);
    set_record_word34(o.data(), 5);
    group = lastinsert(model_buffer, model_buffer, g.data());
    part = lastinsert(group, model_buffer, o.data());
    group = find_parent_record(part, model_buffer);

    ctx = mesh_context_new();
    ASSERT_NE(ctx, nullptr);
    TriCell* list = nullptr;
    const float corners[3][9] = {{0, 0, 0, 1, 0, 0, 0, 1, 0},
                                 {1, 0, 0, 2, 0, 0, 1, 3, 0},
                                 {5, 5, 5, 6, 5, 5, 5, 6, 5}};
    const int32_t sets[3] = {5, 5, 6};
    float box[6];
    box_init_empty(box);
    for (int i = 0; i < 3; ++i) {
      TopoTriangle* t = nullptr;
      int err = 0;
      ASSERT_EQ(toptri_new(&t, &err), 1);
      for (int k = 0; k < 3; ++k) {
        t->v[k]->x = corners[i][3 * k];
        t->v[k]->y = corners[i][3 * k + 1];
        t->v[k]->z = corners[i][3 * k + 2];
      }
      toptri_set_set_id(t, sets[i]);
      TriCell* cell = trilist_push_topo(t, nullptr, &list, &err, ctx);
      ASSERT_NE(cell, nullptr);
      toptri_box(t, cell->tri->box);
      for (int a = 0; a < 3; ++a) {
        box[a] = std::min(box[a], cell->tri->box[a]);
        box[a + 3] = std::max(box[a + 3], cell->tri->box[a + 3]);
      }
    }
    int err = 0;
    ASSERT_EQ(mesh_tree_build(list, 3, box, &err, ctx), 1);
    trilist_free(&list, ctx);
    set_record_word26_ptr(group, mesh_context_handle(ctx));
  }

  void TearDown() override {
    if (mesh_context_from_handle(get_record_word26_ptr(group)) == ctx) mesh_context_free(ctx);
    core_state_reset();
  }
};

TEST_F(MeshOps, PartBoundsComeFromTheGroupsContext) {
  float lo[3], hi[3];
  ASSERT_EQ(mesh_subobject_bounds(part, lo, hi), 1);
  EXPECT_FLOAT_EQ(lo[0], 0);
  EXPECT_FLOAT_EQ(hi[0], 2);
  EXPECT_FLOAT_EQ(hi[1], 3);
  EXPECT_EQ(mesh_subobject_bounds(group, lo, hi), 0);
}

TEST_F(MeshOps, ReleasingAPartRemovesItsTrianglesAndTheGroupFreesItsContext) {
  ASSERT_EQ(ctx->tri_count, 3u);
  EXPECT_EQ(release_mesh_topology(part), 1);
  EXPECT_EQ(ctx->tri_count, 1u);
  EXPECT_EQ(get_record_word34(part), 0);
  const int32_t handle = get_record_word26_ptr(group);
  EXPECT_EQ(release_mesh_topology(group), 1);
  EXPECT_EQ(get_record_word26_ptr(group), 0);
  EXPECT_EQ(mesh_context_from_handle(handle), nullptr);
}

TEST_F(MeshOps, PartWithoutContextAnswersZero) {
  set_record_word26_ptr(group, 0);
  EXPECT_EQ(release_mesh_topology(part), 0);
  mesh_context_free(ctx);
}

TEST_F(MeshOps, PartOutsideTheMainModelIsLeftAlone) {
  std::vector<int32_t> copy(part, part + rec_totlen(part));
  EXPECT_EQ(release_mesh_topology(copy.data()), 1);
  EXPECT_EQ(ctx->tri_count, 3u);
}

// The core reaches the mesh kernel through the hooks mesh_init installs.
TEST_F(MeshOps, DeletingAPartInTheCoreReleasesItsTriangles) {
  float lo[3], hi[3];
  EXPECT_EQ(core_hooks().mesh_subobject_bounds(part, lo, hi), 0);  // not installed yet
  mesh_init();
  EXPECT_EQ(core_hooks().mesh_subobject_bounds(part, lo, hi), 1);
  ASSERT_EQ(delete_record(part, model_buffer), 1);
  EXPECT_EQ(ctx->tri_count, 1u);
}

}  // namespace

}  // namespace mesh_mesh_ops_test
