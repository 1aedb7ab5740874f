#include "triangulate/vdamesh/trim_insertion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "triangulate/trimkernel/tests/trim_test_surfaces.h"
#include "triangulate/trimkernel/trim_context.h"
#include "triangulate/trimkernel/trim_input.h"
#include "triangulate/trimkernel/trim_match.h"
#include "triangulate/trimkernel/trim_storage.h"
#include "util/surfdomain.h"
#include "triangulate/vdamesh/tests/grid_test_util.h"
#include "triangulate/vdamesh/tests/loops_in_code.h"

namespace triangulate_vdamesh_trim_insertion_test {

using namespace vdm;
using trimk::TrimUV;
using vdm_grid_test::Band;
using vdm_grid_test::Grid;

class Insertion : public vdm_grid_test::GridRun {
 protected:
  void SetUp() override {
    GridRun::SetUp();
    // Four unit cells over [0, 2] x [0, 2].
    grid = vdm_grid_test::make_grid({Band{0, 1, {0, 1, 2}}, Band{1, 2, {0, 1, 2}}});
  }
  void TearDown() override {
    if (ctx) trimk::trim_context_free(ctx);
    GridRun::TearDown();
  }
  // Inserts loop k (from 0) alone; its ring from the head.
  std::vector<GridNode*> insert(int k) {
    GridNode* head = nullptr;
    EXPECT_EQ(insert_trim_loop(loops.boxes[k], &head, loops.array.data(), loops.boxes.data(), grid.u_lines,
                               grid.v_lines, loops.array[k], k + 1),
              1);
    return head ? vdm_grid_test::ring_nodes(head, &GridNode::trim_next) : std::vector<GridNode*>{};
  }
  int insert_all() {
    return insert_trim_loops(grid.u_lines, grid.v_lines, loops.array.data(), loops.boxes.data());
  }
  // The grid node at (u, v), found along the u-lines.
  GridNode* grid_node(double u, double v) {
    VertexList* l = grid.u_lines;
    do {
      for (GridNode* n = l->first;; n = n->v_next) {
        if (n->u == u && n->v == v) return n;
        if (n == l->last) break;
      }
      l = l->next;
    } while (l != grid.u_lines);
    return nullptr;
  }
  static double ring_area(const std::vector<GridNode*>& ring) {
    double a = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
      const GridNode* p = ring[i];
      const GridNode* q = ring[(i + 1) % ring.size()];
      a += p->u * q->v - q->u * p->v;
    }
    return a / 2;
  }
  // Loop k as a kernel loop on the plane (its points as given).
  void kernel_loop(const std::vector<TrimUV>& points) {
    ctx = trimk_test::context_with(trimk_test::plane_eval);
    std::vector<TrimUV> closed = points;
    closed.push_back(points.front());
    const int32_t id = trimk::trim_add_loop(ctx, nullptr, 1, static_cast<int32_t>(closed.size()), closed.data(), nullptr);
    ASSERT_GT(id, 0);
    use_kernel_loop(id);
  }
  // The kernel's loop as the run's only loop.
  void use_kernel_loop(int32_t id) {
    kernel = trimk::trim_loop(ctx, id);
    loops.array = {kernel, nullptr};
    loops.boxes.assign(1, LoopBox{});
    loop_box(kernel->list.entries, kernel->list.count, &loops.boxes[0]);
    run.kernel = ctx;
  }
  // Square cells cut at the same breaks in u and v.
  void uniform_grid(const std::vector<double>& breaks) {
    std::vector<Band> bands;
    for (size_t i = 0; i + 1 < breaks.size(); ++i) bands.push_back({breaks[i], breaks[i + 1], breaks});
    grid = vdm_grid_test::make_grid(bands);
  }

  Grid grid;
  vdm_test::Loops loops;
  trimk::TrimContext* ctx = nullptr;
  trimk::TrimLoop* kernel = nullptr;
};

TEST_F(Insertion, WholeDomainRectangleRunsAlongTheSides) {
  loops.rect(0, 2, 0, 2);
  const std::vector<GridNode*> ring = insert(0);
  ASSERT_EQ(ring.size(), 8u);
  for (GridNode* n : ring) {
    EXPECT_EQ(n->type, kNodeCrossBoth) << n->u << " " << n->v;
    EXPECT_EQ(n, grid_node(n->u, n->v));
    EXPECT_EQ(n->loop, 1);
  }
  EXPECT_EQ(ring[0], grid_node(0, 0));
  EXPECT_EQ(ring[1], grid_node(1, 0));
  EXPECT_GT(ring_area(ring), 0);
}

TEST_F(Insertion, WholeDomainRectangleKeepsTheMiddleInside) {
  loops.rect(0, 2, 0, 2);
  ASSERT_EQ(insert_all(), 1);
  EXPECT_EQ(grid_node(1, 1)->type, kNodeInside);
}

TEST_F(Insertion, SegmentThroughAGridNodeUsesItOnce) {
  loops.add({{0.5, 0.5}, {1.5, 1.5}, {0.5, 1.5}});
  const std::vector<GridNode*> ring = insert(0);
  GridNode* corner = grid_node(1, 1);
  int at_corner = 0;
  for (GridNode* n : ring) at_corner += n->u == 1 && n->v == 1;
  EXPECT_EQ(at_corner, 1);
  ASSERT_EQ(ring.size(), 6u);
  EXPECT_EQ(ring[1], corner);
  EXPECT_EQ(corner->type, kNodeCrossBoth);
  const std::vector<int32_t> types = {kNodeTrimInner, kNodeCrossBoth, kNodeTrimInner,
                                      kNodeCrossU,    kNodeTrimInner, kNodeCrossV};
  for (size_t i = 0; i < ring.size(); ++i) EXPECT_EQ(ring[i]->type, types[i]) << i;
}

TEST_F(Insertion, CrossingOnALoopPointIsNotSplitAgain) {
  kernel_loop({{0.5, 0.5}, {1, 0.5}, {1.5, 0.5}, {1.5, 1.5}, {0.5, 1.5}});
  const std::vector<GridNode*> ring = insert(0);
  // Three new points where the loop crosses lines elsewhere, none at (1, 0.5).
  EXPECT_EQ(kernel->list.count, 9);
  int at_point = 0;
  for (int32_t i = 0; i + 1 < kernel->list.count; ++i) {
    const TrimUV& p = kernel->list.entries[i].point->uv;
    at_point += p.u == 1 && p.v == 0.5;
  }
  EXPECT_EQ(at_point, 1);
  GridNode* on_line = nullptr;
  for (GridNode* n : ring)
    if (n->u == 1 && n->v == 0.5) on_line = n;
  ASSERT_NE(on_line, nullptr);
  EXPECT_EQ(on_line->type, kNodeCrossU);
  EXPECT_EQ(on_line->point, 2);
  for (GridNode* n : ring) {
    ASSERT_LE(n->point, kernel->list.count);
    const TrimUV& p = kernel->list.entries[n->point - 1].point->uv;
    EXPECT_EQ(p.u, n->u);
    EXPECT_EQ(p.v, n->v);
  }
}

TEST_F(Insertion, RepeatedLoopPointsAddNothing) {
  loops.add({{0.5, 0.5}, {1.5, 0.5}, {1.5, 1.5}, {0.5, 1.5}});
  loops.add({{0.5, 0.5}, {0.5, 0.5}, {1.5, 0.5}, {1.5, 1.5}, {1.5, 1.5}, {0.5, 1.5}, {0.5, 1.5}});
  const size_t plain = insert(0).size();
  Grid other = vdm_grid_test::make_grid({Band{0, 1, {0, 1, 2}}, Band{1, 2, {0, 1, 2}}});
  std::swap(grid, other);
  EXPECT_EQ(insert(1).size(), plain);
  EXPECT_EQ(plain, 8u);
}

TEST_F(Insertion, KeptRegionOnTheRightReversesTheRing) {
  loops.add({{0.5, 0.5}, {0.5, 1.5}, {1.5, 1.5}, {1.5, 0.5}});  // clockwise: kept inside, on its right
  EXPECT_EQ(loop_needs_reverse(loops.array.data(), loops.boxes.data(), loops.array[0]), 1);
  const std::vector<GridNode*> ring = insert(0);
  EXPECT_GT(ring_area(ring), 0);
}

TEST_F(Insertion, HoleInsideTheDomainKeepsItsDirection) {
  loops.rect(0, 2, 0, 2);
  loops.add({{0.5, 0.5}, {0.5, 1.5}, {1.5, 1.5}, {1.5, 0.5}});  // a hole, clockwise
  EXPECT_EQ(loop_needs_reverse(loops.array.data(), loops.boxes.data(), loops.array[1]), 0);
  ASSERT_EQ(insert_all(), 1);
  EXPECT_EQ(grid_node(1, 1)->type, kNodeOutside);  // inside the hole
  EXPECT_EQ(grid_node(0, 0)->type, kNodeCrossBoth);
  EXPECT_EQ(grid_node(1, 2)->type, kNodeCrossBoth);
}

TEST_F(Insertion, TwoLoopsCrossingALineAtOnePlace) {
  loops.add({{0.5, 0.5}, {1.5, 0.5}, {1.5, 0.9}, {0.5, 0.9}});
  loops.add({{0.5, 0.25}, {1.5, 0.75}, {0.5, 0.75}});
  run.error = 0;
  EXPECT_EQ(insert_all(), 0);
  EXPECT_EQ(run.error, kErrIntersectingTrims);
}

TEST_F(Insertion, TwoLoopsThroughOneGridCorner) {
  loops.add({{0.5, 0.5}, {1.5, 1.5}, {0.5, 1.5}});
  loops.add({{1.5, 0.5}, {1.7, 1.7}, {0.5, 1.5}});
  run.error = 0;
  EXPECT_EQ(insert_all(), 0);
  EXPECT_EQ(run.error, kErrIntersectingTrims);
}

TEST_F(Insertion, OrientationOnABoundaryEveryTimeDecidesByAreaAndNesting) {
  // The test point beside the first segment's middle (0.5, 1) always lies on
  // the second loop's edge along v = 1.
  loops.add({{0.5, 0.5}, {0.5, 1.5}, {1.5, 1.5}, {1.5, 0.5}});
  loops.add({{0.25, 1}, {0.75, 1}, {0.75, 1.25}, {0.25, 1.25}});
  EXPECT_EQ(loop_needs_reverse(loops.array.data(), loops.boxes.data(), loops.array[0]), 1);
  // Inside another loop the clockwise ring is a hole: kept on its left.
  loops.rect(0, 2, 0, 2);
  EXPECT_EQ(loop_needs_reverse(loops.array.data(), loops.boxes.data(), loops.array[0]), 0);
}

TEST_F(Insertion, CircularHoleClassifiesTheGrid) {
  uniform_grid({0, 0.5, 1, 1.5, 2});
  loops.rect(0, 2, 0, 2);
  std::vector<TrimUV> circle;
  const double r = 0.6;
  for (int k = 64; k > 0; --k) {  // clockwise
    const double a = 2 * 3.141592653589793 * k / 64;
    circle.push_back({1 + r * std::cos(a), 1 + r * std::sin(a)});
  }
  loops.add(circle);
  ASSERT_EQ(insert_all(), 1);
  vdm_grid_test::expect_valid(grid);
  VertexList* l = grid.u_lines;
  int rings = 0;
  do {
    for (GridNode* n = l->first;; n = n->v_next) {
      const double d = std::hypot(n->u - 1, n->v - 1);
      if (n->type != kNodeCrossBoth && n->type != kNodeCrossU && n->type != kNodeTrimOnLine) {
        EXPECT_EQ(n->type, d < r ? kNodeOutside : kNodeInside) << n->u << " " << n->v;
      } else {
        ++rings;
        EXPECT_NE(n->trim_next, nullptr);
        EXPECT_EQ(n->trim_next->trim_prev, n);
      }
      if (n == l->last) break;
    }
    l = l->next;
  } while (l != grid.u_lines);
  EXPECT_GT(rings, 16);
}

TEST_F(Insertion, OctagonWithCornersOnGridNodes) {
  uniform_grid({0, 0.25, 0.5, 0.75, 1});
  loops.rect(0, 1, 0, 1);
  std::vector<TrimUV> octagon;
  for (int k = 0; k < 8; ++k) {
    const double a = 2 * 3.141592653589793 * k / 8;
    TrimUV p{0.5 + 0.25 * std::cos(a), 0.5 + 0.25 * std::sin(a)};
    if (k % 2 == 0) p = {std::round(p.u * 4) / 4, std::round(p.v * 4) / 4};  // on grid nodes
    octagon.push_back(p);
  }
  loops.add(octagon);
  ASSERT_EQ(insert_all(), 1);
  vdm_grid_test::expect_valid(grid);
  EXPECT_EQ(grid_node(0.5, 0.5)->type, kNodeOutside);
  EXPECT_EQ(grid_node(0.25, 0.25)->type, kNodeInside);
  EXPECT_EQ(grid_node(0.75, 0.75)->type, kNodeInside);
  EXPECT_EQ(grid_node(0.25, 0.75)->type, kNodeInside);
}

// Loop points on grid nodes where the loop turns back: the insertion makes
// each the grid node itself, of type 9; the extremum passes then hand its
// place to a companion just inside the hole on the crossing line.
TEST_F(Insertion, DiamondWithCornersOnGridNodes) {
  uniform_grid({0, 1, 2, 3, 4});
  const std::vector<TrimUV> corners = {{2, 1}, {1, 2}, {2, 3}, {3, 2}};
  loops.add(corners);
  const std::vector<GridNode*> ring = insert(0);
  ASSERT_EQ(ring.size(), 4u);
  for (const TrimUV& p : corners) {
    GridNode* corner = grid_node(p.u, p.v);
    EXPECT_EQ(std::count(ring.begin(), ring.end(), corner), 1) << p.u << " " << p.v;
    EXPECT_EQ(corner->type, kNodeCrossBoth) << p.u << " " << p.v;
  }

  loops = vdm_test::Loops{};
  uniform_grid({0, 1, 2, 3, 4});
  loops.rect(0, 4, 0, 4);
  loops.add(corners);
  ASSERT_EQ(insert_all(), 1);
  vdm_grid_test::expect_valid(grid);
  const double step = 2 * vdm_grid_test::kSpacing;
  // Each companion moves toward the diamond's middle along the crossing line.
  const int32_t companion_types[] = {kNodeCrossU, kNodeCrossV, kNodeCrossU, kNodeCrossV};
  for (size_t i = 0; i < corners.size(); ++i) {
    SCOPED_TRACE(i);
    GridNode* corner = grid_node(corners[i].u, corners[i].v);
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->type, kNodeInside);
    EXPECT_EQ(corner->trim_next, nullptr);
    GridNode* c = companion_types[i] == kNodeCrossU ? (corner->v < 2 ? corner->v_next : corner->v_prev)
                                                    : (corner->u < 2 ? corner->u_next : corner->u_prev);
    EXPECT_EQ(c->type, companion_types[i]);
    EXPECT_NE(c->trim_next, nullptr);
    EXPECT_NEAR(std::fabs(c->u - corner->u) + std::fabs(c->v - corner->v), step, 1e-15);
  }
}

TEST_F(Insertion, LoopAcrossShorterLines) {
  // The upper row has lines at u = 0.5 and 1.5 that end on v = 1.
  grid = vdm_grid_test::make_grid({Band{0, 1, {0, 1, 2}}, Band{1, 2, {0, 0.5, 1, 1.5, 2}}});
  loops.add({{1, 0.25}, {1.75, 1.25}, {1, 1.75}, {0.25, 1.25}});
  ASSERT_EQ(insert_all(), 1);
  vdm_grid_test::expect_valid(grid);
  EXPECT_EQ(grid_node(1, 1)->type, kNodeInside);
  EXPECT_EQ(grid_node(0.5, 1)->type, kNodeInside);
  EXPECT_EQ(grid_node(0.5, 2)->type, kNodeOutside);
  EXPECT_EQ(grid_node(0, 1)->type, kNodeOutside);
  EXPECT_EQ(grid_node(2, 0)->type, kNodeOutside);
  // The ring crosses the short line u = 1.5 once, at v = 1.25 (between its
  // ends) and the line u = 0.5 at 1.25 too.
  int crossings = 0;
  VertexList* l = grid.u_lines;
  do {
    if (l->coordinate == 0.5 || l->coordinate == 1.5)
      for (GridNode* n = l->first;; n = n->v_next) {
        crossings += n->trim_next != nullptr;
        if (n == l->last) break;
      }
    l = l->next;
  } while (l != grid.u_lines);
  EXPECT_EQ(crossings, 2);
}

// Surface 1 is the plane over [0, 1]^2, surface 2 its right neighbour.
int two_planes(void*, int32_t surface, int32_t, double u, double v, double out[3]) {
  out[0] = surface == 1 ? u : 1 + u;
  out[1] = v;
  out[2] = 0;
  return 1;
}

int unit_domain(void* data, int32_t, const SurfaceDomain** out) {
  *out = static_cast<const SurfaceDomain*>(data);
  return 1;
}

TEST_F(Insertion, SplitsOnASharedSideReachTheNeighbour) {
  SurfaceDomain domain;
  domain.degree_u = domain.degree_v = 3;
  domain.spans_u = domain.spans_v = 1;
  domain.bounds[0][1] = domain.bounds[1][1] = 1;
  ctx = trimk::trim_context_new();
  trimk::trim_set_option(ctx, 1, trimk::TrimEvaluateFn(&two_planes));
  trimk::trim_set_option(ctx, 13, trimk::TrimDomainFn(&unit_domain));
  trimk::trim_set_option(ctx, 14, static_cast<void*>(&domain));
  trimk::trim_set_option(ctx, 7, 0.01);
  const TrimUV square[5] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
  const int32_t a = trimk::trim_add_loop(ctx, nullptr, 1, 5, square, nullptr);
  const int32_t b = trimk::trim_add_loop(ctx, nullptr, 2, 5, square, nullptr);
  ASSERT_EQ(trimk::trim_match_loops(ctx, nullptr, nullptr), 1);
  // The run holds loop a as (v, u).
  trimk::TrimLoop* own = trimk::trim_loop(ctx, a);
  for (int32_t i = 0; i + 1 < own->list.count; ++i) {
    TrimUV& p = own->list.entries[i].point->uv;
    std::swap(p.u, p.v);
  }
  use_kernel_loop(a);
  uniform_grid({0, 0.5, 1});
  const std::vector<GridNode*> ring = insert(0);
  EXPECT_EQ(ring.size(), 8u);
  EXPECT_EQ(kernel->list.count, 9);
  trimk::TrimLoop* g = trimk::trim_loop(ctx, b);
  ASSERT_EQ(g->list.count, 6);
  // The neighbour's new point shares the 3D point (1, 0.5, 0) of a's.
  const trimk::TrimUVPoint* t = nullptr;
  for (int32_t i = 0; i + 1 < g->list.count; ++i)
    if (g->list.entries[i].point->uv.v == 0.5) t = g->list.entries[i].point;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->uv.u, 0);
  EXPECT_NEAR(t->xyz->pos.x, 1, 1e-12);
  EXPECT_NEAR(t->xyz->pos.y, 0.5, 1e-12);
  EXPECT_NE(trimk::trim_xyz_find_user(t->xyz, a), nullptr);
}

TEST_F(Insertion, DirectionCodes) {
  struct Case {
    TrimUV p, c;
    int code;
  };
  const std::vector<Case> cases = {{{0, 0}, {0, 1}, 2},  {{0, 1}, {0, 0}, 1},   {{0, 0}, {1, 0}, 10},
                                   {{1, 0}, {0, 0}, 20}, {{0, 0}, {1, 1}, 12},  {{1, 1}, {0, 0}, 21},
                                   {{0, 0}, {0, 0}, 0},  {{0, 0}, {1e-16, 0}, 0}};
  for (const Case& c : cases) EXPECT_EQ(segment_direction(c.p, c.c), c.code) << c.c.u << " " << c.c.v;
}

TEST_F(Insertion, SnapsToTheDomainSides) {
  GridBox box;
  box.umax = 2;
  box.vmax = 3;
  TrimUV p{1e-15, 3 - 1e-15};
  snap_to_domain(box, &p);
  EXPECT_EQ(p.u, 0);
  EXPECT_EQ(p.v, 3);
  TrimUV q{0.5, 1e-3};
  snap_to_domain(box, &q);
  EXPECT_EQ(q.v, 1e-3);
}

}  // namespace triangulate_vdamesh_trim_insertion_test
