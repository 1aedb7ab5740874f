// Splitting loop edges at knot lines and refining marked loops.
#include "triangulate/vdamesh/vdamesh_knots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "triangulate/trimkernel/tests/trim_test_surfaces.h"
#include "triangulate/vdamesh/tests/engine_fixture.h"
#include "util/breakpoints.h"

namespace triangulate_vdamesh_vdamesh_knots_test {

using namespace vdm;
using trimk::TrimUV;
using vdm_engine_test::EngineTest;

constexpr double kTop = kBreakpointHighSentinel;

TEST(KnotIndex, FirstKnotAboveTheValue) {
  const double breaks[] = {-kTop, 0, 1, 2, 3, kTop};
  EXPECT_EQ(vdamesh_knot_index(-0.5, breaks), 1);
  EXPECT_EQ(vdamesh_knot_index(0, breaks), 2);
  EXPECT_EQ(vdamesh_knot_index(1.5, breaks), 3);
  EXPECT_EQ(vdamesh_knot_index(3, breaks), 5);  // the sentinel
}

TEST(KnotSnap, RelativeUnlessAValueIsZero) {
  const double breaks[] = {-kTop, 0, 1, 2, 3, kTop};
  struct Case {
    double x;
    int32_t i;
    double want;
  } cases[] = {
      {1.00005, 2, 1},      // relative 5e-5 below the tolerance 1e-4
      {1.0002, 2, 1.0002},  // 2e-4: stays
      {2.9998, 4, 3},       // 2e-4 / 3 is below 1e-4 relative: snaps
      {0.00005, 2, 0},      // the knot 0: compared absolutely
      {0.0002, 2, 0.0002},
      {0.5, 2, 0.5},        // a tie goes to the upper knot, but far from both
  };
  for (const Case& c : cases) {
    double x = c.x;
    vdamesh_snap_to_knot(&x, breaks, c.i, 1e-4);
    EXPECT_EQ(x, c.want) << c.x;
  }
}

TEST(KnotInside, StrictlyInsideAfterSnapping) {
  const double breaks[] = {-kTop, 0, 1, 2, 3, kTop};
  struct Case {
    double c0, c1;
    int found;
    double knot;
  } cases[] = {
      {0.5, 1.5, 1, 1},     {1.5, 0.5, 1, 1},      // either order
      {0.5, 0.9, 0, 0},     {1, 1.9, 0, 0},         // none, one end on a knot
      {0.99995, 1.5, 0, 0}, {0.5, 1.00005, 0, 0},   // an end within the snap tolerance
      {0.99995, 2.5, 1, 2},                          // snapped onto 1, still crossing 2
      {2.5, 3.5, 1, 3},     {3.2, 3.5, 0, 0},
  };
  for (const Case& c : cases) {
    double a = c.c0, b = c.c1, k = -1;
    EXPECT_EQ(vdamesh_knot_inside(&a, &b, breaks, 1e-4, &k), c.found) << c.c0 << " " << c.c1;
    if (c.found) {
      EXPECT_EQ(k, c.knot) << c.c0 << " " << c.c1;
    }
  }
}

class Knots : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Knots 0..4 in u, 0..3 in v.
    surface = add_plane(4, 3);
    ASSERT_EQ(surface, 1);
  }
  int32_t surface = 0;
};

TEST_F(Knots, EdgeAlongAKnotLineGetsNoVertex) {
  // Along u = 1 and v = 2 (one end within the snap tolerance), inside one cell row.
  const int32_t id = add_loop(surface, {{1, 0.2}, {1.5, 0.2}, {1.5, 0.8}, {1.00001, 0.8}});
  const int32_t id2 = add_loop(surface, {{1.2, 2}, {1.8, 2.00001}, {1.8, 2.5}, {1.2, 2.5}});
  const size_t before = points_of(id).size(), before2 = points_of(id2).size();
  EXPECT_EQ(vdamesh_prepare_loops(engine), 0);
  EXPECT_EQ(points_of(id).size(), before);
  EXPECT_EQ(points_of(id2).size(), before2);
}

TEST_F(Knots, EdgeCrossingFiveKnotLinesGetsFiveVerticesInOrder) {
  // From (0.5, 0.25) to (3.5, 2.75): u = 1, 2, 3 and v = 1, 2.
  const int32_t id = add_loop(surface, {{0.5, 0.25}, {3.5, 2.75}, {0.5, 2.75}});
  EXPECT_EQ(vdamesh_prepare_loops(engine), 0);
  const std::vector<TrimUV> p = points_of(id);
  // The first edge's new vertices, then the others' (the edge (3.5, 2.75) -
  // (0.5, 2.75) crosses u = 3, 2, 1; the closing edge v = 2, 1).
  ASSERT_EQ(p.size(), 3u + 5 + 3 + 2);
  const double slope = 2.5 / 3;
  std::vector<double> us;
  for (size_t k = 1; k <= 5; ++k) us.push_back(p[k].u);
  for (size_t k = 1; k < us.size(); ++k) EXPECT_LT(us[k - 1], us[k]);
  // On the edge, each on a knot line.
  int on_u = 0, on_v = 0;
  for (size_t k = 1; k <= 5; ++k) {
    EXPECT_NEAR(p[k].v, 0.25 + (p[k].u - 0.5) * slope, 1e-12);
    if (p[k].u == std::round(p[k].u)) ++on_u;
    if (p[k].v == std::round(p[k].v)) ++on_v;
  }
  EXPECT_EQ(on_u, 3);
  EXPECT_EQ(on_v, 2);
  // Every new vertex has its own 3D point on the plane.
  const trimk::TrimLoop* l = loop(id);
  for (int32_t k = 0; k + 1 < l->list.count; ++k) {
    const trimk::TrimUVPoint* q = l->list.entries[k].point;
    ASSERT_NE(q->xyz, nullptr);
    EXPECT_NEAR(q->xyz->pos.x, q->uv.u, 1e-12);
    EXPECT_NEAR(q->xyz->pos.y, q->uv.v, 1e-12);
  }
}

TEST_F(Knots, KnotWithinTheSnapToleranceOfAnEndIsNotInserted) {
  // Ends at u = 1 - 5e-5 (relative) and at v = 5e-5 (absolute, knot 0).
  const int32_t id = add_loop(surface, {{0.2, 0.00005}, {0.99995, 0.5}, {0.2, 0.9}});
  EXPECT_EQ(vdamesh_prepare_loops(engine), 0);
  EXPECT_EQ(points_of(id).size(), 3u);
}

TEST_F(Knots, OnlyMarkedLoopsAndLongEdgesAreRefined) {
  // A curved surface: refinement would add points.
  const int32_t bump = add_surface(2, 2, vdm_engine_test::bump_points(0.5));
  double chord = 0.001;
  ASSERT_EQ(vdamesh_set_surface_option(engine, bump, kOptChordTol, &chord), 1);
  const std::vector<TrimUV> inside = {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}};
  const int32_t plain = add_loop(bump, inside);
  const int32_t marked = add_loop(bump, inside);
  loop(marked)->flags |= trimk::kLoopSimplified;
  const int32_t tiny = add_loop(bump, {{0.5, 0.5}, {0.5 + 1e-7, 0.5}, {0.5 + 1e-7, 0.5 + 1e-7}});
  loop(tiny)->flags |= trimk::kLoopSimplified;
  EXPECT_EQ(vdamesh_prepare_loops(engine), 0);
  EXPECT_EQ(points_of(plain).size(), 4u);
  EXPECT_EQ(points_of(tiny).size(), 3u);
  const std::vector<TrimUV> refined = points_of(marked);
  EXPECT_GT(refined.size(), 8u);
  // The new points lie on the edges, and their 3D points on the surface.
  for (const TrimUV& q : refined) EXPECT_TRUE(q.u == 0.1 || q.u == 0.9 || q.v == 0.1 || q.v == 0.9);
  const trimk::TrimLoop* l = loop(marked);
  for (int32_t k = 0; k + 1 < l->list.count; ++k) {
    const trimk::TrimUVPoint* q = l->list.entries[k].point;
    double want[3];
    ASSERT_EQ(kernel_evaluator(engine, bump, 1, q->uv.u, q->uv.v, want), 1);
    EXPECT_NEAR(q->xyz->pos.z, want[2], 1e-12);
  }
}

TEST_F(Knots, VertexWithoutItsSurfacePointFailsTheLoop) {
  const int32_t id = add_loop(surface, {{0.5, 0.5}, {1.5, 0.5}, {1.5, 0.8}});
  trimk::trim_set_option(engine->kernel, 1, trimk::TrimEvaluateFn(&trimk_test::failing_eval));
  EXPECT_EQ(vdamesh_prepare_loops(engine), 1);
  EXPECT_EQ(engine->run.error, kErrPatchConversion);
  // The vertex is not kept without its 3D point.
  EXPECT_EQ(points_of(id).size(), 3u);
}

}  // namespace triangulate_vdamesh_vdamesh_knots_test
