// The display options and preferences as a new user of MorvelPro -i meets
// them: View > Toolbars > Display Options Window shows the Viewing, Colors
// and Clipping tabs; Edit > Preferences... opens on General and its undo
// depth reaches the settings file at exit. Create Geometry > Cone of Morvel
// Pro shows the eight direction buttons, the user-plane ones greyed, and OK
// draws the cone; Render > Define Lights... of MorvelPro -r on a model
// without lights opens the render properties on the Lights page, which
// offers New with Delete and Copy greyed. Menus and buttons are found where
// the window text module reports them. Show axis on the Viewing tab draws
// the axes at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

namespace program_display_prefs_gui_test {

using namespace gui_test;

namespace {

class DisplayPrefsGui : public MenuSteps {};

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

// Show axis on the Viewing tab draws the axes through the model at once.
TEST_F(DisplayPrefsGui, ShowAxisDrawsTheAxesAtOnce) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const char* data = std::getenv("RV_TEST_DATA");
  const fs::path model = fs::path(data ? data : "../shared/data") / "openscad" / "LetterBlock.stl";
  Program run(dir_, {"-i", model.string()}, true, env());
  ASSERT_TRUE(start(run, "Tarvolund", "View")) << run.log();
  const auto units = next_shown(run.pid(), [](const Shown& s) { return s.label("Extents of the part") != nullptr; });
  ASSERT_TRUE(units) << run.log();
  press(units->id, XK_Return);
  wait_quiet(run.pid());
  ASSERT_TRUE(menu_path(run.pid(), {"View", "Toolbars", "Display Options Window"})) << run.log();
  const auto sheet = next_shown(run.pid(), [](const Shown& s) { return s.label("Show axis") != nullptr; });
  ASSERT_TRUE(sheet) << run.log();
  wait_quiet(run.pid());
  // Pixels in the axes' colour (0.7, 0.3, 0.3).
  const auto axis_pixels = [] {
    const Shot s = g_x->settled_screenshot(10);
    int n = 0;
    for (const Rgb& c : s.px) n += std::abs(c.r - 178) < 4 && std::abs(c.g - 76) < 4 && std::abs(c.b - 76) < 4;
    return n;
  };
  const int before = axis_pixels();
  click_label(sheet->id, *sheet->label("Show axis"));
  wait_quiet(run.pid());
  shot("2b-show-axis");
  EXPECT_GT(axis_pixels(), before + 300) << run.log();
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

TEST_F(DisplayPrefsGui, ConeDirectionsAndTheConeDrawn) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  Program run(dir_, {}, true, env());
  ASSERT_TRUE(start(run, "Morvel Pro", "Create Geometry")) << run.log();
  const int before = view_drawn_pixels();
  ASSERT_TRUE(menu_path(run.pid(), {"Create Geometry", "Cone"})) << run.log();
  const auto sheet = next_shown(run.pid(), [](const Shown& s) { return s.title == "Create primitive"; });
  ASSERT_TRUE(sheet) << run.log();
  shot("5-cone");
  for (const char* text : {"- X", "+ X", "- Y", "+ Y", "- Z", "+ Z"}) {
    const Label* l = sheet->label(text);
    ASSERT_NE(l, nullptr) << text;
    EXPECT_FALSE(l->greyed) << text;
  }
  for (const char* text : {"- User plane", "+ User plane"}) {
    const Label* l = sheet->label(text);
    ASSERT_NE(l, nullptr) << text;
    EXPECT_TRUE(l->greyed) << text << " without a user plane";
  }
  press(sheet->id, XK_Return);
  ASSERT_TRUE(g_x->wait_gone(sheet->id, 60)) << run.log();
  shot("6-cone-drawn");
  EXPECT_GT(view_drawn_pixels(), before + 500) << run.log();
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

TEST_F(DisplayPrefsGui, DefineLightsOffersNewOnly) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const char* data = std::getenv("RV_TEST_DATA");
  const fs::path model = fs::path(data ? data : "../shared/data") / "openscad" / "LetterBlock.stl";
  Program run(dir_, {"-r", model.string()}, true, env());
  ASSERT_TRUE(start(run, "Tarvolund", "Render")) << run.log();
  const auto units = next_shown(run.pid(), [](const Shown& s) { return s.label("Extents of the part") != nullptr; });
  ASSERT_TRUE(units) << run.log();
  press(units->id, XK_Return);
  wait_quiet(run.pid());
  ASSERT_TRUE(menu_path(run.pid(), {"Render", "Define Lights..."})) << run.log();
  const auto lights = next_shown(run.pid(), [](const Shown& s) { return s.title == "Render properties"; });
  ASSERT_TRUE(lights) << run.log();
  shot("7-lights");
  // The Lights page's row of buttons: New and the Delete and Copy after it
  // (the sheet's Materials page has buttons of those names too).
  const Label* add = lights->label("New", true);
  const Label* del = nullptr;
  const Label* copy = nullptr;
  for (const Label& l : lights->labels) {
    if (add && &l > add && l.button && l.text == "Delete" && !del) del = &l;
    if (add && &l > add && l.button && l.text == "Copy" && !copy) copy = &l;
  }
  ASSERT_TRUE(add && del && copy) << lights->text();
  EXPECT_FALSE(add->greyed);
  EXPECT_TRUE(del->greyed);
  EXPECT_TRUE(copy->greyed);
  press(lights->id, XK_Escape);
  EXPECT_TRUE(g_x->wait_gone(lights->id, 30)) << run.log();
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_display_prefs_gui_test
