// Faceted > Slices... as a user reaches it, MorvelPro -i block.stl on an
// Xvfb of the suite's own: the modeless "Slice nodes" dialog opens with the
// part chosen and the support side showing "Please select"; its OK asks
// about the STL shell's orientation, No closes it and leaves the tree as it
// was, Yes slices the part into "block (Sliced)" with the undo step
// "Slicing".
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

namespace program_slice_nodes_gui_test {

using namespace gui_test;

namespace {

constexpr const char* kProduct = "Tarvolund Marrant Veltra";
constexpr const char* kQuestion = "Shell may not be oriented properly.";

class SliceNodesGui : public MenuSteps {
 protected:
  bool open(Program& run) {
    const Window units = run.wait_window("Choose units for part");
    if (!units || !answer(units)) return false;
    const auto frame = next_shown(run.pid(), [](const Shown& s) {
      return s.title.rfind(kProduct, 0) == 0 && s.label("Faceted");
    });
    if (!frame) return false;
    frame_ = *frame;
    return true;
  }
  std::vector<std::string> env() {
    log_ = dir_ / "windows.log";
    seen_ = 0;
    return {"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE, "RV_WINDOW_TEXT_LOG=" + log_.string()};
  }
  std::optional<Shown> slice_dialog(pid_t pid) {
    if (!menu_path(pid, {"Faceted", "Slices..."})) return std::nullopt;
    return next_shown(pid, [](const Shown& s) { return s.title == "Slice nodes" && s.has_button("OK"); });
  }
  // Whether the Edit menu, opened and closed again, shows the item.
  bool edit_menu_has(pid_t pid, const std::string& item) {
    click_label(frame_.id, *frame_.label("Edit"));
    const auto menu = next_shown(pid, [](const Shown& s) { return s.title.empty() && s.label("Cut"); });
    type_key(XK_Escape);
    return menu && menu->label(item) != nullptr;
  }
  // OK, then the question's answer; false when the question did not come.
  bool ok_and_answer(pid_t pid, const Shown& dialog, const std::string& button) {
    click_label(dialog.id, *dialog.label("OK", true));
    const auto asked = next_shown(pid, [](const Shown& s) {
      return s.text().find(kQuestion) != std::string::npos && s.has_button("Yes") && s.has_button("No");
    });
    if (!asked) return false;
    shot("question-" + button);
    click_label(asked->id, *asked->label(button, true));
    return true;
  }
};

}  // namespace

TEST_F(SliceNodesGui, TheDialogChoosesThePartAndOkSlicesIt) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const char* data = std::getenv("RV_TEST_DATA");
  const fs::path block = dir_ / "block.stl";
  fs::copy_file(fs::path(data ? data : "../shared/data") / "admesh" / "block.stl", block);
  Program run(dir_, {"-i", block.string()}, true, env());
  ASSERT_TRUE(open(run)) << run.log();
  click_model_item(frame_.id, 90);

  auto dialog = slice_dialog(run.pid());
  ASSERT_TRUE(dialog.has_value()) << run.log();
  shot("slice-nodes");
  EXPECT_TRUE(dialog->label("block") != nullptr);
  const Label* please = dialog->label("Please select");
  ASSERT_TRUE(please != nullptr);
  EXPECT_TRUE(please->greyed);
  ASSERT_TRUE(ok_and_answer(run.pid(), *dialog, "No")) << run.log();
  wait_quiet(run.pid());
  EXPECT_TRUE(windows_titled("Slice nodes").empty());
  EXPECT_FALSE(edit_menu_has(run.pid(), "Undo Slicing")) << "No recorded a step";

  dialog = slice_dialog(run.pid());
  ASSERT_TRUE(dialog.has_value()) << run.log();
  ASSERT_TRUE(ok_and_answer(run.pid(), *dialog, "Yes")) << run.log();
  wait_quiet(run.pid());
  shot("sliced");
  EXPECT_TRUE(edit_menu_has(run.pid(), "Undo Slicing")) << run.log();
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_slice_nodes_gui_test
