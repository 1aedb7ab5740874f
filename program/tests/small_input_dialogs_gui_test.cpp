// A small input dialog reached from the program's menu on LetterBlock.stl:
// Color and Texture > Texture/Annotation > Arrow Options shows "Arrow
// options" with the arrow's line width and head length; a width typed there
// and taken with OK is the one the dialog shows when it opens again.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

namespace program_small_input_dialogs_gui_test {

using namespace gui_test;

namespace {

std::string entries(const window_text::Shown& s) {
  std::string out;
  for (const window_text::Label& l : s.entries) out += "[" + l.text + "]";
  return out;
}

class SmallInputDialogsGui : public MenuSteps {};

}  // namespace

TEST_F(SmallInputDialogsGui, ArrowOptionsOkSetsTheWidthShownNextTime) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  auto run = open_model(data("openscad/LetterBlock.stl"), {"RV_WINDOW_TEXT_ENTRIES=1"});
  ASSERT_TRUE(run) << "the main window did not come";
  const std::vector<std::string> path = {"Color and Texture", "Texture/Annotation", "Arrow Options"};
  ASSERT_TRUE(menu_path(run->pid(), path)) << run->log();
  auto options = shown_titled(run->pid(), "Arrow options");
  ASSERT_TRUE(options) << run->log();
  wait_quiet(run->pid());
  shot("arrow-options");
  EXPECT_TRUE(options->label("Line width:")) << options->text();
  EXPECT_TRUE(options->label("Head length:")) << options->text();
  const window_text::Label* width = entry_showing(*options, "6");
  ASSERT_TRUE(width) << entries(*options);
  EXPECT_TRUE(entry_showing(*options, "20")) << entries(*options);
  click_label(options->id, *width);
  type_key(XK_a, ControlMask);
  type_text(options->id, "11");
  wait_quiet(run->pid());
  click_label(options->id, *options->label("OK", true));
  ASSERT_TRUE(wait_until([&] { return !viewable(options->id); }));
  wait_quiet(run->pid());

  ASSERT_TRUE(menu_path(run->pid(), path)) << run->log();
  options = shown_titled(run->pid(), "Arrow options");
  ASSERT_TRUE(options) << run->log();
  wait_quiet(run->pid());
  shot("arrow-options-again");
  EXPECT_TRUE(entry_showing(*options, "11")) << entries(*options);
  EXPECT_TRUE(entry_showing(*options, "20")) << entries(*options);
  press(options->id, XK_Escape);
  wait_quiet(run->pid());
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

}  // namespace program_small_input_dialogs_gui_test
