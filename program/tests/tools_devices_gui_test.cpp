// The view's spin, the plane rotations' bar and the grid settings as a new
// user meets them: View > Spin View > Around Z-axis of MorvelPro -i turns
// LetterBlock until Esc, and the program ends cleanly while it turns;
// Transform > Rotate > Triangle-to-Plane... of -d shows "Rotate
// triangle-to-plane", whose Cancel closes it; the Display Options window's
// Grid settings with edge length 300 keeps the extents -150 .. 150 in the
// settings file after OK.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

namespace program_tools_devices_gui_test {

using namespace gui_test;

namespace {

class ToolsDevicesGui : public MenuSteps {
 protected:
  // MorvelPro with the switch on LetterBlock, the units question answered
  // and the main window (with a View menu) found; null when a step failed.
  std::unique_ptr<Program> open(const std::string& edition) {
    log_ = dir_ / "windows.log";
    seen_ = 0;
    const char* data = std::getenv("RV_TEST_DATA");
    const fs::path model = fs::path(data ? data : "../shared/data") / "openscad" / "LetterBlock.stl";
    auto run = std::make_unique<Program>(
        dir_, std::vector<std::string>{edition, model.string()}, true,
        std::vector<std::string>{"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE,
                                 "RV_WINDOW_TEXT_LOG=" + log_.string(), "RV_WINDOW_TEXT_ENTRIES=1"});
    const Window units = run->wait_window("Choose units for part", 300);
    EXPECT_NE(units, 0u) << run->log();
    if (!units || !answer(units)) return nullptr;
    const auto frame = next_shown(run->pid(), [](const Shown& s) {
      return !s.title.empty() && s.label("View") && s.label("Help");
    });
    EXPECT_TRUE(frame) << run->log();
    if (!frame) return nullptr;
    frame_ = *frame;
    if (const Window mode = wait_titled("Choose the Operation Mode", 5)) press(mode, XK_Escape);
    wait_quiet(run->pid());
    return run;
  }
  // Pixels of the 3D view that differ between two screenshots.
  int view_changes(const Shot& a, const Shot& b) {
    int fx = 0, fy = 0, fw = 0, fh = 0;
    if (!g_x->geometry(frame_.id, fx, fy, fw, fh)) return 0;
    int n = 0;
    for (int y = fy + 120; y < fy + fh - 60 && y < a.h; y += 3)
      for (int x = fx + 260; x < fx + fw - 40 && x < a.w; x += 3) n += a.at(x, y) == b.at(x, y) ? 0 : 1;
    return n;
  }
};

std::string file_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Shot shot_after(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return g_x->screenshot();
}

}  // namespace

TEST_F(ToolsDevicesGui, SpinAroundZTurnsTheModelUntilEscape) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  auto run = open("-i");
  ASSERT_TRUE(run);
  const Shot still = g_x->settled_screenshot(10);
  ASSERT_TRUE(menu_path(run->pid(), {"View", "Spin View", "Around Z-axis"})) << run->log();
  const Shot a = shot_after(1500);
  const Shot b = shot_after(1000);
  EXPECT_TRUE(a.save_png(dir_ / "1-spinning.png"));
  EXPECT_GT(view_changes(still, a), 500);
  EXPECT_GT(view_changes(a, b), 500) << "the model keeps turning";
  press(frame_.id, XK_Escape);
  const Shot c = shot_after(1000);
  const Shot d = shot_after(1000);
  EXPECT_TRUE(d.save_png(dir_ / "2-ended.png"));
  EXPECT_EQ(view_changes(c, d), 0) << "Esc ends the spin";
  // The spin's rows are enabled again once it ended.
  EXPECT_TRUE(menu_path(run->pid(), {"View", "Spin View", "Around X-axis"})) << run->log();
  const Shot e = shot_after(1500);
  EXPECT_GT(view_changes(d, e), 500);
  // The program ends cleanly in the middle of a spin.
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

TEST_F(ToolsDevicesGui, TriangleToPlaneShowsItsBarAndCancelClosesIt) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  auto run = open("-d");
  ASSERT_TRUE(run);
  ASSERT_TRUE(menu_path(run->pid(), {"Transform", "Rotate", "Triangle-to-Plane..."})) << run->log();
  const auto bar = next_shown(run->pid(), [](const Shown& s) { return s.title == "Rotate triangle-to-plane"; });
  ASSERT_TRUE(bar) << run->log();
  shot("3-triangle-bar");
  EXPECT_NE(bar->label("Please select a triangle that defines the plane to rotate."), nullptr) << bar->text();
  const Label* user = bar->label("User");
  ASSERT_NE(user, nullptr) << bar->text();
  EXPECT_TRUE(user->greyed) << "no user plane is defined";
  const Label* cancel = bar->label("Cancel", true);
  ASSERT_NE(cancel, nullptr) << bar->text();
  click_label(bar->id, *cancel);
  EXPECT_TRUE(g_x->wait_gone(bar->id, 30)) << run->log();
  shot("4-bar-closed");
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

TEST_F(ToolsDevicesGui, GridEdgeLengthIsStoredAtOk) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  auto run = open("-i");
  ASSERT_TRUE(run);
  ASSERT_TRUE(menu_path(run->pid(), {"View", "Toolbars", "Display Options Window"})) << run->log();
  const auto sheet = next_shown(run->pid(), [](const Shown& s) { return s.label("Grid settings", true) != nullptr; });
  ASSERT_TRUE(sheet) << run->log();
  click_label(sheet->id, *sheet->label("Grid settings", true));
  const auto dialog = next_shown(run->pid(), [](const Shown& s) { return s.title == "Grid settings"; });
  ASSERT_TRUE(dialog) << run->log();
  shot("5-grid-settings");
  // The edge length: the editable entry showing 800.0 (the extents are
  // read-only in the symmetric mode).
  const Label* edge = nullptr;
  for (const Label& l : dialog->entries)
    if (l.text == "800.0" && !l.read_only) edge = &l;
  ASSERT_NE(edge, nullptr) << dialog->text();
  click_label(dialog->id, *edge);
  type_key(XK_a, ControlMask);
  type_text(dialog->id, "300");
  shot("6-edge-300");
  const Label* ok = dialog->label("OK", true);
  ASSERT_NE(ok, nullptr);
  click_label(dialog->id, *ok);
  EXPECT_TRUE(g_x->wait_gone(dialog->id, 30)) << run->log();
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
  const std::string settings = file_text(run->config_home() / "Tarvolund" / "settingsMV80.rvp");
  EXPECT_NE(settings.find("STG_GRID_EXTENTS \"-150.0 150.0 -150.0 150.0 -150.0 150.0\""), std::string::npos)
      << settings.substr(0, 400);
}

}  // namespace program_tools_devices_gui_test
