// A logout keeps unsaved work: MorvelPro under its own Xvfb opens a model
// with holes, Repair Shells closes them, and SIGTERM ends the program as a
// logout does (exit code 0) with the repair unsaved. The next start in the
// same home offers the work back as after a crash; Yes opens the repaired
// model under its own name, and Verify Shells finds it closed.
#include <gtest/gtest.h>
#include <unistd.h>

#include "commands/tests/gui_steps.h"

namespace program_logout_recovery_gui_test {

using namespace gui_test;

namespace {

class LogoutRecoveryGui : public GuiSteps {
 protected:
  // The names in the program's private temporary folder that start with prefix.
  std::vector<std::string> temp_files(const std::string& prefix) const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_ / "tmp" / ("morvel-" + std::to_string(::getuid())), ec))
      if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().filename().string());
    return out;
  }
};

}  // namespace

TEST_F(LogoutRecoveryGui, RepairUnsavedAtSigtermIsOfferedBackUnderItsName) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const std::vector<std::string> env = {"GDK_CORE_DEVICE_EVENTS=1"};
  // A copy: nothing the test does may write beside the shared model.
  const fs::path model = dir_ / "models" / "logo-holes.stl";
  fs::create_directories(model.parent_path());
  fs::copy_file(data("defects/logo-holes.stl"), model, fs::copy_options::overwrite_existing);
  std::vector<int> verify;
  {
    Program run(dir_, {model.string()}, true, env);
    const Window units = run.wait_window("Choose units for part");
    ASSERT_NE(units, 0u) << run.log();
    ASSERT_TRUE(answer(units));
    const Window frame = run.wait_window("Morvel Pro - logo-holes");
    ASSERT_NE(frame, 0u) << run.log();
    click_model_item(frame, 115);
    fix_model_command(0);
    ASSERT_TRUE(accept_sheet("0-verify-sheet")) << run.log();
    verify = answer_boxes("0-verify");
    ASSERT_EQ(verify.size(), 2u) << run.log();  // open edges, then the colour question
    fix_model_command(1);
    ASSERT_TRUE(accept_sheet("1-repair-sheet")) << run.log();
    EXPECT_EQ(answer_boxes("1-repair").size(), 1u) << run.log();
    shot("1-repaired");
    // The logout: no question, exit code 0, the work kept beside the
    // program's other temporary files.
    EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
  }
  EXPECT_EQ(temp_files("RVundo").size(), 1u);
  EXPECT_EQ(temp_files("RVname").size(), 1u);

  // The next start: the recovery question (Yes), the units of the part, then
  // the repaired model under its own name, not the snapshot's.
  Program run(dir_, {}, true, env);
  EXPECT_EQ(answer_boxes("2-recovery").size(), 1u) << run.log();
  const Window units = run.wait_window("Choose units for part");
  ASSERT_NE(units, 0u) << run.log();
  ASSERT_TRUE(answer(units));
  const Window frame = run.wait_window("Morvel Pro - logo-holes");
  shot("3-recovered");
  ASSERT_NE(frame, 0u) << run.log();
  EXPECT_EQ(g_x->find_window("Morvel Pro - RVundo"), 0u);
  EXPECT_TRUE(temp_files("RVundo").empty());
  EXPECT_TRUE(temp_files("RVname").empty());

  // Verify Shells: the short report first (a new run then asks for the
  // repair colours again), no open edges left.
  click_model_item(frame, 115);
  fix_model_command(0);
  ASSERT_TRUE(accept_sheet("4-verify-sheet")) << run.log();
  const std::vector<int> again = answer_boxes("4-verify");
  ASSERT_GE(again.size(), 1u) << run.log();
  EXPECT_LT(again[0], verify[0]);
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_logout_recovery_gui_test
