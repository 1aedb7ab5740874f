// Update in Orvaset as a printing program sees it: this test starts MorvelPro
// under its own Xvfb with "-zp<our pid> -zi7 -zf<folder>/my$$$part.stl",
// answers the units question, clicks the Orvaset toolbar's button and gets
// the notice 7 from its child, which writes "my part.stl" back and closes.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/program_on_screen.h"
#include "commands/tests/gui_steps.h"

namespace commands_orvaset_return_gui_test {

using namespace gui_test;

namespace {

volatile sig_atomic_t g_value = -1;
volatile sig_atomic_t g_from = 0;

void on_usr1(int, siginfo_t* info, void*) {
  g_value = info->si_value.sival_int;
  g_from = info->si_pid;
}

// The viewable top-level windows other than `except`.
std::vector<Window> other_windows(Window except) {
  std::vector<Window> out = gui_test::viewable_windows();
  std::erase(out, except);
  return out;
}


class OrvasetReturnGui : public ProgramOnScreen {
 protected:
  // Answers the units question of the start file and clicks the Orvaset
  // toolbar's only button, found by its colour.
  void click_update(Program& run) {
    ASSERT_NE(run.wait_window("Morvel Pro"), 0u) << run.log();
    const Window units = run.wait_window("Choose units for part");
    ASSERT_NE(units, 0u) << run.log();
    ASSERT_TRUE(answer(units)) << run.log();
    const Window frame = run.wait_window("Morvel Pro - my part");
    ASSERT_NE(frame, 0u) << run.log();
    // The toolbars painted, the Orvaset button among them.
    const Shot shot = g_x->screenshot_when(
        [](const Shot& s) { return s.leftmost_where(orvaset_orange, 20, 89) >= 0; });
    EXPECT_TRUE(shot.save_png(dir_ / "before.png"));
    int bx = -1, by = -1;
    ASSERT_TRUE(find_orvaset_button(shot, bx, by)) << "no enabled Orvaset button";
    click(frame, bx + 1, by);
    frame_ = frame;
  }
  Window frame_ = 0;
};

}  // namespace

TEST_F(OrvasetReturnGui, TheButtonWritesTheFileTellsTheCallerAndCloses) {
  const fs::path file = dir_ / "my part.stl";
  fs::copy_file(data("openscad/LetterBlock.stl"), file);
  const auto before = fs::last_write_time(file);
  struct sigaction on {}, old {};
  on.sa_sigaction = on_usr1;
  on.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&on.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &on, &old), 0);
  {
    Program run(dir_,
                {"-zp" + std::to_string(::getpid()), "-zi7", "-zf" + (dir_ / "my$$$part.stl").string()},
                true, {"GDK_CORE_DEVICE_EVENTS=1"});
    click_update(run);
    EXPECT_EQ(run.wait_exit(), 0) << run.log();
  }
  wait_until([] { return g_from != 0; }, 60);
  EXPECT_NE(static_cast<int>(g_from), 0);
  EXPECT_EQ(static_cast<int>(g_value), 7);
  EXPECT_NE(fs::last_write_time(file), before);  // written back
  ASSERT_EQ(::sigaction(SIGUSR1, &old, nullptr), 0);
}

// A caller that is not the parent gets nothing: the failure is shown, the
// file stays as it was and the program stays open.
TEST_F(OrvasetReturnGui, AForeignCallerLeavesTheProgramOpen) {
  const fs::path file = dir_ / "my part.stl";
  fs::copy_file(data("openscad/LetterBlock.stl"), file);
  const auto before = fs::last_write_time(file);
  Program run(dir_, {"-zp1", "-zi7", "-zf" + (dir_ / "my$$$part.stl").string()}, true,
              {"GDK_CORE_DEVICE_EVENTS=1"});
  click_update(run);
  // The failure box comes; the program stays.
  wait_until([&] { return !other_windows(frame_).empty() || run.exited(); });
  g_x->settled_screenshot(5);
  EXPECT_FALSE(run.exited()) << run.log();
  EXPECT_EQ(fs::last_write_time(file), before);
  EXPECT_TRUE(g_x->settled_screenshot(10).save_png(dir_ / "after.png"));
  // The failure box is the one other window; OK closes it.
  const std::vector<Window> boxes = other_windows(frame_);
  EXPECT_EQ(boxes.size(), 1u);
  for (Window box : boxes) answer(box);
  EXPECT_TRUE(other_windows(frame_).empty());
  EXPECT_FALSE(run.exited());
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace commands_orvaset_return_gui_test
