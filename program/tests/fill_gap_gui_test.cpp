// Fix Model > Fill Gaps as a user reaches it: MorvelPro under its own Xvfb
// opens a model with holes, Verify Shells finds its gaps, the gap curves are
// picked in the Model Tree and filled one after the other with Fix Model >
// Fill Gaps, and the next Verify Shells reports the model correct (one short
// report, no open edges).
#include <gtest/gtest.h>

#include "commands/tests/gui_steps.h"

namespace program_fill_gap_gui_test {

using namespace gui_test;

namespace {

class FillGapGui : public GuiSteps {
 protected:
  // Fix Model > Fill Gaps: the sixth item, after the first separator.
  static bool fill_gaps() { return menu_item(588, 37 + 25 * 5 + 9); }
};

}  // namespace

TEST_F(FillGapGui, PickedGapsFilledThenVerifyFindsNoOpenEdge) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const std::vector<std::string> env = {"GDK_CORE_DEVICE_EVENTS=1"};
  const std::vector<GroupStatus> before = file_groups(data("defects/logo-holes.stl"));
  ASSERT_EQ(before.size(), 1u);
  ASSERT_GT(before[0].open, 0);
  Program run(dir_, {data("defects/logo-holes.stl")}, true, env);
  const Window units = run.wait_window("Choose units for part");
  ASSERT_NE(units, 0u) << run.log();
  ASSERT_TRUE(answer(units));
  const Window frame = run.wait_window("Morvel Pro - logo-holes");
  ASSERT_NE(frame, 0u) << run.log();
  click_model_item(frame, 115);
  shot("0-model-selected");

  // Verify Shells: the open edges reported, repair colours on.
  fix_model_command(0);
  ASSERT_TRUE(accept_sheet("1-verify-sheet")) << run.log();
  const std::vector<int> verify = answer_boxes("1-verify");
  ASSERT_EQ(verify.size(), 2u) << run.log();

  // The verified model is the current item: its last child is the set of
  // gap curves; its first curve is picked and filled, until no set is left.
  int filled = 0;
  for (; filled < 8; ++filled) {
    click_model_item(frame, 115);
    type_key(XK_Right);  // the model's children shown
    type_key(XK_End);    // its last child: the gap curves, if any
    type_key(XK_Right);
    type_key(XK_Down);   // the first gap curve
    shot("2-gap-picked-" + std::to_string(filled));
    ASSERT_TRUE(fill_gaps()) << run.log();
    // A pick that is no gap curve gets the warning: every gap is filled.
    const std::vector<int> boxes = answer_boxes("2-fill-" + std::to_string(filled), 20);
    if (!boxes.empty()) break;
  }
  EXPECT_GT(filled, 0) << run.log();

  // Verify Shells again: one short report, the model correct.
  click_model_item(frame, 115);
  fix_model_command(0);
  ASSERT_TRUE(accept_sheet("3-verify-again-sheet")) << run.log();
  const std::vector<int> again = answer_boxes("3-verify-again");
  ASSERT_EQ(again.size(), 1u) << run.log();
  EXPECT_LT(again[0], verify[0]);
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_fill_gap_gui_test
