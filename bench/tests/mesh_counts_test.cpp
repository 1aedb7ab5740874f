// meshbench's counting from the neighbour links gives the numbers of the
// counting by corners on every shared model, with one thread and with eight,
// also where duplicated facets put four or more triangles on an edge.
#include <gtest/gtest.h>
#include <unistd.h>

#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/mesh_counts.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_read.h"
#include "mesh/pool.h"
#include "mesh/stl_stream.h"
#include "mesh/tolerance.h"
#include "mesh/topology.h"
#include "mesh/triangles.h"
#include "mesh/trilist_io.h"
#include "mesh/vecbox.h"

namespace bench_mesh_counts_test {

namespace fs = std::filesystem;

namespace {

fs::path data_dir() {
  const char* d = std::getenv("RV_TEST_DATA");
  return d ? fs::path(d) : fs::path();
}

std::vector<fs::path> stl_models(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && (e.path().extension() == ".stl" || e.path().extension() == ".STL"))
      out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

struct Counted {
  bool matched = false;
  MeshEdgeCounts links, corners;
};

// A record beside the tree's while counting: none, one held alive, or one
// returned to the pool with its count of references left set.
enum class Spare { kNone, kLive, kFreedHeld };

// Read, tree, weld and match as meshbench runs them; both countings after.
Counted count_model(const fs::path& path, int threads,
                    const std::function<void(MeshContext*)>& change = nullptr, Spare spare = Spare::kNone) {
  tbb::global_control cap(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
  mesh_kernel_state_reset();
  tolerance_state_reset();
  Counted out;
  MeshContext* ctx = mesh_context_new();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!ctx || !f) {
    if (f) std::fclose(f);
    mesh_context_drop(ctx);
    return out;
  }
  point_tolerance = 1e-6f;
  float box[6];
  box_init_empty(box);
  StlStream* s = stl_stream_new();
  int detect = STL_FORMAT_DETECT, reading = STL_READING;
  stl_stream_set(s, STL_OPT_FILE, f);
  stl_stream_set(s, STL_OPT_FORMAT, &detect);
  stl_stream_set(s, STL_OPT_DIRECTION, &reading);
  TriCell* list = nullptr;
  int err = 0, count = 0;
  const bool read = trilist_read_stl_shared(&list, box, &count, s, &err, ctx) != 0 && s->error_code == STL_OK;
  stl_stream_close(s);
  std::fclose(f);
  if (read && count > 0) {
    set_size_tolerance(std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]}));
    if (mesh_tree_build_consume(&list, static_cast<uint32_t>(count), box, &err, ctx) &&
        topo_prepare_vertices(ctx->tree, nullptr, ctx->run_state, &err, ctx) &&
        topo_link_exact(ctx->tree, ctx->run_state, &err, ctx)) {
      out.matched = true;
      if (change) change(ctx);
      auto* rec = spare == Spare::kNone ? nullptr : static_cast<TriRecord*>(mesh_pool_alloc(POOL_RECORD));
      if (rec != nullptr && spare == Spare::kFreedHeld) {
        rec->refs = 3;
        rec->topo = reinterpret_cast<TopoTriangle*>(rec);  // not a triangle of the pool
        mesh_pool_free(POOL_RECORD, rec);
        rec = nullptr;
      }
      out.links = count_mesh_edges(ctx);
      out.corners = count_mesh_edges_by_corners(ctx);
      mesh_pool_free(POOL_RECORD, rec);
    }
  }
  trilist_free(&list, ctx);
  mesh_context_drop(ctx);
  mesh_kernel_state_reset();
  tolerance_state_reset();
  return out;
}

std::string text(const MeshEdgeCounts& c) {
  return std::to_string(c.vertices) + " vertices, " + std::to_string(c.open_edges) + " open, " +
         std::to_string(c.multi_edges) + " multi";
}

void expect_alike(const fs::path& model) {
  const Counted one = count_model(model, 1);
  const Counted all = count_model(model, 8);
  ASSERT_EQ(one.matched, all.matched) << model;
  if (!one.matched) return;
  EXPECT_EQ(one.links, one.corners) << model << ": " << text(one.links) << " against " << text(one.corners);
  EXPECT_EQ(all.links, all.corners) << model << ": " << text(all.links) << " against " << text(all.corners);
  EXPECT_EQ(one.links, all.links) << model;
}

// A binary STL holding the facets of src `copies` times over.
fs::path repeated(const fs::path& src, int copies, const fs::path& dir) {
  std::ifstream in(src, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_GE(bytes.size(), 84u);
  uint32_t n = 0;
  std::copy_n(bytes.data() + 80, 4, reinterpret_cast<char*>(&n));
  EXPECT_EQ(bytes.size(), 84u + 50u * n) << src;
  const uint32_t total = n * static_cast<uint32_t>(copies);
  const fs::path out = dir / (src.stem().string() + "-x" + std::to_string(copies) + ".stl");
  std::ofstream o(out, std::ios::binary);
  o.write(bytes.data(), 80);
  o.write(reinterpret_cast<const char*>(&total), 4);
  for (int c = 0; c < copies; ++c) o.write(bytes.data() + 84, static_cast<std::streamsize>(50u * n));
  return out;
}

TEST(MeshCounts, LinksAgreeWithCornersOnEverySharedModel) {
  const fs::path dir = data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA is not set";
  const std::vector<fs::path> models = stl_models(dir);
  ASSERT_FALSE(models.empty());
  for (const fs::path& m : models) expect_alike(m);
}

// Every facet twice or three times: four or six triangles on every edge,
// which the matching leaves open or links two by two.
TEST(MeshCounts, LinksAgreeWithCornersOnRepeatedFacets) {
  const fs::path dir = data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA is not set";
  const fs::path tmp = fs::temp_directory_path() / ("mesh_counts_test-" + std::to_string(getpid()));
  fs::create_directories(tmp);
  for (const char* name : {"defects/logo-dups.stl", "defects/example010-slit.stl", "defects/logo-flipped.stl"}) {
    for (int copies : {2, 3}) {
      const fs::path f = repeated(dir / name, copies, tmp);
      expect_alike(f);
      const Counted c = count_model(f, 8);
      EXPECT_GT(c.corners.multi_edges, 0) << f;
    }
  }
  fs::remove_all(tmp);
}

// A link that does not come back (one side emptied) leaves a use without
// its pair: the counting by links falls back to the corners, on all cores for
// a big mesh and on one thread for a small one.
TEST(MeshCounts, OneSidedLinkFallsBackToCorners) {
  const fs::path dir = data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA is not set";
  for (const char* name : {"defects/logo-holes.stl", "admesh/conveyor-fill-holes-bad.stl"}) {
    for (int side = 0; side < 2; ++side) {
      const Counted c = count_model(dir / name, 8, [side](MeshContext* ctx) {
        TreeNode* n = ctx->tree;
        while (n->left != nullptr) n = n->left;
        TopoTriangle* t = n->tris->tri->topo;
        int k = 0;
        while (k < 3 && t->nb[k] == nullptr) ++k;
        ASSERT_LT(k, 3);
        TopoTriangle* w = t->nb[k];
        // side 0 empties the link of the lower address (which would enter the
        // pair), side 1 that of the higher (which would leave its use to it).
        if ((side == 0) != std::less<TopoTriangle*>()(t, w)) std::swap(t, w);
        for (TopoTriangle*& s : t->nb)
          if (s == w) s = nullptr;
      });
      ASSERT_TRUE(c.matched) << name;
      EXPECT_EQ(c.links, c.corners) << name << ": " << text(c.links) << " against " << text(c.corners);
      EXPECT_GT(c.corners.open_edges, 0) << name;
    }
  }
}

// The records of the pool walked in place of the leaves' lists only when
// they are exactly the tree's: a record beside them, alive or freed with its
// count of references left, sends the counting back to the lists, with the
// same counts.
TEST(MeshCounts, RecordBesideTheTreeGivesTheSameCounts) {
  const fs::path dir = data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA is not set";
  for (const char* name : {"defects/logo-holes.stl", "defects/example010-slit.stl"}) {
    for (int threads : {1, 8}) {
      const Counted plain = count_model(dir / name, threads);
      ASSERT_TRUE(plain.matched) << name;
      EXPECT_EQ(plain.links, plain.corners) << name;
      for (Spare spare : {Spare::kLive, Spare::kFreedHeld}) {
        const Counted c = count_model(dir / name, threads, nullptr, spare);
        ASSERT_TRUE(c.matched) << name;
        EXPECT_EQ(c.links, plain.links) << name << " " << threads << " threads: " << text(c.links);
        EXPECT_EQ(c.corners, plain.corners) << name;
      }
    }
  }
}

}  // namespace

}  // namespace bench_mesh_counts_test
