// Loop containment of rectangles and points, and the engine's predicates.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "triangulate/vdamesh/vdamesh_containment.h"
#include "triangulate/vdamesh/vdamesh_predicates.h"
#include "triangulate/vdamesh/tests/loops_in_code.h"
#include "util/utilmem.h"

namespace triangulate_vdamesh_vdamesh_containment_test {

using namespace vdm;
using trimk::TrimUV;

using vdm_test::Loops;

VdameshRun run_with_tol(double tol) {
  VdameshRun run;
  run.parameter_tol = tol;
  return run;
}

TEST(CellRect, LoopsAroundGiveTheirParity) {
  int crossing = -1;
  Loops one;
  one.square(0, 10);
  EXPECT_EQ(one.classify(4, 5, 4, 5, &crossing), 1);
  EXPECT_EQ(crossing, 0);
  Loops two;
  two.square(0, 10);
  two.square(1, 9);
  EXPECT_EQ(two.classify(4, 5, 4, 5, &crossing), 0);
  EXPECT_EQ(crossing, 0);
  Loops none;
  EXPECT_EQ(none.classify(4, 5, 4, 5, &crossing), 0);
}

TEST(CellRect, AHeldLoopWinsEvenAfterACrossing) {
  int crossing = 0;
  Loops l;
  l.square(0, 3);    // crosses [2, 6]^2
  l.square(4, 5);    // inside it
  EXPECT_EQ(l.classify(2, 6, 2, 6, &crossing), 5);
  Loops crossed;
  crossed.square(0, 3);
  EXPECT_EQ(crossed.classify(2, 6, 2, 6, &crossing), 1);
  EXPECT_EQ(crossing, 1);
  // A rectangle in the box with loop points inside it is crossed.
  Loops notch;
  notch.add({{0, 0}, {10, 0}, {10, 10}, {5, 5}, {0, 10}});
  EXPECT_EQ(notch.classify(4, 6, 4, 6, &crossing), 1);
  EXPECT_EQ(crossing, 1);
  // A box that only touches the rectangle's side meets it.
  Loops touching;
  touching.square(6, 8);
  EXPECT_EQ(touching.classify(2, 6, 2, 6, &crossing), 1);
  // A loop along the rectangle's border holds it (every point on the border).
  Loops same;
  same.square(2, 6);
  EXPECT_EQ(same.classify(2, 6, 2, 6, &crossing), 1);
  EXPECT_EQ(crossing, 0);
}

TEST(CellRect, StraddlingCountsThreeClasses) {
  Loops l;
  const trimk::TrimLoop* inside = l.add({{1, 1}, {2, 1}, {2, 2}});
  const trimk::TrimLoop* border = l.add({{0, 0}, {3, 0}, {3, 3}});
  const trimk::TrimLoop* mixed = l.add({{0, 0}, {1, 1}, {2, 2}});
  EXPECT_EQ(loop_straddles_rect(0, 3, 0, 3, inside->list.entries, inside->list.count), 0);
  EXPECT_EQ(loop_straddles_rect(0, 3, 0, 3, border->list.entries, border->list.count), 0);
  EXPECT_EQ(loop_straddles_rect(0, 3, 0, 3, mixed->list.entries, mixed->list.count), 1);
  EXPECT_EQ(loop_straddles_rect(1.5, 3, 0, 3, inside->list.entries, inside->list.count), 1);
}

struct PointCase {
  double u, v;
  int expected;
};

TEST(PointInLoop, VerticesEdgesAndInside) {
  const VdameshRun run = run_with_tol(1e-9);
  Loops l;
  const trimk::TrimLoop* sq = l.square(0, 2);
  const PointCase cases[] = {
      {1, 1, 1},        {3, 1, 0},     {-1, 1, 0},     {1, 3, 0},
      {0, 0, 2},        {2, 2, 2},     {2 + 1e-10, 2, 2},  // at a vertex or within tol of one
      {1, 0, 2},        {1, 2, 2},     {0.5, 2 + 5e-10, 2},  // on a horizontal edge
      {2, 1, 2},        {0, 1.5, 2},   {2 + 1e-8, 1, 0},   // on a vertical edge, or just off it
  };
  for (const PointCase& c : cases)
    EXPECT_EQ(point_in_loop(run, c.u, c.v, sq->list.entries, sq->list.count), c.expected)
        << c.u << " " << c.v;
}

TEST(PointInLoop, PassThroughVertexCountsOnceTouchingNone) {
  const VdameshRun run = run_with_tol(1e-12);
  Loops l;
  // The ray v = 0 passes through the vertices (1, 0) and (-1, 0).
  const trimk::TrimLoop* diamond = l.add({{0, -1}, {1, 0}, {0, 1}, {-1, 0}});
  EXPECT_EQ(point_in_loop(run, 0, 0, diamond->list.entries, diamond->list.count), 1);
  EXPECT_EQ(point_in_loop(run, -5, 0, diamond->list.entries, diamond->list.count), 0);
  EXPECT_EQ(point_in_loop(run, 5, 0, diamond->list.entries, diamond->list.count), 0);
  // The same loop starting on the ray: the first edge's direction is kept
  // for the arrival at the end.
  const trimk::TrimLoop* started = l.add({{1, 0}, {0, 1}, {-1, 0}, {0, -1}});
  EXPECT_EQ(point_in_loop(run, 0, 0, started->list.entries, started->list.count), 1);
  EXPECT_EQ(point_in_loop(run, -5, 0, started->list.entries, started->list.count), 0);
  // The ray v = 1 touches the apex (2, 1) and turns back: no crossing.
  const trimk::TrimLoop* tent = l.add({{0, 0}, {4, 0}, {2, 1}});
  EXPECT_EQ(point_in_loop(run, 1, 1, tent->list.entries, tent->list.count), 0);
  EXPECT_EQ(point_in_loop(run, 2, 0.5, tent->list.entries, tent->list.count), 1);
  // Along a horizontal run of the ray: passing counts once, turning back none.
  const trimk::TrimLoop* stair = l.add({{0, 0}, {2, 0}, {2, 1}, {3, 1}, {3, 2}, {0, 2}});
  EXPECT_EQ(point_in_loop(run, 1, 1, stair->list.entries, stair->list.count), 1);
  EXPECT_EQ(point_in_loop(run, -1, 1, stair->list.entries, stair->list.count), 0);
  const trimk::TrimLoop* step = l.add({{0, 0}, {4, 0}, {4, 2}, {3, 2}, {3, 1}, {2, 1}, {2, 2}, {0, 2}});
  EXPECT_EQ(point_in_loop(run, 1, 1, step->list.entries, step->list.count), 1);
  EXPECT_EQ(point_in_loop(run, -1, 1, step->list.entries, step->list.count), 0);
  EXPECT_EQ(point_in_loop(run, 2.5, 1, step->list.entries, step->list.count), 2);
}

TEST(PointInsideTrims, ParityOfTheLoopsHoldingIt) {
  const VdameshRun run = run_with_tol(1e-12);
  Loops l;
  l.square(0, 10);
  l.square(2, 8);
  EXPECT_EQ(point_inside_trims(run, l.array.data(), l.boxes.data(), 1, 1), 1);
  EXPECT_EQ(point_inside_trims(run, l.array.data(), l.boxes.data(), 5, 5), 0);
  EXPECT_EQ(point_inside_trims(run, l.array.data(), l.boxes.data(), 11, 5), 0);
  // On the inner loop counts as inside it.
  EXPECT_EQ(point_inside_trims(run, l.array.data(), l.boxes.data(), 2, 5), 0);
}

TEST(LoopBoxes, OnePerLoopInOrder) {
  VdameshRun run;
  Loops l;
  l.square(0, 10);
  l.add({{1, 2}, {3, 2}, {2, 4}});
  LoopBox* boxes = nullptr;
  ASSERT_EQ(build_loop_boxes(run, l.array.data(), &boxes), 1);
  EXPECT_EQ(boxes[0].umax, 10);
  EXPECT_EQ(boxes[1].umin, 1);
  EXPECT_EQ(boxes[1].vmin, 2);
  EXPECT_EQ(boxes[1].umax, 3);
  EXPECT_EQ(boxes[1].vmax, 4);
  mm_free(boxes);
  EXPECT_TRUE(box_meets_rect(l.boxes[1], 3, 5, 4, 5));
  EXPECT_FALSE(box_meets_rect(l.boxes[1], 3.5, 5, 4, 5));
}

TEST(Predicates, StepPastMovesTwoSteps) {
  double out = 0;
  step_past(1e-13, 1.0, &out);
  EXPECT_EQ(out, 1.0 + 2e-13);
  step_past(-2.220446049250313e-13, 3.0, &out);
  EXPECT_EQ(out, 3.0 - 2 * 2.220446049250313e-13);
  step_past(2.220446049250313e-13, 0.0, &out);
  EXPECT_EQ(out, 2 * 2.220446049250313e-13);
  // Where small multiples are lost in x the step still moves it.
  step_past(1e-13, 1e6, &out);
  EXPECT_GT(out - 1e6, 1e-13);
  step_past(0, 5.0, &out);
  EXPECT_EQ(out, 5.0);
}

TEST(Predicates, SegmentIntersection) {
  const VdameshRun run = run_with_tol(1e-9);
  double u = 0, v = 0;
  EXPECT_EQ(segment_intersection(run, 1, {0, 0}, {2, 2}, {0, 2}, {2, 0}, &u, &v), 1);
  EXPECT_DOUBLE_EQ(u, 1);
  EXPECT_DOUBLE_EQ(v, 1);
  // Beyond an end by less than tol still counts; by more it does not.
  EXPECT_EQ(segment_intersection(run, 1, {0, 0}, {1 - 5e-10, 1 - 5e-10}, {0, 2}, {2, 0}, &u, &v), 1);
  EXPECT_EQ(segment_intersection(run, 1, {0, 0}, {1 - 1e-6, 1 - 1e-6}, {0, 2}, {2, 0}, &u, &v), 0);
  EXPECT_EQ(segment_intersection(run, 0, {0, 0}, {1 - 1e-6, 1 - 1e-6}, {0, 2}, {2, 0}, &u, &v), 1);
  EXPECT_DOUBLE_EQ(u, 1);
  // Vertical against horizontal: exactly (vertical u, horizontal v).
  EXPECT_EQ(segment_intersection(run, 1, {0.1, 0}, {0.1, 1}, {0, 0.3}, {1, 0.3}, &u, &v), 1);
  EXPECT_EQ(u, 0.1);
  EXPECT_EQ(v, 0.3);
  EXPECT_EQ(segment_intersection(run, 1, {0, 0.7}, {1, 0.7}, {0.3, 1}, {0.3, 0}, &u, &v), 1);
  EXPECT_EQ(u, 0.3);
  EXPECT_EQ(v, 0.7);
  EXPECT_EQ(segment_intersection(run, 1, {0.1, 0}, {0.1, 1}, {0.2, 0.3}, {1, 0.3}, &u, &v), 0);
  // A slanted segment against a horizontal one: the horizontal v exactly.
  EXPECT_EQ(segment_intersection(run, 1, {0, 0}, {0.3, 0.9}, {0, 0.3}, {1, 0.3}, &u, &v), 1);
  EXPECT_EQ(v, 0.3);
  EXPECT_DOUBLE_EQ(u, 0.1);
  // Parallel, even overlapping: none.
  EXPECT_EQ(segment_intersection(run, 1, {0, 0}, {2, 2}, {1, 1}, {3, 3}, &u, &v), 0);
  EXPECT_EQ(segment_intersection(run, 0, {0, 0}, {2, 1}, {0, 1}, {2, 2}, &u, &v), 0);
}

TEST(Predicates, Coincidence) {
  const VdameshRun run = run_with_tol(1e-9);
  GridNode a, b;
  a.u = 1;
  a.v = 2;
  b.u = 1 + 1e-10;
  b.v = 2 - 1e-10;
  EXPECT_EQ(nodes_coincide(run, &a, &b), 1);
  b.v = 2.001;
  EXPECT_EQ(nodes_coincide(run, &a, &b), 0);
  Loops l;
  const trimk::TrimLoop* t = l.add({{0, 0}, {1e-10, 0}, {1, 1}});
  EXPECT_EQ(loop_points_coincide(run, &t->list.entries[0], &t->list.entries[1]), 1);
  EXPECT_EQ(loop_points_coincide(run, &t->list.entries[0], &t->list.entries[2]), 0);
  const double p[3] = {1, 2, 3};
  const double q[3] = {1.005, 1.995, 3};
  const double r[3] = {1, 2, 3.0051};
  EXPECT_EQ(same_point3(p, q), 1);
  EXPECT_EQ(same_point3(p, r), 0);
}

}  // namespace triangulate_vdamesh_vdamesh_containment_test
