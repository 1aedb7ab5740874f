#include "triangulate/patchmesh/patchmesh_trims.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "triangulate/patchmesh/patchmesh_grid.h"
#include "triangulate/patchmesh/tests/patch_grid_fixture.h"

namespace triangulate_patchmesh_patchmesh_trims_test {

using namespace pmesh;
using patch_grid_test::plane;
using patch_grid_test::start_run;
using patch_grid_test::Surface;

// A flat 2 x 2-patch surface (grid lines at 0, 1, 2) with the loops threaded in.
struct Trimmed {
  Surface surface{2, 2, plane};
  PatchRun2 run;
  SubGrid2 grid;
  int result = 0;
  explicit Trimmed(const std::vector<Loop2>& loops) {
    start_run(run, surface, 0.01, 0, loops);
    EXPECT_EQ(build_surface_grid2(run, &grid), 1);
    result = insert_trim_loops2(run, grid);
  }
};

std::vector<GridNode2*> ring(GridNode2* start) {
  std::vector<GridNode2*> out;
  GridNode2* n = start;
  do {
    out.push_back(n);
    n = n->trim_next;
  } while (n && n != start && out.size() < 10000);
  return out;
}

// The first node of loop number k found on the grid's lines or in the rings
// reached from them.
GridNode2* ring_of(const SubGrid2& g, int32_t loop) {
  for (VertexList2* ring_head : {g.u_lines, g.v_lines}) {
    VertexList2* l = ring_head;
    do {
      const bool u_line = ring_head == g.u_lines;
      for (GridNode2* n = l->first;; n = u_line ? n->v_next : n->u_next) {
        if (n->loop == loop && n->trim_next) return n;
        if (n == l->last) break;
      }
      l = l->next;
    } while (l != ring_head);
  }
  return nullptr;
}

double signed_area(const std::vector<GridNode2*>& r) {
  double a = 0;
  for (size_t k = 0; k < r.size(); ++k) {
    const GridNode2* p = r[k];
    const GridNode2* q = r[(k + 1) % r.size()];
    a += p->u * q->v - q->u * p->v;
  }
  return a / 2;
}

TEST(TrimInsertion, DirectionCodes) {
  struct Case {
    UV2 a, b;
    int code;
  } cases[] = {
      {{0, 0}, {1, 0}, 10}, {{0, 0}, {-1, 0}, 20}, {{0, 0}, {0, 1}, 2},        {{0, 0}, {0, -1}, 1},
      {{0, 0}, {1, 1}, 12}, {{0, 0}, {-1, -1}, 21}, {{0, 0}, {5e-6, 5e-6}, 0}, {{0, 0}, {2e-5, -9e-6}, 10},
  };
  for (const Case& c : cases) EXPECT_EQ(segment_direction2(c.a, c.b), c.code) << c.b.u << " " << c.b.v;
}

// A loop through the grid corner (1, 1) leaves one type-9 node there.
TEST(TrimInsertion, CornerCrossingIsOneNode) {
  Trimmed t({{{0.5, 0.5}, {1.5, 1.5}, {0.5, 1.5}, {0.5, 0.5}}});
  ASSERT_EQ(t.result, 1);
  GridNode2* start = ring_of(t.grid, 1);
  ASSERT_NE(start, nullptr);
  int at_corner = 0;
  for (GridNode2* n : ring(start))
    if (std::fabs(n->u - 1) < 1e-9 && std::fabs(n->v - 1) < 1e-9) {
      ++at_corner;
      EXPECT_EQ(n->type, kNodeCrossBoth2);
    }
  EXPECT_EQ(at_corner, 1);
}

TEST(TrimInsertion, LoopsMeetingInOneNodeFailWithError9) {
  Trimmed t({{{0.5, 0.5}, {1.5, 1.5}, {0.5, 1.5}, {0.5, 0.5}},
             {{1.5, 0.5}, {0.5, 1.5}, {0.2, 0.2}, {1.5, 0.5}}});
  EXPECT_EQ(t.result, 0);
  EXPECT_EQ(t.run.error, kErrIntersectingTrims2);
}

// A loop that crosses itself on one of its own nodes stops with error 15;
// one that crosses another loop's crossing node with error 9.
TEST(TrimInsertion, CrossingAnOwnOrAnotherLoopsNode) {
  struct Case {
    std::vector<Loop2> loops;
    int32_t error;
  } cases[] = {
      // A figure eight through the grid corner (1, 1).
      {{{{0.5, 0.5}, {1.5, 1.5}, {1.5, 0.5}, {0.5, 1.5}, {0.5, 0.5}}}, kErrSelfIntersectingTrim2},
      // Two loops crossing the u-line u = 1 at the same place.
      {{{{0.5, 0.5}, {1.5, 0.5}, {1.5, 0.8}, {0.5, 0.8}, {0.5, 0.5}},
        {{1.5, 0.5}, {0.6, 0.5}, {0.6, 0.2}, {1.5, 0.2}, {1.5, 0.5}}},
       kErrIntersectingTrims2},
  };
  for (const Case& c : cases) {
    Trimmed t(c.loops);
    EXPECT_EQ(t.result, 0);
    EXPECT_EQ(t.run.error, c.error);
  }
}

// Loop points closer than 1e-5 (u 5e-7 apart) give one node; no two nodes
// of a ring share a place.
TEST(TrimInsertion, NearPointsGiveOneNode) {
  Trimmed t({{{0.3, 0.3}, {0.3 + 5e-7, 0.3}, {1.7, 0.3}, {1.7, 1.7}, {0.3, 1.7}, {0.3, 0.3}}});
  ASSERT_EQ(t.result, 1);
  const std::vector<GridNode2*> r = ring(ring_of(t.grid, 1));
  ASSERT_GE(r.size(), 4u);
  for (size_t a = 0; a < r.size(); ++a)
    for (size_t b = a + 1; b < r.size(); ++b)
      EXPECT_FALSE(std::fabs(r[a]->u - r[b]->u) <= 1e-5 && std::fabs(r[a]->v - r[b]->v) <= 1e-5)
          << r[a]->u << " " << r[a]->v;
}

// Either direction of an outer loop ends with the region on the ring's left.
TEST(TrimInsertion, RingsKeepTheRegionOnTheirLeft) {
  const Loop2 ccw{{0.3, 0.3}, {1.7, 0.3}, {1.7, 1.7}, {0.3, 1.7}, {0.3, 0.3}};
  const Loop2 cw(ccw.rbegin(), ccw.rend());
  for (const Loop2& loop : {ccw, cw}) {
    Trimmed t({loop});
    ASSERT_EQ(t.result, 1);
    EXPECT_GT(signed_area(ring(ring_of(t.grid, 1))), 0);
    // Classified: the middle node inside, the domain corner outside.
    EXPECT_EQ(t.grid.corner->type, kNodeOutside2);
    EXPECT_EQ(find_node_on_line2(t.grid.u_lines->next->first, 1, 1)->type, kNodeInside2);
  }
}

// A loop running along the v-line v = 1 takes the grid node it passes.
TEST(TrimInsertion, RunAlongALineTakesItsNodes) {
  Trimmed t({{{0.2, 0.2}, {1.8, 0.2}, {1.8, 1}, {0.2, 1}, {0.2, 0.2}}});
  ASSERT_EQ(t.result, 1);
  GridNode2* node = find_node_on_line2(t.grid.u_lines->next->first, 1, 1);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->loop, 1);
  ASSERT_NE(node->trim_next, nullptr);
  EXPECT_EQ(node->trim_next->v, 1);
  EXPECT_EQ(node->trim_prev->v, 1);
  EXPECT_GT(signed_area(ring(node)), 0);
}

// A hole touching the u-line u = 1 from above at the grid node (1, 1): the
// node becomes a plain node again and a crossing 1e-4 above it on its v-line
// takes its place in the ring.
TEST(TrimInsertion, TouchingLoopMovesOffTheLine) {
  // The outer loop last: its ring crosses lines, so no touching node is spared.
  Trimmed t({{{1, 1}, {1.5, 0.8}, {1.5, 1.2}, {1, 1}},
             {{0.2, 0.2}, {1.8, 0.2}, {1.8, 1.8}, {0.2, 1.8}, {0.2, 0.2}}});
  ASSERT_EQ(t.result, 1);
  GridNode2* node = find_node_on_line2(t.grid.u_lines->next->first, 1, 1);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->trim_next, nullptr);
  EXPECT_EQ(node->loop, 0);
  EXPECT_TRUE(node->type == kNodeInside2 || node->type == kNodeOutside2);
  GridNode2* copy = node->u_next;
  ASSERT_NE(copy, node);
  EXPECT_NEAR(copy->u, 1.0001, 1e-12);
  EXPECT_EQ(copy->v, 1);
  EXPECT_EQ(copy->type, kNodeCrossV2);
  EXPECT_NE(copy->trim_next, nullptr);
}

// An octagon of radius r round (cu, cv), counter-clockwise.
Loop2 octagon(double cu, double cv, double r) {
  Loop2 l;
  for (int k = 0; k <= 8; ++k) {
    const double a = 3.14159265358979323846 / 4 * (k % 8) + 3.14159265358979323846 / 8;
    l.push_back({cu + r * std::cos(a), cv + r * std::sin(a)});
  }
  return l;
}

// A 3 x 3-patch plate whose outer loop runs along the domain border, with an
// octagon hole in every patch: every ring is closed and consistent, the outer
// one runs counter-clockwise, the holes clockwise; hole centres are outside.
TEST(TrimInsertion, PlateWithHoles) {
  const Surface plate(3, 3, plane);
  PatchRun2 run;
  std::vector<Loop2> loops{{{0, 0}, {3, 0}, {3, 3}, {0, 3}, {0, 0}}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) loops.push_back(octagon(i + 0.5, j + 0.5, 0.25));
  start_run(run, plate, 0.01, 0, loops);
  SubGrid2 grid;
  ASSERT_EQ(build_surface_grid2(run, &grid), 1);
  ASSERT_EQ(insert_trim_loops2(run, grid), 1);
  int crossings = 0;
  for (int32_t k = 1; k <= 10; ++k) {
    SCOPED_TRACE(k);
    GridNode2* start = ring_of(grid, k);
    ASSERT_NE(start, nullptr);
    const std::vector<GridNode2*> r = ring(start);
    ASSERT_GE(r.size(), 4u);
    for (GridNode2* n : r) {
      EXPECT_EQ(n->trim_next->trim_prev, n);
      EXPECT_EQ(n->loop, k);
      // A crossing lies on its line only.
      if (n->type == kNodeCrossU2) {
        ++crossings;
        EXPECT_EQ(n->u, std::round(n->u * 1024) / 1024);
        EXPECT_EQ(n->u_prev, nullptr);
      }
      if (n->type == kNodeCrossV2) {
        ++crossings;
        EXPECT_EQ(n->v, std::round(n->v * 1024) / 1024);
        EXPECT_EQ(n->v_prev, nullptr);
      }
    }
    const double area = signed_area(r);
    if (k == 1)
      EXPECT_NEAR(area, 9, 1e-9);
    else
      EXPECT_NEAR(area, -2 * std::sqrt(2.0) * 0.25 * 0.25, 1e-9);
  }
  EXPECT_EQ(crossings, 9 * 2);  // one split line through each hole
  // Plain nodes: a hole's centre lies outside, a patch corner inside.
  for (VertexList2* l = grid.u_lines->next; l != grid.u_lines->prev; l = l->next)
    for (GridNode2* n = l->first->v_next; n != l->last; n = n->v_next) {
      if (n->type != kNodeInside2 && n->type != kNodeOutside2) continue;
      const double du = n->u - std::floor(n->u) - 0.5, dv = n->v - std::floor(n->v) - 0.5;
      const double d = std::sqrt(du * du + dv * dv);
      if (d < 0.2) {
        EXPECT_EQ(n->type, kNodeOutside2) << n->u << " " << n->v;
      }
      if (d > 0.3) {
        EXPECT_EQ(n->type, kNodeInside2) << n->u << " " << n->v;
      }
    }
}

}  // namespace triangulate_patchmesh_patchmesh_trims_test
