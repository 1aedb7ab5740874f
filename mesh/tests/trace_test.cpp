#include "mesh/trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "core/shell.h"
#include "mesh/flat_hubs.h"
#include "mesh/polygon.h"
#include "mesh/pool.h"
#include "mesh/shells.h"
#include "mesh/stl_stream.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/topology.h"
#include "mesh/treequery.h"
#include "mesh/triquery.h"

namespace mesh_trace_test {

namespace {


// Distance of p from the surface of an axis box.
double box_surface_distance(const float* p, const Box& b) {
  double inside = 1e30, outside = 0;
  for (int a = 0; a < 3; ++a) {
    const double lo = b[a] - p[a], hi = p[a] - b[a + 3];
    if (lo > 0) outside += lo * lo;
    if (hi > 0) outside += hi * hi;
    inside = std::min(inside, std::min(-lo, -hi));
  }
  return outside > 0 ? std::sqrt(outside) : std::max(0.0, inside);
}

class TraceTest : public TopologyTest {
 protected:
  ShellArray shells{};
  IntersectionSet set{};

  void SetUp() override {
    TopologyTest::SetUp();
  }
  void TearDown() override {
    isect_set_free(&set, &ctx);
    shells_free(&shells, &ctx);
    trace_state_reset();
    progress_stop_flag = 0;
    TopologyTest::TearDown();
  }

  TopoTriangle* tri(Pt a, Pt b, Pt c) {
    TopoTriangle* t = add(a, b, c);
    if (!toptri_compute_normal(t)) toptri_set_bit(t, TRI_BIT_DEGENERATE);
    return t;
  }

  // A closed axis box of 12 outward triangles.
  void box(const Box& b) {
    for_each_box_triangle(b, [&](Pt p, Pt q, Pt r) { tri(p, q, r); });
  }

  // Tree, topology and shells of what was pushed.
  void build(bool topology = true) {
    if (!topology) {
      build_tree();
      return;
    }
    build_topology();
    int err = 0;
    ASSERT_EQ(shells_build(0, &shells, &err, &ctx), 1);
    ASSERT_EQ(err, 0);
  }

  // Starts st on two new triangles (normals computed) and answers them, each
  // held once more by the test: release the step, then both.
  static std::pair<TopoTriangle*, TopoTriangle*> segment_step(std::array<Pt, 3> a,
                                                              std::array<Pt, 3> b,
                                                              IntersectionStep* st) {
    TopoTriangle* t0 = toptri_addref(make_tri(a[0], a[1], a[2]));
    TopoTriangle* t1 = toptri_addref(make_tri(b[0], b[1], b[2]));
    EXPECT_EQ(toptri_compute_normal(t0), 1);
    EXPECT_EQ(toptri_compute_normal(t1), 1);
    isect_step_init(st);
    st->tri[0] = toptri_addref(t0);
    st->tri[1] = toptri_addref(t1);
    return {t0, t1};
  }

  // Two boxes pushed into each other, built: shells 1 and 2.
  static constexpr Box kBoxA = {0, 0, 0, 2, 2, 2};
  static constexpr Box kBoxB = {1.1f, 0.6f, 0.35f, 3.1f, 2.6f, 2.35f};
  void crossing_boxes() {
    box(kBoxA);
    box(kBoxB);
    build();
  }

  int trace(int32_t a = 1, int32_t b = 2) {
    const int32_t pair[2] = {a, b};
    int err = 0;
    const int r = trace_intersections_in_tree(pair, &set, &rs, &err, &ctx);
    EXPECT_EQ(err, 0);
    return r;
  }

  void expect_no_examined() {
    for (TopoTriangle* t : tree_triangles()) EXPECT_FALSE(toptri_bit(t, TRI_BIT_EXAMINED));
  }

  // Calls fn(p) for each polygon of two or more points of the records whose
  // triangle is in the shell.
  template <class Fn>
  void for_each_shell_polygon(int32_t shell, Fn&& fn) {
    for (int32_t i = 0; i < set.count; ++i) {
      const TriIntersections& r = set.records[i];
      if (r.tri->shell != shell) continue;
      for (int32_t k = 0; k < r.polygon_count; ++k)
        if (r.polygons[k]->count >= 2) fn(r.polygons[k]);
    }
  }

  // Copies of the polygons of the records whose triangle is in the shell,
  // joined end to end.
  PolygonNode* joined_curves(int32_t shell) {
    PolygonNode* out = nullptr;
    for_each_shell_polygon(shell, [&](const IntersectionPolygon* p) {
      IntersectionPolygon* c = nullptr;
      EXPECT_NE(plg_list_new(&c, &out, 0, 0, nullptr), nullptr);
      for (int32_t j = 0; j < p->count; ++j)
        EXPECT_NE(plg_add_point(c, p->points[j].pos, nullptr, p->points[j].code), nullptr);
    });
    EXPECT_EQ(plg_list_join(&out, 0), 1);
    return out;
  }

  struct Chain {
    std::array<float, 3> a, b;
    bool closed;
  };
  // Polygons of the shell's records chained end to end where ends lie within
  // tol of each other.
  std::vector<Chain> chains(int32_t shell, double tol) {
    struct Piece {
      std::array<float, 3> a, b;
      bool used = false;
    };
    std::vector<Piece> pieces;
    for_each_shell_polygon(shell, [&](const IntersectionPolygon* p) {
      Piece pc;
      std::copy(p->points[0].pos, p->points[0].pos + 3, pc.a.begin());
      std::copy(p->points[p->count - 1].pos, p->points[p->count - 1].pos + 3, pc.b.begin());
      pieces.push_back(pc);
    });
    auto close = [tol](const std::array<float, 3>& x, const std::array<float, 3>& y) {
      return point_distance(x.data(), y.data(), 3) <= tol;
    };
    std::vector<Chain> out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (pieces[i].used) continue;
      pieces[i].used = true;
      Chain c{pieces[i].a, pieces[i].b, close(pieces[i].a, pieces[i].b)};
      for (bool grown = true; grown && !c.closed;) {
        grown = false;
        for (Piece& p : pieces) {
          if (p.used) continue;
          if (close(c.b, p.a)) {
            c.b = p.b;
          } else if (close(c.b, p.b)) {
            c.b = p.a;
          } else if (close(c.a, p.b)) {
            c.a = p.a;
          } else if (close(c.a, p.a)) {
            c.a = p.b;
          } else {
            continue;
          }
          p.used = grown = true;
          c.closed = close(c.a, c.b);
          break;
        }
      }
      out.push_back(c);
    }
    return out;
  }

  const TriIntersections* record_of(const TopoTriangle* t) {
    for (int32_t i = 0; i < set.count; ++i)
      if (set.records[i].tri == t) return &set.records[i];
    return nullptr;
  }
};

// ---- Curves of crossing shells -------------------------------------------------------------

TEST_F(TraceTest, TwoCrossingBoxesGiveOneClosedCurveOnEachShell) {
  crossing_boxes();
  ASSERT_EQ(shells.count, 2);
  ASSERT_EQ(trace(), 1);
  expect_no_examined();
  ASSERT_GT(set.count, 0);
  for (int32_t i = 0; i < set.count; ++i) {
    const TriIntersections& r = set.records[i];
    EXPECT_EQ(r.tri->mark, i + 1);
    for (int32_t k = 0; k < r.polygon_count; ++k)
      for (int32_t j = 0; j < r.polygons[k]->count; ++j) {
        const PolygonPoint& p = r.polygons[k]->points[j];
        // On both surfaces, carrying the crossing triangle's unit normal.
        EXPECT_LT(box_surface_distance(p.pos, kBoxA), 1e-5);
        EXPECT_LT(box_surface_distance(p.pos, kBoxB), 1e-5);
        ASSERT_NE(p.second, nullptr);
        EXPECT_NEAR(std::fabs(p.second[0]) + std::fabs(p.second[1]) + std::fabs(p.second[2]), 1.0,
                    1e-6);
        EXPECT_TRUE(p.code >= -1 && p.code <= 5);
      }
  }
  for (int32_t s = 1; s <= 2; ++s) {
    PolygonNode* curves = joined_curves(s);
    ASSERT_EQ(plg_list_count(curves), 1) << "shell " << s;
    EXPECT_TRUE(plg_is_closed(curves->polygon)) << "shell " << s;
    EXPECT_GE(curves->polygon->count, 7);  // the six corners of the loop and more
    plg_list_free(&curves);
  }
}

// The corners a tracing pushes off a plane stay moved: the context keeps no
// record of the whole weld before it; a tracing that moves nothing keeps it.
TEST_F(TraceTest, CornersPushedOffAPlaneDropTheWeldRecord) {
  point_tolerance = 1e-6f;
  const struct {
    const char* name;
    std::function<void()> add;
    bool moved;
  } cases[] = {
      {"crossing boxes",
       [this] {
         box(kBoxA);
         box(kBoxB);
       },
       false},
      // A corner on the other triangle's plane, over it: pushed off.
      {"corner on the plane",
       [this] {
         tri({-1, -1, 0}, {3, -1, 0}, {-1, 3, 0});
         tri({0.3f, 0.2f, 0}, {0.1f, 0.2f, 1}, {0.6f, 0.2f, -1});
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.add();
    build();
    ASSERT_EQ(shells.count, 2);
    ASSERT_GE(ctx.welded_tolerance, 0.0f);
    std::vector<float> before;
    for (TopoTriangle* t : tree_triangles())
      for (const MeshVertex* v : t->v) before.insert(before.end(), {v->x, v->y, v->z});
    ASSERT_EQ(trace(), 1);
    std::vector<float> after;
    for (TopoTriangle* t : tree_triangles())
      for (const MeshVertex* v : t->v) after.insert(after.end(), {v->x, v->y, v->z});
    EXPECT_EQ(after != before, c.moved);
    EXPECT_EQ(ctx.welded_tolerance < 0.0f, c.moved);
    isect_set_free(&set, &ctx);
    set = IntersectionSet{};
    shells_free(&shells, &ctx);
    shells = ShellArray{};
    clear_tree();
  }
}

TEST_F(TraceTest, LoopInsideOneTriangleClosesWithTheFirstPointsValue) {
  box({-10, -10, -1, 10, 10, 0});
  box({3, -6, -0.5f, 4, -5, 0.5f});
  build();
  ASSERT_EQ(shells.count, 2);
  ASSERT_EQ(trace(), 1);
  int closed = 0, crossings = 0;
  for (int32_t i = 0; i < set.count; ++i) {
    const TriIntersections& r = set.records[i];
    ASSERT_EQ(r.polygon_count, 1);
    const IntersectionPolygon* p = r.polygons[0];
    const float* n = r.tri->normal;
    if (std::fabs(n[2]) > 0.5f) {
      // The big top triangle: one loop around the small box, inside it.
      ++closed;
      ASSERT_EQ(p->count, 9);
      EXPECT_EQ(p->points[0].code, -1);
      EXPECT_EQ(p->points[8].code, p->points[0].code);
      EXPECT_TRUE(plg_is_closed(p));
      for (int32_t j = 0; j < p->count; ++j) EXPECT_FLOAT_EQ(p->points[j].pos[2], 0.0f);
    } else {
      // A side of the small box: one segment between two of its edges.
      ++crossings;
      ASSERT_EQ(p->count, 2);
      for (int32_t j = 0; j < 2; ++j) {
        EXPECT_TRUE(p->points[j].code >= 0 && p->points[j].code <= 2);
        EXPECT_FLOAT_EQ(p->points[j].pos[2], 0.0f);
      }
    }
  }
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(crossings, 8);
}

TEST_F(TraceTest, PointsTakeTheTracedTrianglesTextureCoordinates) {
  TopoTriangle* big = tri({-1, -1, 0}, {3, -1, 0}, {-1, 3, 0});
  toptri_set_tex(big, pool_new<TexCorners>(POOL_TEX));
  toptri_tex(big)->texture = 7;
  const float uv[6] = {-1, -1, 3, -1, -1, 3};  // (u, v) = (x, y)
  std::copy(uv, uv + 6, toptri_tex(big)->uv);
  tri({0.3f, 0.2f, 0.5f}, {0.2f, 0.2f, -0.5f}, {0.6f, 0.2f, -0.5f});
  build(false);
  std::vector<TopoTriangle*> t = tree_triangles();
  for (TopoTriangle* x : t) x->shell = x == big ? 1 : 2;
  ASSERT_EQ(trace(), 1);
  const TriIntersections* r = record_of(big);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->polygon_count, 1);
  ASSERT_EQ(r->polygons[0]->count, 2);
  for (int32_t j = 0; j < 2; ++j) {
    const PolygonPoint& p = r->polygons[0]->points[j];
    ASSERT_NE(p.texcoord, nullptr);
    EXPECT_EQ(p.texcoord->tag, 7);
    EXPECT_NEAR(p.texcoord->u, p.pos[0], 1e-5);
    EXPECT_NEAR(p.texcoord->v, p.pos[1], 1e-5);
  }
  // The untextured crossing triangle's points carry none.
  for (TopoTriangle* x : t)
    if (x != big) {
      const TriIntersections* q = record_of(x);
      ASSERT_NE(q, nullptr);
      for (int32_t j = 0; j < q->polygons[0]->count; ++j)
        EXPECT_EQ(q->polygons[0]->points[j].texcoord, nullptr);
    }
}

// ---- Segments ----------------------------------------------------------------------------------

struct SegmentCase {
  const char* name;
  float tolerance;
  Pt c0, c1, c2;  // the crossing triangle; c0 moves where it matters
  int found;
  float c0_z;  // where c0's z ends up
};

TEST_F(TraceTest, SegmentsPushOffNudgeAndRestoreCorners) {
  const SegmentCase cases[] = {
      // Corner on the plane of a crossing pair: pushed off by twice the
      // tolerance, which keeps the hit clear of it; the move stays.
      {"pushed", 1e-6f, {0.3f, 0.2f, 0}, {0.1f, 0.2f, 1}, {0.6f, 0.2f, -1}, 1, 2e-6f},
      // With a smaller tolerance the push leaves the hit at the corner: the
      // corner is nudged by 0.0001 as well.
      {"nudged", 1e-7f, {0.3f, 0.2f, 0}, {0.1f, 0.2f, 1}, {0.6f, 0.2f, -1}, 1, 1.002e-4f},
      // Touching from one side only: no segment, the corner goes back.
      {"restored", 1e-6f, {0.3f, 0.2f, 0}, {0.1f, 0.2f, 1}, {0.6f, 0.2f, 1}, 0, 0.0f},
      // A sliver whose two edges meet the plane within 1e-6 of each other.
      {"contact",
       1e-6f,
       {0.3f, 0.2f, 0.5f},
       {0.3f, 0.2f, -0.5f},
       {0.300001f, 0.2f, -0.5f},
       -1,
       0.5f},
  };
  for (const SegmentCase& c : cases) {
    SCOPED_TRACE(c.name);
    point_tolerance = c.tolerance;
    IntersectionStep st;
    const auto [t0, t1] =
        segment_step({{{-1, -1, 0}, {3, -1, 0}, {-1, 3, 0}}}, {c.c0, c.c1, c.c2}, &st);
    int found = 9, err = 0;
    ASSERT_EQ(isect_segment(&st, &found, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(found, c.found);
    EXPECT_NEAR(t1->v[0]->z, c.c0_z, 1e-9);
    if (found != 0) {
      // Both ends on T0's plane, inside T0, on edges of T1.
      for (int e = 0; e < 2; ++e) {
        EXPECT_NEAR(st.point[e][2], 0.0f, 1e-6);
        EXPECT_EQ(st.edge[0][e], -1);
        EXPECT_TRUE(st.edge[1][e] >= 0 && st.edge[1][e] <= 2);
      }
    }
    isect_step_release(&st);
    EXPECT_EQ(t0->refs, 1);
    toptri_release(t0);
    toptri_release(t1);
  }
}

TEST_F(TraceTest, EdgeThroughAnEdgeGivesTheWholeSegment) {
  // T1's edge 0 crosses T0's edge 0 at (1, 0, 0); both roles find that point.
  IntersectionStep st;
  const auto [t0, t1] =
      segment_step({{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}}, {{{1, -1, -1}, {1, 1, 1}, {1, 3, -1}}},
                   &st);
  int found = 0, err = 0;
  ASSERT_EQ(isect_segment(&st, &found, &err), 1);
  EXPECT_EQ(found, 1);
  const float a[3] = {1, 0, 0}, b[3] = {1, 2, 0};
  EXPECT_LT(point_distance(st.point[0], a, 3), 1e-6);
  EXPECT_LT(point_distance(st.point[1], b, 3), 1e-6);
  EXPECT_EQ(st.edge[0][0], 0);  // on T0's edge 0
  EXPECT_EQ(st.edge[1][0], 0);  // and on T1's edge 0
  EXPECT_EQ(st.edge[0][1], -1);
  EXPECT_EQ(st.edge[1][1], 1);
  isect_step_release(&st);
  toptri_release(t0);
  toptri_release(t1);
}

struct VertexCase {
  const char* name;
  Pt c1, c2;  // T1's corners besides the shared one at the origin
  int curves;
};

TEST_F(TraceTest, TrianglesSharingAVertex) {
  const VertexCase cases[] = {
      // Crossing through the shared corner: a segment from it into T0.
      {"crossing", {0.4f, 0.3f, 1}, {0.3f, 0.4f, -1}, 2},
      // Every edge at the corner points away from the other's: no curve.
      {"opening away", {-1, 0, 1}, {0, -1, -1}, 0},
  };
  for (const VertexCase& c : cases) {
    SCOPED_TRACE(c.name);
    TopoTriangle* t0 = tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    TopoTriangle* t1 = tri({0, 0, 0}, c.c1, c.c2);
    vertex_release(t1->v[0]);
    t1->v[0] = vertex_addref(t0->v[0]);
    t0->shell = 1;
    t1->shell = 2;
    build(false);
    ASSERT_EQ(trace(), 1);
    EXPECT_EQ(isect_set_polygon_count(&set), static_cast<std::size_t>(c.curves));
    for (int32_t i = 0; i < set.count; ++i) {
      const IntersectionPolygon* p = set.records[i].polygons[0];
      ASSERT_EQ(p->count, 2);
      EXPECT_EQ(p->points[0].code, 3);  // corner 0 of the traced triangle
      EXPECT_FLOAT_EQ(p->points[1].pos[0], 0.35f);
      EXPECT_FLOAT_EQ(p->points[1].pos[1], 0.35f);
      EXPECT_NEAR(p->points[1].pos[2], 0.0f, 1e-7);
      // Inside T0 when traced from T0, on T1's edge opposite the corner from T1.
      EXPECT_EQ(p->points[1].code, set.records[i].tri == t0 ? -1 : 1);
    }
    isect_set_free(&set, &ctx);
    tree_free(&ctx);
    ctx.tree = nullptr;
    trilist_free(&list, &ctx);
  }
}

TEST_F(TraceTest, PointContactLeavesAnEmptiedPolygon) {
  tri({-1, -1, 0}, {3, -1, 0}, {-1, 3, 0});
  tri({0.3f, 0.2f, 0.5f}, {0.3f, 0.2f, -0.5f}, {0.300001f, 0.2f, -0.5f});
  build(false);
  std::vector<TopoTriangle*> t = tree_triangles();
  t[0]->shell = 1;
  t[1]->shell = 2;
  ASSERT_EQ(trace(), 1);
  // Both triangles got a record and a polygon; the cleaning emptied it.
  ASSERT_EQ(set.count, 2);
  for (int32_t i = 0; i < set.count; ++i) {
    ASSERT_EQ(set.records[i].polygon_count, 1);
    EXPECT_EQ(set.records[i].polygons[0]->count, 0);
  }
  EXPECT_EQ(isect_set_polygon_count(&set), 0u);
}

// ---- Cleaning ---------------------------------------------------------------------------------

struct CleanCase {
  const char* name;
  std::vector<std::pair<Pt, int>> points;  // position, code
  std::vector<int> kept;                   // codes left, in order
};

TEST_F(TraceTest, CleaningRemovesCoincidentPoints) {
  const Pt a = {0, 0, 0}, a2 = {0, 0, 5e-7f}, b = {1, 0, 0}, c = {1, 1, 0};
  const CleanCase cases[] = {
      {"two coincident points", {{a, -1}, {a2, -1}}, {}},
      {"two coincident on edges", {{a, 0}, {a2, 1}}, {}},
      {"both inside: the second goes", {{b, 1}, {a, -1}, {a2, -1}, {c, 2}}, {1, -1, 2}},
      {"one inside: it goes", {{a, 0}, {a2, -1}, {b, -1}, {c, 2}}, {0, -1, 2}},
      {"one inside first: it goes", {{a, -1}, {a2, 1}, {c, 2}}, {1, 2}},
      {"none inside: kept", {{a, 0}, {a2, 1}, {c, 2}}, {0, 1, 2}},
      {"repeated", {{a, -1}, {a2, -1}, {a, -1}, {c, 2}}, {-1, 2}},
  };
  TopoTriangle* t = toptri_addref(make_tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
  for (const CleanCase& cc : cases) {
    SCOPED_TRACE(cc.name);
    set.records = static_cast<TriIntersections*>(mesh_alloc(sizeof(TriIntersections), nullptr));
    set.capacity = set.count = 1;
    TriIntersections& r = set.records[0];
    r.tri = toptri_addref(t);
    r.polygons =
        static_cast<IntersectionPolygon**>(mesh_alloc(sizeof(IntersectionPolygon*), nullptr));
    r.polygon_capacity = r.polygon_count = 1;
    ASSERT_EQ(plg_new(&r.polygons[0], 0), 1);
    for (const auto& [p, code] : cc.points)
      ASSERT_NE(plg_add_point(r.polygons[0], p.data(), nullptr, code), nullptr);
    isect_set_clean(&set);
    const IntersectionPolygon* p = r.polygons[0];
    ASSERT_EQ(p->count, static_cast<int32_t>(cc.kept.size()));
    for (std::size_t i = 0; i < cc.kept.size(); ++i) EXPECT_EQ(p->points[i].code, cc.kept[i]);
    isect_set_free(&set, &ctx);
  }
  toptri_release(t);
}

// ---- Run control -----------------------------------------------------------------------------

TEST_F(TraceTest, StopEndsTheTraceWithoutError) {
  crossing_boxes();
  topology_state().poll_counter = 999;  // the next poll asks the window
  progress_stop_flag = 1;
  const int32_t pair[2] = {1, 2};
  int err = 0;
  EXPECT_EQ(trace_intersections_in_tree(pair, &set, &rs, &err, &ctx), 0);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(set.count, 0);
  progress_stop_flag = 0;
  expect_no_examined();
}

int reject_all_tris(TopoTriangle*, RepairRunState*) { return 0; }
int reject_all_pairs(int32_t, int32_t, TopoTriangle*, TopoTriangle*, RepairRunState*) { return 2; }

struct ScopeCase {
  const char* name;
  int32_t pair[2];
  bool far_region;
  RunTopoFilter tri_filter;
  RunPairFilter pair_filter;
  bool curves;
};

TEST_F(TraceTest, FiltersRegionAndShellPairLimitTheTrace) {
  const ScopeCase cases[] = {
      {"both shells", {1, 2}, false, nullptr, nullptr, true},
      {"reversed pair", {2, 1}, false, nullptr, nullptr, true},
      {"within one shell", {1, 1}, false, nullptr, nullptr, false},
      {"other shells", {3, 4}, false, nullptr, nullptr, false},
      {"region elsewhere", {1, 2}, true, nullptr, nullptr, false},
      {"triangle filter", {1, 2}, false, reject_all_tris, nullptr, false},
      {"pair filter", {1, 2}, false, nullptr, reject_all_pairs, false},
  };
  crossing_boxes();
  for (const ScopeCase& c : cases) {
    SCOPED_TRACE(c.name);
    rs.region_flag = c.far_region ? 1 : 0;
    const float far[6] = {10, 10, 10, 11, 11, 11};
    std::copy(far, far + 6, rs.region_box);
    rs.trace_tri_filter = c.tri_filter;
    rs.trace_pair_filter = c.pair_filter;
    ASSERT_EQ(trace(c.pair[0], c.pair[1]), 1);
    EXPECT_EQ(isect_set_polygon_count(&set) > 0, c.curves);
    expect_no_examined();
    isect_set_free(&set, &ctx);
  }
}

TEST_F(TraceTest, ExhaustedMemoryEndsWithTheErrorAndLeaksNothing) {
  crossing_boxes();
  const int32_t pair[2] = {1, 2};
  std::size_t full = 0;
  {
    int err = 0;
    ASSERT_EQ(trace_intersections_in_tree(pair, &set, &rs, &err, &ctx), 1);
    full = isect_set_polygon_count(&set);
    isect_set_free(&set, &ctx);
  }
  bool finished = false;
  for (long n = 0; n < 100000 && !finished; n += 7) {
    mesh_alloc_fail_after(n);
    int err = 0;
    const int r = trace_intersections_in_tree(pair, &set, &rs, &err, &ctx);
    mesh_alloc_fail_after(-1);
    if (r == 1) {
      finished = true;
      EXPECT_EQ(isect_set_polygon_count(&set), full);
    } else {
      EXPECT_EQ(err, 1) << n;
    }
    expect_no_examined();
    isect_set_free(&set, &ctx);
  }
  EXPECT_TRUE(finished);
}

// ---- Pieces -----------------------------------------------------------------------------------

TEST_F(TraceTest, RegisteredPiecesJoinTheMeshWithTheirMarks) {
  crossing_boxes();
  ASSERT_EQ(trace(), 1);
  ASSERT_GT(set.count, 0);
  TriIntersections& r = set.records[0];
  TopoTriangle* src = r.tri;
  const int32_t shell = src->shell;
  toptri_set_set_id(src, 5);
  toptri_set_bit(src, TRI_BIT_INTERSECT);
  // Marks on the source's first corner.
  VertexMarkEntry marks[2] = {{0x00}, {0x40 | 0x04}};
  src->v[0]->mark = 2;
  src->v[1]->mark = src->v[2]->mark = 0;
  const uint32_t before = ctx.tri_count;
  // Two pieces of each kind: copies of the source and of its centre part.
  for (int kind = 0; kind < 2; ++kind)
    for (int k = 0; k < 2; ++k) {
      TopoTriangle* p = nullptr;
      int err = 0;
      ASSERT_EQ(toptri_copy(src, &p, &err), 1);
      if (k == 1)
        for (MeshVertex* v : p->v) {
          float c[3];
          toptri_centroid(src, c);
          v->x = (v->x + c[0]) / 2;
          v->y = (v->y + c[1]) / 2;
          v->z = (v->z + c[2]) / 2;
        }
      ASSERT_NE(trilist_push_topo(p, nullptr, &r.pieces[kind], &err, &ctx), nullptr);
    }
  int err = 0;
  ASSERT_EQ(register_pieces(0, marks, 2, 1, shell, &set, 1, &err, &ctx), 1);
  ASSERT_EQ(register_pieces(0, nullptr, 0, 2, shell, &set, 0, &err, &ctx), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(ctx.tri_count, before + 4);
  EXPECT_EQ(marks[1].flags, 0x04);
  for (int kind = 1; kind <= 2; ++kind) {
    int k = 0;
    for (TriCell* c = r.pieces[kind - 1]; c; c = c->next, ++k) {
      TopoTriangle* p = c->tri->topo;
      SCOPED_TRACE(kind * 10 + k);
      EXPECT_EQ(p->shell, shell);
      EXPECT_EQ(toptri_set_id(p), kind == 1 ? 6 : 4);
      EXPECT_TRUE(toptri_bit(p, TRI_BIT_INTERSECT));
      EXPECT_EQ(toptri_bit(p, TRI_BIT_INPUT_MARK_A), kind == 1);
      EXPECT_EQ(toptri_bit(p, TRI_BIT_INPUT_MARK_B), kind == 2);
      EXPECT_EQ(toptri_bit(p, TRI_BIT_OFFSET), kind == 1);
      EXPECT_TRUE(toptri_in_tree(p, &ctx));
      EXPECT_GT(p->id, static_cast<int32_t>(before));
      ASSERT_NE(p->rec, c->tri);
      // Only the corner at the source's marked corner (the copy's) takes the mark.
      const bool on_corner = kind == 1 && points_equal_tol_v(p->v[0], vertex_point(src->v[0]), 3);
      EXPECT_EQ(p->v[0]->mark, on_corner ? 2 : 0);
      EXPECT_EQ(p->v[1]->mark, 0);
    }
  }
  // The further piece operations over the group of the records.
  const int32_t group = src->group;
  TriCell* got = nullptr;
  int count = 0;
  ASSERT_EQ(isect_pieces_collect(&set, group, 1, &got, &count, &err, &ctx), 1);
  EXPECT_EQ(count, 2);
  trilist_free(&got, &ctx);
  isect_pieces_set_group(&set, group, 2, 77);
  for (TriCell* c = r.pieces[1]; c; c = c->next) EXPECT_EQ(c->tri->topo->group, 77);
  count = 0;
  ASSERT_EQ(isect_pieces_mark_collect(&set, group, 0, 2, &got, &count, &err, &ctx), 1);
  EXPECT_EQ(count, 0);  // no record of another group
  ASSERT_EQ(isect_pieces_mark_collect(&set, group, 1, 2, &got, &count, &err, &ctx), 1);
  EXPECT_EQ(count, 2);
  for (TriCell* c = got; c; c = c->next)
    EXPECT_TRUE(toptri_bit(c->tri->topo, TRI_BIT_INPUT_MARK_B));
  trilist_free(&got, &ctx);
  // Flip one piece: orienting turns it back to the source's side.
  TopoTriangle* p0 = r.pieces[0]->tri->topo;
  toptri_flip(p0, 1, 2);
  isect_pieces_orient(&set, group, 1);
  EXPECT_GT(vec3_dot(p0->normal, src->normal), 0.99);
  // Removing the source takes it out of the tree; the set still holds it.
  isect_remove_sources(&set, group, &ctx);
  EXPECT_FALSE(toptri_in_tree(src, &ctx));
  src->v[0]->mark = 0;
}

// ---- Models -----------------------------------------------------------------------------------

// Reads an STL file into the context's tree, the tolerance set by the model size.
bool load_stl(const std::filesystem::path& path, TriCell** list, MeshContext* ctx) {
  int err = 0;
  const long count =
      stl_read_facets(path, [&](const float* v) { push_corner_tri(v, true, list, &err, ctx); });
  if (count < 0) return false;
  return build_tree_sized(*list, static_cast<uint32_t>(count), &err, ctx) == 1 && err == 0;
}

struct ModelCase {
  const char* file;
  double join;        // curve ends within join x point_tolerance meet
  bool shared_floor;  // curves may end on the floor plane both copies share
  int open_allowed;   // open curves allowed besides those
};

TEST_F(TraceTest, OverlapModelsGiveClosedCurvesWhereTheirShellsCross) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  const ModelCase cases[] = {
      // Two copies crossing each other everywhere they meet.
      {"defects/logo-overlap.stl", 1, false, 0},
      // The copies also share the floor plane, where their curves end, and a
      // face of one touches a wall of the other along a ridge, which the
      // push-off turns into a thin loop of its own; corners pushed off by
      // twice the tolerance leave gaps of about that size.
      {"defects/example010-overlap.stl", 10, true, 1},
  };
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(load_stl(std::filesystem::path(data) / c.file, &list, &ctx));
    float floor = 1e30f;
    for (TriCell* cell = list; cell; cell = cell->next)
      for (MeshVertex* v : cell->tri->topo->v) floor = std::min(floor, v->z);
    trilist_free(&list, &ctx);
    int err = 0;
    ASSERT_EQ(topo_build(ctx.tree, nullptr, &rs, &err, &ctx), 1);
    ASSERT_EQ(shells_build(0, &shells, &err, &ctx), 1);
    ASSERT_EQ(shells.count, 2);
    ASSERT_EQ(trace(), 1);
    expect_no_examined();
    std::printf("%s: %d crossed triangles, %zu polygons\n", c.file, set.count,
                isect_set_polygon_count(&set));
    EXPECT_GT(set.count, 500);
    for (int32_t s = 1; s <= 2; ++s) {
      int closed = 0, open = 0;
      for (const Chain& ch : chains(s, c.join * point_tolerance)) {
        if (ch.closed) {
          ++closed;
          continue;
        }
        const double lift = std::max(ch.a[2], ch.b[2]) - double(floor);
        if (!c.shared_floor || lift > 10 * point_tolerance) ++open;
      }
      std::printf("%s: shell %d: %d closed curves, %d open\n", c.file, s, closed, open);
      EXPECT_GT(closed, 0);
      EXPECT_LE(open, c.open_allowed);
    }
    isect_set_free(&set, &ctx);
    shells_free(&shells, &ctx);
    trilist_free(&rs.edge_error_tris, &ctx);
    edge_errors_free(&rs.edge_errors, &ctx);
    tree_free(&ctx);
    ctx.tree = nullptr;
  }
}

// Every record's corners, then its polygons' points and edge codes, in order.
std::vector<double> curve_values(const IntersectionSet& set) {
  std::vector<double> out;
  for (int32_t i = 0; i < set.count; ++i) {
    const TriIntersections& r = set.records[i];
    out.insert(out.end(), r.corners, r.corners + 9);
    for (int32_t k = 0; k < r.polygon_count; ++k) {
      const IntersectionPolygon* p = r.polygons[k];
      out.push_back(p ? p->count : -1);
      for (int32_t q = 0; p && q < p->count; ++q) {
        out.insert(out.end(), p->points[q].pos, p->points[q].pos + 3);
        out.push_back(p->points[q].code);
      }
    }
  }
  return out;
}

// Without a region each pair of traced triangles is screened once for both;
// a region screens every triangle's partners on its own. A region around the
// whole model must find the same curves in the same order.
TEST_F(TraceTest, RegionAroundTheWholeModelTracesTheSameCurves) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  for (const char* file : {"defects/logo-overlap.stl", "defects/example010-overlap.stl"}) {
    SCOPED_TRACE(file);
    std::vector<double> runs[2];
    for (int with_region = 0; with_region < 2; ++with_region) {
      ASSERT_TRUE(load_stl(std::filesystem::path(data) / file, &list, &ctx));
      trilist_free(&list, &ctx);
      int err = 0;
      ASSERT_EQ(topo_build(ctx.tree, nullptr, &rs, &err, &ctx), 1);
      ASSERT_EQ(shells_build(0, &shells, &err, &ctx), 1);
      rs.region_flag = with_region;
      for (int a = 0; a < 3; ++a) {
        rs.region_box[a] = ctx.tree->box[a] - 1;
        rs.region_box[a + 3] = ctx.tree->box[a + 3] + 1;
      }
      ASSERT_EQ(trace(), 1);
      expect_no_examined();
      runs[with_region] = curve_values(set);
      // Each run from a fresh state.
      rs.region_flag = 0;
      TearDown();
      SetUp();
    }
    EXPECT_GT(runs[0].size(), 1000u);
    EXPECT_TRUE(runs[0] == runs[1]);
  }
}

// Triangles sharing a corner in one plane are never traced against each
// other: the walk passes over the far members of flat hubs and finds the
// same curves in the same order as the walk over every pair, on fan-capped
// cylinders crossing through their caps and on models with planar regions.
TEST_F(TraceTest, PassingOverFlatHubsTracesTheSameCurves) {
  auto cylinder = [this](int seg, float dx, float dy, float dz, bool turned) {
    auto at = [&](double x, double y, double z) -> Pt {
      if (turned) return {float(x + dx), float(-z + dy), float(y + dz)};
      return {float(x + dx), float(y + dy), float(z + dz)};
    };
    for (int k = 0; k < seg; ++k) {
      const double a = 2 * 3.14159265358979 * k / seg, b = 2 * 3.14159265358979 * (k + 1) / seg;
      const double x0 = std::cos(a), y0 = std::sin(a), x1 = std::cos(b), y1 = std::sin(b);
      tri(at(x0, y0, 0), at(x1, y1, 0), at(x1, y1, 1));
      tri(at(x0, y0, 0), at(x1, y1, 1), at(x0, y0, 1));
      tri(at(0, 0, 0), at(x1, y1, 0), at(x0, y0, 0));
      tri(at(0, 0, 1), at(x0, y0, 1), at(x1, y1, 1));
    }
  };
  // Every pair; hubs walked over as runs of the leaf index; hubs searched.
  std::vector<double> runs[3];
  for (int passing = 0; passing < 3; ++passing) {
    flat_hub_min = passing ? 3 : INT_MAX;
    flat_hub_search = passing == 2;
    cylinder(120, 0, 0, 0, false);
    cylinder(90, 0.3f, 0.5f, 0.45f, true);
    build();
    ASSERT_EQ(shells.count, 2);
    ASSERT_EQ(trace(), 1);
    expect_no_examined();
    runs[passing] = curve_values(set);
    TearDown();
    SetUp();
  }
  EXPECT_GT(runs[0].size(), 100u);
  EXPECT_TRUE(runs[0] == runs[1]);
  EXPECT_TRUE(runs[0] == runs[2]);
  const char* data = std::getenv("RV_TEST_DATA");
  if (data)
    for (const char* file : {"defects/logo-overlap.stl", "defects/example010-overlap.stl"}) {
      SCOPED_TRACE(file);
      for (int passing = 0; passing < 3; ++passing) {
        flat_hub_min = passing ? 3 : INT_MAX;
        flat_hub_search = passing == 2;
        ASSERT_TRUE(load_stl(std::filesystem::path(data) / file, &list, &ctx));
        trilist_free(&list, &ctx);
        int err = 0;
        ASSERT_EQ(topo_build(ctx.tree, nullptr, &rs, &err, &ctx), 1);
        ASSERT_EQ(shells_build(0, &shells, &err, &ctx), 1);
        ASSERT_EQ(trace(), 1);
        expect_no_examined();
        runs[passing] = curve_values(set);
        TearDown();
        SetUp();
      }
      EXPECT_GT(runs[0].size(), 1000u);
      EXPECT_TRUE(runs[0] == runs[1]);
      EXPECT_TRUE(runs[0] == runs[2]);
    }
  flat_hub_min = 64;
  flat_hub_search = 1;
}

}  // namespace

}  // namespace mesh_trace_test
