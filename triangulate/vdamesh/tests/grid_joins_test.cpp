#include "triangulate/vdamesh/grid_joins.h"

#include <gtest/gtest.h>

#include <vector>

#include "triangulate/vdamesh/tests/grid_test_util.h"

namespace triangulate_vdamesh_grid_joins_test {

using namespace vdm;
using namespace vdm_grid_test;

using GridJoins = GridRun;

using Values = std::vector<double>;

TEST_F(GridJoins, CompareStepsKeepsTheDecisionOnATie) {
  struct Case {
    double a_step, b_step;
    int before, after;
  } cases[] = {
      {0.25, 0.5, 0, 1}, {0.5, 0.25, 1, 0}, {0.5, 0.5, 0, 0},
      {0.5, 0.5, 1, 1},  {0.5, 0.5 + 1e-15, 0, 0},
  };
  for (const Case& c : cases) {
    GridNode* a = make_node(0, 0);
    GridNode* b = make_node(0, 0);
    a->u_next = make_node(c.a_step, 0);
    b->u_next = make_node(c.b_step, 0);
    int decision = c.before;
    compare_u_step(a, b, &decision);
    EXPECT_EQ(decision, c.after) << c.a_step << " " << c.b_step;
    a->v_next = make_node(0, c.a_step);
    b->v_next = make_node(0, c.b_step);
    decision = c.before;
    compare_v_step(a, b, &decision);
    EXPECT_EQ(decision, c.after) << c.a_step << " " << c.b_step;
  }
}

TEST_F(GridJoins, CellsJoinedSideBySide) {
  Grid g = make_grid({{0, 1, {0, 0.5, 1}}});
  expect_valid(g);
  EXPECT_EQ(spans(g.u_lines), (std::vector<LineSpan>{{0, 0, 1}, {0.5, 0, 1}, {1, 0, 1}}));
  EXPECT_EQ(spans(g.v_lines), (std::vector<LineSpan>{{0, 0, 1}, {1, 0, 1}}));
  EXPECT_EQ(u_values(g.first), (Values{0, 0.5, 1}));
  EXPECT_EQ(u_values(g.first->v_prev), (Values{0, 0.5, 1}));
  // The shared line's pair of records became one, its pair of nodes one.
  EXPECT_EQ(run.pooled_nodes, 2u);
  EXPECT_EQ(run.pooled_lists, 3u);
}

TEST_F(GridJoins, EqualBreakpointsKeepTheLowerNodes) {
  Grid lower = make_grid({{0, 0.5, {0, 0.5, 1}}});
  Grid upper = make_grid({{0.5, 1, {0, 0.5, 1}}});
  const std::vector<GridNode*> top = ring_nodes(lower.first->v_prev, &GridNode::u_next);
  const std::vector<GridNode*> bottom = ring_nodes(upper.first, &GridNode::u_next);
  ASSERT_EQ(merge_v_halves(lower.first, upper.first, lower.u_lines, lower.v_lines, upper.u_lines,
                           upper.v_lines),
            1);
  expect_valid(lower);
  EXPECT_EQ(ring_nodes(lower.first->v_prev->v_prev, &GridNode::u_next), top);
  for (GridNode* n : top) {
    EXPECT_NE(n->stamp, kStampPooled);
    // Every u-line goes on through the merged line: no T-junction.
    EXPECT_EQ(n->u_line_end, nullptr);
    EXPECT_EQ(n->v_next->v, 1);
    EXPECT_EQ(n->v_prev->v, 0);
  }
  for (GridNode* n : bottom) EXPECT_EQ(n->stamp, kStampPooled);
  EXPECT_EQ(spans(lower.u_lines), (std::vector<LineSpan>{{0, 0, 1}, {0.5, 0, 1}, {1, 0, 1}}));
  EXPECT_EQ(spans(lower.v_lines), (std::vector<LineSpan>{{0, 0, 1}, {0.5, 0, 1}, {1, 0, 1}}));
}

TEST_F(GridJoins, FinerLowerHalfKeepsItsExtraNode) {
  Grid lower = make_grid({{0, 0.5, {0, 0.5, 1}}});
  Grid upper = make_cell(0, 1, 0.5, 1);
  GridNode* extra = lower.first->v_prev->u_next;
  ASSERT_EQ(extra->u, 0.5);
  ASSERT_EQ(merge_v_halves(lower.first, upper.first, lower.u_lines, lower.v_lines, upper.u_lines,
                           upper.v_lines),
            1);
  expect_valid(lower);
  GridNode* mid_left = lower.first->v_next;
  EXPECT_EQ(u_values(mid_left), (Values{0, 0.5, 1}));
  EXPECT_EQ(mid_left->u_next, extra);
  // Its u-line from the lower grid ends there.
  ASSERT_NE(extra->u_line_end, nullptr);
  EXPECT_EQ(extra->u_line_end->high, 0.5);
  EXPECT_EQ(extra->v_next->v, 0);
  EXPECT_EQ(spans(lower.u_lines), (std::vector<LineSpan>{{0, 0, 1}, {0.5, 0, 0.5}, {1, 0, 1}}));
}

TEST_F(GridJoins, FinerUpperHalfAddsItsLine) {
  Grid lower = make_cell(0, 1, 0, 0.5);
  Grid upper = make_grid({{0.5, 1, {0, 0.25, 1}}});
  GridNode* extra = upper.first->u_next;
  ASSERT_EQ(merge_v_halves(lower.first, upper.first, lower.u_lines, lower.v_lines, upper.u_lines,
                           upper.v_lines),
            1);
  expect_valid(lower);
  EXPECT_EQ(u_values(lower.first->v_next), (Values{0, 0.25, 1}));
  EXPECT_EQ(lower.first->v_next->u_next, extra);
  EXPECT_EQ(spans(lower.u_lines), (std::vector<LineSpan>{{0, 0, 1}, {0.25, 0.5, 1}, {1, 0, 1}}));
}

// Both halves finer in different stretches: the merged line switches sides
// and closes at the corner that survived.
TEST_F(GridJoins, FinerSidesInTurn) {
  for (int flip = 0; flip < 2; ++flip) {
    SCOPED_TRACE(flip);
    const Band a{0, 0.5, {0, 0.25, 0.5, 1}}, b{0.5, 1, {0, 0.5, 0.75, 1}};
    Grid lower = make_grid({flip ? Band{0, 0.5, b.breaks} : a});
    Grid upper = make_grid({flip ? Band{0.5, 1, a.breaks} : b});
    ASSERT_EQ(merge_v_halves(lower.first, upper.first, lower.u_lines, lower.v_lines, upper.u_lines,
                             upper.v_lines),
              1);
    expect_valid(lower);
    GridNode* mid = lower.first->v_next;
    EXPECT_EQ(u_values(mid), (Values{0, 0.25, 0.5, 0.75, 1}));
    EXPECT_NE(mid->u_prev->stamp, kStampPooled);
    EXPECT_EQ(mid->u_prev->u, 1);
    EXPECT_EQ(spans(lower.u_lines),
              (std::vector<LineSpan>{{0, 0, 1}, {0.25, flip ? 0.5 : 0, flip ? 1 : 0.5}, {0.5, 0, 1},
                                     {0.75, flip ? 0 : 0.5, flip ? 0.5 : 1}, {1, 0, 1}}));
  }
}

TEST_F(GridJoins, ColumnsJoinedAcrossAULine) {
  // Left column finer at the bottom, right column finer at the top.
  Grid g = make_grid({{0, 0.5, {0, 0.25, 0.5, 1}}, {0.5, 1, {0, 0.5, 0.75, 1}}}, true);
  expect_valid(g);
  GridNode* mid = g.first->u_next;  // bottom of the merged u-line at 0.5
  ASSERT_EQ(mid->u, 0.5);
  EXPECT_EQ(v_values(mid), (Values{0, 0.25, 0.5, 0.75, 1}));
  EXPECT_EQ(spans(g.v_lines), (std::vector<LineSpan>{{0, 0, 1}, {0.25, 0, 0.5}, {0.5, 0, 1},
                                                     {0.75, 0.5, 1}, {1, 0, 1}}));
  EXPECT_EQ(spans(g.u_lines), (std::vector<LineSpan>{{0, 0, 1}, {0.5, 0, 1}, {1, 0, 1}}));
}

TEST_F(GridJoins, NullArgumentsChangeNothing) {
  Grid a = make_cell(0, 1, 0, 1);
  EXPECT_EQ(merge_v_halves(a.first, nullptr, a.u_lines, a.v_lines, a.u_lines, a.v_lines), 0);
  EXPECT_EQ(merge_u_halves(a.first, a.first, a.u_lines, a.v_lines, a.u_lines, nullptr), 0);
  VertexList* none = nullptr;
  EXPECT_EQ(merge_u_halves(a.first, a.first, a.u_lines, a.v_lines, a.u_lines, &none), 0);
  expect_valid(a);
}

// Rows with bottom breakpoints 0, 0.5, 1 and top 0, 0.25, 1 (a middle row
// refining both).
Grid uneven_rows() {
  return make_grid({{0, 0.25, {0, 0.5, 1}}, {0.25, 0.75, {0, 0.25, 0.5, 1}}, {0.75, 1, {0, 0.25, 1}}});
}

TEST_F(GridJoins, AlignVBoundaries) {
  Grid g = uneven_rows();
  GridNode* top_left = g.first->v_prev;
  ASSERT_EQ(u_values(g.first), (Values{0, 0.5, 1}));
  ASSERT_EQ(u_values(top_left), (Values{0, 0.25, 1}));
  GridNode* top_quarter = top_left->u_next;
  top_quarter->type = kNodeOutside;
  top_quarter->loop = 2;
  g.first->u_next->type = kNodeTrimOnLine;
  ASSERT_EQ(align_v_boundaries(g.first, g.first), 1);
  EXPECT_EQ(u_values(g.first), (Values{0, 0.25, 0.5, 1}));
  EXPECT_EQ(u_values(top_left), (Values{0, 0.25, 0.5, 1}));
  GridNode* made_bottom = g.first->u_next;
  EXPECT_EQ(made_bottom->v, 0);
  EXPECT_EQ(made_bottom->type, kNodeOutside);
  EXPECT_EQ(made_bottom->loop, 2);
  EXPECT_EQ(made_bottom->v_next, made_bottom);  // on no u-line
  GridNode* made_top = top_quarter->u_next;
  EXPECT_EQ(made_top->v, 1);
  EXPECT_EQ(made_top->type, kNodeTrimOnLine);
  expect_valid(g);
  // Aligned lines stay aligned.
  ASSERT_EQ(align_v_boundaries(g.first, g.first), 1);
  EXPECT_EQ(u_values(g.first).size(), 4u);
}

TEST_F(GridJoins, AlignUBoundaries) {
  Grid g = make_grid({{0, 0.25, {0, 0.5, 1}}, {0.25, 0.75, {0, 0.25, 0.5, 1}}, {0.75, 1, {0, 0.25, 1}}},
                     true);
  GridNode* bottom_right = g.first->u_prev;
  ASSERT_EQ(v_values(g.first), (Values{0, 0.5, 1}));
  ASSERT_EQ(v_values(bottom_right), (Values{0, 0.25, 1}));
  ASSERT_EQ(align_u_boundaries(g.first, g.first), 1);
  EXPECT_EQ(v_values(g.first), (Values{0, 0.25, 0.5, 1}));
  EXPECT_EQ(v_values(bottom_right), (Values{0, 0.25, 0.5, 1}));
  EXPECT_EQ(g.first->v_next->u, 0);
  EXPECT_EQ(g.first->v_next->u_next, g.first->v_next);  // on no v-line
  EXPECT_EQ(bottom_right->v_next->v_next->u, 1);
  expect_valid(g);
}

}  // namespace triangulate_vdamesh_grid_joins_test
