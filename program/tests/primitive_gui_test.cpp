// Create Geometry > Sphere as a user reaches it: MorvelPro under its own Xvfb
// opens the primitive dialog on the sphere page, OK makes the sphere, and
// the view draws it.
#include <gtest/gtest.h>

#include "commands/tests/gui_steps.h"

namespace program_primitive_gui_test {

using namespace gui_test;

namespace {

class PrimitiveGui : public GuiSteps {
 protected:
  // The view's pixels that differ from its background corner.
  static int drawn_pixels() {
    const Shot s = g_x->settled_screenshot(10);
    const Rgb background = s.at(kScreenW - 30, kScreenH - 60);
    int drawn = 0;
    for (int y = 300; y < 800; y += 4)
      for (int x = 500; x < 1100; x += 4) drawn += s.at(x, y) == background ? 0 : 1;
    return drawn;
  }
};

}  // namespace

TEST_F(PrimitiveGui, SphereFromTheMenuIsMadeAndDrawn) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  Program run(dir_, {}, true, {"GDK_CORE_DEVICE_EVENTS=1"});
  ASSERT_NE(run.wait_window("Morvel Pro"), 0u) << run.log();
  shot("0-start");
  const int before = drawn_pixels();
  // Create Geometry > Sphere: the third item.
  ASSERT_TRUE(menu_item(RV_GEOMETRY_MENU_X, 37 + 25 * 2)) << run.log();
  const Window sheet = wait_titled("Create primitive", kPatience);
  ASSERT_NE(sheet, 0u) << run.log();
  shot("1-sheet");
  press(sheet, XK_Return);
  ASSERT_TRUE(g_x->wait_gone(sheet, 60)) << run.log();
  shot("2-sphere");
  EXPECT_GT(drawn_pixels(), before + 500) << run.log();
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_primitive_gui_test
