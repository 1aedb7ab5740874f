#include "render/render_values.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "app/core_values.h"
#include "app/settings_catalogue.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "view/scene_settings.h"

namespace render_render_values_test {

using namespace stg;

namespace {

class RenderValues : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(settings_build(settings_catalogue()), 1);
    render_values_reset();
    core_values_uninstall_all();
    render_values_install();
  }
  void TearDown() override {
    core_values_trace(nullptr);
    core_values_uninstall_all();
  }
};

const SettingsEntry& entry(int32_t id) {
  return settings_table()[static_cast<std::size_t>(settings_find_id(id))];
}

TEST(ArmOptions, RangeRules) {
  struct Case {
    void (*set)(int);
    int (*get)();
    int value, stored;
  };
  const Case cases[] = {
      {arm_set_port, arm_get_port, 3, 3},          {arm_set_port, arm_get_port, 4, 0},
      {arm_set_port, arm_get_port, -1, 0},         {arm_set_baud_rate, arm_get_baud_rate, 5, 5},
      {arm_set_baud_rate, arm_get_baud_rate, 6, 0}, {arm_set_coord_unit, arm_get_coord_unit, 0, 0},
      {arm_set_coord_unit, arm_get_coord_unit, 2, 1}, {arm_set_coord_unit, arm_get_coord_unit, -1, 1},
      {arm_set_auto_mode, arm_get_auto_mode, 7, 1}, {arm_set_auto_mode, arm_get_auto_mode, 0, 0},
      {arm_set_close_curves, arm_get_close_curves, -3, 1},
  };
  for (const Case& c : cases) {
    render_values_reset();
    c.set(c.value);
    EXPECT_EQ(c.get(), c.stored) << c.value;
  }
}

TEST_F(RenderValues, CopiedInAndBack) {
  settings_set_double(STG_OPENGL_GLOBAMB, 0.35);
  settings_set_int(STG_VIEW_SHOW_CLIPCURVES, 1);
  settings_set_float(STG_VIEW_CLIP_STEP, 0.25f);
  settings_set_int(STG_MARRANT_ORIENT, 1);
  settings_set_float(STG_MARRANT_EDGELENTOL, 2.5f);
  settings_set_int(STG_MSCRIBE_PORTNUM, 9);
  settings_set_int(STG_MSCRIBE_BAUDRATE, 3);
  settings_set_int(STG_MSCRIBE_COORDUNIT, 5);
  settings_set_int(STG_MSCRIBE_AUTOMODE, 2);

  std::vector<CoreValueAccess> trace;
  core_values_trace(&trace);
  settings_copy_to_core();
  EXPECT_FLOAT_EQ(static_cast<float>(get_gl_global_ambient()), 0.35f);
  EXPECT_EQ(get_show_clip_curves(), 1);
  EXPECT_EQ(get_clip_step(), 0.25f);
  EXPECT_EQ(medical_triangulation_values().orient, 1);
  EXPECT_EQ(medical_triangulation_values().edge_length_tolerance, 2.5f);
  EXPECT_EQ(arm_get_port(), 0);
  EXPECT_EQ(arm_get_baud_rate(), 3);
  EXPECT_EQ(arm_get_coord_unit(), 1);
  EXPECT_EQ(arm_get_auto_mode(), 1);

  ASSERT_EQ(settings_build(settings_catalogue()), 1);
  set_show_clip_curves(1);
  copy_core_values_to_settings(nullptr);
  core_values_trace(nullptr);
  for (const CoreValueAccess& a : trace) {
    SCOPED_TRACE(entry(a.id).key);
    EXPECT_EQ(a.type, entry(a.id).type);
  }
  double ambient = 0;
  settings_get_double(STG_OPENGL_GLOBAMB, ambient);
  EXPECT_FLOAT_EQ(static_cast<float>(ambient), 0.35f);
  float f = 0;
  settings_get_float(STG_VIEW_CLIP_STEP, f);
  EXPECT_EQ(f, 0.25f);
  settings_get_float(STG_MARRANT_EDGELENTOL, f);
  EXPECT_EQ(f, 2.5f);
  int v = -1;
  settings_get_int(STG_VIEW_SHOW_CLIPCURVES, v);
  EXPECT_EQ(v, 0);  // read only at start-up
  settings_get_int(STG_MSCRIBE_AUTOMODE, v);
  EXPECT_EQ(v, 1);
  settings_get_int(STG_MSCRIBE_COORDUNIT, v);
  EXPECT_EQ(v, 1);
}

}  // namespace

}  // namespace render_render_values_test
