// Grid operations that rebuild rows and columns in a record tree, spread
// coinciding control points, and refuse records that are no grid of rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/grid.h"
#include "core/point_chain.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tests/file_test_util.h"
#include "core/tests/record_fixture.h"
#include "surfaces/bspline_basis.h"
#include "surfaces/bspline_interpolation.h"
#include "surfaces/bspline_to_bezier.h"
#include "surfaces/tests/grid_fixture.h"

namespace surfaces_grid_operations_test {

namespace {

class GridOperations : public FileTest {
 protected:
  GridOperations() : FileTest("grid_operations_test", {83}) {}
  void SetUp() override {
    FileTest::SetUp();
    init_bspline_basis_tables();
  }
  void TearDown() override {
    bspline_basis_tables_reset();
    FileTest::TearDown();
  }
};

// A ROOT list of the records with room to grow behind it.
Words tree_of(const std::vector<Words>& kids, std::size_t room = 2000) {
  Words t = node_list(ROOT, 99, kids);
  t.resize(t.size() + room, 0);
  return t;
}

float at(const int32_t* chain, int dim, int k, int d) { return word_float(chain_point(chain, dim, k)[d]); }

}  // namespace

TEST_F(GridOperations, RefinedRowsKeepTheirCurveAndTheirPlace) {
  // 3 rows of 5 open B-spline points; a polyline follows the grid.
  const Words grid = grid_surface(BSP_CTRL3, 3, 5, [](int r, int c, float p[3]) {
    p[0] = float(c), p[1] = float(r), p[2] = float((c * c) % 4);
  });
  const Words after = point_list(POLYL3, PDATA, 12, {7, 7, 7, 8, 8, 8});
  Words tree = tree_of({grid, after});
  int32_t* g = tree.data() + rec_headlen(tree.data());
  ASSERT_EQ(refine_grid_rows(g, tree.data()), 1);
  EXPECT_EQ(grid_row_count(g), 3);
  EXPECT_EQ(grid_row_length(g), 7);  // 2 * 5 - 3
  EXPECT_EQ(rec_listtype(grid_row(g, 1)), BSP_CTRL3);
  EXPECT_EQ(rec_datalen(tree.data()), rec_totlen(g) + rec_totlen(after.data()));
  EXPECT_TRUE(std::equal(after.begin(), after.end(), rec_end(g)));
  // The rebuilt (clamped) row starts where the old curve started.
  for (int r = 1; r <= 3; ++r) {
    const int32_t* old = grid_row(grid.data(), r);
    for (int d = 0; d < 3; ++d)
      EXPECT_NEAR(at(grid_row(g, r), 3, 1, d), (at(old, 3, 1, d) + 4 * at(old, 3, 2, d) + at(old, 3, 3, d)) / 6, 1e-4);
  }

  // A list of 2D rows is refused with the message, the tree unchanged.
  Words flat = tree_of({node_list(SURFACE, 99, {point_list(BSP_CTRL2, CONTROL, 12, {0, 0, 1, 1, 2, 2, 3, 3})})});
  const Words before = flat;
  EXPECT_EQ(refine_grid_rows(flat.data() + rec_headlen(flat.data()), flat.data()), 0);
  EXPECT_EQ(flat, before);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"M83"});
}

TEST_F(GridOperations, ColumnsOfA2dGridBecomeCurvesAfterTheSibling) {
  // 4 rows of 3 points (c, r * r).
  std::vector<Words> rows;
  for (int r = 1; r <= 4; ++r) {
    std::vector<float> xs;
    for (int c = 1; c <= 3; ++c) xs.insert(xs.end(), {float(c), float(r * r)});
    rows.push_back(point_list(BSP_CTRL2, CONTROL, 12, xs));
  }
  const Words grid = node_list(SURFACE, 99, rows);
  const Words other = point_list(POLYL3, PDATA, 12, {1, 2, 3});
  for (bool clamped : {false, true}) {
    Words tree = tree_of({grid, other});
    int32_t* g = tree.data() + rec_headlen(tree.data());
    ASSERT_EQ(interpolate_grid_columns_2d(g, tree.data(), g, clamped), 1);
    const int32_t* list = rec_end(g);
    EXPECT_EQ(rec_listtype(list), NODE);
    EXPECT_EQ(rec_subtype(list), SURFACE);
    EXPECT_TRUE(std::equal(other.begin(), other.end(), rec_end(list)));
    int column = 0;
    rec_for_each_child(list, [&](const int32_t* c) {
      ++column;
      EXPECT_EQ(rec_listtype(c), BSP_CURV2);
      if (clamped) {
        // Points 3 and 2 go: 2 data points, open, clamped: 6 control points.
        EXPECT_EQ(chain_point_count(c, 2), 6);
      } else {
        // One extrapolated point each end, clamping taken off: 6 points
        // whose knot points 2..5 are the column's points.
        EXPECT_EQ(chain_point_count(c, 2), 6);
        for (int r = 1; r <= 4; ++r) {
          EXPECT_NEAR((at(c, 2, r, 0) + 4 * at(c, 2, r + 1, 0) + at(c, 2, r + 2, 0)) / 6, column, 0.01);
          EXPECT_NEAR((at(c, 2, r, 1) + 4 * at(c, 2, r + 1, 1) + at(c, 2, r + 2, 1)) / 6, r * r, 0.01);
        }
      }
      return true;
    });
    EXPECT_EQ(column, 3);
  }
  Words tree = tree_of({grid_surface(BSP_CTRL3, 4, 4, [](int r, int c, float p[3]) {
    p[0] = float(c), p[1] = float(r), p[2] = 0;
  })});
  int32_t* g = tree.data() + rec_headlen(tree.data());
  EXPECT_EQ(interpolate_grid_columns_2d(g, tree.data(), g, false), 0);
  // Rows of different lengths are no grid either.
  Words ragged = tree_of({node_list(SURFACE, 99, {point_list(BSP_CTRL2, CONTROL, 12, {0, 0, 1, 1}),
                                                  point_list(BSP_CTRL2, CONTROL, 12, {0, 1, 1, 2, 2, 3})})});
  g = ragged.data() + rec_headlen(ragged.data());
  EXPECT_EQ(interpolate_grid_columns_2d(g, ragged.data(), g, false), 0);
  EXPECT_EQ(g_boxes, (std::vector<std::string>{"M83", "M83"}));
}

TEST_F(GridOperations, TripledControlPointsMoveApart) {
  // Rows whose y is clamped to 3 from below (rows 1-3 coincide) or from
  // above (rows 3-5 coincide); x runs along the rows, so the second pass,
  // along the rows, finds nothing to move.
  const struct {
    const char* what;
    float (*y)(int r);
    float want[5];
  } cases[] = {
      {"first three rows", [](int r) { return float(std::max(r, 3)); }, {2.99f, 3, 3.01f, 4, 5}},
      {"last three rows", [](int r) { return float(std::min(r, 3)); }, {1, 2, 2.99f, 3, 3.01f}},
  };
  for (const auto& c : cases) {
    Words g = grid_surface(BSP_CTRL3, 5, 4, [&](int r, int col, float p[3]) {
      p[0] = float(col), p[1] = c.y(r), p[2] = 0;
    });
    ASSERT_EQ(spread_tripled_control_points(g.data()), 1) << c.what;
    for (int r = 1; r <= 5; ++r)
      for (int col = 1; col <= 4; ++col) {
        EXPECT_NEAR(at(grid_row(g.data(), r), 3, col, 1), c.want[r - 1], 1e-6) << c.what << " row " << r;
        EXPECT_EQ(at(grid_row(g.data(), r), 3, col, 0), float(col)) << c.what;
      }
  }
  EXPECT_TRUE(g_boxes.empty());
  Words bez = grid_surface(BEZ_CTRL3, 4, 4, [](int r, int c, float p[3]) { p[0] = float(c), p[1] = float(r), p[2] = 0; });
  const Words before = bez;
  EXPECT_EQ(spread_tripled_control_points(bez.data()), 0);
  EXPECT_EQ(bez, before);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"M83"});
}

TEST_F(GridOperations, RecordsThatAreNoGridGetTheMessage) {
  const Words rows2d = node_list(SURFACE, 99, {point_list(BSP_CTRL2, CONTROL, 12, {0, 0, 1, 1, 2, 2, 3, 3})});
  Words out(4000, 0);
  EXPECT_EQ(reverse_grid_rows(rows2d.data(), out.data()), 0);
  EXPECT_EQ(interpolate_grid_columns(rows2d.data(), out.data()), 0);
  EXPECT_EQ(subdivide_bspline_grid(rows2d.data(), 1, 1, out.data()), 0);
  EXPECT_EQ(g_boxes, (std::vector<std::string>{"M83", "M83", "M83"}));
}

}  // namespace surfaces_grid_operations_test
