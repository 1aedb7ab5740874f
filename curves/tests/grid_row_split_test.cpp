#include "curves/grid_row_split.h"

#include <gtest/gtest.h>

#include <array>

#include "core/grid.h"
#include "curves/tests/bezier_grid_fixture.h"

namespace curves_grid_row_split_test {

using P3 = std::array<float, 3>;

Words parabola_patch() {
  return bezier_grid(4, 4, [](int i, int j) { return P3{float(j - 1), float(i), float((j - 1) * (j - 1))}; });
}

TEST(GridRowSplit, SplittingAddsFourPointsToEachRowMeetingAtTheCurvePoint) {
  const Words s = parabola_patch();
  const Words out = split_grid_rows_at(0, 0.5, s.data());
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(grid_row_count(out.data()), 4);
  EXPECT_EQ(grid_row_length(out.data()), 8);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_FLOAT_EQ(grid_point(out, i, 4)[0], 1.5f);
    EXPECT_FLOAT_EQ(grid_point(out, i, 4)[2], 0.375f + 0.375f * 4 + 0.125f * 9);
    EXPECT_EQ(grid_point(out, i, 4), grid_point(out, i, 5));
    EXPECT_EQ(grid_point(out, i, 8), grid_point(s, i, 4));
  }
  EXPECT_TRUE(split_grid_rows_at(4, 0.5, s.data()).empty());
}

TEST(GridRowSplit, SplittingAtZeroLeavesAFirstHalfOfZeroLength) {
  const Words out = split_grid_rows_at(0, 0, parabola_patch().data());
  ASSERT_FALSE(out.empty());
  for (int j = 2; j <= 4; ++j) EXPECT_EQ(grid_point(out, 1, j), grid_point(out, 1, 1));
}

TEST(GridRowSplit, TheLastSegmentOfAClosedRowSplitsInPlace) {
  // A closed row of two segments; the second one (a = 4) is split.
  Words row = point_list(BEZ_CTRL3, CONTROL, 12, {0, 0, 0, 1, 0, 0, 2, 1, 0, 2, 2, 0, 2, 2, 0, 1, 3, 0, 0, 2, 0, 0, 0, 0});
  const std::size_t before = row.size();
  row.resize(before + 12, 0);
  ASSERT_EQ(split_bezier_row_at(row.data(), 4, 0.5, 12), 1);
  EXPECT_EQ(rec_datalen(row.data()), 36);
  EXPECT_FLOAT_EQ(word_float(row[12 + 3 * 11]), 0);  // the last point stays the first
  EXPECT_EQ(split_bezier_row_at(row.data(), 4, 0.5, 0), 0);
}

}  // namespace curves_grid_row_split_test
