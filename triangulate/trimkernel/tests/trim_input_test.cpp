#include "triangulate/trimkernel/trim_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "triangulate/trimkernel/tests/trim_test_surfaces.h"
#include "triangulate/trimkernel/trim_context.h"
#include "triangulate/trimkernel/trim_geom.h"
#include "triangulate/trimkernel/trim_storage.h"
#include "util/tests/basis_fixture.h"
#include "util/tests/surface_shapes.h"

namespace triangulate_trimkernel_trim_input_test {

using namespace trimk;
using namespace trimk_test;

TrimPointList make_list(const std::vector<TrimUV>& points) {
  TrimPointList l;
  for (const TrimUV& p : points) trim_point_list_push(&l, p.u, p.v);
  return l;
}

TEST(TrimPointList, GrowthAndInsertion) {
  TrimPointList l;
  EXPECT_EQ(trim_point_list_reserve(&l, 0), 1);
  EXPECT_EQ(l.capacity, 0);
  ASSERT_EQ(trim_point_list_push(&l, 1, 2), 1);
  EXPECT_EQ(l.capacity, 17);
  ASSERT_EQ(trim_point_list_reserve(&l, 20), 1);
  EXPECT_EQ(l.capacity, 37);
  ASSERT_EQ(trim_point_list_reserve(&l, 30), 1);
  EXPECT_EQ(l.capacity, 37);
  trim_point_list_push(&l, 3, 4);
  ASSERT_EQ(trim_point_list_insert(&l, 1, 5, 6), 1);
  ASSERT_EQ(trim_point_list_insert(&l, 0, 7, 8), 1);
  EXPECT_EQ(trim_point_list_insert(&l, 9, 0, 0), 0);
  ASSERT_EQ(l.count, 4);
  const double u[] = {7, 1, 5, 3};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(l.items[i].u, u[i]);
  trim_point_list_free(&l);
  EXPECT_EQ(l.items, nullptr);
  EXPECT_EQ(l.count, 0);
  trim_point_list_free(nullptr);
}

TEST(TrimRefine, PlaneGetsNoPoints) {
  TrimContext* c = context_with(plane_eval);
  TrimPointList l = make_list({{0, 0}, {10, 0}, {10, 10}, {0, 0}});
  EXPECT_EQ(trim_refine_loop_points(c, 1, &l, 0.01), 1);
  EXPECT_EQ(l.count, 4);
  trim_point_list_free(&l);
  trim_context_free(c);
}

TEST(TrimRefine, RefusesToleranceNotAboveZeroOrNotFinite) {
  TrimContext* c = context_with(cylinder_eval);
  const double bad[] = {0.0, -0.5, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()};
  for (double tol : bad) {
    TrimPointList l = make_list({{0, 0}, {1.5, 0}});
    EXPECT_EQ(trim_refine_loop_points(c, 1, &l, tol), 0) << tol;
    EXPECT_EQ(l.count, 2) << tol;
    trim_point_list_free(&l);
  }
  trim_context_free(c);
}

TEST(TrimRefine, CylinderSegmentsFollowTheirChords) {
  TrimContext* c = context_with(cylinder_eval);
  const double q = std::numbers::pi / 2;
  TrimPointList l = make_list({{0, 0}, {q, 0}, {q, 5}, {0, 5}, {0, 0}, {q, 5}});
  const double tol = 0.01;
  ASSERT_EQ(trim_refine_loop_points(c, 1, &l, tol), 1);
  EXPECT_GT(l.count, 6);
  int checked = 0;
  for (int32_t i = 0; i + 1 < l.count; ++i) {
    const TrimUV a = l.items[i], b = l.items[i + 1];
    TrimSegment chord;
    ASSERT_EQ(trim_evaluate_segment(c, 1, {a, b}, &chord), 1);
    for (int k = 1; k < 200; ++k) {
      const double f = k / 200.0;
      TrimVec p;
      trim_evaluate(c, 1, {a.u + f * (b.u - a.u), a.v + f * (b.v - a.v)}, &p);
      ASSERT_LE(std::sqrt(trim_vec_segment_distance2(p, chord)), tol) << i << " at " << f;
      ++checked;
    }
  }
  EXPECT_GT(checked, 1000);
  // The straight side along the axis needs no split.
  bool axis_side = false;
  for (int32_t i = 0; i + 1 < l.count; ++i)
    axis_side |= l.items[i].u == q && l.items[i].v == 0 && l.items[i + 1].u == q &&
                 l.items[i + 1].v == 5;
  EXPECT_TRUE(axis_side);
  trim_point_list_free(&l);
  trim_context_free(c);
}

// A curve that leaves its chord inside whichever segment of the list holds
// u = 0.3, however short: only the points of the list lie on the line.
int rough_eval(void* data, int32_t, int32_t, double u, double v, double out[3]) {
  const auto* list = static_cast<const TrimPointList*>(data);
  out[0] = u;
  out[1] = v;
  out[2] = 0;
  for (int32_t i = 0; i < list->count; ++i)
    if (list->items[i].u == u) return 1;
  for (int32_t i = 0; i + 1 < list->count; ++i) {
    const double a = list->items[i].u, b = list->items[i + 1].u;
    if (a < u && u < b && a <= 0.3 && 0.3 <= b) out[2] = 1;
  }
  return 1;
}

TEST(TrimRefine, ShortSegmentsAreNotSplit) {
  TrimPointList l = make_list({{0, 0}, {1, 0}});
  TrimContext* c = context_with(rough_eval, &l);
  ASSERT_EQ(trim_refine_loop_points(c, 1, &l, 0.01), 1);
  EXPECT_GE(l.count, 40);
  EXPECT_LE(l.count, 45);
  for (int32_t i = 0; i + 1 < l.count; ++i)
    EXPECT_GE(l.items[i + 1].u - l.items[i].u, std::ldexp(1.0, -41));
  trim_point_list_free(&l);
  trim_context_free(c);
}

// Fails everywhere but at u = 0 and u = 1.
int ends_only_eval(void* data, int32_t s, int32_t k, double u, double v, double out[3]) {
  if (u != 0 && u != 1) return 0;
  return cylinder_eval(data, s, k, u, v, out);
}

TEST(TrimRefine, EvaluationFailures) {
  TrimContext* c = context_with(ends_only_eval);
  TrimPointList l = make_list({{0, 0}, {1, 0}});
  EXPECT_EQ(trim_refine_loop_points(c, 1, &l, 0.001), 1) << "failed samples count as near";
  EXPECT_EQ(l.count, 2);
  trim_point_list_free(&l);
  l = make_list({{0, 0}, {0.5, 0}});
  EXPECT_EQ(trim_refine_loop_points(c, 1, &l, 0.001), 0) << "a failed end fails";
  trim_point_list_free(&l);
  trim_context_free(c);
}

int32_t add(TrimContext* c, const std::vector<TrimUV>& p, const std::vector<TrimVec>* xyz = nullptr) {
  return trim_add_loop(c, nullptr, 1, static_cast<int32_t>(p.size()), p.data(),
                       xyz ? xyz->data() : nullptr);
}

TEST(TrimAddLoop, RepeatedPointsGo) {
  TrimContext* c = context_with(plane_eval);
  const int32_t id = add(c, {{0, 0}, {0, 0}, {1, 0}});
  ASSERT_EQ(id, 1);
  const TrimLoop* l = trim_loop(c, id);
  EXPECT_EQ(l->list.count, 2);
  EXPECT_EQ(l->list.closed, 0);
  EXPECT_EQ(l->list.entries[0].flags, 0);
  EXPECT_EQ(l->list.entries[1].flags, 0x40);
  EXPECT_EQ(l->list.entries[1].point->uv.u, 1);
  EXPECT_EQ(l->surface, 1);
  EXPECT_EQ(add(c, {{2, 2}, {2, 2}, {2, 2}}), 0);
  EXPECT_EQ(trim_count_loops(c), 1);
  trim_context_free(c);
}

TEST(TrimAddLoop, ClosedSquare) {
  TrimContext* c = context_with(plane_eval);
  const int32_t id = add(c, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
  const TrimLoop* l = trim_loop(c, id);
  ASSERT_EQ(l->list.count, 5);
  EXPECT_EQ(l->list.closed, 1);
  EXPECT_EQ(l->list.entries[4].flags, 0xc0);
  EXPECT_EQ(l->list.entries[4].point, l->list.entries[0].point);
  EXPECT_EQ(c->points.uv_points, 4);
  EXPECT_EQ(c->points.xyz_points, 4);
  for (int i = 0; i < 4; ++i) {
    const TrimUVPoint* p = l->list.entries[i].point;
    EXPECT_EQ(p->loop, id);
    ASSERT_NE(p->xyz, nullptr);
    EXPECT_EQ(p->xyz->user_count, 1);
    EXPECT_EQ(trim_xyz_find_user(p->xyz, id), p);
    EXPECT_EQ(p->xyz->pos.x, p->uv.u);
  }
  EXPECT_EQ(l->uvbox.xmax, 1);
  EXPECT_EQ(l->box.ymax, 1);
  EXPECT_EQ(l->box.zmin, 0);
  EXPECT_EQ(l->flags, 0);
  EXPECT_EQ(l->group, 0);
  trim_context_free(c);
}

TEST(TrimAddLoop, ClosingTolerance) {
  struct Case {
    double miss;
    bool closed;
  } cases[] = {{1e-7, true}, {-1e-7, true}, {4.76837158203125e-7, true}, {1e-6, false}};
  for (const Case& k : cases)
    for (int axis = 0; axis < 2; ++axis) {
      TrimContext* c = context_with(plane_eval);
      const TrimUV last = axis == 0 ? TrimUV{k.miss, 0} : TrimUV{0, k.miss};
      const int32_t id = add(c, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, last});
      const TrimLoop* l = trim_loop(c, id);
      EXPECT_EQ(l->list.closed, k.closed ? 1 : 0) << k.miss;
      EXPECT_EQ(l->list.count, 5);
      EXPECT_EQ(l->list.entries[4].flags, k.closed ? 0xc0 : 0x40) << k.miss;
      EXPECT_EQ(c->points.uv_points, k.closed ? 4 : 5);
      trim_context_free(c);
    }
}

TEST(TrimAddLoop, NoXYZFlagKeepsNo3DPointsButStillEvaluates) {
  int calls = 0;
  TrimContext* c = context_with(plane_eval, &calls);
  trim_set_option(c, 12, 1);
  const int32_t id = add(c, {{0, 0}, {1, 0}, {1, 1}, {0, 0}});
  ASSERT_NE(id, 0);
  const TrimLoop* l = trim_loop(c, id);
  EXPECT_EQ(calls, 4);
  for (int i = 0; i < l->list.count; ++i) EXPECT_EQ(l->list.entries[i].point->xyz, nullptr);
  EXPECT_EQ(l->box.xmin, DBL_MAX);
  EXPECT_EQ(l->box.xmax, -DBL_MAX);
  EXPECT_EQ(l->uvbox.xmax, 1);
  EXPECT_EQ(c->points.xyz_points, 0);
  trim_context_free(c);
}

TEST(TrimAddLoop, GivenPointsAreNotEvaluated) {
  int calls = 0;
  TrimContext* c = context_with(plane_eval, &calls);
  const std::vector<TrimVec> xyz = {{5, 5, 5}, {5, 5, 5}, {6, 5, 5}, {7, 8, 9}};
  const int32_t id = add(c, {{0, 0}, {0, 0}, {1, 0}, {1, 1}}, &xyz);
  ASSERT_NE(id, 0);
  EXPECT_EQ(calls, 0);
  const TrimLoop* l = trim_loop(c, id);
  ASSERT_EQ(l->list.count, 3);
  EXPECT_EQ(l->list.entries[1].point->xyz->pos.x, 6);
  EXPECT_EQ(l->list.entries[2].point->xyz->pos.z, 9);
  EXPECT_EQ(l->box.zmin, 5);
  trim_context_free(c);
}

TEST(TrimAddLoop, FailedEvaluationAddsNothing) {
  TrimContext* c = context_with(failing_eval);
  EXPECT_EQ(add(c, {{0, 0}, {1, 0}, {1, 1}}), 0);
  EXPECT_EQ(trim_count_loops(c), 0);
  EXPECT_EQ(c->slots.used, 0);
  trim_set_option(c, 1, TrimEvaluateFn{plane_eval});
  EXPECT_EQ(add(c, {{0, 0}, {1, 0}, {1, 1}}), 1);
  trim_context_free(c);
}

TEST(TrimAddLoop, SimplificationDropsPointsOnTheChord) {
  TrimContext* c = context_with(plane_eval);
  trim_set_option(c, 11, 1);
  trim_set_option(c, 16, 0.01);
  const int32_t id = add(c, {{0, 0}, {1, 0}, {2, 0.001}, {3, 0}, {3, 1}, {0, 1}, {0, 0}});
  ASSERT_NE(id, 0);
  const TrimLoop* l = trim_loop(c, id);
  ASSERT_EQ(l->list.count, 5);
  EXPECT_EQ(l->list.closed, 1);
  EXPECT_EQ(l->flags & kLoopSimplified, kLoopSimplified);
  const double u[] = {0, 3, 3, 0, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(l->list.entries[i].point->uv.u, u[i]) << i;
  // Nothing to drop: the bit stays clear.
  const int32_t square = add(c, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
  EXPECT_EQ(trim_loop(c, square)->flags & kLoopSimplified, 0);
  EXPECT_EQ(trim_loop(c, square)->list.count, 5);
  trim_context_free(c);
}

int domain_eval(void* data, int32_t, int32_t, double u, double v, double out[3]) {
  return domain_evaluate(static_cast<const SurfaceDomain*>(data), u, v, out) ? 1 : 0;
}

using TrimAddLoopOnShapes = BasisTest;

// A cone with its apex along u = 0: the loop visits the apex twice, at v = 1
// and v = 3. Each apex point lies on the chord of its neighbours in 3D, yet a
// point on the pole side next to one off it stays when the surface is given.
TEST_F(TrimAddLoopOnShapes, SimplificationKeepsPolePointsNextToOthers) {
  surface_shapes::Shape cone;
  surface_shapes::cone(cone);
  const std::vector<TrimUV> pts = {{0.5, 1}, {0, 1}, {0, 3}, {0.5, 3}, {1, 3}, {1, 1}, {0.5, 1}};
  struct Case {
    bool with_surface;
    std::vector<TrimUV> kept;
  } cases[] = {
      {false, {{0.5, 1}, {0, 3}, {1, 3}, {1, 1}}},
      {true, {{0.5, 1}, {0, 1}, {0, 3}, {1, 3}, {1, 1}}},
  };
  for (const Case& k : cases) {
    TrimContext* c = context_with(domain_eval, &cone.domain);
    trim_set_option(c, 11, 1);
    trim_set_option(c, 16, 1e-6);
    const int32_t id = trim_add_loop(c, k.with_surface ? &cone.domain : nullptr, 1,
                                     static_cast<int32_t>(pts.size()), pts.data(), nullptr);
    ASSERT_NE(id, 0);
    const TrimLoop* l = trim_loop(c, id);
    ASSERT_EQ(l->list.count, static_cast<int32_t>(k.kept.size()) + 1) << k.with_surface;
    EXPECT_EQ(l->list.closed, 1);
    for (size_t i = 0; i < k.kept.size(); ++i)
      EXPECT_TRUE(trim_uv_equal(l->list.entries[i].point->uv, k.kept[i]))
          << k.with_surface << " " << i;
    EXPECT_EQ(l->flags & kLoopSimplified, kLoopSimplified);
    trim_context_free(c);
  }
}

}  // namespace triangulate_trimkernel_trim_input_test
