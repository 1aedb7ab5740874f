// The tree built on all cores from spatially sorted lists (as a QNR file holds
// its triangles) is the one-by-one build's, with one thread and with eight.
// Leaves of records along one line split along it; other trees are those of
// the depth's axes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numeric>
#include <unordered_map>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#include "mesh/errors.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_state.h"
#include "mesh/pool.h"
#include "mesh/stl_stream.h"
#include "mesh/trilist_io.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/tests/thread_runs.h"
#include "mesh/tolerance.h"
#include "mesh/topology.h"
#include "mesh/tree_build.h"

namespace mesh_tree_build_test {

namespace fs = std::filesystem;

namespace {

// A scratch file of this process: test runs side by side keep apart.
fs::path scratch_path(const std::string& name) {
  return fs::temp_directory_path() / (std::to_string(::getpid()) + "_" + name);
}

constexpr std::size_t kFacet = 50;  // binary STL facet bytes

// The facets of a binary STL (none when it is not one).
std::vector<std::array<unsigned char, kFacet>> read_facets(const fs::path& p) {
  std::vector<std::array<unsigned char, kFacet>> out;
  std::FILE* f = std::fopen(p.c_str(), "rb");
  if (!f) return out;
  unsigned char head[84];
  if (std::fread(head, 1, sizeof head, f) == sizeof head) {
    uint32_t n = 0;
    std::memcpy(&n, head + 80, 4);
    if (fs::file_size(p) == 84 + uint64_t{n} * kFacet) out.resize(n);
    if (n && std::fread(out.data(), kFacet, n, f) != n) out.clear();
  }
  std::fclose(f);
  return out;
}

void write_facets(const fs::path& p, const std::vector<std::array<unsigned char, kFacet>>& v) {
  std::FILE* f = std::fopen(p.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  unsigned char head[84] = {};
  const auto n = static_cast<uint32_t>(v.size());
  std::memcpy(head + 80, &n, 4);
  std::fwrite(head, 1, sizeof head, f);
  std::fwrite(v.data(), kFacet, v.size(), f);
  std::fclose(f);
}

// Interleaves the low 21 bits of x, y and z.
uint64_t morton(uint32_t x, uint32_t y, uint32_t z) {
  uint64_t m = 0;
  for (int b = 0; b < 21; ++b)
    m |= ((uint64_t{x} >> b & 1) << (3 * b)) | ((uint64_t{y} >> b & 1) << (3 * b + 1)) |
         ((uint64_t{z} >> b & 1) << (3 * b + 2));
  return m;
}

// The facets sorted along a space-filling curve through their centres.
void sort_spatially(std::vector<std::array<unsigned char, kFacet>>& v) {
  std::vector<std::array<float, 3>> centre(v.size());
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (std::size_t i = 0; i < v.size(); ++i) {
    float c[12];
    std::memcpy(c, v[i].data(), sizeof c);
    for (int a = 0; a < 3; ++a) {
      centre[i][a] = (c[3 + a] + c[6 + a] + c[9 + a]) / 3;
      lo[a] = std::min(lo[a], centre[i][a]);
      hi[a] = std::max(hi[a], centre[i][a]);
    }
  }
  std::vector<uint64_t> key(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    uint32_t q[3];
    for (int a = 0; a < 3; ++a) {
      const float span = hi[a] > lo[a] ? hi[a] - lo[a] : 1.0f;
      q[a] = static_cast<uint32_t>((centre[i][a] - lo[a]) / span * 2097151.0f);
    }
    key[i] = morton(q[0], q[1], q[2]);
  }
  std::vector<std::size_t> order(v.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return key[a] < key[b]; });
  std::vector<std::array<unsigned char, kFacet>> sorted(v.size());
  for (std::size_t i = 0; i < order.size(); ++i) sorted[i] = v[order[i]];
  v.swap(sorted);
}


// With pool_words, build's words end with the pools' live objects and the
// offsets of the next 64 cells the cell pool hands out.
bool g_pool_words = false;
// With swap_check, build expects the words to change when the lists of two
// leaves holding different records are swapped.
bool g_swap_check = false;

// The first two leaves of the tree whose lists differ, swapped.
bool swap_two_leaves(MeshContext* ctx) {
  std::vector<TreeNode*> leaves, stack{ctx->tree};
  while (!stack.empty()) {
    TreeNode* n = stack.back();
    stack.pop_back();
    if (n->left) {
      stack.push_back(n->right);
      stack.push_back(n->left);
    } else if (n->tris) {
      leaves.push_back(n);
    }
  }
  for (std::size_t i = 1; i < leaves.size(); ++i)
    if (leaves[i]->tris->tri != leaves[0]->tris->tri) {
      std::swap(leaves[0]->tris, leaves[i]->tris);
      std::swap(leaves[0]->count, leaves[i]->count);
      return true;
    }
  return false;
}

// The tree of the STL at p, built on all cores from `from` records on, with at
// most `threads` threads; from the list's cells with consume.
// prepare: called on the list read and the context before the build. Without
// consume the words end with the ids of the list's triangles in list order.
// line_splits: tree_line_splits.
using Prepare = std::function<void(TriCell*, MeshContext*)>;
std::vector<int64_t> build(const fs::path& p, std::size_t from, bool consume, int threads,
                           uint32_t* first_depth = nullptr, const Prepare& prepare = {},
                           bool line_splits = true) {
  ThreadCap cap(threads);
  mesh_kernel_state_reset();
  tolerance_state_reset();
  tree_parallel_build_from(from);
  tree_line_splits(line_splits);
  std::vector<int64_t> words;
  MeshContext* ctx = mesh_context_new();
  std::FILE* f = std::fopen(p.c_str(), "rb");
  EXPECT_TRUE(ctx && f) << p;
  if (ctx && f) {
    StlStream* s = stl_reader(f);
    TriCell* list = nullptr;
    float box[6];
    int err = 0, count = 0;
    const bool read = trilist_read_stl(&list, box, INT32_MAX, &count, s, nullptr, &err, ctx) != 0;
    stl_stream_close(s);
    EXPECT_TRUE(read) << p;
    set_size_tolerance(std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]}));
    if (prepare) prepare(list, ctx);
    // With consume: each record's cell, to be found in the first leaf
    // holding the record.
    std::unordered_map<const TriRecord*, const TriCell*> own;
    if (consume)
      for (const TriCell* c = list; c; c = c->next)
        if (c->tri) own.emplace(c->tri, c);
    const bool built =
        read && (consume ? mesh_tree_build_consume(&list, static_cast<uint32_t>(count), box, &err,
                                                    ctx) != 0
                         : mesh_tree_build(list, static_cast<uint32_t>(count), box, &err, ctx) != 0);
    EXPECT_TRUE(built) << p;
    if (built) words = tree_words(ctx);
    if (built && g_swap_check && swap_two_leaves(ctx)) {
      EXPECT_NE(tree_words(ctx), words) << p << ": two leaves swapped";
      swap_two_leaves(ctx);
      EXPECT_EQ(tree_words(ctx), words) << p;
    }
    if (built && consume) {
      // Per leaf cell, leaves in walk order: whether it is its record's own.
      std::vector<const TreeNode*> stack{ctx->tree};
      while (!stack.empty()) {
        const TreeNode* n = stack.back();
        stack.pop_back();
        for (const TriCell* c = n->tris; c; c = c->next) {
          const auto it = own.find(c->tri);
          words.push_back(it != own.end() && it->second == c);
        }
        if (n->left) {
          stack.push_back(n->right);
          stack.push_back(n->left);
        }
      }
    }
    if (built && !consume)
      for (const TriCell* c = list; c; c = c->next)
        if (c->tri && c->tri->topo) words.push_back(c->tri->topo->id);
    if (first_depth) {
      // The depth limit a fresh tree of this many triangles starts with.
      MeshContext* fresh = mesh_context_new();
      TreeNode* root = tree_create(box, 0, 0, static_cast<uint32_t>(count), fresh);
      *first_depth = fresh->depth_limit;
      fresh->tree = root;
      mesh_context_free(fresh);
    }
    trilist_free(&list, ctx);
    if (g_pool_words) {
      for (int k = 0; k < POOL_KIND_COUNT; ++k)
        words.push_back(static_cast<int64_t>(mesh_pool_live(static_cast<MeshPoolKind>(k))));
      std::vector<char*> next;
      for (int i = 0; i < 64; ++i) next.push_back(static_cast<char*>(mesh_pool_alloc(POOL_CELL)));
      for (char* c : next) words.push_back(c - next[0]);
      for (auto it = next.rbegin(); it != next.rend(); ++it) mesh_pool_free(POOL_CELL, *it);
    }
  }
  if (f) std::fclose(f);
  mesh_context_free(ctx);
  tree_build_state_reset();
  mesh_kernel_state_reset();
  tolerance_state_reset();
  return words;
}

std::array<unsigned char, kFacet> facet_of(const float (&t)[12]) {
  std::array<unsigned char, kFacet> facet{};
  std::memcpy(facet.data(), t, sizeof t);
  return facet;
}

// A flat grid of side x side squares, two triangles each, row by row.
fs::path write_grid(const char* name, uint32_t side) {
  std::vector<std::array<unsigned char, kFacet>> v;
  for (uint32_t j = 0; j < side; ++j)
    for (uint32_t i = 0; i < side; ++i) {
      const float x = static_cast<float>(i), y = static_cast<float>(j);
      v.push_back(facet_of({0, 0, 1, x, y, 0, x + 1, y, 0, x + 1, y + 1, 0}));
      v.push_back(facet_of({0, 0, 1, x, y, 0, x + 1, y + 1, 0, x, y + 1, 0}));
    }
  const fs::path p = scratch_path(name);
  write_facets(p, v);
  return p;
}

// A sphere of lon x lat quads (two triangles each), ring by ring: crowded at
// the poles.
fs::path write_sphere(const char* name, uint32_t lon, uint32_t lat) {
  auto point = [&](uint32_t i, uint32_t j, float* out) {
    const double a = 6.283185307179586 * i / lon, b = 3.141592653589793 * j / lat;
    out[0] = static_cast<float>(10 * std::sin(b) * std::cos(a));
    out[1] = static_cast<float>(10 * std::sin(b) * std::sin(a));
    out[2] = static_cast<float>(10 * std::cos(b));
  };
  std::vector<std::array<unsigned char, kFacet>> v;
  for (uint32_t j = 0; j < lat; ++j)
    for (uint32_t i = 0; i < lon; ++i) {
      float t[12] = {}, u[12] = {};
      point(i, j, t + 3);
      point(i, j + 1, t + 6);
      point(i + 1, j + 1, t + 9);
      point(i, j, u + 3);
      point(i + 1, j + 1, u + 6);
      point(i + 1, j, u + 9);
      v.push_back(facet_of(t));
      v.push_back(facet_of(u));
    }
  const fs::path p = scratch_path(name);
  write_facets(p, v);
  return p;
}

}  // namespace

// Shared models in the order of a space-filling curve: the depth limit grows
// late in the list, in the part replayed apart.
TEST(TreeBuild, SpatiallySortedModelsGiveTheOneByOneTree) {
  const fs::path dir = test_data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  // Binary STLs.
  const char* models[] = {"defects/example010-dups.stl", "defects/example010-overlap.stl",
                          "defects/logo-dups.stl", "defects/logo-overlap.stl",
                          "assimp/stl/Wuson.stl"};
  for (const char* m : models) {
    auto facets = read_facets(dir / m);
    ASSERT_FALSE(facets.empty()) << m;
    sort_spatially(facets);
    const fs::path p = scratch_path("rv_tree_sorted.stl");
    write_facets(p, facets);
    for (bool consume : {false, true}) {
      const std::vector<int64_t> one_by_one = build(p, SIZE_MAX, consume, 8);
      ASSERT_FALSE(one_by_one.empty()) << m;
      EXPECT_TRUE(build(p, 0, consume, 8) == one_by_one) << m << " consume " << consume;
      EXPECT_TRUE(build(p, 0, consume, 1) == one_by_one) << m << " consume " << consume;
    }
    fs::remove(p);
  }
  expect_pools_empty();
}

// A flat grid (the cell budget sends windows apart back in order) and a
// sphere (the depth limit grows in windows apart), in their rows and along
// the curve.
TEST(TreeBuild, GridAndSphereInRowsAndAlongTheCurveGiveTheOneByOneTree) {
  for (const fs::path& rows :
       {write_grid("rv_tree_grid.stl", 200), write_sphere("rv_tree_sphere.stl", 300, 200)}) {
    auto facets = read_facets(rows);
    ASSERT_FALSE(facets.empty());
    sort_spatially(facets);
    const fs::path curve = scratch_path("rv_tree_curve.stl");
    write_facets(curve, facets);
    for (const fs::path& p : {rows, curve}) {
      for (bool consume : {false, true}) {
        uint32_t first_depth = 0;
        const std::vector<int64_t> one_by_one = build(p, SIZE_MAX, consume, 8, &first_depth);
        ASSERT_FALSE(one_by_one.empty()) << p;
        EXPECT_GT(one_by_one[5], first_depth) << p << ": the depth limit grew";
        EXPECT_TRUE(build(p, 0, consume, 8) == one_by_one) << p << " consume " << consume;
        EXPECT_TRUE(build(p, 0, consume, 1) == one_by_one) << p << " consume " << consume;
      }
      fs::remove(p);
    }
  }
  expect_pools_empty();
}

namespace {

// A strip of n triangles, every tenth point-sized (refused by the tree).
fs::path write_strip_with_points(const char* name, uint32_t n) {
  std::vector<std::array<unsigned char, kFacet>> v;
  for (uint32_t i = 0; i < n; ++i) {
    const float x = static_cast<float>(i / 2), y = static_cast<float>(i % 7);
    float t[12] = {0, 0, 1, x, y, 0, x + 1, y, 0, x, y + 1, 0};
    if (i % 10 == 3) t[6] = t[9] = x, t[7] = t[10] = y;
    v.push_back(facet_of(t));
  }
  const fs::path p = scratch_path(name);
  write_facets(p, v);
  return p;
}

}  // namespace

// Each preparation of the list of file p, with and without consuming it: the
// parallel build on 8 and 1 threads gives the one by one build's tree and
// ids. Removes p.
static void expect_one_by_one_trees(const fs::path& p, std::span<const Prepare> kinds) {
  for (const Prepare& prepare : kinds) {
    for (bool consume : {false, true}) {
      const std::vector<int64_t> one_by_one = build(p, SIZE_MAX, consume, 8, nullptr, prepare);
      ASSERT_FALSE(one_by_one.empty());
      EXPECT_TRUE(build(p, 0, consume, 8, nullptr, prepare) == one_by_one) << consume;
      EXPECT_TRUE(build(p, 0, consume, 1, nullptr, prepare) == one_by_one) << consume;
    }
  }
  fs::remove(p);
  expect_pools_empty();
}

// Records that come with ids (as a QNR file's do), some below the count of
// triangles before them, some above, mixed with records without id and
// refused ones: every id and the last one handed out are the insertions'.
TEST(TreeBuild, IdsGivenAndNewAreTheInsertionsIds) {
  const fs::path p = write_strip_with_points("rv_tree_ids.stl", 60000);
  const Prepare kinds[] = {
      [](TriCell* list, MeshContext*) {  // every record with an id
        int32_t k = 0;
        for (TriCell* c = list; c; c = c->next) c->tri->topo->id = 3 * ++k;
      },
      [](TriCell* list, MeshContext* ctx) {  // mixed, the last id set ahead
        ctx->last_id = 1000;
        int32_t k = 0;
        for (TriCell* c = list; c; c = c->next, ++k)
          c->tri->topo->id = k % 5 == 0 ? 7 : k % 5 == 1 && k > 40000 ? 50000 + k : 0;
      },
  };
  expect_one_by_one_trees(p, kinds);
}

// Lists whose records are not the read's run (the cells are), and lists of
// fresh triangles but for the last: the tree and every id are the one by
// one build's.
TEST(TreeBuild, RecordsOutOfPlaceAndALateIdGiveTheOneByOneTree) {
  const fs::path p = write_strip_with_points("rv_tree_places.stl", 70000);
  const Prepare kinds[] = {
      [](TriCell* list, MeshContext*) {  // records swapped in pairs of cells
        for (TriCell* c = list; c && c->next; c = c->next->next) std::swap(c->tri, c->next->tri);
      },
      [](TriCell* list, MeshContext*) {  // only the last triangle has an id
        TriCell* last = list;
        while (last->next) last = last->next;
        last->tri->topo->id = 5;
      },
  };
  expect_one_by_one_trees(p, kinds);
}

// A fan of triangles on one edge: the part apart copies past the budget of
// the whole list and goes back in order, and a context that saw that replays
// in order at once. Either way the one-by-one tree.
TEST(TreeBuild, FanReplayedInOrderAtOnceGivesTheOneByOneTree) {
  std::vector<std::array<unsigned char, kFacet>> v;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    v.push_back(facet_of({0, 0, 0, 0, 0, 0, 1, 0, 0, 0.5f, static_cast<float>(std::cos(a)),
                          static_cast<float>(std::sin(a))}));
  }
  const fs::path p = scratch_path("rv_tree_fan.stl");
  write_facets(p, v);
  const Prepare kinds[] = {
      [](TriCell*, MeshContext*) {},
      [](TriCell*, MeshContext* ctx) { ctx->replay_in_order = 1; },
  };
  expect_one_by_one_trees(p, kinds);
}

// A closed cylinder whose caps fan round their centres: at full depth the
// budget refuses splits in order, windows apart are tried and the first
// refused one sends the rest in order. The one-by-one tree.
TEST(TreeBuild, FanCappedCylinderGivesTheOneByOneTree) {
  std::vector<std::array<unsigned char, kFacet>> v;
  const int seg = 6000;
  auto at = [&](int k) {
    const double a = 2 * M_PI * k / seg;
    return std::array<float, 2>{static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
  };
  for (int k = 0; k < seg; ++k) {
    const auto [x0, y0] = at(k);
    const auto [x1, y1] = at((k + 1) % seg);
    v.push_back(facet_of({0, 0, 0, x0, y0, 0, x1, y1, 0, x1, y1, 1}));
    v.push_back(facet_of({0, 0, 0, x0, y0, 0, x1, y1, 1, x0, y0, 1}));
    v.push_back(facet_of({0, 0, 0, 0, 0, 0, x1, y1, 0, x0, y0, 0}));
    v.push_back(facet_of({0, 0, 0, 0, 0, 1, x0, y0, 1, x1, y1, 1}));
  }
  const fs::path p = scratch_path("rv_tree_cylinder.stl");
  write_facets(p, v);
  const Prepare kinds[] = {[](TriCell*, MeshContext*) {}};
  expect_one_by_one_trees(p, kinds);
}

// Out of memory at the end of the build: nothing has changed, no triangle
// keeps an id.
TEST(TreeBuild, NoMemoryLeavesTheListAndItsIds) {
  const fs::path p = write_strip_with_points("rv_tree_nomem.stl", 70000);
  mesh_kernel_state_reset();
  tolerance_state_reset();
  tree_parallel_build_from(0);
  MeshContext* ctx = mesh_context_new();
  std::FILE* f = std::fopen(p.c_str(), "rb");
  ASSERT_TRUE(ctx && f);
  StlStream* s = stl_reader(f);
  TriCell* list = nullptr;
  float box[6];
  int err = 0, count = 0;
  ASSERT_NE(trilist_read_stl(&list, box, INT32_MAX, &count, s, nullptr, &err, ctx), 0);
  stl_stream_close(s);
  std::fclose(f);
  set_size_tolerance(std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]}));
  ctx->tree = tree_create(box, 0, 0, static_cast<uint32_t>(count), ctx);
  ASSERT_NE(ctx->tree, nullptr);
  const int32_t last_id = ctx->last_id;
  mesh_alloc_fail_after(0);
  EXPECT_EQ(tree_build_parallel(&list, static_cast<uint32_t>(count), true, true, ctx), -1);
  mesh_alloc_fail_after(-1);
  EXPECT_EQ(ctx->last_id, last_id);
  EXPECT_EQ(ctx->tree->tris, nullptr);
  EXPECT_EQ(ctx->tree->left, nullptr);
  int listed = 0, with_id = 0;
  for (const TriCell* c = list; c; c = c->next, ++listed) with_id += c->tri->topo->id != 0;
  EXPECT_EQ(listed, count);
  EXPECT_EQ(with_id, 0);
  trilist_free(&list, ctx);
  mesh_context_free(ctx);
  tree_build_state_reset();
  mesh_kernel_state_reset();
  tolerance_state_reset();
  fs::remove(p);
  expect_pools_empty();
}

namespace {

using Facet = std::array<float, 9>;

// n facets along the x axis: zero-area ones on one line, (i,y,z) (i+1,y,z)
// (i+2,y,z), or a strip one wide, (i,y,z) (i+1,y,z) (i,y+1,z) (all of one
// span in y and in z).
std::vector<Facet> line_facets(uint32_t n, bool strip, float y = 0, float z = 0) {
  std::vector<Facet> v;
  for (uint32_t i = 0; i < n; ++i) {
    const float x = static_cast<float>(i);
    v.push_back(strip ? Facet{x, y, z, x + 1, y, z, x, y + 1, z}
                      : Facet{x, y, z, x + 1, y, z, x + 2, y, z});
  }
  return v;
}

fs::path write_line(const char* name, const std::vector<Facet>& facets) {
  std::vector<std::array<unsigned char, kFacet>> v;
  for (const Facet& f : facets) {
    float t[12] = {0, 0, 1};
    std::copy(f.begin(), f.end(), t + 3);
    v.push_back(facet_of(t));
  }
  const fs::path p = scratch_path(name);
  write_facets(p, v);
  return p;
}

}  // namespace

// Leaves of records along one line split along it, on all cores as one by
// one; split on the depth's axes alone, they grow to thousands.
TEST(TreeBuild, LeavesAlongOneLineSplitAlongIt) {
  for (bool strip : {false, true}) {
    const std::vector<Facet> facets = line_facets(70000, strip);
    const fs::path p = write_line("rv_tree_line.stl", facets);
    const std::vector<int64_t> lines = build(p, SIZE_MAX, false, 8);
    const std::vector<int64_t> turns = build(p, SIZE_MAX, false, 8, nullptr, {}, false);
    ASSERT_FALSE(lines.empty());
    ASSERT_FALSE(turns.empty());
    EXPECT_LE(lines[2], 4 * lines[6]) << strip << ": the largest leaf, a few buckets";
    EXPECT_GT(turns[2], 4000) << strip;
    const Prepare as_read[] = {Prepare{}};
    expect_one_by_one_trees(p, as_read);
  }
}

// Where no leaf holds records along one line only, the tree is the one of
// the depth's axes: the shared models and a sphere.
TEST(TreeBuild, OtherTreesKeepTheDepthsAxes) {
  std::vector<fs::path> models;
  if (const fs::path dir = test_data_dir(); !dir.empty())
    for (const fs::path& m : stl_models(dir))
      if (m.parent_path().filename() != "invalid") models.push_back(m);
  const fs::path sphere = write_sphere("rv_tree_axes_sphere.stl", 200, 150);
  models.push_back(sphere);
  for (const fs::path& m : models) {
    const std::vector<int64_t> turns = build(m, SIZE_MAX, false, 8, nullptr, {}, false);
    if (turns.empty()) continue;
    EXPECT_TRUE(build(m, SIZE_MAX, false, 8) == turns) << m;
  }
  fs::remove(sphere);
  expect_pools_empty();
}

namespace {

// The links and the pair check of the facets' mesh, its tree built one by
// one with or without line splits.
PairCheckOutcome checked(const std::vector<Facet>& facets, bool line_splits, int threads) {
  ThreadCap cap(threads);
  mesh_state_reset();
  tree_build_state_reset();
  tree_line_splits(line_splits);
  MeshContext* ctx = linked_facets_context(facets, true);
  const PairCheckOutcome out = pair_check_outcome(ctx);
  mesh_context_free(ctx);
  tree_build_state_reset();
  mesh_state_reset();
  return out;
}

}  // namespace

// Trees split along lines give the links, bits and counts of the trees of
// the depth's axes: lines, strips, and a line with a crossing facet through
// a sphere's shell (apart from its corners).
TEST(TreeBuild, LineSplitsKeepTheCheckResults) {
  std::vector<std::vector<Facet>> cases = {line_facets(3000, false), line_facets(3000, true)};
  {
    std::vector<Facet> f = line_facets(2000, false, 0.5f, 0.25f);
    const fs::path p = write_sphere("rv_tree_line_sphere.stl", 40, 30);
    stl_read_facets(p, [&f](const float* v) {
      Facet x;
      std::copy(v, v + 9, x.begin());
      for (float& c : x) c *= 100;
      f.push_back(x);
    });
    fs::remove(p);
    f.push_back({500, -1, -1, 502, 1, 1, 501, 1.5f, -1});
    cases.push_back(f);
  }
  for (const std::vector<Facet>& f : cases) {
    const PairCheckOutcome turns = checked(f, false, 8);
    EXPECT_TRUE(checked(f, true, 8) == turns) << f.size();
    EXPECT_TRUE(checked(f, true, 1) == turns) << f.size() << " on one thread";
  }
  expect_pools_empty();
}

namespace {

// Facets of hostile shapes: n copies of one triangle stacked 1e-3 apart,
// n identical ones, n degenerate ones (points and lines in a row), n spread
// over a cube of side 1e30.
std::vector<std::array<unsigned char, kFacet>> hostile_facets(int kind, int n) {
  std::vector<std::array<unsigned char, kFacet>> v;
  for (int i = 0; i < n; ++i) {
    const float z = kind == 0 ? 1e-3f * static_cast<float>(i) : 0.0f;
    if (kind <= 1) {
      v.push_back(facet_of({0, 0, 1, 0, 0, z, 1, 0, z, 0, 1, z}));
    } else if (kind == 2) {
      const float x = static_cast<float>(i % 500), y = static_cast<float>(i / 500);
      if (i % 2)
        v.push_back(facet_of({0, 0, 0, x, y, 0, x, y, 0, x, y, 0}));
      else
        v.push_back(facet_of({0, 0, 0, x, y, 0, x + 0.5f, y, 0, x + 1, y, 0}));
    } else {
      const auto at = [&](int k) { return 1e30f * static_cast<float>((i * 7919 + k * 104729) % 1000) / 1000; };
      const float x = at(0), y = at(1), w = at(2);
      v.push_back(facet_of({0, 0, 1, x, y, w, x + 1e27f, y, w, x, y + 1e27f, w}));
    }
  }
  return v;
}

}  // namespace

// The records apart walked in blocks sized by their number and in blocks
// of 16384 give the same tree, ids, own cells and pool order, and the
// one-by-one tree, at 1 and 8 threads: shared models as read, hostile shapes
// and the start of a large sphere.
TEST(TreeBuild, FineLeafBlocksGiveTheTreeOfWholeBlocks) {
  std::vector<fs::path> inputs;
  std::vector<fs::path> scratch;
  const fs::path dir = test_data_dir();
  if (!dir.empty())
    for (const char* m : {"defects/example010-dups.stl", "defects/logo-overlap.stl",
                          "assimp/stl/Wuson.stl"})
      inputs.push_back(dir / m);
  const char* names[] = {"rv_tree_stacked.stl", "rv_tree_identical.stl",
                         "rv_tree_degenerate.stl", "rv_tree_huge.stl"};
  for (int kind = 0; kind < 4; ++kind) {
    scratch.push_back(scratch_path(names[kind]));
    write_facets(scratch.back(), hostile_facets(kind, 20000));
  }
  scratch.push_back(write_sphere("rv_tree_fine_sphere.stl", 300, 200));
  // The first 200,000 facets of the large sphere, where it is.
  const fs::path big = "/tmp/big/sphere-1m-binary.stl";
  if (fs::exists(big)) {
    auto facets = read_facets(big);
    if (facets.size() > 200000) facets.resize(200000);
    scratch.push_back(scratch_path("rv_tree_big_start.stl"));
    write_facets(scratch.back(), facets);
  }
  inputs.insert(inputs.end(), scratch.begin(), scratch.end());
  for (const fs::path& p : inputs) {
    for (bool consume : {false, true}) {
      const std::vector<int64_t> one_by_one = build(p, SIZE_MAX, consume, 8);
      ASSERT_FALSE(one_by_one.empty()) << p;
      g_pool_words = true;
      tree_fine_leaf_blocks(false);
      const std::vector<int64_t> whole = build(p, 0, consume, 8);
      ASSERT_GT(whole.size(), one_by_one.size()) << p;
      EXPECT_TRUE(std::equal(one_by_one.begin(), one_by_one.end(), whole.begin()))
          << p << " consume " << consume;
      g_swap_check = true;
      for (int threads : {8, 1})
        EXPECT_TRUE(build(p, 0, consume, threads) == whole)
            << p << " consume " << consume << " threads " << threads;
      g_swap_check = false;
      g_pool_words = false;
    }
  }
  for (const fs::path& p : scratch) fs::remove(p);
  expect_pools_empty();
}

}  // namespace mesh_tree_build_test
