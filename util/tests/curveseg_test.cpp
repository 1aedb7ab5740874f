#include "util/curveseg.h"

#include "util/bezier.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace util_curveseg_test {

namespace {

struct FreeCaches : ::testing::Environment {
  void TearDown() override { free_bernstein_caches(); }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new FreeCaches);

// A one-segment power-form list over [0, 1]: x = t + t^3, y = 2 - t, z = t^2.
CurveSegmentList* cubic_list() {
  CurveSegmentList* list = new_curve_segment_list();
  CurveSegment* s = new_curve_segment(3);
  const double c[3][4] = {{0, 1, 0, 1}, {2, -1, 0, 0}, {0, 0, 1, 0}};
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 4; ++i) s->c[k].data[i] = c[k][i];
  push_curve_segment(list, s);
  list->breakpoints = new_unit_breakpoint_vector();
  return list;
}

std::vector<double> values(const CurveSegmentList* list) {
  const BreakpointVector* bv = list->breakpoints;
  return std::vector<double>(bv->values + 1, bv->values + 1 + bv->count);
}

void point(const CurveSegmentList* list, int i, double t, double out[3]) {
  evaluate_curve_segment_list_item(list, i, t, out);
}

TEST(CurveSegments, BezierRoundTrip) {
  CurveSegmentList* list = cubic_list();
  CurveSegment* copy = copy_curve_segment(list->items[0]);
  ASSERT_EQ(segment_to_bezier(copy), 1);
  EXPECT_EQ(copy->form, SEGMENT_BEZIER);
  EXPECT_FALSE(same_curve_segment(copy, list->items[0]));
  ASSERT_EQ(segment_to_power(copy), 1);
  EXPECT_TRUE(same_curve_segment(copy, list->items[0]));
  free_curve_segment(copy);
  free_curve_segment_list(list);
}

TEST(CurveSegments, BoxOfEmptyListKeepsExtremes) {
  CurveSegmentList* list = new_curve_segment_list();
  double lo[3], hi[3];
  ASSERT_EQ(curve_segment_list_box(list, lo, hi, 0), 1);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(lo[k], DBL_MAX);
    EXPECT_EQ(hi[k], -DBL_MAX);
  }
  free_curve_segment_list(list);
  list = cubic_list();
  ASSERT_EQ(curve_segment_list_box(list, lo, hi, 0), 1);
  EXPECT_EQ(list->items[0]->form, SEGMENT_POWER);
  EXPECT_NEAR(lo[0], 0, 1e-12);
  EXPECT_NEAR(hi[0], 2, 1e-12);
  free_curve_segment_list(list);
}

TEST(CurveSegments, SplitAtParameters) {
  CurveSegmentList* list = cubic_list();
  double before[3];
  point(list, 0, 0.25, before);
  ASSERT_EQ(split_curve_segment_list_at(list, 0.25), 1);
  ASSERT_EQ(list->count, 2);
  EXPECT_EQ(values(list), (std::vector<double>{0, 0.25, 1}));
  double end_of_first[3], start_of_second[3];
  point(list, 0, 1, end_of_first);
  point(list, 1, 0, start_of_second);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(end_of_first[k], before[k], 1e-14);
    EXPECT_NEAR(start_of_second[k], before[k], 1e-14);
  }
  // An existing breakpoint changes nothing.
  ASSERT_EQ(split_curve_segment_list_at(list, 0.25), 1);
  EXPECT_EQ(list->count, 2);
  // Beyond the end: a degree-0 segment holding the end point.
  ASSERT_EQ(split_curve_segment_list_at(list, 1.5), 1);
  ASSERT_EQ(list->count, 3);
  EXPECT_EQ(values(list), (std::vector<double>{0, 0.25, 1, 1.5}));
  EXPECT_EQ(list->items[2]->degree, 0);
  double end[3];
  point(list, 2, 0.7, end);
  EXPECT_NEAR(end[0], 2, 1e-14);
  EXPECT_NEAR(end[1], 1, 1e-14);
  EXPECT_NEAR(end[2], 1, 1e-14);
  // Before the start: the start point in front.
  ASSERT_EQ(split_curve_segment_list_at(list, -1), 1);
  ASSERT_EQ(list->count, 4);
  point(list, 0, 0.5, end);
  EXPECT_NEAR(end[1], 2, 1e-14);
  free_curve_segment_list(list);
}

TEST(CurveSegments, Trim) {
  CurveSegmentList* list = cubic_list();
  const double all[2] = {-1, 2};
  EXPECT_EQ(trim_curve_segment_list(list, all), -1);
  const double mid[2] = {0.25, 0.5};
  double p[3], q[3];
  point(list, 0, 0.25, p);
  point(list, 0, 0.5, q);
  ASSERT_EQ(trim_curve_segment_list(list, mid), 1);
  ASSERT_EQ(list->count, 1);
  EXPECT_EQ(values(list), (std::vector<double>{0.25, 0.5}));
  EXPECT_EQ(list->breakpoints->range_start, 0.25);
  EXPECT_EQ(list->breakpoints->range_end, 0.5);
  double a[3], b[3];
  point(list, 0, 0, a);
  point(list, 0, 1, b);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(a[k], p[k], 1e-14);
    EXPECT_NEAR(b[k], q[k], 1e-14);
  }
  // A single parameter leaves one point.
  const double at[2] = {0.375, 0.375};
  double r[3];
  point(list, 0, 0.5, r);
  ASSERT_EQ(trim_curve_segment_list(list, at), 1);
  ASSERT_EQ(list->count, 1);
  EXPECT_EQ(list->items[0]->degree, 0);
  EXPECT_EQ(values(list), (std::vector<double>{0, 1}));
  point(list, 0, 0.3, a);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], r[k], 1e-14);
  free_curve_segment_list(list);
}

TEST(CurveSegments, ReverseTransformShare) {
  CurveSegmentList* list = cubic_list();
  ASSERT_EQ(split_curve_segment_list_at(list, 0.5), 1);
  double start[3], end[3];
  point(list, 0, 0, start);
  point(list, 1, 1, end);
  reverse_curve_segment_list(list);
  double a[3], b[3];
  point(list, 0, 0, a);
  point(list, 1, 1, b);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(a[k], end[k], 1e-14);
    EXPECT_NEAR(b[k], start[k], 1e-14);
  }
  SegmentTransform move{1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3}};
  ASSERT_EQ(transform_curve_segment_list(list, &move), 1);
  point(list, 0, 0, b);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(b[k], a[k] + k + 1, 1e-13);
  // Sharing: the sharer only detaches; the owner frees.
  CurveSegmentList local{};
  share_curve_segment_list(list, &local);
  EXPECT_EQ(list->sharers, 1);
  EXPECT_EQ(local.owner, list);
  free_curve_segment_list(&local);
  EXPECT_EQ(list->sharers, 0);
  EXPECT_EQ(local.count, 0);
  CurveSegmentList* copy = new_curve_segment_list();
  ASSERT_EQ(copy_curve_segment_list(list, copy), 1);
  EXPECT_TRUE(same_curve_segment_list(list, copy));
  free_curve_segment_list(copy);
  free_curve_segment_list(list);
}

TEST(CurveSegments, BsplineForm) {
  CurveSegmentList* list = cubic_list();
  CurveSegment* bezier = copy_curve_segment(list->items[0]);
  segment_to_bezier(bezier);
  ASSERT_EQ(list_to_bspline(list), 1);
  EXPECT_EQ(list->items[0]->form, SEGMENT_BSPLINE);
  // On the clamped unit knots the B-spline control values are the Bezier ones.
  EXPECT_TRUE(same_curve_segment(list->items[0], bezier));
  free_curve_segment(bezier);
  free_curve_segment_list(list);
}

TEST(CurveSegments, Log2Ceil) {
  struct Case {
    int n, k, flag;
  } cases[] = {{8, 3, 0}, {9, 4, 1}, {1, 0, 0}, {0, 0, 0}, {2, 1, 0}, {3, 2, 1}, {1024, 10, 0}};
  for (const Case& c : cases) {
    int flag = -1;
    EXPECT_EQ(log2_ceil(c.n, &flag), c.k) << c.n;
    EXPECT_EQ(flag, c.flag) << c.n;
  }
  EXPECT_TRUE(is_not_a_number(std::nan("")));
  EXPECT_FALSE(is_not_a_number(1.0));
}

}  // namespace

}  // namespace util_curveseg_test
