#include "render/light_editor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/alloc.h"
#include "core/core_state.h"
#include "core/scene.h"
#include "view/scene_file.h"

namespace render_light_editor_test {

namespace {

struct Lights : ::testing::Test {
  int32_t* model = nullptr;
  LightEditor page;
  void SetUp() override {
    core_state_reset();
    clear_render_lights();
    model_block_init();
    model = model_buffer;
  }
  void TearDown() override {
    clear_render_lights();
    core_state_reset();
  }
  // A SCENE with lights of these word-30 values.
  void lights(std::vector<float> words) {
    for (std::size_t k = 0; k < words.size(); ++k) {
      ASSERT_NE(add_scene_light(model), nullptr);
      set_light_word30(model, static_cast<int>(k) + 1, words[k]);
    }
  }
  float word30(int n) {
    float v = 0;
    get_light_word30(model, n, &v);
    return v;
  }
  double intensity(int row) { return page.entry(row)->intensity; }
};

}  // namespace

TEST_F(Lights, TotalRescalesTheLightsThatAreOn) {
  lights({1, 2, 1});
  page.Open(model);
  EXPECT_DOUBLE_EQ(page.total(), 4.0);
  EXPECT_EQ(page.SetTotal(8), "");
  EXPECT_DOUBLE_EQ(intensity(0), 2.0);
  EXPECT_DOUBLE_EQ(intensity(1), 4.0);
  EXPECT_DOUBLE_EQ(intensity(2), 2.0);
  EXPECT_FLOAT_EQ(word30(2), 4.0f);

  page.Select(1);
  page.SetOn(0);
  EXPECT_FLOAT_EQ(word30(2), -4.0f);
  page.SetTotal(3);
  EXPECT_DOUBLE_EQ(intensity(0), 1.5);
  EXPECT_DOUBLE_EQ(intensity(2), 1.5);
  EXPECT_DOUBLE_EQ(intensity(1), 4.0);
}

TEST_F(Lights, TotalWithEveryLightOffSwitchesThemOn) {
  lights({-1, -2, -1});
  page.Open(model);
  page.SetTotal(2);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(page.entry(row)->on, 1);
    EXPECT_NEAR(intensity(row), 2.0 / 3.0, 1e-12);
  }
  EXPECT_NEAR(word30(3), 2.0f / 3.0f, 1e-6);
}

TEST_F(Lights, FieldsOutOfRangeGiveTheBound) {
  lights({1, 1});
  page.Open(model);
  EXPECT_EQ(page.SetTotal(7), "6.0000");
  page.Select(0);
  EXPECT_EQ(page.SetPosition(0, 2000000), "1000000.000");
  EXPECT_EQ(page.SetPosition(0, 1000000), "");
  float p[3];
  get_light_position(model, 1, p);
  EXPECT_FLOAT_EQ(p[0], 1000000.0f);
  EXPECT_EQ(page.SetSoftSize(1, 0.001), "0.010");
}

TEST_F(Lights, NegativeWordThirtyIsOff) {
  lights({-2.5f, 0.0005f});
  page.Open(model);
  EXPECT_EQ(page.entry(0)->on, 0);
  EXPECT_DOUBLE_EQ(intensity(0), 2.5);
  EXPECT_EQ(page.entry(1)->on, 0);
  EXPECT_NEAR(intensity(1), -0.0005, 1e-9);
  page.Select(0);
  page.SetOn(1);
  EXPECT_FLOAT_EQ(word30(1), 2.5f);
}

TEST_F(Lights, NewLightsTurnAboutTheTarget) {
  const float dir[3] = {1, 0, 0};
  ASSERT_NE(create_scene_record(model, dir), nullptr);
  ASSERT_NE(add_scene_light(model), nullptr);
  page.Open(model);
  ASSERT_EQ(page.NewLight(), 1);
  ASSERT_EQ(page.NewLight(), 1);
  EXPECT_EQ(page.count(), 3);
  float eye[3], target[3];
  get_scene_eye(model, eye);
  get_scene_target(model, target);
  const double r = std::hypot(eye[0] - target[0], eye[1] - target[1]);
  for (const auto& [n, degrees] : {std::pair{2, 45.0}, std::pair{3, 90.0}}) {
    float p[3];
    get_light_position(model, n, p);
    const double a = degrees * M_PI / 180.0;
    EXPECT_NEAR(p[0], target[0] + r * std::cos(a), 1e-2) << n;
    EXPECT_NEAR(p[1], target[1] + r * std::sin(a), 1e-2) << n;
    EXPECT_NEAR(p[2], eye[2], 1e-3) << n;
  }
  EXPECT_EQ(page.entry(2)->on, 1);
  EXPECT_DOUBLE_EQ(page.total(), 3.0);
}

TEST_F(Lights, DeletingTheMiddleRenumbersTheLast) {
  lights({1, 2, 3});
  page.Open(model);
  page.Select(1);
  ASSERT_EQ(page.DeleteLight(), 1);
  EXPECT_EQ(page.count(), 2);
  EXPECT_EQ(page.RowTexts(1)[0], "2");
  EXPECT_DOUBLE_EQ(intensity(1), 3.0);
  EXPECT_EQ(count_scene_lights(model), 2);
  page.Select(0);
  page.DeleteLight();
  EXPECT_EQ(page.DeleteLight(), 0);  // the last light stays
  EXPECT_EQ(count_scene_lights(model), 1);
}

TEST_F(Lights, CancelWithoutASceneRemovesTheOneMade) {
  page.Open(model);
  ASSERT_EQ(page.NewLight(), 1);
  EXPECT_NE(find_scene_record(model), nullptr);
  page.Cancel();
  EXPECT_EQ(find_scene_record(model), nullptr);
}

TEST_F(Lights, CancelPutsTheSceneBack) {
  lights({1, 2});
  page.Open(model);
  page.Select(0);
  page.SetIntensity(5);
  page.NewLight();
  page.Cancel();
  EXPECT_EQ(count_scene_lights(model), 2);
  EXPECT_FLOAT_EQ(word30(1), 1.0f);
}

TEST_F(Lights, CopyTakesTheSelectedLight) {
  lights({-3});
  page.Open(model);
  page.Select(0);
  page.SetType(1);
  page.SetAngle(30);
  ASSERT_EQ(page.CopyLight(), 1);
  EXPECT_FLOAT_EQ(word30(2), -3.0f);
  int32_t type = 0;
  get_light_word24(model, 2, &type);
  EXPECT_EQ(type, kLightSpot);
  float angle = 0;
  get_light_spot_angle(model, 2, &angle);
  EXPECT_FLOAT_EQ(angle, 30.0f);
}

}  // namespace render_light_editor_test
