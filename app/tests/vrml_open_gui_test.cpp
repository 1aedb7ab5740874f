// A VRML model opened from the command line under Xvfb: the tree lists it and
// the view draws it.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "app/tests/program_on_screen.h"

using namespace gui_test;

namespace {

class VrmlOpenGui : public ProgramOnScreen {};

const std::vector<std::string> kCoreKeys = {"GDK_CORE_DEVICE_EVENTS=1"};

// The root item's icon as the tree draws it.
constexpr Rgb kRootIcon{177, 213, 159};

TEST_F(VrmlOpenGui, WusonFromTheCommandLineShowsInTheTreeAndTheView) {
  Program run(dir_, {data("assimp/wrl/Wuson.wrl")}, true, kCoreKeys);
  ASSERT_NE(run.wait_window("Morvel Pro"), 0u) << run.log();
  // The file gives its units (metres); a new user may still be asked.
  answer_units(5);
  ASSERT_NE(run.wait_window("Morvel Pro - Wuson"), 0u) << run.log();

  const Shot shot = g_x->settled_screenshot(20);
  EXPECT_TRUE(shot.save_png(dir_ / "screen.png"));
  EXPECT_GE(shot.leftmost(kRootIcon, 60, 400), 0);
  EXPECT_LT(shot.leftmost(kRootIcon, 60, 400), 300);
  EXPECT_GT(shot.count_colours(30, 98, 150, 118), 3);
  const Rgb background = shot.at(kScreenW - 30, kScreenH - 60);
  int drawn = 0;
  for (int y = 300; y < 800; y += 4)
    for (int x = 500; x < 1100; x += 4) drawn += shot.at(x, y) == background ? 0 : 1;
  EXPECT_GT(drawn, 500);

  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace
