#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <vector>

#include "mesh/mesh_context.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/tests/thread_runs.h"
#include "mesh/tree_walk.h"
#include "mesh/triangles.h"

namespace mesh_tree_walk_test {

namespace {

namespace fs = std::filesystem;

// The records of the walk in place, in its order.
std::vector<TriRecord*> walk_in_place(MeshContext* ctx) {
  std::vector<TriRecord*> out;
  tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
    out.push_back(r);
    return true;
  });
  return out;
}

// Whether every record of the tree holds the context's visit stamp.
bool all_stamped(MeshContext* ctx) {
  bool all = true;
  tree_walk_leaves(ctx->tree, nullptr, 3, [&](TreeNode* leaf) {
    for (TriCell* c = leaf->tris; c; c = c->next)
      if (c->tri && c->tri->stamp != ctx->visit_stamp) all = false;
    return true;
  });
  return all;
}

// Whether no record of the tree holds a stamp past the context's.
bool none_past(MeshContext* ctx) {
  bool none = true;
  tree_walk_leaves(ctx->tree, nullptr, 3, [&](TreeNode* leaf) {
    for (TriCell* c = leaf->tris; c; c = c->next)
      if (c->tri && c->tri->stamp > ctx->visit_stamp) none = false;
    return true;
  });
  return none;
}

struct WalkCells {
  std::size_t cells;
  ~WalkCells() { tree_walk_parallel_cells() = 65536; }
};

// Run by run joined, the walk on all cores hands over the records of the walk
// in place in its order, each once, and leaves no stamp past the context's;
// the walk in no order meets the same records and stamps them all. One
// thread and eight, every tree on all cores, and the shared models' trees at
// their own size.
TEST(TreeWalk, RunsJoinedGiveTheWalkInPlace) {
  const fs::path dir = test_data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  const char* models[] = {"openscad/example010.stl", "openscad/logo.stl", "openscad/GEB.stl",
                          "admesh/hourglass.stl", "assimp/stl/Wuson.stl",
                          "openscad/surface_image.stl"};
  WalkCells restore{0};
  for (const char* m : models) {
    MeshContext* ctx = load_stl_context(dir / m, false);
    ASSERT_NE(ctx, nullptr) << m;
    ASSERT_NE(ctx->tree, nullptr) << m;
    const std::vector<TriRecord*> in_place = walk_in_place(ctx);
    std::vector<TriRecord*> sorted = in_place;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) << m;
    for (std::size_t from : {std::size_t{0}, std::size_t{65536}})
      for (int threads : {1, 8}) {
        ThreadCap cap(threads);
        tree_walk_parallel_cells() = from;
        std::vector<std::vector<TriRecord*>> runs(kWalkRuns);
        tree_walk_records_runs<bool>(
            ctx->tree, ctx, [](const TriRecord*, bool*) { return true; },
            [&](std::size_t k, TriRecord* r, bool) {
              EXPECT_LT(k, kWalkRuns);
              runs[k].push_back(r);
            });
        std::vector<TriRecord*> joined;
        for (const auto& run : runs) joined.insert(joined.end(), run.begin(), run.end());
        EXPECT_TRUE(joined == in_place) << m << " threads " << threads << " from " << from;
        EXPECT_TRUE(none_past(ctx)) << m;
        // Only the records that give a value are taken, with their values.
        std::vector<std::vector<int32_t>> ids(kWalkRuns);
        tree_walk_records_runs<int32_t>(
            ctx->tree, ctx,
            [](const TriRecord* r, int32_t* id) {
              *id = r->topo->id;
              return *id % 3 != 0;
            },
            [&](std::size_t k, TriRecord*, int32_t id) { ids[k].push_back(id); });
        std::vector<int32_t> joined_ids, wanted_ids;
        for (const auto& run : ids) joined_ids.insert(joined_ids.end(), run.begin(), run.end());
        for (const TriRecord* r : in_place)
          if (r->topo->id % 3 != 0) wanted_ids.push_back(r->topo->id);
        EXPECT_TRUE(joined_ids == wanted_ids) << m << " threads " << threads << " from " << from;
        EXPECT_TRUE(none_past(ctx)) << m;
        std::vector<TriRecord*> met;
        std::mutex lock;
        tree_walk_records_unordered(ctx->tree, ctx, [&](TriRecord* r) {
          std::lock_guard<std::mutex> hold(lock);
          met.push_back(r);
        });
        std::sort(met.begin(), met.end());
        met.erase(std::unique(met.begin(), met.end()), met.end());
        EXPECT_TRUE(met == sorted) << m << " threads " << threads;
        EXPECT_TRUE(all_stamped(ctx)) << m;
        // A walk in place after them sees every record again.
        EXPECT_TRUE(walk_in_place(ctx) == in_place) << m;
      }
    mesh_context_free(ctx);
  }
}

}  // namespace

}  // namespace mesh_tree_walk_test
