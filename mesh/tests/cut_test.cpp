#include "mesh/cut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/shell.h"
#include "mesh/pool.h"
#include "mesh/shells.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/topology.h"

namespace mesh_cut_test {

namespace {

class CutTest : public MeshTest {
 protected:
  std::vector<IntersectionPolygon*> polys;
  TopoTriangle* tri = nullptr;
  TriIntersections entry{};

  void SetUp() override {
    MeshTest::SetUp();
    point_tolerance = 1e-3f;
    tri = toptri_addref(make_tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
    entry.tri = tri;
  }
  void TearDown() override {
    for (IntersectionPolygon* p : polys) plg_destroy(p);
    toptri_release(tri);
    MeshTest::TearDown();
  }

  // A polygon from corner 0 into the triangle at angle deg from edge 0.
  IntersectionPolygon* from_corner0(double deg) {
    IntersectionPolygon* p = nullptr;
    EXPECT_EQ(plg_new(&p, 0), 1);
    const float a[3] = {0, 0, 0};
    const float b[3] = {float(0.2 * std::cos(deg * M_PI / 180)),
                        float(0.2 * std::sin(deg * M_PI / 180)), 0};
    plg_add_point(p, a, nullptr, 3);
    plg_add_point(p, b, nullptr, -1);
    polys.push_back(p);
    entry.polygons = polys.data();
    entry.polygon_count = int32_t(polys.size());
    return p;
  }
};

TEST_F(CutTest, EndsAtOneCornerSpreadAlongTheEdge) {
  IntersectionPolygon* near = from_corner0(10);
  IntersectionPolygon* far = from_corner0(60);
  IntersectionPolygon* mid = from_corner0(30);
  spread_vertex_cuts(&entry);
  const double tol = point_tolerance;
  struct Case {
    IntersectionPolygon* p;
    double moved;
  } cases[] = {{far, tol / 5}, {mid, 2 * tol / 5}, {near, 4 * tol / 5}};
  for (const Case& c : cases) {
    EXPECT_NEAR(c.p->points[0].pos[0], c.moved, 1e-9);
    EXPECT_EQ(c.p->points[0].pos[1], 0.0f);
    EXPECT_EQ(c.p->points[0].code, 0);
  }
}

TEST_F(CutTest, TenEndsAreReportedAndStay) {
  for (int k = 0; k < 10; ++k) from_corner0(5 + 8 * k);
  testing::internal::CaptureStderr();
  spread_vertex_cuts(&entry);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "move_vtx_cuts: internal error, too many cuts in one tr vtx: 10\n");
  for (IntersectionPolygon* p : polys) {
    EXPECT_EQ(p->points[0].pos[0], 0.0f);
    EXPECT_EQ(p->points[0].code, 3);
  }
}

TEST_F(CutTest, OneEndPerCornerStays) {
  IntersectionPolygon* p = from_corner0(45);
  spread_vertex_cuts(&entry);
  EXPECT_EQ(p->points[0].code, 3);
  EXPECT_EQ(p->points[0].pos[0], 0.0f);
}

TEST_F(CutTest, PieceTextureAndColours) {
  toptri_set_tex(tri, pool_new<TexCorners>(POOL_TEX));
  *toptri_tex(tri) = TexCorners{5, {0, 0, 1, 0, 0, 1}};
  tri->shell = 7;
  toptri_set_rgb(tri, 0, 0x11111100u);
  toptri_set_rgb(tri, 1, 0x22222200u);
  toptri_set_rgb(tri, 2, 0x33333300u);
  struct Case {
    Pt a, b, c;
    int texture;
    float uv[6];
  } cases[] = {
      // corner, edge, interior: all mapped
      {{0, 0, 0}, {0.5f, 0, 0}, {0.25f, 0.25f, 0}, 5, {0, 0, 0.5f, 0, 0.25f, 0.25f}},
      // the last corner off the plane takes the nearer of parent corners 0 and 1
      {{0, 0.5f, 0}, {0, 1, 0}, {0.9f, 0, 1}, -1, {0, 0.5f, 0, 1, 1, 0}},
      // one mapped corner: the others copy it
      {{0, 0, 0}, {0, 0, 1}, {1, 1, 1}, -1, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    TriCell* pieces = nullptr;
    int err = 0;
    TopoTriangle* piece = make_tri(c.a, c.b, c.c);
    trilist_push_topo(piece, nullptr, &pieces, &err, &ctx);
    EXPECT_EQ(pieces_texture_coords(tri, pieces), 1);
    pieces_copy_colours(tri, pieces);
    ASSERT_NE(toptri_tex(piece), nullptr);
    EXPECT_EQ(toptri_tex(piece)->texture, c.texture);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(toptri_tex(piece)->uv[k], c.uv[k], 1e-6) << k;
    EXPECT_EQ(piece->shell, c.texture == 5 ? 7 : 0);
    EXPECT_EQ(toptri_rgb(piece)[2], 0x33333300u);
    trilist_free(&pieces, &ctx);
  }
}

// ---- Cutting ----------------------------------------------------------------------------

double tri_area(const TopoTriangle* t) {
  const float* a = vertex_point(t->v[0]);
  const float* b = vertex_point(t->v[1]);
  const float* c = vertex_point(t->v[2]);
  const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
  const double w[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
  const double x = u[1] * w[2] - u[2] * w[1], y = u[2] * w[0] - u[0] * w[2],
               z = u[0] * w[1] - u[1] * w[0];
  return std::sqrt(x * x + y * y + z * z) / 2;
}

double pieces_area(TriCell* list) {
  double s = 0;
  for (TriCell* c = list; c; c = c->next) s += tri_area(c->tri->topo);
  return s;
}

// One record over the triangle (0,0,0) (1,0,0) (0,1,0), polygons owned by it.
class CutTriangleTest : public MeshTest {
 protected:
  TopoTriangle* tri = nullptr;
  IntersectionSet set{};

  void SetUp() override {
    MeshTest::SetUp();
    point_tolerance = 1e-5f;
    tri = toptri_addref(make_tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
    ASSERT_EQ(toptri_compute_normal(tri), 1);
    set.capacity = set.count = 1;
    set.records = static_cast<TriIntersections*>(mesh_alloc(sizeof(TriIntersections), nullptr));
    set.records[0].tri = tri;
    set.records[0].polygon_capacity = 16;
    set.records[0].polygons = static_cast<IntersectionPolygon**>(
        mesh_alloc(16 * sizeof(IntersectionPolygon*), nullptr));
  }
  void TearDown() override {
    TriIntersections& r = set.records[0];
    for (int32_t k = 0; k < r.polygon_count; ++k) plg_destroy(r.polygons[k]);
    mesh_free(r.polygons, 0, nullptr);
    trilist_free(&r.pieces[0], &ctx);
    trilist_free(&r.pieces[1], &ctx);
    mesh_free(set.records, 0, nullptr);
    toptri_release(tri);
    MeshTest::TearDown();
  }

  struct P {
    float x, y;
    int32_t code;
  };
  // A polygon of the record in the plane z = 0, every point with the
  // cutting surface's normal n.
  IntersectionPolygon* polygon(std::initializer_list<P> pts, Pt n) {
    IntersectionPolygon* p = nullptr;
    EXPECT_EQ(plg_new(&p, 0), 1);
    for (const P& q : pts) {
      const float xyz[3] = {q.x, q.y, 0};
      plg_add_point(p, xyz, n.data(), q.code);
    }
    TriIntersections& r = set.records[0];
    r.polygons[r.polygon_count++] = p;
    return p;
  }

  int cut() {
    int err = 0;
    const int r = cut_triangles(&set, nullptr, &err, &ctx);
    EXPECT_EQ(err, 0);
    return r;
  }
  TriCell* inside() { return set.records[0].pieces[CUT_INSIDE]; }
  TriCell* outside() { return set.records[0].pieces[CUT_OUTSIDE]; }
};

TEST_F(CutTriangleTest, EdgeToEdgePolygonGivesOneInsideAndOneOutsidePiece) {
  // From edge 0 to edge 1; the surface's normal points towards corner 1.
  polygon({{0.5f, 0, 0}, {0.45f, 0.2f, -1}, {0.5f, 0.5f, 1}}, {1, 0, 0});
  ASSERT_EQ(cut(), 1);
  ASSERT_NE(inside(), nullptr);
  ASSERT_NE(outside(), nullptr);
  // The corner-1 side: triangle (0.5,0,0) (1,0,0) (0.5,0.5,0) plus the bulge.
  const double bulge = 0.5 * 0.5 * 0.05;
  EXPECT_NEAR(pieces_area(outside()), 0.125 + bulge, 1e-6);
  EXPECT_NEAR(pieces_area(inside()) + pieces_area(outside()), 0.5, 1e-6);
  for (TriCell* c = outside(); c; c = c->next)
    for (MeshVertex* v : c->tri->topo->v) EXPECT_GE(v->x, 0.45f - 1e-6f);
}

TEST_F(CutTriangleTest, PiecesTakeTheParentsColoursAndTexture) {
  toptri_set_tex(tri, pool_new<TexCorners>(POOL_TEX));
  *toptri_tex(tri) = TexCorners{3, {0, 0, 1, 0, 0, 1}};
  toptri_set_rgb(tri, 1, 0x10203000u);
  polygon({{0.5f, 0, 0}, {0.5f, 0.5f, 1}}, {1, 0, 0});
  ASSERT_EQ(cut(), 1);
  for (TriCell* side : {inside(), outside()})
    for (TriCell* c = side; c; c = c->next) {
      const TopoTriangle* p = c->tri->topo;
      EXPECT_EQ(toptri_rgb(p)[1], 0x10203000u);
      ASSERT_NE(toptri_tex(p), nullptr);
      EXPECT_EQ(toptri_tex(p)->texture, 3);
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(toptri_tex(p)->uv[2 * k], p->v[k]->x, 1e-5);
        EXPECT_NEAR(toptri_tex(p)->uv[2 * k + 1], p->v[k]->y, 1e-5);
      }
    }
}

TEST_F(CutTriangleTest, SelfCrossingPolygonLeavesTheTriangleUncut) {
  polygon({{0.2f, 0, 0}, {0.4f, 0.3f, -1}, {0.2f, 0.3f, -1}, {0.4f, 0, 0}}, {1, 0, 0});
  EXPECT_EQ(cut(), 1);
  EXPECT_EQ(inside(), nullptr);
  EXPECT_EQ(outside(), nullptr);
}

TEST_F(CutTriangleTest, CrossingPolygonsLeaveNoPartialPieces) {
  // Two chords crossing each other make faces that are not simple: the
  // triangle stays whole, with nothing triangulated before giving up.
  polygon({{0.2f, 0, 0}, {0.2f, 0.8f, 1}}, {1, 0, 0});
  polygon({{0.6f, 0, 0}, {0, 0.3f, 2}}, {1, 1, 0});
  EXPECT_EQ(cut(), 1);
  EXPECT_EQ(inside(), nullptr);
  EXPECT_EQ(outside(), nullptr);
}

TEST_F(CutTriangleTest, UntriangulableFaceLeavesTheTriangleUncut) {
  // The curve runs back along edge 0: the face between it and the edge has
  // no area and cannot be triangulated, so no side keeps pieces.
  polygon({{0.5f, 0, 0}, {0.7f, 0, -1}, {0.3f, 0, 0}}, {0, 1, 0});
  EXPECT_EQ(cut(), 1);
  EXPECT_EQ(inside(), nullptr);
  EXPECT_EQ(outside(), nullptr);
}

TEST_F(CutTriangleTest, ClosedLoopInsideGoesToBothSides) {
  polygon({{0.1f, 0.1f, -1}, {0.3f, 0.1f, -1}, {0.3f, 0.3f, -1}, {0.1f, 0.3f, -1}, {0.1f, 0.1f, -1}},
          {0, 0, 1});
  ASSERT_EQ(cut(), 1);
  EXPECT_NEAR(pieces_area(inside()), 0.04, 1e-6);
  EXPECT_NEAR(pieces_area(outside()), 0.04, 1e-6);
}

TEST_F(CutTriangleTest, WholeTriangleDecisionPutsTheFaceAroundALoopOnOneSide) {
  // A tube crossing the triangle: its normals point away from the loop's
  // centre, so every corner lies outside and the triangle minus the loop goes
  // to the outside list, the loop's inside to the inside list.
  IntersectionPolygon* p = nullptr;
  ASSERT_EQ(plg_new(&p, 0), 1);
  const float c[2] = {0.2f, 0.2f};
  const float pts[5][2] = {{0.1f, 0.1f}, {0.3f, 0.1f}, {0.3f, 0.3f}, {0.1f, 0.3f}, {0.1f, 0.1f}};
  for (const auto& q : pts) {
    const float xyz[3] = {q[0], q[1], 0};
    const float n[3] = {(q[0] - c[0]) / 0.1414214f, (q[1] - c[1]) / 0.1414214f, 0};
    plg_add_point(p, xyz, n, -1);
  }
  TriIntersections& r = set.records[0];
  r.polygons[r.polygon_count++] = p;
  const int options[2] = {1, 1};
  int err = 0;
  ASSERT_EQ(cut_triangles(&set, options, &err, &ctx), 1);
  EXPECT_NEAR(pieces_area(outside()), 0.5 - 0.04, 1e-6);
  EXPECT_NEAR(pieces_area(inside()), 0.04, 1e-6);
}

TEST_F(CutTriangleTest, InteriorEndsThatMeetAreJoined) {
  // Two halves of one curve across the triangle meet inside it.
  polygon({{0.25f, 0.25f, -1}, {0.5f, 0.5f, 1}}, {1, 0, 0});
  polygon({{0.5f, 0, 0}, {0.25f, 0.25f, -1}}, {1, 0, 0});
  ASSERT_EQ(cut(), 1);
  EXPECT_EQ(set.records[0].polygon_count, 1);
  EXPECT_EQ(set.records[0].polygons[0]->count, 3);
  EXPECT_NEAR(pieces_area(inside()) + pieces_area(outside()), 0.5, 1e-6);
  EXPECT_NE(outside(), nullptr);
}

TEST_F(CutTriangleTest, TwoChordsGiveThreeFaces) {
  polygon({{0.3f, 0, 0}, {0, 0.3f, 2}}, {-1, -1, 0});
  polygon({{0.7f, 0, 0}, {0.7f, 0.3f, 1}}, {1, 0, 0});
  ASSERT_EQ(cut(), 1);
  EXPECT_NEAR(pieces_area(outside()), 0.045 + 0.045, 1e-6);
  EXPECT_NEAR(pieces_area(inside()), 0.5 - 0.09, 1e-6);
}

TEST_F(CutTriangleTest, StopEndsTheRunWithoutError) {
  polygon({{0.5f, 0, 0}, {0.5f, 0.5f, 1}}, {1, 0, 0});
  progress_stop_flag = 1;
  int answered = 1;
  for (int i = 0; i < 1000 && answered; ++i) answered = cut();
  progress_stop_flag = 0;
  EXPECT_EQ(answered, 0);
}

TEST_F(CutTriangleTest, InteriorLoopsJoinTheOutlinesTheyLieIn) {
  IntersectionPolygon* loop = polygon(
      {{0.1f, 0.1f, -1}, {0.3f, 0.1f, -1}, {0.3f, 0.3f, -1}, {0.1f, 0.3f, -1}, {0.1f, 0.1f, -1}},
      {0, 0, 1});
  PolygonNode* outlines = nullptr;
  int err = 0;
  // One polygon: taken untested; mode 2 puts the triangle's outline first.
  ASSERT_EQ(add_internal_plgs(2, &set.records[0], 2, &outlines, &err), 1);
  ASSERT_EQ(plg_list_count(outlines), 2);
  EXPECT_EQ(outlines->polygon->count, loop->count);
  EXPECT_EQ(outlines->next->polygon->points[0].code, 6);
  plg_list_free(&outlines);
  // Two polygons: only an outline around the loop takes it.
  polygon({{0.5f, 0, 0}, {0.5f, 0.5f, 1}}, {1, 0, 0});
  IntersectionPolygon* far = nullptr;
  plg_list_new(&far, &outlines, 0, 0, nullptr);
  for (Pt q : {Pt{0.6f, 0, 0}, Pt{0.9f, 0, 0}, Pt{0.6f, 0.3f, 0}, Pt{0.6f, 0, 0}})
    plg_add_point(far, q.data(), nullptr, -1);
  ASSERT_EQ(add_internal_plgs(2, &set.records[0], 2, &outlines, &err), 1);
  EXPECT_EQ(plg_list_count(outlines), 1);
  IntersectionPolygon* near = nullptr;
  plg_list_new(&near, &outlines, 0, 0, nullptr);
  for (Pt q : {Pt{0, 0, 0}, Pt{0.5f, 0, 0}, Pt{0, 0.5f, 0}, Pt{0, 0, 0}})
    plg_add_point(near, q.data(), nullptr, -1);
  ASSERT_EQ(add_internal_plgs(2, &set.records[0], 2, &outlines, &err), 1);
  EXPECT_EQ(plg_list_count(outlines), 3);
  EXPECT_EQ(err, 0);
  plg_list_free(&outlines);
}

// ---- Slice curves ----------------------------------------------------------------------

class SliceCurveTest : public MeshTest {
 protected:
  PolygonNode* list = nullptr;
  void TearDown() override {
    plg_list_free(&list);
    MeshTest::TearDown();
  }
  IntersectionPolygon* square(float x0, float y0, float x1, float y1, bool ccw) {
    IntersectionPolygon* p = nullptr;
    plg_list_new(&p, &list, 0, 0, nullptr);
    const float c[4][3] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
    for (int k = 0; k <= 4; ++k) plg_add_point(p, c[ccw ? k % 4 : (4 - k) % 4], nullptr, 0);
    return p;
  }
  static double signed_area(const IntersectionPolygon* p) {
    double s = 0;
    for (int32_t i = 0; i + 1 < p->count; ++i)
      s += double(p->points[i].pos[0]) * p->points[i + 1].pos[1] -
           double(p->points[i + 1].pos[0]) * p->points[i].pos[1];
    return s / 2;
  }
};

TEST_F(SliceCurveTest, SquareWithHoleIsOrientedByNesting) {
  IntersectionPolygon* hole = square(1, 1, 2, 2, true);
  IntersectionPolygon* outer = square(0, 0, 3, 3, false);
  ASSERT_EQ(orient_slice_curves(&list, 1, 2), 1);
  EXPECT_EQ(list->polygon, outer);
  EXPECT_EQ(outer->kind, -1);
  EXPECT_EQ(hole->kind, 1);
  EXPECT_GT(signed_area(outer), 0);
  EXPECT_LT(signed_area(hole), 0);
  ASSERT_EQ(orient_slice_curves(&list, 0, 2), 1);
  EXPECT_LT(signed_area(outer), 0);
  EXPECT_GT(signed_area(hole), 0);
}

TEST_F(SliceCurveTest, DegenerateCurveIsReportedAndKeepsItsKind) {
  IntersectionPolygon* p = square(1, 1, 1, 1, true);
  p->kind = 7;
  testing::internal::CaptureStderr();
  orient_slice_curves(&list, 1, 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "note: degenerated slice curve\n");
  EXPECT_EQ(p->kind, 7);
}

TEST_F(SliceCurveTest, PointInCurve) {
  // A diamond: corners at (1,0) (2,1) (1,2) (0,1).
  IntersectionPolygon* p = nullptr;
  plg_list_new(&p, &list, 0, 0, nullptr);
  const float c[5][3] = {{1, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0}, {1, 0, 0}};
  for (const auto& q : c) plg_add_point(p, q, nullptr, 0);
  struct Case {
    double u, v;
    int want;
  } cases[] = {
      {1, 1, 1},      // inside
      {1.5, 0.5, 2},  // on an edge
      {2, 1, 2},      // on a corner
      {-1, 2, 0},     // the ray touches the top corner only
      {-1, 0, 0},     // the ray touches the bottom corner only
      {-1, 1, 0},     // the ray passes through two corners, in and out
      {0.5, 1, 1},    // right of the left corner, inside
      {3, 1, 0},
  };
  for (const Case& k : cases) EXPECT_EQ(point_in_curve(k.u, k.v, p, 2), k.want) << k.u << "," << k.v;
  EXPECT_EQ(curve_nesting_parity(1, 1, list, 2), 1);
  EXPECT_EQ(curve_nesting_parity(5, 5, list, 2), 0);
}

// ---- Models ------------------------------------------------------------------------------

TEST_F(MeshTest, OverlapModelsCutEveryCrossedTriangleWithoutLosingArea) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  for (const char* file : {"defects/logo-overlap.stl", "defects/example010-overlap.stl"}) {
    SCOPED_TRACE(file);
    shell_services_reset();
    point_tolerance = 1e-6f;  // as File > Open, before the model sets its own
    TriCell* list = nullptr;
    int err = 0;
    const long n = stl_read_facets(std::filesystem::path(data) / file, [&](const float* v) {
      push_corner_tri(v, true, &list, &err, &ctx);
    });
    ASSERT_GT(n, 0);
    float floor = 1e30f;
    for (TriCell* c = list; c; c = c->next)
      for (MeshVertex* v : c->tri->topo->v) floor = std::min(floor, v->z);
    ASSERT_EQ(build_tree_sized(list, static_cast<uint32_t>(n), &err, &ctx), 1);
    trilist_free(&list, &ctx);
    RepairRunState rs{};
    ShellArray shells{};
    IntersectionSet set{};
    ASSERT_EQ(topo_build(ctx.tree, nullptr, &rs, &err, &ctx), 1);
    ASSERT_EQ(shells_build(0, &shells, &err, &ctx), 1);
    const int32_t pair[2] = {1, 2};
    ASSERT_EQ(trace_intersections_in_tree(pair, &set, &rs, &err, &ctx), 1);
    ASSERT_EQ(cut_triangles(&set, nullptr, &err, &ctx), 1);
    EXPECT_EQ(err, 0);
    int crossed = 0, cut = 0, lossy = 0, uncut = 0, beyond_relative = 0;
    for (int32_t i = 0; i < set.count; ++i) {
      const TriIntersections& r = set.records[i];
      bool any = false;
      for (int32_t k = 0; k < r.polygon_count; ++k) any = any || r.polygons[k]->count >= 2;
      if (!any) continue;
      ++crossed;
      if (!r.pieces[0] && !r.pieces[1]) {
        // Where both copies lie on one floor plane, curves along the floor
        // may end inside a triangle or meet on its edge; those stay uncut.
        bool on_floor = false;
        for (int32_t k = 0; k < r.polygon_count; ++k) {
          const IntersectionPolygon* p = r.polygons[k];
          if (p->count < 2) continue;
          for (const PolygonPoint* q : {&p->points[0], &p->points[p->count - 1]})
            on_floor = on_floor || q->pos[2] - floor <= 10 * point_tolerance;
        }
        if (!on_floor) ++uncut;
        continue;
      }
      ++cut;
      const double own = tri_area(r.tri);
      const double sum = pieces_area(r.pieces[0]) + pieces_area(r.pieces[1]);
      // Points on the edges are floats: each may lie off its edge by the
      // rounding of its coordinates, which shifts the pieces' area by up to
      // that much times the perimeter.
      double perimeter = 0, size = 0;
      for (int k = 0; k < 3; ++k) {
        const float* a = vertex_point(r.tri->v[k]);
        perimeter += point_distance(a, vertex_point(r.tri->v[(k + 1) % 3]), 3);
        for (int c = 0; c < 3; ++c) size = std::max(size, double(std::fabs(a[c])));
      }
      const double rounding = perimeter * size * std::ldexp(1.0, -23);
      if (std::fabs(sum - own) > 1e-6 * own) ++beyond_relative;
      if (std::fabs(sum - own) > 1e-6 * own + rounding) ++lossy;
    }
    std::printf("%s: %d crossed, %d cut, %d beyond 1e-6 relative, %d beyond rounding too\n", file,
                crossed, cut, beyond_relative, lossy);
    EXPECT_EQ(uncut, 0);
    EXPECT_GE(cut, crossed - 3);
    EXPECT_EQ(lossy, 0);
    isect_set_free(&set, &ctx);
    shells_free(&shells, &ctx);
    trilist_free(&rs.edge_error_tris, &ctx);
    edge_errors_free(&rs.edge_errors, &ctx);
    trace_state_reset();
    tree_free(&ctx);
    ctx.tree = nullptr;
  }
}


// The records of tracing two shells of a file into each other and cutting the
// crossed triangles, as text: corners, curve points with their codes, piece
// counts and areas; the first line has the answers and the error flag.
std::vector<std::string> trace_and_cut(const char* file, MeshContext& ctx) {
  std::vector<std::string> out;
  shell_services_reset();
  point_tolerance = 1e-6f;  // as File > Open, before the model sets its own
  TriCell* list = nullptr;
  int err = 0;
  const long n = stl_read_facets(std::filesystem::path(std::getenv("RV_TEST_DATA")) / file,
                                 [&](const float* v) { push_corner_tri(v, true, &list, &err, &ctx); });
  EXPECT_GT(n, 0) << file;
  EXPECT_EQ(build_tree_sized(list, static_cast<uint32_t>(n), &err, &ctx), 1);
  trilist_free(&list, &ctx);
  RepairRunState rs{};
  ShellArray shells{};
  IntersectionSet set{};
  const int32_t pair[2] = {1, 2};
  const int built = topo_build(ctx.tree, nullptr, &rs, &err, &ctx);
  const int split = shells_build(0, &shells, &err, &ctx);
  const int traced = trace_intersections_in_tree(pair, &set, &rs, &err, &ctx);
  const int cut = cut_triangles(&set, nullptr, &err, &ctx);
  char buf[200];
  std::snprintf(buf, sizeof buf, "%d %d %d %d err %d, %d records", built, split, traced, cut, err,
                set.count);
  out.push_back(buf);
  for (int32_t i = 0; i < set.count; ++i) {
    const TriIntersections& r = set.records[i];
    std::string line;
    for (float c : r.corners) {
      std::snprintf(buf, sizeof buf, "%a ", double(c));
      line += buf;
    }
    for (int32_t k = 0; k < r.polygon_count; ++k) {
      line += "|";
      const IntersectionPolygon* p = r.polygons[k];
      for (int32_t j = 0; j < p->count; ++j) {
        const PolygonPoint& q = p->points[j];
        std::snprintf(buf, sizeof buf, " %a %a %a %d", double(q.pos[0]), double(q.pos[1]),
                      double(q.pos[2]), q.code);
        line += buf;
      }
    }
    std::snprintf(buf, sizeof buf, "| %d %d %.9g %.9g", trilist_length(r.pieces[0]),
                  trilist_length(r.pieces[1]), pieces_area(r.pieces[0]), pieces_area(r.pieces[1]));
    out.push_back(line + buf);
  }
  isect_set_free(&set, &ctx);
  shells_free(&shells, &ctx);
  trilist_free(&rs.edge_error_tris, &ctx);
  edge_errors_free(&rs.edge_errors, &ctx);
  trace_state_reset();
  tree_free(&ctx);
  ctx.tree = nullptr;
  return out;
}

// A model traced and cut after another one in the same context gives what it
// gives alone: the tree of the second model must not be deepened by the
// largest leaf of the first one's.
TEST_F(MeshTest, OverlapModelTracesAndCutsAsAloneAfterAnotherModel) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  const char* second = "defects/example010-overlap.stl";
  const std::vector<std::string> alone = trace_and_cut(second, ctx);
  ASSERT_GT(alone.size(), 1000u);
  for (const char* first : {"defects/logo-overlap.stl", "defects/example010-overlap.stl"}) {
    SCOPED_TRACE(first);
    trace_and_cut(first, ctx);
    const std::vector<std::string> after = trace_and_cut(second, ctx);
    ASSERT_EQ(after.size(), alone.size());
    for (std::size_t i = 0; i < alone.size(); ++i) ASSERT_EQ(after[i], alone[i]) << "record " << i;
  }
}

}  // namespace

}  // namespace mesh_cut_test
