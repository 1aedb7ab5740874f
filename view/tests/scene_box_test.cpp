#include <gtest/gtest.h>

#include <oneapi/tbb/global_control.h>

#include <cfloat>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "mesh/tree_walk.h"
#include "model/io/tests/group_contexts.h"
#include "model/model_list.h"
#include "model/ops/model_init.h"
#include "view/object_display.h"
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

// Every pane's camera, extents and transforms the same.
void expect_panes_equal(const ViewPanes& got, const ViewPanes& expected) {
  for (int p = 0; p < 5; ++p) {
    SCOPED_TRACE("pane " + std::to_string(p));
    EXPECT_EQ(got.camera[p].eye, expected.camera[p].eye);
    EXPECT_EQ(got.camera[p].target, expected.camera[p].target);
    EXPECT_EQ(got.half_extent[p], expected.half_extent[p]);
    EXPECT_EQ(got.depth_radius[p], expected.depth_radius[p]);
    EXPECT_EQ(got.world_to_window[p], expected.world_to_window[p]);
    EXPECT_EQ(got.window_to_world[p], expected.window_to_world[p]);
  }
}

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

// Fitting every pane finds the box once: each pane's camera and transforms as
// a fit of each pane in turn leaves them, for the whole scene and for a group,
// with a group hidden and with an object of a group hidden, on all cores as on
// one; the records' visit stamps stand to their context's as after those fits.
TEST(SceneBox, AllPanesFitAsEachPaneInTurn) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  Restore restore;
  // Each pane looking from its own side, fitted as it stands.
  auto start_cameras = [] {
    view_panes_reset();
    set_pane_viewports(800, 600);
    for (int p = 0; p < 5; ++p) {
      PaneCamera& c = view_panes().camera[p];
      c.eye = {1.0 + p, -2.0 + 0.5 * p, 3.0 - p};
      c.target = {0.25 * p, 0.0, -0.5};
    }
  };
  // Each record's stamp behind its context's.
  auto stamps_behind = [](const std::vector<int32_t*>& groups) {
    std::vector<int64_t> out;
    for (int32_t* g : groups) {
      MeshContext* ctx = context_of(g);
      tree_walk_leaves(ctx->tree, nullptr, 3, [&](TreeNode* n) {
        for (TriCell* c = n->tris; c; c = c->next)
          if (c->tri) out.push_back(int64_t{ctx->visit_stamp} - int64_t{c->tri->stamp});
        return true;
      });
    }
    return out;
  };
  enum Hide { kNone, kGroup, kObject };
  for (Hide hide : {kNone, kGroup, kObject})
    for (bool whole : {true, false})
      for (int threads : {1, 8}) {
        SCOPED_TRACE("hide " + std::to_string(hide) + (whole ? " scene" : " group") + " threads " +
                     std::to_string(threads));
        tbb::global_control cap(tbb::global_control::max_allowed_parallelism,
                                static_cast<std::size_t>(threads));
        tree_walk_parallel_cells() = 0;
        free_loaded_models();
        model_block_init();
        ASSERT_TRUE(read_file_into_model(fs::path(data) / "openscad/example010.stl"));
        ASSERT_TRUE(read_file_into_model(fs::path(data) / "assimp/stl/Wuson.stl"));
        const std::vector<int32_t*> groups = icktxt_groups();
        ASSERT_EQ(groups.size(), 2u);
        if (hide == kGroup) entity_set_draw_flags(groups[1], 0, DRAW_SHADED);
        if (hide == kObject) {
          int32_t* object = nullptr;
          rec_for_each_child(groups[1], [&](int32_t* o) {
            if (rec_subtype(o) == ICSURF) object = o;
            return object == nullptr;
          });
          ASSERT_NE(object, nullptr);
          entity_set_draw_flags(object, 0, DRAW_SHADED);
        }
        ModelNode* node = whole ? nullptr : model_node_for_entity(groups[1]);
        ASSERT_TRUE(whole || node);
        start_cameras();
        for (int p = 0; p < 5; ++p) pane_fit_camera(p, node, 1);
        const ViewPanes expected = view_panes();
        const std::vector<int64_t> expected_stamps = stamps_behind(groups);
        start_cameras();
        view_fit_all_panes(node, 1);
        const ViewPanes& got = view_panes();
        expect_panes_equal(got, expected);
        EXPECT_EQ(stamps_behind(groups), expected_stamps);
        if (node) model_node_free(node);
      }
}

// A fit of the scene whose groups are all drawn walks each group whole: every
// pane as the walk that asks each triangle's object fits it, with an object
// hidden too (that group keeps the asking walk), on all cores as on one, in
// place and in runs; no record's visit stamp ends past its context's.
TEST(SceneBox, WholeDrawnGroupsFitAsTheWalkThatAsksEachObject) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  Restore restore;
  struct SwitchBack {
    ~SwitchBack() { scene_fit_whole_drawn_groups = true; }
  } switch_back;
  const std::vector<std::vector<const char*>> cases = {
      {"openscad/example010.stl", "assimp/stl/Wuson.stl"},
      {"openscad/LetterBlock.stl"},
      {"defects/logo-holes.stl", "openscad/example010.stl"}};
  for (const std::vector<const char*>& files : cases)
    for (bool hide_object : {false, true})
      for (std::size_t from : {std::size_t{0}, std::size_t{65536}})
        for (int threads : {1, 8}) {
          SCOPED_TRACE(std::string(files[0]) + (hide_object ? " object hidden" : "") + " from " +
                       std::to_string(from) + " threads " + std::to_string(threads));
          tbb::global_control cap(tbb::global_control::max_allowed_parallelism,
                                  static_cast<std::size_t>(threads));
          tree_walk_parallel_cells() = from;
          free_loaded_models();
          model_block_init();
          for (const char* f : files) ASSERT_TRUE(read_file_into_model(fs::path(data) / f));
          const std::vector<int32_t*> groups = icktxt_groups();
          ASSERT_EQ(groups.size(), files.size());
          if (hide_object) {
            int32_t* object = nullptr;
            rec_for_each_child(groups.back(), [&](int32_t* o) {
              if (rec_subtype(o) == ICSURF) object = o;
              return object == nullptr;
            });
            if (object) entity_set_draw_flags(object, 0, DRAW_SHADED);
          }
          auto fit = [](bool whole) {
            scene_fit_whole_drawn_groups = whole;
            view_panes_reset();
            set_pane_viewports(800, 600);
            view_fit_all_panes(nullptr, 1);
            return view_panes();
          };
          const ViewPanes expected = fit(false);
          const ViewPanes got = fit(true);
          expect_panes_equal(got, expected);
          for (int32_t* g : groups) {
            MeshContext* ctx = context_of(g);
            bool past = false;
            tree_walk_leaves(ctx->tree, nullptr, 3, [&](TreeNode* n) {
              for (TriCell* c = n->tris; c; c = c->next)
                if (c->tri && c->tri->stamp > ctx->visit_stamp) past = true;
              return true;
            });
            EXPECT_FALSE(past);
          }
        }
}

}  // namespace view_scene_box_test
