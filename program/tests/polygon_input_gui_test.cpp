// Curve input as a new user meets it: MorvelPro under its own Xvfb, Create
// Geometry > Curve Input > Polygon..., three clicks in the view and a right
// click take the polygon into the model, and the Model Tree shows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

namespace program_polygon_input_gui_test {

using namespace gui_test;

namespace {

constexpr const char* kProduct = "Morvel Pro";

class PolygonInputGui : public MenuSteps {
 protected:
  // Pixels of the Model Tree's column that are not its white background.
  int tree_ink(pid_t pid, const std::string& step) {
    wait_quiet(pid);
    const Shot s = screen(step);
    int fx, fy, fw, fh;
    if (!g_x->geometry(frame_.id, fx, fy, fw, fh)) return -1;
    int ink = 0;
    for (int y = fy + 95; y < fy + 600; ++y)
      for (int x = fx + 60; x < fx + 200; ++x) ink += s.at(x, y) == Rgb{255, 255, 255} ? 0 : 1;
    return ink;
  }
};

}  // namespace

TEST_F(PolygonInputGui, ThreeClicksAndARightClickAddAPolygonToTheTree) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  Program run(dir_, {}, true, window_text_env());
  ASSERT_TRUE(wait_geometry_frame(run.pid(), kProduct)) << run.log();
  const int before = tree_ink(run.pid(), "0-empty");
  ASSERT_TRUE(menu_path(run.pid(), {"Create Geometry", "Curve Input", "Polygon..."})) << run.log();
  wait_quiet(run.pid());
  for (const auto& [x, y] : {std::pair{500, 300}, {800, 300}, {650, 600}}) click_at(x, y);
  click_at(650, 450, Button3);
  EXPECT_GT(tree_ink(run.pid(), "1-polygon"), before + 50) << "the polygon's item in the tree";
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_polygon_input_gui_test
