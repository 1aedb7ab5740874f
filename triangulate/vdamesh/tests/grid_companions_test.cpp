#include "triangulate/vdamesh/grid_companions.h"

#include <gtest/gtest.h>

#include <vector>

#include "triangulate/vdamesh/tests/grid_test_util.h"
#include "triangulate/vdamesh/vdamesh_containment.h"

namespace triangulate_vdamesh_grid_companions_test {

using namespace vdm;
using namespace vdm_grid_test;

using Companions = GridRun;

constexpr double kOff = 2 * kSpacing;  // a companion's distance from its line

// Links nodes into one trim ring in the order given, with a loop number.
void trim_ring(const std::vector<GridNode*>& nodes, int32_t loop = 1) {
  link_ring(nodes, &GridNode::trim_prev, &GridNode::trim_next);
  for (size_t i = 0; i < nodes.size(); ++i) {
    nodes[i]->loop = loop;
    nodes[i]->point = int32_t(i + 1);
  }
}

// A type-7 node on the u-line of start at v.
GridNode* on_u_line(GridNode* start, double v, int32_t type = kNodeCrossU) {
  GridNode* n = make_node(start->u, v, type);
  GridNode* existing = nullptr;
  EXPECT_EQ(insert_node_by_v(start, n, 1, &existing), 1);
  return n;
}

// The u-line of the grid at u.
VertexList* u_line_at(const Grid& g, double u) {
  VertexList* l = g.u_lines;
  while (l->coordinate != u) l = l->next;
  return l;
}

VertexList* v_line_at(const Grid& g, double v) {
  VertexList* l = g.v_lines;
  while (l->coordinate != v) l = l->next;
  return l;
}

// The grid node at (u, v), walking the u-line at u.
GridNode* node_at(const Grid& g, double u, double v) {
  GridNode* n = u_line_at(g, u)->first;
  while (n->v != v) n = n->v_next;
  return n;
}

// Runs both passes over every u-line, then over every v-line.
int offset_all(const Grid& g, trimk::TrimLoop* const* loops, const LoopBox* boxes, int* skip) {
  using Pass = int (*)(trimk::TrimLoop* const*, const LoopBox*, VertexList*, int, int*);
  const std::pair<VertexList*, Pass> rings[] = {{g.u_lines, offset_u_extremes}, {g.v_lines, offset_v_extremes}};
  for (auto [ring, offset] : rings) {
    for (int pass = 0; pass < 2; ++pass) {
      VertexList* l = ring;
      do {
        if (!offset(loops, boxes, l, pass, skip)) return 0;
        l = l->next;
      } while (l != ring);
    }
  }
  return 1;
}

trimk::TrimLoop* const kNoLoops[] = {nullptr};

TEST_F(Companions, LoopTouchingAULineBetweenCorners) {
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side ? "maximum" : "minimum");
    Grid g = make_grid({{0, 1, {0, 0.5, 1}}});
    GridNode* r = on_u_line(u_line_at(g, 0.5)->first, 0.5);
    const double beside = side ? 0.25 : 0.75;
    GridNode* a = make_node(beside, 0.25, kNodeTrimInner);
    GridNode* b = make_node(beside, 0.75, kNodeTrimInner);
    trim_ring({r, b, a}, 3);
    int skip = 0;
    ASSERT_EQ(offset_all(g, kNoLoops, nullptr, &skip), 1);
    GridNode* c = a->trim_next;
    ASSERT_NE(c, r);
    EXPECT_EQ(c->trim_next, b);
    EXPECT_EQ(b->trim_prev, c);
    EXPECT_EQ(c->type, kNodeTrimInner);
    EXPECT_EQ(c->u, side ? 0.5 - kOff : 0.5 + kOff);
    EXPECT_EQ(c->v, 0.5);
    EXPECT_EQ(c->loop, 3);
    EXPECT_EQ(c->point, 1);
    EXPECT_EQ(c->u_prev, nullptr);
    EXPECT_EQ(c->u_next, nullptr);
    EXPECT_EQ(c->v_prev, nullptr);
    // The touching node is an ordinary node of its line, on no v-line.
    EXPECT_EQ(r->type, kNodeInside);
    EXPECT_EQ(r->trim_prev, nullptr);
    EXPECT_EQ(r->trim_next, nullptr);
    EXPECT_EQ(r->loop, 0);
    EXPECT_EQ(r->u_prev, r);
    EXPECT_EQ(r->u_next, r);
    EXPECT_EQ(v_values(u_line_at(g, 0.5)->first), (std::vector<double>{0, 0.5, 1}));
    expect_valid(g);
  }
}

TEST_F(Companions, LoopTouchingAGridCorner) {
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side ? "maximum" : "minimum");
    Grid g = make_grid({{0, 0.5, {0, 0.5, 1}}, {0.5, 1, {0, 0.5, 1}}});
    GridNode* r = node_at(g, 0.5, 0.5);
    r->type = kNodeCrossBoth;
    const double beside = side ? 0.25 : 0.75;
    GridNode* a = make_node(beside, 0.25, kNodeTrimInner);
    GridNode* b = make_node(beside, 0.75, kNodeTrimInner);
    trim_ring({r, b, a});
    int skip = 0;
    ASSERT_EQ(offset_all(g, kNoLoops, nullptr, &skip), 1);
    GridNode* c = a->trim_next;
    ASSERT_NE(c, r);
    EXPECT_EQ(c->type, kNodeCrossV);
    EXPECT_EQ(c->u, side ? 0.5 - kOff : 0.5 + kOff);
    EXPECT_EQ(c->v_prev, nullptr);
    EXPECT_EQ(c->v_next, nullptr);
    EXPECT_EQ(side ? r->u_prev : r->u_next, c);
    EXPECT_EQ(side ? c->u_next : c->u_prev, r);
    EXPECT_EQ(u_values(v_line_at(g, 0.5)->first),
              side ? (std::vector<double>{0, 0.5 - kOff, 0.5, 1}) : (std::vector<double>{0, 0.5, 0.5 + kOff, 1}));
    EXPECT_EQ(r->type, kNodeInside);
  }
}

TEST_F(Companions, CompanionStopsATenthOfTheWayToTheNextNode) {
  Grid g = make_grid({{0, 0.5, {0, 0.5, 1}}, {0.5, 1, {0, 0.5, 1}}});
  GridNode* r = node_at(g, 0.5, 0.5);
  GridNode* near = make_node(0.5 + 3e-13, 0.5, kNodeCrossV);
  link_node(1, near, r->u_next);
  GridNode* a = make_node(0.75, 0.25, kNodeTrimInner);
  GridNode* b = make_node(0.75, 0.75, kNodeTrimInner);
  trim_ring({r, b, a});
  int skip = 0;
  ASSERT_EQ(offset_u_extremes(kNoLoops, nullptr, u_line_at(g, 0.5), 0, &skip), 1);
  GridNode* c = r->u_next;
  ASSERT_EQ(c->u_next, near);
  EXPECT_EQ(c->u, 0.5 + (near->u - 0.5) / 10);
  EXPECT_EQ(c->type, kNodeCrossV);
}

// r ends its v-line at a T-junction: the link on the loop's side wraps to
// the line's other end, so the companion stays off the lines.
TEST_F(Companions, TouchingWhereTheCrossingLineEnds) {
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side ? "maximum" : "minimum");
    const Band fine{side ? 0.5 : 0, side ? 1 : 0.5, {0, 0.5, 1}};
    const Band coarse{side ? 0 : 0.5, side ? 0.5 : 1, {0, 1}};
    Grid g = make_grid(side ? std::vector<Band>{coarse, fine} : std::vector<Band>{fine, coarse}, true);
    GridNode* r = node_at(g, 0.5, 0.5);
    r->type = kNodeCrossBoth;
    GridNode* wrap = side ? r->u_prev : r->u_next;
    ASSERT_EQ(wrap->u, side ? 1 : 0);
    const double beside = side ? 0.25 : 0.75;
    GridNode* a = make_node(beside, 0.25, kNodeTrimInner);
    GridNode* b = make_node(beside, 0.75, kNodeTrimInner);
    trim_ring({r, b, a});
    int skip = 0;
    ASSERT_EQ(offset_u_extremes(kNoLoops, nullptr, u_line_at(g, 0.5), side, &skip), 1);
    GridNode* c = a->trim_next;
    ASSERT_NE(c, r);
    EXPECT_EQ(c->type, kNodeTrimInner);
    EXPECT_EQ(c->u, side ? 0.5 - kOff : 0.5 + kOff);
    EXPECT_EQ(c->u_next, nullptr);
    EXPECT_EQ(side ? r->u_prev : r->u_next, wrap);
    expect_valid(g);
  }
}

TEST_F(Companions, TouchingAVLine) {
  for (int corner = 0; corner < 2; ++corner) {
    SCOPED_TRACE(corner ? "corner" : "between corners");
    Grid g = make_grid({{0, 0.5, {0, 0.5, 1}}, {0.5, 1, {0, 0.5, 1}}});
    GridNode* r = nullptr;
    if (corner) {
      r = node_at(g, 0.5, 0.5);
      r->type = kNodeCrossBoth;
    } else {
      r = make_node(0.25, 0.5, kNodeCrossV);
      GridNode* existing = nullptr;
      ASSERT_EQ(insert_node_by_u(v_line_at(g, 0.5)->first, r, 1, &existing), 1);
    }
    GridNode* a = make_node(r->u - 0.1, 0.75, kNodeTrimInner);
    GridNode* b = make_node(r->u + 0.1, 0.75, kNodeTrimInner);
    trim_ring({r, b, a});
    int skip = 0;
    ASSERT_EQ(offset_all(g, kNoLoops, nullptr, &skip), 1);
    GridNode* c = a->trim_next;
    ASSERT_NE(c, r);
    EXPECT_EQ(c->u, r->u);
    EXPECT_EQ(c->v, 0.5 + kOff);
    if (corner) {
      EXPECT_EQ(c->type, kNodeCrossU);
      EXPECT_EQ(r->v_next, c);
      EXPECT_EQ(c->u_prev, nullptr);
    } else {
      EXPECT_EQ(c->type, kNodeTrimInner);
      EXPECT_EQ(r->v_prev, r);
      EXPECT_EQ(r->v_next, r);
    }
    EXPECT_EQ(r->type, kNodeInside);
  }
}

TEST_F(Companions, CrossingAndOnLineNodesStay) {
  Grid g = make_grid({{0, 1, {0, 0.5, 1}}});
  GridNode* r = on_u_line(u_line_at(g, 0.5)->first, 0.5);
  GridNode* a = make_node(0.25, 0.25, kNodeTrimInner);
  GridNode* b = make_node(0.75, 0.75, kNodeTrimInner);
  trim_ring({r, b, a});
  int skip = 0;
  ASSERT_EQ(offset_all(g, kNoLoops, nullptr, &skip), 1);
  EXPECT_EQ(r->trim_next, b);
  EXPECT_EQ(r->type, kNodeCrossU);
  // A neighbour on the line itself: no extremum across it.
  a->u = 0.5;
  a->v = 0.25;
  b->u = 0.75;
  ASSERT_EQ(offset_all(g, kNoLoops, nullptr, &skip), 1);
  EXPECT_EQ(r->trim_next, b);
}

TEST_F(Companions, SkipFlagKeepsOneExtremum) {
  Grid g = make_grid({{0, 1, {0, 0.5, 1}}});
  VertexList* line = u_line_at(g, 0.5);
  GridNode* r1 = on_u_line(line->first, 0.25);
  GridNode* r2 = on_u_line(line->first, 0.75);
  trim_ring({r1, make_node(0.75, 0.3, kNodeTrimInner), make_node(0.75, 0.2, kNodeTrimInner)}, 1);
  trim_ring({r2, make_node(0.25, 0.7, kNodeTrimInner), make_node(0.25, 0.8, kNodeTrimInner)}, 2);
  int skip = kSkipNext;
  ASSERT_EQ(offset_all(g, kNoLoops, nullptr, &skip), 1);
  EXPECT_EQ(skip, kSkipDone);
  EXPECT_NE(r1->trim_next, nullptr);  // the first met keeps its place
  EXPECT_EQ(r1->type, kNodeCrossU);
  EXPECT_EQ(r2->trim_next, nullptr);
  EXPECT_EQ(r2->type, kNodeInside);
}

// A closed loop of the points given (for point_inside_trims).
struct Loop {
  std::vector<trimk::TrimUVPoint> points;
  std::vector<trimk::TrimVertex> entries;
  trimk::TrimLoop loop;
  trimk::TrimLoop* array[2] = {&loop, nullptr};
  LoopBox box;

  explicit Loop(std::vector<trimk::TrimUV> uv) : points(uv.size()), entries(uv.size() + 1) {
    for (size_t k = 0; k < uv.size(); ++k) points[k].uv = uv[k];
    for (size_t k = 0; k <= uv.size(); ++k) entries[k].point = &points[k % uv.size()];
    loop.list.entries = entries.data();
    loop.list.count = int32_t(entries.size());
    loop_box(loop.list.entries, loop.list.count, &box);
  }
};

TEST_F(Companions, TypeFromTheLoopsWhenNeighboursAreTrimNodes) {
  for (int inside = 0; inside < 2; ++inside) {
    Grid g = make_grid({{0, 1, {0, 0.5, 1}}});
    VertexList* line = u_line_at(g, 0.5);
    line->first->type = line->last->type = kNodeTrimOnLine;
    GridNode* r = on_u_line(line->first, 0.5);
    trim_ring({r, make_node(0.75, 0.75, kNodeTrimInner), make_node(0.75, 0.25, kNodeTrimInner)});
    // A loop around the point just left of r, or one elsewhere.
    Loop around(inside ? std::vector<trimk::TrimUV>{{0.4, 0.4}, {0.45, 0.4}, {0.45, 0.6}, {0.4, 0.6}}
                       : std::vector<trimk::TrimUV>{{0.1, 0.1}, {0.2, 0.1}, {0.2, 0.2}, {0.1, 0.2}});
    if (inside) {
      around.points[1].uv.u = around.points[2].uv.u = 0.5;  // reaches past the line
      loop_box(around.loop.list.entries, around.loop.list.count, &around.box);
    }
    int skip = 0;
    ASSERT_EQ(offset_u_extremes(around.array, &around.box, line, 0, &skip), 1);
    EXPECT_EQ(r->type, inside ? kNodeInside : kNodeOutside);
  }
}

TEST_F(Companions, LoopOnlyTouchesLines) {
  struct Case {
    int32_t type;
    double pu, pv, nu, nv;  // the node's trim neighbours; the node is at (0.5, 0.5)
    int result;
  } cases[] = {
      {kNodeCrossU, 0.75, 0.25, 0.75, 0.75, 1},    // touches its u-line
      {kNodeCrossU, 0.25, 0.25, 0.75, 0.75, 0},    // crosses it
      {kNodeCrossU, 0.5, 0.25, 0.75, 0.75, 0},     // the line between its neighbours, ends included
      {kNodeCrossV, 0.25, 0.25, 0.75, 0.25, 1},
      {kNodeCrossV, 0.25, 0.25, 0.75, 0.75, 0},
      {kNodeCrossBoth, 0.75, 0.25, 0.75, 0.75, 0},  // touches in u, crosses in v
      {kNodeCrossBoth, 0.75, 0.75, 0.75, 0.8, 1},
      {kNodeTrimOnLine, 0.75, 0.75, 0.75, 0.8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.type << " " << c.pu << "," << c.pv);
    GridNode* n = make_node(0.5, 0.5, c.type);
    trim_ring({n, make_node(c.nu, c.nv, kNodeTrimInner), make_node(c.pu, c.pv, kNodeTrimInner)});
    EXPECT_EQ(loop_only_touches_lines(kNoLoops, nullptr, nullptr, n), c.result);
  }
  EXPECT_EQ(loop_only_touches_lines(kNoLoops, nullptr, nullptr, nullptr), 0);
}

TEST_F(Companions, NextNonemptyLine) {
  GridNode* a = make_node(0, 0);
  GridNode* b = make_node(0, 1);
  std::vector<VertexList*> lines;
  for (int i = 0; i < 4; ++i) {
    VertexList* l = nullptr;
    ASSERT_EQ(new_list(i, 0, 1, &l), 1);
    l->first = a;
    l->last = i == 1 ? a : b;  // line 1 is empty
    if (!lines.empty()) {
      lines.back()->next = l;
      l->prev = lines.back();
    }
    lines.push_back(l);
  }
  lines.back()->next = nullptr;  // an opened ring
  lines.front()->prev = lines.back();
  EXPECT_EQ(next_nonempty_line(lines[0]), lines[2]);
  EXPECT_EQ(next_nonempty_line(lines[2]), lines[3]);
  EXPECT_EQ(next_nonempty_line(lines[3]), nullptr);
  EXPECT_EQ(next_nonempty_line(nullptr), nullptr);
}

TEST_F(Companions, FreeLinesReleasesChainsAndCompanions) {
  Grid g = make_grid({{0, 0.5, {0, 0.5, 1}}, {0.5, 1, {0, 0.5, 1}}});
  // A loop crossing the u-line at 0.5 twice below the middle v-line.
  VertexList* line = u_line_at(g, 0.5);
  GridNode* x1 = on_u_line(line->first, 0.1);
  GridNode* x2 = on_u_line(line->first, 0.3);
  std::vector<GridNode*> ring = {x1, make_node(0.75, 0.1, kNodeTrimInner), make_node(0.75, 0.3, kNodeTrimInner),
                                 x2, make_node(0.25, 0.2, kNodeTrimInner)};
  trim_ring(ring, 1);
  // A loop touching the corner (0.5, 0.5) from the right: a companion on
  // the v-line at 0.5.
  GridNode* corner = node_at(g, 0.5, 0.5);
  corner->type = kNodeCrossBoth;
  GridNode* c1 = make_node(0.75, 0.75, kNodeTrimInner);
  GridNode* c2 = make_node(0.75, 0.45, kNodeTrimInner);
  trim_ring({corner, c1, c2}, 2);
  int skip = 0;
  ASSERT_EQ(offset_all(g, kNoLoops, nullptr, &skip), 1);
  GridNode* companion = corner->u_next;
  ASSERT_EQ(companion->type, kNodeCrossV);

  const size_t pooled = run.pooled_nodes;
  const size_t pooled_lists = run.pooled_lists;
  EXPECT_EQ(free_u_lines(g.u_lines), 1);
  EXPECT_EQ(free_v_lines(g.v_lines), 1);
  // Nine grid nodes, two crossings, three inner nodes and the companion.
  EXPECT_EQ(run.pooled_nodes - pooled, 15u);
  for (GridNode* n : ring) EXPECT_EQ(n->stamp, kStampPooled);
  EXPECT_EQ(companion->stamp, kStampPooled);
  EXPECT_EQ(run.pooled_lists - pooled_lists, 6u);
  EXPECT_EQ(free_u_lines(nullptr), 0);
  EXPECT_EQ(free_v_lines(nullptr), 0);
}

}  // namespace triangulate_vdamesh_grid_companions_test
