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
    set_light_type(model_buffer, n, type);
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

TEST_F(SceneEdit, APositionalLightHasNoTargetOrConeHandle) {
  add_light(0);
  EXPECT_TRUE(scene_handle_points(model_buffer, kFlat, 1, 1).empty());
  EXPECT_TRUE(scene_handle_points(model_buffer, kFlat, 1, 2).empty());
  set_light_type(model_buffer, 1, 1);
  EXPECT_EQ(scene_handle_points(model_buffer, kFlat, 1, 1).size(), 1u);
  EXPECT_EQ(scene_handle_points(model_buffer, kFlat, 1, 2).size(), 4u);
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
