// The Curve commands that edit and cut curves, as a new user reaches them:
// MorvelPro -d under its own Xvfb. Create Geometry > Curve Input > Circle...
// dragged in the view, OK; Curve Direction > Open/Close; Curve Combine >
// Split in Two... with a click on the circle's leftmost control point gives
// two curves in the tree. Two crossing circles cut by Curve Combine > Cut Set
// of Curves (the Projection dialog's Z, OK) give four pieces. Curve
// Representation... with Polyline, OK turns the circle's B-spline into a
// polyline, whose tree icon it then shows. Menus are clicked where the window
// text module reports their items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

namespace program_curve_commands_gui_test {

using namespace gui_test;

namespace {

constexpr const char* kProduct = "Tarvolund Caldra Veltra";
// The Model Tree's rows below the first model item, from the frame's corner.
constexpr int kRowStep = 23;
constexpr int kFirstItemY = 107;

class CurveCommandsGui : public MenuSteps {
 protected:
  std::vector<std::string> env() { return window_text_env(); }
  bool start(Program& run) { return wait_geometry_frame(run.pid(), kProduct); }
  bool circle(pid_t pid, int cx, int cy, int r) { return draw_circle(pid, cx, cy, r); }
  // Tree rows (runs of non-white pixel lines) below the set's row.
  int curve_rows(pid_t pid, const std::string& step) {
    wait_quiet(pid);
    const Shot s = g_x->settled_screenshot(10);
    EXPECT_TRUE(s.save_png(dir_ / (step + ".png")));
    int fx, fy, fw, fh;
    if (!g_x->geometry(frame_.id, fx, fy, fw, fh)) return -1;
    int rows = 0;
    bool in_row = false;
    for (int y = fy + kFirstItemY + kRowStep + 14; y < fy + 600; ++y) {
      bool ink = false;
      for (int x = fx + 95; x < fx + 200 && !ink; ++x) ink = !(s.at(x, y) == Rgb{255, 255, 255});
      if (ink && !in_row) ++rows;
      in_row = ink;
    }
    return rows;
  }
  // Pixels of the polyline icon's violet in the tree row `row` (0 the first item).
  int violet_icon_pixels(int row, const std::string& step) {
    wait_quiet(run_pid_);
    const Shot s = g_x->settled_screenshot(10);
    EXPECT_TRUE(s.save_png(dir_ / (step + ".png")));
    int fx, fy, fw, fh;
    if (!g_x->geometry(frame_.id, fx, fy, fw, fh)) return -1;
    int n = 0;
    const int y0 = fy + kFirstItemY + row * kRowStep;
    for (int y = y0 - 6; y < y0 + 16; ++y)
      for (int x = fx + 70; x < fx + 100; ++x) {
        const Rgb c = s.at(x, y);
        n += c.b > 200 && c.r > 90 && c.r < 150 && c.g < 100;
      }
    return n;
  }
  pid_t run_pid_ = 0;
  // The leftmost pixel of the drawn curve in the view (magenta), or {-1, -1}.
  std::pair<int, int> leftmost_curve_pixel() {
    const Shot s = g_x->settled_screenshot(10);
    for (int x = 250; x < 950; ++x)
      for (int y = 100; y < 950; ++y) {
        const Rgb c = s.at(x, y);
        if (c.r > 180 && c.b > 180 && c.g < 160) return {x, y};
      }
    return {-1, -1};
  }
};

}  // namespace

TEST_F(CurveCommandsGui, CircleOpenedAndSplitInTwoGivesTwoCurves) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  Program run(dir_, {"-d"}, true, env());
  ASSERT_TRUE(start(run)) << run.log();
  ASSERT_TRUE(circle(run.pid(), 700, 500, 150)) << run.log();
  EXPECT_EQ(curve_rows(run.pid(), "0-circle"), 1);
  ASSERT_TRUE(menu_path(run.pid(), {"Create Geometry", "Curve Direction", "Open/Close"})) << run.log();
  wait_quiet(run.pid());
  shot("1-opened");
  const auto [px, py] = leftmost_curve_pixel();
  ASSERT_GT(px, 0) << "the circle drawn";
  ASSERT_TRUE(menu_path(run.pid(), {"Create Geometry", "Curve Combine", "Split in Two..."})) << run.log();
  wait_quiet(run.pid());
  click_at(px + 1, py);
  EXPECT_EQ(curve_rows(run.pid(), "2-split"), 2);
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

TEST_F(CurveCommandsGui, CutSetOfTwoCrossingCirclesGivesFourPieces) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  Program run(dir_, {"-d"}, true, env());
  ASSERT_TRUE(start(run)) << run.log();
  ASSERT_TRUE(circle(run.pid(), 700, 500, 150)) << run.log();
  ASSERT_TRUE(circle(run.pid(), 800, 500, 90)) << run.log();
  EXPECT_EQ(curve_rows(run.pid(), "0-circles"), 2);
  // The set's row picked.
  click_model_item(frame_.id, 120);
  {
    int fx, fy, fw, fh;
    ASSERT_TRUE(g_x->geometry(frame_.id, fx, fy, fw, fh));
    click_at(fx + 120, fy + kFirstItemY + kRowStep);
  }
  ASSERT_TRUE(menu_path(run.pid(), {"Create Geometry", "Curve Combine", "Cut Set of Curves"})) << run.log();
  const auto dlg = next_shown(run.pid(), [](const Shown& s) { return s.title == "Projection"; });
  ASSERT_TRUE(dlg) << run.log();
  const Label* ok = dlg->label("OK");
  ASSERT_TRUE(ok);
  click_label(dlg->id, *ok);
  wait_quiet(run.pid());
  // The set's row opened again by its expander.
  {
    int fx, fy, fw, fh;
    ASSERT_TRUE(g_x->geometry(frame_.id, fx, fy, fw, fh));
    click_at(fx + 46, fy + kFirstItemY + kRowStep);
  }
  EXPECT_EQ(curve_rows(run.pid(), "1-cut"), 4);
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

TEST_F(CurveCommandsGui, RepresentationPolylineMakesTheCircleAPolyline) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  Program run(dir_, {"-d"}, true, env());
  run_pid_ = run.pid();
  ASSERT_TRUE(start(run)) << run.log();
  ASSERT_TRUE(circle(run.pid(), 700, 500, 150)) << run.log();
  EXPECT_EQ(violet_icon_pixels(2, "0-spline"), 0);
  ASSERT_TRUE(menu_path(run.pid(), {"Create Geometry", "Curve Representation..."})) << run.log();
  const auto dlg = next_shown(run.pid(), [](const Shown& s) { return s.label("Shape control") != nullptr; });
  ASSERT_TRUE(dlg) << run.log();
  const Label* polyline = dlg->label("Polyline");
  const Label* ok = dlg->label("OK");
  ASSERT_TRUE(polyline && ok);
  click_label(dlg->id, *polyline);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  shot("1-polyline-chosen");
  click_label(dlg->id, *ok);
  EXPECT_GT(violet_icon_pixels(2, "2-polyline"), 20);
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_curve_commands_gui_test
