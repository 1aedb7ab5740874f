#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mesh/mesh_context.h"
#include "mesh/pool.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/tests/thread_runs.h"
#include "mesh/tree_walk.h"
#include "mesh/triangles.h"

namespace mesh_tree_free_test {

namespace {

namespace fs = std::filesystem;

// The ids of the triangles whose records were released, in release order.
std::vector<int32_t> g_released;

int log_release(void* data, TriRecord* rec) {
  g_released.push_back(rec->topo ? rec->topo->id : -1);
  return trirec_release_topo(data, rec);
}

struct FreeRunCells {
  ~FreeRunCells() { tree_free_run_cells() = 65536; }
};

// What a tree's free left behind: the places (leaf by leaf in walk order,
// then in list order) of the cells the pool hands out again first, and the
// triangles released in order.
struct Freed {
  std::vector<std::size_t> places;
  std::vector<int32_t> released;
  bool operator==(const Freed&) const = default;
};

// Frees the tree of ctx (its records held by a list as well when held) with
// tree_free from `from` cells on, and takes back as many cells as it freed.
Freed free_tree(MeshContext* ctx, bool held, std::size_t from) {
  std::map<const TriCell*, std::size_t> place;
  tree_walk_leaves(ctx->tree, nullptr, 3, [&](TreeNode* leaf) {
    for (TriCell* c = leaf->tris; c; c = c->next) place.emplace(c, place.size());
    return true;
  });
  TriCell* hold = nullptr;
  if (held) {
    ++ctx->visit_stamp;
    EXPECT_EQ(tree_collect_all(ctx->tree, &hold, nullptr, ctx), 1);
  }
  g_released.clear();
  ctx->release_cb = log_release;
  tree_free_run_cells() = from;
  tree_free(ctx);
  ctx->tree = nullptr;
  Freed out;
  out.released = g_released;
  std::vector<TriCell*> again(place.size());
  again.resize(mesh_pool_take_run(POOL_CELL, again.size(), again.data()));
  for (const TriCell* c : again) {
    const auto it = place.find(c);
    out.places.push_back(it == place.end() ? SIZE_MAX : it->second);
  }
  mesh_pool_free_run(POOL_CELL, again.data(), again.size());
  trilist_free(&hold, ctx);
  mesh_context_free(ctx);
  return out;
}

// What a context's free left behind: the triangles released in order, and of
// the records a list still holds their stamps (from the context's stamp
// before), references and neighbour links.
struct ContextFreed {
  std::vector<int32_t> released;
  std::vector<uint32_t> stamps;
  std::vector<int32_t> refs;
  std::vector<std::array<std::size_t, 3>> links;  // places in the list, 0 none
  bool operator==(const ContextFreed&) const = default;
};

// Frees ctx with mesh_context_free from `from` cells on; its records held by
// a list as well when held, one link made one-sided when broken.
ContextFreed free_context(MeshContext* ctx, bool held, bool broken, std::size_t from) {
  TriCell* hold = nullptr;
  if (held) {
    ++ctx->visit_stamp;
    EXPECT_EQ(tree_collect_all(ctx->tree, &hold, nullptr, ctx), 1);
  }
  if (broken) {
    // The first linked triangle points at one that does not point back.
    TopoTriangle* t = nullptr;
    tree_walk_leaves(ctx->tree, nullptr, 3, [&](TreeNode* leaf) {
      for (TriCell* c = leaf->tris; c && !t; c = c->next)
        if (c->tri->topo && c->tri->topo->nb[0]) t = c->tri->topo;
      return !t;
    });
    EXPECT_NE(t, nullptr);
    if (t) {
      TopoTriangle* n = t->nb[0];
      for (TopoTriangle*& back : n->nb)
        if (back == t) back = nullptr;
    }
  }
  const uint32_t from_stamp = ctx->visit_stamp;
  g_released.clear();
  ctx->release_cb = log_release;
  tree_free_run_cells() = from;
  mesh_context_free(ctx);
  ContextFreed out;
  out.released = g_released;
  std::map<const TopoTriangle*, std::size_t> at;
  for (const TriCell* c = hold; c; c = c->next) at.emplace(c->tri->topo, at.size() + 1);
  for (const TriCell* c = hold; c; c = c->next) {
    out.stamps.push_back(c->tri->stamp - from_stamp);
    out.refs.push_back(c->tri->refs);
    std::array<std::size_t, 3> l{};
    for (int i = 0; i < 3; ++i)
      if (const TopoTriangle* n = c->tri->topo->nb[i]) l[static_cast<std::size_t>(i)] = at.count(n) ? at[n] : SIZE_MAX;
    out.links.push_back(l);
  }
  MeshContext* rest = mesh_context_new();
  trilist_free(&hold, rest);
  mesh_context_free(rest);
  return out;
}


}  // namespace

// A tree freed at once gives its cells back to the pool in the order its
// lists freed one after another give them (the pool hands the same places out
// again), and releases the records it held the last references of in the
// same order; with the records held elsewhere nothing is released. Shared
// models and a strip, one thread and eight.
TEST(TreeFree, AtOnceFreesAsListAfterList) {
  const fs::path dir = test_data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  FreeRunCells restore;
  const std::vector<std::string> models = {"openscad/example010.stl", "admesh/hourglass.stl",
                                           "assimp/stl/Wuson.stl", "openscad/GEB.stl", "strip"};
  for (const std::string& m : models) {
    const auto load = [&] {
      return m == "strip" ? linked_facets_context(hostile_facets("strip", 3000), false)
                          : load_stl_context(dir / m, false);
    };
    for (int threads : {1, 8})
      for (bool held : {false, true}) {
        SCOPED_TRACE(m + " threads " + std::to_string(threads) + (held ? " held" : ""));
        ThreadCap cap(threads);
        MeshContext* a = load();
        ASSERT_NE(a, nullptr);
        ASSERT_NE(a->tree, nullptr);
        const uint32_t tris = a->tri_count;
        const Freed one_by_one = free_tree(a, held, SIZE_MAX);
        MeshContext* b = load();
        ASSERT_NE(b, nullptr);
        const Freed at_once = free_tree(b, held, 0);
        EXPECT_TRUE(at_once == one_by_one);
        EXPECT_EQ(one_by_one.released.size(), held ? 0u : tris);
        EXPECT_FALSE(one_by_one.places.empty());
      }
  }
}

// The records of a list in order.
std::vector<const TriRecord*> listed(const TriCell* list) {
  std::vector<const TriRecord*> out;
  for (const TriCell* c = list; c; c = c->next) out.push_back(c->tri);
  return out;
}

// Taking the tree's cells lists the records as the collection does (order,
// count, stamp) and leaves each with the one reference of its list cell, as
// the collection's list after the tree's free. Shared models and a strip, one
// thread and eight.
TEST(TreeFree, TakeAllListsAsTheCollectionAfterTheFree) {
  const fs::path dir = test_data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  const std::vector<std::string> models = {"openscad/example010.stl", "admesh/hourglass.stl",
                                           "assimp/stl/Wuson.stl", "strip"};
  for (const std::string& m : models)
    for (int threads : {1, 8}) {
      SCOPED_TRACE(m + " threads " + std::to_string(threads));
      ThreadCap cap(threads);
      MeshContext* ctx = m == "strip" ? linked_facets_context(hostile_facets("strip", 3000), false)
                                      : load_stl_context(dir / m, false);
      ASSERT_NE(ctx, nullptr);
      ASSERT_NE(ctx->tree, nullptr);
      TriCell* collected = nullptr;
      int collected_count = 0;
      ++ctx->visit_stamp;
      ASSERT_EQ(tree_collect_all(ctx->tree, &collected, &collected_count, ctx), 1);
      TriCell* taken = nullptr;
      int taken_count = 0;
      // A fresh stamp: the collection's stamps are passed.
      ++ctx->visit_stamp;
      ASSERT_EQ(tree_take_all(ctx, &taken, &taken_count), 1);
      EXPECT_EQ(ctx->tree, nullptr);
      EXPECT_EQ(taken_count, collected_count);
      EXPECT_EQ(listed(taken), listed(collected));
      // Each record stamped by the take and held by the two lists alone.
      for (const TriCell* c = taken; c; c = c->next) {
        EXPECT_EQ(c->tri->stamp, ctx->visit_stamp);
        EXPECT_EQ(c->tri->refs, 2);
      }
      trilist_free(&collected, ctx);
      trilist_free(&taken, ctx);
      mesh_context_free(ctx);
    }
}

// A context freed with its cells gathered by the neighbour check's walk frees
// as one whose check and free walk apart (its cells then go back as
// AtOnceFreesAsListAfterList shows): the same releases in the same order,
// and the records others hold stamped, referenced and linked the same; a
// one-sided link is dropped either way. Shared models and a closed sphere,
// linked, one thread and eight.
TEST(TreeFree, ContextFreeOfTheCheckedWalkFreesAsApart) {
  const fs::path dir = test_data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  FreeRunCells restore;
  const std::vector<std::string> models = {"openscad/example010.stl", "admesh/hourglass.stl",
                                           "assimp/stl/Wuson.stl", "sphere"};
  for (const std::string& m : models) {
    const auto load = [&]() -> MeshContext* {
      if (m == "sphere") return linked_facets_context(closed_sphere(60, 120), false);
      MeshContext* ctx = load_stl_context(dir / m, false);
      int err = 0;
      if (ctx) {
        EXPECT_EQ(topo_build(ctx->tree, nullptr, ctx->run_state, &err, ctx), 1);
      }
      return ctx;
    };
    for (int threads : {1, 8})
      for (bool held : {false, true})
        for (bool broken : {false, true}) {
          SCOPED_TRACE(m + " threads " + std::to_string(threads) + (held ? " held" : "") +
                       (broken ? " broken" : ""));
          ThreadCap cap(threads);
          MeshContext* a = load();
          ASSERT_NE(a, nullptr);
          ASSERT_NE(a->tree, nullptr);
          const uint32_t tris = a->tri_count;
          const ContextFreed apart = free_context(a, held, broken, SIZE_MAX);
          MeshContext* b = load();
          ASSERT_NE(b, nullptr);
          const ContextFreed gathered = free_context(b, held, broken, 0);
          EXPECT_TRUE(gathered == apart);
          EXPECT_EQ(apart.released.size(), held ? 0u : tris);
          EXPECT_EQ(apart.stamps.size(), held ? tris : 0u);
          if (held) {
            EXPECT_EQ(apart.stamps.front(), 1u);
            std::size_t one_sided = 0;
            for (std::size_t i = 0; i < apart.links.size(); ++i)
              for (std::size_t n : apart.links[i]) {
                if (n == 0) continue;
                ASSERT_LE(n, apart.links.size());
                const auto& back = apart.links[n - 1];
                one_sided += std::find(back.begin(), back.end(), i + 1) == back.end();
              }
            EXPECT_EQ(one_sided, 0u);
          }
        }
  }
}

}  // namespace mesh_tree_free_test
