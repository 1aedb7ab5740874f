#include "mesh/holes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/shell.h"
#include "mesh/mesh_state.h"
#include "mesh/stl_stream.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/topology.h"
#include "mesh/treequery.h"
#include "mesh/triquery.h"

namespace mesh_holes_test {

namespace {

// ---- Polygon services ------------------------------------------------------------------------

using PolygonServicesTest = PolygonListTest;

TEST_F(PolygonServicesTest, LengthAndProjectedArea) {
  struct Case {
    std::vector<Pt> pts;
    int axis;
    double area, length;
  } cases[] = {
      {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}, 2, 1.0, 4.0},
      {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}, 0, 0.0, 4.0},
      {{{0, 0, 5}, {4, 0, 5}, {0, 3, 5}, {0, 0, 5}}, 2, 6.0, 12.0},
      {{{0, 0, 0}, {0, 2, 0}, {0, 2, 2}, {0, 0, 0}}, 0, 2.0, 2.0 + 2.0 + std::sqrt(8.0)},
      {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 2, 0.0, 1.0 + std::sqrt(2.0)},  // 3 points
      // An L (not star-shaped about its centroid) has its true area.
      {{{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}, {0, 0, 0}}, 2, 5.0, 12.0},
  };
  for (const Case& c : cases) {
    IntersectionPolygon* p = polygon(c.pts);
    EXPECT_NEAR(plg_projected_area(p, c.axis), c.area, 1e-9);
    EXPECT_NEAR(plg_length(p), c.length, 1e-6);
  }
  EXPECT_NEAR(plg_list_length(polys), 4 + 4 + 12 + 4 + std::sqrt(8.0) + 1 + std::sqrt(2.0) + 12,
              1e-5);
  float box[6];
  plg_points_box(polys->polygon->points, polys->polygon->count, box);
  EXPECT_EQ(std::vector<float>(box, box + 6), (std::vector<float>{0, 0, 0, 1, 1, 0}));
}

// Triangles of a list as sets of corner points, and whether each runs
// clockwise seen from the positive axis.
struct TriangleView {
  std::set<std::array<float, 3>> corners;
  bool clockwise;
};
std::vector<TriangleView> view(const TriCell* list, int axis) {
  std::vector<TriangleView> v;
  const int u = (axis + 1) % 3, w = (axis + 2) % 3;
  for (const TriCell* c = list; c; c = c->next) {
    const TopoTriangle* t = c->tri->topo;
    TriangleView tv;
    for (MeshVertex* x : t->v) tv.corners.insert({x->x, x->y, x->z});
    const float* a = vertex_point(t->v[0]);
    const float* b = vertex_point(t->v[1]);
    const float* d = vertex_point(t->v[2]);
    const double turn = (double(b[u]) - a[u]) * (double(d[w]) - a[w]) -
                        (double(b[w]) - a[w]) * (double(d[u]) - a[u]);
    tv.clockwise = turn < 0;
    v.push_back(tv);
  }
  return v;
}

TEST_F(PolygonServicesTest, TriangulateFillsSimplePolygons) {
  struct Case {
    const char* name;
    std::vector<Pt> pts;
    int axis;
    double max_edge;
    int ok, refusal, triangles;
  } cases[] = {
      {"square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}, 2, 0, 1, 0, 2},
      {"square, clockwise input", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, 2, 0, 1, 0, 2},
      {"L shape",
       {{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}},
       2,
       0,
       1,
       0,
       4},
      {"in the y-z plane", {{5, 0, 0}, {5, 2, 0}, {5, 2, 2}, {5, 1, 3}, {5, 0, 2}}, 0, 0, 1, 0, 3},
      {"collinear points on a side",
       {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}},
       2,
       0,
       1,
       0,
       3},
      {"repeated point", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 2, 0, 1, 0, 2},
      {"two points", {{0, 0, 0}, {1, 0, 0}}, 2, 0, 1, 0, 0},
      {"zero area", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 0}}, 2, 0, 0, PLG_TRI_INCONSISTENT, 0},
      {"diagonal over the limit",
       {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}},
       2,
       5,
       0,
       PLG_TRI_EDGE_TOO_LONG,
       0},
      {"diagonal under the limit",
       {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}},
       2,
       15,
       1,
       0,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IntersectionPolygon* p = polygon(c.pts);
    int n = -1, refusal = -1;
    EXPECT_EQ(plg_triangulate(p, &n, c.axis, c.max_edge, &out, &ctx, &refusal), c.ok);
    EXPECT_EQ(refusal, c.refusal);
    EXPECT_EQ(n, c.triangles);
    EXPECT_EQ(trilist_length(out), c.triangles);
    double area = 0;
    for (const TriangleView& t : view(out, c.axis)) EXPECT_TRUE(t.clockwise);
    for (TriCell* cell = out; cell; cell = cell->next) area += toptri_area(cell->tri->topo);
    if (c.ok && c.triangles > 0) {
      // Closed copy of the points to measure the region.
      std::vector<Pt> closed = c.pts;
      if (closed.front() != closed.back()) closed.push_back(closed.front());
      EXPECT_NEAR(area, plg_projected_area(polygon(closed), c.axis), 1e-6);
    }
    trilist_free(&out, &ctx);
  }
}

// The corners inside an ear's triangle found through the index of their
// places and by a look at every corner: the same triangles in the same
// order, on polygons with long straight runs, thin strips, needles, repeated
// places and random outlines.
TEST_F(PolygonServicesTest, TriangulateIndexedAsOneByOne) {
  std::vector<std::vector<Pt>> shapes;
  for (float width : {1e-4f, 1e-7f}) {
    // The border of a thin strip, corners on both long sides (the narrower
    // one's ears are needles).
    std::vector<Pt> strip;
    for (int k = 0; k <= 150; ++k) strip.push_back({float(k), 0, 0});
    for (int k = 150; k >= 0; --k) strip.push_back({float(k), width, 0});
    shapes.push_back(strip);
  }
  std::vector<Pt> comb;  // teeth of needles along a straight back
  for (int k = 0; k < 60; ++k) {
    comb.push_back({float(2 * k), 0, 0});
    comb.push_back({float(2 * k) + 1e-6f, 50, 0});
    comb.push_back({float(2 * k + 1), 0, 0});
  }
  comb.push_back({120, 0, 0});
  comb.push_back({120, -1, 0});
  comb.push_back({0, -1, 0});
  shapes.push_back(comb);
  std::srand(11);
  for (int r = 0; r < 12; ++r) {
    // Star-shaped about the origin; every third radius on a coarse grid, so
    // that corners repeat places and stand in line.
    std::vector<Pt> star;
    const int n = 70 + 13 * r;
    for (int k = 0; k < n; ++k) {
      const double a = 2 * M_PI * k / n;
      double rad = 1 + (std::rand() % 1000) / 250.0;
      if (k % 3 == 0) rad = std::round(rad);
      star.push_back({float(rad * std::cos(a)), float(rad * std::sin(a)), float(r)});
    }
    if (r % 2) std::reverse(star.begin(), star.end());
    shapes.push_back(star);
  }
  auto run = [&](const std::vector<Pt>& pts, std::size_t from, std::vector<float>* corners) {
    plg_triangulate_index_from(from);
    IntersectionPolygon* p = polygon(pts, true);
    int n = -1, refusal = -1;
    const int ok = plg_triangulate(p, &n, 2, 0, &out, &ctx, &refusal);
    for (const TriCell* c = out; c; c = c->next)
      for (const MeshVertex* v : c->tri->topo->v) corners->insert(corners->end(), {v->x, v->y, v->z});
    trilist_free(&out, &ctx);
    return std::array<int, 3>{ok, n, refusal};
  };
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    SCOPED_TRACE(i);
    std::vector<float> indexed, scanned;
    const auto a = run(shapes[i], 0, &indexed);
    const auto b = run(shapes[i], SIZE_MAX, &scanned);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(indexed, scanned);
  }
  plg_triangulate_index_from(64);
}

TEST_F(PolygonServicesTest, TriangulateCarriesTexturesAndColours) {
  IntersectionPolygon* p = polygon({});
  const Pt pts[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(plg_add_point(p, pts[i].data(), nullptr, 0), nullptr);
    const float uv[2] = {0.1f * i, 0.2f * i};
    ASSERT_NE(plg_set_point_uv(p, uv, 7), nullptr);
    p->points[i].colour = 0x11223300u + i;
  }
  int n = 0, refusal = 0;
  ASSERT_EQ(plg_triangulate(p, &n, 2, 0, &out, &ctx, &refusal), 1);
  ASSERT_EQ(n, 1);
  const TopoTriangle* t = out->tri->topo;
  ASSERT_NE(toptri_tex(t), nullptr);
  EXPECT_EQ(toptri_tex(t)->texture, 7);
  for (int k = 0; k < 3; ++k) {
    const int i = t->v[k]->x == 1 ? 1 : (t->v[k]->y == 1 ? 2 : 0);
    EXPECT_FLOAT_EQ(toptri_tex(t)->uv[2 * k], 0.1f * i);
    EXPECT_EQ(toptri_rgb(t)[k], 0x11223300u + i);
  }
}

TEST_F(PolygonServicesTest, SelfCrossing) {
  struct Case {
    const char* name;
    std::vector<Pt> pts;
    int crossing;
  } cases[] = {
      {"square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}, 0},
      {"bow tie", {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}}, 1},
      {"L shape", {{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}, {0, 0, 0}}, 0},
      {"crossing in the projection only",
       {{0, 0, 0}, {2, 2, 1}, {2, 0, 0}, {0, 2, 1}, {0, 0, 0}},
       1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(polygon_self_crossing(nullptr, polygon(c.pts), 2), c.crossing) << c.name;
  }
}

TEST_F(PolygonServicesTest, Planarity) {
  FillParams fp;
  fp.planar_tolerance = 0.01;
  struct Case {
    const char* name;
    std::vector<Pt> pts;
    int planar, axis;
  } cases[] = {
      {"square in z", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}, 1, 2},
      {"square in x", {{3, 0, 0}, {3, 1, 0}, {3, 1, 1}, {3, 0, 1}, {3, 0, 0}}, 1, 0},
      {"within the tolerance", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.005f}, {0, 1, 0}, {0, 0, 0}}, 1, 2},
      {"bent", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.5f}, {0, 1, 0}, {0, 0, 0}}, 0, -1},
      {"three points", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0, -1},
  };
  for (const Case& c : cases) {
    int axis = -1;
    EXPECT_EQ(polygon_is_planar(polygon(c.pts), &axis, &fp), c.planar) << c.name;
    EXPECT_EQ(axis, c.axis) << c.name;
  }
}

// ---- Filling ---------------------------------------------------------------------------------

// Border triangles around a hole given as its corner points in loop order;
// each segment P -> Q gets the triangle (Q, P, apex) with the apex at the
// segment's midpoint moved by the segment's outward direction.
class FillTest : public MeshTest {
 protected:
  TriCell* list = nullptr;
  TriCell* out = nullptr;
  RepairRunState rs{};
  PolygonNode* polys = nullptr;
  std::vector<TriRecord*> border;

  void SetUp() override {
    MeshTest::SetUp();
    shell_services_reset();
  }
  void TearDown() override {
    plg_list_free(&polys);
    trilist_free(&out, &ctx);
    trilist_free(&list, &ctx);
    trilist_free(&rs.edge_error_tris, &ctx);
    edge_errors_free(&rs.edge_errors, &ctx);
    MeshTest::TearDown();
  }

  // Builds the border, its tree and topology, and the hole polygon (closed,
  // edge record j naming the border triangle of segment j).
  IntersectionPolygon* hole(const std::vector<Pt>& pts, const std::vector<Pt>& outward) {
    const std::size_t n = pts.size();
    for (std::size_t j = 0; j < n; ++j) {
      const Pt& p = pts[j];
      const Pt& q = pts[(j + 1) % n];
      const Pt apex = {(p[0] + q[0]) / 2 + outward[j][0], (p[1] + q[1]) / 2 + outward[j][1],
                       (p[2] + q[2]) / 2 + outward[j][2]};
      border.push_back(push_tri(&list, q, p, apex));
    }
    float box[6];
    trilist_box(list, box);
    int err = 0;
    EXPECT_EQ(mesh_tree_build(list, static_cast<uint32_t>(n), box, &err, &ctx), 1);
    trilist_free(&list, &ctx);
    EXPECT_EQ(topo_build(ctx.tree, nullptr, &rs, &err, &ctx), 1);
    IntersectionPolygon* plg = nullptr;
    EXPECT_NE(plg_list_new(&plg, &polys, 0, 0, &err), nullptr);
    for (std::size_t j = 0; j <= n; ++j) {
      EXPECT_NE(plg_add_point(plg, pts[j % n].data(), nullptr, 0), nullptr);
      if (j < n) {
        EXPECT_EQ(plg_add_edge(plg, nullptr, border[j], 0), 1);
      }
    }
    return plg;
  }

  // A rhombus hole B, C, D, A with sharp corners at C and A.
  IntersectionPolygon* rhombus(float lift = 0) {
    const std::vector<Pt> pts = {{0, 1, 0}, {2, 0, 0}, {0, -1, lift}, {-2, 0, 0}};
    std::vector<Pt> outward;
    for (std::size_t j = 0; j < pts.size(); ++j) {
      const Pt& p = pts[j];
      const Pt& q = pts[(j + 1) % pts.size()];
      outward.push_back({(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, 0});
    }
    return hole(pts, outward);
  }

  std::set<std::array<float, 3>> corners(const TopoTriangle* t) {
    std::set<std::array<float, 3>> s;
    for (MeshVertex* v : t->v) s.insert({v->x, v->y, v->z});
    return s;
  }

  bool uses_border_vertices(const TopoTriangle* t) {
    for (MeshVertex* v : t->v) {
      bool found = false;
      for (TriRecord* r : border)
        for (MeshVertex* w : r->topo->v) found = found || w == v;
      if (!found) return false;
    }
    return true;
  }
};

TEST_F(FillTest, SquareHoleClosesInTwoEarStepsSharpestCornerFirst) {
  IntersectionPolygon* plg = rhombus();
  FillParams fp;
  fp.bend_limit = 0.0;
  fp.planar_test = 0;
  int err = 0;
  ASSERT_EQ(fill_hole(ctx.tree, plg, &out, nullptr, &fp, &err, &ctx), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(fp.result, FILL_ADDED);
  EXPECT_EQ(fp.added, 2);
  EXPECT_EQ(plg->count, 0);
  ASSERT_EQ(trilist_length(out), 2);
  // The list is newest first: the first ear cut off C (the first sharp corner).
  const std::set<std::array<float, 3>> first = {{0, 1, 0}, {2, 0, 0}, {0, -1, 0}};
  const std::set<std::array<float, 3>> second = {{0, 1, 0}, {0, -1, 0}, {-2, 0, 0}};
  EXPECT_EQ(corners(out->next->tri->topo), first);
  EXPECT_EQ(corners(out->tri->topo), second);
  for (TriCell* c = out; c; c = c->next) {
    EXPECT_TRUE(uses_border_vertices(c->tri->topo));
    EXPECT_TRUE(toptri_bit(c->tri->topo, TRI_BIT_NORMAL_VALID));  // plane computed
    // Turned to run against the border: normal as the border's (-z here).
    EXPECT_LT(c->tri->topo->normal[2], 0.0f);
  }
  EXPECT_NEAR(fp.max_length_seen, 2.0, 1e-6);  // |B - D|
}

TEST_F(FillTest, PlanarTestHandsFlatHolesToTheTriangulator) {
  struct Case {
    int planar_test;
    float lift;
    int result, added;
    bool new_vertices;
  } cases[] = {
      {1, 0.0f, FILL_PLANAR, 2, true},
      {0, 0.0f, FILL_ADDED, 2, false},
      {1, 0.5f, FILL_ADDED, 2, false},  // not planar: ear by ear
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.planar_test << " " << c.lift);
    TearDown();
    SetUp();
    border.clear();
    IntersectionPolygon* plg = rhombus(c.lift);
    FillParams fp;
    fp.planar_test = c.planar_test;
    fp.planar_tolerance = 0.01;
    int err = 0;
    ASSERT_EQ(fill_hole(ctx.tree, plg, &out, nullptr, &fp, &err, &ctx), 1);
    EXPECT_EQ(fp.result, c.result);
    EXPECT_EQ(fp.added, c.added);
    EXPECT_EQ(plg->count, 0);
    ASSERT_EQ(trilist_length(out), c.added);
    for (TriCell* cell = out; cell; cell = cell->next)
      EXPECT_NE(uses_border_vertices(cell->tri->topo), c.new_vertices);
  }
}

TEST_F(FillTest, RefusalsEndTheFillWithTheirCode) {
  // K2, W on the wall (y = 0), K1, Fa, Fb on the floor (z = 0): the sharpest
  // corner K2 bends about 64 degrees across the fold.
  const std::vector<Pt> fold = {{2, 0, 0}, {0, 0, 0.5f}, {-2, 0, 0}, {-1, 0.5f, 0}, {1, 0.5f, 0}};
  const std::vector<Pt> fold_out = {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
  // A strip 10 x 1 with points along its long sides.
  const std::vector<Pt> strip = {{0, 0, 0},  {5, 0, 0}, {10, 0, 0},
                                 {10, 1, 0}, {5, 1, 0}, {0, 1, 0}};
  const std::vector<Pt> strip_out = {{0, -1, 0}, {0, -1, 0}, {1, 0, 0},
                                     {0, 1, 0},  {0, 1, 0},  {-1, 0, 0}};
  struct Case {
    const char* name;
    const std::vector<Pt>* pts;
    const std::vector<Pt>* outward;
    double bend_limit, max_edge;
    int length_mode, result;
    double max_length_seen;
  } cases[] = {
      {"bend over the limit", &fold, &fold_out, 0.9, FILL_NO_EDGE_LIMIT, 0, FILL_BEND, -1},
      {"bend within the limit", &fold, &fold_out, 0.2, FILL_NO_EDGE_LIMIT, 0, FILL_ADDED, -1},
      {"thin strip over max_edge", &strip, &strip_out, 0.0, 0.5, 1, FILL_TOO_LONG, 1.0},
      {"thin strip, no bend test", &strip, &strip_out, -1.0, 0.5, 1, FILL_TOO_LONG, 1.0},
      {"thin strip within max_edge", &strip, &strip_out, 0.0, 1.5, 1, FILL_ADDED, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    border.clear();
    IntersectionPolygon* plg = hole(*c.pts, *c.outward);
    FillParams fp;
    fp.planar_test = 0;
    fp.bend_limit = c.bend_limit;
    fp.min_dot_seen = c.bend_limit;
    fp.max_edge = c.max_edge;
    fp.length_mode = c.length_mode;
    int err = 0;
    ASSERT_EQ(fill_hole(ctx.tree, plg, &out, nullptr, &fp, &err, &ctx), 1);
    EXPECT_EQ(fp.result, c.result);
    if (c.result == FILL_ADDED) {
      EXPECT_EQ(plg->count, 0);
      EXPECT_EQ(fp.added, static_cast<int>(c.pts->size()) - 2);
    } else {
      EXPECT_EQ(fp.added, 0);
      EXPECT_EQ(plg->count, static_cast<int>(c.pts->size()) + 1);
    }
    if (c.result == FILL_BEND) {
      EXPECT_LT(fp.last_dot, 0.9);
      EXPECT_GT(fp.last_dot, 0.3);
      EXPECT_LE(fp.min_dot_seen, fp.last_dot);
    }
    if (c.max_length_seen > 0) {
      EXPECT_NEAR(fp.max_length_seen, c.max_length_seen, 1e-6);
    }
  }
}

TEST_F(FillTest, StopEndsTheFillWithoutError) {
  IntersectionPolygon* plg = rhombus(0.5f);
  FillParams fp;
  progress_stop_flag = 1;
  topology_state().poll_counter = 999;  // the next poll looks at the flag
  int err = 0;
  EXPECT_EQ(fill_hole(ctx.tree, plg, &out, nullptr, &fp, &err, &ctx), 0);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(fp.added, 0);
  EXPECT_EQ(plg->count, 5);
  shell_services_reset();
}

TEST_F(FillTest, ExhaustedMemoryIsReportedAndLeaksNothing) {
  for (float lift : {0.0f, 0.5f}) {
    // Every allocation fails in turn until the fill gets through.
    for (long k = 0;; ++k) {
      ASSERT_LT(k, 500);
      SCOPED_TRACE(testing::Message() << lift << " " << k);
      TearDown();
      SetUp();
      border.clear();
      IntersectionPolygon* plg = rhombus(lift);
      FillParams fp;
      fp.planar_tolerance = 0.01;
      int err = 0;
      mesh_alloc_fail_after(k);
      const int r = fill_hole(ctx.tree, plg, &out, nullptr, &fp, &err, &ctx);
      mesh_alloc_fail_after(-1);
      EXPECT_EQ(r == 0, err == 1);
      if (r) {
        EXPECT_EQ(plg->count, 0);
        break;
      }
    }
  }
}

TEST_F(FillTest, SmallPolygons) {
  // A triangle outline whose three edges name one border triangle.
  TriRecord* r = push_tri(&list, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  IntersectionPolygon* tri = nullptr;
  int err = 0;
  ASSERT_NE(plg_list_new(&tri, &polys, 0, 0, &err), nullptr);
  const Pt pts[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}};
  for (int i = 0; i < 4; ++i) {
    plg_add_point(tri, pts[i].data(), nullptr, 0);
    if (i < 3) plg_add_edge(tri, nullptr, r, 0);
  }
  FillParams fp;
  EXPECT_EQ(fill_hole(nullptr, tri, &out, nullptr, &fp, &err, &ctx), 1);
  EXPECT_EQ(fp.result, FILL_ONE_TRIANGLE);
  // Three points: nothing to fill.
  IntersectionPolygon* small = nullptr;
  ASSERT_NE(plg_list_new(&small, &polys, 0, 0, &err), nullptr);
  for (int i = 0; i < 3; ++i) plg_add_point(small, pts[i].data(), nullptr, 0);
  EXPECT_EQ(fill_hole(nullptr, small, &out, nullptr, &fp, &err, &ctx), 1);
  EXPECT_EQ(fp.result, FILL_TOO_FEW_POINTS);
  EXPECT_EQ(out, nullptr);
  // An open square of four points is closed first. Without a tree the border
  // counts only through the extra list: without it every ear is refused.
  std::vector<TriRecord*> sides;
  const Pt sq[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (int j = 0; j < 4; ++j) {
    const Pt& a = sq[j];
    const Pt& b = sq[(j + 1) % 4];
    sides.push_back(push_tri(&list, b, a, {a[0] + b[0] - 0.5f, a[1] + b[1] - 0.5f, 0}));
  }
  border = sides;
  struct Case {
    bool with_border;
    int result, added;
  } cases[] = {{false, FILL_ALL_REFUSED, 0}, {true, FILL_ADDED, 2}};
  for (const Case& c : cases) {
    IntersectionPolygon* open = nullptr;
    ASSERT_NE(plg_list_new(&open, &polys, 0, 0, &err), nullptr);
    for (int j = 0; j < 4; ++j) {
      plg_add_point(open, sq[j].data(), nullptr, 0);
      plg_add_edge(open, nullptr, sides[j], 0);
    }
    fp = FillParams{};
    fp.planar_test = 0;
    EXPECT_EQ(fill_hole(nullptr, open, &out, c.with_border ? list : nullptr, &fp, &err, &ctx), 1);
    EXPECT_EQ(fp.result, c.result);
    EXPECT_EQ(fp.added, c.added);
    EXPECT_EQ(trilist_length(out), c.added);
    EXPECT_EQ(open->count, c.added ? 0 : 5);
    for (TriCell* cell = out; cell; cell = cell->next)
      EXPECT_FALSE(uses_border_vertices(cell->tri->topo));
    trilist_free(&out, &ctx);
  }
  EXPECT_EQ(err, 0);
}

// ---- Real models --------------------------------------------------------------------------

// Edges without a neighbour link, over the tree.
int open_edges(MeshContext* ctx) {
  int n = 0;
  TriCell* all = nullptr;
  ++ctx->visit_stamp;
  tree_collect_all(ctx->tree, &all, nullptr, ctx);
  for (TriCell* c = all; c; c = c->next) n += 3 - toptri_neighbour_count(c->tri->topo);
  trilist_free(&all, ctx);
  return n;
}

TEST(FillModels, HoleModelsHaveNoOpenEdgesAfterFilling) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  const char* files[] = {
      "defects/example010-holes.stl",        "defects/logo-holes.stl",
      "admesh/block-fill-holes-bad.stl",     "admesh/conveyor-fill-holes-bad.stl",
      "admesh/hourglass-fill-holes-bad.stl", "assimp/stl/sphereWithHole.stl"};
  for (const char* name : files) {
    SCOPED_TRACE(name);
    mesh_state_reset();
    MeshContext* ctx = load_stl_context(std::filesystem::path(data) / name, false);
    ASSERT_NE(ctx, nullptr);
    int err = 0;
    ASSERT_EQ(topo_build(ctx->tree, nullptr, ctx->run_state, &err, ctx), 1);
    const int before = open_edges(ctx);
    EXPECT_GT(before, 0);
    MeshFillStats st;
    ASSERT_EQ(mesh_fill_holes(ctx, nullptr, &st, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_GT(st.holes_found, 0);
    EXPECT_EQ(st.holes_filled, st.holes_found);
    EXPECT_EQ(st.holes_left, 0);
    EXPECT_GT(st.triangles_added, 0);
    EXPECT_EQ(open_edges(ctx), 0);
    std::printf("%s: %d open edges, %d holes, %d filled, %d triangles, %d passes\n", name, before,
                st.holes_found, st.holes_filled, st.triangles_added, st.passes);
    mesh_context_free(ctx);
  }
  mesh_state_reset();
  expect_pools_empty();
}

TEST(FillModels, HolesCutIntoClosedModelsAreClosedAgain) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  // Triangles with their centroid in a ball at the top of the box are cut
  // away; the example010 cut leaves a border that touches itself (two loops).
  struct Case {
    const char* file;
    double radius;  // times the box's largest side
    int holes;
  } cases[] = {{"openscad/example010.stl", 0.15, 2},
               {"openscad/example010.stl", 0.30, 1},
               {"openscad/logo.stl", 0.15, 1},
               {"openscad/CSG.stl", 0.15, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " " << c.radius);
    mesh_state_reset();
    MeshContext* ctx = load_stl_context(std::filesystem::path(data) / c.file, false);
    ASSERT_NE(ctx, nullptr);
    int err = 0;
    ASSERT_EQ(topo_build(ctx->tree, nullptr, ctx->run_state, &err, ctx), 1);
    ASSERT_EQ(open_edges(ctx), 0);
    TriCell* all = nullptr;
    ++ctx->visit_stamp;
    tree_collect_all(ctx->tree, &all, nullptr, ctx);
    float box[6];
    trilist_box_exact(all, box);
    const float centre[3] = {box[0] + 0.3f * (box[3] - box[0]), box[1] + 0.6f * (box[4] - box[1]),
                             box[5]};
    const double r = c.radius * box_max_side(box);
    for (TriCell* x = all; x; x = x->next) {
      float p[3];
      toptri_centroid(x->tri->topo, p);
      if (point_distance(p, centre, 3) < r) mesh_remove_triangle(x->tri, ctx);
    }
    trilist_free(&all, ctx);
    EXPECT_GT(open_edges(ctx), 0);
    MeshFillStats st;
    ASSERT_EQ(mesh_fill_holes(ctx, nullptr, &st, &err), 1);
    EXPECT_EQ(st.holes_found, c.holes);
    EXPECT_EQ(st.holes_filled, c.holes);
    EXPECT_EQ(st.holes_left, 0);
    EXPECT_EQ(open_edges(ctx), 0);
    mesh_context_free(ctx);
  }
  mesh_state_reset();
  expect_pools_empty();
}

// ---- Hostile meshes ---------------------------------------------------------------------------

// A mesh of the given facets in a new context (tolerance by its size).
MeshContext* mesh_of(const std::vector<std::array<Pt, 3>>& facets) {
  MeshContext* ctx = mesh_context_new();
  TriCell* list = nullptr;
  int err = 0;
  for (const auto& f : facets) {
    const float v[9] = {f[0][0], f[0][1], f[0][2], f[1][0], f[1][1],
                        f[1][2], f[2][0], f[2][1], f[2][2]};
    push_corner_tri(v, false, &list, &err, ctx);
  }
  build_tree_sized(list, static_cast<uint32_t>(facets.size()), &err, ctx);
  trilist_free(&list, ctx);
  return ctx;
}

// Order-free digest of the triangles of the tree: their corner coordinates,
// each triangle read from its smallest corner on, in its own direction.
uint64_t mesh_digest(MeshContext* ctx, int* count) {
  TriCell* all = nullptr;
  ++ctx->visit_stamp;
  tree_collect_all(ctx->tree, &all, count, ctx);
  uint64_t sum = 0;
  for (TriCell* c = all; c; c = c->next) {
    const TopoTriangle* t = c->tri->topo;
    int s = 0;
    for (int k = 1; k < 3; ++k)
      if (std::lexicographical_compare(&t->v[k]->x, &t->v[k]->x + 3, &t->v[s]->x,
                                       &t->v[s]->x + 3))
        s = k;
    uint64_t h = 1469598103934665603ull;
    for (int k = 0; k < 3; ++k)
      for (const float x : {t->v[(s + k) % 3]->x, t->v[(s + k) % 3]->y, t->v[(s + k) % 3]->z})
        h = (h ^ std::bit_cast<uint32_t>(x)) * 1099511628211ull;
    sum += h * 0x9E3779B97F4A7C15ull ^ (h >> 29);
  }
  trilist_free(&all, ctx);
  return sum;
}

// Facets of a unit sphere (n bands) without the triangles above and below
// wavy rims: a long hole that is not planar.
std::vector<std::array<Pt, 3>> wavy_sphere(int n) {
  auto at = [n](int i, int j) {
    const double th = M_PI * i / n, ph = M_PI * j / n;
    return Pt{static_cast<float>(std::sin(th) * std::cos(ph)),
              static_cast<float>(std::sin(th) * std::sin(ph)), static_cast<float>(std::cos(th))};
  };
  std::vector<std::array<Pt, 3>> out;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < 2 * n; ++j) {
      const Pt a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      for (const std::array<Pt, 3>& t : {std::array<Pt, 3>{a, b, c}, std::array<Pt, 3>{a, c, d}}) {
        const double x = (t[0][0] + t[1][0] + t[2][0]) / 3.0;
        const double y = (t[0][1] + t[1][1] + t[2][1]) / 3.0;
        const double z = (t[0][2] + t[1][2] + t[2][2]) / 3.0;
        const double ph = std::atan2(y, x);
        if (z > 0.2 + 0.3 * std::sin(5 * ph) || z < -0.6 + 0.2 * std::cos(3 * ph)) continue;
        out.push_back(t);
      }
    }
  return out;
}

// Edge users searched through the pass's index of leaf corners (its cells in
// one array per leaf or in maps of lists) and by a walk through every cell:
// the same holes, fills and triangles, on a fan of
// triangles on one edge, triangles around one corner, stacked copies and
// models with holes.
TEST(FillHostile, LeafCornerIndexFillsAsTheWalk) {
  std::vector<std::vector<std::array<Pt, 3>>> shapes;
  std::vector<std::array<Pt, 3>> fan, spike, stacked;
  const int n = 400;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n, b = 2 * M_PI * (i + 1) / n;
    fan.push_back({Pt{0, 0, 0}, Pt{1, 0, 0}, Pt{0.5f, float(std::cos(a)), float(std::sin(a))}});
    spike.push_back({Pt{0, 0, 0}, Pt{float(std::cos(a)), float(std::sin(a)), 0},
                     Pt{float(std::cos(b)), float(std::sin(b)), 0}});
    const float z = float(i * 1e-7);
    stacked.push_back({Pt{0, 0, z}, Pt{1, 0, z}, Pt{0, 1, z}});
  }
  shapes = {fan, spike, stacked, wavy_sphere(30)};
  std::vector<std::string> files;
  if (const char* data = std::getenv("RV_TEST_DATA"))
    for (const char* name : {"defects/logo-holes.stl", "admesh/conveyor-fill-holes-bad.stl"})
      files.push_back((std::filesystem::path(data) / name).string());
  for (std::size_t k = 0; k < shapes.size() + files.size(); ++k) {
    SCOPED_TRACE(k);
    for (double bend : {-1.0, -0.9}) {
      auto run = [&](std::size_t from, bool maps = false, bool grids = true) {
        mesh_state_reset();
        MeshContext* ctx = k < shapes.size() ? mesh_of(shapes[k])
                                             : load_stl_context(files[k - shapes.size()], false);
        EXPECT_NE(ctx, nullptr);
        int err = 0;
        EXPECT_EQ(topo_build(ctx->tree, nullptr, ctx->run_state, &err, ctx), 1);
        FillParams fp;
        fp.planar_tolerance = point_tolerance;
        fp.bend_limit = bend;
        MeshFillStats st;
        hole_fill_leaf_index_from(from);
        hole_fill_leaf_corner_maps(maps);
        hole_fill_edge_grids(grids);
        EXPECT_EQ(mesh_fill_holes(ctx, &fp, &st, &err), 1);
        hole_fill_leaf_index_from(64);
        hole_fill_leaf_corner_maps(false);
        hole_fill_edge_grids(true);
        int triangles = 0;
        const uint64_t digest = mesh_digest(ctx, &triangles);
        mesh_context_free(ctx);
        return std::vector<uint64_t>{uint64_t(st.holes_found), uint64_t(st.holes_filled),
                                     uint64_t(st.holes_left),  uint64_t(st.triangles_added),
                                     uint64_t(st.passes),      uint64_t(triangles), digest};
      };
      const std::vector<uint64_t> walked = run(SIZE_MAX, false, false);
      EXPECT_GT(walked[0], 0u);
      EXPECT_EQ(run(SIZE_MAX), walked);
      EXPECT_EQ(run(0), walked);
      EXPECT_EQ(run(0, true), walked);
    }
  }
  mesh_state_reset();
  expect_pools_empty();
}

// The pass's index counts and stamps exactly the edge users the tree walk
// finds: for every edge of a fan, a spike, stacked copies and a cylinder with
// fan caps, the edge with one end moved within and beyond the tolerance, and
// pairs of corners that are no edge; again after records are inserted into the
// indexed leaves (taken in later) and after one is removed (the leaf made
// again); with cells in arrays or maps, and with the memory running out after
// a leaf.
TEST(FillHostile, LeafCornerIndexCountsAsTheWalk) {
  const int n = 400;
  std::vector<std::array<Pt, 3>> fan, spike, stacked, cylinder;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n, b = 2 * M_PI * (i + 1) / n;
    const Pt ra{float(std::cos(a)), float(std::sin(a)), 0}, rb{float(std::cos(b)), float(std::sin(b)), 0};
    fan.push_back({Pt{0, 0, 0}, Pt{1, 0, 0}, Pt{0.5f, ra[0], ra[1]}});
    spike.push_back({Pt{0, 0, 0}, ra, rb});
    if (i < n / 2) stacked.push_back({Pt{0, 0, float(i * 1e-7)}, Pt{1, 0, 0}, Pt{0, 1, 0}});
  }
  const int seg = 250;  // 1000 facets
  for (int k = 0; k < seg; ++k) {
    const double a = 2 * M_PI * k / seg, b = 2 * M_PI * (k + 1) / seg;
    const float x0 = float(std::cos(a)), y0 = float(std::sin(a));
    const float x1 = float(std::cos(b)), y1 = float(std::sin(b));
    cylinder.push_back({Pt{x0, y0, 0}, Pt{x1, y1, 0}, Pt{x1, y1, 1}});
    cylinder.push_back({Pt{x0, y0, 0}, Pt{x1, y1, 1}, Pt{x0, y0, 1}});
    cylinder.push_back({Pt{0, 0, 0}, Pt{x1, y1, 0}, Pt{x0, y0, 0}});
    cylinder.push_back({Pt{0, 0, 1}, Pt{x0, y0, 1}, Pt{x1, y1, 1}});
  }
  // Exact copies of hub triangles.
  for (auto* shape : {&fan, &spike, &stacked})
    for (int i = 0; i < 50; ++i) shape->push_back((*shape)[std::size_t(i)]);
  for (int i = 0; i < 50; ++i) cylinder.push_back(cylinder[std::size_t(4 * i + 2)]);
  struct Config {
    std::size_t from;
    bool maps;
    std::size_t room;
  } configs[] = {{0, false, SIZE_MAX}, {64, false, SIZE_MAX}, {0, true, SIZE_MAX}, {0, false, 1}};
  for (const auto* shape : {&fan, &spike, &stacked, &cylinder}) {
    for (const Config& config : configs) {
      SCOPED_TRACE(testing::Message() << shape->size() << " facets, from " << config.from
                                      << (config.maps ? " maps" : "") << " room " << config.room);
      mesh_state_reset();
      MeshContext* ctx = mesh_of(*shape);
      ASSERT_NE(ctx, nullptr);
      int err = 0;
      ASSERT_EQ(topo_build(ctx->tree, nullptr, ctx->run_state, &err, ctx), 1);
      TriCell* all = nullptr;
      int count = 0;
      ++ctx->visit_stamp;
      tree_collect_all(ctx->tree, &all, &count, ctx);
      // Every fourth record leaves the tree and comes back after the first round.
      std::vector<TriRecord*> recs, later;
      std::vector<std::array<float, 6>> queries;
      const float tol = point_tolerance;
      int k = 0;
      for (TriCell* c = all; c; c = c->next, ++k) {
        recs.push_back(c->tri);
        if (k % 4 == 1) later.push_back(c->tri);
        const TopoTriangle* t = c->tri->topo;
        for (int e = 0; e < 3; ++e) {
          const MeshVertex *a = t->v[e], *b = t->v[(e + 1) % 3];
          for (float d : {0.0f, 0.5f * tol, -1.5f * tol})
            queries.push_back({a->x, a->y, a->z, b->x + d, b->y, b->z - d});
        }
        // A pair of corners of two triangles: mostly no edge.
        if (c->next) {
          const MeshVertex* o = c->next->tri->topo->v[k % 3];
          queries.push_back({t->v[k % 3]->x, t->v[k % 3]->y, t->v[k % 3]->z, o->x, o->y, o->z});
        }
      }
      for (TriRecord* r : later) tree_remove_triangle(r, ctx);
      hole_fill_leaf_index_from(config.from);
      hole_fill_leaf_corner_maps(config.maps);
      hole_fill_leaf_index_room(config.room);
      FillLeafIndex index;
      auto round = [&](const char* name, FillLeafIndex& index) {
        SCOPED_TRACE(name);
        int q = 0;
        for (const auto& p : queries) {
          const float *a = p.data(), *b = p.data() + 3;
          float box[6];
          box_init_empty(box);
          box_add_point(box, a);
          box_add_point(box, b);
          box_widen(box, 2.0 * point_tolerance);
          const int got = fill_leaf_index_count(&index, ctx->tree, box, a, b, ctx);
          // Every 16th query compares the users stamped too.
          std::vector<const TriRecord*> users;
          if (q % 16 == 0)
            for (const TriRecord* r : recs)
              if (r->stamp == ctx->visit_stamp && toptri_find_edge(a, b, r->topo, nullptr))
                users.push_back(r);
          ++ctx->visit_stamp;
          const int walked = tree_count_edge_users_tol(ctx->tree, box, a, b, -1, ctx);
          ASSERT_EQ(got, walked) << q;
          if (q++ % 16 != 0) continue;
          std::vector<const TriRecord*> walked_users;
          for (const TriRecord* r : recs)
            if (r->stamp == ctx->visit_stamp && toptri_find_edge(a, b, r->topo, nullptr))
              walked_users.push_back(r);
          ASSERT_EQ(users, walked_users) << q;
        }
      };
      round("as built", index);
      {
        // The tree as it stays: indexed whole at the first search, every
        // query asked twice.
        hole_fill_edge_grids(true, true);
        FillLeafIndex fixed(true);
        round("fixed tree", fixed);
        round("fixed tree, asked again", fixed);
        hole_fill_edge_grids(true);
      }
      for (TriRecord* r : later) {
        int inserted = 0;
        ASSERT_EQ(tree_insert_triangle(r, &inserted, ctx), 1);
      }
      round("records taken in later", index);
      tree_remove_triangle(later[later.size() / 2], ctx);
      round("a record removed", index);
      hole_fill_leaf_index_from(64);
      hole_fill_leaf_corner_maps(false);
      hole_fill_leaf_index_room(SIZE_MAX);
      trilist_free(&all, ctx);
      mesh_context_free(ctx);
    }
  }
  mesh_state_reset();
  expect_pools_empty();
}

// Triangles that meet only at corners make a hole each, one triangle's
// outline that is left open; zero-area triangles overlapping on a line make
// one long hole of collinear points. The figures and digests are those of
// the fill before its searches were indexed.
TEST(FillHostile, HolesAndFilledTrianglesStayAsTheyWere) {
  std::vector<std::array<Pt, 3>> strip, line;
  for (int i = 0; i < 2000; ++i) {
    const auto x = static_cast<float>(i);
    strip.push_back({Pt{x, 0, 0}, Pt{x + 1, 0, 0}, Pt{x, 1, 0}});
    line.push_back({Pt{x, 0, 0}, Pt{x + 1, 0, 0}, Pt{x + 2, 0, 0}});
  }
  struct Case {
    const char* name;
    std::vector<std::array<Pt, 3>> facets;
    double bend_limit;  // -1: the simple ear steps
    int holes, filled, added, triangles;
    uint64_t digest;
  } cases[] = {
      {"strip", strip, -1, 2000, 0, 0, 2000, 10160500860355642618ull},
      {"line", line, -1, 1, 1, 2000, 4000, 3099617212334367343ull},
      {"wavy sphere", wavy_sphere(40), -1, 1, 1, 261, 2014, 10345510697878394200ull},
      {"wavy sphere, bend checked", wavy_sphere(40), -0.9, 1, 0, 58, 1811, 13654110687652455291ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mesh_state_reset();
    MeshContext* ctx = mesh_of(c.facets);
    int err = 0;
    ASSERT_EQ(topo_build(ctx->tree, nullptr, ctx->run_state, &err, ctx), 1);
    FillParams fp;
    fp.planar_tolerance = point_tolerance;
    fp.bend_limit = c.bend_limit;
    MeshFillStats st;
    ASSERT_EQ(mesh_fill_holes(ctx, &fp, &st, &err), 1);
    EXPECT_EQ(err, 0);
    int triangles = 0;
    const uint64_t digest = mesh_digest(ctx, &triangles);
    std::printf("%s: %d holes, %d filled, %d left, %d added, %d triangles, digest %llu\n", c.name,
                st.holes_found, st.holes_filled, st.holes_left, st.triangles_added, triangles,
                static_cast<unsigned long long>(digest));
    EXPECT_EQ(st.holes_found, c.holes);
    EXPECT_EQ(st.holes_filled, c.filled);
    EXPECT_EQ(st.holes_left, c.holes - c.filled);
    EXPECT_EQ(st.triangles_added, c.added);
    EXPECT_EQ(triangles, c.triangles);
    EXPECT_EQ(digest, c.digest);
    mesh_context_free(ctx);
  }
  mesh_state_reset();
  expect_pools_empty();
}

// A fill that stops part way leaves the rest of the hole: the corners not
// taken, in their order, closed again, each segment naming a triangle (a
// border one or one the fill made) with both its ends as corners.
TEST(FillHostile, PartialFillsLeaveTheRestOfTheHoleInOrder) {
  struct Case {
    const char* name;
    double bend_limit, max_edge;
  } cases[] = {
      {"bend checked", -0.9, FILL_NO_EDGE_LIMIT},
      {"edge limit", -1.0, 0.12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mesh_state_reset();
    MeshContext* ctx = mesh_of(wavy_sphere(40));
    int err = 0;
    ASSERT_EQ(topo_build(ctx->tree, nullptr, ctx->run_state, &err, ctx), 1);
    PolygonNode* holes = nullptr;
    int n = 0;
    ASSERT_EQ(mesh_trace_holes(ctx, &holes, &n, &err), 1);
    ASSERT_EQ(n, 1);
    IntersectionPolygon* plg = holes->polygon;
    std::vector<Pt> before;
    for (int i = 0; i + 1 < plg->count; ++i)
      before.push_back({plg->points[i].pos[0], plg->points[i].pos[1], plg->points[i].pos[2]});
    FillParams fp;
    fp.planar_tolerance = point_tolerance;
    fp.bend_limit = c.bend_limit;
    fp.min_dot_seen = c.bend_limit;
    fp.max_edge = c.max_edge;
    TriCell* out = nullptr;
    ASSERT_EQ(fill_hole(ctx->tree, plg, &out, nullptr, &fp, &err, ctx), 1);
    EXPECT_NE(fp.result, FILL_ADDED);
    EXPECT_GT(fp.added, 50);
    ASSERT_EQ(plg->count, static_cast<int>(before.size()) - fp.added + 1);
    ASSERT_EQ(plg->edge_count, plg->count - 1);
    EXPECT_TRUE(points_equal_tol(plg->points[0].pos, plg->points[plg->count - 1].pos, 3));
    std::set<const TriRecord*> made;
    for (const TriCell* cell = out; cell; cell = cell->next) made.insert(cell->tri);
    std::size_t from = 0;
    int named_new = 0;
    for (int i = 0; i + 1 < plg->count; ++i) {
      const float* p = plg->points[i].pos;
      while (from < before.size() && !std::equal(p, p + 3, before[from].data())) ++from;
      ASSERT_LT(from, before.size()) << "corner " << i << " out of order";
      ++from;
      const TriRecord* r = plg->edges[i].tri;
      ASSERT_NE(r, nullptr);
      named_new += made.count(r) > 0;
      const TopoTriangle* t = r->topo;
      EXPECT_NE(toptri_find_edge(p, plg->points[i + 1].pos, t, nullptr), 0) << "segment " << i;
    }
    EXPECT_GT(named_new, 0);
    trilist_free(&out, ctx);
    plg_list_free(&holes);
    mesh_context_free(ctx);
  }
  mesh_state_reset();
  expect_pools_empty();
}


}  // namespace

}  // namespace mesh_holes_test
