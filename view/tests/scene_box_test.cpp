#include <gtest/gtest.h>

#include <oneapi/tbb/global_control.h>

#include <cfloat>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "mesh/tree_walk.h"
#include "model/io/tests/group_contexts.h"
#include "model/model_list.h"
#include "model/ops/model_init.h"
#include "view/scene.h"

namespace view_scene_box_test {

namespace {

namespace fs = std::filesystem;

struct Restore {
  ~Restore() {
    tree_walk_parallel_cells() = 65536;
    free_loaded_models();
    model_block_init();
    view_panes_reset();
  }
};

}  // namespace

// A mesh group's pane fits the box of its triangles' corners as the list of
// all its triangles gives it, on all cores as on one, and the box takes one
// visit stamp, as that collection does.
TEST(SceneBox, AGroupFitsTheBoxOfItsCollectedTriangles) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  Restore restore;
  for (const char* m : {"openscad/LetterBlock.stl", "openscad/example010.stl", "assimp/stl/Wuson.stl",
                        "defects/logo-holes.stl"})
    for (std::size_t from : {std::size_t{0}, std::size_t{65536}})
      for (int threads : {1, 8}) {
        SCOPED_TRACE(std::string(m) + " threads " + std::to_string(threads));
        tbb::global_control cap(tbb::global_control::max_allowed_parallelism,
                                static_cast<std::size_t>(threads));
        tree_walk_parallel_cells() = from;
        free_loaded_models();
        model_block_init();
        view_panes_reset();
        ASSERT_TRUE(read_file_into_model(fs::path(data) / m));
        const std::vector<int32_t*> groups = icktxt_groups();
        ASSERT_EQ(groups.size(), 1u);
        MeshContext* ctx = context_of(groups[0]);
        ASSERT_NE(ctx, nullptr);
        double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
        TriCell* list = nullptr;
        ++ctx->visit_stamp;
        ASSERT_EQ(tree_collect_all(ctx->tree, &list, nullptr, ctx), 1);
        for (TriCell* c = list; c; c = c->next)
          if (c->tri && c->tri->topo)
            for (const MeshVertex* v : c->tri->topo->v) {
              const double p[3] = {v->x, v->y, v->z};
              for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], p[a]);
                hi[a] = std::max(hi[a], p[a]);
              }
            }
        trilist_free(&list, ctx);
        // The fit to a box walks the trees on its own.
        const uint32_t before_fit = ctx->visit_stamp;
        pane_fit_camera_to_box(0, lo, hi);
        const uint32_t fit_walks = ctx->visit_stamp - before_fit;
        const ViewPanes expected = view_panes();
        view_panes_reset();
        const uint32_t stamp = ctx->visit_stamp;
        ModelNode* node = model_node_for_entity(groups[0]);
        ASSERT_NE(node, nullptr);
        pane_fit_camera(0, node, 0);
        model_node_free(node);
        const ViewPanes& got = view_panes();
        EXPECT_EQ(got.camera[0].eye, expected.camera[0].eye);
        EXPECT_EQ(got.camera[0].target, expected.camera[0].target);
        EXPECT_EQ(got.half_extent[0], expected.half_extent[0]);
        EXPECT_EQ(got.depth_radius[0], expected.depth_radius[0]);
        EXPECT_EQ(ctx->visit_stamp, stamp + 1 + fit_walks);
      }
}

}  // namespace view_scene_box_test
