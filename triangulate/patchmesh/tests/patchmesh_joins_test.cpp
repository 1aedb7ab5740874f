#include "triangulate/patchmesh/patchmesh_joins.h"

#include <gtest/gtest.h>

#include <vector>

#include "triangulate/patchmesh/patchmesh_grid.h"
#include "triangulate/patchmesh/patchmesh_subdivide.h"
#include "triangulate/patchmesh/tests/patch_grid_fixture.h"

namespace triangulate_patchmesh_patchmesh_joins_test {

using namespace pmesh;
using patch_grid_test::coordinates;
using patch_grid_test::u_values;

using Values = std::vector<double>;

// Cells [a, b] x [vlo, vhi] for consecutive breaks in u, joined across u.
SubGrid2 band(GridPool2& pool, const Values& breaks, double vlo, double vhi) {
  const double net[48] = {};
  SubGrid2 g;
  for (size_t k = 0; k + 1 < breaks.size(); ++k) {
    SubGrid2 cell;
    EXPECT_EQ(make_leaf_cell2(pool, net, kNodeInside2, breaks[k], breaks[k + 1], vlo, vhi, &cell), 1);
    if (k == 0)
      g = cell;
    else
      EXPECT_EQ(merge_u_halves2(pool, g, cell), 1);
  }
  return g;
}

// The span of every u-line: coordinate, low, high.
std::vector<Values> u_spans(const SubGrid2& g) {
  std::vector<Values> out;
  VertexList2* l = g.u_lines;
  do {
    out.push_back({l->coordinate, l->low, l->high});
    l = l->next;
  } while (l != g.u_lines);
  return out;
}

TEST(PatchJoins, HalvesJoinedAcrossV) {
  struct Case {
    const char* what;
    Values low, high;     // breaks in u of the two halves
    Values joined;        // u values of the joined boundary line
    std::vector<Values> u_lines;
  } cases[] = {
      {"same nodes", {0, 0.5, 1}, {0, 0.5, 1}, {0, 0.5, 1}, {{0, 0, 1}, {0.5, 0, 1}, {1, 0, 1}}},
      {"low half finer", {0, 0.5, 1}, {0, 1}, {0, 0.5, 1}, {{0, 0, 1}, {0.5, 0, 0.5}, {1, 0, 1}}},
      {"high half finer", {0, 1}, {0, 0.25, 1}, {0, 0.25, 1}, {{0, 0, 1}, {0.25, 0.5, 1}, {1, 0, 1}}},
      {"finer in turn", {0, 0.25, 0.5, 1}, {0, 0.5, 0.75, 1}, {0, 0.25, 0.5, 0.75, 1},
       {{0, 0, 1}, {0.25, 0, 0.5}, {0.5, 0, 1}, {0.75, 0.5, 1}, {1, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GridPool2 pool;
    SubGrid2 low = band(pool, c.low, 0, 0.5);
    SubGrid2 high = band(pool, c.high, 0.5, 1);
    ASSERT_EQ(merge_v_halves2(pool, low, high), 1);
    EXPECT_EQ(coordinates(low.v_lines), (Values{0, 0.5, 1}));
    EXPECT_EQ(u_values(low.v_lines->next), c.joined);
    EXPECT_EQ(u_spans(low), c.u_lines);
    drain_node_pool2(pool);
    drain_list_pool2(pool);
  }
}

TEST(PatchJoins, MissingReferenceChangesNothing) {
  GridPool2 pool;
  SubGrid2 a = band(pool, {0, 1}, 0, 0.5);
  SubGrid2 none;
  EXPECT_EQ(merge_v_halves2(pool, a, none), 0);
  EXPECT_EQ(merge_u_halves2(pool, a, none), 0);
  EXPECT_EQ(coordinates(a.u_lines), (Values{0, 1}));
  int32_t error = 0;
  EXPECT_EQ(align_v_boundaries2(pool, none, &error), 0);
}

}  // namespace triangulate_patchmesh_patchmesh_joins_test
