#include "surfaces/view_picking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/core_defaults.h"
#include "core/entity.h"
#include "core/geometry.h"
#include "core/scene.h"
#include "surfaces/tests/surface_command_fixture.h"

namespace surfaces_view_picking_test {

// Picks in a plain top view: window and viewport the same box, so the
// viewport point is the model's x and y.
ProjectedPick top_pick(float x, float y) {
  ProjectedPick p;
  p.x = x, p.y = y;
  const float box[4] = {-100, -100, 100, 100};
  std::copy(box, box + 4, p.window);
  std::copy(box, box + 4, p.viewport);
  return p;
}

Words polyline3(int32_t lt, int32_t st, const std::vector<float>& xyz) {
  return point_list(lt, st, get_header_length_for_subtype(st), xyz);
}

// A triangle set of one face about (x, y).
Words polyhd_at(float x, float y) {
  return node_list(POLYHD, get_header_length_for_subtype(POLYHD),
                   {polyline3(POLYG3, FACE, {x, y, 0, x + 1, y, 0, x, y + 1, 0})});
}

// A flat one-patch Bezier surface over [x, x + 3] x [y, y + 3].
Words surface_at(int32_t subtype, float x, float y) {
  std::vector<Words> rows;
  for (int i = 0; i < 4; ++i) {
    std::vector<float> xyz;
    for (int j = 0; j < 4; ++j) xyz.insert(xyz.end(), {x + j, y + i, 0});
    rows.push_back(polyline3(BEZ_CTRL3, CONTROL, xyz));
  }
  return node_list(subtype, get_header_length_for_subtype(subtype), rows);
}

Words group_of(const std::vector<Words>& kids) {
  return node_list(GROUP, get_header_length_for_subtype(GROUP), kids);
}

void hide(int32_t* rec) { entity_set_draw_flags(rec, 0, DRAW_SHADED); }

class ViewPicking : public SurfaceCommandFixture {};

TEST_F(ViewPicking, PicksWithoutCandidateShowTheMessageAndAnswerNull) {
  Words empty = group_of({});
  const ProjectedPick p = top_pick(0, 0);
  const Words surface = surface_at(SURFACE, 0, 0);
  for (int k = 0; k < 4; ++k) {
    script().boxes.clear();
    int32_t* got = k == 0   ? pick_nearest_polyhedron(empty.data(), p)
                   : k == 1 ? pick_nearest_surface(empty.data(), p, 0)
                   : k == 2 ? pick_nearest_curve2d(empty.data(), p)
                            : pick_nearest_trim_curve(empty.data(), surface.data(), p);
    EXPECT_EQ(got, nullptr) << k;
    EXPECT_TRUE(shown(kMsgNothingPicked)) << k;
  }
}

TEST_F(ViewPicking, NearestShownPolyhedronFirstOnTies) {
  // Children of the list and their children are candidates.
  Words list = group_of({polyhd_at(10, 10), group_of({polyhd_at(-10, 10), polyhd_at(2, 0)}),
                         polyhd_at(-10, -10)});
  std::vector<int32_t*> top = child_records(list.data());
  std::vector<int32_t*> inner = child_records(top[1]);
  EXPECT_EQ(pick_nearest_polyhedron(list.data(), top_pick(2.2f, 0.1f)), inner[1]);
  EXPECT_EQ(pick_nearest_polyhedron(list.data(), top_pick(-0.5f, 10)), inner[0]);
  // Corners (5, 0) and (-5, 0) lie equally far from the cursor: the first
  // wins, unless it is hidden.
  Words tie = group_of({polyhd_at(5, 0), polyhd_at(-6, 0)});
  std::vector<int32_t*> t = child_records(tie.data());
  EXPECT_EQ(pick_nearest_polyhedron(tie.data(), top_pick(0, 0)), t[0]);
  hide(t[0]);
  EXPECT_EQ(pick_nearest_polyhedron(tie.data(), top_pick(0, 0)), t[1]);
}

TEST_F(ViewPicking, SurfacesByFilter) {
  Words list = group_of({surface_at(SURFACE, 0, 0), surface_at(ROTATE, 10, 0)});
  std::vector<int32_t*> s = child_records(list.data());
  EXPECT_EQ(pick_nearest_surface(list.data(), top_pick(1, 1), 0), s[0]);
  EXPECT_EQ(pick_nearest_surface(list.data(), top_pick(1, 1), ROTATE), s[1]);
  EXPECT_EQ(pick_nearest_surface(list.data(), top_pick(1, 1), BUILD), nullptr);
}

TEST_F(ViewPicking, CurvesOfTwoDimensionalObjects) {
  const int32_t h = get_header_length_for_subtype(PDATA);
  Words set = node_list(CURVESET, get_header_length_for_subtype(CURVESET),
                        {point_list(POLYL2, PDATA, h, {0, 0, 1, 0}), point_list(POLYL2, PDATA, h, {5, 5, 6, 5})});
  Words list = group_of({set});
  int32_t* object = child_records(list.data())[0];
  std::vector<int32_t*> curves = child_records(object);
  EXPECT_EQ(pick_nearest_curve2d(list.data(), top_pick(5, 4)), curves[1]);
  hide(curves[1]);
  EXPECT_EQ(pick_nearest_curve2d(list.data(), top_pick(5, 4)), curves[0]);
}

TEST_F(ViewPicking, TrimLoopWhoseImageLiesNearest) {
  const Words surface = surface_at(SURFACE, 0, 0);  // parameter (u, v) lies at (3u, 3v)
  const int32_t h = get_header_length_for_subtype(PDATA);
  Words trims = node_list(INTERSET2, get_header_length_for_subtype(INTERSET2),
                          {point_list(POLYG2, PDATA, h, {0.1f, 0.1f, 0.3f, 0.1f, 0.3f, 0.3f, 0.1f, 0.3f}),
                           point_list(POLYG2, PDATA, h, {0.6f, 0.6f, 0.9f, 0.6f, 0.9f, 0.9f, 0.6f, 0.9f})});
  std::vector<int32_t*> loops = child_records(trims.data());
  EXPECT_EQ(pick_nearest_trim_curve(trims.data(), surface.data(), top_pick(2.5f, 2.5f)), loops[1]);
  EXPECT_EQ(pick_nearest_trim_curve(trims.data(), surface.data(), top_pick(0.2f, 0.4f)), loops[0]);
}

TEST_F(ViewPicking, PaneOfAPointByTheSplitPoint) {
  CoreViewState& vs = core_view_state();
  const float on[2] = {50, 40};
  EXPECT_EQ(scene_pane_at_point(on), 0);  // outside the scene layout
  vs.scene_layout = 1;
  vs.split_point[0] = 50, vs.split_point[1] = 40;
  const struct {
    float p[2];
    int pane;
  } cases[] = {{{10, 60}, 1}, {{10, 40}, 3}, {{10, 10}, 3}, {{60, 60}, 2}, {{50, 41}, 2}, {{50, 40}, 4}, {{90, 0}, 4}};
  for (const auto& c : cases) EXPECT_EQ(scene_pane_at_point(c.p), c.pane) << c.p[0] << "," << c.p[1];
  core_defaults_reset();
}

TEST_F(ViewPicking, NearestSceneLightInThePaneOfThePoint) {
  const float dir[3] = {0, 0, 1};
  ASSERT_NE(create_scene_record(model_buffer, dir), nullptr);
  ASSERT_NE(add_scene_light(model_buffer), nullptr);
  ASSERT_NE(add_scene_light(model_buffer), nullptr);
  CoreViewState& vs = core_view_state();
  // Single view: pane 0. Symbols far beyond reach: no light.
  for (int i = 0; i < kSceneLightSymbols; ++i) vs.light_symbol[0][i][0] = 3e6f;
  const float p[2] = {0, 0};
  EXPECT_EQ(nearest_scene_light(p), kNoSceneLight);
  vs.light_symbol[0][0][0] = 100;  // camera
  vs.light_symbol[0][2][0] = 20;
  vs.light_symbol[0][3][0] = 1;  // no light 3 in the scene
  EXPECT_EQ(nearest_scene_light(p), 2);
  // In the layout the pane of the point counts.
  vs.scene_layout = 1;
  vs.split_point[0] = 10, vs.split_point[1] = 10;
  for (int i = 0; i < kSceneLightSymbols; ++i) vs.light_symbol[3][i][0] = 3e6f;  // left, below
  vs.light_symbol[3][1][0] = 5;
  EXPECT_EQ(nearest_scene_light(p), 1);
  core_defaults_reset();
}

TEST_F(ViewPicking, SpotLightConeRunsFromATenthToTheTarget) {
  const float light[3] = {1, 2, 3}, target[3] = {1, 2, -7};  // 10 below the light
  const float half = 0.2f;
  std::vector<int32_t> cone;
  spot_light_symbol(light, target, half, 243, cone);
  ASSERT_EQ(rec_subtype(cone.data()), LINESET);
  std::vector<int32_t*> lines = child_records(cone.data());
  ASSERT_EQ(lines.size(), 4u);
  float sum[3] = {0, 0, 0};
  for (int32_t* l : lines) {
    EXPECT_EQ(get_record_colour_code(l), 243);
    ASSERT_EQ(get_point3d_count(l), 2);
    float a[3], b[3];
    copy_point3d(a, get_point3d(l, 1));
    copy_point3d(b, get_point3d(l, 2));
    EXPECT_NEAR(distance3d(a, light), 1.0f, 1e-5);
    EXPECT_NEAR(distance3d(b, light), 10.0f, 1e-4);
    // Each line opens from the axis by both turns.
    const double c = (double{light[2]} - b[2]) / 10;
    EXPECT_NEAR(c, std::cos(half) * std::cos(half), 1e-5);
    for (int k = 0; k < 3; ++k) sum[k] += b[k];
  }
  // The four ends lie round the target.
  for (int k = 0; k < 2; ++k) EXPECT_NEAR(sum[k] / 4, target[k], 1e-5) << k;
}

TEST(ViewPickingHooks, ModeWordAndAlwaysTrue) {
  set_mode_word(2);
  EXPECT_EQ(mode_word(), 2);
  set_mode_word(7);
  EXPECT_EQ(mode_word(), 1);
  EXPECT_EQ(always_true(), 1);
}

}  // namespace surfaces_view_picking_test
