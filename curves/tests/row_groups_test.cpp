#include "curves/row_groups.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core/grid.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tests/record_fixture.h"

namespace curves_row_groups_test {

namespace {

std::vector<int32_t*> children(std::vector<int32_t>& g) { return child_records(g.data()); }

// Coordinate k of point i (0-based) of a record.
float coord(const int32_t* r, int i, int k) { return word_float(r[rec_headlen(r) + 3 * i + k]); }

// The distinct values of coordinate k over every point of every child.
std::set<float> values(std::vector<int32_t>& g, int k) {
  std::set<float> s;
  for (const int32_t* c : children(g))
    for (int i = 0; i < rec_datalen(c) / 3; ++i) s.insert(coord(c, i, k));
  return s;
}

TEST(RowGroups, ExtrusionRowsAndFaces) {
  const Words line = point_list(POLYL3, PDATA, 12, {0, 0, 0, 1, 0, 0});
  const Words bez = point_list(BEZ_CURV3, PDATA, 12, {0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0});
  const struct {
    const char* what;
    const Words& curve;
    int mode, axis;
    float dist, dx, dy;
    int32_t group;
    std::size_t children;
    int coord;  // checked coordinate
    std::set<float> at;
  } cases[] = {
      {"polyline mode 1", line, 1, 3, 5, 0, 0, POLYHD, 2, 2, {0, 5}},
      {"polyline mode 2", line, 2, 3, 5, 0, 0, POLYHD, 2, 2, {-5, 5}},
      {"Bezier mode 1", bez, 1, 3, 6, 0, 0, SWEEP, 4, 2, {0, 2, 4, 6}},
      {"Bezier mode 2", bez, 2, 3, 6, 0, 0, SWEEP, 4, 2, {-6, -2, 2, 6}},
      {"direction not normalised", line, 1, 4, 2, 1, 1, POLYHD, 2, 1, {0, 2}},
  };
  for (const auto& c : cases) {
    std::vector<int32_t> out;
    EXPECT_EQ(extrude_curve(c.curve.data(), c.mode, c.axis, c.dist, c.dx, c.dy, 0, 0, out), 1) << c.what;
    EXPECT_EQ(rec_subtype(out.data()), c.group) << c.what;
    EXPECT_EQ(static_cast<std::size_t>(rec_totlen(out.data())), out.size()) << c.what;
    EXPECT_EQ(children(out).size(), c.children) << c.what;
    EXPECT_EQ(values(out, c.coord), c.at) << c.what;
  }
  // Bezier rows run in order along the axis.
  std::vector<int32_t> out;
  extrude_curve(bez.data(), 1, 3, 6, 0, 0, 0, 0, out);
  const auto rows = children(out);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    EXPECT_EQ(rec_listtype(rows[r]), BEZ_CTRL3);
    EXPECT_EQ(coord(rows[r], 0, 2), 2.0f * float(r));
  }
}

TEST(RowGroups, SplineFormsRepeatTheirEndRowsAndCapsAreNotMadeYet) {
  const Words bsp = point_list(BSP_CURV3, PDATA, 12, {0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0});
  std::vector<int32_t> out;
  EXPECT_EQ(extrude_curve(bsp.data(), 1, 1, 4, 0, 0, 0, 0, out), 1);
  ASSERT_EQ(grid_row_count(out.data()), 6);
  for (int r = 1; r <= 6; ++r) EXPECT_EQ(coord(grid_row(out.data(), r), 0, 0), r <= 3 ? 0.0f : 4.0f);
  EXPECT_EQ(extrude_curve(bsp.data(), 1, 1, 4, 0, 0, 0, 1, out), 0);
  EXPECT_EQ(grid_row_count(out.data()), 6);
}

TEST(RowGroups, ClosedPolygonIsSweptAsAnOpenRow) {
  const Words square = point_list(POLYG3, PDATA, 12, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
  std::vector<int32_t> out;
  EXPECT_EQ(extrude_curve(square.data(), 1, 3, 1, 0, 0, 0, 0, out), 1);
  EXPECT_EQ(children(out).size(), 8u);  // 4 intervals, 2 faces each
}

TEST(RowGroups, TwoDimensionalCurveAboutAPosition) {
  const Words line = point_list(POLYL2, PDATA, 12, {1, 2, 3, 4});
  const struct {
    int axis;
    int along;
    std::set<float> span, across;  // the axis coordinate, the curve's x placed
  } cases[] = {
      {1, 0, {-2, 8}, {1, 3}},
      {2, 1, {-2, 8}, {1, 3}},
      {3, 2, {-2, 8}, {1, 3}},
  };
  for (const auto& c : cases) {
    std::vector<int32_t> out;
    EXPECT_EQ(curve_to_row_group(line.data(), 10, 3, c.axis, 0, out), 1);
    EXPECT_EQ(values(out, c.along), c.span) << c.axis;
    EXPECT_EQ(values(out, c.axis == 1 ? 1 : 0), c.across) << c.axis;
  }
  std::vector<int32_t> none;
  curve_to_row_group(line.data(), 10, 3, 7, 0, none);
  EXPECT_TRUE(children(none).empty());
}

TEST(RowGroups, SectionAlongProfileAndPath) {
  const Words section = point_list(POLYL2, PDATA, 12, {2, 0, 4, 0});
  const Words profile = point_list(POLYG2, PDATA, 12, {1, 0, 2, 5, 1, 10});
  std::vector<int32_t> out;
  EXPECT_EQ(scale_section_along_profile(profile.data(), section.data(), 0, 0, 2, out, 1), 1);
  const auto rows = children(out);
  ASSERT_EQ(rows.size(), 4u);  // closed profile: the first row again
  EXPECT_EQ(rec_subtype(out.data()), ROTATE);
  EXPECT_EQ(coord(rows[1], 1, 0), 4.0f);   // 4 * 2 / 2
  EXPECT_EQ(coord(rows[1], 1, 2), 5.0f);
  EXPECT_EQ(coord(rows[0], 1, 0), 2.0f);
  EXPECT_EQ(scale_section_along_profile(profile.data(), section.data(), 0, 0, 0, out, 1), 0);

  // A path with every x at most 0: a = 0.001.
  const Words sec3 = point_list(POLYL3, PDATA, 12, {0.001f, 0, 0, 0.002f, 0, 1});
  const Words path = point_list(POLYL2, PDATA, 12, {0, 2, -3, 0});
  EXPECT_EQ(rotate_section_along_path(sec3.data(), path.data(), out, 1), 1);
  const auto turned = children(out);
  ASSERT_EQ(turned.size(), 2u);
  // (0, 2): scale 2000, turned a quarter: (0.001, 0, 0) -> (0, 2, 0).
  EXPECT_NEAR(coord(turned[0], 0, 0), 0, 1e-5);
  EXPECT_NEAR(coord(turned[0], 0, 1), 2, 1e-4);
  EXPECT_NEAR(coord(turned[1], 1, 0), -6, 1e-3);
  EXPECT_EQ(coord(turned[1], 1, 2), 1.0f);
  // Kind 3: the rows become columns.
  EXPECT_EQ(rotate_section_along_path(sec3.data(), path.data(), out, 3), 1);
  EXPECT_EQ(grid_row_count(out.data()), 2);
  EXPECT_EQ(grid_row_length(out.data()), 2);
  EXPECT_EQ(rec_listtype(grid_row(out.data(), 1)), BEZ_CTRL3);
  EXPECT_EQ(coord(grid_row(out.data(), 2), 0, 2), 1.0f);
}

}  // namespace

}  // namespace curves_row_groups_test
