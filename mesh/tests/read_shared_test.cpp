// Reading STL with shared vertices: the mesh after the weld and the edge
// matching is the one the corner-by-corner reader gives, for every shared
// model and any number of threads; binary blocks read as facet by facet;
// the point grouping of flat points numbers as the corners' grouping does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "mesh/mesh_context.h"
#include "mesh/mesh_read.h"
#include "mesh/pool.h"
#include "mesh/stl_stream.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/tests/thread_runs.h"
#include "mesh/tolerance.h"
#include "mesh/topology.h"
#include "mesh/trilist_io.h"
#include "mesh/vecbox.h"
#include "mesh/weld.h"

namespace mesh_read_shared_test {

namespace fs = std::filesystem;

namespace {

// What read, tree, weld and exact matching leave, in triangle id order.
struct Outcome {
  bool ok = false;
  int count = 0;
  int err = 0;
  int stream_error = 0;
  float box[6] = {};
  std::vector<int64_t> words;  // id, vertex numbers, corner bits, neighbour ids, status
  std::size_t vertices = 0;
};

// How run opens the file: at its start, after its first skip bytes, or
// through a pipe (not a regular file).
struct Source {
  long skip = 0;
  bool pipe = false;
};

Outcome run(const fs::path& path, bool shared, int threads, float weld_tol = 0.0f,
            UtilStreamProgress progress = nullptr, Source from = {}) {
  ThreadCap cap(threads);
  mesh_kernel_state_reset();
  tolerance_state_reset();
  Outcome o;
  MeshContext* ctx = mesh_context_new();
  std::FILE* f = from.pipe ? popen(("cat '" + path.string() + "'").c_str(), "r") : std::fopen(path.c_str(), "rb");
  if (f && from.skip > 0 && std::fseek(f, from.skip, SEEK_SET) != 0) {
    std::fclose(f);
    f = nullptr;
  }
  if (!ctx || !f) {
    if (f) from.pipe ? pclose(f) : std::fclose(f);
    mesh_context_free(ctx);
    return o;
  }
  StlStream* s = stl_reader(f);
  if (progress) stl_stream_set(s, STL_OPT_PROGRESS, reinterpret_cast<const void*>(progress));
  TriCell* list = nullptr;
  o.ok = shared ? trilist_read_stl_shared(&list, o.box, &o.count, s, &o.err, ctx) != 0
                : trilist_read_stl(&list, o.box, INT32_MAX, &o.count, s, nullptr, &o.err, ctx) != 0;
  o.stream_error = s->error_code;
  stl_stream_close(s);
  from.pipe ? pclose(f) : std::fclose(f);
  if (o.ok && o.count > 0) {
    set_size_tolerance(std::max({o.box[3] - o.box[0], o.box[4] - o.box[1], o.box[5] - o.box[2]}));
    int err = 0;
    // As meshbench builds it: the triangles the tree refuses are freed.
    o.ok = mesh_tree_build_consume(&list, static_cast<uint32_t>(o.count), o.box, &err, ctx);
    EXPECT_TRUE(o.ok) << "tree";
    o.ok = o.ok && topo_prepare_vertices(ctx->tree, weld_tol > 0.0f ? &weld_tol : nullptr,
                                         ctx->run_state, &err, ctx);
    EXPECT_TRUE(o.ok) << "weld";
    o.ok = o.ok && topo_link_exact(ctx->tree, ctx->run_state, &err, ctx);
    EXPECT_TRUE(o.ok) << "link";
    TriCell* all = nullptr;
    int n = 0;
    std::vector<TopoTriangle*> tris;
    ++ctx->visit_stamp;
    if (o.ok && tree_collect_all(ctx->tree, &all, &n, ctx))
      for (TriCell* c = all; c; c = c->next)
        if (c->tri && c->tri->topo) tris.push_back(c->tri->topo);
    trilist_free(&all, ctx);
    std::sort(tris.begin(), tris.end(),
              [](const TopoTriangle* a, const TopoTriangle* b) { return a->id < b->id; });
    std::unordered_map<const MeshVertex*, int64_t> number;
    for (TopoTriangle* t : tris) {
      o.words.push_back(t->id);
      for (const MeshVertex* v : t->v) {
        auto [it, fresh] = number.emplace(v, static_cast<int64_t>(number.size()));
        o.words.push_back(it->second);
        if (fresh) o.words.push_back(v->refs);
        for (float x : {v->x, v->y, v->z}) o.words.push_back(std::bit_cast<uint32_t>(x));
      }
      for (const TopoTriangle* nb : t->nb) o.words.push_back(nb ? nb->id : 0);
      uint64_t status = 0;
      std::memcpy(&status, t->status, sizeof status);
      o.words.push_back(static_cast<int64_t>(status));
      for (uint32_t rgb : toptri_rgb(t)) o.words.push_back(rgb);
      for (float b : t->rec->box) o.words.push_back(std::bit_cast<uint32_t>(b));
    }
    o.vertices = number.size();
  }
  trilist_free(&list, ctx);
  mesh_context_free(ctx);
  mesh_kernel_state_reset();
  tolerance_state_reset();
  return o;
}

void expect_same(const Outcome& a, const Outcome& b, const std::string& what) {
  EXPECT_EQ(a.ok, b.ok) << what;
  EXPECT_EQ(a.count, b.count) << what;
  EXPECT_EQ(a.err, b.err) << what;
  EXPECT_EQ(a.stream_error, b.stream_error) << what;
  EXPECT_EQ(0, std::memcmp(a.box, b.box, sizeof a.box)) << what;
  EXPECT_EQ(a.vertices, b.vertices) << what;
  std::size_t at = 0;
  while (at < a.words.size() && at < b.words.size() && a.words[at] == b.words[at]) ++at;
  EXPECT_TRUE(a.words == b.words) << what << ": the meshes differ at word " << at << " of "
                                  << a.words.size() << " / " << b.words.size();
}

// A scratch file of this process: test runs side by side do not share it.
fs::path scratch_path(const std::string& name) {
  return fs::temp_directory_path() / ("read_shared_" + name + "_" + std::to_string(getpid()) + ".stl");
}

// A binary STL file of the given facets (corners only), header count as given.
fs::path write_binary(const std::string& name, const std::vector<std::array<float, 9>>& facets,
                      uint32_t header_count, std::size_t cut_bytes = 0) {
  std::string bytes(80, ' ');
  bytes.append(reinterpret_cast<const char*>(&header_count), 4);
  for (const auto& c : facets) {
    float v[12] = {0, 0, 1};
    std::copy(c.begin(), c.end(), v + 3);
    bytes.append(reinterpret_cast<const char*>(v), sizeof v);
    bytes.append(2, '\0');
  }
  bytes.resize(bytes.size() - cut_bytes);
  const fs::path p = scratch_path(name);
  std::FILE* f = std::fopen(p.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return p;
}

std::vector<std::array<float, 9>> grid_facets(std::size_t n) {
  std::vector<std::array<float, 9>> out;
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<float>(i % 97), y = static_cast<float>(i / 97);
    out.push_back({x, y, 0, x + 1, y, 0, x, y + 1, 0});
  }
  return out;
}

}  // namespace

// Every shared model: the shared reader's mesh, after weld and matching, is
// the corner-by-corner reader's, with one thread and with eight.
TEST(ReadShared, SharedModelsGiveTheMeshOfTheCornerReader) {
  const fs::path dir = test_data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  const auto models = stl_models(dir);
  ASSERT_FALSE(models.empty());
  for (const fs::path& m : models) {
    const Outcome corners = run(m, false, 8);
    const Outcome one = run(m, true, 1);
    const Outcome eight = run(m, true, 8);
    expect_same(corners, one, m.string() + " (1 thread)");
    expect_same(corners, eight, m.string() + " (8 threads)");
  }
  expect_pools_empty();
}

// The tolerance weld groups shared vertices as it groups the corners of
// the corner reader.
TEST(ReadShared, ToleranceWeldOfSharedVerticesWeldsAsOfCorners) {
  const fs::path dir = test_data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  const char* models[] = {"admesh/hourglass-nearby-bad.stl", "defects/logo-dups.stl",
                          "defects/example010-overlap.stl", "openscad/example010.stl"};
  for (const char* m : models) {
    for (float tol : {1e-4f, 0.05f}) {
      const Outcome corners = run(dir / m, false, 8, tol);
      const Outcome shared = run(dir / m, true, 8, tol);
      EXPECT_FALSE(corners.words.empty()) << m;
      expect_same(corners, shared, std::string(m) + " at " + std::to_string(tol));
    }
  }
  expect_pools_empty();
}

// Binary block reads stop where facet-by-facet reading stops, with its error:
// a NaN, a cut facet, fewer facets than announced, an unannounced count; the
// facets they deliver are snapped, boxed and dropped as one by one.
TEST(ReadShared, BinaryBlocksEndAsFacetByFacetReading) {
  auto facets = grid_facets(70000);  // more than one block
  auto with_nan = facets;
  with_nan[40000][4] = std::numeric_limits<float>::quiet_NaN();
  auto far = facets;
  far[12][0] = 1e12f;  // beyond the coordinate limit: dropped
  far[20][3] = -1e10f;  // at the limit: kept
  far[30][4] = std::nextafter(1e10f, 2e10f);  // just beyond: dropped
  // Coordinates near zero snap to +0 as they are decoded.
  auto tiny = facets;
  tiny[3][1] = 1e-12f;
  tiny[3][7] = -0.0f;
  tiny[66000][5] = -5e-11f;
  tiny[66001][0] = 9e-11f;
  // Facets decoded after the NaN are not delivered: neither the far one nor
  // the large one reaches the count of dropped facets or the box.
  auto after_nan = facets;
  after_nan[20][2] = -1e11f;
  after_nan[40000][4] = std::numeric_limits<float>::quiet_NaN();
  after_nan[40001][0] = 1e11f;
  after_nan[40002][8] = 5e9f;
  struct Case {
    const char* name;
    fs::path path;
  } cases[] = {
      {"whole", write_binary("whole", facets, 70000)},
      {"nan", write_binary("nan", with_nan, 70000)},
      {"cut", write_binary("cut", facets, 70000, 20)},
      {"too_few", write_binary("too_few", facets, 70100)},
      {"no_count", write_binary("no_count", facets, 0)},
      {"far", write_binary("far", far, 70000)},
      {"tiny", write_binary("tiny", tiny, 70000)},
      {"after_nan", write_binary("after_nan", after_nan, 70000)},
      {"empty", write_binary("empty", {}, 0)},
  };
  for (const Case& c : cases) {
    const Outcome corners = run(c.path, false, 8);
    const Outcome shared = run(c.path, true, 8);
    expect_same(corners, shared, c.name);
    fs::remove(c.path);
  }
  expect_pools_empty();
}

// A binary file read from where the stream finds it, within a larger file,
// or from a pipe (block by block as the stream delivers it) gives the mesh of
// the file read from its start.
TEST(ReadShared, BinaryBlocksReadFromAnOffsetAndFromAPipe) {
  const auto facets = grid_facets(70000);
  const fs::path plain = write_binary("offset_plain", facets, 70000);
  const fs::path inner = scratch_path("offset_inner");
  {
    std::FILE* in = std::fopen(plain.c_str(), "rb");
    std::FILE* out = std::fopen(inner.c_str(), "wb");
    std::fputs("37 bytes in front of the binary solid", out);
    char buf[4096];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, in)) > 0) std::fwrite(buf, 1, got, out);
    std::fclose(in);
    std::fclose(out);
  }
  const Outcome whole = run(plain, false, 8);
  ASSERT_EQ(70000, whole.count);
  expect_same(whole, run(inner, true, 8, 0.0f, nullptr, {37, false}), "after 37 bytes");
  expect_same(whole, run(inner, false, 8, 0.0f, nullptr, {37, false}), "after 37 bytes, corners");
  expect_same(whole, run(plain, true, 8, 0.0f, nullptr, {0, true}), "pipe");
  expect_same(whole, run(plain, true, 1, 0.0f, nullptr, {0, true}), "pipe, one thread");
  fs::remove(plain);
  fs::remove(inner);
  expect_pools_empty();
}

int progress_calls = 0;
int count_progress(UtilStream*, void*) {
  ++progress_calls;
  return 1;
}
int cancel_progress(UtilStream*, void*) {
  ++progress_calls;
  return 0;
}

// With a progress callback the blocks read as facet by facet; the callback is
// called as they go, and a cancel ends the read with the stream's error.
TEST(ReadShared, BinaryBlocksCallTheProgressCallback) {
  const fs::path p = write_binary("progress", grid_facets(70000), 70000);
  const Outcome corners = run(p, false, 8, 0.0f, count_progress);
  progress_calls = 0;
  const Outcome shared = run(p, true, 8, 0.0f, count_progress);
  EXPECT_GT(progress_calls, 1);
  expect_same(corners, shared, "progress");
  progress_calls = 0;
  const Outcome cancelled = run(p, true, 8, 0.0f, cancel_progress);
  EXPECT_GE(progress_calls, 1);
  EXPECT_NE(STL_OK, cancelled.stream_error);
  EXPECT_EQ(TRILIST_ERR_READ, cancelled.err);
  EXPECT_LT(cancelled.count, 70000);
  fs::remove(p);
  expect_pools_empty();
}

// A text file read at once calls the progress callback as it goes and gives
// the mesh of facet-by-facet reading; a cancel ends the input early.
TEST(ReadShared, TextAtOnceCallsTheProgressCallback) {
  const fs::path p = scratch_path("progress_text");
  {
    std::FILE* f = std::fopen(p.c_str(), "w");
    std::fputs("solid grid\n", f);
    for (const auto& c : grid_facets(150000)) {
      std::fputs(" facet normal 0 0 1\n  outer loop\n", f);
      for (int k = 0; k < 3; ++k) std::fprintf(f, "   vertex %g %g %g\n", c[3 * k], c[3 * k + 1], c[3 * k + 2]);
      std::fputs("  endloop\n endfacet\n", f);
    }
    std::fputs("endsolid grid\n", f);
    std::fclose(f);
  }
  const Outcome plain = run(p, false, 8);
  progress_calls = 0;
  const Outcome shared = run(p, true, 8, 0.0f, count_progress);
  EXPECT_GT(progress_calls, 1);
  expect_same(plain, shared, "text with progress");
  const Outcome cancelled = run(p, true, 8, 0.0f, cancel_progress);
  EXPECT_NE(STL_OK, cancelled.stream_error);
  EXPECT_EQ(TRILIST_ERR_READ, cancelled.err);
  EXPECT_LT(cancelled.count, 150000);
  fs::remove(p);
  expect_pools_empty();
}

// A text file of several chunks, one facet of which is longer than a chunk
// (blanks within it), reads at once as the same facets without the blanks
// read facet by facet (through a pipe).
TEST(ReadShared, TextAtOnceAcrossChunksAndALongFacet) {
  auto write = [](const fs::path& p, std::size_t blanks) {
    std::FILE* f = std::fopen(p.c_str(), "w");
    std::fputs("solid long\n", f);
    const auto facets = grid_facets(20000);
    for (std::size_t i = 0; i < facets.size(); ++i) {
      const auto& c = facets[i];
      std::fputs(" facet normal 0 0 1\n  outer loop\n", f);
      if (i == 5000) {
        const std::string gap(blanks, ' ');
        std::fwrite(gap.data(), 1, gap.size(), f);
      }
      for (int k = 0; k < 3; ++k) std::fprintf(f, "   vertex %.9g %.9g %.9g\n", c[3 * k] + 0.25f, c[3 * k + 1] - 0.125f, c[3 * k + 2]);
      std::fputs("  endloop\n endfacet\n", f);
    }
    std::fputs("endsolid long\n", f);
    std::fclose(f);
  };
  const fs::path plain_path = scratch_path("long_text_plain"), long_path = scratch_path("long_text");
  write(plain_path, 1);
  write(long_path, std::size_t{17} << 20);
  const Outcome plain = run(plain_path, false, 8, 0.0f, nullptr, {0, true});
  EXPECT_EQ(20000, plain.count);
  expect_same(plain, run(long_path, false, 8), "text across chunks, corners");
  expect_same(plain, run(long_path, true, 8), "text across chunks");
  expect_same(plain, run(long_path, true, 1), "text across chunks, one thread");
  fs::remove(plain_path);
  fs::remove(long_path);
  expect_pools_empty();
}

// Two binary solids one after the other read as one list, as facet by facet.
TEST(ReadShared, SecondBinarySolidFollows) {
  const auto a = grid_facets(300), b = grid_facets(500);
  const fs::path pa = write_binary("two_a", a, 300), pb = write_binary("two_b", b, 500);
  std::string bytes;
  for (const fs::path& p : {pa, pb}) {
    std::FILE* f = std::fopen(p.c_str(), "rb");
    char buf[4096];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, got);
    std::fclose(f);
    fs::remove(p);
  }
  const fs::path both = scratch_path("two");
  std::FILE* f = std::fopen(both.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  const Outcome corners = run(both, false, 8);
  const Outcome shared = run(both, true, 8);
  EXPECT_EQ(800, shared.count);
  expect_same(corners, shared, "two solids");
  fs::remove(both);
  expect_pools_empty();
}

// Flat points are numbered as the triangles' corners at the same points,
// with equal points (+0 and -0 alike) together and NaN points apart.
// The read's grouping in its own room numbers alike and makes each group's
// vertex: the point of its first member and one reference per member.
TEST(ReadShared, FlatPointGroupsNumberAsCornerGroups) {
  std::mt19937 rng(7);
  struct Case {
    std::size_t n;
    unsigned values;  // per coordinate: few repeat within blocks, many far apart
  } cases[] = {{1, 7}, {100, 7}, {5000, 7}, {60000, 7}, {60000, 60}, {20000, 1000}};
  for (const auto [n, values] : cases) {
    std::vector<float> xyz(9 * n);
    for (float& x : xyz) x = static_cast<float>(rng() % values);
    xyz[0] = -0.0f;
    if (n > 10) xyz[9 * 5 + 4] = std::numeric_limits<float>::quiet_NaN();
    std::vector<MeshVertex> verts(3 * n);
    std::vector<TopoTriangle> tris(n);
    std::vector<TopoTriangle*> ptrs(n);
    for (std::size_t k = 0; k < 3 * n; ++k) {
      verts[k] = MeshVertex{xyz[3 * k], xyz[3 * k + 1], xyz[3 * k + 2], 1, 0, 0};
      tris[k / 3].v[k % 3] = &verts[k];
    }
    for (std::size_t i = 0; i < n; ++i) ptrs[i] = &tris[i];
    std::vector<uint32_t> by_corner(3 * n), by_point(3 * n);
    std::size_t g1 = 0, g2 = 0;
    ASSERT_TRUE(corner_point_groups(ptrs.data(), n, by_corner.data(), &g1));
    ASSERT_TRUE(point_groups(xyz.data(), 3 * n, by_point.data(), &g2));
    EXPECT_EQ(g1, g2) << n;
    EXPECT_EQ(by_corner, by_point) << n;
    std::vector<unsigned char> key_room(16 * 3 * n);
    std::vector<uint8_t> flag_room(3 * n);
    std::vector<uint32_t> in_room(3 * n);
    std::size_t g3 = 0;
    static std::vector<MeshVertex> made;
    MeshVertex* v = point_vertices_in(xyz.data(), 3 * n, in_room.data(), &g3, key_room.data(), flag_room.data(),
                                      [](std::size_t g) {
                                        made.assign(g, MeshVertex{});
                                        return made.data();
                                      });
    ASSERT_EQ(made.data(), v) << n;
    EXPECT_EQ(g1, g3) << n;
    EXPECT_EQ(by_corner, in_room) << n;
    std::vector<int32_t> refs(g1, 0);
    std::vector<bool> seen(g1, false);
    for (std::size_t k = 0; k < 3 * n; ++k) {
      const uint32_t q = by_corner[k];
      ++refs[q];
      if (seen[q]) continue;
      seen[q] = true;
      EXPECT_EQ(0, std::memcmp(&xyz[3 * k], &made[q].x, 3 * sizeof(float))) << n << " point " << k;
    }
    for (std::size_t q = 0; q < g1; ++q) ASSERT_EQ(refs[q], made[q].refs) << n << " group " << q;
  }
}

// The exact weld of shared vertices leaves them when no two have one point,
// and welds those that do.
TEST(ReadShared, ExactWeldOfSharedVerticesWeldsOnlyEqualPoints) {
  const int kTris = 600;
  std::vector<MeshVertex*> verts;
  std::vector<TopoTriangle*> tris;
  for (int i = 0; i < kTris + 2; ++i) {
    MeshVertex* v = nullptr;
    const float p[3] = {static_cast<float>(i), static_cast<float>(i % 3), 0};
    ASSERT_TRUE(vertex_new_at(&v, p));
    verts.push_back(v);
  }
  // A strip: triangle i uses vertices i, i + 1, i + 2.
  for (int i = 0; i < kTris; ++i) {
    TopoTriangle* t = nullptr;
    ASSERT_TRUE(toptri_alloc(&t, nullptr));
    toptri_addref(t);
    t->id = i + 1;
    for (int c = 0; c < 3; ++c) t->v[c] = vertex_addref(verts[static_cast<std::size_t>(i + c)]);
    tris.push_back(t);
  }
  for (MeshVertex* v : verts) v->mark = 7;
  ASSERT_TRUE(vertices_weld_exact_tris(tris.data(), tris.size()));
  for (int i = 0; i < kTris; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(verts[static_cast<std::size_t>(i + c)], tris[static_cast<std::size_t>(i)]->v[c]);
  // The scratch marks are left cleared.
  for (const MeshVertex* v : verts) EXPECT_EQ(0, v->mark);
  // Vertex 301 moves onto vertex 300's point: its corners take vertex 300.
  verts[301]->x = verts[300]->x;
  verts[301]->y = verts[300]->y;
  ASSERT_TRUE(vertices_weld_exact_tris(tris.data(), tris.size()));
  EXPECT_EQ(verts[300], tris[299]->v[2]);
  EXPECT_EQ(verts[300], tris[300]->v[1]);
  EXPECT_EQ(verts[300], tris[301]->v[0]);
  EXPECT_EQ(6, verts[300]->refs);
  for (TopoTriangle* t : tris) toptri_release(t);
  expect_pools_empty();
}

// Memory running out at each allocation of a read large enough for its
// records to take the corners' room: the read fails with the memory error
// and leaves nothing behind, or gives the whole mesh.
TEST(ReadShared, ReadWhoseMemoryRunsOutLeavesNothing) {
  const fs::path p = write_binary("memory", grid_facets(70000), 70000);
  bool whole = false;
  for (long n = 0; n < 12 && !whole; ++n) {
    MeshContext* ctx = mesh_context_new();
    ASSERT_NE(ctx, nullptr);
    std::FILE* f = std::fopen(p.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    StlStream* s = stl_reader(f);
    TriCell* list = nullptr;
    float box[6];
    int count = 0, err = 0;
    mesh_alloc_fail_after(n);
    const int ok = trilist_read_stl_shared(&list, box, &count, s, &err, ctx);
    mesh_alloc_fail_after(-1);
    stl_stream_close(s);
    std::fclose(f);
    if (ok) {
      whole = true;
      EXPECT_EQ(70000, count) << n;
      EXPECT_EQ(70000u, mesh_pool_live(POOL_RECORD)) << n;
    } else {
      EXPECT_EQ(TRILIST_ERR_MEMORY, err) << n;
      EXPECT_EQ(nullptr, list) << n;
      EXPECT_EQ(0u, mesh_pool_live(POOL_RECORD)) << n;
      EXPECT_EQ(0u, mesh_pool_live(POOL_TRIANGLE)) << n;
      EXPECT_EQ(0u, mesh_pool_live(POOL_VERTEX)) << n;
    }
    trilist_free(&list, ctx);
    mesh_context_free(ctx);
  }
  EXPECT_TRUE(whole);
  fs::remove(p);
  expect_pools_empty();
}

}  // namespace mesh_read_shared_test
