#include "view/scene_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/folder_registry.h"
#include "core/records.h"
#include "core/scene.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "model/materials.h"
#include "model/ops/model_init.h"
#include "view/scene_file.h"

namespace view_scene_settings_test {

namespace {

std::vector<int> g_messages;

class SceneStore : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool started = false;
    if (!started) model_init();
    started = true;
    model_block_init();
    shell_services_reset();
    g_messages.clear();
    shell_services().msg_box_ok = [](const char*) {
      g_messages.push_back(1);
      return 1;
    };
    shell_services().msg_box_warn = shell_services().msg_box_ok;
    shell_services().message_output = [](MessageKind, const char*) { g_messages.push_back(1); };
    scene_settings_reset();
    init_current_scene();
    const float dir[3] = {0, 0, 1};
    ASSERT_NE(create_scene_record(model_buffer, dir), nullptr);
  }
  void TearDown() override { shell_services_reset(); }
  // Makes the SCENE's header `words` long (an older model's).
  void shorten_scene(int words) {
    int32_t* scene = find_scene_record(model_buffer);
    std::vector<int32_t> old(scene, scene + words);
    old[W_HEADLEN] = words;
    old[W_DATALEN] = 0;
    ASSERT_EQ(replace_record(scene, model_buffer, old.data()), 1);
  }
};

TEST_F(SceneStore, ModelValuesAreClampedOnTheWayIn) {
  set_scene_ambient(model_buffer, 3.5f);
  for (int i = 0; i < 12; ++i) ASSERT_NE(add_scene_light(model_buffer), nullptr);
  scene_settings_from_model(model_buffer);
  EXPECT_EQ(current_scene_settings().global_ambient, 2.0);
  EXPECT_EQ(get_ambient_light(), 2.0);
  EXPECT_EQ(current_scene_settings().light_count, 8);
}

TEST_F(SceneStore, ShortHeaderGivesBlackAndNoEnvironmentAndIsLeftAloneOnWrite) {
  shorten_scene(51);
  set_background_color(0.5, 0.5, 0.5);
  set_envmap_enabled(1);
  scene_settings_from_model(model_buffer);
  for (double c : current_scene_settings().background_color) EXPECT_EQ(c, 0.0);
  EXPECT_EQ(get_envmap_enabled(), 0);
  const int32_t before = rec_totlen(find_scene_record(model_buffer));
  set_background_color(0.1, 0.2, 0.3);
  set_envmap_enabled(1);
  scene_settings_to_model(model_buffer);
  EXPECT_EQ(rec_totlen(find_scene_record(model_buffer)), before);
  EXPECT_EQ(rec_headlen(find_scene_record(model_buffer)), 51);
}

TEST_F(SceneStore, BackgroundKindMapsBothWays) {
  struct Case {
    int32_t word;
    int type;
  };
  for (const Case c : {Case{1, 0}, Case{2, 1}, Case{7, 0}, Case{0, 0}}) {
    set_scene_background_kind(model_buffer, c.word);
    scene_settings_from_model(model_buffer);
    EXPECT_EQ(get_background_type(), c.type) << c.word;
  }
  for (const auto& [type, word] : {std::pair{0, 1}, std::pair{1, 2}, std::pair{5, 1}, std::pair{-1, 1}}) {
    set_background_type(type);
    scene_settings_to_model(model_buffer);
    int32_t w = 0;
    ASSERT_TRUE(get_scene_background_kind(model_buffer, &w));
    EXPECT_EQ(w, word) << type;
  }
}

TEST_F(SceneStore, ViewSizeOfFortyFiveDegrees) {
  const double eye[3] = {100, 0, 100}, target[3] = {0, 0, 0};
  EXPECT_NEAR(scene_view_size(eye, target, 45.0), 117.16, 0.005);
}

TEST_F(SceneStore, LongImageNameIsCutInRecordAndStore) {
  ASSERT_EQ(set_background_image("abcdefghijklmnopqrst"), 1);
  scene_settings_to_model(model_buffer);
  ASSERT_FALSE(g_messages.empty());  // message 3199
  std::string name;
  ASSERT_TRUE(get_scene_background_image(model_buffer, name));
  EXPECT_EQ(name, "abcdefghijklmno");
  EXPECT_EQ(std::string(get_background_image()), "abcdefghijklmno");
}

TEST_F(SceneStore, OverlongTextsAreRefusedAndTheOldOneKept) {
  ASSERT_EQ(set_background_image_dir("/kept"), 1);
  EXPECT_EQ(set_background_image_dir(std::string(260, 'd').c_str()), 0);
  EXPECT_EQ(std::string(get_background_image_dir()), "/kept");
  EXPECT_EQ(set_envmap_dir(std::string(259, 'd').c_str()), 1);
  ASSERT_EQ(set_envmap_image("env.png"), 1);
  EXPECT_EQ(set_envmap_image(std::string(256, 'n').c_str()), 0);
  EXPECT_EQ(std::string(get_envmap_image()), "env.png");
  EXPECT_EQ(set_background_image(std::string(255, 'n').c_str()), 1);
}

TEST_F(SceneStore, TexturesFolderIsNullWhenNoneIsSet) {
  set_textures_dir(nullptr);
  EXPECT_EQ(get_textures_folder(), nullptr);
  set_textures_dir("/usr/share/textures");
  ASSERT_NE(get_textures_folder(), nullptr);
  EXPECT_EQ(std::string(get_textures_folder()), "/usr/share/textures");
  set_textures_dir(nullptr);
}

TEST_F(SceneStore, GlGlobalAmbientKeepsAlpha) {
  set_gl_global_ambient(0.45);
  EXPECT_FLOAT_EQ(static_cast<float>(get_gl_global_ambient()), 0.45f);
  EXPECT_FLOAT_EQ(gl_global_ambient()[2], 0.45f);
  EXPECT_EQ(gl_global_ambient()[3], 1.0f);
}

TEST_F(SceneStore, ModelWithoutSceneLeavesTheSettings) {
  set_background_type(1);
  set_scene_light_count(3);
  model_block_init();
  scene_settings_from_model(model_buffer);
  EXPECT_EQ(get_background_type(), 1);
  EXPECT_EQ(current_scene_settings().light_count, 3);
}

TEST_F(SceneStore, RebuiltSceneHoldsCameraAndListLights) {
  set_scene_camera_eye(100, 0, 100);
  set_scene_camera_target(0, 0, 0);
  set_scene_view_angle(45);
  RenderLight on = default_render_light();
  on.intensity = 2.0;
  RenderLight off = on;
  off.on = 0;
  off.angle = 400;
  add_render_light_values(on);
  add_render_light_values(off);
  rebuild_scene_record(model_buffer);
  ASSERT_EQ(count_scene_lights(model_buffer), 2);
  float size = 0, w30 = 0, angle = 0;
  ASSERT_TRUE(get_scene_view_size(model_buffer, &size));
  EXPECT_NEAR(size, 117.16, 0.01);
  ASSERT_TRUE(get_light_word30(model_buffer, 2, &w30));
  EXPECT_EQ(w30, -2.0f);
  ASSERT_TRUE(get_light_spot_angle(model_buffer, 2, &angle));
  EXPECT_EQ(angle, 180.0f);
}

}  // namespace

}  // namespace view_scene_settings_test
