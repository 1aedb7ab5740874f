#include "core/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/core_defaults.h"
#include "core/core_state.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"

namespace core_scene_test {

namespace {

constexpr float kEmptyDiagonal = 346.41016f;  // |(200, 200, 200)|

// A POLYHD of one triangle spanning the box lo..hi.
std::vector<int32_t> mesh(float lo, float hi) {
  std::vector<int32_t> r(99, 0);
  init_record(r.data(), NODE, POLYHD);
  std::vector<int32_t> f(7, 0);
  init_record(f.data(), POLYG3, FACE);
  const float p[9] = {lo, lo, lo, hi, lo, lo, hi, hi, hi};
  for (float v : p) f.push_back(float_word(v));
  f[W_DATALEN] = 9;
  r.insert(r.end(), f.begin(), f.end());
  r[W_DATALEN] = static_cast<int32_t>(f.size());
  return r;
}

int32_t* empty_model() {
  model_block_init();
  return model_buffer;
}

int32_t* model_with_mesh(float lo, float hi) {
  int32_t* model = empty_model();
  std::vector<int32_t> g(99, 0);
  init_record(g.data(), NODE, MODEL);
  set_record_name(g.data(), "part1");
  int32_t* group = lastinsert(model, model, g.data());
  std::vector<int32_t> m = mesh(lo, hi);
  EXPECT_NE(lastinsert(group, model, m.data()), nullptr);
  return model;
}

int scenes_in(int32_t* model) {
  int n = 0;
  for (int32_t* c = rec_data(model); c < rec_end(model); c = rec_end(c))
    if (std::string(get_record_name(c)) == "SCENE") ++n;
  return n;
}

std::vector<float> v3(const float* p) { return {p[0], p[1], p[2]}; }

void expect_near3(const float* got, std::vector<float> want, float tol = 1e-3f) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[static_cast<std::size_t>(i)], tol) << i;
}

struct Messages {
  static inline int warnings = 0;
  static int warn(const char*) {
    ++warnings;
    return 1;
  }
  static void install() {
    warnings = 0;
    ShellServices s = shell_services_headless();
    s.msg_box_warn = warn;
    s.msg_box_ok = warn;
    shell_services_install(s);
  }
};

struct Scene : ::testing::Test {
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    core_state_reset();
  }
};

// ---- Creating the scene -------------------------------------------------------------

TEST_F(Scene, EmptyModelGetsTheDefaultCamera) {
  int32_t* model = empty_model();
  const float dir[3] = {0, 0, 5};
  int32_t* scene = create_scene_record(model, dir);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene, find_scene_record(model));
  EXPECT_EQ(rec_subtype(scene), SCENE);
  EXPECT_EQ(rec_headlen(scene), 99);

  float eye[3], target[3], view = 0;
  ASSERT_TRUE(get_scene_eye(model, eye));
  ASSERT_TRUE(get_scene_target(model, target));
  ASSERT_TRUE(get_scene_view_size(model, &view));
  expect_near3(target, {0, 0, 0});
  EXPECT_NEAR(view, kEmptyDiagonal, 0.01f);
  expect_near3(eye, {0, 0, kEmptyDiagonal}, 0.01f);
  EXPECT_EQ(count_scene_lights(model), 0);
}

TEST_F(Scene, DefaultsOfTheSceneHeader) {
  int32_t* model = empty_model();
  const float dir[3] = {1, 0, 0};
  ASSERT_NE(create_scene_record(model, dir), nullptr);
  float f = 0, v[3];
  int32_t w = 0;
  ASSERT_TRUE(get_scene_ambient(model, &f));
  EXPECT_EQ(f, 1.0f);
  ASSERT_TRUE(get_scene_word26(model, &f));
  EXPECT_EQ(f, 1.0f);
  bool (*ints[])(const int32_t*, int32_t*) = {get_scene_shadows, get_scene_word28, get_scene_word29,
                                               get_scene_word30, get_scene_word31, get_scene_word32,
                                               get_scene_background_kind};
  const int32_t want[] = {1, 5, 4, 20, 50, 6, 1};
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(ints[i](model, &w));
    EXPECT_EQ(w, want[i]) << "word " << 27 + i;
  }
  std::string text = "x";
  ASSERT_TRUE(get_scene_background_image(model, text));
  EXPECT_EQ(text, "");
  ASSERT_TRUE(get_scene_envmap_image(model, text));
  EXPECT_EQ(text, "");
  EXPECT_FALSE(scene_switch38_on(model));
  ASSERT_TRUE(get_scene_word39(model, &w));
  EXPECT_EQ(w, 16);
  ASSERT_TRUE(get_scene_word40(model, &w));
  EXPECT_EQ(w, 0);
  ASSERT_TRUE(get_scene_vector45(model, v));
  EXPECT_EQ(v3(v), (std::vector<float>{0, 0, 1}));
  ASSERT_EQ(get_scene_background_colour(model, v), 1);
  EXPECT_EQ(v3(v), (std::vector<float>{0.6f, 0.6f, 0.6f}));
  EXPECT_FALSE(get_scene_envmap_flag(model));
}

TEST_F(Scene, CameraFollowsTheModelBoxAndDirection) {
  struct Case {
    float dir[3];
    std::vector<float> eye;
  } cases[] = {
      {{0, 0, 0}, {5, 5, 5 + 17.3205f}},  // a zero direction looks down Z
      {{0, 3, 4}, {5, 5 + 0.6f * 17.3205f, 5 + 0.8f * 17.3205f}},
      {{-2, 0, 0}, {5 - 17.3205f, 5, 5}},
  };
  for (const Case& c : cases) {
    int32_t* model = model_with_mesh(0, 10);
    ASSERT_NE(create_scene_record(model, c.dir), nullptr);
    float eye[3], target[3], view = 0;
    get_scene_eye(model, eye);
    get_scene_target(model, target);
    get_scene_view_size(model, &view);
    expect_near3(target, {5, 5, 5});
    EXPECT_NEAR(view, 17.3205f, 1e-3f);
    expect_near3(eye, c.eye);
  }
}

TEST_F(Scene, CreatingTwiceLeavesOneScene) {
  int32_t* model = empty_model();
  const float dir[3] = {0, 0, 1};
  ASSERT_NE(create_scene_record(model, dir), nullptr);
  ASSERT_NE(add_scene_light(model), nullptr);
  ASSERT_NE(create_scene_record(model, dir), nullptr);
  EXPECT_EQ(scenes_in(model), 1);
  EXPECT_EQ(count_scene_lights(model), 0);
  EXPECT_EQ(create_scene_record(nullptr, dir), nullptr);
}

TEST_F(Scene, NoRoomGivesNull) {
  int32_t* model = empty_model();
  const std::size_t saved = model_buffer_capacity;
  model_buffer_capacity = static_cast<std::size_t>(rec_totlen(model)) + 50;
  const float dir[3] = {0, 0, 1};
  EXPECT_EQ(create_scene_record(model, dir), nullptr);
  EXPECT_EQ(find_scene_record(model), nullptr);
  EXPECT_EQ(add_scene_light(model), nullptr);
  model_buffer_capacity = saved;
}

// ---- Lights ----------------------------------------------------------------------------

TEST_F(Scene, FirstLightStandsThirtyDegreesAround) {
  int32_t* model = empty_model();
  const float dir[3] = {0, 0, 1};
  ASSERT_NE(create_scene_record(model, dir), nullptr);
  set_scene_eye(model, 10, 0, 0);
  set_scene_target(model, 0, 0, 0);
  int32_t* light = add_scene_light(model);
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(rec_subtype(light), LIGHTOBJ);
  EXPECT_EQ(light, get_scene_light(model, 1));
  EXPECT_EQ(count_scene_lights(model), 1);

  float p[3], f = 0;
  int32_t w = -1;
  ASSERT_TRUE(get_light_position(model, 1, p));
  expect_near3(p, {8.66f, 5, 0});
  ASSERT_TRUE(get_light_target(model, 1, p));
  expect_near3(p, {0, 0, 0});
  ASSERT_TRUE(get_light_word24(model, 1, &w));
  EXPECT_EQ(w, 0);
  ASSERT_TRUE(get_light_spot_angle(model, 1, &f));
  EXPECT_EQ(f, 45.0f);
  ASSERT_TRUE(get_light_word26(model, 1, &w));
  EXPECT_EQ(w, 0);
  ASSERT_TRUE(get_light_colour(model, 1, p));
  EXPECT_EQ(v3(p), (std::vector<float>{1, 1, 1}));
  ASSERT_TRUE(get_light_intensity(model, 1, &f));
  EXPECT_EQ(f, 1.0f);
  ASSERT_TRUE(get_light_word31(model, 1, &f));
  EXPECT_EQ(f, -1.0f);
  EXPECT_EQ(get_light_word32(model, 1), 0);
  EXPECT_TRUE(light_casts_shadows(model, 1));
  EXPECT_EQ(get_light_soft_shadows(model, 1), 0);
  EXPECT_EQ(get_light_soft_mode(model, 1), 1);
  EXPECT_EQ(get_light_soft_size(model, 1, 1), 5.0f);
  EXPECT_EQ(get_light_soft_size(model, 1, 2), 10.0f);
  EXPECT_EQ(get_light_soft_size(model, 1, 3), 1.0f);
  ASSERT_TRUE(get_light_word39(model, 1, &f));
  EXPECT_EQ(f, 0.0f);

  // The second light turns from the camera again, not from the first light.
  ASSERT_NE(add_scene_light(model), nullptr);
  ASSERT_TRUE(get_light_position(model, 2, p));
  expect_near3(p, {8.66f, 5, 0});
}

TEST_F(Scene, LightWithoutSceneCreatesIt) {
  int32_t* model = empty_model();
  ASSERT_NE(add_scene_light(model), nullptr);
  EXPECT_EQ(scenes_in(model), 1);
  EXPECT_EQ(count_scene_lights(model), 1);
  float view = 0;
  ASSERT_TRUE(get_scene_view_size(model, &view));
  EXPECT_NEAR(view, kEmptyDiagonal, 0.01f);
}

TEST_F(Scene, DeletingLightsRenumbersTheRest) {
  int32_t* model = empty_model();
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(add_scene_light(model), nullptr);
    set_light_intensity(model, i + 1, static_cast<float>(i + 1));
  }
  EXPECT_EQ(delete_scene_light(model, 2), 1);
  EXPECT_EQ(count_scene_lights(model), 2);
  float f = 0;
  ASSERT_TRUE(get_light_intensity(model, 2, &f));
  EXPECT_EQ(f, 3.0f);
  EXPECT_EQ(delete_scene_light(model, 3), 0);
  EXPECT_EQ(delete_scene_light(model, 0), 0);
  EXPECT_EQ(get_scene_light(model, 3), nullptr);
  EXPECT_EQ(get_scene_light(model, 0), nullptr);
}

TEST_F(Scene, OldLightPositions) {
  int32_t* model = empty_model();
  const float dir[3] = {1500, 800, 500};
  const float at[9] = {1, 2, 3, -4, 5, 6, 7, -8, 9};
  ASSERT_NE(create_scene_from_light_positions(model, dir, at, 3), nullptr);
  ASSERT_EQ(count_scene_lights(model), 3);
  for (int i = 0; i < 3; ++i) {
    float p[3];
    ASSERT_TRUE(get_light_position(model, i + 1, p));
    EXPECT_EQ(v3(p), v3(at + 3 * i));
  }
}

// ---- Camera as light 0 ---------------------------------------------------------------------

TEST_F(Scene, CameraIsLightZero) {
  int32_t* model = empty_model();
  const float dir[3] = {0, 0, 1};
  ASSERT_NE(create_scene_record(model, dir), nullptr);
  set_light_position(model, 0, 0, 0, 20);
  set_light_target(model, 0, 0, 0, 10);
  float p[3];
  ASSERT_TRUE(get_scene_eye(model, p));
  EXPECT_EQ(v3(p), (std::vector<float>{0, 0, 20}));
  ASSERT_TRUE(get_light_target(model, 0, p));
  EXPECT_EQ(v3(p), (std::vector<float>{0, 0, 10}));

  set_light_spot_angle(model, 0, 90);
  float view = 0, angle = 0;
  ASSERT_TRUE(get_scene_view_size(model, &view));
  EXPECT_NEAR(view, 20.0f, 1e-4f);
  ASSERT_TRUE(get_light_spot_angle(model, 0, &angle));
  EXPECT_NEAR(angle, 90.0f, 1e-3f);
  set_light_spot_angle(model, 0, 500);  // 180: as wide as it goes, never negative
  ASSERT_TRUE(get_scene_view_size(model, &view));
  EXPECT_GT(view, 1e6f);
  ASSERT_TRUE(get_light_spot_angle(model, 0, &angle));
  EXPECT_NEAR(angle, 180.0f, 1e-3f);

  int32_t w = 0;
  set_light_word24(model, 0, 0);
  ASSERT_TRUE(get_light_word24(model, 0, &w));
  EXPECT_EQ(w, 1);
  set_light_colour(model, 0, 0.5f, 0.5f, 0.5f);  // the camera has no colour
  EXPECT_FALSE(get_light_colour(model, 0, p));
  EXPECT_FALSE(light_casts_shadows(model, 0));
}

// ---- Ranges -------------------------------------------------------------------------------

TEST_F(Scene, SpotAngleIsClamped) {
  int32_t* model = empty_model();
  ASSERT_NE(add_scene_light(model), nullptr);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float in, out;
  } cases[] = {{30, 30}, {-10, 0}, {180, 180}, {200, 180}, {nan, 180}, {0, 0}};
  for (const Case& c : cases) {
    set_light_spot_angle(model, 1, c.in);
    float f = -1;
    ASSERT_TRUE(get_light_spot_angle(model, 1, &f));
    EXPECT_EQ(f, c.out) << c.in;
  }
}

TEST_F(Scene, LightWordsReadWithinTheirRanges) {
  int32_t* model = empty_model();
  ASSERT_NE(add_scene_light(model), nullptr);
  struct Param {
    int param;
    float in, out;
  } params[] = {{1, 0, 5},        {1, 0.01f, 0.01f}, {1, 1000, 1000},    {1, 1001, 5},
                {2, 0.001f, 10},  {2, 7.5f, 7.5f},   {3, 200000, 1},     {3, 0.00001f, 0.00001f},
                {3, 100000, 100000}, {3, -1, 1}};
  for (const Param& p : params) {
    set_light_soft_size(model, 1, p.param, p.in);
    EXPECT_EQ(get_light_soft_size(model, 1, p.param), p.out) << p.param << " " << p.in;
  }
  set_light_soft_size(model, 1, 4, 99);
  EXPECT_EQ(get_light_soft_size(model, 1, 4), 1.0f);
  EXPECT_EQ(get_light_soft_size(model, 1, 0), 1.0f);

  struct Word {
    void (*set)(int32_t*, int, int32_t);
    int32_t (*get)(const int32_t*, int);
    int32_t in, out;
  } words[] = {{set_light_soft_shadows, get_light_soft_shadows, 1, 1}, {set_light_soft_shadows, get_light_soft_shadows, 2, 0},
               {set_light_soft_shadows, get_light_soft_shadows, -1, 0}, {set_light_soft_mode, get_light_soft_mode, 3, 3},
               {set_light_soft_mode, get_light_soft_mode, 0, 0},  {set_light_soft_mode, get_light_soft_mode, 4, 0}};
  for (const Word& w : words) {
    w.set(model, 1, w.in);
    EXPECT_EQ(w.get(model, 1), w.out) << w.in;
  }
  set_light_shadows(model, 1, 0);
  EXPECT_FALSE(light_casts_shadows(model, 1));
  set_light_shadows(model, 1, 1);
  EXPECT_TRUE(light_casts_shadows(model, 1));
}

TEST_F(Scene, PowersOfTwo) {
  int32_t* model = empty_model();
  const float dir[3] = {0, 0, 1};
  ASSERT_NE(create_scene_record(model, dir), nullptr);
  struct Case {
    int word;
    int32_t in, out;
  } cases[] = {{39, 20, 16}, {39, 33, 32}, {39, 0, 1},  {39, -5, 1}, {39, 1, 1}, {39, 32, 32},
               {39, 3, 2},   {40, 0, 0},   {40, 3, 2},  {40, 40, 32}, {40, -1, 0}, {40, 17, 16}};
  for (const Case& c : cases) {
    int32_t w = -1;
    if (c.word == 39) {
      set_scene_word39(model, c.in);
      ASSERT_TRUE(get_scene_word39(model, &w));
    } else {
      set_scene_word40(model, c.in);
      ASSERT_TRUE(get_scene_word40(model, &w));
    }
    EXPECT_EQ(w, c.out) << c.word << " " << c.in;
  }
  // A stored word out of range is put right when read.
  find_scene_record(model)[39] = 100;
  int32_t w = 0;
  ASSERT_TRUE(get_scene_word39(model, &w));
  EXPECT_EQ(w, 32);
  EXPECT_EQ(find_scene_record(model)[39], 32);
}

TEST_F(Scene, ImageNamesAreCutToFifteen) {
  int32_t* model = empty_model();
  const float dir[3] = {0, 0, 1};
  ASSERT_NE(create_scene_record(model, dir), nullptr);
  Messages::install();
  struct Case {
    std::string in, out;
    int messages;
  } cases[] = {{"sky.bmp", "sky.bmp", 0},
               {"fifteen_chars_x", "fifteen_chars_x", 0},
               {"sixteen_chars_xy", "sixteen_chars_x", 1},
               {"", "", 0}};
  for (const Case& c : cases) {
    Messages::warnings = 0;
    std::string got;
    set_scene_background_image(model, c.in.c_str());
    ASSERT_TRUE(get_scene_background_image(model, got));
    EXPECT_EQ(got, c.out);
    set_scene_envmap_image(model, c.in.c_str());
    ASSERT_TRUE(get_scene_envmap_image(model, got));
    EXPECT_EQ(got, c.out);
    EXPECT_EQ(Messages::warnings, 2 * c.messages) << c.in;
  }
  // The texts stay inside their words.
  int32_t* scene = find_scene_record(model);
  EXPECT_EQ(scene[38], 0);
  EXPECT_EQ(scene[45], float_word(0.0f));
}

TEST_F(Scene, SwitchesAndColours) {
  int32_t* model = empty_model();
  const float dir[3] = {0, 0, 1};
  ASSERT_NE(create_scene_record(model, dir), nullptr);
  set_scene_switch38(model, 1);
  EXPECT_TRUE(scene_switch38_on(model));
  EXPECT_EQ(find_scene_record(model)[38], 9999);
  set_scene_switch38(model, 0);
  EXPECT_FALSE(scene_switch38_on(model));
  EXPECT_EQ(set_scene_envmap_flag(model, 1), 1);
  EXPECT_TRUE(get_scene_envmap_flag(model));
  set_scene_background_colour(model, 0.1f, 0.2f, 0.3f);
  float c[3];
  ASSERT_EQ(get_scene_background_colour(model, c), 1);
  EXPECT_EQ(v3(c), (std::vector<float>{0.1f, 0.2f, 0.3f}));
}

TEST_F(Scene, ShortHeaderOfAnOlderFile) {
  int32_t* model = empty_model();
  const float dir[3] = {0, 0, 1};
  int32_t* scene = create_scene_record(model, dir);
  ASSERT_NE(scene, nullptr);
  // A 48-word SCENE as upgraded old files carry it.
  std::vector<int32_t> old(scene, scene + 48);
  old[W_HEADLEN] = 48;
  old[W_DATALEN] = 0;
  ASSERT_EQ(replace_record(scene, model, old.data()), 1);

  float c[3] = {7, 7, 7};
  EXPECT_EQ(get_scene_background_colour(model, c), 0);
  EXPECT_EQ(c[0], 7.0f);
  set_scene_background_colour(model, 0.1f, 0.2f, 0.3f);
  EXPECT_EQ(set_scene_envmap_flag(model, 1), 0);
  EXPECT_FALSE(get_scene_envmap_flag(model));
  // Everything up to word 47 is there.
  float v[3];
  ASSERT_TRUE(get_scene_vector45(model, v));
  EXPECT_EQ(v3(v), (std::vector<float>{0, 0, 1}));
  // A light goes behind the short header, whole.
  ASSERT_NE(add_scene_light(model), nullptr);
  EXPECT_EQ(rec_headlen(find_scene_record(model)), 48);
  EXPECT_TRUE(light_casts_shadows(model, 1));
}

TEST_F(Scene, WithoutSceneNothingIsReadOrWritten) {
  int32_t* model = empty_model();
  const int32_t before = rec_totlen(model);
  float p[3] = {9, 9, 9}, f = 9;
  int32_t w = 9;
  std::string t = "keep";
  set_scene_eye(model, 1, 2, 3);
  set_light_position(model, 1, 1, 2, 3);
  set_scene_background_image(model, "x");
  EXPECT_FALSE(get_scene_eye(model, p));
  EXPECT_FALSE(get_light_position(model, 0, p));
  EXPECT_FALSE(get_light_position(model, 1, p));
  EXPECT_FALSE(get_scene_view_size(model, &f));
  EXPECT_FALSE(get_light_spot_angle(model, 0, &f));
  EXPECT_FALSE(get_scene_word39(model, &w));
  EXPECT_FALSE(get_scene_background_image(model, t));
  EXPECT_EQ(get_scene_background_colour(model, p), 0);
  EXPECT_EQ(p[0], 9.0f);
  EXPECT_EQ(f, 9.0f);
  EXPECT_EQ(w, 9);
  EXPECT_EQ(t, "keep");
  EXPECT_EQ(count_scene_lights(model), 0);
  EXPECT_EQ(get_scene_light(model, 1), nullptr);
  EXPECT_EQ(delete_scene_light(model, 1), 0);
  EXPECT_EQ(rec_totlen(model), before);
}

// ---- Lights in a box ----------------------------------------------------------------------

TEST_F(Scene, LightsInsideAnObjectsBox) {
  int32_t* model = model_with_mesh(0, 10);
  const float at[9] = {5, 5, 5, 20, 5, 5, 10, 10, 10};  // inside, outside, on the bound
  ASSERT_NE(create_scene_from_light_positions(model, nullptr, at, 3), nullptr);
  int32_t* group = rec_data(model);
  int32_t* object = rec_data(group);
  ASSERT_EQ(rec_subtype(object), POLYHD);

  std::vector<int> out{42};
  EXPECT_EQ(lights_in_box(object, model, out), 0);  // word 15 is 0
  EXPECT_EQ(out, (std::vector<int>{0}));
  set_record_word15(object, 1);
  EXPECT_EQ(lights_in_box(object, model, out), 2);
  EXPECT_EQ(out, (std::vector<int>{1, 3, 0}));
}

}  // namespace

TEST_F(Scene, WordThirtyOfANewLightIsOneAndNegates) {
  int32_t* model = empty_model();
  ASSERT_NE(add_scene_light(model), nullptr);
  float v = 0;
  ASSERT_TRUE(get_light_word30(model, 1, &v));
  EXPECT_EQ(v, 1.0f);
  set_light_word30(model, 1, -v);
  ASSERT_TRUE(get_light_word30(model, 1, &v));
  EXPECT_EQ(v, -1.0f);
  EXPECT_FALSE(get_light_word30(model, 0, &v));
  EXPECT_FALSE(get_light_word30(model, 2, &v));
}

TEST_F(Scene, NewLightGoesOnTheRayAtTheEyeDepth) {
  int32_t* model = empty_model();
  const float dir[3] = {0, 0, 1};
  ASSERT_NE(create_scene_record(model, dir), nullptr);
  set_scene_eye(model, 0, 0, 50);
  set_scene_target(model, 0, 0, 0);
  ASSERT_NE(add_scene_light(model), nullptr);
  // A ray straight down through (3, 4): the eye's depth is z = 50.
  const double a[3] = {3, 4, 100}, b[3] = {3, 4, -100};
  ASSERT_TRUE(place_new_light(model, 1, a, b));
  float p[3];
  ASSERT_TRUE(get_light_position(model, 1, p));
  expect_near3(p, {3, 4, 50});
  const double same[3] = {3, 4, 100};
  EXPECT_FALSE(place_new_light(model, 1, a, same));
  EXPECT_FALSE(place_new_light(model, 2, a, b));
}

}  // namespace core_scene_test
