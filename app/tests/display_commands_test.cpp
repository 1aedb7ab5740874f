#include <gtest/gtest.h>

#include <string>

#include "app/display_commands.h"
#include "app/command_ids.h"
#include "app/message_boxes.h"
#include "app/model_displays.h"
#include "app/settings_catalogue.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "view/display_values.h"

namespace app_display_commands_test {

namespace {

int g_asked = 0;
int g_shown = 0;
int g_answer = IDNO;

struct DisplayCommands : ::testing::Test {
  ShellServices saved;
  void SetUp() override {
    ASSERT_EQ(settings_build(settings_catalogue()), 1);
    saved = shell_services();
    display_values_reset();
    g_asked = g_shown = 0;
    shell_services().msg_box_ok = [](const char*) { return ++g_shown, 1; };
    shell_services().msg_box_yes_no_cancel = [](const char*) { return ++g_asked, g_answer; };
  }
  void TearDown() override {
    shell_services_install(saved);
    display_values_reset();
  }
};

}  // namespace

TEST_F(DisplayCommands, ThinWallsWithEveryGroupCheckedShowNoMessage) {
  DisplayValues& d = display_values();
  d.show_thin_walls = 0;
  EXPECT_EQ(display_toggle_error_class(ID_VIEW_DISPLAY_THINWALLS), 0);
  EXPECT_EQ(d.show_thin_walls, 1);
  EXPECT_EQ(display_toggle_error_class(ID_VIEW_DISPLAY_THINWALLS), 0);
  EXPECT_EQ(d.show_thin_walls, 0);
  EXPECT_EQ(g_shown, 0);
  EXPECT_EQ(display_toggle_error_class(ID_FILE_OPEN), -1);
}

TEST_F(DisplayCommands, AllErrorTrianglesTurnsAllOnThenAllOff) {
  DisplayValues& d = display_values();
  d.show_gaps = 0;
  ASSERT_FALSE(display_all_errors_on());
  display_toggle_all_errors();
  EXPECT_TRUE(display_all_errors_on());
  EXPECT_EQ(d.show_gaps, 1);
  display_toggle_all_errors();
  for (int flag : {d.show_duplicates, d.show_intersecting, d.show_overlapping, d.show_opposite_normals,
                   d.show_edge_errors, d.show_gaps, d.show_thin_walls})
    EXPECT_EQ(flag, 0);
  EXPECT_FALSE(display_all_errors_on());
}

TEST_F(DisplayCommands, DecliningTheTrimCurveQuestionKeepsTheFlag) {
  ModelNode node{};
  ModelNode* const head = model_list_head;
  ModelNode* const current = current_node;
  model_list_head = current_node = &node;
  DisplayValues& d = display_values();
  d.show_trim_curves = 0;
  for (int answer : {IDNO, IDCANCEL}) {
    g_answer = answer;
    EXPECT_EQ(display_toggle_trim_curves(), 0);
    EXPECT_EQ(d.show_trim_curves, 0);
  }
  g_answer = IDYES;
  EXPECT_EQ(display_toggle_trim_curves(), 1);
  EXPECT_EQ(d.show_trim_curves, 1);
  // Turning off asks nothing.
  const int asked = g_asked;
  EXPECT_EQ(display_toggle_trim_curves(), 1);
  EXPECT_EQ(d.show_trim_curves, 0);
  EXPECT_EQ(g_asked, asked);
  EXPECT_EQ(asked, 3);
  model_list_head = head;
  current_node = current;
}

TEST_F(DisplayCommands, TheColourModeSetsTheStlColourAndTextureFlags) {
  DisplayValues& d = display_values();
  set_lighting_mode(1);
  EXPECT_EQ(SetColorDisplayMode(3), 1);
  EXPECT_EQ(get_lighting_mode(), 3);
  EXPECT_EQ(d.stl_colours[0], 1);
  EXPECT_EQ(d.show_texture_images, 1);
  EXPECT_EQ(SetColorDisplayMode(3), 0);
  EXPECT_EQ(SetColorDisplayMode(1), 1);
  EXPECT_EQ(get_lighting_mode(), 1);
  EXPECT_EQ(d.stl_colours[0], 0);
  EXPECT_EQ(d.show_texture_images, 0);
}

TEST_F(DisplayCommands, EachModeStoresBothFlags) {
  struct Case {
    int mode, shown;
  };
  for (const Case c : {Case{1, 0}, Case{2, 1}, Case{3, 1}}) {
    SetColorDisplayMode(c.mode);
    int stl = -1, images = -1;
    settings_get_int(stg::STG_VIEW_SHOW_STL_COLORS, stl);
    settings_get_int(stg::STG_VIEW_SHOW_TEXIMAGES, images);
    EXPECT_EQ(stl, c.shown) << c.mode;
    EXPECT_EQ(images, c.shown) << c.mode;
    EXPECT_EQ(display_values().stl_colours[0], c.shown) << c.mode;
    EXPECT_EQ(get_lighting_mode(), c.mode);
  }
}

int g_page_radio = 2;

TEST_F(DisplayCommands, ThePageOnRenderMakesRenderNoChange) {
  set_lighting_mode(1);
  g_page_radio = 2;
  color_page_link() = {[] { return g_page_radio; }, [](int r) { g_page_radio = r; }};
  EXPECT_EQ(SetColorDisplayMode(2), 0);
  EXPECT_EQ(get_lighting_mode(), 2);
  EXPECT_EQ(display_values().show_texture_images, 1);
  EXPECT_EQ(SetColorDisplayMode(3), 1);
  EXPECT_EQ(g_page_radio, 0);
  color_page_link() = {};
}

}  // namespace app_display_commands_test
