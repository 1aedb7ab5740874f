// Gap curve tools: Fill Gap, Extrude Gap and Join Gaps on curves made in code.
#include "model/ops/gap_curves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "model/operation_values.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "model/ops/repair_status.h"
#include "model/polygon_triangles.h"

namespace model_ops_gap_curves_test {

namespace {

// The unit square at height z, counter-clockwise seen from +z.
std::vector<float> square(float z) { return {0, 0, z, 1, 0, z, 1, 1, z, 0, 1, z}; }

class GapCurvesTest : public ModelTreeTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    operation_values_reset();
  }
  void TearDown() override {
    operation_values_reset();
    ModelTreeTest::TearDown();
  }
  static int faces(const int32_t* list) { return static_cast<int>(children(list).size()); }
  // The z of every point of a point list, in order.
  static std::vector<float> zs(const int32_t* list) {
    std::vector<float> out;
    for (int i = 0; i < rec_datalen(list) / 3; ++i)
      out.push_back(word_float(list[rec_headlen(list) + 3 * i + 2]));
    return out;
  }
  // Twice the signed area of a triangle's projection on xy.
  static float turn_z(const int32_t* face) {
    const int32_t* d = face + rec_headlen(face);
    auto v = [&](int i, int k) { return word_float(d[3 * i + k]); };
    return (v(1, 0) - v(0, 0)) * (v(2, 1) - v(0, 1)) - (v(1, 1) - v(0, 1)) * (v(2, 0) - v(0, 0));
  }
};

TEST_F(GapCurvesTest, ClosedPolygonTests) {
  const Off g = add_group("G");
  const Off set = add_child(g, NODE, INTERSET3);
  const Off open = add_points(set, POLYL3, 4);
  const Off closed = add_list(set, POLYG3, square(0));
  const Off empty_set = add_child(g, NODE, INTERSET3);
  add_points(empty_set, POLYL3, 3);
  EXPECT_EQ(is_closed_polygon(at(closed)), 1);
  EXPECT_EQ(is_closed_polygon(at(open)), 0);
  EXPECT_EQ(is_or_holds_closed_polygon(at(set)), 1);
  EXPECT_EQ(is_or_holds_closed_polygon(at(empty_set)), 0);
  EXPECT_EQ(object_is_or_holds_closed_polygon(at(set)), 1);
  EXPECT_EQ(object_is_or_holds_closed_polygon(at(g)), 0);
  EXPECT_EQ(object_is_or_holds_closed_polygon(model_buffer), 0);
}

TEST_F(GapCurvesTest, ClosedPolygonsOfTheWholeModelCount) {
  for (int g = 0; g < 2; ++g) {
    const Off group = add_group("G");
    const Off set = add_child(group, NODE, INTERSET3);
    for (int k = 0; k < 3; ++k) add_list(set, POLYG3, square(static_cast<float>(k)));
  }
  EXPECT_EQ(count_closed_polygons(model_buffer), 6);
}

// Each closed polygon of the set is covered, the triangles running against
// its way round; one POLYHD of kind 43 right after the set.
TEST_F(GapCurvesTest, FillCoversEveryPolygonOfTheSet) {
  const Off g = add_group("G");
  const Off set = add_child(g, NODE, INTERSET3);
  add_list(set, POLYG3, square(0));
  std::vector<float> shifted = square(0);
  for (std::size_t i = 0; i < shifted.size(); i += 3) shifted[i] += 5;
  add_list(set, POLYG3, shifted);
  add_points(set, POLYL3, 3);  // an open curve is left alone
  int32_t* fill = fill_gap(at(set));
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill, rec_end(at(set)));
  EXPECT_EQ(rec_subtype(fill), POLYHD);
  EXPECT_EQ(get_record_word20(fill), kFillGapKind);
  EXPECT_EQ(faces(fill), 4);
  for (const int32_t* f : children(fill)) EXPECT_LT(turn_z(f), 0.0f);
  double area = 0;
  ASSERT_EQ(sum_polygon_areas(fill, &area), 1);
  EXPECT_NEAR(area, 2.0, 1e-6);
  // A single polygon's fill goes after its parent object.
  int32_t* one = fill_gap(const_cast<int32_t*>(children(at(set))[0]));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one, rec_end(at(set)));
  EXPECT_EQ(faces(one), 2);
  // Nothing to fill.
  const Off lone = add_child(g, NODE, INTERSET3);
  add_points(lone, POLYL3, 3);
  EXPECT_EQ(fill_gap(at(lone)), nullptr);
}

TEST_F(GapCurvesTest, ExtrudedPolylinesGiveTwoTrianglesASegment) {
  struct Case {
    int32_t listtype;
    int points;
    int walls;
  };
  const Case cases[] = {{POLYL3, 5, 8}, {POLYG3, 5, 10}, {POLYL3, 2, 2}, {POLYG3, 3, 6}};
  operation_values().mesh.drop_fill = 0;
  operation_values().mesh.drop_level = -2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listtype * 100 + c.points);
    const Off g = add_group("G");
    const Off set = add_child(g, NODE, INTERSET3);
    std::vector<float> pts;
    for (int i = 0; i < c.points; ++i) {
      const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(c.points);
      pts.insert(pts.end(), {std::cos(a), std::sin(a), 1.0f});
    }
    const Off curve = add_list(set, c.listtype, pts);
    int32_t* wall = extrude_gap(at(set));
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall, rec_end(at(set)));
    EXPECT_EQ(get_record_word20(wall), kDropGapKind);
    EXPECT_EQ(faces(wall), c.walls);
    // The gap itself now lies at the level, and stays open.
    EXPECT_EQ(zs(at(curve)), std::vector<float>(static_cast<std::size_t>(c.points), -2.0f));
    EXPECT_EQ(rec_end(wall), rec_end(at(g)));
  }
}

TEST_F(GapCurvesTest, ExtrudeWithFillPutsTheFillAfterTheWall) {
  const Off g = add_group("G");
  const Off set = add_child(g, NODE, INTERSET3);
  add_list(set, POLYG3, square(4));
  int32_t* wall = extrude_gap(at(set));
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(faces(wall), 8);
  const int32_t* fill = rec_end(wall);
  ASSERT_LT(fill, rec_end(at(g)));
  EXPECT_EQ(get_record_word20(fill), kFillGapKind);
  EXPECT_EQ(faces(fill), 2);
  for (const int32_t* f : children(fill)) EXPECT_EQ(zs(f), std::vector<float>(3, 0.0f));
}

TEST_F(GapCurvesTest, ABezierGapBecomesASweepOfFourRows) {
  const Off g = add_group("G");
  const Off set = add_child(g, NODE, INTERSET3);
  add_list(set, BEZ_CURV3, {0, 0, 3, 1, 0, 3, 2, 1, 3, 3, 1, 3});
  int32_t* sweep = extrude_gap(at(set));
  // No wall and nothing to fill: the sweep follows the set.
  EXPECT_EQ(sweep, nullptr);
  const int32_t* s = rec_end(at(set));
  ASSERT_EQ(rec_subtype(s), SWEEP);
  const std::vector<const int32_t*> rows = children(s);
  ASSERT_EQ(rows.size(), 4u);
  const float want[4] = {3, 2, 1, 0};
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(rec_listtype(rows[r]), BEZ_CTRL3);
    for (float z : zs(rows[r])) EXPECT_NEAR(z, want[r], 1e-6) << r;
  }
}

TEST_F(GapCurvesTest, ABsplineGapBecomesASweepOfSixRows) {
  const Off g = add_group("G");
  const Off curve = add_list(g, BSP_CURV3, {0, 0, 3, 1, 0, 3, 2, 1, 3, 3, 1, 3});
  extrude_gap(at(curve));
  const int32_t* s = rec_end(at(curve));
  ASSERT_EQ(rec_subtype(s), SWEEP);
  const std::vector<const int32_t*> rows = children(s);
  ASSERT_EQ(rows.size(), 6u);
  for (int r = 0; r < 6; ++r) EXPECT_EQ(zs(rows[r])[0], r < 3 ? 3.0f : 0.0f) << r;
}

TEST_F(GapCurvesTest, ExtrudeRefusesOtherRecords) {
  const Off g = add_group("G");
  const Off p = add_polyhd(g, 2);
  EXPECT_EQ(extrude_gap(at(p)), nullptr);
}

TEST_F(GapCurvesTest, JoiningASquareWithAMovedCopyGivesEightTriangles) {
  const Off g = add_group("G");
  const Off a = add_child(g, NODE, INTERSET3);
  add_list(a, POLYG3, square(0));
  const Off b = add_child(g, NODE, INTERSET3);
  // The copy starts at another corner: the closest pair turns it.
  std::vector<float> moved = square(1);
  std::rotate(moved.begin(), moved.begin() + 6, moved.end());
  add_list(b, POLYG3, moved);
  int32_t* band = join_gaps(at(a), at(b));
  ASSERT_NE(band, nullptr);
  EXPECT_EQ(band, rec_end(at(a)));
  EXPECT_EQ(get_record_word20(band), kFillGapKind);
  EXPECT_EQ(faces(band), 8);
  // The straight band: four unit squares of wall.
  double area = 0;
  sum_polygon_areas(band, &area);
  EXPECT_NEAR(area, 4.0, 1e-5);
}

}  // namespace

}  // namespace model_ops_gap_curves_test
