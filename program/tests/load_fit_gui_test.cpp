// A file inserted beside an opened one, on an Xvfb of the test's own: the
// program (its probe, which reports the panes' cameras and the drawn
// models) opens LetterBlock.stl; File > Insert... of block.stl: the first
// model is hidden, the inserted one drawn, and the panes' cameras (Quad
// View switched on first) look at the inserted model's centre.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "program/tests/menu_steps.h"

namespace program_load_fit_gui_test {

using namespace gui_test;

namespace {

class LoadFitGui : public MenuSteps {
 protected:
  // The report's "x y z" value as a distance from the point.
  static double distance(const std::string& xyz, double x, double y, double z) {
    std::istringstream in(xyz);
    double a = 0, b = 0, c = 0;
    if (!(in >> a >> b >> c)) return 1e30;
    return std::sqrt((a - x) * (a - x) + (b - y) * (b - y) + (c - z) * (c - z));
  }
};

}  // namespace

TEST_F(LoadFitGui, InsertedFileAloneInEveryPaneOfTheQuadView) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const std::unique_ptr<Program> started =
      open_model(data("openscad/LetterBlock.stl"), {"RV_PROBE_DIR=" + dir_.string()});
  ASSERT_TRUE(started);
  Program& run = *started;
  std::map<std::string, std::string> r = report();
  ASSERT_EQ(r["models"], "1") << run.log();
  const std::string pane = "pane" + r["active"];
  // LetterBlock's centre lies 7.5 mm above the origin.
  EXPECT_GT(distance(r[pane], 0, 0, 0), 1) << r[pane];
  shot("0-letter-block");
  // View > Quad View: four panes, the free one (bottom left) active.
  ASSERT_TRUE(menu_command(run.pid(), "View", "Quad View")) << run.log();
  wait_quiet(run.pid());
  r = report();
  ASSERT_EQ(r["four"], "1") << "Quad View left the single pane";
  EXPECT_EQ(r["active"], "3");
  shot("1-quad-view");
  ASSERT_TRUE(insert_file(run.pid(), data("admesh/block.stl"))) << run.log();
  shot("2-block-inserted");
  r = report();
  EXPECT_EQ(r["models"], "01");
  // block.stl is a cube about the origin (in any unit): every pane looks at it.
  for (int p = 1; p <= 4; ++p) {
    const std::string pane = "pane" + std::to_string(p);
    EXPECT_LT(distance(r[pane], 0, 0, 0), 1e-3) << pane << " " << r[pane];
  }
  // Quad View again: the single pane back.
  ASSERT_TRUE(menu_command(run.pid(), "View", "Quad View")) << run.log();
  wait_quiet(run.pid());
  r = report();
  EXPECT_EQ(r["four"], "0");
  EXPECT_EQ(r["active"], "0");
  EXPECT_LT(distance(r["pane0"], 0, 0, 0), 1e-3) << r["pane0"];
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_load_fit_gui_test
