// Create Geometry > Sphere as a user reaches it: MorvelPro under its own Xvfb
// opens the primitive dialog on the sphere page, OK makes the sphere, and
// the view draws it.
#include <gtest/gtest.h>

#include "program/tests/menu_steps.h"

namespace program_primitive_gui_test {

using namespace gui_test;

namespace {

class PrimitiveGui : public GuiSteps {};

}  // namespace

TEST_F(PrimitiveGui, SphereFromTheMenuIsMadeAndDrawn) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  Program run(dir_, {}, true, {"GDK_CORE_DEVICE_EVENTS=1"});
  ASSERT_NE(run.wait_window("Morvel Pro"), 0u) << run.log();
  shot("0-start");
  const int before = view_drawn_pixels();
  // Create Geometry > Sphere: the third item.
  ASSERT_TRUE(menu_item(RV_GEOMETRY_MENU_X, 37 + 25 * 2)) << run.log();
  const Window sheet = wait_titled("Create primitive", kPatience);
  ASSERT_NE(sheet, 0u) << run.log();
  shot("1-sheet");
  press(sheet, XK_Return);
  ASSERT_TRUE(g_x->wait_gone(sheet, 60)) << run.log();
  shot("2-sphere");
  EXPECT_GT(view_drawn_pixels(), before + 500) << run.log();
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_primitive_gui_test
