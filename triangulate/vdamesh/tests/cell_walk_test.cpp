// The cell walk and the triangulation of untrimmed cells.
#include "triangulate/vdamesh/cell_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "triangulate/vdamesh/grid_nodes.h"
#include "triangulate/vdamesh/tests/grid_test_util.h"
#include "triangulate/vdamesh/vdamesh_output.h"
#include "util/tests/surface_shapes.h"
#include "util/utilmem.h"

namespace triangulate_vdamesh_cell_walk_test {

using namespace vdm;
using vdm_grid_test::Grid;
using vdm_grid_test::make_cell;
using vdm_grid_test::make_grid;
using vdm_grid_test::make_node;

// A triangle back in the run's (u, v) plane: the plane surface has x = run
// v, y = run u.
struct UvTriangle {
  double u[3], v[3];
  // Twice the signed area: negative for clockwise corners.
  double twice_area() const { return (u[1] - u[0]) * (v[2] - v[0]) - (v[1] - v[0]) * (u[2] - u[0]); }
};

class CellWalk : public vdm_grid_test::GridRun {
 protected:
  void SetUp() override {
    GridRun::SetUp();
    surface_shapes::plane(shape, 4, 4, 1.0, 1.0);
  }
  void TearDown() override {
    mm_free(out.items);
    GridRun::TearDown();
  }
  std::vector<UvTriangle> triangles() const {
    std::vector<UvTriangle> t;
    for (size_t i = 0; i < out.count; ++i) {
      UvTriangle x;
      for (int k = 0; k < 3; ++k) {
        x.u[k] = out.items[i].p[3 * k + 1];
        x.v[k] = out.items[i].p[3 * k];
      }
      t.push_back(x);
    }
    return t;
  }
  // Every triangle clockwise and not flat; their area.
  double clockwise_area() const {
    double area = 0;
    for (const UvTriangle& t : triangles()) {
      EXPECT_LT(t.twice_area(), -1e-12) << "clockwise and not flat";
      area -= t.twice_area() / 2;
    }
    return area;
  }
  // The distinct corners (evaluation may move them by a rounding step).
  std::vector<std::pair<double, double>> corners_used() const {
    std::vector<std::pair<double, double>> s;
    for (const UvTriangle& t : triangles())
      for (int k = 0; k < 3; ++k) {
        const bool seen = std::any_of(s.begin(), s.end(), [&](const std::pair<double, double>& p) {
          return std::fabs(p.first - t.u[k]) < 1e-12 && std::fabs(p.second - t.v[k]) < 1e-12;
        });
        if (!seen) s.push_back({t.u[k], t.v[k]});
      }
    return s;
  }
  int counts[2] = {4, 4};
  surface_shapes::Shape shape;
  TriangleArray out;
};

// The corners of a lone cell made by make_cell.
CellCorners corners_of(const Grid& g) {
  CellCorners c;
  c.bl = g.first;
  c.br = g.first->u_next;
  c.tl = g.first->v_next;
  c.tr = c.tl->u_next;
  return c;
}

TEST_F(CellWalk, PlainCellSplitsAlongBottomRightTopLeft) {
  Grid g = make_cell(0, 1, 0, 2);
  const CellCorners c = corners_of(g);
  ASSERT_EQ(triangulate_cell_sides(run, c, shape.surface, counts, out, nullptr), 1);
  const std::vector<UvTriangle> t = triangles();
  ASSERT_EQ(t.size(), 2u);
  // (BR, BL, TL) and (TR, BR, TL).
  const double want[2][6] = {{1, 0, 0, 0, 0, 2}, {1, 2, 1, 0, 0, 2}};
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 3; ++k) {
      EXPECT_DOUBLE_EQ(t[i].u[k], want[i][2 * k]) << i << " " << k;
      EXPECT_DOUBLE_EQ(t[i].v[k], want[i][2 * k + 1]) << i << " " << k;
    }
  EXPECT_NEAR(clockwise_area(), 2.0, 1e-12);
}

struct SideCase {
  int bottom, left, right, top;
};

// Extra nodes on every side of the cell [0, 1] x [0, 1], as link_node puts
// them (their crossing lines do not go on into the cell); returns every node
// of the sides.
std::vector<std::pair<double, double>> add_side_nodes(const CellCorners& c, const SideCase& s) {
  std::vector<std::pair<double, double>> all = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const auto spread = [](int n, int k) { return static_cast<double>(k) / (n + 1); };
  // Bottom and top: each new node left of the one put before it.
  for (int side = 0; side < 2; ++side) {
    const int n = side == 0 ? s.bottom : s.top;
    GridNode* place = side == 0 ? c.br : c.tr;
    const double v = side == 0 ? 0 : 1;
    for (int k = n; k >= 1; --k) {
      GridNode* node = make_node(spread(n, k), v);
      link_node(0, node, place);
      place = node;
      all.push_back({node->u, v});
    }
  }
  for (int side = 0; side < 2; ++side) {
    const int n = side == 0 ? s.left : s.right;
    GridNode* place = side == 0 ? c.tl : c.tr;
    const double u = side == 0 ? 0 : 1;
    for (int k = n; k >= 1; --k) {
      GridNode* node = make_node(u, spread(n, k));
      link_node(kLinkULine, node, place);
      place = node;
      all.push_back({u, node->v});
    }
  }
  return all;
}

TEST_F(CellWalk, EverySideNodeIsACorner) {
  const SideCase cases[] = {{3, 1, 1, 0}, {0, 1, 1, 3}, {1, 3, 0, 0}, {0, 0, 2, 1}, {2, 0, 0, 2},
                            {1, 1, 1, 1}, {0, 2, 3, 1}, {4, 0, 1, 0}, {0, 0, 0, 1}, {0, 1, 0, 0}};
  for (const SideCase& s : cases) {
    SCOPED_TRACE(::testing::Message() << "bottom " << s.bottom << " left " << s.left << " right " << s.right
                                      << " top " << s.top);
    out.count = 0;
    Grid g = make_cell(0, 1, 0, 1);
    CellCorners c = corners_of(g);
    const std::vector<std::pair<double, double>> nodes = add_side_nodes(c, s);

    // The scan of the column finds the corners and the counts.
    GridNode* right = c.br;
    GridNode* left = right->u_prev;
    CellCorners found;
    bool end = false, trimmed = false;
    scan_cell_u(&left, &right, &found, &end, &trimmed);
    EXPECT_EQ(found.bl, c.bl);
    EXPECT_EQ(found.br, c.br);
    EXPECT_EQ(found.tr, c.tr);
    EXPECT_EQ(found.tl, c.tl);
    EXPECT_EQ(found.bottom, s.bottom);
    EXPECT_EQ(found.left, s.left);
    EXPECT_EQ(found.right, s.right);
    EXPECT_EQ(found.top, s.top);
    EXPECT_TRUE(end);
    EXPECT_FALSE(trimmed);

    ASSERT_EQ(triangulate_cell_sides(run, found, shape.surface, counts, out, nullptr), 1);
    EXPECT_EQ(out.count, nodes.size() - 2) << "a fan of every boundary node";
    EXPECT_NEAR(clockwise_area(), 1.0, 1e-12);
    const std::vector<std::pair<double, double>> used = corners_used();
    EXPECT_EQ(used.size(), nodes.size());
    for (const auto& n : nodes) {
      const bool found_node = std::any_of(used.begin(), used.end(), [&](const std::pair<double, double>& p) {
        return std::fabs(p.first - n.first) < 1e-12 && std::fabs(p.second - n.second) < 1e-12;
      });
      EXPECT_TRUE(found_node) << n.first << " " << n.second;
    }
  }
}

// The walk over a grid: (triangles, area) of the cells it triangulates.
TEST_F(CellWalk, ShorterRightLineEndsItsColumn) {
  // The line u = 1 ends at v = 1 below the wide cell [0, 2] x [1, 2].
  Grid g = make_grid({{0, 1, {0, 1, 2}}, {1, 2, {0, 2}}});
  vdm_grid_test::expect_valid(g);
  using Span = vdm_grid_test::LineSpan;
  ASSERT_EQ(vdm_grid_test::spans(g.u_lines), (std::vector<Span>{{0, 0, 2}, {1, 0, 1}, {2, 0, 2}}));
  ASSERT_EQ(triangulate_cells(run, shape.surface, counts, nullptr, nullptr, g.u_lines, g.v_lines, out, nullptr), 1);
  // Two for each small cell, three for the wide one with its bottom node.
  EXPECT_EQ(out.count, 7u);
  EXPECT_NEAR(clockwise_area(), 4.0, 1e-12) << "every cell once";
  vdm_grid_test::expect_valid(g);
}

TEST_F(CellWalk, OutsideCornerGivesNothing) {
  Grid g = make_grid({{0, 1, {0, 1, 2}}, {1, 2, {0, 1, 2}}});
  g.first->type = kNodeOutside;  // (0, 0)
  ASSERT_EQ(triangulate_cells(run, shape.surface, counts, nullptr, nullptr, g.u_lines, g.v_lines, out, nullptr), 1);
  EXPECT_EQ(out.count, 6u);
  EXPECT_NEAR(clockwise_area(), 3.0, 1e-12);
  for (const UvTriangle& t : triangles())
    EXPECT_FALSE(std::max({t.u[0], t.u[1], t.u[2]}) <= 1 && std::max({t.v[0], t.v[1], t.v[2]}) <= 1);
}

TEST_F(CellWalk, NoLinesNoTriangles) {
  EXPECT_EQ(triangulate_cells(run, shape.surface, counts, nullptr, nullptr, nullptr, nullptr, out, nullptr), 1);
  EXPECT_EQ(out.count, 0u);
}

}  // namespace triangulate_vdamesh_cell_walk_test
