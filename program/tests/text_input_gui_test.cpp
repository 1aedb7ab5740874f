// Create Geometry > Create 3D Text... of Morvel Pro on LetterBlock.stl, as a user
// reaches it: the string "AB", size 10 and height 2 typed, "Show position on
// surface" unticked, OK: one text shell joins the Model Tree, with no
// question on the way.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

namespace program_text_input_gui_test {

using namespace gui_test;

namespace {

class TextInputGui : public MenuSteps {
 protected:
  // Clicks the entry showing `was` and types `text` over it.
  void type_over(const window_text::Shown& s, const std::string& was, const std::string& text) {
    const window_text::Label* e = entry_showing(s, was);
    ASSERT_TRUE(e) << "no field shows \"" << was << "\"";
    click_label(s.id, *e);
    type_key(XK_a, ControlMask);
    type_text(s.id, text);
  }
};

}  // namespace

TEST_F(TextInputGui, TextAbAddsOneShell) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  auto run = open_model(data("openscad/LetterBlock.stl"), {"RV_WINDOW_TEXT_ENTRIES=1"});
  ASSERT_TRUE(run) << "the main window did not come";
  const int rows_before = model_tree_rows(run->pid(), "0-opened");
  ASSERT_GT(rows_before, 0);
  ASSERT_TRUE(menu_path(run->pid(), {"Create Geometry", "Create 3D Text..."})) << run->log();
  auto dialog = shown_titled(run->pid(), "Text Input");
  ASSERT_TRUE(dialog) << run->log();
  wait_quiet(run->pid());
  type_over(*dialog, "1.00", "10");
  type_over(*dialog, "0.00", "2");
  type_over(*dialog, "", "AB");
  // The model is shown, so the placement on its surface is ticked: off.
  const window_text::Label* on_surface = dialog->label("Show position on surface");
  ASSERT_TRUE(on_surface) << dialog->text();
  click_label(dialog->id, *on_surface);
  wait_quiet(run->pid());
  shot("1-text-input");
  click_label(dialog->id, *dialog->label("OK", true));
  ASSERT_TRUE(wait_until([&] { return !viewable(dialog->id); }));
  wait_quiet(run->pid());
  EXPECT_TRUE(answer_boxes(run->pid(), "OK", 3).empty()) << run->log();
  EXPECT_EQ(model_tree_rows(run->pid(), "2-text"), rows_before + 1) << run->log();
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

}  // namespace program_text_input_gui_test
