// The error check and the intersection tracing give the same answers on one
// thread and on eight.
#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mesh/errors.h"
#include "mesh/mesh_state.h"
#include "mesh/polygon.h"
#include "mesh/shells.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/topology.h"
#include "mesh/trace.h"
#include "mesh/tritri.h"

namespace mesh_threads_test {

namespace {

// Everything the check and the trace leave, in the tree's order.
struct Outcome {
  MeshPairErrorCounts counts;
  std::vector<uint64_t> status;   // each triangle's status bits
  std::vector<float> corners;     // and its corners (the tracer moves some)
  std::vector<int32_t> records;   // per crossed triangle: its place, then polygon sizes
  std::vector<float> points;      // every polygon point, in the set's order
  std::vector<int32_t> codes;
};

Outcome run(const std::filesystem::path& path, int threads) {
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                            static_cast<std::size_t>(threads));
  mesh_state_reset();
  Outcome out;
  MeshContext* ctx = mesh_context_new();
  TriCell* list = nullptr;
  int err = 0;
  const long count =
      stl_read_facets(path, [&](const float* v) { push_corner_tri(v, false, &list, &err, ctx); });
  EXPECT_GT(count, 0);
  EXPECT_EQ(build_tree_sized(list, static_cast<uint32_t>(count), &err, ctx), 1);
  trilist_free(&list, ctx);
  EXPECT_EQ(topo_build(ctx->tree, nullptr, ctx->run_state, &err, ctx), 1);
  EXPECT_EQ(mesh_count_pair_errors(ctx, &out.counts, &err), 1);
  ShellArray shells{};
  EXPECT_EQ(shells_build(0, &shells, &err, ctx), 1);
  const int32_t pair[2] = {1, shells.count >= 2 ? 2 : 1};
  IntersectionSet set{};
  EXPECT_EQ(trace_intersections_in_tree(pair, &set, ctx->run_state, &err, ctx), 1);
  std::vector<TopoTriangle*> order;
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
    if (t->mark == 0) {
      t->mark = -1;
      order.push_back(t);
    }
    return true;
  });
  for (TopoTriangle* t : order) {
    uint64_t s = 0;
    std::memcpy(&s, t->status, sizeof s);
    out.status.push_back(s);
    for (MeshVertex* v : t->v) out.corners.insert(out.corners.end(), {v->x, v->y, v->z});
  }
  for (int32_t i = 0; i < set.count; ++i) {
    const TriIntersections& r = set.records[i];
    const auto at = std::find(order.begin(), order.end(), r.tri) - order.begin();
    out.records.push_back(static_cast<int32_t>(at));
    for (int32_t k = 0; k < r.polygon_count; ++k) {
      const IntersectionPolygon* plg = r.polygons[k];
      out.records.push_back(plg ? plg->count : -1);
      for (int32_t p = 0; plg && p < plg->count; ++p) {
        out.points.insert(out.points.end(), plg->points[p].pos, plg->points[p].pos + 3);
        out.codes.push_back(plg->points[p].code);
      }
    }
  }
  for (TopoTriangle* t : order) t->mark = 0;
  isect_set_free(&set, ctx);
  shells_free(&shells, ctx);
  trilist_free(&ctx->run_state->edge_error_tris, ctx);
  mesh_context_free(ctx);
  return out;
}

TEST(Threads, CheckAndTraceAgreeOnOneAndEightThreads) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  const char* files[] = {
      "defects/logo-overlap.stl",  "defects/example010-overlap.stl", "defects/example010-dups.stl",
      "defects/logo-flipped.stl",  "defects/example010-slit.stl",    "openscad/CSG.stl",
      "admesh/conveyor-nearby-bad.stl", "assimp/stl/Spider_binary.stl",
  };
  for (const char* file : files) {
    SCOPED_TRACE(file);
    const std::filesystem::path path = std::filesystem::path(data) / file;
    const Outcome one = run(path, 1);
    const Outcome eight = run(path, 8);
    EXPECT_EQ(one.counts.triangles, eight.counts.triangles);
    EXPECT_EQ(one.counts.duplicates, eight.counts.duplicates);
    EXPECT_EQ(one.counts.overlapping, eight.counts.overlapping);
    EXPECT_EQ(one.counts.intersecting, eight.counts.intersecting);
    EXPECT_EQ(one.counts.multi_edge, eight.counts.multi_edge);
    EXPECT_EQ(one.counts.inverted, eight.counts.inverted);
    EXPECT_EQ(one.status, eight.status);
    EXPECT_EQ(one.corners, eight.corners);
    EXPECT_EQ(one.records, eight.records);
    EXPECT_EQ(one.points, eight.points);
    EXPECT_EQ(one.codes, eight.codes);
    std::printf("%s: %zu intersecting, %zu overlapping, %zu records traced\n", file,
                eight.counts.intersecting, eight.counts.overlapping, eight.records.size());
  }
  mesh_state_reset();
  expect_pools_empty();
}

}  // namespace

}  // namespace mesh_threads_test
