#include "mesh/orient.h"

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/shell.h"
#include "mesh/errors.h"
#include "mesh/kernel_values.h"
#include "mesh/ray_parity.h"
#include "mesh/stl_stream.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/topology.h"
#include "mesh/treequery.h"
#include "mesh/triquery.h"

namespace mesh_orient_test {

namespace {

class OrientTest : public TopologyTest {
 protected:
  void SetUp() override {
    TopologyTest::SetUp();
    rs.flip_flag = 1;
    rs.normal_flag = 1;
  }

  int orient() {
    tree_reset_normals(ctx.tree);
    int err = 0;
    const int r = orient_mesh(ctx.tree, &rs, &err, &ctx);
    EXPECT_EQ(err, 0);
    return r;
  }

  int count_bit(int bit) {
    int n = 0;
    for (TopoTriangle* t : tris()) n += toptri_bit(t, bit);
    return n;
  }

  // Six times the signed volume enclosed by the triangles (positive when they
  // face outward).
  double signed_volume() {
    double v = 0.0;
    for (TopoTriangle* t : tris()) {
      const MeshVertex *a = t->v[0], *b = t->v[1], *c = t->v[2];
      v += double(a->x) * (double(b->y) * c->z - double(b->z) * c->y) -
           double(a->y) * (double(b->x) * c->z - double(b->z) * c->x) +
           double(a->z) * (double(b->x) * c->y - double(b->y) * c->x);
    }
    return v;
  }

  // n copies of one triangle lifted by step each in z, listed in a shuffled
  // order (so that neither list nor memory order follows the height).
  void add_stack(int n, float step, float x0 = 0.0f, float z0 = 0.0f) {
    for (int k = 0; k < n; ++k) {
      const float z = z0 + float((k * 37) % n) * step;
      add({x0, 0, z}, {x0 + 1, 0, z}, {x0, 1, z});
    }
  }

  // A wide Moebius band, n quads around and rows across: the flood meets
  // itself along a seam several triangles long.
  void add_moebius_band(int n, int rows) {
    const double r = 20.0, h = 3.0;
    auto point = [&](int k, int j) {
      // Around k (mod n, the band turned over once), across j from -h to h.
      const double a = 2.0 * M_PI * k / n;
      const double s = -h + 2.0 * h * j / rows;
      const double wr = std::cos(a / 2), wz = std::sin(a / 2);
      return Pt{float(r * std::cos(a) + s * wr * std::cos(a)),
                float(r * std::sin(a) + s * wr * std::sin(a)), float(s * wz)};
    };
    for (int k = 0; k < n; ++k)
      for (int j = 0; j < rows; ++j) {
        const bool last = k + 1 == n;
        const Pt a = point(k, j), d = point(k, j + 1);
        const Pt b = last ? point(0, rows - j) : point(k + 1, j);
        const Pt c = last ? point(0, rows - j - 1) : point(k + 1, j + 1);
        add(a, b, c);
        add(a, c, d);
      }
  }

  // A sphere of radius r round (x0, 0, 0) in n bands of 2n quads, about
  // every third triangle turned over (seeded).
  void add_turned_sphere(int n, double r, float x0, uint32_t seed) {
    auto at = [&](int i, int j) {
      const double th = M_PI * i / n, ph = M_PI * j / n;
      return Pt{x0 + float(r * std::sin(th) * std::cos(ph)), float(r * std::sin(th) * std::sin(ph)),
                float(r * std::cos(th))};
    };
    auto put = [&](Pt a, Pt b, Pt c) {
      seed = seed * 1664525u + 1013904223u;
      if ((seed >> 16) % 3 == 0)
        add(a, c, b);
      else
        add(a, b, c);
    };
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < 2 * n; ++j) {
        const Pt a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
        if (i + 1 < n) put(a, b, c);
        if (i > 0) put(a, c, d);
      }
  }

  // A sphere of rings x segs round the origin; banded: without the
  // triangles near its equator (two caps).
  void add_sphere(int rings, int segs, bool banded) {
    auto at = [&](int i, int j) {
      const double th = M_PI * i / rings, ph = 2.0 * M_PI * j / segs;
      return Pt{float(std::sin(th) * std::cos(ph)), float(std::sin(th) * std::sin(ph)), float(std::cos(th))};
    };
    auto put = [&](Pt a, Pt b, Pt c) {
      if (!banded || std::fabs(a[2] + b[2] + c[2]) > 0.3f) add(a, b, c);
    };
    for (int i = 0; i < rings; ++i)
      for (int j = 0; j < segs; ++j) {
        const Pt a = at(i, j), b = at(i + 1, j), c = at(i + 1, (j + 1) % segs), d = at(i, (j + 1) % segs);
        if (i + 1 < rings) put(a, b, c);
        if (i > 0) put(a, c, d);
      }
  }

  // A named case of the orientation tests, its topology built: a shape made
  // here, a hostile shape, or a shared model (a path under data).
  void build_orient_case(const std::string& name, const char* data) {
    clear_tree();
    if (name == "sphere") {
      add_sphere(48, 96, false);
    } else if (name == "banded") {
      add_sphere(64, 128, true);
    } else if (name == "spheres") {
      add_turned_sphere(24, 10.0, 0.0f, 7);
      add_turned_sphere(12, 4.0, 0.0f, 11);  // inside the first
      add_turned_sphere(16, 3.0, 30.0f, 13);
    } else if (name == "band") {
      add_moebius_band(60, 8);
    } else if (name.find('/') == std::string::npos) {
      for (const auto& f : hostile_facets(name, 3000))
        add({f[0], f[1], f[2]}, {f[3], f[4], f[5]}, {f[6], f[7], f[8]});
    } else {
      ASSERT_GT(add_stl(std::filesystem::path(data) / name), 0);
    }
    build_topology();
  }

  // fn(mode) in every orientation mode on one thread and on eight.
  template <class Fn>
  void each_mode_and_threads(const std::string& name, Fn&& fn) {
    for (int mode : {0, 1, 2})
      for (int threads : {1, 8}) {
        SCOPED_TRACE(name + ", mode " + std::to_string(mode) + ", threads " + std::to_string(threads));
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                  static_cast<std::size_t>(threads));
        rs.orient_mode = mode;
        fn(mode);
      }
    rs.orient_mode = 0;
  }

  // Everything an orientation leaves: the counts, the noted edges (their
  // ends and uses), and each triangle's corners, neighbours (as places in
  // the tree's order), normal and status bits (flip parity among them).
  std::vector<double> oriented_state() {
    std::vector<double> words{double(rs.orient_inconsistent), double(rs.orient_components),
                              double(rs.orient_normals), double(rs.inconsistent_edges.count)};
    const std::vector<TopoTriangle*> all = tris();
    std::unordered_map<const TopoTriangle*, double> place;
    for (std::size_t k = 0; k < all.size(); ++k) place.emplace(all[k], double(k));
    auto place_of = [&](const TopoTriangle* t) {
      auto it = place.find(t);
      return it == place.end() ? -1.0 : it->second;
    };
    for (int32_t i = 0; i < rs.inconsistent_edges.count; ++i) {
      const EdgeErrorEntry& e = rs.inconsistent_edges.entries[i];
      for (const MeshVertex* v : {e.end_a, e.end_b}) words.insert(words.end(), {v->x, v->y, v->z});
      for (int32_t j = 0; j < e.count; ++j)
        words.insert(words.end(), {place_of(e.uses[j].tri->topo), double(e.uses[j].edge)});
    }
    for (TopoTriangle* t : all) {
      for (const MeshVertex* v : t->v) words.insert(words.end(), {v->x, v->y, v->z});
      for (const TopoTriangle* n : t->nb) words.push_back(place_of(n));
      for (float x : t->normal) words.push_back(x);
      for (uint8_t b : t->status) words.push_back(b);
    }
    return words;
  }

  // A case of the ray tables: an STL file, or a built shape when no path.
  void add_case(const std::string& name, const char* data) {
    if (name == "strip") {
      for (int k = 0; k < 300; ++k) {
        add({float(k), 0, 0}, {float(k + 1), 0, 0}, {float(k), 1e-4f, 0});
        add({float(k + 1), 0, 0}, {float(k + 1), 1e-4f, 0}, {float(k), 1e-4f, 0});
      }
    } else if (name == "covered fan") {
      // A fan round one corner and a cover of its rim in the same plane, as
      // a filled gap leaves it: no ray from a triangle decides.
      const int n = 240;
      const double pi = std::acos(-1.0);
      auto rim = [&](int i) {
        return Pt{float(std::cos(2 * pi * i / n)), float(std::sin(2 * pi * i / n)), 0.0f};
      };
      for (int i = 0; i < n; ++i) add({0, 0, 0}, rim(i), rim(i + 1));
      for (int i = 1; i + 1 < n; ++i) add(rim(0), rim(i + 1), rim(i));
      add_box({3, 3, 3, 4, 4, 4}, true);  // away from it, inward: its rays decide
    } else if (name == "spaced stack") {  // apart: rays through it decide
      add_stack(300, point_tolerance * 3);
    } else if (name == "stack in box") {
      // An inward box with a stack of copies within the tolerance of each
      // other (their rays cannot decide) and one of copies apart.
      add_box({-5, -5, -5, 5, 5, 5}, true);
      add_stack(300, point_tolerance / 20, -2, 1);
      add_stack(61, point_tolerance * 3, -1, -3);
    } else {
      ASSERT_TRUE(data);
      ASSERT_GT(add_stl(std::filesystem::path(data) / name), 0);
    }
  }
};

TEST_F(OrientTest, InwardCubeIsTurnedOutward) {
  add_cube(0, 10, true);
  build_topology();
  ASSERT_LT(signed_volume(), 0.0);
  ASSERT_EQ(orient(), 1);
  EXPECT_EQ(rs.orient_components, 1);
  EXPECT_EQ(rs.orient_normals, 12);
  EXPECT_EQ(rs.orient_inconsistent, 0);
  EXPECT_EQ(count_bit(TRI_BIT_INVERTED_NORMAL), 0);
  EXPECT_GT(signed_volume(), 0.0);
  // Every stored normal points away from the centre.
  for (TopoTriangle* t : tris()) {
    float c[3];
    toptri_centroid(t, c);
    const double out = (c[0] - 5.0) * t->normal[0] + (c[1] - 5.0) * t->normal[1] +
                       (c[2] - 5.0) * t->normal[2];
    EXPECT_GT(out, 0.0);
    EXPECT_TRUE(toptri_bit(t, TRI_BIT_NORMAL_VALID));
  }
}

TEST_F(OrientTest, OutwardCubeKeepsItsOrientationAndOneFlippedFacetIsTurned) {
  auto t = add_cube(0, 10);
  // One facet reversed.
  std::swap(t[5]->v[1], t[5]->v[2]);
  build_topology();
  ASSERT_EQ(orient(), 1);
  EXPECT_EQ(rs.orient_inconsistent, 0);
  EXPECT_EQ(count_bit(TRI_BIT_INVERTED_NORMAL), 0);
  EXPECT_GT(signed_volume(), 0.0);
}

TEST_F(OrientTest, KeepModeFlipsNothingButMarksInconsistentPairs) {
  auto t = add_cube(0, 10);
  std::swap(t[5]->v[1], t[5]->v[2]);
  build_topology();
  rs.orient_mode = 1;
  ASSERT_EQ(orient(), 1);
  EXPECT_EQ(count_bit(TRI_BIT_FLIP_PARITY), 0);
  // The reversed facet disagrees with its three neighbours.
  EXPECT_EQ(rs.orient_inconsistent, 3);
  EXPECT_EQ(count_bit(TRI_BIT_INVERTED_NORMAL), 4);
  EXPECT_EQ(rs.inconsistent_edges.count, 3);
  EXPECT_TRUE(toptri_bit(t[5], TRI_BIT_INVERTED_NORMAL));
}

// A strip of quads around a circle with a half twist: a chain of triangles
// whose orientation cannot agree all around.
TEST_F(OrientTest, MoebiusStripGivesOneInconsistentPair) {
  for (int mode : {0, 2}) {
    SCOPED_TRACE(mode);
    if (ctx.tree) tree_free(&ctx);
    ctx.tree = nullptr;
    rs.orient_mode = mode;
    const int n = 16;
    const double r = 5.0, h = 1.0;
    std::vector<Pt> lo(n), hi(n);
    for (int k = 0; k < n; ++k) {
      const double a = 2.0 * M_PI * k / n;
      const double cx = r * std::cos(a), cy = r * std::sin(a);
      const double wr = std::cos(a / 2), wz = std::sin(a / 2);
      const double wx = wr * std::cos(a), wy = wr * std::sin(a);
      lo[k] = {float(cx - h * wx), float(cy - h * wy), float(-h * wz)};
      hi[k] = {float(cx + h * wx), float(cy + h * wy), float(h * wz)};
    }
    for (int k = 0; k < n; ++k) {
      const bool last = k + 1 == n;
      const Pt a = lo[k], b = last ? hi[0] : lo[k + 1];
      const Pt c = last ? lo[0] : hi[k + 1], d = hi[k];
      add(a, b, c);
      add(a, c, d);
    }
    build_topology();
    ASSERT_EQ(orient(), 1);
    EXPECT_EQ(rs.orient_inconsistent, 1);
    std::vector<TopoTriangle*> bad;
    for (TopoTriangle* t : tris())
      if (toptri_bit(t, TRI_BIT_INVERTED_NORMAL)) bad.push_back(t);
    ASSERT_EQ(bad.size(), 2u);
    int slot = -1;
    EXPECT_EQ(toptri_neighbour_slot(bad[1], bad[0], &slot), 1);
    ASSERT_EQ(rs.inconsistent_edges.count, 1);
    EXPECT_EQ(rs.inconsistent_edges.entries[0].count, 2);
  }
}

// A wide Moebius band: the flood meets itself along a seam several triangles
// long, so that the level that notes the inconsistent edge also reaches new
// triangles. Levels worked on all cores give the one-by-one result.
TEST_F(OrientTest, AWideMoebiusBandOrientsAsOneByOneInParallelLevels) {
  add_moebius_band(48, 6);
  build_topology();
  auto run = [&](std::size_t level) {
    orient_set_parallel_level(level);
    EXPECT_EQ(orient(), 1);
    orient_set_parallel_level(kOrientParallelLevel);
    std::vector<int64_t> words{rs.orient_inconsistent, rs.orient_components, rs.inconsistent_edges.count};
    for (TopoTriangle* t : tris()) {
      for (const MeshVertex* v : t->v) words.push_back(reinterpret_cast<intptr_t>(v));
      for (uint8_t b : t->status) words.push_back(b);
    }
    return words;
  };
  const std::vector<int64_t> one = run(SIZE_MAX);
  EXPECT_GE(one[0], 1);
  EXPECT_EQ(run(1), one);
}

TEST_F(OrientTest, PlaneFromOrdinaryOrWidestCorner) {
  const double tol = point_tolerance;
  struct Case {
    const char* what;
    Pt a, b, c;
    int result;
    bool degenerate;
  } cases[] = {
      {"ordinary", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, false},
      // Corner cosines about 0.997, -0.999 and 0.999: no ordinary corner, the
      // widest corner's height (0.04) gives the normal.
      {"needle", {0, 0, 0}, {10, 0, 0}, {5, 0.04f, 0}, 1, false},
      // The same shape with a height below the point tolerance.
      {"flat", {0, 0, 0}, {10, 0, 0}, {5, float(tol / 4), 0}, 0, true},
  };
  for (const Case& c : cases) {
    TopoTriangle* t = make_tri(c.a, c.b, c.c);
    toptri_addref(t);
    int count = 0;
    EXPECT_EQ(toptri_compute_plane(t, 1, &count, nullptr, &ctx), c.result) << c.what;
    EXPECT_EQ(toptri_bit(t, TRI_BIT_DEGENERATE), c.degenerate) << c.what;
    EXPECT_TRUE(toptri_bit(t, TRI_BIT_NORMAL_VALID)) << c.what;
    EXPECT_EQ(count, c.result) << c.what;
    if (c.degenerate) {
      EXPECT_EQ(t->normal[0], 0.0f);
      EXPECT_EQ(t->normal[2], 0.0f);
    } else {
      EXPECT_NEAR(t->normal[2], 1.0, 1e-6) << c.what;
    }
    toptri_release(t);
  }
  // Without the compute flag only bit 0 and the count change.
  TopoTriangle* t = make_tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  toptri_addref(t);
  int count = 0;
  EXPECT_EQ(toptri_compute_plane(t, 0, &count, nullptr, &ctx), 1);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(t->normal[2], 0.0f);
  toptri_release(t);
}

TEST_F(OrientTest, EdgeConsistency) {
  TopoTriangle* a = make_tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  TopoTriangle* same = make_tri({1, 0, 0}, {0, 0, 0}, {1, -1, 0});   // runs 1 -> 0
  TopoTriangle* other = make_tri({0, 0, 0}, {1, 0, 0}, {1, -1, 0});  // runs 0 -> 1
  TopoTriangle* apart = make_tri({5, 5, 5}, {6, 5, 5}, {5, 6, 5});
  for (TopoTriangle* t : {a, same, other, apart}) toptri_addref(t);
  EXPECT_EQ(toptri_edge_consistent(a, same, 0), 1);
  EXPECT_EQ(toptri_edge_consistent(a, other, 0), 0);
  EXPECT_EQ(toptri_edge_consistent(a, apart, 0), 0);
  for (TopoTriangle* t : {a, same, other, apart}) toptri_release(t);
}

TEST_F(OrientTest, ResetNormalsKeepsHollowingTriangles) {
  auto t = add_cube(0, 1);
  build_topology();
  toptri_set_bit(t[0], TRI_BIT_HOLLOWING);
  for (TopoTriangle* x : t) {
    toptri_set_bit(x, TRI_BIT_NORMAL_VALID);
    toptri_set_bit(x, TRI_BIT_INVERTED_NORMAL);
  }
  tree_reset_normals(ctx.tree);
  EXPECT_TRUE(toptri_bit(t[0], TRI_BIT_NORMAL_VALID));
  EXPECT_TRUE(toptri_bit(t[0], TRI_BIT_INVERTED_NORMAL));
  EXPECT_FALSE(toptri_bit(t[1], TRI_BIT_NORMAL_VALID));
  EXPECT_FALSE(toptri_bit(t[1], TRI_BIT_INVERTED_NORMAL));
  int n = 0;
  tree_count_inverted(&ctx, &n);
  EXPECT_EQ(n, 1);
}

TEST_F(OrientTest, RealFilesLeaveNoInconsistentPairs) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  const char* files[] = {"admesh/block-normal-directions-bad.stl",
                         "defects/example010-flipped.stl", "defects/logo-flipped.stl"};
  for (const char* name : files) {
    SCOPED_TRACE(name);
    clear_tree();
    ASSERT_GT(add_stl(std::filesystem::path(data) / name), 0);
    build_topology();
    // Kept as read, the reversed facets disagree with their neighbours.
    rs.orient_mode = 1;
    ASSERT_EQ(orient(), 1);
    EXPECT_GT(rs.orient_inconsistent, 0);
    rs.orient_mode = 0;
    ASSERT_EQ(orient(), 1);
    EXPECT_GE(rs.orient_components, 1);
    EXPECT_EQ(rs.orient_inconsistent, 0);
    EXPECT_EQ(count_bit(TRI_BIT_INVERTED_NORMAL), 0);
    EXPECT_GT(signed_volume(), 0.0);
  }
}

TEST_F(OrientTest, InvertedCheckAtFilterFourRepairsAFlippedRegion) {
  auto t = add_cube(0, 10);
  build_topology();
  STG_ED_ERROR_FILTER = 4;
  rs.orient_mode = 1;  // keep: the reversed facet stays and is flagged
  toptri_flip(t[5], 1, 2);  // reversed with its links; flip parity set
  ASSERT_EQ(orient(), 1);
  // The minority (flipped) triangle was turned back by the check.
  EXPECT_EQ(count_bit(TRI_BIT_INVERTED_NORMAL), 0);
  EXPECT_GT(signed_volume(), 0.0);
  EXPECT_EQ(count_bit(TRI_BIT_FLIP_PARITY), 0);
}

TEST_F(OrientTest, ThinWallsAreMarkedOnBothFaces) {
  // A slab 10 x 10 x 0.01.
  const std::vector<TopoTriangle*> t = add_box({0, 0, 0, 10, 10, 0.01f});
  build_topology();
  ASSERT_EQ(orient(), 1);
  struct Case {
    float thickness;
    int marked;
  } cases[] = {{0.1f, 4}, {0.005f, 0}};
  for (const Case& c : cases) {
    int cleared = -1, marked = -1;
    ASSERT_EQ(mesh_mark_thin_walls(&ctx, c.thickness, &cleared, &marked), 1);
    EXPECT_EQ(marked, c.marked) << c.thickness;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(toptri_bit(t[i], TRI_BIT_THIN_WALL), c.marked > 0);
  }
}

TEST_F(OrientTest, ProbeMeetingATriangleFacingTheSameWayDoesNotCount) {
  struct Case {
    bool facing;
    int marked;
  } cases[] = {{false, 0}, {true, 1}};  // the lower one's corners lie outside the upper
  for (const Case& c : cases) {
    if (ctx.tree) tree_free(&ctx);
    ctx.tree = nullptr;
    TopoTriangle* top = add({0, 0, 0.01f}, {1, 0, 0.01f}, {0, 1, 0.01f});
    TopoTriangle* below = c.facing ? add({-1, -1, 0}, {-1, 3, 0}, {3, -1, 0})
                                   : add({-1, -1, 0}, {3, -1, 0}, {-1, 3, 0});
    build_tree();
    toptri_compute_normal(top);
    toptri_compute_normal(below);
    int marked = -1;
    ASSERT_EQ(mesh_mark_thin_walls(&ctx, 0.1f, nullptr, &marked), 1);
    EXPECT_EQ(marked, c.marked) << c.facing;
  }
}

TEST_F(OrientTest, PointClassification) {
  add_cube(0, 10);
  add_cube(20, 10);
  build_topology();
  struct Case {
    Pt p;
    int cls;
  } cases[] = {
      {{4, 3, 2}, 2},    // inside
      {{7, 2, 0}, 1},    // on the bottom
      {{15, 5, 5}, 3},   // between the cubes
      {{50, 5, 5}, 3},   // outside the tree
      {{24, 26, 21}, 2}, // inside the second cube
  };
  for (const Case& c : cases) {
    int cls = 0, err = 0;
    ASSERT_EQ(point_classify(c.p.data(), &cls, &err, &ctx), 1);
    EXPECT_EQ(cls, c.cls) << c.p[0] << " " << c.p[1] << " " << c.p[2];
  }
}

TEST_F(OrientTest, RayThroughAnEdgeIsUnreliable) {
  add_cube(0, 10);
  build_topology();
  struct Case {
    Pt from, dir;
    int parity, reliable;
  } cases[] = {
      {{4, 3, 2}, {0, 0, 1}, 1, 1},
      {{5, 5, 5}, {0, 0, -1}, 1, 0},  // through the bottom's diagonal
      {{3, 3, 5}, {1, 0, 0}, 1, 1},
      {{-5, 3, 5}, {1, 0, 0}, 1, 0},  // starts outside the tree
  };
  for (const Case& c : cases) {
    int parity = -1, reliable = -1, err = 0;
    ASSERT_EQ(mesh_ray_parity(ctx.tree, nullptr, nullptr, c.from.data(), c.dir.data(), &parity,
                              &reliable, &rs, &err, &ctx),
              1);
    EXPECT_EQ(reliable, c.reliable) << c.from[0] << " " << c.from[1];
    if (c.reliable) {
      EXPECT_EQ(parity, c.parity);
    }
  }
}

// Rays through the index of a tree and through the tree itself: the same
// parity and reliability, on real models, a thin strip and stacks of copies,
// for rays from corners, edge midpoints and centroids (ambiguous ones among
// them) along the axes, the normals and skew directions. A ray that stops at
// its first ambiguous crossing answers the same reliability, and the same
// parity when reliable.
TEST_F(OrientTest, RayIndexAnswersAsTheTreeWalk) {
  const char* data = std::getenv("RV_TEST_DATA");
  std::vector<std::string> cases{"strip", "spaced stack", "stack in box", "covered fan"};
  if (data)
    for (const char* name : {"admesh/hourglass.stl", "defects/logo-holes.stl",
                             "defects/example010-dups.stl"})
      cases.push_back(name);
  for (const std::string& name : cases) {
    SCOPED_TRACE(name);
    clear_tree();
    add_case(name, data);
    build_topology();
    RayParityIndex index;
    index.build(ctx.tree);
    const std::vector<TopoTriangle*> all = tris();
    const float dirs[][3] = {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}, {0.3f, -0.5f, 0.8f}, {1, 1, 0}};
    int reliable_seen = 0, unreliable_seen = 0;
    for (std::size_t k = 0; k < all.size(); k += 1 + all.size() / 400) {
      const TopoTriangle* t = all[k];
      float c[3], n[3];
      if (!toptri_centroid_normal(t, c, n)) continue;
      const float* a = vertex_point(t->v[0]);
      const float* b = vertex_point(t->v[1]);
      const float mid[3] = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
      const float* starts[] = {c, a, mid};
      for (const float* from : starts)
        for (const float* dir : {static_cast<const float*>(n), dirs[0], dirs[1], dirs[2], dirs[3], dirs[4]}) {
          int p1 = -1, r1 = -1, p2 = -2, r2 = -2, p3 = -3, r3 = -3, err = 0;
          ASSERT_EQ(mesh_ray_parity(ctx.tree, nullptr, t->rec, from, dir, &p1, &r1, &rs, &err, &ctx), 1);
          ASSERT_EQ(index.parity(t->rec, from, dir, &p2, &r2, &err), 1);
          ASSERT_EQ(index.decide(t->rec, from, dir, &p3, &r3, &err), 1);
          ASSERT_EQ(p1, p2);
          ASSERT_EQ(r1, r2);
          ASSERT_EQ(r1, r3);
          if (r1) {
            ASSERT_EQ(p1, p3);
          }
          (r1 ? reliable_seen : unreliable_seen)++;
        }
    }
    EXPECT_GT(reliable_seen, 0);
    EXPECT_GT(unreliable_seen, 0);
  }
}

// A pass whose seeds cast rays through the index turns, marks and counts
// every triangle as one that walks the tree, whether or not its rays stop at
// an ambiguous crossing: a strip too thin for its rays to decide (every
// triangle tried as a seed) beside an inward box, stacks of copies, and real
// models.
TEST_F(OrientTest, PassWithRayIndexAsWithTreeWalk) {
  const char* data = std::getenv("RV_TEST_DATA");
  std::vector<std::string> cases{"strip", "stack in box", "covered fan"};
  if (data)
    for (const char* name : {"defects/logo-flipped.stl", "admesh/hourglass-normal-directions-bad.stl"})
      cases.push_back(name);
  for (const std::string& name : cases) {
    SCOPED_TRACE(name);
    auto run = [&](std::size_t from, bool whole) {
      clear_tree();
      add_case(name, data);
      if (name == "strip") add_box({500, 0, 0, 510, 10, 10}, true);  // away from it, inward
      build_topology();
      orient_set_ray_index_from(from);
      orient_set_ray_whole_count(whole);
      EXPECT_EQ(orient(), 1);
      orient_set_ray_index_from(32);
      orient_set_ray_whole_count(false);
      std::vector<double> words{double(rs.orient_inconsistent), double(rs.orient_components),
                                double(rs.orient_normals), double(rs.inconsistent_edges.count)};
      for (TopoTriangle* t : tris()) {
        for (const MeshVertex* v : t->v) words.insert(words.end(), {v->x, v->y, v->z});
        for (float x : t->normal) words.push_back(x);
        for (uint8_t b : t->status) words.push_back(b);
      }
      return words;
    };
    const std::vector<double> walked = run(SIZE_MAX, true);
    EXPECT_GE(walked[1], 1);
    EXPECT_EQ(run(0, true), walked);
    EXPECT_EQ(run(0, false), walked);
  }
}

TEST_F(OrientTest, ThinShellOfAnOpenDoubleSheet) {
  // Two parallel open sheets close together, facing each other: every open
  // triangle's probe one way meets the other sheet.
  for (float z : {0.0f, 0.05f}) {
    const bool up = z == 0.0f;
    for (int i = 0; i < 4; ++i) {
      const float x = float(i);
      if (up) {
        add({x, 0, z}, {x + 1, 0, z}, {x + 1, 1, z});
        add({x, 0, z}, {x + 1, 1, z}, {x, 1, z});
      } else {
        add({x, 0, z}, {x + 1, 1, z}, {x + 1, 0, z});
        add({x, 0, z}, {x, 1, z}, {x + 1, 1, z});
      }
    }
  }
  build_topology();
  for (TopoTriangle* t : tris()) toptri_compute_normal(t);
  EXPECT_EQ(mesh_is_thin_shell(&ctx), 1);
}

// The probes of the thin-wall marks and the thin-shell test grouped (on one
// thread and on all) and walked record by record give the same marks, the
// same answer and leave the same normals: hostile hubs (a spike's corner
// with a spike facing it above, a fan of faces on one edge), a slab, real
// files with a thin crack and open edges, and a closed solid. Half the cases
// start without normals, so that the normals the probes read change as they go.
TEST_F(OrientTest, GroupedProbesGiveTheOneByOneResult) {
  const char* data = std::getenv("RV_TEST_DATA");
  struct Case {
    const char* name;
    bool normals;  // computed before the probes
  };
  const Case cases[] = {{"spike", true},
                        {"spike", false},
                        {"fan", false},
                        {"slab", true},
                        {"defects/logo-slit.stl", true},
                        {"admesh/conveyor.stl", false},
                        {"assimp/stl/Wuson.stl", true},
                        {"openscad/LetterBlock.stl", false}};
  constexpr int kRays = 400;
  const double pi = std::acos(-1.0);
  auto build = [&](const Case& c) {
    clear_tree();
    const std::string name = c.name;
    if (name == "spike") {
      // Around the origin facing down, and above it a second one facing up:
      // the two faces of a thin plate.
      for (int i = 0; i < kRays; ++i) {
        const double a = 2 * pi * i / kRays, b = 2 * pi * (i + 1) / kRays;
        const Pt p = {float(std::cos(a)), float(std::sin(a)), 0};
        const Pt q = {float(std::cos(b)), float(std::sin(b)), 0};
        add({0, 0, 0}, q, p);
        add({0, 0, 0.05f}, {p[0], p[1], 0.05f}, {q[0], q[1], 0.05f});
      }
    } else if (name == "fan") {
      for (int i = 0; i < kRays; ++i) {
        const double a = 2 * pi * i / kRays;
        add({0, 0, 0}, {1, 0, 0}, {0.5f, float(std::cos(a)), float(std::sin(a))});
      }
    } else if (name == "slab") {
      add_box({0, 0, 0, 10, 10, 0.01f});
    } else {
      if (!data) return false;
      EXPECT_GT(add_stl(std::filesystem::path(data) / name), 0);
    }
    build_topology();
    if (c.normals)
      for (TopoTriangle* t : tris()) toptri_compute_normal(t);
    return true;
  };
  struct Result {
    std::vector<int> marks;   // per thickness, per triangle
    std::vector<int> thin;    // per run of the thin-shell test
    std::vector<float> normals;
    std::vector<int> valid;
    bool operator==(const Result&) const = default;
  };
  auto run = [&](const Case& c, int grouped, int threads) {
    Result r;
    if (!build(c)) return r;
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
    normal_probe_grouped = grouped;
    const float size = static_cast<float>(box_max_side(ctx.tree->box));
    r.thin.push_back(mesh_is_thin_shell(&ctx));
    for (float thickness : {size / 5, size / 50, 0.02f}) {
      int cleared = 0, marked = 0;
      EXPECT_EQ(mesh_mark_thin_walls(&ctx, thickness, &cleared, &marked), 1);
      for (TopoTriangle* t : tris()) r.marks.push_back(toptri_bit(t, TRI_BIT_THIN_WALL));
    }
    r.thin.push_back(mesh_is_thin_shell(&ctx));
    for (TopoTriangle* t : tris()) {
      r.valid.push_back(toptri_bit(t, TRI_BIT_NORMAL_VALID));
      r.normals.insert(r.normals.end(), t->normal, t->normal + 3);
    }
    normal_probe_grouped = 1;
    return r;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.normals ? " with normals" : " without normals"));
    const Result walked = run(c, 0, 1);
    if (walked.marks.empty()) continue;  // no test data
    int marks = 0;
    for (int m : walked.marks) marks += m;
    const std::string name = c.name;
    if (name == "spike" || name == "slab" || name == "defects/logo-slit.stl") {
      EXPECT_GT(marks, 0);
    }
    EXPECT_TRUE(run(c, 1, 1) == walked);
    EXPECT_TRUE(run(c, 1, 4) == walked);
  }
}

// A stop ends the probes of both: the thin-shell test answers 0 and says it
// stopped, the thin-wall marks fail.
TEST_F(OrientTest, StopEndsTheProbes) {
  for (int i = 0; i < 3000; ++i) {
    const float x = float(i);
    add({x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0});
    add({x, 0, 0.01f}, {x, 1, 0.01f}, {x + 1, 0, 0.01f});
  }
  build_topology();
  for (int grouped : {1, 0}) {
    SCOPED_TRACE(grouped);
    normal_probe_grouped = grouped;
    bool stopped = false;
    EXPECT_EQ(mesh_is_thin_shell(&ctx, &stopped), 1);
    EXPECT_FALSE(stopped);
    progress_stop_flag = 1;
    EXPECT_EQ(mesh_is_thin_shell(&ctx, &stopped), 0);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(mesh_mark_thin_walls(&ctx, 0.1f, nullptr, nullptr), 0);
    progress_stop_flag = 0;
  }
  normal_probe_grouped = 1;
}

TEST_F(OrientTest, StopEndsThePassWithoutError) {
  for (int i = 0; i < 1200; ++i) {
    const float x = float(3 * i);
    add({x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0});
  }
  build_topology();
  rs.orient_mode = 2;
  progress_stop_flag = 1;
  int err = 0;
  tree_reset_normals(ctx.tree);
  EXPECT_EQ(orient_mesh(ctx.tree, &rs, &err, &ctx), 0);
  EXPECT_EQ(err, 0);
  progress_stop_flag = 0;
}

}  // namespace

namespace {

// A closed box of (n x n squares per face) x 2 triangles, facing inward.
void add_inward_grid_box(float x0, float size, int n, const std::function<void(Pt, Pt, Pt)>& add) {
  const float s = size / static_cast<float>(n);
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side)
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          auto p = [&](int a, int b) {
            Pt q{};
            q[axis] = side * size;
            q[(axis + 1) % 3] = a * s;
            q[(axis + 2) % 3] = b * s;
            q[0] += x0;
            return q;
          };
          // Inward on both sides: the winding turns with the side.
          if (side == 0) {
            add(p(i, j), p(i + 1, j), p(i + 1, j + 1));
            add(p(i, j), p(i + 1, j + 1), p(i, j + 1));
          } else {
            add(p(i, j), p(i + 1, j + 1), p(i + 1, j));
            add(p(i, j), p(i, j + 1), p(i + 1, j + 1));
          }
        }
}

}  // namespace

// The flood one by one with its turns left waiting and made at its end, and
// runs of the flood's queue worked on all cores (claims of the smallest
// place, the later reaches checked against the turns their winners make),
// orient as the flood that turns each triangle where it is reached: the same
// corners, neighbours, flip parities, normals, bits, noted edges and counts,
// in every orientation mode, with every run sent there or only runs of seven
// and more (windows that end inside a level), on one thread and on eight. Shapes: spheres with turned
// triangles, one inside another, a wide Moebius band (noted edges in the
// middle of a run), hostile shapes (corners touching in a row, slivers, a
// soup, copies turned every other time) and shared models with turned
// facets, holes, overlaps and copies (deferred triangles, the second flood).
TEST_F(OrientTest, WaitingTurnsAndWindowsOnAllCoresOrientAsTurnsAtOnce) {
  const char* data = std::getenv("RV_TEST_DATA");
  std::vector<std::string> cases{"spheres", "band", "strip", "sliver", "soup", "flipped"};
  if (data)
    for (const char* name : {"defects/logo-flipped.stl", "defects/example010-flipped.stl",
                             "defects/example010-dups.stl", "defects/example010-overlap.stl",
                             "defects/example010-holes.stl", "assimp/stl/sphereWithHole.stl",
                             "admesh/hourglass-normal-directions-bad.stl"})
      cases.push_back(name);
  for (const std::string& name : cases) {
    each_mode_and_threads(name, [&](int) {
      auto run = [&](std::size_t level, bool at_once) {
        build_orient_case(name, data);
        orient_set_parallel_level(level);
        orient_set_turns_at_once(at_once);
        EXPECT_EQ(orient(), 1);
        orient_set_parallel_level(kOrientParallelLevel);
        orient_set_turns_at_once(false);
        return oriented_state();
      };
      const std::vector<double> one = run(SIZE_MAX, true);
      EXPECT_EQ(run(SIZE_MAX, false), one);
      EXPECT_EQ(run(1, false), one);
      EXPECT_EQ(run(7, false), one);
    });
  }
}

// Floods over the copy of the web orient as the flood one by one: the same
// corners, neighbours, normals, bits (flip parity among them), noted edges
// and counts, in every mode, on one thread and on eight, with the copy
// numbered by id, by pool slot where ids are shared (as a cover's triangles
// take ids of their own), and by slot always. Clean spheres and a banded
// sphere (two caps) are flooded over the copy; spheres with turned
// triangles, a Moebius band, hostile shapes and shared models with turned
// facets, holes and copies give up there and flood one by one.
TEST_F(OrientTest, FloodsOverTheCopyOfTheWebOrientAsOneByOne) {
  const char* data = std::getenv("RV_TEST_DATA");
  std::vector<std::string> cases{"sphere", "banded", "spheres", "band", "strip", "sliver", "soup", "flipped"};
  if (data)
    for (const char* name : {"defects/logo-flipped.stl", "defects/example010-flipped.stl",
                             "defects/example010-dups.stl", "defects/example010-holes.stl",
                             "assimp/stl/sphereWithHole.stl", "admesh/hourglass-normal-directions-bad.stl",
                             "admesh/block-normal-directions-bad.stl",
                             "admesh/conveyor-normal-directions-bad.stl", "openscad/logo.stl"})
      cases.push_back(name);
  enum Numbering { kIds, kSharedIds, kSlots };
  std::size_t taken = 0;
  for (const std::string& name : cases)
    for (Numbering numbering : {kIds, kSharedIds, kSlots}) {
      SCOPED_TRACE(numbering == kIds ? "ids" : numbering == kSharedIds ? "shared ids" : "slots");
      each_mode_and_threads(name, [&](int mode) {
        auto run = [&](bool copy) {
          build_orient_case(name, data);
          if (numbering == kSharedIds) {
            // The second half takes the ids of the first.
            const std::vector<TopoTriangle*> all = tris();
            for (std::size_t k = all.size() / 2; k < all.size(); ++k)
              all[k]->id = all[k - all.size() / 2]->id;
          }
          orient_set_compact_flood(copy, 1);
          orient_set_web_by_slot(numbering == kSlots);
          EXPECT_EQ(orient(), 1);
          orient_set_compact_flood(true, 65536);
          orient_set_web_by_slot(false);
          return oriented_state();
        };
        const std::vector<double> one = run(false);
        const std::size_t before = orient_compact_floods();
        EXPECT_EQ(run(true), one);
        const std::size_t floods = orient_compact_floods() - before;
        taken += floods;
        if (mode != 1 && (name == "sphere" || name == "banded")) {
          EXPECT_GE(floods, name == "banded" ? 2u : 1u);
          // The comparison sees one triangle turned the other way.
          toptri_flip(tris()[tris().size() / 2], 1, 2);
          EXPECT_NE(oriented_state(), one);
        }
      });
    }
  EXPECT_GT(taken, 0u);
}

// A sphere whose flood waits with runs of hundreds of triangles: only those
// runs of 256 and more go on all cores, between floods one by one, with the
// result of the flood one by one throughout.
TEST_F(OrientTest, AWideSphereTakesWindowsOnAllCoresBetweenRunsOneByOne) {
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 8);
  auto run = [&](std::size_t level) {
    clear_tree();
    add_turned_sphere(120, 10.0, 0.0f, 3);
    build_topology();
    orient_set_parallel_level(level);
    EXPECT_EQ(orient(), 1);
    orient_set_parallel_level(kOrientParallelLevel);
    return oriented_state();
  };
  orient_set_turns_at_once(true);
  const std::vector<double> one = run(SIZE_MAX);
  orient_set_turns_at_once(false);
  EXPECT_EQ(run(SIZE_MAX), one);
  const std::size_t before = orient_windows_worked();
  EXPECT_EQ(run(256), one);
  EXPECT_GT(orient_windows_worked(), before + 10);
}

// Status bits 60-62 hold the flood's waiting turns: set on every triangle
// before a pass (as a record read from elsewhere could bring them) they
// change nothing, and every pass leaves them clear.
TEST_F(OrientTest, TurnBitsSetBeforeAPassChangeNothing) {
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 8);
  for (uint8_t stray : {uint8_t{0x70}, uint8_t{0x30}}) {
    auto run = [&](bool set) {
      clear_tree();
      add_turned_sphere(24, 10.0, 0.0f, 7);
      add_moebius_band(40, 4);
      build_topology();
      if (set)
        for (TopoTriangle* t : tris()) t->status[7] |= stray;
      EXPECT_EQ(orient(), 1);
      for (TopoTriangle* t : tris()) EXPECT_EQ(t->status[7] & 0x70, 0);
      return oriented_state();
    };
    EXPECT_EQ(run(true), run(false));
  }
}

// After the first body is flooded the seed search passes thousands of
// oriented cells at once: every body still gets its own seed and turns
// outward, and every record and leaf ends marked as the walk leaves them.
TEST_F(OrientTest, SeedSearchPassesLongOrientedRunsAtOnce) {
  auto put = [&](Pt a, Pt b, Pt c) { add(a, b, c); };
  add_inward_grid_box(0.0f, 10.0f, 30, put);   // 10800 triangles
  add_inward_grid_box(20.0f, 1.0f, 1, put);    // 12
  add_inward_grid_box(40.0f, 10.0f, 20, put);  // 4800
  build_topology();
  ASSERT_EQ(orient(), 1);
  EXPECT_EQ(rs.orient_components, 3);
  EXPECT_EQ(rs.orient_inconsistent, 0);
  EXPECT_EQ(count_bit(TRI_BIT_NORMAL_VALID), static_cast<int>(tris().size()));
  for (TopoTriangle* t : tris()) {
    ASSERT_EQ(t->rec->stamp, ctx.visit_stamp);
    // Outward: the normal points away from its box's centre.
    const float cx = t->v[0]->x < 15.0f ? 5.0f : t->v[0]->x < 30.0f ? 20.5f : 45.0f;
    const float cyz = t->v[0]->x < 15.0f ? 5.0f : t->v[0]->x < 30.0f ? 0.5f : 5.0f;
    const double d = t->normal[0] * (t->v[0]->x - cx) + t->normal[1] * (t->v[0]->y - cyz) +
                     t->normal[2] * (t->v[0]->z - cyz);
    ASSERT_GT(d, 0.0);
  }
  tree_walk_leaves(ctx.tree, nullptr, 3, [](TreeNode* n) {
    EXPECT_EQ(n->done, 1u);
    return true;
  });
}

}  // namespace mesh_orient_test
