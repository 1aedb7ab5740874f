#include "core/wireframe_settings.h"

#include <gtest/gtest.h>

#include "core/core_defaults.h"

namespace core_wireframe_settings_test {

namespace {

class WireframeSettingsTest : public ::testing::Test {
 protected:
  void TearDown() override { wireframe_settings_reset(); }
};

}  // namespace

TEST_F(WireframeSettingsTest, StartValuesAndReset) {
  WireframeSettings& s = wireframe_settings();
  s.wireframe_line_limit = 3;
  s.wireframe_show_trims = 0;
  s.wireframe_show_texture_curves = 0;
  s.surface_box_mode = 9999;
  curve_scratch_record(curve_scratch_size + 1);
  wireframe_settings_reset();
  EXPECT_EQ(s.wireframe_line_limit, 20);
  EXPECT_EQ(s.wireframe_show_trims, 1);
  EXPECT_EQ(s.wireframe_show_texture_curves, 1);
  EXPECT_EQ(s.surface_box_mode, 0);
  EXPECT_EQ(s.curve_scratch_record.size(), curve_scratch_size);
  // The core's defaults set-up puts them back too.
  s.wireframe_line_limit = 3;
  core_defaults_reset();
  EXPECT_EQ(s.wireframe_line_limit, 20);
}

TEST_F(WireframeSettingsTest, ScratchGrowsKeepingItsContents) {
  int32_t* a = curve_scratch_record(10);
  a[5] = 42;
  EXPECT_EQ(curve_scratch_record(10), a);  // no smaller than it was
  int32_t* b = curve_scratch_record(curve_scratch_size * 3);
  EXPECT_EQ(b[5], 42);
  EXPECT_EQ(wireframe_settings().curve_scratch_record.size(), curve_scratch_size * 3);
  EXPECT_EQ(curve_scratch_record(1), b);
}

TEST_F(WireframeSettingsTest, BoxModeLowersTheLineLimitAndTheScopeRestoresEverySwitch) {
  const float view[4] = {-1, -1, 1, 1};
  struct Case {
    int box_mode, limit, want;
  } cases[] = {{0, 20, 20}, {9999, 20, 6}, {9999, 0, 6}, {1, 20, 20}};
  for (const Case& c : cases) {
    wireframe_settings().surface_box_mode = c.box_mode;
    int limit = c.limit;
    box_mode_line_limit(view, &limit);
    EXPECT_EQ(limit, c.want) << c.box_mode << " " << c.limit;
  }
  wireframe_settings_reset();
  int steps = 7;
  reduce_wireframe_steps(nullptr, &steps);
  EXPECT_EQ(steps, 7);
  {
    const SurfaceBoxModeScope scope;
    EXPECT_EQ(wireframe_settings().surface_box_mode, 9999);
    wireframe_settings().wireframe_show_trims = 0;
    wireframe_settings().wireframe_line_limit = 2;
  }
  EXPECT_EQ(wireframe_settings().surface_box_mode, 0);
  EXPECT_EQ(wireframe_settings().wireframe_show_trims, 1);
  EXPECT_EQ(wireframe_settings().wireframe_line_limit, 20);
}

}  // namespace core_wireframe_settings_test
