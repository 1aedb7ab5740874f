// Grids made in code for the grid tests: a run to hold the pools, cells of
// four nodes and four lines, grids joined from rows or columns of cells, and
// a check of the ring invariants.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "triangulate/vdamesh/grid_joins.h"
#include "triangulate/vdamesh/grid_nodes.h"
#include "triangulate/vdamesh/vdamesh_output.h"
#include "triangulate/vdamesh/vdamesh_subdivide.h"

namespace vdm_grid_test {

using namespace vdm;

inline constexpr double kSpacing = 2.220446049250313e-13;

// A run in progress with the usual tolerances; its pools go at the end.
class GridRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(vdamesh_run_begin(run), 1);
    run.parameter_spacing = kSpacing;
    run.parameter_tol = kSpacing / 10;
  }
  void TearDown() override {
    drain_node_pool();
    drain_list_pool();
    vdamesh_run_end(run);
  }
  VdameshRun run;
};

struct Grid {
  GridNode* first = nullptr;
  VertexList* u_lines = nullptr;
  VertexList* v_lines = nullptr;
};

inline GridNode* make_node(double u, double v, int32_t type = kNodeInside) {
  GridNode* n = nullptr;
  EXPECT_EQ(new_node(type, u, v, &n), 1);
  return n;
}

// One cell: corners (ulo,vlo), (ulo,vhi), (uhi,vhi), (uhi,vlo); u-lines at
// ulo and uhi, v-lines at vlo and vhi.
inline Grid make_cell(double ulo, double uhi, double vlo, double vhi, int32_t type = kNodeInside) {
  Grid g;
  EXPECT_EQ(new_grid_cell(type, ulo, uhi, vlo, vhi, &g.u_lines, &g.v_lines, &g.first), 1);
  return g;
}

// A band of cells: from lo to hi across, cut at the breaks along.
struct Band {
  double lo, hi;
  std::vector<double> breaks;
};

// Rows (bands in v, breaks in u) each joined left to right, then stacked;
// with columns set, columns (bands in u, breaks in v) joined bottom to top,
// then side by side.
inline Grid make_grid(const std::vector<Band>& bands, bool columns = false) {
  Grid grid;
  for (const Band& band : bands) {
    Grid piece;
    for (size_t i = 0; i + 1 < band.breaks.size(); ++i) {
      const double a = band.breaks[i], b = band.breaks[i + 1];
      Grid c = columns ? make_cell(band.lo, band.hi, a, b) : make_cell(a, b, band.lo, band.hi);
      if (!piece.first) {
        piece = c;
      } else if (columns) {
        EXPECT_EQ(merge_v_halves(piece.first, c.first, piece.u_lines, piece.v_lines, c.u_lines, c.v_lines), 1);
      } else {
        EXPECT_EQ(merge_u_halves(piece.first, c.first, piece.u_lines, piece.v_lines, c.u_lines, &c.v_lines), 1);
      }
    }
    if (!grid.first) {
      grid = piece;
    } else if (columns) {
      EXPECT_EQ(merge_u_halves(grid.first, piece.first, grid.u_lines, grid.v_lines, piece.u_lines,
                               &piece.v_lines),
                1);
    } else {
      EXPECT_EQ(merge_v_halves(grid.first, piece.first, grid.u_lines, grid.v_lines, piece.u_lines,
                               piece.v_lines),
                1);
    }
  }
  return grid;
}

// Links the nodes into a ring in the order given.
inline void link_ring(const std::vector<GridNode*>& nodes, GridNode* GridNode::*prev,
                      GridNode* GridNode::*next) {
  const size_t n = nodes.size();
  for (size_t i = 0; i < n; ++i) {
    nodes[i]->*next = nodes[(i + 1) % n];
    nodes[i]->*prev = nodes[(i + n - 1) % n];
  }
}

// The nodes of a ring from start, in order.
inline std::vector<GridNode*> ring_nodes(GridNode* start, GridNode* GridNode::*next) {
  std::vector<GridNode*> out;
  GridNode* n = start;
  do {
    out.push_back(n);
    n = n->*next;
  } while (n != start && out.size() < 1000);
  return out;
}

inline std::vector<double> ring_values(GridNode* start, double GridNode::*at, GridNode* GridNode::*next) {
  std::vector<double> out;
  for (GridNode* n : ring_nodes(start, next)) out.push_back(n->*at);
  return out;
}

// The u values of a v-line and the v values of a u-line, from start.
inline std::vector<double> u_values(GridNode* start) { return ring_values(start, &GridNode::u, &GridNode::u_next); }
inline std::vector<double> v_values(GridNode* start) { return ring_values(start, &GridNode::v, &GridNode::v_next); }

// Coordinates, low and high of the lines of a ring.
struct LineSpan {
  double coordinate, low, high;
  bool operator==(const LineSpan&) const = default;
};

inline std::vector<LineSpan> spans(VertexList* ring) {
  std::vector<LineSpan> out;
  VertexList* l = ring;
  do {
    out.push_back({l->coordinate, l->low, l->high});
    l = l->next;
  } while (l != ring && out.size() < 1000);
  return out;
}

// Every line of both rings: nodes ordered from first to last, wrapping, with
// consistent back links, on the line's coordinate, spanning low to high, the
// ends pointing back; lines in ring order; no pooled node anywhere.
inline void expect_valid(const Grid& g) {
  struct Role {
    VertexList* ring;
    double GridNode::*along;
    double GridNode::*across;
    GridNode* GridNode::*prev;
    GridNode* GridNode::*next;
    VertexList* GridNode::*end;
  };
  const Role roles[2] = {
      {g.u_lines, &GridNode::v, &GridNode::u, &GridNode::v_prev, &GridNode::v_next, &GridNode::u_line_end},
      {g.v_lines, &GridNode::u, &GridNode::v, &GridNode::u_prev, &GridNode::u_next, &GridNode::v_line_end}};
  for (const Role& r : roles) {
    VertexList* l = r.ring;
    ASSERT_NE(l, nullptr);
    int lines = 0;
    do {
      SCOPED_TRACE(::testing::Message() << "line at " << l->coordinate << " from " << l->low);
      ASSERT_EQ(l->next->prev, l);
      if (l->next != r.ring) {
        EXPECT_TRUE(l->coordinate < l->next->coordinate ||
                    (l->coordinate == l->next->coordinate && l->low < l->next->low));
      }
      EXPECT_EQ(l->first->*r.end, l);
      EXPECT_EQ(l->last->*r.end, l);
      EXPECT_EQ(l->first->*r.along, l->low);
      EXPECT_EQ(l->last->*r.along, l->high);
      EXPECT_EQ(l->first->*r.prev, l->last);
      EXPECT_EQ(l->last->*r.next, l->first);
      for (GridNode* n = l->first; n != l->last; n = n->*r.next) {
        EXPECT_NE(n->stamp, kStampPooled);
        EXPECT_EQ(n->*r.across, l->coordinate);
        ASSERT_LT(n->*r.along, (n->*r.next)->*r.along);
        EXPECT_EQ((n->*r.next)->*r.prev, n);
      }
      l = l->next;
      ASSERT_LT(++lines, 1000);
    } while (l != r.ring);
  }
}

}  // namespace vdm_grid_test
