// Combine > Rolling Ball Blend... and Variable Radius Blend... as a user
// reaches them, MorvelPro -i on an Xvfb of the suite's own: two crossing
// planes (bench/cross_planes_vda.py), the floor picked in the Model Tree, the
// wall clicked in the view, the dialog's OK (and for the variable radius a
// point of the curve clicked, its radius the last); a third item (the blend)
// joins the tree and the view shows the rounded corner in place of the
// cross.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

namespace program_surface_blend_gui_test {

using namespace gui_test;

namespace {

constexpr const char* kProduct = "Tarvolund Marrant Veltra";

int differing(const Shot& a, const Shot& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += a.at(x, y) == b.at(x, y) ? 0 : 1;
  return n;
}

// The view's area: right of the Model Tree, below the toolbar.
constexpr int kViewX0 = 300, kViewY0 = 100, kViewX1 = 1250, kViewY1 = 950;

class SurfaceBlendGui : public MenuSteps {
 protected:
  Shot settled(pid_t pid, const std::string& step) {
    wait_quiet(pid);
    Shot s = g_x->settled_screenshot(10);
    EXPECT_TRUE(s.save_png(dir_ / (step + ".png")));
    return s;
  }
  // The planes opened, the floor picked in the Model Tree; the opened view
  // and a point on the wall: a little below and left of the topmost drawn
  // pixel of the view, the wall's far corner.
  struct Opened {
    Shot shot;
    int wall_x = -1, wall_y = -1;
  };
  std::optional<Opened> open_planes(std::optional<Program>& run) {
    const fs::path planes = dir_ / "planes.vda";
    if (!run_to_end({"/usr/bin/python3", std::string(RV_SOURCE_DIR) + "/bench/cross_planes_vda.py",
                     planes.string()}))
      return std::nullopt;
    run.emplace(dir_, std::vector<std::string>{"-i", planes.string()}, true, env());
    if (!open_with_units(*run, kProduct)) return std::nullopt;
    click_model_item(frame_.id, 115);
    type_key(XK_Right);
    type_key(XK_Down);
    Opened o{settled(run->pid(), "0-opened")};
    const Rgb background = o.shot.at(kViewX0 + 10, kViewY1 - 10);
    for (int y = kViewY0; y < kViewY1 && o.wall_y < 0; ++y)
      for (int x = kViewX0; x < kViewX1; ++x)
        if (!(o.shot.at(x, y) == background)) {
          o.wall_x = x - 20;
          o.wall_y = y + 80;
          break;
        }
    if (o.wall_y < 0) return std::nullopt;
    return o;
  }
  std::vector<std::string> env() {
    log_ = dir_ / "windows.log";
    seen_ = 0;
    return {"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE, "RV_WINDOW_TEXT_LOG=" + log_.string()};
  }
};

}  // namespace

TEST_F(SurfaceBlendGui, TheWallClickedInTheViewIsBlendedWithThePickedFloor) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  std::optional<Program> program;
  const auto opened = open_planes(program);
  ASSERT_TRUE(opened.has_value()) << (program ? program->log() : "");
  Program& run = *program;
  ASSERT_TRUE(menu_path(run.pid(), {"Combine", "Rolling Ball Blend..."})) << run.log();
  wait_quiet(run.pid());
  click_at(opened->wall_x, opened->wall_y);
  const auto dialog = next_shown(run.pid(), [](const Shown& s) { return s.title == "Rolling ball blend"; });
  ASSERT_TRUE(dialog.has_value()) << run.log();
  // Both planes are cut edge to edge: the trim sides are asked, and the ball radius.
  EXPECT_NE(dialog->label("First surface"), nullptr);
  EXPECT_NE(dialog->label("Ball radius"), nullptr);
  shot("1-dialog");
  const Label* ok = dialog->label("OK", true);
  ASSERT_NE(ok, nullptr);
  click_label(dialog->id, *ok);
  EXPECT_TRUE(answer_boxes("2-after", 5, kProduct).empty()) << "no message";
  const Shot blended = settled(run.pid(), "3-blended");

  // A third row in the Model Tree (its rows 23 pixels apart, the third at
  // about y 176), and a changed view.
  EXPECT_GT(differing(opened->shot, blended, 80, 167, 170, 186), 30);
  EXPECT_GT(differing(opened->shot, blended, kViewX0, kViewY0, kViewX1, kViewY1), 2000);
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

TEST_F(SurfaceBlendGui, AVariableRadiusBlendTakesItsRadiusAtAPointClickedAlongTheCurve) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  std::optional<Program> program;
  const auto opened = open_planes(program);
  ASSERT_TRUE(opened.has_value()) << (program ? program->log() : "");
  Program& run = *program;
  ASSERT_TRUE(menu_path(run.pid(), {"Combine", "Variable Radius Blend..."})) << run.log();
  wait_quiet(run.pid());
  click_at(opened->wall_x, opened->wall_y);
  const auto sides = next_shown(run.pid(), [](const Shown& s) { return s.title == "Rolling ball blend"; });
  ASSERT_TRUE(sides.has_value()) << run.log();
  // The sides only: the radius is asked at each point.
  EXPECT_NE(sides->label("First surface"), nullptr);
  EXPECT_EQ(sides->label("Ball radius"), nullptr);
  const Label* ok = sides->label("OK", true);
  ASSERT_NE(ok, nullptr);
  click_label(sides->id, *ok);
  wait_quiet(run.pid());
  const Shot picking = settled(run.pid(), "1-picking");
  // The intersection curve is drawn over the view while the points are picked.
  EXPECT_GT(differing(opened->shot, picking, kViewX0, kViewY0, kViewX1, kViewY1), 50);

  // Any click takes the nearest point of the curve.
  click_at(opened->wall_x, opened->wall_y);
  const auto radius = next_shown(run.pid(), [](const Shown& s) { return s.title == "Vraiable radius blend"; });
  ASSERT_TRUE(radius.has_value()) << run.log();
  const Label* ready = radius->label("Ready to blend");
  ASSERT_NE(ready, nullptr);
  click_label(radius->id, *ready);
  shot("2-radius");
  const Label* ok2 = radius->label("OK", true);
  ASSERT_NE(ok2, nullptr);
  click_label(radius->id, *ok2);
  EXPECT_TRUE(answer_boxes("3-after", 5, kProduct).empty()) << "no message";
  const Shot blended = settled(run.pid(), "4-blended");
  EXPECT_GT(differing(opened->shot, blended, 80, 167, 170, 186), 30);
  EXPECT_GT(differing(opened->shot, blended, kViewX0, kViewY0, kViewX1, kViewY1), 2000);
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_surface_blend_gui_test
