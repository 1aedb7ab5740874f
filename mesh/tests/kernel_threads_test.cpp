// The kernel's stages on shared models give the same mesh with one thread and
// with eight; the spatial tree keeps its leaves on ordinary meshes and stays
// small on coincident triangles.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "mesh/errors.h"
#include "mesh/mesh_context.h"
#include "mesh/pool.h"
#include "mesh/shells.h"
#include "mesh/stl_stream.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/tests/thread_runs.h"
#include "mesh/tolerance.h"
#include "mesh/topology.h"
#include "mesh/tree_build.h"
#include "mesh/trilist_io.h"
#include "mesh/vecbox.h"
#include "mesh/weld.h"

namespace mesh_kernel_threads_test {

namespace fs = std::filesystem;

namespace {

// Everything the stages decide about one mesh, in triangle id order.
struct Snapshot {
  std::vector<int64_t> words;
  std::map<std::string, int64_t> counts;
  bool operator==(const Snapshot&) const = default;
};

// One model through read, tree, weld, match, check and shells, as meshbench
// runs them.
class KernelRun {
 public:
  explicit KernelRun(const fs::path& path) {
    mesh_kernel_state_reset();
    tolerance_state_reset();
    ctx_ = mesh_context_new();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!ctx_ || !f) {
      if (f) std::fclose(f);
      return;
    }
    StlStream* s = stl_reader(f);
    int err = 0, count = 0;
    read_ok_ = trilist_read_stl(&list_, box_, INT32_MAX, &count, s, nullptr, &err, ctx_) != 0;
    stl_stream_close(s);
    std::fclose(f);
    count_ = static_cast<uint32_t>(count);
    if (count_ > 0)
      set_size_tolerance(std::max({box_[3] - box_[0], box_[4] - box_[1], box_[5] - box_[2]}));
  }
  ~KernelRun() {
    shells_free(&shells_, ctx_);
    trilist_free(&list_, ctx_);
    mesh_context_free(ctx_);
    mesh_kernel_state_reset();
    tolerance_state_reset();
  }

  bool read_ok() const { return read_ok_ && ctx_; }
  uint32_t count() const { return count_; }
  MeshContext* ctx() { return ctx_; }
  const TriCell* list() const { return list_; }

  bool tree() {
    int err = 0;
    return mesh_tree_build(list_, count_, box_, &err, ctx_) != 0;
  }
  // The tree built from the list's own cells.
  bool tree_consume() {
    int err = 0;
    return mesh_tree_build_consume(&list_, count_, box_, &err, ctx_) != 0 && list_ == nullptr;
  }
  bool weld() {
    int err = 0;
    return topo_prepare_vertices(ctx_->tree, nullptr, ctx_->run_state, &err, ctx_) != 0;
  }
  bool match() {
    int err = 0, n = 0;
    TriCell* list = nullptr;
    const bool ok = tree_collect_filtered(ctx_->tree, &list, &n, ctx_->run_state, ctx_) &&
                    edges_match_exact(list, n, 1, ctx_) &&
                    topo_search_neighbours(ctx_->tree, ctx_->run_state, &err, ctx_);
    trilist_free(&list, ctx_);
    return ok;
  }
  // The topology build in one call; tol 0 welds exactly.
  bool build(float tol) {
    int err = 0;
    return topo_build(ctx_->tree, tol > 0.0f ? &tol : nullptr, ctx_->run_state, &err, ctx_) != 0;
  }
  // Its steps on collection lists: weld, degenerate removal, matching,
  // degenerate removal and neighbour search.
  bool build_on_lists(float tol) {
    TreeNode* root = ctx_->tree;
    RepairRunState* rs = ctx_->run_state;
    int err = 0, n = 0;
    TriCell* list = nullptr;
    bool ok = tree_collect_filtered(root, &list, &n, rs, ctx_) &&
              topo_merge_vertices(list, n, tol > 0.0f ? &tol : nullptr, &err, ctx_);
    trilist_free(&list, ctx_);
    ok = ok && topo_remove_degenerate(root, rs, &err, ctx_) &&
         tree_collect_filtered(root, &list, &n, rs, ctx_) && edges_match_exact(list, n, 1, ctx_);
    trilist_free(&list, ctx_);
    return ok && topo_remove_degenerate(root, rs, &err, ctx_) && topo_search_neighbours(root, rs, &err, ctx_);
  }
  // The same steps in one call, without a list.
  bool link_exact() {
    int err = 0;
    return topo_link_exact(ctx_->tree, ctx_->run_state, &err, ctx_) != 0;
  }
  bool check(MeshPairErrorCounts* c) {
    int err = 0;
    return mesh_count_pair_errors(ctx_, c, &err) != 0;
  }
  bool shells() {
    int err = 0;
    return shells_build(0, &shells_, &err, ctx_) != 0;
  }
  int shell_count() const { return shells_.count; }

  // Triangles of the tree by id.
  std::vector<TopoTriangle*> triangles() {
    std::vector<TopoTriangle*> out;
    TriCell* list = nullptr;
    int n = 0;
    ++ctx_->visit_stamp;
    if (tree_collect_all(ctx_->tree, &list, &n, ctx_))
      for (TriCell* c = list; c; c = c->next)
        if (c->tri && c->tri->topo) out.push_back(c->tri->topo);
    trilist_free(&list, ctx_);
    std::sort(out.begin(), out.end(),
              [](const TopoTriangle* a, const TopoTriangle* b) { return a->id < b->id; });
    return out;
  }

 private:
  MeshContext* ctx_ = nullptr;
  TriCell* list_ = nullptr;
  float box_[6] = {};
  uint32_t count_ = 0;
  bool read_ok_ = false;
  ShellArray shells_ = {};
};

// Runs every stage with at most `threads` threads, link(k) welding and
// matching, and records the outcome.
template <class Link>
Snapshot run_stages_with(const fs::path& path, int threads, Link&& link) {
  ThreadCap cap(threads);
  Snapshot s;
  KernelRun k(path);
  EXPECT_TRUE(k.read_ok()) << path;
  if (!k.read_ok()) return s;
  s.counts["triangles"] = k.count();
  if (k.count() == 0) return s;
  EXPECT_TRUE(k.tree() && link(k)) << path;
  MeshPairErrorCounts c;
  EXPECT_TRUE(k.check(&c)) << path;
  EXPECT_TRUE(k.shells()) << path;
  s.counts["duplicates"] = static_cast<int64_t>(c.duplicates);
  s.counts["overlapping"] = static_cast<int64_t>(c.overlapping);
  s.counts["intersecting"] = static_cast<int64_t>(c.intersecting);
  s.counts["shells"] = k.shell_count();
  std::unordered_map<const MeshVertex*, int64_t> number;
  int64_t open = 0;
  for (TopoTriangle* t : k.triangles()) {
    s.words.push_back(t->id);
    for (const MeshVertex* v : t->v) {
      auto [it, fresh] = number.emplace(v, static_cast<int64_t>(number.size()));
      s.words.push_back(it->second);
    }
    for (const TopoTriangle* n : t->nb) {
      s.words.push_back(n ? n->id : 0);
      open += n == nullptr;
    }
    uint64_t status = 0;
    std::memcpy(&status, t->status, sizeof status);
    s.words.push_back(static_cast<int64_t>(status));
    s.words.push_back(t->shell);
  }
  s.counts["vertices"] = static_cast<int64_t>(number.size());
  s.counts["open_edge_sides"] = open;
  return s;
}

Snapshot run_stages(const fs::path& path, int threads, bool one_step_match = false) {
  return run_stages_with(path, threads, [&](KernelRun& k) {
    return k.weld() && (one_step_match ? k.link_exact() : k.match());
  });
}

// A hash of every leaf: its box and its triangle ids in list order.
struct TreeShape {
  uint64_t hash = 1469598103934665603ull;
  uint64_t leaves = 0;
  uint64_t cells = 0;
  void add(uint64_t w) {
    for (int i = 0; i < 8; ++i) {
      hash ^= (w >> (8 * i)) & 0xff;
      hash *= 1099511628211ull;
    }
  }
  void walk(const TreeNode* n) {
    if (n->left) {
      walk(n->left);
      walk(n->right);
      return;
    }
    ++leaves;
    for (float f : n->box) {
      uint32_t b = 0;
      std::memcpy(&b, &f, sizeof b);
      add(b);
    }
    for (const TriCell* c = n->tris; c; c = c->next) {
      ++cells;
      add(static_cast<uint64_t>(c->tri->topo->id));
    }
    add(0xffffffffull);
  }
};

}  // namespace

TEST(KernelThreads, SharedModelsGiveTheSameMeshWithOneAndEightThreads) {
  const fs::path dir = test_data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  const char* models[] = {"openscad/example010.stl", "openscad/logo.stl", "defects/logo-dups.stl",
                          "defects/example010-overlap.stl", "admesh/hourglass-nearby-bad.stl",
                          "assimp/stl/Wuson.stl"};
  for (const char* m : models) {
    const Snapshot one = run_stages(dir / m, 1);
    const Snapshot eight = run_stages(dir / m, 8);
    EXPECT_FALSE(one.words.empty()) << m;
    EXPECT_EQ(one.counts, eight.counts) << m;
    EXPECT_TRUE(one.words == eight.words) << m << ": the meshes differ";
  }
  expect_pools_empty();
}

// Matching in one step without a list links exactly as the list steps do.
TEST(KernelThreads, OneStepMatchingLinksAsTheListSteps) {
  const fs::path dir = test_data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  const char* models[] = {"openscad/example010.stl", "defects/logo-dups.stl",
                          "defects/example010-overlap.stl", "admesh/hourglass-nearby-bad.stl",
                          "assimp/stl/Wuson.stl"};
  for (const char* m : models) {
    const Snapshot steps = run_stages(dir / m, 8);
    const Snapshot one = run_stages(dir / m, 8, true);
    EXPECT_FALSE(one.words.empty()) << m;
    EXPECT_EQ(steps.counts, one.counts) << m;
    EXPECT_TRUE(steps.words == one.words) << m << ": the meshes differ";
  }
  expect_pools_empty();
}

// Exact matching on all cores links as the one-thread matching does, small
// meshes included, and the same with one thread as with eight.
TEST(KernelThreads, ParallelMatchingLinksAsTheSequentialMatching) {
  const fs::path dir = test_data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  const char* models[] = {"openscad/example010.stl", "openscad/logo.stl", "defects/logo-dups.stl",
                          "defects/example010-overlap.stl", "admesh/hourglass-nearby-bad.stl",
                          "assimp/stl/Wuson.stl", "openscad/GEB.stl"};
  for (const char* m : models) {
    for (bool one_step : {false, true}) {
      topo_parallel_match_from(SIZE_MAX);
      const Snapshot sequential = run_stages(dir / m, 8, one_step);
      topo_parallel_match_from(0);
      const Snapshot parallel = run_stages(dir / m, 8, one_step);
      const Snapshot one_thread = run_stages(dir / m, 1, one_step);
      topology_state_reset();
      EXPECT_FALSE(parallel.words.empty()) << m;
      EXPECT_EQ(sequential.counts, parallel.counts) << m;
      EXPECT_TRUE(sequential.words == parallel.words) << m << ": the meshes differ";
      EXPECT_TRUE(one_thread.words == parallel.words) << m << ": one thread differs";
    }
  }
  expect_pools_empty();
}

// The topology build welds and links as its steps on collection lists do,
// the sequential matching there, with an exact weld and a tolerance.
TEST(KernelThreads, TopologyBuildLinksAsItsListSteps) {
  const fs::path dir = test_data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  const char* models[] = {"openscad/example010.stl", "defects/logo-dups.stl",
                          "defects/example010-overlap.stl", "admesh/hourglass-nearby-bad.stl",
                          "openscad/GEB.stl", "assimp/stl/sphereWithHole.stl"};
  for (const char* m : models) {
    for (float tol : {0.0f, 0.001f, 0.05f}) {
      topo_parallel_match_from(SIZE_MAX);
      const Snapshot lists = run_stages_with(dir / m, 8, [&](KernelRun& k) { return k.build_on_lists(tol); });
      topo_parallel_match_from(0);
      const Snapshot built = run_stages_with(dir / m, 8, [&](KernelRun& k) { return k.build(tol); });
      const Snapshot one_thread = run_stages_with(dir / m, 1, [&](KernelRun& k) { return k.build(tol); });
      topology_state_reset();
      EXPECT_FALSE(built.words.empty()) << m;
      EXPECT_EQ(lists.counts, built.counts) << m << " tolerance " << tol;
      EXPECT_TRUE(lists.words == built.words) << m << " tolerance " << tol << ": the meshes differ";
      EXPECT_TRUE(one_thread.words == built.words) << m << " tolerance " << tol << ": one thread differs";
    }
  }
  expect_pools_empty();
}

// Every shared model: the counts meshbench prints agree for 1 and 8 threads.
TEST(KernelThreads, EveryModelCountsTheSameWithOneAndEightThreads) {
  const fs::path dir = test_data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  int models = 0;
  for (const fs::path& p : stl_models(dir)) {
    const Snapshot one = run_stages(p, 1);
    const Snapshot eight = run_stages(p, 8);
    EXPECT_EQ(one.counts, eight.counts) << p;
    ++models;
  }
  EXPECT_GT(models, 20);
  expect_pools_empty();
}

// The tree's leaves on ordinary meshes: box and triangles of every leaf, as
// the tree has always built them.
TEST(KernelThreads, TreeLeavesOfSharedModelsStayAsBuilt) {
  const fs::path dir = test_data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  struct Case {
    const char* model;
    uint64_t leaves, cells, hash;
  };
  const Case cases[] = {
      {"openscad/example010.stl", 344, 17541, 0x8ebf0c4e7d4f715eull},
      {"openscad/logo.stl", 224, 13144, 0xa5a102b39bea47acull},
      {"openscad/GEB.stl", 170, 13440, 0xf45e8c54b4cb1719ull},
      {"openscad/CSG.stl", 120, 5626, 0x66dcee8072808bb9ull},
      {"admesh/hourglass.stl", 112, 4383, 0xf184e986a6f979a5ull},
      {"assimp/stl/Wuson.stl", 106, 6081, 0x61ea2294655dc95aull},
      {"defects/logo-dups.stl", 224, 13153, 0x52909a162c765375ull},
      {"openscad/surface_image.stl", 191, 11969, 0xeb032bbd430473b2ull},
  };
  for (const Case& c : cases) {
    KernelRun k(dir / c.model);
    ASSERT_TRUE(k.read_ok() && k.tree()) << c.model;
    TreeShape shape;
    shape.walk(k.ctx()->tree);
    EXPECT_EQ(shape.leaves, c.leaves) << c.model;
    EXPECT_EQ(shape.cells, c.cells) << c.model;
    EXPECT_EQ(shape.hash, c.hash) << c.model;
  }
}

// The tree built on all cores is the one-by-one build's, node by node, from
// the list's cells or from new ones, with one thread and with eight.
TEST(KernelTree, ParallelBuildGivesTheOneByOneTree) {
  const fs::path dir = test_data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  const char* models[] = {"openscad/example010.stl", "openscad/logo.stl", "openscad/GEB.stl",
                          "admesh/hourglass.stl", "defects/logo-dups.stl",
                          "assimp/stl/Wuson.stl", "openscad/surface_image.stl"};
  auto build = [&](const char* m, std::size_t from, bool consume, int threads) {
    ThreadCap cap(threads);
    tree_parallel_build_from(from);
    KernelRun k(dir / m);
    EXPECT_TRUE(k.read_ok()) << m;
    EXPECT_TRUE(consume ? k.tree_consume() : k.tree()) << m;
    tree_build_state_reset();
    return tree_words(k.ctx());
  };
  for (const char* m : models) {
    for (bool consume : {false, true}) {
      const std::vector<int64_t> one_by_one = build(m, SIZE_MAX, consume, 8);
      EXPECT_TRUE(build(m, 0, consume, 8) == one_by_one) << m << " consume " << consume;
      EXPECT_TRUE(build(m, 0, consume, 1) == one_by_one) << m << " consume " << consume;
    }
  }
  expect_pools_empty();
}

namespace {

// A binary STL in the temporary folder of n facets, facet(i, v) filling
// facet i's normal and corners (12 floats).
template <typename Facet>
fs::path write_facets(const char* name, uint32_t n, Facet facet) {
  // The process id keeps runs side by side apart.
  const fs::path p = fs::temp_directory_path() / (std::to_string(::getpid()) + "_" + name);
  std::FILE* f = std::fopen(p.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  char header[80] = {};
  std::fwrite(header, 1, sizeof header, f);
  std::fwrite(&n, 4, 1, f);
  for (uint32_t i = 0; i < n; ++i) {
    float v[12];
    facet(i, v);
    const uint16_t attr = 0;
    std::fwrite(v, sizeof v, 1, f);
    std::fwrite(&attr, sizeof attr, 1, f);
  }
  std::fclose(f);
  return p;
}

// A binary STL of n copies of one triangle, shifted by i * step along x.
fs::path write_copies(const char* name, uint32_t n, float step) {
  return write_facets(name, n, [step](uint32_t i, float* v) {
    const float dx = step * static_cast<float>(i);
    const float t[12] = {0, 0, 1, dx, 0, 0, 1 + dx, 0, 0, dx, 1, 0};
    std::copy(t, t + 12, v);
  });
}

TreeShape shape_of(KernelRun& k) {
  TreeShape s;
  s.walk(k.ctx()->tree);
  return s;
}

}  // namespace

// Coincident and nearly coincident triangles (the depth growing, splits found
// useless, the cell budget) and a row of separate ones: the tree built on all
// cores is the one-by-one build's.
TEST(KernelTree, ParallelBuildOfCrowdedTrianglesGivesTheOneByOneTree) {
  struct Case {
    const char* name;
    uint32_t count;
    float step;
  };
  const Case cases[] = {{"rv_par_identical.stl", 3000, 0.0f},
                        {"rv_par_near.stl", 3000, 1e-5f},
                        {"rv_par_row.stl", 20000, 0.5f}};
  for (const Case& c : cases) {
    const fs::path p = write_copies(c.name, c.count, c.step);
    for (bool consume : {false, true}) {
      auto build = [&](std::size_t from) {
        tree_parallel_build_from(from);
        KernelRun k(p);
        EXPECT_TRUE(k.read_ok() && (consume ? k.tree_consume() : k.tree())) << c.name;
        tree_build_state_reset();
        return tree_words(k.ctx());
      };
      EXPECT_TRUE(build(0) == build(SIZE_MAX)) << c.name << " consume " << consume;
    }
    fs::remove(p);
  }
  // A row, then a pile of identical triangles late in the list: the depth
  // limit grows in the part replayed apart.
  const fs::path p = write_facets("rv_par_row_pile.stl", 40000, [](uint32_t i, float* v) {
    const float dx = i < 30000 ? 0.5f * static_cast<float>(i) : 7.0f;
    const float t[12] = {0, 0, 1, dx, 0, 0, 1 + dx, 0, 0, dx, 1, 0};
    std::copy(t, t + 12, v);
  });
  for (bool consume : {false, true}) {
    auto build = [&](std::size_t from) {
      tree_parallel_build_from(from);
      KernelRun k(p);
      EXPECT_TRUE(k.read_ok() && (consume ? k.tree_consume() : k.tree()));
      tree_build_state_reset();
      return tree_words(k.ctx());
    };
    const std::vector<int64_t> one_by_one = build(SIZE_MAX);
    EXPECT_GT(one_by_one[5], 7) << "the depth limit grew";
    EXPECT_TRUE(build(0) == one_by_one) << "row and pile, consume " << consume;
  }
  fs::remove(p);
  expect_pools_empty();
}

// Identical triangles stay in one leaf, weld to three vertices and are all
// reported as duplicates.
TEST(KernelTree, IdenticalTrianglesStayInOneLeafAndAreDuplicates) {
  constexpr uint32_t kCount = 2000;
  const fs::path p = write_copies("rv_identical_triangles.stl", kCount, 0.0f);
  {
    KernelRun k(p);
    ASSERT_TRUE(k.read_ok());
    ASSERT_EQ(k.count(), kCount);
    ASSERT_TRUE(k.tree());
    const TreeShape s = shape_of(k);
    EXPECT_EQ(s.cells, kCount);
    EXPECT_EQ(s.leaves, 1u);
    ASSERT_TRUE(k.weld() && k.match());
    MeshPairErrorCounts c;
    ASSERT_TRUE(k.check(&c));
    EXPECT_EQ(c.duplicates, kCount);
    std::vector<TopoTriangle*> tris = k.triangles();
    ASSERT_EQ(tris.size(), kCount);
    for (TopoTriangle* t : tris)
      for (int i = 0; i < 3; ++i) EXPECT_EQ(t->v[i], tris[0]->v[i]);
  }
  fs::remove(p);
  expect_pools_empty();
}

// Nearly coincident triangles (boxes all overlapping, none equal): the
// tree's cells stay within a small multiple of the triangle count.
TEST(KernelTree, NearlyCoincidentTrianglesKeepTheTreeSmall) {
  constexpr uint32_t kCount = 3000;
  const fs::path p = write_copies("rv_near_triangles.stl", kCount, 1e-5f);
  {
    KernelRun k(p);
    ASSERT_TRUE(k.read_ok() && k.tree());
    const TreeShape s = shape_of(k);
    EXPECT_LE(s.cells, 16u * kCount);
    EXPECT_GE(s.cells, kCount);
  }
  fs::remove(p);
  expect_pools_empty();
}

// Text solids read at once on all cores give the corners the facet-by-facet
// reader gives, and files it cannot read plainly still read as before.
TEST(KernelRead, TextSolidsReadAtOnceMatchTheFacetReader) {
  const fs::path dir = test_data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  int text_models = 0;
  for (const fs::path& p : stl_models(dir)) {
    if (is_ascii_stl_file(p) != 1) continue;
    ++text_models;
    std::vector<uint32_t> expected;
    int stream_error = 0;
    stl_read_facets(
        p,
        [&](const float* c) {
          for (int i = 0; i < 9; ++i) {
            const float v = (c[i] > -1e-10f && c[i] < 1e-10f) ? 0.0f : c[i];
            uint32_t b = 0;
            std::memcpy(&b, &v, sizeof b);
            expected.push_back(b);
          }
        },
        &stream_error);
    KernelRun k(p);
    std::vector<const TopoTriangle*> tris;
    for (const TriCell* c = k.list(); c; c = c->next) tris.push_back(c->tri->topo);
    std::reverse(tris.begin(), tris.end());  // the list has the newest first
    std::vector<uint32_t> got;
    for (const TopoTriangle* t : tris)
      for (const MeshVertex* v : t->v)
        for (float f : {v->x, v->y, v->z}) {
          uint32_t b = 0;
          std::memcpy(&b, &f, sizeof b);
          got.push_back(b);
        }
    EXPECT_EQ(got.size(), expected.size()) << p;
    EXPECT_TRUE(got == expected) << p;
  }
  EXPECT_GT(text_models, 10);
}

// Corner point groups of a large mesh are numbered as a plain table numbers
// them: equal points alike, in order of first appearance, NaN points apart.
TEST(KernelWeld, CornerPointGroupsFollowFirstAppearance) {
  const fs::path dir = test_data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  for (const char* m : {"openscad/example010.stl", "defects/logo-dups.stl"}) {
    KernelRun k(dir / m);
    ASSERT_TRUE(k.read_ok());
    std::vector<TopoTriangle*> tris;
    for (const TriCell* c = k.list(); c; c = c->next) tris.push_back(c->tri->topo);
    ASSERT_GT(3 * tris.size(), 5000u) << m;  // large enough for the parallel grouping
    tris[7]->v[1]->y = std::numeric_limits<float>::quiet_NaN();
    tris[9]->v[2]->x = std::numeric_limits<float>::quiet_NaN();
    std::map<std::array<uint32_t, 3>, uint32_t> first;
    std::vector<uint32_t> expected;
    uint32_t next = 0;
    for (const TopoTriangle* t : tris) {
      for (const MeshVertex* v : t->v) {
        if (std::isnan(v->x) || std::isnan(v->y) || std::isnan(v->z)) {
          expected.push_back(next++);
          continue;
        }
        const std::array<uint32_t, 3> key{float_sort_key(v->x), float_sort_key(v->y), float_sort_key(v->z)};
        auto [it, fresh] = first.emplace(key, next);
        if (fresh) ++next;
        expected.push_back(it->second);
      }
    }
    for (int threads : {1, 8}) {
      ThreadCap cap(threads);
      std::vector<uint32_t> group(3 * tris.size());
      std::size_t groups = 0;
      ASSERT_EQ(corner_point_groups(tris.data(), tris.size(), group.data(), &groups), 1);
      EXPECT_EQ(groups, next) << m;
      EXPECT_TRUE(group == expected) << m << " with " << threads << " threads";
    }
  }
  expect_pools_empty();
}

namespace {

// The vertices the exact weld frees, in the order one release after the other
// frees them: corners in order, each moving to the first corner of its point.
std::vector<MeshVertex*> expected_weld_frees(const std::vector<TopoTriangle*>& tris) {
  std::map<std::array<uint32_t, 3>, MeshVertex*> donor;
  std::unordered_map<MeshVertex*, int32_t> refs;
  for (const TopoTriangle* t : tris)
    for (MeshVertex* v : t->v) refs[v] = v->refs;
  std::vector<MeshVertex*> freed;
  for (const TopoTriangle* t : tris) {
    for (MeshVertex* v : t->v) {
      const std::array<uint32_t, 3> key{float_sort_key(v->x), float_sort_key(v->y), float_sort_key(v->z)};
      auto [it, fresh] = donor.emplace(key, v);
      if (fresh || it->second == v) continue;
      if (--refs[v] == 0) freed.push_back(v);
    }
  }
  return freed;
}

}  // namespace

// The vertices the exact weld gives up go back to the pool in the order of
// their releases one by one, with any number of threads, also when a vertex
// was shared by corners before.
TEST(KernelWeld, FreedVerticesReturnInReleaseOrder) {
  const fs::path dir = test_data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  for (bool shared : {false, true}) {
    for (int threads : {1, 8}) {
      ThreadCap cap(threads);
      KernelRun k(dir / "openscad/example010.stl");
      ASSERT_TRUE(k.read_ok());
      std::vector<TopoTriangle*> tris;
      for (const TriCell* c = k.list(); c; c = c->next) tris.push_back(c->tri->topo);
      if (shared) {
        // A later corner takes the vertex of a corner whose point came before.
        std::map<std::array<uint32_t, 3>, std::size_t> seen;
        std::size_t j = 0;
        for (std::size_t c = 0; c < 3 * tris.size() && j == 0; ++c) {
          const MeshVertex* v = tris[c / 3]->v[c % 3];
          const std::array<uint32_t, 3> key{float_sort_key(v->x), float_sort_key(v->y), float_sort_key(v->z)};
          if (!seen.emplace(key, c).second) j = c;
        }
        ASSERT_GT(j, 0u);
        TopoTriangle* later = tris[j / 3 + 7];
        MeshVertex* v = tris[j / 3]->v[j % 3];
        vertex_release(later->v[2]);
        later->v[2] = vertex_addref(v);
        ASSERT_EQ(v->refs, 2);
      }
      const std::vector<MeshVertex*> expected = expected_weld_frees(tris);
      ASSERT_GT(expected.size(), 1000u);
      ASSERT_EQ(vertices_weld_exact_tris(tris.data(), tris.size()), 1);
      std::vector<MeshVertex*> reused;
      for (std::size_t i = 0; i < expected.size(); ++i)
        reused.push_back(static_cast<MeshVertex*>(mesh_pool_alloc(POOL_VERTEX)));
      for (MeshVertex* v : reused) mesh_pool_free(POOL_VERTEX, v);
      std::reverse(reused.begin(), reused.end());
      EXPECT_TRUE(reused == expected) << "shared " << shared << ", " << threads << " threads";
    }
  }
  expect_pools_empty();
}

namespace {

// A binary STL of a strip of n triangles, every tenth of them point-sized.
fs::path write_strip_with_points(const char* name, uint32_t n) {
  return write_facets(name, n, [](uint32_t i, float* v) {
    const float x = static_cast<float>(i / 2), y = static_cast<float>(i % 7);
    const float t[12] = {0, 0, 1, x, y, 0, x + 1, y, 0, x, y + 1, 0};
    std::copy(t, t + 12, v);
    if (i % 10 == 3) v[6] = v[9] = x, v[7] = v[10] = y;
  });
}

}  // namespace

// A tree built from the list's own cells has the leaves of one built beside
// the list, and the cells it refuses (point-sized triangles) go with their
// triangles.
TEST(KernelTree, TreeFromTheListsCellsHasTheSameLeaves) {
  const fs::path dir = test_data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  const fs::path strip = write_strip_with_points("rv_strip_points.stl", 5000);
  for (const fs::path& p : {dir / "openscad/example010.stl", dir / "defects/logo-dups.stl",
                            dir / "openscad/surface_image.stl", strip}) {
    TreeShape listed, consumed;
    uint32_t listed_count = 0, consumed_count = 0;
    {
      KernelRun k(p);
      ASSERT_TRUE(k.read_ok() && k.tree()) << p;
      listed = shape_of(k);
      listed_count = k.ctx()->tri_count;
      EXPECT_EQ(k.ctx()->leaf_cells, listed.cells) << p;
    }
    {
      KernelRun k(p);
      ASSERT_TRUE(k.read_ok() && k.tree_consume()) << p;
      consumed = shape_of(k);
      consumed_count = k.ctx()->tri_count;
      EXPECT_EQ(k.ctx()->leaf_cells, consumed.cells) << p;
    }
    EXPECT_EQ(consumed.leaves, listed.leaves) << p;
    EXPECT_EQ(consumed.cells, listed.cells) << p;
    EXPECT_EQ(consumed.hash, listed.hash) << p;
    EXPECT_EQ(consumed_count, listed_count) << p;
    if (p == strip) {
      EXPECT_EQ(listed_count, 4500u);  // the point-sized tenth is refused
    }
  }
  fs::remove(strip);
  expect_pools_empty();
}

}  // namespace mesh_kernel_threads_test
