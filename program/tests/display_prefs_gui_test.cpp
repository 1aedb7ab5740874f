// The display options and preferences as a new user of MorvelPro -i meets
// them: View > Toolbars > Display Options Window shows the Viewing, Colors
// and Clipping tabs; Edit > Preferences... opens on General and its undo
// depth reaches the settings file at exit.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "commands/tests/gui_steps.h"

namespace program_display_prefs_gui_test {

using namespace gui_test;

namespace {

class DisplayPrefsGui : public GuiSteps {};

void move_to(int x, int y) {
  fake_input().motion(g_x->display(), -1, x, y, CurrentTime);
  XFlush(g_x->display());
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
}

std::string file_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST_F(DisplayPrefsGui, DisplayOptionsAndPreferences) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  Program run(dir_, {"-i"}, true, {"GDK_CORE_DEVICE_EVENTS=1"});
  const Window frame = run.wait_window("Tarvolund");
  ASSERT_NE(frame, 0u) << run.log();
  shot("0-start");

  // View > Toolbars > Display Options Window.
  click_at(104, 12);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  move_to(138, 597);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  move_to(413, 597);
  move_to(413, 583);
  shot("1-toolbars");
  click_at(413, 583);
  const Window sheet = wait_titled("Display Options", kPatience);
  shot("2-display-options");
  EXPECT_NE(sheet, 0u) << run.log();
  if (sheet) press(sheet, XK_Escape);

  // Edit > Preferences...: General first; "Max. level :" 7, OK.
  ASSERT_TRUE(menu_item(60, 544)) << run.log();
  const Window prefs = wait_titled("Preferences", kPatience);
  ASSERT_NE(prefs, 0u) << run.log();
  shot("3-preferences");
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(g_x->geometry(prefs, x, y, w, h));
  click_at(x + 303, y + 89);
  type_key(XK_a, ControlMask);
  type_text(prefs, "7");
  shot("4-level-7");
  click_at(x + w - 60, y + h - 20);
  EXPECT_TRUE(g_x->wait_gone(prefs, 30)) << run.log();
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
  const std::string settings = file_text(run.config_home() / "Tarvolund" / "settingsMV80.rvp");
  EXPECT_NE(settings.find("STG_UNDO_MAX_LEVEL 7"), std::string::npos) << settings.substr(0, 400);
}

}  // namespace program_display_prefs_gui_test
