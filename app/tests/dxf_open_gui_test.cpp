// A DXF model and a VRML model opened from the command line under Xvfb: the
// tree lists them and the view draws them.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/tests/program_on_screen.h"

namespace app_dxf_open_gui_test {

using namespace gui_test;

namespace {

class DxfOpenGui : public ProgramOnScreen {};

// Core input events, so that the test's synthetic keys count.
const std::vector<std::string> kCoreKeys = {"GDK_CORE_DEVICE_EVENTS=1"};

// The root item's icon as the tree draws it.
constexpr Rgb kRootIcon{177, 213, 159};

// The shot shows the model's item in the tree and the model shaded in the view.
void expect_tree_and_view(const std::filesystem::path& dir) {
  const Shot shot = g_x->settled_screenshot(20);
  EXPECT_TRUE(shot.save_png(dir / "screen.png"));
  // The Model Tree bar on the left shows the root item with its icon.
  EXPECT_GE(shot.leftmost(kRootIcon, 60, 400), 0);
  EXPECT_LT(shot.leftmost(kRootIcon, 60, 400), 300);
  // The model's item below it: its icon and name.
  EXPECT_GT(shot.count_colours(30, 98, 150, 118), 3);
  // The model drawn shaded in the view: many colours around its middle, the
  // view's background in its corner.
  const Rgb background = shot.at(kScreenW - 30, kScreenH - 60);
  int drawn = 0;
  for (int y = 300; y < 800; y += 4)
    for (int x = 500; x < 1100; x += 4) drawn += shot.at(x, y) == background ? 0 : 1;
  EXPECT_GT(drawn, 500);
  EXPECT_GT(shot.count_colours(500, 300, 1100, 800), 8);
}

TEST_F(DxfOpenGui, WusonFromTheCommandLineShowsInTheTreeAndTheView) {
  Program run(dir_, {data("assimp/dxf/wuson.dxf")}, true, kCoreKeys);
  ASSERT_NE(run.wait_window("Morvel Pro"), 0u) << run.log();
  // A new user is asked for the part's units first.
  ASSERT_TRUE(answer_units()) << run.log();
  ASSERT_NE(run.wait_window("Morvel Pro - wuson"), 0u) << run.log();
  expect_tree_and_view(dir_);
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

TEST_F(DxfOpenGui, VrmlWusonFromTheCommandLineShowsInTheTreeAndTheView) {
  Program run(dir_, {data("assimp/wrl/Wuson.wrl")}, true, kCoreKeys);
  ASSERT_NE(run.wait_window("Morvel Pro"), 0u) << run.log();
  // The file gives its units (metres); a new user may still be asked.
  answer_units(5);
  ASSERT_NE(run.wait_window("Morvel Pro - Wuson"), 0u) << run.log();
  expect_tree_and_view(dir_);
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace

}  // namespace app_dxf_open_gui_test
