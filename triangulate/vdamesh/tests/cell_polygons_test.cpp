#include "triangulate/vdamesh/cell_polygons.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "triangulate/vdamesh/polygon_sort.h"
#include "triangulate/vdamesh/tests/grid_test_util.h"

namespace triangulate_vdamesh_cell_polygons_test {

using namespace vdm;
using vdm_grid_test::GridRun;
using vdm_grid_test::make_node;

// Links the sides of a cell: bottom and top from left to right, left and
// right from bottom to top, each starting and ending at its corners.
void link_cell(const std::vector<GridNode*>& bottom, const std::vector<GridNode*>& right,
               const std::vector<GridNode*>& top, const std::vector<GridNode*>& left) {
  auto chain = [](const std::vector<GridNode*>& side, GridNode* GridNode::*prev, GridNode* GridNode::*next) {
    for (size_t i = 0; i + 1 < side.size(); ++i) {
      side[i]->*next = side[i + 1];
      side[i + 1]->*prev = side[i];
    }
  };
  chain(bottom, &GridNode::u_prev, &GridNode::u_next);
  chain(top, &GridNode::u_prev, &GridNode::u_next);
  chain(right, &GridNode::v_prev, &GridNode::v_next);
  chain(left, &GridNode::v_prev, &GridNode::v_next);
}

// Links the nodes as a stretch of a trim ring, in order.
void link_trim(const std::vector<GridNode*>& nodes) {
  for (size_t i = 0; i + 1 < nodes.size(); ++i) {
    nodes[i]->trim_next = nodes[i + 1];
    nodes[i + 1]->trim_prev = nodes[i];
  }
}

std::vector<GridNode*> nodes_of(const PolygonSet& set, size_t p) {
  std::vector<GridNode*> out;
  for (const PolygonEntry& e : set.polygons[p]) out.push_back(e.node);
  return out;
}

class Gathering : public GridRun {
 protected:
  void SetUp() override {
    GridRun::SetUp();
    run.parameter_tol = 1e-9;
  }
  // The unit cell's corners of the given types.
  void corners(int32_t bl_type, int32_t br_type, int32_t tr_type, int32_t tl_type) {
    bl = make_node(0, 0, bl_type);
    br = make_node(1, 0, br_type);
    tr = make_node(1, 1, tr_type);
    tl = make_node(0, 1, tl_type);
  }
  GridNode *bl = nullptr, *br = nullptr, *tr = nullptr, *tl = nullptr;
  PolygonSet set;
};

TEST_F(Gathering, RingFromBottomToRightKeepsTheLowerRightPiece) {
  corners(kNodeOutside, kNodeInside, kNodeOutside, kNodeOutside);
  GridNode* x = make_node(0.5, 0, kNodeCrossV);
  GridNode* y = make_node(1, 0.5, kNodeCrossU);
  GridNode* z = make_node(0.8, 0.2, kNodeTrimInner);
  GridNode* below = make_node(0.4, -0.5, kNodeTrimInner);
  GridNode* beyond = make_node(1.5, 0.6, kNodeTrimInner);
  link_cell({bl, x, br}, {br, y, tr}, {tl, tr}, {bl, tl});
  link_trim({beyond, y, z, x, below});
  gather_cell_polygons(bl, tl, tr, br, set);
  ASSERT_EQ(set.count, 1u);
  EXPECT_EQ(nodes_of(set, 0), (std::vector<GridNode*>{x, br, y, z}));
  for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(set.polygons[0][static_cast<size_t>(k)].number, k + 1);
  EXPECT_EQ(run.error, 0);
}

TEST_F(Gathering, RingAlongASideGivesOnePolygon) {
  corners(kNodeInside, kNodeInside, kNodeInside, kNodeInside);
  GridNode* a = make_node(0.3, 0, kNodeTrimOnLine);
  GridNode* b = make_node(0.6, 0, kNodeTrimOnLine);
  GridNode* from = make_node(0.3, -0.5, kNodeTrimInner);
  GridNode* to = make_node(0.6, -0.5, kNodeTrimInner);
  link_cell({bl, a, b, br}, {br, tr}, {tl, tr}, {bl, tl});
  link_trim({from, a, b, to});
  gather_cell_polygons(bl, tl, tr, br, set);
  ASSERT_EQ(set.count, 1u);
  EXPECT_EQ(nodes_of(set, 0), (std::vector<GridNode*>{bl, a, b, br, tr, tl}));
  EXPECT_EQ(run.error, 0);
}

TEST_F(Gathering, FoldBackLosesItsMiddleNode) {
  corners(kNodeInside, kNodeOutside, kNodeInside, kNodeInside);
  GridNode* x = make_node(0.5, 0, kNodeCrossV);
  GridNode* z1 = make_node(0.5, 0.6, kNodeTrimInner);
  GridNode* z2 = make_node(0.5, 0.3, kNodeTrimInner);
  GridNode* y = make_node(1, 0.3, kNodeCrossU);
  GridNode* below = make_node(0.5, -0.5, kNodeTrimInner);
  GridNode* beyond = make_node(1.5, 0.3, kNodeTrimInner);
  link_cell({bl, x, br}, {br, y, tr}, {tl, tr}, {bl, tl});
  link_trim({below, x, z1, z2, y, beyond});
  gather_cell_polygons(bl, tl, tr, br, set);
  ASSERT_EQ(set.count, 1u);
  EXPECT_EQ(nodes_of(set, 0), (std::vector<GridNode*>{bl, x, z2, y, tr, tl}));
  EXPECT_EQ(run.error, 0);
}

TEST_F(Gathering, TrimNodeOffTheSidesFailsOnlyItsPolygon) {
  corners(kNodeInside, kNodeOutside, kNodeInside, kNodeOutside);
  // A ring entering at the bottom reaches a line node inside the cell whose
  // next point is outside.
  GridNode* x1 = make_node(0.2, 0, kNodeCrossV);
  GridNode* w = make_node(0.2, 0.5, kNodeTrimOnLine);
  link_trim({make_node(0.2, -0.5, kNodeTrimInner), x1, w, make_node(-0.5, 0.5, kNodeTrimInner)});
  // A second ring cuts off the top right corner.
  GridNode* t2 = make_node(0.7, 1, kNodeCrossV);
  GridNode* y2 = make_node(1, 0.7, kNodeCrossU);
  link_trim({make_node(0.7, 1.5, kNodeTrimInner), t2, y2, make_node(1.5, 0.7, kNodeTrimInner)});
  link_cell({bl, x1, br}, {br, y2, tr}, {tl, t2, tr}, {bl, tl});
  gather_cell_polygons(bl, tl, tr, br, set);
  EXPECT_EQ(run.error, kErrPolygonGathering);
  ASSERT_EQ(set.count, 2u);
  EXPECT_EQ(set.polygons[0].size(), 1u) << "the broken polygon stays, too small to sweep";
  EXPECT_EQ(nodes_of(set, 1), (std::vector<GridNode*>{y2, tr, t2}));
}

TEST_F(Gathering, RingTurningAtACornerWithNoInsideNeighbourKeepsIt) {
  // Every corner is a ring node: the outer ring runs down the left side and
  // along the top, a hole's ring comes up to BR from below and turns right.
  corners(kNodeCrossBoth, kNodeCrossBoth, kNodeCrossBoth, kNodeCrossBoth);
  link_cell({bl, br}, {br, tr}, {tl, tr}, {bl, tl});
  link_trim({make_node(2, 1), tr, tl, bl, make_node(0, -1, kNodeCrossBoth)});
  GridNode* below = make_node(1, -1, kNodeCrossBoth);
  GridNode* right = make_node(2, 0, kNodeCrossBoth);
  link_trim({below, br, right});
  br->v_prev = below;
  br->u_next = right;
  gather_cell_polygons(bl, tl, tr, br, set);
  ASSERT_EQ(set.count, 1u);
  EXPECT_EQ(nodes_of(set, 0), (std::vector<GridNode*>{bl, br, tr, tl}));
  EXPECT_EQ(run.error, 0);
  // Turning the other way (kept region away from the cell) leaves it out.
  link_trim({right, br, below});
  below->trim_next = nullptr;
  right->trim_prev = nullptr;
  gather_cell_polygons(bl, tl, tr, br, set);
  ASSERT_EQ(set.count, 1u);
  EXPECT_EQ(nodes_of(set, 0), (std::vector<GridNode*>{bl, tr, tl}));
}

TEST_F(Gathering, CellOfManyNodesIsGatheredWhole) {
  corners(kNodeInside, kNodeInside, kNodeInside, kNodeInside);
  const size_t n = 6000;
  std::vector<GridNode*> bottom{bl};
  for (size_t i = 1; i <= n; ++i) bottom.push_back(make_node(static_cast<double>(i) / (n + 1), 0));
  bottom.push_back(br);
  link_cell(bottom, {br, tr}, {tl, tr}, {bl, tl});
  gather_cell_polygons(bl, tl, tr, br, set);
  ASSERT_EQ(set.count, 1u);
  ASSERT_EQ(set.polygons[0].size(), n + 4);
  EXPECT_EQ(set.polygons[0].back().node, tl);
  EXPECT_EQ(set.polygons[0].back().number, static_cast<int32_t>(n + 4));
}

TEST_F(Gathering, NodeTakenThousandsOfGatheringsAgoIsFree) {
  corners(kNodeInside, kNodeInside, kNodeInside, kNodeInside);
  link_cell({bl, br}, {br, tr}, {tl, tr}, {bl, tl});
  GridNode* c[4] = {make_node(2, 0), make_node(3, 0), make_node(3, 1), make_node(2, 1)};
  link_cell({c[0], c[1]}, {c[1], c[2]}, {c[3], c[2]}, {c[0], c[3]});
  gather_cell_polygons(bl, tl, tr, br, set);
  for (int i = 0; i < 5000; ++i) gather_cell_polygons(c[0], c[3], c[2], c[1], set);
  gather_cell_polygons(bl, tl, tr, br, set);
  ASSERT_EQ(set.count, 1u);
  EXPECT_EQ(nodes_of(set, 0), (std::vector<GridNode*>{bl, br, tr, tl}));
}

TEST_F(Gathering, SetIsReusedFromCellToCell) {
  corners(kNodeInside, kNodeInside, kNodeInside, kNodeInside);
  link_cell({bl, br}, {br, tr}, {tl, tr}, {bl, tl});
  set.polygons.resize(3);
  set.polygons[1].resize(7);
  set.count = 3;
  gather_cell_polygons(bl, tl, tr, br, set);
  EXPECT_EQ(set.count, 1u);
  EXPECT_EQ(set.polygons[0].size(), 4u);
}

TEST(CollinearNodes, Kinds) {
  struct Case {
    double n[2], two[2], one[2];
    int result, kind;
  } cases[] = {
      {{0.2, 0}, {0.2, 0}, {0.6, 0}, 1, kFoldBack},
      {{0.4, 0}, {0.2, 0}, {0.6, 0}, 1, kFoldMiddle},     // turns back on one v
      {{0.6, 0}, {0.2, 0}, {0.4, 0}, 0, 0},               // straight on
      {{0.5, 0.3}, {0.5, 0}, {0.5, 0.6}, 1, kFoldMiddle}, // on one u
      {{0.5, 0.3}, {0.5, 0}, {0.5, 0.3 + 1e-17}, 1, kFoldMiddle},
      {{0.5, 0.3}, {0.1, 0}, {0.5, 0.6}, 0, 0},
  };
  for (const Case& c : cases) {
    GridNode n, two, one;
    n.u = c.n[0], n.v = c.n[1];
    two.u = c.two[0], two.v = c.two[1];
    one.u = c.one[0], one.v = c.one[1];
    int kind = 0;
    EXPECT_EQ(collinear_nodes(&n, &two, &kind, &one), c.result) << c.n[0] << " " << c.n[1];
    EXPECT_EQ(kind, c.kind) << c.n[0] << " " << c.n[1];
  }
}

// ---- sorting ------------------------------------------------------------------

struct Rows {
  std::vector<GridNode> nodes;
  PolygonSet set;
  explicit Rows(const std::vector<std::pair<double, double>>& uv) : nodes(uv.size()) {
    set.polygons.resize(1);
    set.count = 1;
    for (size_t i = 0; i < uv.size(); ++i) {
      nodes[i].u = uv[i].first;
      nodes[i].v = uv[i].second;
      set.polygons[0].push_back({static_cast<int32_t>(i + 1), &nodes[i], static_cast<int32_t>(100 + i)});
    }
  }
  std::vector<int32_t> numbers() const {
    std::vector<int32_t> out;
    for (const PolygonEntry& e : set.polygons[0]) out.push_back(e.number);
    return out;
  }
};

TEST(PolygonSort, NearlyEqualUFormOneRunSnappedAndOrderedByV) {
  Rows r({{0.7, 0}, {0.5 + 1e-15, 0.1}, {0.2, 5}, {0.5, 0.9}});
  sort_pgs(r.set);
  EXPECT_EQ(r.numbers(), (std::vector<int32_t>{3, 2, 4, 1}));
  EXPECT_EQ(r.nodes[1].u, 0.5) << "snapped in the node itself";
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(r.set.polygons[0][i].rank, static_cast<int32_t>(100 + i)) << "ranks stay";
}

TEST(PolygonSort, LongRunSortedByVAndPairWithEqualVKeptAsSorted) {
  Rows r({{1, 3}, {1, 1}, {0, 0}, {1, 2}, {2, 4}, {2, 4}});
  sort_pgs(r.set);
  const std::vector<int32_t> got = r.numbers();
  EXPECT_EQ(std::vector<int32_t>(got.begin(), got.begin() + 4), (std::vector<int32_t>{3, 2, 4, 1}));
  Rows again({{1, 3}, {1, 1}, {0, 0}, {1, 2}, {2, 4}, {2, 4}});
  heap_sort_rows(6, offsetof(GridNode, u), sizeof(GridNode), kSortKeyDouble, again.set.polygons[0].data());
  const std::vector<int32_t> by_u = again.numbers();
  EXPECT_EQ(std::vector<int32_t>(got.begin() + 4, got.end()), std::vector<int32_t>(by_u.begin() + 4, by_u.end()))
      << "the pair with equal v keeps the order the u sort left";
}

TEST(PolygonSort, HeapSortOfEachKeyType) {
  struct Keyed {
    int32_t i;
    float f;
    double d;
  };
  std::vector<Keyed> records = {{3, 0.5f, -1}, {-2, 0.25f, 7}, {9, -1.f, 2}, {0, 8.f, 0.5}};
  auto rows_of = [&] {
    std::vector<PolygonEntry> rows;
    for (size_t i = 0; i < records.size(); ++i)
      rows.push_back({static_cast<int32_t>(i + 1), reinterpret_cast<GridNode*>(&records[i]), 0});
    return rows;
  };
  auto order = [](const std::vector<PolygonEntry>& rows) {
    std::vector<int32_t> out;
    for (const PolygonEntry& e : rows) out.push_back(e.number);
    return out;
  };
  auto rows = rows_of();
  heap_sort_rows(4, offsetof(Keyed, i), sizeof(Keyed), kSortKeyInt, rows.data());
  EXPECT_EQ(order(rows), (std::vector<int32_t>{2, 4, 1, 3}));
  rows = rows_of();
  heap_sort_rows(4, offsetof(Keyed, f), sizeof(Keyed), kSortKeyFloat, rows.data());
  EXPECT_EQ(order(rows), (std::vector<int32_t>{3, 2, 1, 4}));
  rows = rows_of();
  heap_sort_rows(4, offsetof(Keyed, d), sizeof(Keyed), kSortKeyDouble, rows.data());
  EXPECT_EQ(order(rows), (std::vector<int32_t>{1, 4, 3, 2}));
  rows = rows_of();
  heap_sort_rows(4, offsetof(Keyed, d), sizeof(Keyed), 7, rows.data());
  EXPECT_EQ(order(rows), (std::vector<int32_t>{1, 2, 3, 4})) << "another key type sorts nothing";
}

TEST(PolygonSort, OneRowIsLeftAlone) {
  Rows r({{0.3, 0.1}});
  sort_pgs(r.set);
  EXPECT_EQ(r.numbers(), (std::vector<int32_t>{1}));
  EXPECT_EQ(r.nodes[0].u, 0.3);
}

}  // namespace triangulate_vdamesh_cell_polygons_test
