// The tolerance weld against the plain sweep it replaces (each corner not yet
// taken, in sorted order, takes the following corners within the tolerance up
// to the first that is not): the same vertex for every corner, the same
// reference counts and the same vertices back to the pool in the same order,
// with one thread and with eight.
#include <gtest/gtest.h>

#include <oneapi/tbb/global_control.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "core/shell.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_read.h"
#include "mesh/pool.h"
#include "mesh/stl_stream.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/tolerance.h"
#include "mesh/topology.h"
#include "mesh/trilist_io.h"
#include "mesh/vecbox.h"
#include "mesh/weld.h"

namespace mesh_weld_tol_test {

namespace fs = std::filesystem;

namespace {

// ---- The sweep as it was ------------------------------------------------------------------

void slot_take(TopoTriangle* t, int c, MeshVertex* v) {
  MeshVertex* old = t->v[c];
  if (old == v) return;
  t->v[c] = vertex_addref(v);
  if (old) vertex_release(old);
}

bool within(double a, double b, double t) { return std::fabs(a - b) <= t; }

bool points_within(const float* a, const float* b, double t) {
  return within(a[2], b[2], t) && within(a[1], b[1], t) && within(a[0], b[0], t);
}

// False when the stop poll answered.
bool reference_sweep(const std::vector<TopoTriangle*>& tris, int first, double tol) {
  const std::size_t m = 3 * tris.size();
  std::vector<PointKey> keys(m), tmp(m);
  std::vector<uint8_t> consumed(m, 0);
  for (std::size_t k = 0; k < m; ++k) {
    const float* p = vertex_point(tris[k / 3]->v[k % 3]);
    keys[k] = PointKey{{float_sort_key(p[first]), float_sort_key(p[(first + 1) % 3]),
                        float_sort_key(p[(first + 2) % 3])},
                       static_cast<uint32_t>(k)};
  }
  EXPECT_EQ(point_keys_sort(keys.data(), tmp.data(), m, 3), 1);
  auto same = [](const PointKey& a, const PointKey& b) {
    return a.k[0] == b.k[0] && a.k[1] == b.k[1] && a.k[2] == b.k[2];
  };
  auto tie = [&](const PointKey& a, const PointKey& b) {
    const int32_t ia = tris[a.idx / 3]->id, ib = tris[b.idx / 3]->id;
    return ia != ib ? ia < ib : a.idx < b.idx;
  };
  for (std::size_t i = 0; i < m;) {
    std::size_t j = i + 1;
    while (j < m && same(keys[j], keys[i])) ++j;
    std::sort(keys.begin() + static_cast<std::ptrdiff_t>(i), keys.begin() + static_cast<std::ptrdiff_t>(j), tie);
    i = j;
  }
  for (std::size_t i = 0; i < m; ++i) {
    if (topo_poll_stop()) return false;
    const uint32_t q = keys[i].idx;
    if (consumed[q]) continue;
    MeshVertex* qv = tris[q / 3]->v[q % 3];
    for (std::size_t j = i + 1; j < m; ++j) {
      const uint32_t r = keys[j].idx;
      if (consumed[r]) continue;
      if (!points_within(vertex_point(qv), vertex_point(tris[r / 3]->v[r % 3]), tol)) break;
      slot_take(tris[r / 3], static_cast<int>(r % 3), qv);
      consumed[r] = 1;
    }
  }
  return true;
}

// ---- Meshes -------------------------------------------------------------------------------

using Facet = std::array<float, 9>;

// The shell's poll answers stop from the g_stop_at-th call on (0: never).
int g_polls = 0;
int g_stop_at = 0;
int counting_poll() { return ++g_polls >= g_stop_at && g_stop_at > 0 ? 0 : 1; }

fs::path data_dir() {
  const char* d = std::getenv("RV_TEST_DATA");
  return d ? fs::path(d) : fs::path();
}

void write_stl(const fs::path& path, const std::vector<Facet>& facets) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  char header[80] = {};
  std::fwrite(header, 1, 80, f);
  const auto n = static_cast<uint32_t>(facets.size());
  std::fwrite(&n, 4, 1, f);
  for (const Facet& c : facets) {
    const float normal[3] = {0, 0, 0};
    const uint16_t attr = 0;
    std::fwrite(normal, 4, 3, f);
    std::fwrite(c.data(), 4, 9, f);
    std::fwrite(&attr, 2, 1, f);
  }
  std::fclose(f);
}

// What a weld decided: for each corner the first corner that held its vertex
// before, each corner's reference count, and where the next allocations from
// the vertex pool come from (the vertices given back, in the pool's order).
struct Outcome {
  std::vector<uint32_t> owner;
  std::vector<int32_t> refs;
  std::vector<int64_t> reused;
  int result = 0;
  uint32_t polls = 0;
  int apart = -2;  // vertices_apart_tol's answer before the weld (kNew)
  bool operator==(const Outcome&) const = default;
};

enum class Rule { kReference, kNew };
// A vertex per corner, or one per point (as meshmend reads).
enum class Read { kPlain, kShared };

// Reads the model, puts the triangles in id order as the tree does, welds by
// the rule and records the outcome. Corner points may be replaced first.
Outcome run(const fs::path& path, Rule rule, float tol,
            const std::map<std::size_t, std::array<float, 3>>& edits = {}, Read read = Read::kPlain) {
  Outcome out;
  mesh_kernel_state_reset();
  tolerance_state_reset();
  MeshContext* ctx = mesh_context_new();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_TRUE(ctx && f);
  if (!ctx || !f) return out;
  StlStream* s = stl_reader(f);
  int err = 0, count = 0;
  float box[6];
  TriCell* list = nullptr;
  if (read == Read::kShared)
    EXPECT_NE(trilist_read_stl_shared(&list, box, &count, s, &err, ctx), 0);
  else
    EXPECT_NE(trilist_read_stl(&list, box, INT32_MAX, &count, s, nullptr, &err, ctx), 0);
  stl_stream_close(s);
  std::fclose(f);
  std::vector<TopoTriangle*> tris;
  int32_t id = 0;
  for (TriCell* c = list; c; c = c->next) {
    TopoTriangle* t = c->tri->topo;
    t->id = (id++ * 7919) % 1000003;  // ids out of list order
    tris.push_back(t);
  }
  for (const auto& [k, p] : edits) {
    if (k >= 3 * tris.size()) continue;
    MeshVertex* v = tris[k / 3]->v[k % 3];
    v->x = p[0];
    v->y = p[1];
    v->z = p[2];
  }
  std::map<const MeshVertex*, uint32_t> first;
  for (std::size_t k = 0; k < 3 * tris.size(); ++k) first.emplace(tris[k / 3]->v[k % 3], static_cast<uint32_t>(k));
  topology_state().poll_counter = 0;
  g_polls = 0;
  if (rule == Rule::kReference) {
    out.result = 1;
    for (int axis = 0; axis < 3 && out.result; ++axis) out.result = reference_sweep(tris, axis, tol) ? 1 : 0;
  } else {
    out.apart = vertices_apart_tol(tris.data(), tris.size(), &tol);
    out.result = vertices_weld_tol_tris(tris.data(), tris.size(), &tol);
  }
  out.polls = topology_state().poll_counter;
  for (std::size_t k = 0; k < 3 * tris.size(); ++k) {
    const MeshVertex* v = tris[k / 3]->v[k % 3];
    out.owner.push_back(first.at(v));
    out.refs.push_back(v->refs);
  }
  std::vector<MeshVertex*> fresh;
  for (std::size_t i = 0; i < first.size(); ++i) {
    MeshVertex* v = nullptr;
    const float p[3] = {0, 0, 0};
    if (!vertex_new_at(&v, p)) break;
    auto it = first.find(v);
    out.reused.push_back(it == first.end() ? -1 : static_cast<int64_t>(it->second));
    fresh.push_back(v);
  }
  while (!out.reused.empty() && out.reused.back() == -1) out.reused.pop_back();
  for (MeshVertex* v : fresh) mesh_pool_free(POOL_VERTEX, v);
  trilist_free(&list, ctx);
  mesh_context_free(ctx);
  mesh_kernel_state_reset();
  tolerance_state_reset();
  return out;
}

// apart: what vertices_apart_tol must answer (-2: anything).
void expect_same_as_reference(const fs::path& path, float tol,
                              const std::map<std::size_t, std::array<float, 3>>& edits = {}, int apart = -2,
                              Read read = Read::kPlain) {
  const Outcome expected = run(path, Rule::kReference, tol, edits, read);
  for (int threads : {1, 8}) {
    tbb::global_control cap(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
    const Outcome got = run(path, Rule::kNew, tol, edits, read);
    if (apart != -2) {
      EXPECT_EQ(got.apart, apart) << path << " tol " << tol << ", " << threads << " threads";
    }
    EXPECT_TRUE(got.owner == expected.owner) << path << " tol " << tol << ", " << threads << " threads";
    EXPECT_TRUE(got.refs == expected.refs) << path << " tol " << tol << ", " << threads << " threads";
    EXPECT_TRUE(got.reused == expected.reused) << path << " tol " << tol << ", " << threads << " threads";
    EXPECT_EQ(got.result, expected.result) << path;
    EXPECT_EQ(got.polls, expected.polls) << path;
  }
}

// The shapes of bench/make_hostile.py, and points spread on and around the
// tolerance.
std::vector<Facet> hostile(const std::string& kind, int n, float tol) {
  std::vector<Facet> out;
  const int side = std::max(1, static_cast<int>(std::sqrt(n)));
  for (int i = 0; i < n; ++i) {
    const auto x = static_cast<float>(i);
    if (kind == "strip") {
      out.push_back({x, 0, 0, x + 1, 0, 0, x, 1, 0});
    } else if (kind == "scattered") {
      const auto a = static_cast<float>(2 * (i % side)), b = static_cast<float>(2 * (i / side));
      out.push_back({a, b, 0, a + 1, b, 0, a, b + 1, 0});
    } else if (kind == "collinear") {
      out.push_back({x, 0, 0, x + 1, 0, 0, x + 0.5f, 0, 0});
    } else if (kind == "line") {
      out.push_back({x, 0, 0, x + 1, 0, 0, x + 2, 0, 0});
    } else if (kind == "needle") {
      out.push_back({x, 0, 0, x + 1, 0, 0, x + 1, 0, 0});
    } else if (kind == "identical") {
      out.push_back({0, 0, 0, 1, 0, 0, 0, 1, 0});
    } else if (kind == "rotated") {
      const float c[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
      Facet f{};
      for (int k = 0; k < 3; ++k)
        for (int a = 0; a < 3; ++a) f[static_cast<std::size_t>(3 * k + a)] = c[(i + k) % 3][a];
      out.push_back(f);
    } else if (kind == "flipped") {
      if (i % 2 == 0)
        out.push_back({0, 0, 0, 1, 0, 0, 0, 1, 0});
      else
        out.push_back({0, 0, 0, 0, 1, 0, 1, 0, 0});
    } else if (kind == "chain") {
      // Corners a tolerance apart, or just under or over it: the sweep's
      // order decides which join.
      const float step = tol * (i % 3 == 0 ? 1.0f : i % 3 == 1 ? 0.75f : 1.25f);
      const float a = step * static_cast<float>(i);
      out.push_back({a, 0, 0, a + tol * 0.5f, tol * 0.5f, 0, a, tol, tol * 0.9f});
    } else if (kind == "grid" || kind == "square") {
      // A grid of shared corners about 1 apart; skewed, few are alike on x.
      const float skew = kind == "grid" ? 0.37f : 0.0f;
      auto at = [skew](int a, int b) {
        return std::array<float, 3>{static_cast<float>(a) + skew * static_cast<float>(b),
                                    static_cast<float>(b) - skew * static_cast<float>(a),
                                    0.01f * static_cast<float>(a % 3)};
      };
      const int a = i % side, b = i / side;
      const auto p = at(a, b), q = at(a + 1, b), r = at(a, b + 1);
      out.push_back({p[0], p[1], p[2], q[0], q[1], q[2], r[0], r[1], r[2]});
    } else if (kind == "jitter") {
      // A grid whose corners are copied with offsets around the tolerance.
      const float a = static_cast<float>(i % side) * 0.5f, b = static_cast<float>(i / side) * 0.5f;
      const float d = tol * static_cast<float>((i * 37) % 11) / 5.0f;
      out.push_back({a + d, b, 0, a + 0.5f, b - d, d, a, b + 0.5f + d, -d});
    }
  }
  return out;
}

class WeldTol : public ::testing::Test {
 protected:
  void SetUp() override {
    ShellServices services = shell_services_headless();
    services.progress_poll = counting_poll;
    shell_services_install(services);
    g_stop_at = 0;
    dir_ = fs::temp_directory_path() / ("weld_tol_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    shell_services_install(shell_services_headless());
    std::error_code ec;
    fs::remove_all(dir_, ec);
    expect_pools_empty();
  }
  fs::path dir_;
};

TEST_F(WeldTol, SharedModelsWeldAsTheSweep) {
  const fs::path dir = data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  for (const char* m : {"openscad/example010.stl", "defects/logo-dups.stl", "defects/example010-holes.stl",
                        "defects/logo-slit.stl", "openscad/GEB.stl", "admesh/block-nearby-bad.stl",
                        "admesh/conveyor-nearby-bad.stl"}) {
    if (!fs::exists(dir / m)) continue;
    // Auto Repair's tolerance and much coarser ones that join distinct points.
    for (float tol : {1e-4f, 0.05f, 0.5f}) {
      expect_same_as_reference(dir / m, tol);
      expect_same_as_reference(dir / m, tol, {}, -2, Read::kShared);
    }
  }
}

TEST_F(WeldTol, HostileShapesWeldAsTheSweep) {
  for (const char* kind : {"strip", "scattered", "collinear", "line", "needle", "identical", "rotated", "flipped",
                           "chain", "jitter", "grid", "square"}) {
    for (float tol : {1e-3f, 0.5f, 1.0f}) {
      const fs::path p = dir_ / (std::string(kind) + ".stl");
      write_stl(p, hostile(kind, 3000, tol));
      expect_same_as_reference(p, tol);
      expect_same_as_reference(p, tol, {}, -2, Read::kShared);
    }
  }
}

// A record keeps the box of its corners before the weld widened by the
// tolerance; a corner moves by at most the tolerance on each axis, so it stays
// inside: the boxes still meet wherever the triangles meet, so the pair
// check's box filter drops no pair of meeting triangles.
TEST_F(WeldTol, WeldedCornersStayInTheirRecordsBoxes) {
  std::size_t moved = 0;
  for (const char* kind : {"chain", "jitter", "grid"}) {
    for (float tol : {1e-4f, 1e-3f, 0.5f}) {
      SCOPED_TRACE(std::string(kind) + " tol " + std::to_string(tol));
      const fs::path path = dir_ / (std::string(kind) + ".stl");
      write_stl(path, hostile(kind, 3000, tol));
      MeshContext* ctx = mesh_context_new();
      std::FILE* f = std::fopen(path.c_str(), "rb");
      ASSERT_TRUE(ctx && f);
      StlStream* s = stl_reader(f);
      int err = 0, count = 0;
      float box[6];
      TriCell* list = nullptr;
      EXPECT_NE(trilist_read_stl_shared(&list, box, &count, s, &err, ctx), 0);
      stl_stream_close(s);
      std::fclose(f);
      std::vector<TopoTriangle*> tris;
      std::vector<std::array<float, 9>> before;
      for (TriCell* c = list; c; c = c->next) {
        TopoTriangle* t = c->tri->topo;
        t->id = static_cast<int32_t>(tris.size());
        toptri_box(t, c->tri->box);
        box_widen(c->tri->box, tol);
        std::array<float, 9> corners{};
        for (int k = 0; k < 9; ++k) corners[static_cast<std::size_t>(k)] = vertex_point(t->v[k / 3])[k % 3];
        before.push_back(corners);
        tris.push_back(t);
      }
      EXPECT_EQ(vertices_weld_tol_tris(tris.data(), tris.size(), &tol), 1);
      std::size_t outside = 0;
      for (std::size_t i = 0; i < tris.size(); ++i) {
        bool any = false;
        for (int k = 0; k < 3; ++k) {
          const float* p = vertex_point(tris[i]->v[k]);
          for (int a = 0; a < 3; ++a) any |= p[a] != before[i][static_cast<std::size_t>(3 * k + a)];
          outside += point_in_box(tris[i]->rec->box, p, 3) ? 0 : 1;
        }
        moved += any;
      }
      EXPECT_EQ(outside, 0u) << "a welded corner left its record's box";
      trilist_free(&list, ctx);
      mesh_context_free(ctx);
    }
  }
  EXPECT_GT(moved, 0u) << "no corner moved";
}

TEST_F(WeldTol, PointsThatAreNotFiniteWeldWithNothing) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const fs::path p = dir_ / "jitter.stl";
  write_stl(p, hostile("jitter", 3000, 0.01f));
  std::map<std::size_t, std::array<float, 3>> edits;
  for (std::size_t k = 5; k < 9000; k += 97) {
    const float a = static_cast<float>(k % 7) * 0.5f;
    switch (k % 5) {
      case 0: edits[k] = {inf, 0, 0}; break;
      case 1: edits[k] = {a, -inf, 0}; break;
      case 2: edits[k] = {a, 0.5f, nan}; break;
      case 3: edits[k] = {-0.0f, a, 0}; break;
      default: edits[k] = {0.0f, a, -0.0f}; break;
    }
  }
  expect_same_as_reference(p, 0.01f, edits);
  expect_same_as_reference(p, 0.0f, edits);
  // Corners sharing a vertex that is not finite.
  expect_same_as_reference(p, 0.01f, edits, -2, Read::kShared);
  const fs::path g = dir_ / "grid.stl";
  write_stl(g, hostile("grid", 3000, 0.01f));
  expect_same_as_reference(g, 0.01f, edits, -2, Read::kShared);
}

// Corners at one point share a vertex as read; the weld has nothing to do
// until two vertices come within the tolerance on every axis.
TEST_F(WeldTol, SharedVerticesApartAreLeftAlone) {
  const float tol = 1.0f / 1024;  // sums with it below are exact
  // Facet 0's corner 0, met by no other facet, moves near its corner 1.
  const float h = 0.5f * tol, far = 2.0f * tol;
  struct Case {
    float d[3];
    int apart;
  };
  const Case cases[] = {
      {{5, 5, 5}, 1},        // nothing close
      {{0, 0, 0}, 1},        // at one point: read as one vertex
      {{h, -h, h}, 0},       // within on every axis
      {{-tol, tol, 0}, 0},   // on the tolerance
      {{h, h, far}, 1},      // close on x and y only
      {{far, 0, 0}, 1},      // close on y and z only
  };
  const fs::path p = dir_ / "grid.stl";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "moved by " << c.d[0] << " " << c.d[1] << " " << c.d[2]);
    std::vector<Facet> grid = hostile("grid", 3000, tol);
    for (std::size_t a = 0; a < 3; ++a) grid[0][a] = grid[0][a + 3] + c.d[a];
    write_stl(p, grid);
    expect_same_as_reference(p, tol, {}, c.apart, Read::kShared);
  }
  // Two points within the tolerance that no sweep joins: in each sweep's
  // order a point far on the other axes lies between them. Without the
  // blocker of the z order its sweep joins them.
  const float o = -100.0f, d = 0.5f * tol;
  for (bool blocked : {true, false}) {
    std::vector<Facet> grid = hostile("grid", 3000, tol);
    const float bz = blocked ? o + 0.5f * d : o + 5;
    grid.push_back({o, o, o, o + 0.5f * d, o + 5, o + 5, o + 5, o + 0.5f * d, o + 5});
    grid.push_back({o + d, o + d, o + d, o + 5, o + 5, bz, o + 9, o + 9, o + 9});
    write_stl(p, grid);
    expect_same_as_reference(p, tol, {}, blocked ? 1 : 0, Read::kShared);
  }
  // Points alike on x beyond the look's budget: the sweeps' orders tell.
  const fs::path s = dir_ / "square.stl";
  write_stl(s, hostile("square", 3000, 0.1f));
  expect_same_as_reference(s, 0.1f, {}, 1, Read::kShared);
  write_stl(s, hostile("jitter", 3000, 0.1f));
  expect_same_as_reference(s, 0.1f, {}, 0, Read::kShared);
  // A vertex per corner.
  expect_same_as_reference(p, tol, {}, 0);
}

// A stop ends the weld where the corner-by-corner sweep would have ended it:
// in the first sweep, in the second, and at the last poll of the third.
TEST_F(WeldTol, AStopKeepsTheMergesBeforeIt) {
  const fs::path p = dir_ / "jitter.stl";
  write_stl(p, hostile("jitter", 3000, 0.1f));  // 9000 corners: 9 polls a sweep
  const fs::path apart = dir_ / "grid.stl";
  write_stl(apart, hostile("grid", 3000, 1e-3f));
  for (int stop_at : {1, 5, 9, 12, 27, 28}) {
    g_stop_at = stop_at;
    expect_same_as_reference(p, 0.1f);
    expect_same_as_reference(apart, 1e-3f, {}, 1, Read::kShared);
  }
  g_stop_at = 0;
}

// The weld that takes the apart check's sorted points as the proof that no
// two vertices share a point decides as the one that groups the points again,
// also when two vertices were moved onto one point (-0 and 0 are one point)
// or a vertex has a NaN. The proof is taken only where the points differ.
TEST_F(WeldTol, DistinctPointsFromTheSortWeldAsTheGrouping) {
  std::vector<fs::path> models;
  const fs::path dir = data_dir();
  for (const char* m : {"openscad/example010.stl", "defects/logo-dups.stl", "admesh/block-nearby-bad.stl"})
    if (!dir.empty() && fs::exists(dir / m)) models.push_back(dir / m);
  for (const char* kind : {"jitter", "chain", "grid", "identical"}) {
    models.push_back(dir_ / (std::string(kind) + ".stl"));
    write_stl(models.back(), hostile(kind, 3000, 0.1f));
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::map<std::size_t, std::array<float, 3>> edits;
    bool one_point;  // two vertices end on one point
  };
  std::size_t taken = 0;
  for (const fs::path& p : models) {
    // Corner 0 and the first corner of another vertex as read.
    const Outcome as_read = run(p, Rule::kReference, 0.0f, {}, Read::kShared);
    const auto other = std::find_if(as_read.owner.begin(), as_read.owner.end(), [](uint32_t o) { return o != 0; });
    ASSERT_NE(other, as_read.owner.end()) << p;
    const std::size_t k = static_cast<std::size_t>(other - as_read.owner.begin());
    const Case cases[] = {
        {"as read", {}, false},
        {"moved onto one point", {{0, {1, 0, 0}}, {k, {1, 0, 0}}}, true},
        {"-0 and 0", {{0, {-0.0f, 0, 0}}, {k, {0, 0, 0}}}, true},
        {"-0 and 0 on every axis", {{0, {-0.0f, -0.0f, -0.0f}}, {k, {0, 0, 0}}}, true},
        {"a NaN corner", {{0, {nan, 0, 0}}}, false},
        {"two NaN corners", {{0, {nan, 0, 0}}, {k, {nan, 0, 0}}}, false},
    };
    for (float tol : {1e-4f, 0.1f, 0.5f}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << p << " tol " << tol << ", " << c.name);
        weld_tol_set_distinct_from_sort(false);
        const std::size_t before_grouped = weld_tol_distinct_from_sort_taken();
        const Outcome grouped = run(p, Rule::kNew, tol, c.edits, Read::kShared);
        EXPECT_EQ(weld_tol_distinct_from_sort_taken(), before_grouped);
        weld_tol_set_distinct_from_sort(true);
        for (int threads : {1, 8}) {
          tbb::global_control cap(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
          const std::size_t before = weld_tol_distinct_from_sort_taken();
          EXPECT_TRUE(run(p, Rule::kNew, tol, c.edits, Read::kShared) == grouped) << threads << " threads";
          const std::size_t now = weld_tol_distinct_from_sort_taken() - before;
          if (c.one_point) {
            EXPECT_EQ(now, 0u) << threads << " threads";
          }
          taken += now;
        }
      }
    }
  }
  EXPECT_GT(taken, 0u);
}

}  // namespace

}  // namespace mesh_weld_tol_test
