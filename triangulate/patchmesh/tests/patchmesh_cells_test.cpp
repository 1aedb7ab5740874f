#include "triangulate/patchmesh/patchmesh_cells.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "triangulate/patchmesh/patchmesh_output.h"
#include "triangulate/patchmesh/patchmesh_run.h"
#include "triangulate/patchmesh/tests/patch_grids.h"

namespace triangulate_patchmesh_patchmesh_cells_test {

using namespace pmesh;

// A run over the flat unit patch writing into arrays.
struct Flat {
  std::vector<double> grid = patchmesh_test::flat_grid();
  PatchRun2 run;
  TriangleArrays2 out;
  Flat() {
    EXPECT_EQ(patch_run_setup2(run, grid.data(), 1, 1, 0.01, 0), 1);
    EXPECT_EQ(begin_output2(run, &out, false), 1);
  }
  ~Flat() {
    std::free(out.triangles);
    std::free(out.normals);
  }
  double area() const {
    double s = 0;
    for (int32_t t = 0; t < out.count; ++t) {
      const double* p = out.triangles + 9 * t;
      s += std::fabs((p[3] - p[0]) * (p[7] - p[1]) - (p[4] - p[1]) * (p[6] - p[0])) / 2;
    }
    return s;
  }
};

// One polygon of free nodes at the given (u, v), in order.
struct Polygon {
  std::vector<GridNode2> nodes;
  PolygonSet2 set;
  explicit Polygon(const std::vector<std::array<double, 2>>& uv) : nodes(uv.size()) {
    set.polygons.resize(1);
    for (size_t k = 0; k < uv.size(); ++k) {
      nodes[k].u = uv[k][0];
      nodes[k].v = uv[k][1];
      set.polygons[0].push_back({static_cast<int32_t>(k + 1), &nodes[k], 0});
    }
    set.count = 1;
  }
};

TEST(CellSort, RowsWithinAMillionthShareTheFirstRowsU) {
  // u 5e-7 apart: one sweep position, ordered by v; 2e-6 apart: two.
  Polygon p({{0.3 + 5e-7, 0.2}, {0.3, 0.1}, {0.6, 0.5}, {0.6 + 2e-6, 0.1}});
  sort_pgs2(p.set);
  const CellPolygon2& rows = p.set.polygons[0];
  EXPECT_EQ(rows[0].node->u, rows[1].node->u);
  EXPECT_EQ(rows[0].node->v, 0.1);
  EXPECT_EQ(rows[1].node->v, 0.2);
  EXPECT_EQ(rows[2].node->v, 0.5);
  EXPECT_NE(rows[2].node->u, rows[3].node->u);
}

TEST(CellSweep, NearlyVerticalSidesAreOneSweepPosition) {
  // A square whose left and right sides lean by 5e-7: two triangles.
  Flat f;
  Polygon p({{0.2, 0.2}, {0.8, 0.2}, {0.8 + 5e-7, 0.8}, {0.2 - 5e-7, 0.8}});
  ASSERT_EQ(triangulate_cell_polygons2(f.run, p.set), 1);
  EXPECT_EQ(f.out.count, 2);
  EXPECT_NEAR(f.area(), 0.36, 1e-6);
}

TEST(CellSweep, CombWithVerticalRunsCoversItsArea) {
  Flat f;
  // A comb opening to high u: split and merge vertices, vertical edges.
  Polygon p({{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.3}, {0.4, 0.3}, {0.4, 0.5}, {0.9, 0.5}, {0.9, 0.7}, {0.1, 0.7}});
  ASSERT_EQ(triangulate_cell_polygons2(f.run, p.set), 1);
  EXPECT_EQ(f.out.count, 6);
  EXPECT_NEAR(f.area(), 0.8 * 0.6 - 0.5 * 0.2, 1e-12);
}

// The cell ll (0,0), ul (1,0), ur (1,1), lr (0,1) with ur outside, cut by a
// loop from a (1, 0.5) on the upper side to b (0.5, 1) on the right side
// (the kept part on its left), which runs on outside the cell.
struct CutCell {
  GridNode2 ll, ul, ur, lr, a, b, out_a, out_b;
  CutCell() {
    auto at = [](GridNode2& n, double u, double v, int32_t type) {
      n.u = u;
      n.v = v;
      n.type = type;
    };
    at(ll, 0, 0, kNodeInside2);
    at(ul, 1, 0, kNodeInside2);
    at(ur, 1, 1, kNodeOutside2);
    at(lr, 0, 1, kNodeInside2);
    at(a, 1, 0.5, kNodeCrossU2);
    at(b, 0.5, 1, kNodeCrossV2);
    at(out_a, 1.5, 0.5, kNodeTrimInner2);
    at(out_b, 0.5, 1.5, kNodeTrimInner2);
    // u-lines u = 0 and u = 1 (by v), v-lines v = 0 and v = 1 (by u).
    ll.v_next = &lr, lr.v_prev = &ll;
    ul.v_next = &a, a.v_prev = &ul, a.v_next = &ur, ur.v_prev = &a;
    ll.u_next = &ul, ul.u_prev = &ll;
    lr.u_next = &b, b.u_prev = &lr, b.u_next = &ur, ur.u_prev = &b;
    a.u_next = a.u_prev = &a;
    b.v_next = b.v_prev = &b;
    out_a.trim_next = &a, a.trim_prev = &out_a;
    a.trim_next = &b, b.trim_prev = &a;
    b.trim_next = &out_b, out_b.trim_prev = &b;
  }
};

TEST(CellGathering, LoopCuttingTheUpperRightCornerGivesOnePolygon) {
  Flat f;
  CutCell c;
  ASSERT_EQ(gather_cell_polygons2(f.run, &c.ll, &c.lr, &c.ur, &c.ul), 1);
  ASSERT_EQ(f.run.polygons.count, 1u);
  std::vector<const GridNode2*> order;
  for (const PolygonEntry2& e : f.run.polygons.polygons[0]) order.push_back(e.node);
  EXPECT_EQ(order, (std::vector<const GridNode2*>{&c.ll, &c.ul, &c.a, &c.b, &c.lr}));
  ASSERT_EQ(triangulate_cell_polygons2(f.run, f.run.polygons), 1);
  EXPECT_EQ(f.out.count, 3);
  EXPECT_NEAR(f.area(), 0.875, 1e-12);
}

TEST(CellGathering, ABrokenLoopCutsTheCellShortAndIsCounted) {
  Flat f;
  CutCell c;
  c.b.trim_next = nullptr;
  EXPECT_EQ(gather_cell_polygons2(f.run, &c.ll, &c.lr, &c.ur, &c.ul), 0);
  EXPECT_EQ(f.run.error, kErrPolygonGathering2);
  EXPECT_EQ(f.run.cells_cut_short, 1);
  ASSERT_EQ(triangulate_cell_polygons2(f.run, f.run.polygons), 1);
  EXPECT_EQ(f.out.count, 0);
}

}  // namespace triangulate_patchmesh_patchmesh_cells_test
