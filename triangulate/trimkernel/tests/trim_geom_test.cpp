#include "triangulate/trimkernel/trim_geom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "triangulate/trimkernel/tests/trim_test_surfaces.h"

namespace triangulate_trimkernel_trim_geom_test {

using namespace trimk;
using namespace trimk_test;

TEST(TrimGeom, UVProjectionCodes) {
  const TrimUVSegment s{{0, 0}, {2, 0}};
  struct Case {
    TrimUV p;
    int code;
    TrimUV out;
  } cases[] = {
      {{0, 0}, kProjStart, {0, 0}},  {{-1, 1}, kProjStart, {0, 0}}, {{2, 0}, kProjEnd, {2, 0}},
      {{3, -1}, kProjEnd, {2, 0}},   {{0.5, 1}, kProjInside, {0.5, 0}},
  };
  for (const Case& c : cases) {
    TrimUV out;
    EXPECT_EQ(trim_uv_project_segment(c.p, s, &out), c.code) << c.p.u << "," << c.p.v;
    EXPECT_TRUE(trim_uv_equal(out, c.out));
  }
  TrimUV out;
  EXPECT_EQ(trim_uv_project_segment({1, 1}, {{1, 2}, {1, 2}}, &out), kProjStart);
  EXPECT_EQ(trim_uv_segment_distance2({1, 1}, s), 1);
}

TEST(TrimGeom, VecProjectionCodes) {
  const TrimSegment s{{0, 0, 0}, {0, 0, 4}};
  TrimVec out;
  EXPECT_EQ(trim_vec_project_segment({1, 0, 2}, s, &out), kProjInside);
  EXPECT_EQ(out.z, 2);
  EXPECT_EQ(trim_vec_project_segment({1, 0, 1e-8}, s, &out), kProjStart);
  EXPECT_EQ(trim_vec_project_segment({1, 0, 4 - 1e-8}, s, &out), kProjEnd);
  EXPECT_EQ(trim_vec_project_segment({1, 0, 2}, {{0, 0, 0}, {0, 0, 1e-8}}, &out), kProjStart);
  EXPECT_EQ(trim_vec_segment_distance2({3, 4, 2}, s), 25);
}

TEST(TrimGeom, SegmentContactCodes) {
  struct Case {
    TrimUVSegment s1, s2;
    double tol;
    int code;
  } cases[] = {
      // collinear overlap, s1's start on s2
      {{{1, 0}, {3, 0}}, {{0, 0}, {2, 0}}, 0, kParallelS1Start},
      {{{-1, 0}, {1, 0}}, {{0, 0}, {2, 0}}, 0, kParallelS1End},
      {{{0, 1}, {2, 1}}, {{0, 0}, {2, 0}}, 0, kCrossNone},
      {{{0, 1}, {2, 1}}, {{0, 0}, {2, 0}}, 1.5, kParallelS1Start},
      {{{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}, 0, kCrossProper},
      // crossing exactly at s2's end
      {{{0, 0}, {2, 2}}, {{2, 0}, {1, 1}}, 0, kCrossAtS2End},
      {{{0, 0}, {2, 2}}, {{1, 1}, {2, 0}}, 0, kCrossAtS2Start},
      {{{0, 0}, {2, 2}}, {{3, 0}, {2, 1}}, 0, kCrossNone},
      {{{0, 0}, {2, 2}}, {{3, 0}, {2, 1}}, 0.5, kCrossProper},
  };
  for (const Case& c : cases) {
    TrimUV x;
    EXPECT_EQ(trim_uv_segment_intersect(c.s1, c.s2, &x, c.tol), c.code)
        << c.s1.a.u << "," << c.s1.a.v << " " << c.s2.a.u << "," << c.s2.a.v;
  }
  TrimUV x;
  trim_uv_segment_intersect({{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}, &x, 0);
  EXPECT_TRUE(trim_uv_equal(x, {1, 1}));
}

TEST(TrimGeom, LineAndToleranceEquality) {
  double a, b, c;
  trim_uv_line({{1, 1}, {3, 2}}, &a, &b, &c);
  EXPECT_EQ(a * 1 + b * 1 + c, 0);
  EXPECT_EQ(a * 3 + b * 2 + c, 0);
  EXPECT_EQ(trim_uv_equal_tol({0, 0}, {0, 0}, 0), 1);
  EXPECT_EQ(trim_uv_equal_tol({0, 0}, {1e-300, 0}, 0), 0);
  EXPECT_EQ(trim_uv_equal_tol({0, 0}, {0.5, -0.5}, 0.5), 1);
  EXPECT_EQ(trim_uv_equal_tol({0, 0}, {0.5, 0.75}, 0.5), 0);
  EXPECT_EQ(trim_uv_near_segment_end({{0, 0}, {1, 0}}, {0, 1e-14}), -1);
  EXPECT_EQ(trim_uv_near_segment_end({{0, 0}, {1, 0}}, {1, 0}), -2);
  EXPECT_EQ(trim_uv_near_segment_end({{0, 0}, {1, 0}}, {0, 1e-12}), 0);
}

// A closed loop through the points on the plane.
int32_t add_polygon(TrimContext* c, std::vector<TrimUV> p) {
  p.push_back(p.front());
  return trim_add_loop(c, nullptr, 1, static_cast<int32_t>(p.size()), p.data(), nullptr);
}

TEST(TrimGeom, PointInLoopCountsAVertexOnTheLineOnce) {
  TrimContext* c = context_with(plane_eval);
  const int32_t diamond = add_polygon(c, {{1, 0}, {2, 1}, {1, 2}, {0, 1}});
  const int32_t square = add_polygon(c, {{0, 0}, {2, 0}, {2, 2}, {0, 2}});
  // A notch whose tip (1, 1) lies level with the test point.
  const int32_t notch = add_polygon(c, {{0, 0}, {3, 0}, {3, 2}, {2, 2}, {1, 1}, {0, 2}});
  struct Case {
    int32_t loop;
    TrimUV p;
    int inside;
  } cases[] = {
      {diamond, {1, 1}, 1},    {diamond, {0.5, 1}, 1}, {diamond, {1.9, 1}, 1},
      {diamond, {2.5, 1}, 0},  {diamond, {-1, 1}, 0},  {diamond, {1, 1.5}, 1},
      {diamond, {1, 5}, 0},    {square, {1, 1}, 1},    {square, {1, 0.5}, 1},
      {square, {3, 1}, 0},     {notch, {2, 1}, 1},     {notch, {0.5, 1}, 1},
      {notch, {1, 1.5}, 0},    {notch, {2.5, 1.5}, 1}, {notch, {0.5, 1.5}, 1},
  };
  for (const Case& k : cases)
    EXPECT_EQ(trim_point_in_loop(trim_loop(c, k.loop), k.p), k.inside)
        << k.loop << ": " << k.p.u << "," << k.p.v;
  trim_context_free(c);
}

TEST(TrimGeom, LoopCrossesSegment) {
  TrimContext* c = context_with(plane_eval);
  const int32_t sq = add_polygon(c, {{0, 0}, {2, 0}, {2, 2}, {0, 2}});
  EXPECT_EQ(trim_loop_crosses_segment(trim_loop(c, sq), {{1, 1}, {3, 1}}), 1);
  EXPECT_EQ(trim_loop_crosses_segment(trim_loop(c, sq), {{0.5, 0.5}, {1.5, 1.5}}), 0);
  EXPECT_EQ(trim_loop_crosses_segment(trim_loop(c, sq), {{-1, 1}, {0.5, 1}}), 1)
      << "the closing edge counts";
  trim_context_free(c);
}

TEST(TrimGeom, Boxes) {
  TrimBox e;
  trim_box_set_empty(&e);
  const TrimBox b = trim_box_of_segment({1, 2, 3}, {-1, 5, 0}, 0);
  TrimBox u;
  trim_box_union(e, b, &u);
  EXPECT_TRUE(trim_boxes_equal(u, b));
  EXPECT_EQ(b.xmin, -1);
  EXPECT_EQ(b.ymax, 5);
  const TrimBox touching = trim_box_of_segment({1, 5, 3}, {2, 6, 4}, 0);
  TrimBox i;
  EXPECT_EQ(trim_box_intersect(b, touching, &i), 1);
  EXPECT_EQ(i.xmin, 1);
  EXPECT_EQ(i.xmax, 1);
  const TrimBox apart = trim_box_of_segment({1.5, 5, 3}, {2, 6, 4}, 0);
  EXPECT_EQ(trim_box_intersect(b, apart, nullptr), 0);
  EXPECT_EQ(trim_boxes_near(b, apart, 0.5), 1);
  EXPECT_EQ(trim_boxes_near(b, apart, 0.4), 0);
  EXPECT_TRUE(trim_point_in_box({1, 5, 3}, b));
  EXPECT_FALSE(trim_point_in_box({1, 5, 3.5}, b));
  EXPECT_TRUE(trim_boxes_equal_tol(b, trim_box_of_segment({1, 2, 3}, {-1, 5, 0}, 1e-9), 2e-9));
  const TrimBox uv = trim_box_of_uv_segment({0, 0}, {2, 1}, 0.5);
  EXPECT_EQ(uv.xmin, -0.5);
  EXPECT_EQ(uv.zmax, 0);
  EXPECT_TRUE(trim_uv_in_box({2.5, 1.5}, uv));
  EXPECT_TRUE(trim_uv_equal(trim_uv_clamp({5, -3}, uv), {2.5, -0.5}));
  EXPECT_EQ(trim_boxes_near_uv(uv, trim_box_around_uv({3, 0}, 0.25), 0.25), 1);
  EXPECT_EQ(trim_boxes_near_uv(uv, trim_box_around_uv({3, 0}, 0.25), 0.2), 0);
  const TrimFloatBox f = trim_box_to_float(b);
  EXPECT_EQ(f.v[0], -1.0f);
  EXPECT_EQ(f.v[4], 5.0f);
  EXPECT_TRUE(trim_boxes_equal(trim_float_box_to_box(f), b));
}

TEST(TrimGeom, WeightedMeanAndVectors) {
  const TrimVec p{0, 0, 0}, q{4, 8, -4};
  const TrimVec m = trim_vec_weighted_mean(p, 1, q, 3);
  EXPECT_EQ(m.x, 3);
  EXPECT_EQ(m.y, 6);
  EXPECT_EQ(m.z, -3);
  EXPECT_EQ(trim_vec_triple({1, 0, 0}, {0, 1, 0}, {0, 0, 2}), 2);
  EXPECT_EQ(trim_vec_length({3, 4, 0}), 5);
  TrimUV pair{1, 2};
  EXPECT_EQ(trim_pair_clear(&pair), &pair);
  EXPECT_TRUE(trim_uv_equal(pair, {0, 0}));
  EXPECT_EQ(trim_pair_clear(nullptr), nullptr);
  EXPECT_FALSE(trim_value_set(kTrimNotSet));
  EXPECT_TRUE(trim_value_set(0));
}

TEST(TrimGeom, LoopBoxesLeaveTheClosingEntryOutButKeepAnOpenEnd) {
  TrimContext* c = context_with(plane_eval);
  const int32_t closed = add_polygon(c, {{0, 0}, {2, 0}, {2, 3}});
  const TrimUV open_pts[3] = {{0, 0}, {1, 0}, {5, 7}};
  const int32_t open = trim_add_loop(c, nullptr, 1, 3, open_pts, nullptr);
  for (int32_t id : {closed, open}) {
    TrimLoop* l = trim_loop(c, id);
    const TrimBox box = l->box, uvbox = l->uvbox;
    trim_box_set_empty(&l->box);
    trim_loop_boxes(l);
    EXPECT_TRUE(trim_boxes_equal(l->box, box)) << id;
    EXPECT_EQ(l->uvbox.xmax, uvbox.xmax) << id;
    EXPECT_EQ(l->uvbox.ymax, uvbox.ymax) << id;
  }
  EXPECT_EQ(trim_loop(c, open)->box.xmax, 5);
  trim_context_free(c);
}

TEST(TrimProject, StraightCurveStopsAtTheFirstStep) {
  int calls = 0;
  TrimContext* c = context_with(plane_eval, &calls);
  trim_set_option(c, 7, 0.01);
  TrimUV uv;
  TrimVec xyz;
  double d2 = -1;
  EXPECT_EQ(trim_project_point(c, {0.5, 0.25, 0}, 1, {{0, 0.25}, {2, 0.25}}, &uv, &xyz, &d2), 1);
  EXPECT_DOUBLE_EQ(uv.u, 0.5);
  EXPECT_EQ(uv.v, 0.25);
  EXPECT_EQ(d2, 0);
  EXPECT_EQ(c->projections, 1);
  EXPECT_EQ(c->projections_at_limit, 0);
  // Near the surface but off it: within the tolerance.
  EXPECT_GT(trim_project_point(c, {1.5, 0.25, 0.005}, 1, {{0, 0.25}, {2, 0.25}}, &uv, &xyz, &d2),
            0);
  EXPECT_NEAR(d2, 0.005 * 0.005, 1e-12);
  EXPECT_NEAR(uv.u, 1.5, 1e-9);
  trim_context_free(c);
}

TEST(TrimProject, FarAwayOrAtAnEnd) {
  TrimContext* c = context_with(plane_eval);
  trim_set_option(c, 7, 0.01);
  TrimUV uv;
  TrimVec xyz;
  double d2 = 0;
  EXPECT_EQ(trim_project_point(c, {0.5, 0, 3}, 1, {{0, 0}, {1, 0}}, &uv, &xyz, &d2), 0);
  EXPECT_NEAR(d2, 9, 1e-12);
  EXPECT_EQ(trim_project_point(c, {0, 0, 0}, 1, {{0, 0}, {1, 0}}, &uv, &xyz, nullptr), -1);
  EXPECT_EQ(trim_project_point(c, {1, 0, 0}, 1, {{0, 0}, {1, 0}}, &uv, &xyz, nullptr), -2);
  trim_set_option(c, 1, TrimEvaluateFn{failing_eval});
  EXPECT_EQ(trim_project_point(c, {0.5, 0, 0}, 1, {{0, 0}, {1, 0}}, &uv, &xyz, nullptr), 0);
  trim_context_free(c);
}

TEST(TrimProject, CurvedSurfaceConverges) {
  TrimContext* c = context_with(cylinder_eval);
  trim_set_option(c, 7, 0.01);
  const double angle = 0.3;
  const TrimVec p{10 * std::cos(angle), 10 * std::sin(angle), 1};
  TrimUV uv;
  TrimVec xyz;
  double d2 = 0;
  const int r = trim_project_point(c, p, 1, {{0, 1}, {1, 1}}, &uv, &xyz, &d2);
  EXPECT_GE(r, 1);
  EXPECT_NEAR(uv.u, angle, 1e-3);
  EXPECT_LT(trim_vec_distance(xyz, p), 0.01);
  trim_context_free(c);
}

}  // namespace triangulate_trimkernel_trim_geom_test
