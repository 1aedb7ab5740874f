// Curve Support... as a user meets it: MorvelPro -d under its own Xvfb on
// LetterBlock.stl, a polygon drawn through Create Geometry > Curve Input >
// Polygon..., then
// Print Preparation > Supports > Curve Support... on it asks for the offset
// edit; No leaves the polygon's set as the support profile in the tree, and
// the item is enabled again for the next run.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

namespace program_command_periphery_clip_gui_test {

using namespace gui_test;

namespace {

class CurveSupportGui : public MenuSteps {
 protected:
  // The edition's boxes (titled by its product) as they come, answered with
  // `prefer` where the box has it, else OK; their texts.
  std::vector<std::string> edition_boxes(pid_t pid, const std::string& prefer, int at_most) {
    std::vector<std::string> seen;
    for (int i = 0; i < at_most; ++i) {
      const auto box = next_shown(pid, [](const Shown& s) {
        return !s.title.empty() && (s.has_button("OK") || s.has_button("Yes"));
      });
      if (!box) break;
      seen.push_back(box->text());
      const Label* b = box->label(box->has_button(prefer) ? prefer : "OK", true);
      if (b) click_label(box->id, *b);
      wait_quiet(pid);
    }
    return seen;
  }
};

bool mentions(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST_F(CurveSupportGui, APolygonBecomesTheProfileAndTheOffsetIsAsked) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  // The edition whose Print Preparation menu holds the supports.
  const std::unique_ptr<Program> program = open_edition("-d", data("openscad/LetterBlock.stl"));
  ASSERT_TRUE(program);
  Program& run = *program;
  ASSERT_TRUE(menu_path(run.pid(), {"Create Geometry", "Curve Input", "Polygon..."})) << run.log();
  wait_quiet(run.pid());
  for (const auto& [x, y] : {std::pair{500, 300}, {800, 300}, {650, 600}}) click_at(x, y);
  click_at(650, 450, Button3);
  wait_quiet(run.pid());
  shot("1-polygon");

  ASSERT_TRUE(menu_path(run.pid(), {"Print Preparation", "Supports", "Curve Support..."})) << run.log();
  const std::vector<std::string> asked = edition_boxes(run.pid(), "No", 1);
  EXPECT_TRUE(mentions(asked, "Now you will create an offset curve")) << run.log();
  EXPECT_FALSE(mentions(asked, "Only one curve accepted")) << run.log();
  shot("2-profile");
  // The run is over: the command may start again, and a second set of the
  // same profile asks again.
  ASSERT_TRUE(menu_path(run.pid(), {"Print Preparation", "Supports", "Curve Support..."})) << run.log();
  const std::vector<std::string> again = edition_boxes(run.pid(), "No", 2);
  EXPECT_TRUE(mentions(again, "Profile exists, using that.")) << run.log();
  EXPECT_TRUE(mentions(again, "Now you will create an offset curve")) << run.log();
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_command_periphery_clip_gui_test
