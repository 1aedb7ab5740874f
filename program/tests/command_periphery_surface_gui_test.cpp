// The small surface commands from their menus, in the surface edition (-d):
// Edit > Paste to Array stays greyed until a circle drawn is copied, then its
// dialog with only X checked and 3 copies pastes a group of three copies
// into the Model Tree; a shell of LetterBlock.stl copied the same way gives
// three shells drawn side by side, and Undo takes them away again; on
// LetterBlock.stl Transform > Scale > Volume...
// shows the volume dialog, whose OK scales the model.
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

namespace program_command_periphery_surface_gui_test {

using namespace gui_test;

namespace {

constexpr const char* kProduct = "Tarvolund Caldra Veltra";
// The Model Tree's rows, from the frame's corner.
constexpr int kTreeTop = 60;
constexpr int kTreeBottom = 400;

class CommandPeripherySurfaceGui : public MenuSteps {
 protected:
  int tree_rows(pid_t pid, const std::string& step) { return model_tree_rows(pid, step, kTreeTop, kTreeBottom); }
  // The expander of the n-th model item of the Model Tree (0 the first).
  void click_expander(int n) {
    int x = 0, y = 0, w = 0, h = 0;
    if (g_x->geometry(frame_.id, x, y, w, h)) click_at(x + 31, y + 107 + 23 * n);
  }
  std::vector<std::string> window_text_env_with_entries() {
    std::vector<std::string> env = window_text_env();
    env.push_back("RV_WINDOW_TEXT_ENTRIES=1");
    return env;
  }
  // Edit > Paste to Array with only X checked and 3 copies, then OK; shots
  // of the dialog as it came and as filled, named from prefix. False when a
  // step failed (the failure reported).
  ::testing::AssertionResult paste_three_along_x(pid_t pid, const std::string& prefix) {
    if (!menu_command(pid, "Edit", "Paste to Array")) return ::testing::AssertionFailure() << "menu";
    auto dialog = shown_titled(pid, "Create Array");
    if (!dialog) return ::testing::AssertionFailure() << "no Create Array dialog";
    wait_quiet(pid);
    shot(prefix + "1-create-array");
    // X and Y start checked with 2 copies each: Y off, X to 3.
    const Label* y_axis = dialog->label("Y, count");
    if (!y_axis) return ::testing::AssertionFailure() << dialog->text();
    click_label(dialog->id, *y_axis);
    wait_quiet(pid);
    const Label* x_count = top_entry_showing(*dialog, "2");
    if (!x_count) return ::testing::AssertionFailure() << dialog->text();
    click_label(dialog->id, *x_count);
    type_key(XK_a, ControlMask);
    type_text(dialog->id, "3");
    wait_quiet(pid);
    shot(prefix + "2-x-three");
    click_label(dialog->id, *dialog->label("OK", true));
    if (!wait_until([&] { return !viewable(dialog->id); }))
      return ::testing::AssertionFailure() << "the dialog stayed";
    wait_quiet(pid);
    return ::testing::AssertionSuccess();
  }
  // The entry of the window showing the text that is highest up, or null.
  static const Label* top_entry_showing(const Shown& s, const std::string& text) {
    const Label* best = nullptr;
    for (const Label& l : s.entries)
      if (l.text == text && (!best || l.y < best->y)) best = &l;
    return best;
  }
};

}  // namespace

TEST_F(CommandPeripherySurfaceGui, PasteToArrayAfterACopyPastesThreeCopiesAlongX) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  Program run(dir_, {"-d"}, true, window_text_env_with_entries());
  const pid_t pid = run.pid();
  ASSERT_TRUE(wait_geometry_frame(pid, kProduct)) << run.log();
  ASSERT_TRUE(draw_circle(pid, 700, 500, 150)) << run.log();
  EXPECT_FALSE(menu_command(pid, "Edit", "Paste to Array")) << "greyed with an empty clipboard";
  wait_quiet(pid);
  ASSERT_TRUE(menu_command(pid, "Edit", "Copy")) << run.log();
  wait_quiet(pid);

  ASSERT_TRUE(paste_three_along_x(pid, "")) << run.log();
  // The new group comes selected; opened, it shows its three copies.
  const int rows_pasted = tree_rows(pid, "3-pasted");
  ASSERT_GT(rows_pasted, 0) << run.log();
  click_expander(1);
  wait_quiet(pid);
  EXPECT_EQ(tree_rows(pid, "4-opened"), rows_pasted + 3) << run.log();
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

TEST_F(CommandPeripherySurfaceGui, PasteToArrayOfAShellPastesThreeShells) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  auto run = open_edition("-d", data("openscad/LetterBlock.stl"), {"RV_WINDOW_TEXT_ENTRIES=1"});
  ASSERT_TRUE(run) << "the main window did not come";
  const pid_t pid = run->pid();
  wait_quiet(pid);
  const int rows_model = tree_rows(pid, "shell-0-model");
  ASSERT_GT(rows_model, 0) << run->log();
  // The model opened, its shell selected and copied.
  click_expander(0);
  wait_quiet(pid);
  const int rows_opened = tree_rows(pid, "shell-0-opened");
  ASSERT_GT(rows_opened, rows_model) << run->log();
  click_tree_row(1);
  wait_quiet(pid);
  ASSERT_TRUE(menu_command(pid, "Edit", "Copy")) << run->log();
  wait_quiet(pid);

  ASSERT_TRUE(paste_three_along_x(pid, "shell-")) << run->log();
  // No warning: the shells went into the new group, shown alone.
  const auto warning = next_shown(pid, [](const Shown& s) { return s.has_button("OK") && s.title != "Create Array"; });
  EXPECT_FALSE(warning) << (warning ? warning->text() : "");
  shot("shell-4-pasted");
  const int rows_pasted = tree_rows(pid, "shell-5-rows");
  ASSERT_GT(rows_pasted, 0) << run->log();
  // The new group opened: its three shells, drawn side by side.
  click_expander(1);
  wait_quiet(pid);
  EXPECT_EQ(tree_rows(pid, "shell-6-opened"), rows_pasted + 3) << run->log();
  ASSERT_TRUE(menu_command(pid, "View", "Fit All")) << run->log();
  wait_quiet(pid);
  shot("shell-7-three-shells");

  // Undo gives the model back as it was.
  ASSERT_TRUE(menu_command(pid, "Edit", "Undo Create Array")) << run->log();
  wait_quiet(pid);
  shot("shell-8-undone");
  EXPECT_EQ(tree_rows(pid, "shell-8-undone"), rows_opened) << run->log();
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

TEST_F(CommandPeripherySurfaceGui, VolumeFromItsMenuShowsTheVolumeDialog) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  auto run = open_edition("-d", data("openscad/LetterBlock.stl"), {"RV_WINDOW_TEXT_ENTRIES=1"});
  ASSERT_TRUE(run) << "the main window did not come";
  const pid_t pid = run->pid();
  click_tree_row(0);
  wait_quiet(pid);
  ASSERT_TRUE(menu_path(pid, {"Transform", "Scale", "Volume..."})) << run->log();
  // The orientation question: No, the volume as it is.
  std::optional<Shown> dialog;
  for (int i = 0; i < 4 && !dialog; ++i) {
    const auto shown = next_shown(pid, [](const Shown& s) {
      return s.title == "STL Scale Volume" || (s.title == kProduct && s.has_button("No"));
    });
    ASSERT_TRUE(shown) << run->log();
    if (shown->title == "STL Scale Volume") {
      dialog = shown;
    } else {
      click_label(shown->id, *shown->label("No", true));
      wait_quiet(pid);
    }
  }
  ASSERT_TRUE(dialog) << run->log();
  wait_quiet(pid);
  shot("volume");
  EXPECT_FALSE(dialog->entries.empty()) << dialog->text();
  click_label(dialog->id, *dialog->label("OK", true));
  ASSERT_TRUE(wait_until([&] { return !viewable(dialog->id); }));
  wait_quiet(pid);
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

}  // namespace program_command_periphery_surface_gui_test
