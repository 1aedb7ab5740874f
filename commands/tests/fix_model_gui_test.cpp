// Fix Model as a new user reaches it: MorvelPro under its own Xvfb opens a
// model with holes, the model is picked in the Model Tree, Fix Model >
// Verify Shells, Repair Shells and Verify Shells again are chosen with the
// mouse (the commands go through the frame's own command routing), the
// model is saved through the real Save As dialog and opened again. Without
// the pick, Verify Shells works on the ROOT's models.
#include <gtest/gtest.h>

#include "commands/tests/gui_steps.h"

namespace commands_fix_model_gui_test {

using namespace gui_test;

namespace {

class FixModelGui : public GuiSteps {};

}  // namespace

TEST_F(FixModelGui, VerifyRepairVerifySaveAndReopen) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  // Core input events, so that the boxes take the test's sent keys.
  const std::vector<std::string> env = {"GDK_CORE_DEVICE_EVENTS=1"};
  const fs::path saved = dir_ / "saved" / "logo-fixed.cvl";
  fs::create_directories(saved.parent_path());
  const std::vector<GroupStatus> before = file_groups(data("defects/logo-holes.stl"));
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].status, 0);
  EXPECT_GT(before[0].open, 0);
  std::vector<int> verify, repair, again;
  {
    Program run(dir_, {data("defects/logo-holes.stl")}, true, env);
    ASSERT_NE(run.wait_window("Morvel Pro"), 0u) << run.log();
    const Window units = run.wait_window("Choose units for part");
    ASSERT_NE(units, 0u) << run.log();
    const bool units_answered = answer(units);
    shot("0-units");
    ASSERT_TRUE(units_answered);
    const Window frame = run.wait_window("Morvel Pro - logo-holes");
    ASSERT_NE(frame, 0u) << run.log();
    shot("0-opened");
    // A click on the model's item under the root in the Model Tree.
    click(frame, 115, 107);
    shot("0-model-selected");

    // The report of the open edges and the repair-colour question (Yes); the
    // error kinds this edition draws are all shown already, so no note.
    fix_model_command(0);
    EXPECT_TRUE(accept_sheet("1-verify-sheet")) << run.log();
    verify = answer_boxes("1-verify");
    EXPECT_EQ(verify.size(), 2u) << run.log();
    // Repair reports the repaired shell; the colours are set already.
    fix_model_command(1);
    EXPECT_TRUE(accept_sheet("2-repair-sheet")) << run.log();
    repair = answer_boxes("2-repair");
    EXPECT_EQ(repair.size(), 1u) << run.log();
    // No errors left: one short report.
    fix_model_command(0);
    EXPECT_TRUE(accept_sheet("3-verify-again-sheet")) << run.log();
    again = answer_boxes("3-verify-again");
    ASSERT_EQ(again.size(), 1u) << run.log();
    ASSERT_FALSE(verify.empty());
    EXPECT_LT(again[0], verify[0]);
    EXPECT_EQ(again[0], repair.empty() ? 0 : repair[0]);

    // File > Save As: the name field has the focus, its type is the
    // native one.
    menu_item(19, 146);
    const Window save = wait_titled("Save As", kPatience);
    ASSERT_NE(save, 0u) << run.log();
    shot("4-save-as");
    press(save, XK_a, ControlMask);
    type_text(save, saved.string());
    shot("4-save-as-typed");
    confirm(save);
    wait_until([&] { return fs::exists(saved); });
    shot("4-saved");
    ASSERT_TRUE(fs::exists(saved)) << run.log();
    EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
  }
  // The file holds the repaired shell with its status: verified, correct.
  const std::vector<GroupStatus> groups = file_groups(saved);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].name, "logo-holes (Verified)");
  EXPECT_EQ(groups[0].status, 1);
  EXPECT_EQ(groups[0].open, 0);

  // Reopened: the repaired shell verifies without errors at once.
  Program run(dir_, {saved.string()}, true, env);
  const Window units = run.wait_window("Choose units for part");
  ASSERT_NE(units, 0u) << run.log();
  ASSERT_TRUE(answer(units));
  const Window frame = run.wait_window("Morvel Pro - logo-fixed");
  ASSERT_NE(frame, 0u) << run.log();
  shot("5-reopened");
  click(frame, 115, 107);
  fix_model_command(0);
  EXPECT_TRUE(accept_sheet("5-verify-sheet")) << run.log();
  // The short report first; a new run asks for the repair colours again.
  const std::vector<int> reopened = answer_boxes("5-verify");
  ASSERT_GE(reopened.size(), 1u) << run.log();
  EXPECT_EQ(reopened[0], again[0]);
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

TEST_F(FixModelGui, VerifyShellsOnTheRootSwitchesToShellAndVerifiesTheModel) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  Program run(dir_, {data("defects/logo-holes.stl")}, true, {"GDK_CORE_DEVICE_EVENTS=1"});
  const Window units = run.wait_window("Choose units for part");
  ASSERT_NE(units, 0u) << run.log();
  ASSERT_TRUE(answer(units));
  ASSERT_NE(run.wait_window("Morvel Pro - logo-holes"), 0u) << run.log();
  shot("0-opened");
  // The ROOT is current after opening: in Part mode the frame switches to
  // Shell mode and says so in one box; Verify then works on every model.
  fix_model_command(0);
  EXPECT_EQ(answer_boxes("1-shell-mode").size(), 1u) << run.log();
  EXPECT_TRUE(accept_sheet("2-verify-sheet")) << run.log();
  EXPECT_EQ(answer_boxes("2-verify").size(), 2u) << run.log();
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace commands_fix_model_gui_test
