// A logout keeps unsaved work: MorvelPro under its own Xvfb opens a model
// with holes, Repair Shells closes them, and SIGTERM ends the program as a
// logout does (exit code 0) with the repair unsaved. The next start in the
// same home offers the work back as after a crash; Yes opens the repaired
// model under its own name, and Verify Shells finds it closed. A clean
// close after the same repair asks to save as before and leaves nothing to
// offer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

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
  // Fix Model > the command at index (0 Verify Shells, 1 Repair Shells),
  // its page taken as it stands; the heights of the boxes that follow, none
  // when the page did not come.
  std::vector<int> fix_model(int index, const std::string& step) {
    if (!fix_model_command(index) || !accept_sheet(step + "-sheet")) return {};
    return answer_boxes(step);
  }
  // logo-holes.stl copied into the test's folder (nothing the test does may
  // write beside the shared model) and started in the program; the model
  // picked, Verify Shells (the heights of its boxes into verify) and Repair
  // Shells. The main window into frame.
  std::unique_ptr<Program> open_and_repair(Window& frame, std::vector<int>& verify) {
    model_ = dir_ / "models" / "logo-holes.stl";
    fs::create_directories(model_.parent_path());
    fs::copy_file(data("defects/logo-holes.stl"), model_, fs::copy_options::overwrite_existing);
    auto run = std::make_unique<Program>(dir_, std::vector<std::string>{model_.string()}, true, env_);
    const Window units = run->wait_window("Choose units for part");
    EXPECT_NE(units, 0u) << run->log();
    if (!units || !answer(units)) return run;
    frame = run->wait_window("Morvel Pro - logo-holes");
    EXPECT_NE(frame, 0u) << run->log();
    if (!frame) return run;
    click_model_item(frame, 115);
    verify = fix_model(0, "0-verify");
    EXPECT_EQ(verify.size(), 2u) << run->log();  // open edges, then the colour question
    EXPECT_EQ(fix_model(1, "1-repair").size(), 1u) << run->log();
    return run;
  }
  const std::vector<std::string> env_ = {"GDK_CORE_DEVICE_EVENTS=1"};
  fs::path model_;
};

}  // namespace

TEST_F(LogoutRecoveryGui, RepairUnsavedAtSigtermIsOfferedBackUnderItsName) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  std::vector<int> verify;
  {
    Window frame = 0;
    const auto run = open_and_repair(frame, verify);
    ASSERT_EQ(verify.size(), 2u) << run->log();
    shot("1-repaired");
    // The logout: no question, exit code 0, the work kept beside the
    // program's other temporary files.
    EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
  }
  EXPECT_EQ(temp_files("RVundo").size(), 1u);
  EXPECT_EQ(temp_files("RVname").size(), 1u);

  // The next start: the recovery question (Yes), the units of the part, then
  // the repaired model under its own name, not the snapshot's.
  Program run(dir_, {}, true, env_);
  EXPECT_EQ(answer_boxes("2-recovery").size(), 1u) << run.log();
  const Window units = run.wait_window("Choose units for part");
  ASSERT_NE(units, 0u) << run.log();
  // The open's questions already show the model's name.
  EXPECT_EQ(g_x->find_window("Morvel Pro - RVundo"), 0u);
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
  const std::vector<int> again = fix_model(0, "4-verify");
  ASSERT_GE(again.size(), 1u) << run.log();
  EXPECT_LT(again[0], verify[0]);
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

// The main window closed as its close box closes it (as File > Exit does):
// the save question (Yes: the model is saved beside its file), exit code 0,
// and the next start offers nothing.
TEST_F(LogoutRecoveryGui, CleanCloseAsksToSaveAndLeavesNothingToOffer) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  {
    Window frame = 0;
    std::vector<int> verify;
    const auto run = open_and_repair(frame, verify);
    ASSERT_EQ(verify.size(), 2u) << run->log();
    g_x->request_close(frame);
    EXPECT_EQ(answer_boxes("2-save-question").size(), 1u) << run->log();
    EXPECT_EQ(run->wait_exit(), 0) << run->log();
  }
  EXPECT_TRUE(fs::exists(model_.parent_path() / "logo-holes.qnr"));
  EXPECT_TRUE(temp_files("RVundo").empty());
  EXPECT_TRUE(temp_files("RVname").empty());
  Program run(dir_, {}, true, env_);
  ASSERT_NE(run.wait_window("Morvel Pro - "), 0u) << run.log();
  EXPECT_TRUE(answer_boxes("3-no-recovery", 30).empty()) << run.log();
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_logout_recovery_gui_test
