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

class CurveSupportGui : public MenuSteps {};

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
  EXPECT_TRUE(any_mentions(asked, "Now you will create an offset curve")) << run.log();
  EXPECT_FALSE(any_mentions(asked, "Only one curve accepted")) << run.log();
  shot("2-profile");
  // The run is over: the command may start again, and a second set of the
  // same profile asks again.
  ASSERT_TRUE(menu_path(run.pid(), {"Print Preparation", "Supports", "Curve Support..."})) << run.log();
  const std::vector<std::string> again = edition_boxes(run.pid(), "No", 2);
  EXPECT_TRUE(any_mentions(again, "Profile exists, using that.")) << run.log();
  EXPECT_TRUE(any_mentions(again, "Now you will create an offset curve")) << run.log();
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_command_periphery_clip_gui_test
