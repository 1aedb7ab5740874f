#include "view/scene_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/scene.h"
#include "core/shell.h"
#include "model/ops/model_init.h"

namespace view_scene_edit_test {

namespace {

using namespace scene_cmd;

// World x, y are window x, y (y upwards); z is the depth.
const PaneTransform kFlat = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

class SceneEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool started = false;
    if (!started) model_init();
    started = true;
    model_block_init();
    shell_services_reset();
    const float dir[3] = {0, 0, 1};
    ASSERT_NE(create_scene_record(model_buffer, dir), nullptr);
    set_scene_eye(model_buffer, 10, 10, 50);
    set_scene_target(model_buffer, 500, 500, 0);
    set_scene_view_size(model_buffer, 10);
  }
  // Light n at a place of its own, far from the others.
  void add_light(int type) {
    ASSERT_NE(add_scene_light(model_buffer), nullptr);
    const int n = count_scene_lights(model_buffer);
    set_light_position(model_buffer, n, 200.0f * n, -300, 0);
    set_light_target(model_buffer, n, 200.0f * n, -600, 0);
    set_light_word24(model_buffer, n, type);
  }
  static SceneSelection one(int code) {
    SceneSelection s;
    s.count = 1;
    s.entries[0] = code;
    return s;
  }
};

TEST_F(SceneEdit, APressOnTwoHandlesListsBothThenNewLight) {
  for (int type : {0, 1, 0}) add_light(type);
  // Light 2 looks down at a point beside the camera eye.
  set_light_position(model_buffer, 2, 12, 30, 100);
  set_light_target(model_buffer, 2, 12, 8, 0);
  SceneSelection sel;
  ASSERT_EQ(scene_collect_handles(model_buffer, kFlat, 10, 10, sel), 2);
  EXPECT_EQ(sel.entries[0], 0);
  EXPECT_EQ(sel.entries[1], 102);
  const std::vector<SceneMenuItem> m = scene_menu_items(model_buffer, sel);
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].id, 41151);
  EXPECT_EQ(m[0].text, "Select &camera position");
  EXPECT_EQ(m[1].id, 41152);
  EXPECT_EQ(m[1].text, "Select light &2 target");
  EXPECT_EQ(m[2].id, 0);
  EXPECT_EQ(m[3].id, ID_SCENE_LIGHT_NEW);
  EXPECT_EQ(scene_selection_text(sel), "Multiple selection");
  // A press beside every handle keeps nothing.
  EXPECT_EQ(scene_collect_handles(model_buffer, kFlat, 30, 30, sel), 0);
  EXPECT_EQ(scene_selection_text(sel), "Empty selection");
}

TEST_F(SceneEdit, HandlesByTheLightsKind) {
  // A point light has its position only; a directional light also its
  // target; a spot light also the four points of its cone's rim.
  const struct {
    int type;
    std::size_t targets, rims;
  } cases[] = {{kLightPositional, 0, 0}, {kLightSpot, 1, 4}, {kLightDirectional, 1, 0}};
  add_light(0);
  for (const auto& c : cases) {
    set_light_word24(model_buffer, 1, c.type);
    EXPECT_EQ(scene_handle_points(model_buffer, kFlat, 1, 0).size(), 1u) << c.type;
    EXPECT_EQ(scene_handle_points(model_buffer, kFlat, 1, 1).size(), c.targets) << c.type;
    EXPECT_EQ(scene_handle_points(model_buffer, kFlat, 1, 2).size(), c.rims) << c.type;
  }
}

TEST_F(SceneEdit, TheHeadLikeLightIsDirectionalOnTheViewSphere) {
  const double towards[3] = {0, 3, 4};
  ASSERT_EQ(scene_add_head_light(model_buffer, towards), 1);
  float p[3], t[3], rgb[3], on = 0;
  int32_t type = -1;
  ASSERT_TRUE(get_light_position(model_buffer, 1, p));
  ASSERT_TRUE(get_light_target(model_buffer, 1, t));
  ASSERT_TRUE(get_light_word24(model_buffer, 1, &type));
  ASSERT_TRUE(get_light_colour(model_buffer, 1, rgb));
  ASSERT_TRUE(get_light_word30(model_buffer, 1, &on));
  // Half the view size (10) from the target, towards the light.
  EXPECT_FLOAT_EQ(p[0], 500);
  EXPECT_FLOAT_EQ(p[1], 503);
  EXPECT_FLOAT_EQ(p[2], 4);
  EXPECT_EQ(std::vector<float>(t, t + 3), (std::vector<float>{500, 500, 0}));
  EXPECT_EQ(type, kLightDirectional);
  EXPECT_EQ(std::vector<float>(rgb, rgb + 3), (std::vector<float>{0.8f, 0.8f, 0.8f}));
  EXPECT_EQ(on, 1.0f);
}

TEST_F(SceneEdit, AMovedHandleFollowsThePointer) {
  add_light(kLightSpot);  // at (200, -300, 0), aimed at (200, -600, 0)
  // Looking along Y: window x, y are X, Z and the depth is Y.
  const PaneTransform side = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0};
  const float start[3] = {5, 6, 7};
  const struct {
    const char* what;
    const PaneTransform* view;
    int code, button;
    double px, py, x, y;
    std::vector<float> value;
  } cases[] = {
      {"XY from above", &kFlat, 1, 1, 5, 6, 15, 26, {15, 26, 7}},
      {"height from above", &kFlat, 1, 3, 5, 6, 15, 26, {5, 6, 27}},
      {"XY seen along the plane keeps the height", &side, 101, 1, 5, 7, 15, 27, {15, 6, 7}},
      {"height from the side", &side, 0, 3, 5, 7, 15, 27, {5, 6, 27}},
      // 300 from the target of a light 300 away: a cone of 90 degrees.
      {"spot rim", &kFlat, 201, 1, 0, 0, 500, -600, {90, 0, 0}},
      {"camera rim: the view size", &kFlat, 200, 1, 0, 0, 500, 510, {20, 0, 0}},
  };
  for (const auto& c : cases) {
    float v[3] = {-1, -1, -1};
    ASSERT_TRUE(scene_moved_value(model_buffer, *c.view, *c.view, c.code, c.button, start, c.px, c.py, c.x, c.y, v))
        << c.what;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(v[k], c.value[static_cast<std::size_t>(k)], 1e-4) << c.what << " " << k;
  }
  float v[3];
  EXPECT_FALSE(scene_moved_value(model_buffer, kFlat, kFlat, 1, -1, start, 0, 0, 1, 1, v)) << "no button yet";
  // Written back: the camera's eye, a light's target and its angle.
  const float eye[3] = {1, 2, 3}, angle[3] = {40, 0, 0};
  ASSERT_TRUE(scene_set_handle_value(model_buffer, 0, eye));
  ASSERT_TRUE(scene_set_handle_value(model_buffer, 201, angle));
  EXPECT_FALSE(scene_set_handle_value(model_buffer, 2, eye)) << "no light 2";
  float got[3];
  ASSERT_TRUE(get_scene_eye(model_buffer, got));
  EXPECT_EQ(std::vector<float>(got, got + 3), (std::vector<float>{1, 2, 3}));
  ASSERT_TRUE(scene_handle_value(model_buffer, 201, got));
  EXPECT_FLOAT_EQ(got[0], 40);
}

TEST_F(SceneEdit, TwentyHandlesAtMostUnderOnePress) {
  for (int i = 0; i < 25; ++i) {
    add_light(0);
    set_light_position(model_buffer, i + 1, 10, 10, 0);
  }
  SceneSelection sel;
  EXPECT_EQ(scene_collect_handles(model_buffer, kFlat, 10, 10, sel), kSceneSelectionMax);
}

TEST_F(SceneEdit, OneLightHasNoDeleteAndAnOffLightIsUnchecked) {
  add_light(0);
  auto find = [](const std::vector<SceneMenuItem>& m, int id) -> const SceneMenuItem* {
    for (const SceneMenuItem& it : m)
      if (it.id == id) return &it;
    return nullptr;
  };
  std::vector<SceneMenuItem> m = scene_menu_items(model_buffer, one(1));
  EXPECT_EQ(find(m, ID_SCENE_LIGHT_DELETE), nullptr);
  ASSERT_NE(find(m, ID_SCENE_LIGHT_ONOFF), nullptr);
  EXPECT_TRUE(find(m, ID_SCENE_LIGHT_ONOFF)->checked);
  EXPECT_EQ(m.front().text, "Light 1 ");
  EXPECT_FALSE(m.front().enabled);
  // Switched off: 0.001 and below.
  set_light_word30(model_buffer, 1, 0.001f);
  m = scene_menu_items(model_buffer, one(1));
  EXPECT_FALSE(find(m, ID_SCENE_LIGHT_ONOFF)->checked);
  add_light(0);
  m = scene_menu_items(model_buffer, one(1));
  EXPECT_NE(find(m, ID_SCENE_LIGHT_DELETE), nullptr);
  // The camera: its viewing parameters, no light items.
  m = scene_menu_items(model_buffer, one(0));
  EXPECT_EQ(m.front().text, "Camera");
  EXPECT_NE(find(m, ID_SCENE_CAMERA_PROPERTIES), nullptr);
  EXPECT_EQ(find(m, ID_SCENE_LIGHT_ONOFF), nullptr);
  EXPECT_EQ(m.back().id, ID_SCENE_LIGHT_NEW);
}

TEST_F(SceneEdit, TextsOfTheSelectionAndItsCoordinates) {
  add_light(1);
  set_light_spot_angle(model_buffer, 1, 30.0f);
  const struct {
    int code;
    std::string name, coords;
  } cases[] = {
      {0, "Camera position", "10.000 10.000 50.000"},
      {101, "Light 1 target", "200.000 -600.000 0.000"},
      {201, "Light 1 angle", "a=30.000"},
      {200, "Camera angle", "a=10.000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scene_selection_text(one(c.code)), c.name) << c.code;
    EXPECT_EQ(scene_coordinates_text(model_buffer, one(c.code), 1, nullptr), c.coords) << c.code;
    EXPECT_EQ(scene_coordinates_text(model_buffer, one(c.code), 0, nullptr), "") << c.code;
  }
  const float moved[3] = {1.5f, 2, 3};
  EXPECT_EQ(scene_coordinates_text(model_buffer, one(201), 1, moved), "a=1.500");
  EXPECT_EQ(scene_coordinates_text(model_buffer, one(1), 1, moved), "1.500 2.000 3.000");
  SceneSelection two = one(0);
  two.entries[two.count++] = 1;
  EXPECT_EQ(scene_coordinates_text(model_buffer, two, 1, nullptr), "");
}

TEST_F(SceneEdit, ToggleNegatesAndDeleteNeedsOneLightEntry) {
  add_light(0);
  add_light(0);
  EXPECT_EQ(scene_toggle_light(model_buffer, one(2)), 1);
  float v = 0;
  ASSERT_TRUE(get_light_word30(model_buffer, 2, &v));
  EXPECT_EQ(v, -1.0f);
  EXPECT_EQ(scene_toggle_light(model_buffer, one(2)), 1);
  ASSERT_TRUE(get_light_word30(model_buffer, 2, &v));
  EXPECT_EQ(v, 1.0f);
  // The camera, a missing light and a multiple selection change nothing.
  SceneSelection two = one(1);
  two.entries[two.count++] = 2;
  for (const SceneSelection& s : {one(0), one(7), two, SceneSelection{}}) {
    EXPECT_EQ(scene_toggle_light(model_buffer, s), 0);
    EXPECT_EQ(scene_delete_light(model_buffer, s), 0);
  }
  EXPECT_EQ(count_scene_lights(model_buffer), 2);
  EXPECT_EQ(scene_delete_light(model_buffer, one(101)), 1);
  EXPECT_EQ(count_scene_lights(model_buffer), 1);
}

TEST_F(SceneEdit, NewLightStandsUnderThePointAtTheEyeDepth) {
  const double a[3] = {40, 60, -1000}, b[3] = {40, 60, 1000};
  const int n = scene_new_light(model_buffer, a, b);
  ASSERT_EQ(n, 1);
  float p[3];
  ASSERT_TRUE(get_light_position(model_buffer, n, p));
  EXPECT_FLOAT_EQ(p[0], 40);
  EXPECT_FLOAT_EQ(p[1], 60);
  EXPECT_FLOAT_EQ(p[2], 50);
  float v = 0;
  ASSERT_TRUE(get_light_word30(model_buffer, n, &v));
  EXPECT_EQ(v, 1.0f);
}

}  // namespace

}  // namespace view_scene_edit_test
