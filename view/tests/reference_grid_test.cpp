#include <gtest/gtest.h>

#include <algorithm>

#include "view/reference_grid.h"
#include "view/view_settings.h"

namespace view_reference_grid_test {

namespace {

int count(const std::vector<GridLine>& lines, GridLine::Kind kind) {
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [kind](const GridLine& l) { return l.kind == kind; }));
}

GridDrawValues values(int bits, float minor, float major, float half) {
  GridDrawValues v;
  v.bits = bits;
  v.minor_step = minor;
  v.major_step = major;
  for (int i = 0; i < 6; ++i) v.extents[i] = i % 2 ? half : -half;
  return v;
}

}  // namespace

TEST(ReferenceGrid, EachOptionBitDrawsItsOwnLines) {
  struct Row {
    int bits;
    int minor, major, border, axis;
  } rows[] = {
      {0, 0, 0, 0, 0},
      // ±400 by 10: 79 inner lines a side, every tenth on a 100 major line
      // (-300 ... 300: 7 a side).
      {1, 2 * 72, 2 * 7, 4, 0},
      {2, 0, 0, 0, 3},   // the origin's cross
      {4, 0, 0, 0, 3},   // the axes
      {7, 2 * 72, 2 * 7, 4, 6},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.bits);
    const auto lines = reference_grid_lines(values(r.bits, 10, 100, 400), 5);
    EXPECT_EQ(count(lines, GridLine::kMinor), r.minor);
    EXPECT_EQ(count(lines, GridLine::kMajor), r.major);
    EXPECT_EQ(count(lines, GridLine::kBorder), r.border);
    EXPECT_EQ(count(lines, GridLine::kAxis), r.axis);
  }
}

TEST(ReferenceGrid, TheAxesSpanTheExtentsAndTheGridLiesInTheFloor) {
  GridDrawValues v = values(5, 10, 100, 400);
  v.extents[4] = -50;
  v.extents[5] = 20;
  const auto lines = reference_grid_lines(v, 0);
  for (const GridLine& l : lines) {
    if (l.kind != GridLine::kAxis) {
      EXPECT_EQ(l.a[2], 0);
      EXPECT_EQ(l.b[2], 0);
    }
  }
  const GridLine& z = lines.back();
  EXPECT_EQ(z.kind, GridLine::kAxis);
  EXPECT_EQ(z.a[2], -50);
  EXPECT_EQ(z.b[2], 20);
  EXPECT_EQ(z.a[0], 0);
}

TEST(ReferenceGrid, TooFineStepsFallBackToMajorLinesOrTheBorder) {
  // A minor step giving more lines than drawn: the major lines alone.
  auto lines = reference_grid_lines(values(1, 0.01f, 100, 400), 0);
  EXPECT_EQ(count(lines, GridLine::kMinor), 0);
  EXPECT_EQ(count(lines, GridLine::kMajor), 2 * 7);
  // Both too fine, or no step at all: the border alone.
  for (float step : {0.0f, -1.0f, 0.001f}) {
    lines = reference_grid_lines(values(1, step, step, 400), 0);
    EXPECT_EQ(lines.size(), 4u) << step;
  }
  // Empty extents: nothing.
  EXPECT_TRUE(reference_grid_lines(values(1, 10, 100, 0), 0).empty());
}

TEST(ReferenceGrid, TheDrawValuesFollowTheSettings) {
  grid_settings_reset();
  set_show_axes(1);
  ASSERT_EQ(set_grid_extents_text("-10 10 -20 20 -30 30"), 6);
  ASSERT_EQ(set_grid_axis_color_text("1 0 0.5"), 3);
  const GridDrawValues v = grid_draw_values();
  EXPECT_EQ(v.bits, 4);
  EXPECT_EQ(v.extents[3], 20);
  EXPECT_EQ(v.axis[2], 0.5f);
  EXPECT_EQ(v.minor_step, 10.0f);
  grid_settings_reset();
}

}  // namespace view_reference_grid_test
