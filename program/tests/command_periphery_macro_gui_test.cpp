// Macros as a user of the second edition meets them on LetterBlock.stl: Edit > Create Macro
// records Copy, Paste and Paste, Macro ready ends it, and Edit > Run Macro
// with Repeat 2 plays the three commands twice (two copies more each time,
// seven models in the saved file). Edit > Invert Selection on the first
// model selects the others, which Delete takes away; the bounding box
// button of the Viewing bar switches the box off, as the settings keep it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program/tests/menu_steps.h"

namespace program_command_periphery_macro_gui_test {

using namespace gui_test;

namespace {

// The second edition (its Edit menu holds the macro commands) names its
// message boxes after the product.
constexpr const char* kProduct = "Tarvolund Caldra Veltra";

std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class CommandPeripheryMacroGui : public MenuSteps {
 protected:
  bool press_button(const Shown& s, const std::string& text) {
    const Label* b = s.label(text, true);
    if (!b) return false;
    click_label(s.id, *b);
    return wait_until([&] { return !viewable(s.id); });
  }
  // File > Save As... a model file (the filter list's second row); its
  // triangles, -1 when it was not written.
  int saved_triangles(pid_t pid, const fs::path& file) {
    if (!menu_command(pid, "File", "Save As...")) return -1;
    const auto save = shown_titled(pid, "Save As");
    if (!save) return -1;
    wait_quiet(pid);
    int x = 0, y = 0, w = 0, h = 0;
    if (!g_x->geometry(save->id, x, y, w, h)) return -1;
    wheel_list_at(x + w - 80, y + h - 72, 8, 1);
    wait_quiet(pid);
    type_key(XK_a, ControlMask);
    type_text(save->id, file.string());
    press(save->id, XK_Return);
    if (!wait_until([&] { return fs::exists(file) && !viewable(save->id); })) return -1;
    answer_boxes(file.stem().string(), 3, kProduct);
    return static_cast<int>(file_triangles(file).size());
  }
  // The settings files the run wrote, together.
  static std::string settings_text(Program& run) {
    std::string all;
    const fs::path dir = run.config_home() / "Tarvolund";
    if (!fs::exists(dir)) return all;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".rvp") all += file_text(e.path());
    return all;
  }
  // The Viewing bar's bounding box button clicked; false when its tip did
  // not come.
  bool click_box_button(pid_t pid) {
    int fx = 0, fy = 0, fw = 0, fh = 0;
    if (!g_x->geometry(frame_.id, fx, fy, fw, fh)) return false;
    const int x = button_with_tip(pid, fx, fx + fw, fy + 39, "bounding box", 460);
    if (x < 0) return false;
    click_at(x, fy + 39);
    wait_quiet(pid);
    return true;
  }
};

}  // namespace

TEST_F(CommandPeripheryMacroGui, RecordedMacroPlaysTwiceInvertSelectionAndTheBoxButton) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const fs::path model = data("openscad/LetterBlock.stl");
  const int triangles = static_cast<int>(file_triangles(model).size());
  ASSERT_GT(triangles, 0);
  auto run = open_edition("-d", model, {"RV_WINDOW_TEXT_ENTRIES=1"});
  ASSERT_TRUE(run) << "the main window did not come";
  const pid_t pid = run->pid();
  const fs::path macro = dir_ / "three.rvm";
  click_tree_row(0);
  wait_quiet(pid);

  // Edit > Create Macro: the file chosen through Browse, OK.
  ASSERT_TRUE(menu_command(pid, "Edit", "Create Macro")) << run->log();
  const auto create = shown_titled(pid, "Create Macro");
  ASSERT_TRUE(create) << run->log();
  wait_quiet(pid);
  const Label* browse = create->label("Browse", true);
  ASSERT_TRUE(browse);
  click_label(create->id, *browse);
  ASSERT_TRUE(choose_file(pid, macro, "Create Macro")) << run->log();
  wait_quiet(pid);
  shot("0-create");
  ASSERT_TRUE(press_button(*create, "OK")) << run->log();
  wait_quiet(pid);

  // Three commands, then Macro ready.
  ASSERT_TRUE(menu_command(pid, "Edit", "Copy")) << run->log();
  wait_quiet(pid);
  ASSERT_TRUE(menu_command(pid, "Edit", "Paste")) << run->log();
  wait_quiet(pid);
  ASSERT_TRUE(menu_command(pid, "Edit", "Paste")) << run->log();
  wait_quiet(pid);
  // The first model selected in the tree while recording: a Macro Selection line.
  click_tree_row(0);
  wait_quiet(pid);
  shot("1-recorded");
  ASSERT_TRUE(menu_command(pid, "Edit", "Macro ready")) << run->log();
  wait_quiet(pid);
  ASSERT_TRUE(wait_until([&] { return fs::exists(macro); }));
  const std::string text = file_text(macro);
  EXPECT_NE(text.find("ID_EDIT_COPY,"), std::string::npos) << text;
  EXPECT_NE(text.find("ID_EDIT_PASTE,"), std::string::npos) << text;
  EXPECT_NE(text.find("ID_MACRO_SEL_CHANGE,"), std::string::npos) << text;
  EXPECT_NE(text.find("SelectNewObject="), std::string::npos) << text;

  // Edit > Run Macro: the file, Repeat 2, OK.
  ASSERT_TRUE(menu_command(pid, "Edit", "Run Macro")) << run->log();
  const auto play = shown_titled(pid, "Run Macro");
  ASSERT_TRUE(play) << run->log();
  wait_quiet(pid);
  const Label* repeat = entry_showing(*play, "1");
  ASSERT_TRUE(repeat) << "no Repeat field";
  const Label* browse_run = play->label("Browse", true);
  ASSERT_TRUE(browse_run);
  click_label(play->id, *browse_run);
  ASSERT_TRUE(choose_file(pid, macro, "Run Macro")) << run->log();
  wait_quiet(pid);
  click_label(play->id, *repeat);
  type_key(XK_a, ControlMask);
  type_text(play->id, "2");
  shot("2-run");
  ASSERT_TRUE(press_button(*play, "OK")) << run->log();
  // The list window's Close Wnd comes when the playback ended.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  wait_quiet(pid);
  shot("3-played");
  const fs::path played = dir_ / "played.cvl";
  EXPECT_EQ(saved_triangles(pid, played), 7 * triangles) << "three models after the recording, two more a run";

  // Edit > Invert Selection on the first model: the six others; Delete.
  click_tree_row(0);
  wait_quiet(pid);
  ASSERT_TRUE(menu_command(pid, "Edit", "Invert Selection")) << "Invert Selection is missing or greyed";
  wait_quiet(pid);
  shot("4-inverted");
  ASSERT_TRUE(menu_command(pid, "Edit", "Delete")) << run->log();
  wait_quiet(pid);
  answer_boxes("delete", 3, kProduct);
  shot("5-deleted");
  EXPECT_EQ(saved_triangles(pid, dir_ / "inverted.cvl"), triangles) << "the first model alone";

  // The Viewing bar's bounding box button: the box off, kept at the end.
  ASSERT_TRUE(click_box_button(pid)) << "no bounding box button";
  shot("6-box-off");
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
  const std::string settings = settings_text(*run);
  EXPECT_NE(settings.find("STG_DPY_SHOWSELBOX 0"), std::string::npos) << settings.substr(0, 400);
}

}  // namespace program_command_periphery_macro_gui_test
