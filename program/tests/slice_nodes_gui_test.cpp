// Faceted > Slices... as a user reaches it, MorvelPro -i block.stl on an
// Xvfb of the suite's own: the modeless "Slice nodes" dialog opens with the
// part chosen, drawn marked in the view, and the support side showing
// "Please select"; Help opens the help's contents page; clearing "Part"
// takes the mark away; its OK asks
// about the STL shell's orientation, No closes it and leaves the tree as it
// was, Yes slices the part into "block (Sliced)" with the undo step
// "Slicing".
#include <gtest/gtest.h>

#include <cstdlib>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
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
    return {"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE, "RV_WINDOW_TEXT_LOG=" + log_.string(),
            "BROWSER=" + (dir_ / "bin" / "browser").string()};
  }
  // The program started with a desktop opener and a browser that only log
  // the address they get.
  std::unique_ptr<Program> start(const std::vector<std::string>& args) {
    opened_ = dir_ / "opened.log";
    fs::create_directories(dir_ / "bin");
    for (const char* name : {"xdg-open", "browser"}) {
      const fs::path script = dir_ / "bin" / name;
      std::ofstream(script) << "#!/bin/sh\necho \"$1\" >> '" << opened_.string() << "'\n";
      fs::permissions(script, fs::perms::owner_all);
    }
    const std::string path = env_or("PATH", "/usr/bin:/bin");
    ::setenv("PATH", ((dir_ / "bin").string() + ":" + path).c_str(), 1);
    auto run = std::make_unique<Program>(dir_, args, true, env());
    ::setenv("PATH", path.c_str(), 1);
    return run;
  }
  // The addresses opened so far, waiting a while for the first.
  std::string opened() {
    for (int i = 0; i < 100 && read_text(opened_).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return read_text(opened_);
  }
  // The view's pixels in the marked colour (yellow, lit), on a grid.
  static int marked_pixels() {
    const Shot s = g_x->settled_screenshot(10);
    int n = 0;
    for (int y = 0; y < s.h; y += 3)
      for (int x = 0; x < s.w; x += 3) {
        const Rgb c = s.at(x, y);
        n += c.r > 100 && c.g > 100 && c.b < 40 && std::abs(c.r - c.g) < 30 ? 1 : 0;
      }
    return n;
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
  fs::path opened_;
};

}  // namespace

TEST_F(SliceNodesGui, TheDialogChoosesThePartAndOkSlicesIt) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const char* data = std::getenv("RV_TEST_DATA");
  const fs::path block = dir_ / "block.stl";
  fs::copy_file(fs::path(data ? data : "../shared/data") / "admesh" / "block.stl", block);
  const std::unique_ptr<Program> started = start({"-i", block.string()});
  Program& run = *started;
  ASSERT_TRUE(open(run)) << run.log();
  click_model_item(frame_.id, 90);
  const int unmarked = marked_pixels();

  auto dialog = slice_dialog(run.pid());
  ASSERT_TRUE(dialog.has_value()) << run.log();
  wait_quiet(run.pid());
  shot("slice-nodes");
  EXPECT_TRUE(dialog->label("block") != nullptr);
  const Label* please = dialog->label("Please select");
  ASSERT_TRUE(please != nullptr);
  EXPECT_TRUE(please->greyed);
  const int marked = marked_pixels();
  EXPECT_GT(marked, unmarked + 200) << "the chosen part is drawn marked";

  const Label* help = dialog->label("Help", true);
  ASSERT_TRUE(help != nullptr);
  click_label(dialog->id, *help);
  const std::string page = opened();
  EXPECT_NE(page.find("index.htm"), std::string::npos) << page;

  // Clearing "Part" forgets the part and its mark; set again and Select
  // chooses it again.
  const Label* part = dialog->label("Part");
  const Label* select = dialog->label("Select", true);
  ASSERT_TRUE(part != nullptr && select != nullptr);
  click_label(dialog->id, *part);
  wait_quiet(run.pid());
  shot("part-cleared");
  EXPECT_LT(marked_pixels(), unmarked + 200) << "the mark went with the part";
  click_label(dialog->id, *part);
  wait_quiet(run.pid());
  click_label(dialog->id, *select);
  wait_quiet(run.pid());
  EXPECT_GT(marked_pixels(), unmarked + 200) << "chosen again";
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
