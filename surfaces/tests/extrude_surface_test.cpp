// Extrude: walls from curves and curve sets, and the replacement of the
// set's own earlier result.
#include "surfaces/extrude_surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/geometry.h"
#include "core/grid.h"
#include "surfaces/command_results.h"
#include "surfaces/tests/grid_fixture.h"
#include "surfaces/tests/surface_command_fixture.h"

namespace surfaces_extrude_surface_test {

namespace {

class Extrude : public SurfaceCommandFixture {
 protected:
  // A group holding the set "Ring" with a closed circle of radius 3 at z = 0.
  void ring() {
    group_ = add_group();
    set_ = add(group_, curve_set(CURVESET3D, "Ring"));
    add(set_, bspline_circle(3, 0));
  }
  // Smallest and largest z over the records of the result.
  static std::pair<float, float> z_range(int32_t* result) {
    float box[6];
    EXPECT_TRUE(get_record_bbox3d(result, box, 0));
    return {box[2], box[5]};
  }
  std::ptrdiff_t group_ = 0, set_ = 0;
};

}  // namespace

TEST_F(Extrude, ThroughCurveReachesHalfTheDistanceOnEachSide) {
  ring();
  script().side = 2;
  script().distance = 10;
  int32_t* result = extrude_surface(at(set_));
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result, at(group_));
  // The circle's normal is the z axis; its box diagonal the preset distance.
  EXPECT_EQ(script().offered_direction, 3);
  EXPECT_NEAR(script().offered_distance, std::sqrt(2.0f) * 2 * 3 * 0.95f, 1.2f);
  EXPECT_EQ(script().offered_caps, 1);     // a closed curve
  EXPECT_EQ(script().offered_remove, -1);  // no surface in the group yet
  ASSERT_EQ(count_child_records(at(group_)), 2);
  int32_t* wall = get_nth_child(at(group_), 2);
  EXPECT_EQ(rec_subtype(wall), SWEEP);
  const auto [lo, hi] = z_range(wall);
  EXPECT_NEAR(lo, -5, 1e-4);
  EXPECT_NEAR(hi, 5, 1e-4);
  EXPECT_TRUE(is_command_result(wall, kExtrudeResultKind, "Ring"));
  // Simple caps were asked for and made: both ends pulled to the axis.
  EXPECT_FALSE(shown(2896));
  float first[3], last[3];
  copy_point3d(first, get_surface_control_point(wall, 1, 1));
  copy_point3d(last, get_surface_control_point(wall, grid_row_count(wall), 1));
  EXPECT_NEAR(std::hypot(first[0], first[1]), 0, 0.05);
  EXPECT_NEAR(std::hypot(last[0], last[1]), 0, 0.05);
}

TEST_F(Extrude, DeleteSurfacesReplacesOnlyTheSetsOwnResult) {
  ring();
  script().caps = 0;
  // Another surface of the user's after the set, and one of another set.
  Words mine = rec(NODE, SURFACE);
  set_record_name(mine.data(), "Mine");
  add(group_, mine);
  Words other = rec(NODE, SURFACE);
  tag_command_result(other.data(), kExtrudeResultKind, "Other");
  add(group_, other);
  ASSERT_NE(extrude_surface(at(set_)), nullptr);
  ASSERT_EQ(count_child_records(at(group_)), 4);
  int32_t* first = get_nth_child(at(group_), 4);
  set_record_material_name(first, "Steel");
  const uint8_t rgb[3] = {10, 20, 30};
  set_record_rgb_bytes(first, rgb);

  script().remove = 1;
  script().distance = 7;
  ASSERT_NE(extrude_surface(at(set_)), nullptr);
  EXPECT_EQ(script().offered_remove, 1);
  ASSERT_EQ(count_child_records(at(group_)), 4);
  EXPECT_STREQ(get_record_name(get_nth_child(at(group_), 2)), "Mine");
  EXPECT_TRUE(is_command_result(get_nth_child(at(group_), 3), kExtrudeResultKind, "Other"));
  int32_t* again = get_nth_child(at(group_), 4);
  EXPECT_TRUE(is_command_result(again, kExtrudeResultKind, "Ring"));
  EXPECT_NEAR(z_range(again).second, 7, 1e-4);
  EXPECT_STREQ(get_record_material_name(again), "Steel");
  uint8_t got[3];
  get_record_rgb_bytes(again, got);
  EXPECT_EQ(std::memcmp(got, rgb, 3), 0);

  // Without "Delete surfaces" the earlier result stays beside the new one.
  script().remove = 0;
  ASSERT_NE(extrude_surface(at(set_)), nullptr);
  EXPECT_EQ(count_child_records(at(group_)), 5);
}

TEST_F(Extrude, GraphicNeedsAStandardView) {
  ring();
  script().method = 1;
  script().view.direction[0] = 1, script().view.direction[1] = 1, script().view.direction[2] = 1;
  EXPECT_EQ(extrude_surface(at(set_)), nullptr);
  EXPECT_EQ(script().offered_graphic, 0);
  EXPECT_TRUE(shown(2894));
  EXPECT_EQ(count_child_records(at(group_)), 1);
  // Along an axis but with no standard view code: the same.
  script().view = ActivePaneView{};
  script().boxes.clear();
  EXPECT_EQ(extrude_surface(at(set_)), nullptr);
  EXPECT_TRUE(shown(2894));
}

TEST_F(Extrude, GraphicSweepsAlongTheDraggedLine) {
  ring();
  ActivePaneView& v = script().view;
  v.standard_view = 2;  // bottom: window x, y are model x, y
  v.direction[2] = -1;
  const float viewport[4] = {0, 0, 100, 100}, world[4] = {-50, -50, 50, 50};
  std::copy_n(viewport, 4, v.viewport);
  std::copy_n(world, 4, v.world);
  script().method = 1;
  script().caps = 0;
  const int line[4] = {50, 50, 50, 58};  // 8 units along +y
  std::copy_n(line, 4, script().line);
  ASSERT_NE(extrude_surface(at(set_)), nullptr);
  float box[6];
  ASSERT_TRUE(get_record_bbox3d(get_nth_child(at(group_), 2), box, 0));
  EXPECT_NEAR(box[2], 0, 1e-4);
  EXPECT_NEAR(box[5], 0, 1e-4);
  EXPECT_GT(box[4], 8);  // the circle moved 8 along +y
  // No line dragged: nothing happens.
  script().dragged = false;
  EXPECT_EQ(extrude_surface(at(set_)), nullptr);
  EXPECT_EQ(count_child_records(at(group_)), 2);
}

TEST_F(Extrude, FlatCurveWithoutANormalGoesAlongZ) {
  group_ = add_group();
  set_ = add(group_, curve_set(CURVESET3D, "Line"));
  const std::ptrdiff_t line = add(set_, point_list(POLYL3, PDATA, 12, {0, 0, 0, 3, 4, 0}));
  script().faceted = 0;
  int32_t* result = extrude_surface(at(line));
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(script().offered_faceted, 2);  // a polyline: faceted offered, cap choices off
  EXPECT_EQ(script().offered_direction, 3);
  EXPECT_EQ(rec_subtype(result), POLYHD);
  EXPECT_EQ(get_record_word20(result), kFacetResultKind);
  EXPECT_NEAR(z_range(result).second, 5, 1e-4);  // the box diagonal
}

TEST_F(Extrude, RefusalsChangeNothing) {
  ring();
  const std::ptrdiff_t empty = add(group_, curve_set(CURVESET3D, "Empty"));
  const std::ptrdiff_t surface = add(group_, rec(NODE, SURFACE));
  const struct {
    int32_t* record;
    int message;
  } cases[] = {{model_buffer, 186}, {at(group_), 2700}, {at(surface), 2700}, {at(empty), 172}};
  const int32_t before = rec_totlen(model_buffer);
  for (const auto& c : cases) {
    script().boxes.clear();
    EXPECT_EQ(extrude_surface(c.record), nullptr) << c.message;
    EXPECT_TRUE(shown(c.message)) << c.message;
  }
  // Cancel in either dialog: nothing, and no message.
  script().boxes.clear();
  script().ok = false;
  EXPECT_EQ(extrude_surface(at(set_)), nullptr);
  EXPECT_TRUE(script().boxes.empty());
  EXPECT_EQ(rec_totlen(model_buffer), before);
}

TEST_F(Extrude, ComplexCapsAppendEachFillWithItsTrims) {
  group_ = add_group();
  const Words pipe = grid_surface(BSP_CTRL3, 8, 11, [](int r, int c, float p[3]) {
    const double a = 2 * M_PI * ((c - 1) % 8) / 8;
    p[0] = float(5 * std::cos(a)), p[1] = float(5 * std::sin(a)), p[2] = float(r);
  });
  const Words sheet = grid_surface(BSP_CTRL3, 8, 6, [](int r, int c, float p[3]) { p[0] = float(c), p[1] = float(r), p[2] = 0; });
  EXPECT_EQ(surfaces_to_facets(at(group_), sheet.data(), 0), 0);
  EXPECT_EQ(count_child_records(at(group_)), 0);
  ASSERT_EQ(surfaces_to_facets(at(group_), pipe.data(), 0), 1);
  ASSERT_EQ(count_child_records(at(group_)), 4);
  EXPECT_EQ(rec_subtype(get_nth_child(at(group_), 1)), SWEEP);
  EXPECT_EQ(rec_subtype(get_nth_child(at(group_), 2)), INTERSET2);
  EXPECT_EQ(rec_subtype(get_nth_child(at(group_), 4)), INTERSET2);
}

}  // namespace surfaces_extrude_surface_test
