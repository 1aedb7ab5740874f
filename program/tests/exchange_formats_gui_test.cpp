// Files of other programs opened as a new user opens them: File > Open with
// the "All Files" row of the dialog's filter list, the path typed into its
// location field; the model's item in the tree, the model in the view and
// all its triangles in the model file Save As writes.
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

namespace program_exchange_formats_gui_test {

using namespace gui_test;

namespace {

class ExchangeFormatsGui : public MenuSteps {
 protected:
  // The program without a model, its tip of the day closed.
  std::unique_ptr<Program> start_empty() {
    log_ = dir_ / "windows.log";
    const std::vector<std::string> env = {"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE,
                                          "RV_WINDOW_TEXT_LOG=" + log_.string()};
    auto run = std::make_unique<Program>(dir_, std::vector<std::string>{}, true, env);
    if (!run->wait_window("Morvel Pro - Untitled")) return nullptr;
    std::optional<Shown> frame;
    for (int k = 0; k < 5 && !frame; ++k)
      frame = next_shown(run->pid(), [](const Shown& s) {
        return s.title.rfind("Morvel Pro", 0) == 0 && s.label("Color and Texture");
      });
    if (!frame) return nullptr;
    frame_ = *frame;
    if (const Window tip = wait_titled("Tip of the Day", 5)) press(tip, XK_Escape);
    wait_quiet(run->pid());
    return run;
  }

  // File > Open..., the filter list turned to "All Files" (the row above the
  // one the dialog starts at) by the wheel, the path typed; the units
  // question answered when it comes.
  bool open_all_files(Program& run, const fs::path& file) {
    if (!menu_command(run.pid(), "File", "Open...")) return false;
    const auto open = shown_titled(run.pid(), "Open");
    if (!open) return false;
    wait_quiet(run.pid());
    int x = 0, y = 0, w = 0, h = 0;
    if (!g_x->geometry(open->id, x, y, w, h)) return false;
    Display* d = g_x->display();
    fake_input().motion(d, -1, x + w - 240, y + h - 72, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    fake_input().button(d, 4, True, CurrentTime);
    fake_input().button(d, 4, False, CurrentTime);
    XFlush(d);
    wait_quiet(run.pid());
    shot("open-all-files");
    // A typed "/" opens the chooser's location field.
    type_text(open->id, file.string());
    shot("open-typed");
    for (int k = 0; k < 4 && viewable(open->id); ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      press(open->id, XK_Return);
      wait_quiet(run.pid());
    }
    return !viewable(open->id);
  }
};

}  // namespace

TEST_F(ExchangeFormatsGui, ObjOpensThroughAllFilesAndIsDrawn) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  auto run = start_empty();
  ASSERT_TRUE(run) << "the main window did not come";
  ASSERT_TRUE(open_all_files(*run, data("assimp/obj/WusonOBJ.obj"))) << run->log();
  ASSERT_NE(run->wait_window("Morvel Pro - WusonOBJ"), 0u) << run->log();
  // A new user is asked for the part's units.
  const Window units = wait_titled("Choose units for part", 30);
  ASSERT_NE(units, 0u) << run->log();
  EXPECT_TRUE(answer(units));
  EXPECT_TRUE(wait_until([&] { return !viewable(units); })) << "the units question stayed";
  wait_quiet(run->pid());
  const Shot s = screen("obj-opened");
  // The model's item below the tree's root, the model shaded (magenta) in the view.
  EXPECT_GT(s.count_colours(30, 98, 150, 118), 3);
  EXPECT_GT(count_in_view(s, [](const Rgb& c) { return c.r > 120 && c.b > 120 && c.g + 40 < c.r; }), 2000);
  EXPECT_GT(s.count_colours(500, 300, 1100, 800), 8);
  // File > Save As the model file: every triangle of the OBJ file is in it.
  const fs::path saved = dir_ / "wuson.cvl";
  ASSERT_TRUE(menu_command(run->pid(), "File", "Save As...")) << run->log();
  const auto save = shown_titled(run->pid(), "Save As");
  ASSERT_TRUE(save) << run->log();
  wait_quiet(run->pid());
  type_key(XK_a, ControlMask);
  type_text(save->id, saved.string());
  press(save->id, XK_Return);
  wait_until([&] { return fs::exists(saved) && !viewable(save->id); });
  answer_boxes("saved", 2);
  ASSERT_TRUE(fs::exists(saved)) << run->log();
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
  EXPECT_EQ(file_triangles(saved).size(), 3732u);
}

}  // namespace program_exchange_formats_gui_test
