// Curve Support... carried through as a user does it: MorvelPro -d under its
// own Xvfb on block.stl seen from the top, a polygon drawn round the block
// through Create Geometry > Curve Input > Polygon...; Print Preparation >
// Supports > Curve Support... with Yes to the offset, the Projection's Z and
// the editor's offset of half a unit, saved with two right clicks; Yes to the
// shape, a Section set, the shape drawn out from the offset's side and saved
// with a right click: the support is made and drawn, a skirt hanging from the
// polygon round the block (seen from the front and in perspective). The view
// stays as it is while the shape is drawn: the program's menus are off then.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

namespace program_curve_support_gui_test {

using namespace gui_test;

namespace {

class CurveSupportRunGui : public MenuSteps {
 protected:
  // Pixels of the view's area that differ between two shots.
  static int changed_in_view(const Shot& a, const Shot& b) {
    int n = 0;
    for (int y = 120; y < 940; y += 2)
      for (int x = 260; x < 1240; x += 2) n += a.at(x, y) == b.at(x, y) ? 0 : 1;
    return n;
  }
};

}  // namespace

TEST_F(CurveSupportRunGui, TheRunEndsInASupportSkirtRoundTheBlock) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const std::unique_ptr<Program> program = open_edition("-d", data("admesh/block.stl"));
  ASSERT_TRUE(program);
  Program& run = *program;
  ASSERT_TRUE(menu_path(run.pid(), {"View", "Ortho View", "Top (+Z)"})) << run.log();
  wait_quiet(run.pid());
  shot("0-top");
  ASSERT_TRUE(menu_path(run.pid(), {"Create Geometry", "Curve Input", "Polygon..."})) << run.log();
  wait_quiet(run.pid());
  for (const auto& [x, y] : {std::pair{450, 250}, {850, 250}, {850, 750}, {450, 750}}) click_at(x, y);
  click_at(650, 500, Button3);
  wait_quiet(run.pid());
  shot("1-polygon");
  ASSERT_TRUE(menu_path(run.pid(), {"Print Preparation", "Supports", "Curve Support..."})) << run.log();
  const std::vector<std::string> asked = edition_boxes(run.pid(), "Yes", 1);
  EXPECT_TRUE(any_mentions(asked, "Now you will create an offset curve")) << run.log();
  // The profile's projection, as proposed (along Z).
  const auto direction = next_shown(run.pid(), [](const Shown& s) { return s.label("Z-axis") && s.label("OK"); });
  ASSERT_TRUE(direction) << run.log();
  click_label(direction->id, *direction->label("OK"));
  wait_quiet(run.pid());
  // The editor's offset of the profile, half a unit out, taken.
  const auto offset = next_shown(run.pid(), [](const Shown& s) { return s.title == "Offset Curve"; });
  ASSERT_TRUE(offset) << run.log();
  shot("3-offset");
  type_text(offset->id, "0.5");
  click_label(offset->id, *offset->label("OK"));
  wait_quiet(run.pid());
  shot("3-offset-made");
  // A right click on the view's free space turns to input, the next one
  // saves the curve.
  click_at(650, 930, Button3);
  wait_quiet(run.pid());
  click_at(650, 930, Button3);
  wait_quiet(run.pid());
  const std::vector<std::string> shape = edition_boxes(run.pid(), "Yes", 1);
  EXPECT_TRUE(any_mentions(shape, "Now you will create support shape.")) << run.log();
  const auto kind = next_shown(run.pid(), [](const Shown& s) { return s.label("Section") && s.label("OK"); });
  ASSERT_TRUE(kind) << run.log();
  shot("4-kind");
  click_label(kind->id, *kind->label("Section"));
  click_label(kind->id, *kind->label("OK"));
  wait_quiet(run.pid());
  shot("5-shape");
  const Shot before = screen("5-before");
  for (const auto& [x, y] : {std::pair{832, 500}, {850, 560}, {880, 620}, {900, 700}}) click_at(x, y);
  click_at(700, 300, Button3);
  wait_quiet(run.pid());
  const std::vector<std::string> made = edition_boxes(run.pid(), "OK", 2);
  EXPECT_TRUE(any_mentions(made, "A triangular Curve Support surface has been created.")) << run.log();
  EXPECT_FALSE(any_mentions(made, "Curve Support generation failed")) << run.log();
  wait_quiet(run.pid());
  const Shot after = screen("6-support");
  EXPECT_GT(changed_in_view(before, after), 5000) << "the support drawn";
  ASSERT_TRUE(menu_path(run.pid(), {"View", "Ortho View", "Front (+X)"})) << run.log();
  wait_quiet(run.pid());
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(menu_path(run.pid(), {"View", "Zoom", "Out"})) << run.log();
    wait_quiet(run.pid());
  }
  const Shot front = screen("7-front");
  ASSERT_TRUE(menu_path(run.pid(), {"View", "Ortho View", "Perspective (3D)"})) << run.log();
  wait_quiet(run.pid());
  shot("8-perspective");
  // From the front the skirt flares out below the block: the lowest row of
  // model pink is wider than the block's top row.
  const auto pink_width = [&](int y) {
    int lo = -1, hi = -1;
    for (int x = 260; x < 940; ++x) {
      const Rgb c = front.at(x, y);
      if (c.r > 200 && c.b > 200 && c.g > 90 && c.g < 150) {
        if (lo < 0) lo = x;
        hi = x;
      }
    }
    return lo < 0 ? 0 : hi - lo;
  };
  int top = -1, bottom = -1;
  for (int y = 120; y < 940; ++y)
    if (pink_width(y) > 20) {
      if (top < 0) top = y;
      bottom = y;
    }
  ASSERT_GT(top, 0) << "the block seen from the front";
  EXPECT_GT(pink_width(bottom - 2), pink_width(top + 2) + 60) << top << " " << bottom;
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_curve_support_gui_test
