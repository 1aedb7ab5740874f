#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "mesh/mesh_context.h"
#include "mesh/pool.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/tests/thread_runs.h"
#include "mesh/triangles.h"

namespace mesh_tree_insert_test {

namespace {

namespace fs = std::filesystem;

struct Restore {
  unsigned split_min = tree_insert_split_min;
  bool by_leaves = tree_insert_by_leaves;
  ~Restore() {
    tree_insert_split_min = split_min;
    tree_insert_by_leaves = by_leaves;
  }
};

enum class Way { kOneByOne, kBatched, kByLeaves };

// A grid of side x side squares in the plane z = x / 4, two triangles each.
std::vector<std::array<float, 9>> grid_facets(int side) {
  std::vector<std::array<float, 9>> f;
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j) {
      const auto x = static_cast<float>(i), y = static_cast<float>(j);
      f.push_back({x, y, x / 4, x + 1, y, (x + 1) / 4, x + 1, y + 1, (x + 1) / 4});
      f.push_back({x, y, x / 4, x + 1, y + 1, (x + 1) / 4, x, y + 1, x / 4});
    }
  return f;
}

// Names the objects a test takes from the pools before the insertion and
// gives back in a mixed order, so that the insertion's takes come from them.
struct PoolNames {
  std::map<const void*, std::string> names;
  void seed(MeshPoolKind kind, const char* prefix, int n) {
    std::vector<void*> objs;
    for (int i = 0; i < n; ++i) {
      objs.push_back(mesh_pool_alloc(kind));
      ASSERT_NE(objs.back(), nullptr);
      names[objs.back()] = prefix + std::to_string(i);
    }
    for (int i = 0; i < n; ++i) mesh_pool_free(kind, objs[static_cast<std::size_t>(i * 7 % n)]);
  }
  std::string of(const void* p) const {
    const auto it = names.find(p);
    return it == names.end() ? "-" : it->second;
  }
};

// Everything an insertion leaves: the tree (boxes, split marks, counts, the
// records in each leaf's list order) and its counts, the objects each node
// and cell is, the new records' ids, references and boxes, the cells left
// over, and the next objects the pools hand out.
// With deepest, the tree is at its deepest first (no insertion deepens it);
// with twice, every 5000th record is listed a second time, in a cell of its
// own at the end.
std::string inserted(const fs::path& file, const std::vector<std::array<float, 9>>* facets, Way way,
                     int threads, bool deepest, bool twice = false) {
  ThreadCap cap(threads);
  MeshContext* ctx = facets ? linked_facets_context(*facets, false) : load_stl_context(file, false);
  EXPECT_NE(ctx, nullptr);
  if (!ctx || !ctx->tree) return "no tree";
  if (deepest) ctx->depth_limit = 16;
  // The new records: each triangle of the tree cut in two at its first
  // edge's middle (as a texture cut makes them), every 97th a point.
  std::vector<TriRecord*> old;
  ++ctx->visit_stamp;
  TriCell* held = nullptr;
  EXPECT_EQ(tree_collect_all(ctx->tree, &held, nullptr, ctx), 1);
  for (TriCell* c = held; c; c = c->next) old.push_back(c->tri);
  TriCell* list = nullptr;
  int err = 0;
  std::size_t made = 0;
  for (TriRecord* r : old) {
    float v[9];
    for (int k = 0; k < 3; ++k) std::memcpy(v + 3 * k, vertex_point(r->topo->v[k]), 3 * sizeof(float));
    float m[3];
    for (int k = 0; k < 3; ++k) m[k] = (v[k] + v[3 + k]) * 0.5f;
    float a[9] = {v[0], v[1], v[2], m[0], m[1], m[2], v[6], v[7], v[8]};
    float b[9] = {m[0], m[1], m[2], v[3], v[4], v[5], v[6], v[7], v[8]};
    if (++made % 97 == 0)
      for (int k = 3; k < 9; ++k) a[k] = a[k % 3];
    push_corner_tri(a, false, &list, &err, ctx);
    push_corner_tri(b, false, &list, &err, ctx);
  }
  std::vector<TriCell*> cells;
  for (TriCell* c = std::exchange(list, nullptr); c; c = c->next) {
    toptri_box(c->tri->topo, c->tri->box);
    cells.push_back(c);
  }
  if (twice)
    for (std::size_t i = 0, n = cells.size(); i < n; i += 5000) {
      auto* d = static_cast<TriCell*>(mesh_pool_alloc(POOL_CELL));
      d->tri = tri_addref(cells[i]->tri);
      d->next = nullptr;
      cells.push_back(d);
    }
  PoolNames pools;
  for (std::size_t i = 0; i < cells.size(); ++i) pools.names[cells[i]] = "c" + std::to_string(i);
  pools.seed(POOL_CELL, "f", 3000);
  pools.seed(POOL_NODE, "n", 300);
  std::vector<TriRecord*> recs;
  for (TriCell* c : cells) recs.push_back(c->tri);
  if (way == Way::kOneByOne) {
    for (TriCell*& c : cells) {
      tri_assign_id(c->tri, 1, ctx);
      EXPECT_EQ(tree_insert_cell(&c, nullptr, ctx), 1);
    }
  } else {
    tree_insert_split_min = 1;
    tree_insert_by_leaves = way == Way::kByLeaves;
    EXPECT_EQ(tree_insert_cells(cells.data(), cells.size(), CellIds::kForce, ctx), 1);
  }
  std::string w;
  for (int64_t x : tree_words(ctx)) w += std::to_string(x) + " ";
  w += "\nobjects";
  std::vector<const TreeNode*> stack{ctx->tree};
  while (!stack.empty()) {
    const TreeNode* n = stack.back();
    stack.pop_back();
    w += " " + pools.of(n);
    if (n->left) {
      stack.push_back(n->right);
      stack.push_back(n->left);
    }
    for (const TriCell* c = n->tris; c; c = c->next) w += " " + pools.of(c);
  }
  w += "\nrecords";
  char buf[32];
  for (const TriRecord* r : recs) {
    w += " " + std::to_string(r->topo->id) + "/" + std::to_string(r->refs);
    for (float f : r->box) {
      std::snprintf(buf, sizeof buf, " %a", static_cast<double>(f));
      w += buf;
    }
  }
  w += "\nleft";
  for (TriCell* c : cells)
    if (c) w += " " + pools.of(c);
  for (MeshPoolKind kind : {POOL_CELL, POOL_NODE}) {
    w += "\nnext";
    std::vector<void*> next;
    for (int i = 0; i < 40; ++i) {
      next.push_back(mesh_pool_alloc(kind));
      w += " " + pools.of(next.back());
    }
    for (std::size_t i = next.size(); i-- > 0;) mesh_pool_free(kind, next[i]);
  }
  for (TriCell* c : cells) tricell_free(c, ctx);
  trilist_free(&held, ctx);
  mesh_context_free(ctx);
  return w;
}

}  // namespace

// New records over a tree's triangles inserted leaf by leaf on all cores end
// as inserted one by one and as batched on one core: the same tree shape,
// every leaf's records in the same order, the same objects from the pools in
// the same places, the same ids, references, boxes and counts, the same cells
// left over (the points refused) and the same pool order after. Shared
// models, a strip and a grid (more than one batch), as built and at their
// deepest, one thread and eight.
TEST(TreeInsert, ByLeavesEndsAsOneByOne) {
  const fs::path dir = test_data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  Restore restore;
  const std::vector<std::string> models = {"openscad/example010.stl", "admesh/hourglass.stl",
                                           "assimp/stl/Wuson.stl", "openscad/GEB.stl", "strip", "grid"};
  const auto strip = hostile_facets("strip", 3000);
  const auto grid = grid_facets(200);
  for (const std::string& m : models) {
    const std::vector<std::array<float, 9>>* facets = m == "strip" ? &strip : m == "grid" ? &grid : nullptr;
    for (bool deepest : {false, true}) {
      SCOPED_TRACE(m + (deepest ? " deepest" : ""));
      const std::string one_by_one = inserted(dir / m, facets, Way::kOneByOne, 1, deepest);
      ASSERT_NE(one_by_one.find("\nleft c"), std::string::npos);  // refused points keep their cells
      EXPECT_EQ(inserted(dir / m, facets, Way::kBatched, 1, deepest), one_by_one);
      const unsigned long long before = tree_insert_leaf_batches;
      for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(inserted(dir / m, facets, Way::kByLeaves, threads, deepest), one_by_one);
      }
      // Trees that would deepen, and splits the cell budget refuses (the
      // strip's and GEB's), go one by one.
      if (deepest && m != "strip" && m != "openscad/GEB.stl") {
        EXPECT_GE(tree_insert_leaf_batches - before, m == "grid" ? 4u : 2u);
      }
    }
  }
}

// Records listed twice in one batch (their forced ids then given one by one)
// end as inserted one by one too.
TEST(TreeInsert, ByLeavesWithRecordsListedTwiceEndsAsOneByOne) {
  Restore restore;
  const auto grid = grid_facets(200);
  for (bool deepest : {false, true}) {
    SCOPED_TRACE(deepest ? "deepest" : "as built");
    const std::string one_by_one = inserted({}, &grid, Way::kOneByOne, 1, deepest, true);
    for (int threads : {1, 8}) {
      SCOPED_TRACE(threads);
      EXPECT_EQ(inserted({}, &grid, Way::kByLeaves, threads, deepest, true), one_by_one);
    }
  }
}

}  // namespace mesh_tree_insert_test
