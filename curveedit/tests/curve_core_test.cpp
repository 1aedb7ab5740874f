#include "curveedit/curve_core.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <string>
#include <vector>

#include "curveedit/editor_view.h"
#include "curveedit/tests/ce_fixture.h"

namespace curveedit_curve_core_test {

namespace {

using CurveCore = CurveEditorTest;

ModelPoint pos(int curve, int i) {
  const EditorPoint& p = curve_at(curve).points[static_cast<std::size_t>(i)];
  return {p.x, p.y, p.z};
}

void expect_near(const ModelPoint& a, const ModelPoint& b, float tol = 1e-5f) {
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tol) << i;
}

// Runs hold their length on the first entry, copies share its position,
// open splines start and end with weight 3, closed ones end with copies of
// entries 0, 1, 2 of weight 1, polygons have weight 1 everywhere.
void expect_consistent(int curve) {
  const EditorCurve& c = curve_at(curve);
  const int n = c.count();
  if (!c.spline()) {
    for (const EditorPoint& p : c.points) EXPECT_EQ(p.weight, 1);
    return;
  }
  if (n == 0) return;
  const int real = c.closed == 1 ? n - 3 : n;
  for (int i = 0; i < real;) {
    const EditorPoint& p = c.points[static_cast<std::size_t>(i)];
    ASSERT_GE(p.weight, 1) << i;
    ASSERT_LE(p.weight, 3) << i;
    for (int k = 1; k < p.weight; ++k) {
      ASSERT_LT(i + k, n);
      const EditorPoint& q = c.points[static_cast<std::size_t>(i + k)];
      EXPECT_EQ(q.weight, 0) << i + k;
      EXPECT_EQ(pos(curve, i + k), pos(curve, i));
    }
    i += p.weight;
    ASSERT_LE(i, real);
  }
  if (c.closed == 1) {
    ASSERT_GE(n, 4);
    for (int m = 0; m < 3; ++m) {
      EXPECT_EQ(pos(curve, n - 3 + m), pos(curve, m)) << m;
      EXPECT_EQ(c.points[static_cast<std::size_t>(n - 3 + m)].weight, 1);
    }
  } else {
    EXPECT_EQ(c.points[0].weight, 3);
    EXPECT_EQ(c.points[static_cast<std::size_t>(n - 3)].weight, 3);
  }
}

std::vector<float> line(int n, float dx, float dy = 0.3f) {
  std::vector<float> v;
  for (int i = 0; i < n; ++i) v.insert(v.end(), {dx * static_cast<float>(i), (i % 2) * dy, 0});
  return v;
}

TEST_F(CurveCore, SpansSampleTheUniformCubicBSpline) {
  open_top_view();
  ASSERT_EQ(add(1, 1, 0, {0, 0, 0, 6, 0, 0, 12, 0, 0, 18, 0, 0}), 1);
  ASSERT_EQ(alloc_span_cache(0), 1);
  ASSERT_EQ(evaluate_span(0, 0), 1);
  const SpanSamples& s = *curve_at(0).span_cache[0];
  EXPECT_FLOAT_EQ(s[0][0], 6.0f);
  EXPECT_FLOAT_EQ(s[10][0], 12.0f);
  for (int k = 0; k <= 10; ++k) EXPECT_NEAR(s[static_cast<std::size_t>(k)][0], 6.0f + 0.6f * k, 1e-5f);
  EXPECT_EQ(evaluate_span(0, 1), 0);
  // Four equal entries: eleven equal samples.
  ASSERT_EQ(add(2, 1, 0, {}), 1);
  insert_point_entries(1, 2, 3, 4, 0, 3);
  insert_point_entries(1, 2, 3, 4, 3, 1);
  ASSERT_EQ(evaluate_span(1, 0), 1);
  for (const auto& p : *curve_at(1).span_cache[0]) expect_near(p, {2, 3, 4}, 1e-6f);
  // Polygons and short curves have no spans.
  ASSERT_EQ(add(3, 0, 0, line(5, 1)), 1);
  EXPECT_EQ(alloc_span_cache(2), 0);
}

TEST_F(CurveCore, FilledSpansAreTheSameForAnyThreadCount) {
  open_top_view();
  std::vector<float> pts;
  for (int i = 0; i < 5000; ++i) {
    const float t = 0.01f * static_cast<float>(i);
    pts.insert(pts.end(), {std::cos(t) * (10 + t), std::sin(t) * 10, 0.1f * t});
  }
  ASSERT_EQ(add(1, 1, 0, pts), 1);
  move_point(0, -1, 0, 0, 0);
  std::vector<SpanSlots> runs;
  for (int threads : {1, 4}) {
    free_span_cache(0);
    tbb::task_arena arena(threads);
    arena.execute([] { fill_span_cache(0); });
    runs.push_back(curve_at(0).span_cache);
  }
  ASSERT_EQ(runs[0].size(), 5001u);
  EXPECT_TRUE(runs[0] == runs[1]);
  for (int j : {0, 1234, 5000}) {
    evaluate_span(0, j);
    EXPECT_TRUE(curve_at(0).span_cache[static_cast<std::size_t>(j)] == runs[0][static_cast<std::size_t>(j)]);
  }
  // Moving a point frees only the spans that use it.
  move_point(0, 2000, 1, 2, 3);
  const auto& cache = curve_at(0).span_cache;
  ASSERT_EQ(cache.size(), 5001u);
  for (int j = 1990; j < 2010; ++j)
    EXPECT_EQ(cache[static_cast<std::size_t>(j)].has_value(), j < 1997 || j > 2001) << j;
}

TEST_F(CurveCore, MovesKeepEndsClampedAndWrapsCopied) {
  open_top_view();
  ASSERT_EQ(add(1, 1, 0, line(6, 2)), 1);
  std::vector<float> ring = line(6, 2);
  ring.insert(ring.end(), ring.begin(), ring.begin() + 9);  // the wrap entries
  ASSERT_EQ(add(2, 2, 1, ring), 1);
  move_point(0, 2, 5, 5, 0);
  move_point(1, 2, 5, 5, 0);
  EXPECT_EQ(weights(0), (std::vector<int>{3, 0, 0, 1, 1, 1, 1, 3, 0, 0}));
  expect_consistent(0);
  expect_consistent(1);
  EXPECT_EQ(curve_at(1).count(), 9);
  move_point(1, 0, -3, -3, 1);
  expect_consistent(1);
  EXPECT_EQ(pos(1, 6), (ModelPoint{-3, -3, 1}));
}

TEST_F(CurveCore, AShortClosedSplineGrowsToFourEntriesAtItsFirstPoint) {
  open_top_view();
  ASSERT_EQ(add(1, 1, 0, {4, 5, 6, 7, 8, 9}), 1);
  curve_for_edit(0).closed = 1;
  move_point(0, -1, 0, 0, 0);
  ASSERT_EQ(curve_at(0).count(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pos(0, i), (ModelPoint{4, 5, 6})) << i;
  EXPECT_EQ(weights(0), (std::vector<int>{1, 1, 1, 1}));
}

TEST_F(CurveCore, WeightsFollowTheEndRules) {
  open_top_view();
  ASSERT_EQ(add(1, 1, 0, line(5, 2)), 1);
  move_point(0, -1, 0, 0, 0);
  const int last = curve_at(0).count() - 3;
  set_point_weight(0, 0, 1);
  set_point_weight(0, last, 1);
  EXPECT_EQ(curve_at(0).points[0].weight, 3);
  EXPECT_EQ(curve_at(0).points[static_cast<std::size_t>(last)].weight, 3);
  set_point_weight(0, 4, 2);
  EXPECT_EQ(weights(0), (std::vector<int>{3, 0, 0, 1, 2, 0, 1, 3, 0, 0}));
  expect_consistent(0);
  // Polygons and locked curves keep their weights.
  ASSERT_EQ(add(2, 0, 0, line(4, 2)), 1);
  set_point_weight(1, 1, 3);
  EXPECT_EQ(weights(1), (std::vector<int>{1, 1, 1, 1}));
  curve_for_edit(0).flags |= kCurveLocked;
  set_point_weight(0, 4, 1);
  EXPECT_EQ(curve_at(0).points[4].weight, 2);
  EXPECT_EQ(insert_point(0, 1, 1, 1, 3, 1), 0);
  curve_for_edit(0).flags &= ~kCurveLocked;
  EXPECT_EQ(insert_point(0, 1, 1, 1, 3, 4), 0);
  EXPECT_EQ(insert_point(0, 1, 1, 1, 3, 0), 0);
  curve_for_edit(0).flags |= kCurveLocked;
  delete_point(0, 3);
  EXPECT_EQ(curve_at(0).count(), 10);
}

TEST_F(CurveCore, ClosingByTypeAndOpeningAgain) {
  open_top_view();
  ASSERT_EQ(add(1, 1, 0, line(5, 2)), 1);
  ASSERT_EQ(add(2, 2, 0, line(5, 2)), 1);
  for (int c : {0, 1}) {
    move_point(c, -1, 0, 0, 0);
    toggle_curve_closed(c);
    EXPECT_EQ(curve_at(c).closed, 1);
  }
  EXPECT_EQ(weights(0), (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(weights(1), (std::vector<int>{3, 0, 0, 1, 1, 1, 3, 0, 0, 3, 0, 0}));
  move_point(0, -1, 0, 0, 0);
  expect_consistent(0);
  toggle_curve_closed(0);
  EXPECT_EQ(curve_at(0).closed, 0);
  expect_consistent(0);
  EXPECT_EQ(weights(0), (std::vector<int>{3, 0, 0, 1, 1, 1, 3, 0, 0}));
  // Polygons only toggle the flag.
  ASSERT_EQ(add(3, 0, 0, line(3, 2)), 1);
  toggle_curve_closed(2);
  EXPECT_EQ(curve_at(2).closed, 1);
  EXPECT_EQ(curve_at(2).count(), 3);
}

TEST_F(CurveCore, DeletingAClosedSplineDownToThreeEntriesEmptiesIt) {
  open_top_view();
  ASSERT_EQ(add(1, 1, 1, {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 0, 0, 4, 0, 0, 4, 4, 0}), 1);
  ASSERT_EQ(curve_at(0).closed, 1);
  delete_point(0, 1);
  delete_point(0, 1);
  EXPECT_EQ(curve_at(0).count(), 4);
  delete_point(0, 1);
  EXPECT_EQ(curve_at(0).count(), 0);
  EXPECT_EQ(curve_at(0).closed, 0);
}

TEST_F(CurveCore, DuplicatesTakeAFreeKey) {
  open_top_view();
  ASSERT_EQ(add(1, 1, 0, line(4, 1)), 1);
  ASSERT_EQ(add(2, 0, 0, line(4, 1)), 1);
  fill_span_cache(0);
  EXPECT_EQ(duplicate_curve(0), 3);
  EXPECT_TRUE(curve_at(2).span_cache.empty());
  EXPECT_FALSE(curve_at(0).span_cache.empty());
  EXPECT_EQ(curve_at(2).key, 3);
  EXPECT_EQ(curve_at(2).points.size(), curve_at(0).points.size());
  EXPECT_NE(&curve_at(2), &curve_at(0));
  move_point(2, 1, 9, 9, 9);
  EXPECT_NE(pos(0, 1), pos(2, 1));
}

TEST_F(CurveCore, ClosedRepeatsTurnAboutTheFixedPoint) {
  open_top_view();
  const ModelPoint centre{3, -2, 1};
  const int32_t fixed[3] = {std::bit_cast<int32_t>(centre[0]), std::bit_cast<int32_t>(centre[1]),
                            std::bit_cast<int32_t>(centre[2])};
  curveedit_set_edit_param(9, fixed);
  std::vector<float> hexagon;
  for (int k = 0; k < 6; ++k) {
    const float a = 1.0471976f * static_cast<float>(k);
    const float r = k % 2 ? 2.0f : 3.0f;
    hexagon.insert(hexagon.end(), {centre[0] + r * std::cos(a), centre[1] + r * std::sin(a), centre[2]});
  }
  ASSERT_EQ(add(1, 0, 1, hexagon), 1);
  const int32_t on = 1, unit = 2;
  curveedit_change_curve(1, 5, &on);
  curveedit_change_curve(1, 6, &unit);
  move_point(0, 1, centre[0] + 0.5f, centre[1] + 4.0f, centre[2]);
  const ModelPoint p1 = pos(0, 1);
  for (int k : {1, 2}) {
    const float a = 2.0943952f * static_cast<float>(k);
    const float dx = p1[0] - centre[0], dy = p1[1] - centre[1];
    const ModelPoint image{centre[0] + dx * std::cos(a) - dy * std::sin(a),
                           centre[1] + dx * std::sin(a) + dy * std::cos(a), centre[2]};
    expect_near(pos(0, 1 + 2 * k), image);
  }
  // Points of other units are left to the base unit.
  EXPECT_EQ(toggle_point_selection(0, 3), 0);
  EXPECT_EQ(toggle_point_selection(0, 1), 1);
  EXPECT_EQ(is_point_selected(0, 1), 1);
}

TEST_F(CurveCore, OpenRepeatsShiftAndMirror) {
  open_top_view();
  // Units of two entries: 0 1 | 2 3 | 4 3 | 6
  ASSERT_EQ(add(1, 0, 0, {0, 0, 0, 1, 1, 0, 2, 0, 0, 3, 1, 0, 4, 0, 0, 5, 1, 0, 6, 0, 0}), 1);
  ASSERT_EQ(add(2, 0, 0, {0, 0, 0, 1, 1, 0, 2, 0, 0, 3, -1, 0, 4, 0, 0, 5, 1, 0, 6, 0, 0}), 1);
  const int32_t on = 1, unit = 2;
  for (int key : {1, 2}) {
    curveedit_change_curve(key, 5, &on);
    curveedit_change_curve(key, 6, &unit);
  }
  curveedit_change_curve(2, 7, &on);
  move_point(0, 1, 1, 2, 0);
  expect_near(pos(0, 3), {3, 2, 0});
  expect_near(pos(0, 5), {5, 2, 0});
  move_point(1, 1, 0.5f, 2, 0);
  // Point reflections about the seams: 2 S - P.
  expect_near(pos(1, 3), {3.5f, -2, 0});
  expect_near(pos(1, 5), {4.5f, 2, 0});
  // Moving the seam moves every copy with it.
  move_point(0, 2, 3, 0, 0);
  expect_near(pos(0, 3), {4, 2, 0});
  expect_near(pos(0, 4), {6, 0, 0});
  expect_near(pos(0, 6), {9, 0, 0});
  // The seam's weight stays.
  ASSERT_EQ(add(3, 1, 0, line(7, 1)), 1);
  curveedit_change_curve(3, 5, &on);
  curveedit_change_curve(3, 6, &unit);
  set_point_weight(2, 2, 3);
  EXPECT_EQ(curve_at(2).points[2].weight, 1);
}

TEST_F(CurveCore, RepeatsFollowEveryMoveOfTheBaseUnit) {
  open_top_view();
  // Shifted units of three entries (seam at 3), and a ring of four turned units.
  std::vector<float> row;
  for (int i = 0; i <= 12; ++i) row.insert(row.end(), {static_cast<float>(i), (i % 3) * 0.5f, 0});
  ASSERT_EQ(add(1, 0, 0, row), 1);
  std::vector<float> ring;
  for (int k = 0; k < 8; ++k) {
    const float a = 0.78539819f * static_cast<float>(k);
    const float r = k % 2 ? 4.0f : 5.0f;
    ring.insert(ring.end(), {r * std::cos(a), r * std::sin(a), 0});
  }
  ASSERT_EQ(add(2, 0, 1, ring), 1);
  const int32_t on = 1, three = 3, two = 2;
  curveedit_change_curve(1, 5, &on);
  curveedit_change_curve(1, 6, &three);
  curveedit_change_curve(2, 5, &on);
  curveedit_change_curve(2, 6, &two);
  unsigned seed = 11;
  auto next = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 16) % static_cast<unsigned>(n));
  };
  for (int step = 0; step < 200; ++step) {
    move_point(0, static_cast<int>(next(4)), next(10) - 5, next(10) - 5, next(3));
    const int f = static_cast<int>(next(2));
    move_point(1, f, next(10) - 5, next(10) - 5, 0);
    const ModelPoint a = pos(0, 0), seam = pos(0, 3);
    for (int e = 0; e < 3; ++e)
      for (int k = 1; k <= 3; ++k) {
        const float kf = static_cast<float>(k);
        expect_near(pos(0, e + 3 * k), {pos(0, e)[0] + kf * (seam[0] - a[0]), pos(0, e)[1] + kf * (seam[1] - a[1]),
                                        pos(0, e)[2] + kf * (seam[2] - a[2])},
                    1e-4f);
      }
    // The turned copies of the moved point (turns add up in single precision).
    const ModelPoint p = pos(1, f);
    for (int k = 1; k < 4; ++k) {
      const float t = 1.5707964f * static_cast<float>(k);
      expect_near(pos(1, f + 2 * k), {p[0] * std::cos(t) - p[1] * std::sin(t), p[0] * std::sin(t) + p[1] * std::cos(t), 0},
                  1e-4f);
    }
    if (HasFailure()) FAIL() << "step " << step;
  }
}

TEST_F(CurveCore, InsertAndDeleteOnRepeatsKeepTheUnits) {
  open_top_view();
  std::vector<float> hexagon;
  for (int k = 0; k < 6; ++k) {
    const float a = 1.0471976f * static_cast<float>(k);
    hexagon.insert(hexagon.end(), {3 * std::cos(a), 3 * std::sin(a), 0});
  }
  ASSERT_EQ(add(1, 0, 1, hexagon), 1);
  const int32_t on = 1, unit = 2;
  curveedit_change_curve(1, 5, &on);
  curveedit_change_curve(1, 6, &unit);
  ASSERT_EQ(insert_point(0, 2.5f, 1, 0, 1, 1), 1);
  EXPECT_EQ(curve_at(0).count(), 9);
  EXPECT_EQ(curve_at(0).repeat_length, 3);
  for (int k : {1, 2}) {
    const float a = 2.0943952f * static_cast<float>(k);
    expect_near(pos(0, 1 + 3 * k), {2.5f * std::cos(a) - std::sin(a), 2.5f * std::sin(a) + std::cos(a), 0});
  }
  delete_point(0, 1);
  EXPECT_EQ(curve_at(0).count(), 6);
  EXPECT_EQ(curve_at(0).repeat_length, 2);
  for (int k = 0; k < 6; ++k) {
    const float a = 1.0471976f * static_cast<float>(k);
    expect_near(pos(0, k), {3 * std::cos(a), 3 * std::sin(a), 0}, 1e-4f);
  }
}

TEST_F(CurveCore, EditsKeepSplinesConsistent) {
  open_top_view();
  ASSERT_EQ(add(1, 1, 0, line(12, 1.5f)), 1);
  ASSERT_EQ(add(2, 1, 1, line(12, 1.5f)), 1);
  ASSERT_EQ(add(3, 2, 0, line(12, 1.5f)), 1);
  for (int c = 0; c < 3; ++c) move_point(c, -1, 0, 0, 0);
  unsigned seed = 7;
  auto next = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<unsigned>(n));
  };
  for (int step = 0; step < 3000; ++step) {
    const int c = next(3);
    const int n = curve_at(c).count();
    if (n < 8) {
      insert_point(c, 1, 1, 0, n / 2, 1);
      move_point(c, -1, 0, 0, 0);
      continue;
    }
    const int i = point_index_of_ordinal(c, next(point_ordinal(c, n)));
    const int op = next(6);
    std::string before = "curve " + std::to_string(c) + " closed " + std::to_string(curve_at(c).closed) +
                         " op " + std::to_string(op) + " at " + std::to_string(i) + ":";
    for (int w : weights(c)) before += " " + std::to_string(w);
    switch (op) {
      case 0: move_point(c, i, static_cast<float>(next(20)), static_cast<float>(next(20)), 0); break;
      case 1: set_point_weight(c, i, 1 + next(3)); break;
      case 2: insert_point(c, 0.5f, 0.5f, 0, i + curve_at(c).points[static_cast<std::size_t>(i)].weight, 1 + next(3));
              move_point(c, -1, 0, 0, 0);
              break;
      case 3: delete_point(c, i);
              move_point(c, -1, 0, 0, 0);
              break;
      case 4: toggle_curve_closed(c);
              move_point(c, -1, 0, 0, 0);
              break;
      default: reverse_curve(c); break;
    }
    for (int k = 0; k < 3; ++k) expect_consistent(k);
    if (HasFailure()) {
      std::string after;
      for (int w : weights(c)) after += " " + std::to_string(w);
      FAIL() << "step " << step << ", " << before << " ->" << after;
    }
  }
}

TEST_F(CurveCore, ReversingKeepsTheShape) {
  open_top_view();
  // A closed polygon keeps its edges, run the other way from entry 0.
  ASSERT_EQ(add(1, 0, 1, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0, 5, 0, 0}), 1);
  reverse_curve(0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(pos(0, i)[0], static_cast<float>((6 - i) % 6)) << i;
  // An open spline with runs: runs stay runs.
  ASSERT_EQ(add(2, 1, 0, {0, 0, 0, 1, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}), 1);
  move_point(1, -1, 0, 0, 0);
  reverse_curve(1);
  expect_consistent(1);
  EXPECT_EQ(pos(1, 0)[0], 3.0f);
  EXPECT_EQ(weights(1), (std::vector<int>{3, 0, 0, 1, 2, 0, 3, 0, 0}));
  // A closed spline keeps entry 0.
  ASSERT_EQ(add(3, 1, 1, {0, 0, 0, 1, 0, 0, 2, 1, 0, 1, 2, 0, 0, 0, 0, 1, 0, 0, 2, 1, 0}), 1);
  reverse_curve(2);
  expect_consistent(2);
  EXPECT_EQ(pos(2, 0), (ModelPoint{0, 0, 0}));
  EXPECT_EQ(pos(2, 1), (ModelPoint{1, 2, 0}));
  EXPECT_EQ(pos(2, 3), (ModelPoint{1, 0, 0}));
}

TEST_F(CurveCore, OrdinalsAndSelection) {
  open_top_view();
  ASSERT_EQ(add(1, 1, 0, {0, 0, 0, 1, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}), 1);
  move_point(0, -1, 0, 0, 0);  // 3 0 0 | 2 0 | 1 | 3 0 0
  EXPECT_EQ(point_ordinal(0, 4), 1);
  EXPECT_EQ(point_ordinal(0, 5), 2);
  EXPECT_EQ(point_ordinal(0, 100), 3);
  EXPECT_EQ(point_index_of_ordinal(0, 2), 5);
  EXPECT_EQ(point_index_of_ordinal(0, 3), 6);
  EXPECT_EQ(point_index_of_ordinal(0, 9), 6);
  EXPECT_EQ(toggle_point_selection(0, 4), 1);  // a copy selects its run
  EXPECT_EQ(is_point_selected(0, 3), 1);
  EXPECT_EQ(toggle_point_selection(0, 6), 1);
  EXPECT_EQ(find_selected_point(0, 6), 1);
  EXPECT_EQ(toggle_point_selection(0, 3), 0);
  EXPECT_EQ(is_point_selected(0, 3), 0);
  EXPECT_EQ(toggle_point_selection(0, 99), 0);
  clear_point_selection();
  EXPECT_TRUE(ce_state().point_selection.empty());
}

TEST_F(CurveCore, LockModesConstrainTheMove) {
  open_top_view();
  ASSERT_EQ(add(1, 0, 0, {0, 0, 0, 1, 1, 1, 2, 0, 0}), 1);
  struct Case {
    int mode;
    ModelPoint expected;
  };
  for (const Case& c : {Case{1, {5, 1, 7}}, Case{2, {1, 6, 7}}, Case{3, {5, 1, 1}}, Case{4, {1, 6, 1}},
                        Case{5, {1, 1, 7}}, Case{0, {5, 6, 7}}}) {
    curve_for_edit(0).lock_mode = c.mode;
    place_point_entries(0, 1, 1, 1, 1);
    move_point(0, 1, 5, 6, 7);
    expect_near(pos(0, 1), c.expected);
  }
}

TEST_F(CurveCore, CurvatureOfACircle) {
  open_top_view();
  std::vector<float> pts;
  for (int k = 0; k < 40; ++k) {
    const float a = 0.15707963f * static_cast<float>(k);
    pts.insert(pts.end(), {50 + 30 * std::cos(a), 50 + 30 * std::sin(a), 0});
  }
  pts.insert(pts.end(), pts.begin(), pts.begin() + 9);
  ASSERT_EQ(add(1, 1, 1, pts), 1);
  move_point(0, -1, 0, 0, 0);
  fill_span_cache(0);
  float x = 0, y = 0;
  curvature_vector(0, 5.5f, &x, &y);
  // 0.2 of the radius, pointing outwards.
  EXPECT_NEAR(std::sqrt(x * x + y * y), 0.2f * 29.8f, 0.2f);
  // A straight run has none.
  ASSERT_EQ(add(2, 1, 0, line(6, 1, 0)), 1);
  move_point(1, -1, 0, 0, 0);
  fill_span_cache(1);
  curvature_vector(1, 1.5f, &x, &y);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
}

TEST_F(CurveCore, UndoGivesBackCoreEdits) {
  open_top_view();
  ASSERT_EQ(add(1, 1, 0, line(8, 1)), 1);
  move_point(0, -1, 0, 0, 0);
  const std::vector<EditorPoint> before = curve_at(0).points;
  curveedit_push_undo();
  insert_point(0, 9, 9, 9, 4, 2);
  set_point_weight(0, 3, 3);
  toggle_curve_closed(0);
  undo_step();
  ASSERT_EQ(curve_at(0).points.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(curve_at(0).points[i].x, before[i].x);
    EXPECT_EQ(curve_at(0).points[i].weight, before[i].weight);
  }
  EXPECT_EQ(curve_at(0).closed, 0);
}

}  // namespace

}  // namespace curveedit_curve_core_test
