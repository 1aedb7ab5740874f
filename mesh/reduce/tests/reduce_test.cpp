// Mesh reduction by edge collapse: kept borders, seams and shapes, closed
// meshes that stay closed, the same result on any number of threads, and a
// whole mesh after a stop or a memory failure.
#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/shell.h"
#include "mesh/pool.h"
#include "mesh/reduce/reduce.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/triquery.h"

namespace mesh_reduce_reduce_test {

namespace {

namespace fs = std::filesystem;

std::string test_data() {
  const char* d = std::getenv("RV_TEST_DATA");
  return d ? d : "";
}

// What makes a mesh whole: edges of one or two triangles, links that match
// the shared edges, neighbours that run each shared edge the other way.
struct Census {
  std::size_t triangles = 0;
  std::size_t vertices = 0;
  std::size_t edges = 0;
  std::size_t open_edges = 0;
  std::size_t multi_edges = 0;
  std::size_t bad_links = 0;       // links that do not match the shared edges
  std::size_t same_direction = 0;  // shared edges run the same way in both
  std::size_t duplicates = 0;      // triangles on the same three vertices
  std::size_t degenerate = 0;      // a vertex at two corners
  bool closed() const {
    return open_edges == 0 && multi_edges == 0 && bad_links == 0 && same_direction == 0 &&
           duplicates == 0 && degenerate == 0;
  }
};

class Reduce : public TopologyTest {
 protected:
  ReduceStats stats;

  void TearDown() override {
    mesh_alloc_fail_after(-1);
    progress_stop_flag = 0;
    TopologyTest::TearDown();
  }

  int reduce(const ReduceParams& p) { return reduce_mesh(&ctx, p, &stats); }

  // The census of the tree's mesh; with boxes, also that every record's box
  // holds its triangle and the context counts what the tree holds.
  Census census(bool boxes = true) {
    Census c;
    std::map<std::pair<const MeshVertex*, const MeshVertex*>, std::vector<std::pair<TopoTriangle*, int>>>
        edges;
    std::set<const MeshVertex*> verts;
    std::set<std::array<const MeshVertex*, 3>> sets;
    const std::vector<TopoTriangle*> all = tris();
    c.triangles = all.size();
    for (TopoTriangle* t : all) {
      std::array<const MeshVertex*, 3> s = {t->v[0], t->v[1], t->v[2]};
      std::sort(s.begin(), s.end());
      if (!sets.insert(s).second) ++c.duplicates;
      if (s[0] == s[1] || s[1] == s[2]) ++c.degenerate;
      for (int k = 0; k < 3; ++k) {
        verts.insert(t->v[k]);
        const MeshVertex* a = t->v[k];
        const MeshVertex* b = t->v[(k + 1) % 3];
        edges[{std::min(a, b), std::max(a, b)}].push_back({t, k});
      }
      if (boxes) {
        EXPECT_EQ(toptri_in_box(t->rec, t), 1);
      }
    }
    c.vertices = verts.size();
    c.edges = edges.size();
    for (const auto& [key, uses] : edges) {
      if (uses.size() == 1) {
        ++c.open_edges;
        if (uses[0].first->nb[uses[0].second] != nullptr) ++c.bad_links;
      } else if (uses.size() == 2) {
        const auto [t0, k0] = uses[0];
        const auto [t1, k1] = uses[1];
        if (t0->nb[k0] != t1 || t1->nb[k1] != t0) ++c.bad_links;
        if (t0->v[k0] == t1->v[k1]) ++c.same_direction;
      } else {
        ++c.multi_edges;
      }
    }
    if (boxes) {
      EXPECT_EQ(ctx.tri_count, c.triangles);
    }
    return c;
  }

  // Unit squares of a grid of nx by ny cells from (x0, y0), each cut into two
  // triangles facing +z, at the height z(x, y); fn(t, i, j) sees each triangle
  // of cell (i, j).
  template <class Z, class Fn>
  void grid(int nx, int ny, float x0, float y0, Z&& z, Fn&& fn) {
    auto p = [&](int i, int j) {
      const float x = x0 + static_cast<float>(i), y = y0 + static_cast<float>(j);
      return Pt{x, y, z(x, y)};
    };
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        fn(add(p(i, j), p(i + 1, j), p(i + 1, j + 1)), i, j);
        fn(add(p(i, j), p(i + 1, j + 1), p(i, j + 1)), i, j);
      }
  }
  void flat_grid(int nx, int ny) {
    grid(nx, ny, 0, 0, [](float, float) { return 0.0f; }, [](TopoTriangle*, int, int) {});
  }

  // A closed sphere of radius r: two poles and rings - 1 rings of seg points.
  void sphere(int rings, int seg, float r) {
    auto p = [&](int ring, int s) {
      const double th = std::numbers::pi * ring / rings, ph = 2 * std::numbers::pi * s / seg;
      return Pt{static_cast<float>(r * std::sin(th) * std::cos(ph)),
                static_cast<float>(r * std::sin(th) * std::sin(ph)), static_cast<float>(r * std::cos(th))};
    };
    const Pt top{0, 0, r}, bottom{0, 0, -r};
    for (int s = 0; s < seg; ++s) {
      const int t = (s + 1) % seg;
      add(top, p(1, s), p(1, t));
      add(bottom, p(rings - 1, t), p(rings - 1, s));
      for (int ring = 1; ring + 1 < rings; ++ring) {
        add(p(ring, s), p(ring + 1, s), p(ring + 1, t));
        add(p(ring, s), p(ring + 1, t), p(ring, t));
      }
    }
  }

  bool has_vertex_at(Pt q) {
    for (TopoTriangle* t : tris())
      for (const MeshVertex* v : t->v)
        if (v->x == q[0] && v->y == q[1] && v->z == q[2]) return true;
    return false;
  }
};

ReduceParams method(int32_t m, int32_t max_triangles = 0) {
  ReduceParams p;
  p.method = m;
  p.max_triangles = max_triangles;
  return p;
}

TEST_F(Reduce, NoCandidateLeavesTheMeshAsItWas) {
  flat_grid(4, 4);
  build_topology();
  const TreeNode* before = ctx.tree;
  ReduceParams p = method(REDUCE_MIN_EDGE_LENGTH);
  p.min_edge_length = 0.5f;  // every edge is 1 or longer
  EXPECT_EQ(reduce(p), 1);
  EXPECT_EQ(stats.candidates, 0);
  EXPECT_EQ(stats.collapses, 0);
  EXPECT_EQ(ctx.tree, before);
  EXPECT_EQ(census().triangles, 32u);
}

TEST_F(Reduce, TriangleLimitAboveTheCountCollapsesNothing) {
  sphere(8, 16, 1.0f);
  build_topology();
  EXPECT_EQ(reduce(method(REDUCE_MAX_TRIANGLES, 1000)), 1);
  EXPECT_EQ(stats.collapses, 0);
  EXPECT_EQ(census().triangles, 2u * 16 * 7);
}

TEST_F(Reduce, UnknownMethodCollapsesNothing) {
  sphere(8, 16, 1.0f);
  build_topology();
  EXPECT_EQ(reduce(method(7)), 1);
  EXPECT_EQ(stats.candidates, 0);
  EXPECT_EQ(stats.collapses, 0);
}

TEST_F(Reduce, SphereStaysClosedDownToATenth) {
  sphere(60, 120, 50.0f);  // 14,160 triangles
  build_topology();
  const auto start = static_cast<int32_t>(ctx.tri_count);
  const int32_t target = start / 10;
  ASSERT_EQ(reduce(method(REDUCE_MAX_TRIANGLES, target)), 1);
  const Census c = census();
  EXPECT_TRUE(c.closed()) << c.open_edges << " open, " << c.multi_edges << " multi, " << c.bad_links
                          << " bad links, " << c.same_direction << " flipped";
  EXPECT_EQ(static_cast<int32_t>(c.triangles), target);
  EXPECT_EQ(static_cast<int64_t>(c.vertices) - static_cast<int64_t>(c.edges) +
                static_cast<int64_t>(c.triangles),
            2);  // still a sphere
  EXPECT_EQ(stats.collapses, (start - target) / 2);
  // The points stay near the sphere.
  for (TopoTriangle* t : tris())
    for (const MeshVertex* v : t->v)
      EXPECT_NEAR(std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z), 50.0, 2.0);
}

TEST_F(Reduce, ClosedModelsStayClosed) {
  const std::string dir = test_data();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  for (const char* name : {"openscad/CSG.stl", "openscad/example010.stl", "openscad/logo.stl",
                           "openscad/GEB.stl"}) {
    SCOPED_TRACE(name);
    ASSERT_GT(add_stl(fs::path(dir) / name), 0);
    build_topology();
    const Census before = census();
    ASSERT_TRUE(before.closed()) << before.open_edges << " open, " << before.multi_edges << " multi, "
                                 << before.bad_links << " bad links, " << before.same_direction
                                 << " flipped, " << before.duplicates << " duplicates";
    const auto start = ctx.tri_count;
    ASSERT_EQ(reduce(method(REDUCE_MAX_TRIANGLES, static_cast<int32_t>(start / 3))), 1);
    const Census c = census();
    EXPECT_TRUE(c.closed()) << c.open_edges << " open, " << c.multi_edges << " multi, "
                            << c.bad_links << " bad links, " << c.same_direction << " flipped, "
                            << c.duplicates << " duplicates, " << c.degenerate << " degenerate";
    EXPECT_LT(c.triangles, start);
    EXPECT_GT(stats.collapses, 0);
    clear_tree();
  }
}

// The corners of a flat open square are 90 degree border corners: class 2
// while surface edges are kept, so they stay where they are.
TEST_F(Reduce, RightAngledBorderCornersStay) {
  for (int keep : {1, 0}) {
    SCOPED_TRACE(keep);
    flat_grid(10, 10);
    build_topology();
    ReduceParams p = method(REDUCE_MAX_TRIANGLES, 0);
    p.keep_surface_edges = keep;
    ASSERT_EQ(reduce(p), 1);
    EXPECT_GT(stats.collapses, 50);
    int kept = 0;
    for (Pt q : {Pt{0, 0, 0}, Pt{10, 0, 0}, Pt{0, 10, 0}, Pt{10, 10, 0}}) kept += has_vertex_at(q) ? 1 : 0;
    EXPECT_EQ(kept == 4, keep == 1) << kept << " corners kept";
    EXPECT_EQ(census().multi_edges, 0u);
    clear_tree();
  }
}

// With open borders kept, every border point of a 10 x 10 square stays and
// the border keeps its 40 edges, while the inside still thins out.
TEST_F(Reduce, KeptOpenBordersStayPointForPoint) {
  flat_grid(10, 10);
  build_topology();
  ReduceParams p = method(REDUCE_MAX_TRIANGLES, 0);
  p.keep_open_borders = 1;
  ASSERT_EQ(reduce(p), 1);
  EXPECT_GT(stats.collapses, 20);
  EXPECT_LT(stats.triangles, 200);
  for (int i = 0; i <= 10; ++i)
    for (Pt q : {Pt{float(i), 0, 0}, Pt{float(i), 10, 0}, Pt{0, float(i), 0}, Pt{10, float(i), 0}})
      EXPECT_TRUE(has_vertex_at(q)) << q[0] << " " << q[1];
  const Census c = census();
  EXPECT_EQ(c.open_edges, 40u);
  EXPECT_EQ(c.multi_edges, 0u);
  EXPECT_EQ(c.bad_links, 0u);
}

// A strip one cell wide: every rung joins two border points and all but the
// two end rungs have two triangles. The short rungs are the only candidates;
// the inner ones never collapse.
TEST_F(Reduce, InnerEdgeBetweenBorderPointsNeverCollapses) {
  constexpr int kCells = 12;
  constexpr float kWidth = 0.1f;
  for (int keep : {1, 0}) {
    SCOPED_TRACE(keep);
    for (int i = 0; i < kCells; ++i) {
      const auto x = static_cast<float>(i);
      add({x, 0, 0}, {x + 1, 0, 0}, {x + 1, kWidth, 0});
      add({x, 0, 0}, {x + 1, kWidth, 0}, {x, kWidth, 0});
    }
    build_topology();
    ReduceParams p = method(REDUCE_MIN_EDGE_LENGTH);
    p.min_edge_length = 0.5f;
    p.keep_surface_edges = keep;
    ASSERT_EQ(reduce(p), 1);
    EXPECT_EQ(stats.candidates, kCells + 1);
    for (int i = 1; i < kCells; ++i) {
      const auto x = static_cast<float>(i);
      bool found = false;
      for (TopoTriangle* t : tris()) {
        int at = -1;
        float a[3] = {x, 0, 0}, b[3] = {x, kWidth, 0};
        found = found || toptri_find_edge(a, b, t, &at);
      }
      EXPECT_TRUE(found) << "rung " << i;
    }
    // Kept surface edges hold the right-angled end corners; without them the
    // end rungs, each on one triangle, may go.
    if (keep) {
      EXPECT_EQ(stats.collapses, 0);
    }
    EXPECT_EQ(census().multi_edges, 0u);
    clear_tree();
  }
}

// A grid whose left and right halves differ by region, texture or colour: with
// that kind kept, every collapse stays on its side or runs along the seam.
TEST_F(Reduce, SeamBetweenTwoRegionsStaysWhereItIs) {
  constexpr float kSeam = 6.0f;
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    std::vector<std::pair<TopoTriangle*, bool>> sides;
    grid(12, 12, 0, 0, [](float, float) { return 0.0f; },
         [&](TopoTriangle* t, int i, int) { sides.push_back({t, i < 6}); });
    build_topology();
    for (auto [t, left] : sides) {
      if (kind == 0) t->shell = left ? 1 : 2;
      if (kind == 1) {
        toptri_set_tex(t, pool_new<TexCorners>(POOL_TEX));
        toptri_tex(t)->texture = left ? 3 : 4;
        for (int k = 0; k < 3; ++k) {
          toptri_tex(t)->uv[2 * k] = t->v[k]->x;
          toptri_tex(t)->uv[2 * k + 1] = t->v[k]->y;
        }
      }
      if (kind == 2)
        for (int k = 0; k < 3; ++k) toptri_set_rgb(t, k, left ? 0xFF000000u : 0x0000FF00u);
    }
    ReduceParams p = method(REDUCE_MAX_TRIANGLES, 0);
    p.keep_surface_edges = kind == 0;
    p.keep_texture_edges = kind == 1;
    p.keep_colour_edges = kind == 2;
    ASSERT_EQ(reduce(p), 1);
    EXPECT_GT(stats.collapses, 60);
    for (TopoTriangle* t : tris()) {
      const bool left = kind == 0   ? t->shell == 1
                        : kind == 1 ? toptri_tex(t)->texture == 3
                                    : toptri_rgb(t)[0] == 0xFF000000u;
      for (const MeshVertex* v : t->v) {
        if (left)
          EXPECT_LE(v->x, kSeam);
        else
          EXPECT_GE(v->x, kSeam);
      }
    }
    EXPECT_EQ(census().multi_edges, 0u);
    clear_tree();
  }
}

// Texture coordinates that follow the points linearly still do after the
// merged corners took the midpoints.
TEST_F(Reduce, TextureCoordinatesFollowTheMergedPoints) {
  grid(10, 10, 0, 0, [](float, float) { return 0.0f; }, [&](TopoTriangle* t, int, int) {
    toptri_set_tex(t, pool_new<TexCorners>(POOL_TEX));
    toptri_tex(t)->texture = 1;
    for (int k = 0; k < 3; ++k) {
      toptri_tex(t)->uv[2 * k] = t->v[k]->x / 10;
      toptri_tex(t)->uv[2 * k + 1] = t->v[k]->y / 10;
    }
  });
  build_topology();
  ASSERT_EQ(reduce(method(REDUCE_MAX_TRIANGLES, 0)), 1);
  EXPECT_GT(stats.collapses, 50);
  for (TopoTriangle* t : tris())
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(toptri_tex(t)->uv[2 * k], t->v[k]->x / 10, 1e-5);
      EXPECT_NEAR(toptri_tex(t)->uv[2 * k + 1], t->v[k]->y / 10, 1e-5);
    }
}

// The octahedron loses two triangles at a time down to a tetrahedron, whose
// every collapse would leave two triangles on the same corners.
TEST_F(Reduce, OctahedronEndsAsATetrahedron) {
  const Pt px{1, 0, 0}, nx{-1, 0, 0}, py{0, 1, 0}, ny{0, -1, 0}, pz{0, 0, 1}, nz{0, 0, -1};
  for (Pt z : {pz, nz}) {
    const bool up = z[2] > 0;
    const Pt ring[4] = {px, py, nx, ny};
    for (int i = 0; i < 4; ++i) {
      if (up)
        add(ring[i], ring[(i + 1) % 4], z);
      else
        add(ring[(i + 1) % 4], ring[i], z);
    }
  }
  build_topology();
  ASSERT_TRUE(census().closed());
  ReduceParams p = method(REDUCE_CHECKS_ONLY);
  p.normal_change_check = 0;
  ASSERT_EQ(reduce(p), 1);
  Census c = census();
  EXPECT_TRUE(c.closed());
  EXPECT_EQ(c.triangles, 4u);
  EXPECT_EQ(c.vertices, 4u);
  ASSERT_EQ(reduce(p), 1);
  EXPECT_EQ(stats.collapses, 0);
  c = census();
  EXPECT_TRUE(c.closed());
  EXPECT_EQ(c.triangles, 4u);
}

// The deviation limit measures how far a moved corner leaves the planes of
// its triangles: on a roof the points slide along the two planes and the
// ridge, and none leaves the roof.
TEST_F(Reduce, DeviationLimitKeepsPointsOnTheSurface) {
  auto roof = [](float, float y) { return 0.5f * std::fabs(y); };
  grid(10, 10, 0, -5, roof, [](TopoTriangle*, int, int) {});
  build_topology();
  ReduceParams p = method(REDUCE_MAX_DEVIATION);
  p.max_deviation = 0.05f;
  p.keep_surface_edges = 0;
  p.normal_change_check = 0;
  ASSERT_EQ(reduce(p), 1);
  const Census c = census();
  EXPECT_LT(c.triangles, 100u);  // of 200
  for (TopoTriangle* t : tris())
    for (const MeshVertex* v : t->v) EXPECT_NEAR(v->z, roof(v->x, v->y), 1e-5) << v->x << " " << v->y;
}

// A flat fan of six triangles whose one short spoke rises to a raised rim
// point: collapsing it turns the other triangles by 27.5 degrees.
TEST_F(Reduce, NormalLimitRefusesAFarTurn) {
  struct Case {
    int32_t check;
    float limit;
    int64_t collapses;
  };
  for (const Case& c : {Case{1, 10.0f, 0}, Case{1, 40.0f, 1}, Case{0, 10.0f, 1}}) {
    SCOPED_TRACE(c.limit);
    std::vector<Pt> rim;
    for (int i = 0; i < 6; ++i)
      rim.push_back({static_cast<float>(std::cos(i * std::numbers::pi / 3)),
                     static_cast<float>(std::sin(i * std::numbers::pi / 3)), 0.0f});
    rim[0] = {0.2f, 0.0f, 0.45f};
    for (int i = 0; i < 6; ++i) add({0, 0, 0}, rim[static_cast<std::size_t>(i)], rim[static_cast<std::size_t>((i + 1) % 6)]);
    build_topology();
    ReduceParams p = method(REDUCE_MIN_EDGE_LENGTH);
    p.min_edge_length = 0.5f;
    p.keep_surface_edges = 0;
    p.normal_change_check = c.check;
    p.max_change_angle = c.limit;
    ASSERT_EQ(reduce(p), 1);
    EXPECT_EQ(stats.candidates, 1);
    EXPECT_EQ(stats.collapses, c.collapses);
    EXPECT_EQ(census().triangles, c.collapses ? 4u : 6u);
    clear_tree();
  }
}

// Method 0 collapses edges up to the length and lets no edge grow beyond the
// growth limit.
TEST_F(Reduce, ShortEdgesGoAndEdgesGrowWithinTheLimit) {
  sphere(40, 80, 10.0f);
  build_topology();
  ReduceParams p = method(REDUCE_MIN_EDGE_LENGTH);
  p.min_edge_length = 0.5f;
  p.max_length_multiplier = 1.0f;
  ASSERT_EQ(reduce(p), 1);
  EXPECT_GT(stats.collapses, 100);
  const Census c = census();
  EXPECT_TRUE(c.closed());
  for (TopoTriangle* t : tris())
    for (int k = 0; k < 3; ++k) {
      const MeshVertex* a = t->v[k];
      const MeshVertex* b = t->v[(k + 1) % 3];
      const float d = std::hypot(a->x - b->x, a->y - b->y, a->z - b->z);
      EXPECT_LT(d, 1.0f + 2 * std::numbers::pi * 10 / 80 + 1e-3f);  // limit + longest start edge
    }
}

struct Snapshot {
  std::vector<float> corners;
  std::vector<int32_t> ids;
};

TEST_F(Reduce, SameResultOnOneThreadAndOnEight) {
  Snapshot runs[2];
  const int threads[2] = {1, 8};
  for (int r = 0; r < 2; ++r) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                              static_cast<std::size_t>(threads[r]));
    ctx.last_id = 0;  // the same ids in both runs
    sphere(80, 160, 50.0f);
    build_topology();
    ASSERT_EQ(reduce(method(REDUCE_MAX_TRIANGLES, 2000)), 1);
    tree_for_each_triangle(ctx.tree, &ctx, [&](TopoTriangle* t) {
      runs[r].ids.push_back(t->id);
      for (const MeshVertex* v : t->v) runs[r].corners.insert(runs[r].corners.end(), {v->x, v->y, v->z});
      return true;
    });
    clear_tree();
  }
  EXPECT_EQ(runs[0].ids.size(), 2000u);
  EXPECT_EQ(runs[0].ids, runs[1].ids);
  EXPECT_EQ(runs[0].corners, runs[1].corners);
}

int polls_left = 0;
int stopping_poll() { return polls_left-- > 0 ? 1 : 0; }

TEST_F(Reduce, StopLeavesAWholeMeshAndSetsTheStopFlag) {
  sphere(60, 120, 50.0f);
  build_topology();
  ShellServices s = shell_services_headless();
  s.progress_poll = stopping_poll;
  shell_services_install(s);
  polls_left = 40;
  EXPECT_EQ(reduce(method(REDUCE_MAX_TRIANGLES, 100)), 0);
  EXPECT_EQ(progress_stop_flag, 1);
  EXPECT_GT(stats.collapses, 0);
  const Census c = census();
  EXPECT_TRUE(c.closed());
  EXPECT_GT(c.triangles, 100u);
  EXPECT_EQ(static_cast<int64_t>(c.triangles), 14160 - 2 * stats.collapses);
}

TEST_F(Reduce, MemoryFailureKeepsTheCollapsesMade) {
  sphere(30, 60, 50.0f);
  build_topology();
  const auto start = static_cast<long>(ctx.tri_count);
  mesh_alloc_fail_after(start + 50);  // the carried list, then 50 merged points
  EXPECT_EQ(reduce(method(REDUCE_MAX_TRIANGLES, 100)), 0);
  mesh_alloc_fail_after(-1);
  EXPECT_EQ(stats.collapses, 50);
  const Census c = census(false);
  EXPECT_TRUE(c.closed());
  EXPECT_EQ(static_cast<long>(c.triangles), start - 100);
  EXPECT_EQ(static_cast<long>(ctx.tri_count), start - 100);
}

}  // namespace

}  // namespace mesh_reduce_reduce_test
