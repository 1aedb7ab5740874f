#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "mesh/mesh_context.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/tests/thread_runs.h"
#include "mesh/tree_cells.h"
#include "mesh/tree_walk.h"
#include "mesh/triangles.h"

namespace mesh_tree_walk_test {

namespace {

namespace fs = std::filesystem;

// A list's cells, in list order.
std::vector<TriCell*> cells_of(TriCell* l) {
  std::vector<TriCell*> out;
  for (; l; l = l->next) out.push_back(l);
  return out;
}

// A list's cells with their records, in list order.
std::vector<std::pair<const TriCell*, const TriRecord*>> listed(const TriCell* l) {
  std::vector<std::pair<const TriCell*, const TriRecord*>> out;
  for (; l; l = l->next) out.emplace_back(l, l->tri);
  return out;
}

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

// The model's context when it has a tree, else null.
MeshContext* model_with_tree(const fs::path& file) {
  MeshContext* ctx = load_stl_context(file, false);
  if (ctx && !ctx->tree) {
    mesh_context_free(ctx);
    ctx = nullptr;
  }
  return ctx;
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
    MeshContext* ctx = model_with_tree(dir / m);
    ASSERT_NE(ctx, nullptr) << m;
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


// A set's cells collected on all cores: the list of tree_collect_set, of the
// same cells from the pool (each list given back before the next), its
// cells in list order, and no stamp past the context's. Sets of every third
// triangle, all of one model, and none; one thread, four and eight.
TEST(TreeWalk, SetCellsOnAllCoresAreThoseCollectedInPlace) {
  const fs::path dir = test_data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  const char* models[] = {"openscad/GEB.stl", "assimp/stl/Wuson.stl", "openscad/surface_image.stl"};
  WalkCells restore{0};
  for (const char* m : models) {
    MeshContext* ctx = model_with_tree(dir / m);
    ASSERT_NE(ctx, nullptr) << m;
    const std::vector<TriRecord*> in_place = walk_in_place(ctx);
    for (TriRecord* r : in_place) toptri_set_set_id(r->topo, 1 + r->topo->id % 3);
    for (int32_t set : {1, 2, 3, 9})
      for (std::size_t from : {std::size_t{0}, std::size_t{65536}})
        for (int threads : {1, 4, 8}) {
          SCOPED_TRACE(std::string(m) + " set " + std::to_string(set) + " threads " + std::to_string(threads) +
                       " from " + std::to_string(from));
          ThreadCap cap(threads);
          tree_walk_parallel_cells() = from;
          TriCell* one = nullptr;
          int one_count = 0, err = 0;
          ++ctx->visit_stamp;
          ASSERT_EQ(tree_collect_set(ctx->tree, set, &one, &one_count, &err, ctx), 1);
          const auto wanted = listed(one);
          std::vector<int32_t> refs;
          for (const TriCell* c = one; c; c = c->next) refs.push_back(c->tri->refs);
          trilist_free(&one, ctx);
          TriCell* all = nullptr;
          std::vector<TriCell*> cells;
          int count = 0;
          ++ctx->visit_stamp;
          ASSERT_EQ(tree_collect_set_cells(ctx->tree, set, &all, &cells, &count, &err, ctx), 1);
          EXPECT_EQ(err, 0);
          EXPECT_EQ(count, one_count);
          EXPECT_TRUE(listed(all) == wanted);
          EXPECT_TRUE(cells == cells_of(all));
          std::vector<int32_t> refs_after;
          for (const TriCell* c : cells) refs_after.push_back(c->tri->refs);
          EXPECT_TRUE(refs_after == refs);
          EXPECT_TRUE(none_past(ctx));
          trilist_free(&all, ctx);
          if (set == 9) {
            EXPECT_TRUE(wanted.empty());
          }
        }
    mesh_context_free(ctx);
  }
}

// A set's cells in a box collected by the walk of the whole tree when no
// leaf outside the box holds one: the list of tree_collect_set_in_box, of
// the same cells from the pool, its cells in list order. Sets of the lower
// triangles and of every third, under their own box, a box cutting them
// and one missing them; the walk on all cores on and off; one thread, four
// and eight.
TEST(TreeWalk, SetCellsInABoxAreThoseCollectedInPlace) {
  const fs::path dir = test_data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  WalkCells restore{0};
  tree_walk_parallel_cells() = 0;
  const bool kept_apart = tree_collect_box_apart;
  for (const char* m : {"openscad/GEB.stl", "assimp/stl/Wuson.stl"}) {
    MeshContext* ctx = model_with_tree(dir / m);
    ASSERT_NE(ctx, nullptr) << m;
    const std::vector<TriRecord*> in_place = walk_in_place(ctx);
    const float* tb = ctx->tree->box;
    const float mid = (tb[1] + tb[4]) / 2;
    for (TriRecord* r : in_place) toptri_set_set_id(r->topo, r->box[4] < mid ? 1 : 2 + r->topo->id % 3);
    for (int32_t set : {1, 2}) {
      float own[6] = {3e38f, 3e38f, 3e38f, -3e38f, -3e38f, -3e38f};
      for (TriRecord* r : in_place)
        if (toptri_set_id(r->topo) == set)
          for (int k = 0; k < 3; ++k) own[k] = std::min(own[k], r->box[k]), own[k + 3] = std::max(own[k + 3], r->box[k + 3]);
      float cut[6], none[6];
      std::copy(own, own + 6, cut);
      cut[4] = (own[1] + own[4]) / 2;
      std::copy(own, own + 6, none);
      none[0] = none[3] = tb[3] + 1;
      for (const float* box : {own, cut, none})
        for (bool apart : {false, true})
          for (int threads : {1, 4, 8}) {
            SCOPED_TRACE(std::string(m) + " set " + std::to_string(set) + " box " +
                         (box == own ? "own" : box == cut ? "cut" : "none") + (apart ? " apart" : "") +
                         " threads " + std::to_string(threads));
            ThreadCap cap(threads);
            TriCell* one = nullptr;
            int one_count = 0, err = 0;
            ++ctx->visit_stamp;
            ASSERT_EQ(tree_collect_set_in_box(ctx->tree, set, box, &one, &one_count, &err, ctx), 1);
            const auto wanted = listed(one);
            trilist_free(&one, ctx);
            tree_collect_box_apart = apart;
            TriCell* all = nullptr;
            std::vector<TriCell*> cells;
            int count = 0;
            ++ctx->visit_stamp;
            ASSERT_EQ(tree_collect_set_in_box_cells(ctx->tree, set, box, &all, &cells, &count, &err, ctx), 1);
            tree_collect_box_apart = kept_apart;
            EXPECT_EQ(err, 0);
            EXPECT_EQ(count, one_count);
            EXPECT_TRUE(listed(all) == wanted);
            EXPECT_TRUE(cells == cells_of(all));
            EXPECT_TRUE(none_past(ctx));
            trilist_free(&all, ctx);
            if (box == none) {
              EXPECT_TRUE(wanted.empty());
            }
            if (box == own) {
              EXPECT_FALSE(wanted.empty());
            }
          }
    }
    mesh_context_free(ctx);
  }
}

// The cells of the leaves a walk reaches, in its order, each record numbered
// where the walk first meets it, on one thread and eight: shared models and a
// fan of triangles on one edge (every record in many leaves), whole and under
// a box; records without a triangle are left out but counted in the places.
TEST(TreeWalk, TreeCellsListTheLeavesInWalkOrder) {
  const fs::path dir = test_data_dir();
  std::vector<MeshContext*> contexts;
  std::vector<std::array<float, 9>> fan;
  for (int i = 0; i < 3000; ++i) {
    const float a = static_cast<float>(2.0 * 3.14159265358979 * i / 3000);
    fan.push_back({0, 0, 0, 1, 0, 0, 0.5f, std::cos(a), std::sin(a)});
  }
  contexts.push_back(linked_facets_context(fan, false));
  if (!dir.empty()) {
    for (const char* m : {"openscad/example010.stl", "admesh/hourglass.stl"})
      contexts.push_back(load_stl_context(dir / m, false));
  }
  for (MeshContext* ctx : contexts) {
    ASSERT_NE(ctx, nullptr);
    ASSERT_NE(ctx->tree, nullptr);
    // One record loses its triangle: no cell, yet its place counts.
    TriRecord* dropped = nullptr;
    tree_walk_leaves(ctx->tree, nullptr, 3, [&](TreeNode* n) {
      if (n->tris && n->tris->next && n->tris->next->tri) dropped = n->tris->next->tri;
      return !dropped;
    });
    ASSERT_NE(dropped, nullptr);
    TopoTriangle* const hidden = dropped->topo;
    dropped->topo = nullptr;
    float half[6];
    std::copy(ctx->tree->box, ctx->tree->box + 6, half);
    half[3] = 0.5f * (half[0] + half[3]);
    for (const float* box : {static_cast<const float*>(nullptr), static_cast<const float*>(half)}) {
      TreeCells want;
      std::map<TriRecord*, uint32_t> number;
      tree_walk_leaves(ctx->tree, box, 3, [&](TreeNode* n) {
        const auto leaf = static_cast<uint32_t>(want.leaves.size());
        want.leaves.push_back(n);
        uint32_t place = 0;
        for (TriCell* c = n->tris; c; c = c->next, ++place) {
          if (!c->tri || !c->tri->topo) continue;
          const auto [it, added] = number.emplace(c->tri, static_cast<uint32_t>(want.recs.size()));
          if (added) want.recs.push_back(c->tri);
          want.cells.push_back(TreeCells::Cell{it->second, leaf, place});
        }
        return true;
      });
      std::vector<uint32_t> want_first, want_leaves;
      for (uint32_t r = 0; r < want.recs.size(); ++r) {
        want_first.push_back(static_cast<uint32_t>(want_leaves.size()));
        for (const TreeCells::Cell& c : want.cells)
          if (c.rec == r) want_leaves.push_back(c.leaf);
      }
      want_first.push_back(static_cast<uint32_t>(want_leaves.size()));
      if (!box) {
        EXPECT_TRUE(want.recs == walk_in_place(ctx));
      }
      for (int threads : {1, 8}) {
        ThreadCap cap(threads);
        TreeCells got;
        tree_cells_collect(ctx->tree, box, 0, got);
        EXPECT_TRUE(got.leaves == want.leaves) << threads;
        EXPECT_TRUE(got.recs == want.recs) << threads;
        ASSERT_EQ(got.cells.size(), want.cells.size()) << threads;
        for (std::size_t k = 0; k < got.cells.size(); ++k) {
          EXPECT_EQ(got.cells[k].rec, want.cells[k].rec) << k;
          EXPECT_EQ(got.cells[k].leaf, want.cells[k].leaf) << k;
          EXPECT_EQ(got.cells[k].place, want.cells[k].place) << k;
        }
        std::vector<uint32_t> first, leaves;
        got.leaves_by_record(first, leaves);
        EXPECT_TRUE(first == want_first && leaves == want_leaves) << threads;
        if (!box && ctx == contexts.front()) {
          EXPECT_GT(got.leaves.size(), 8u);  // the fan's records are in many leaves
          EXPECT_GT(got.cells.size(), 3 * got.recs.size());
        }
      }
    }
    dropped->topo = hidden;
    mesh_context_free(ctx);
  }
}

}  // namespace

}  // namespace mesh_tree_walk_test
