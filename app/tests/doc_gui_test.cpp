// The document under Xvfb: a model opened from the command line by a new
// user, its units question answered, the tree and the title showing it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/tests/program_on_screen.h"

using namespace gui_test;

namespace {

class DocGui : public ProgramOnScreen {};

// Core input events, so that the test's synthetic keys count.
const std::vector<std::string> kCoreKeys = {"GDK_CORE_DEVICE_EVENTS=1"};

// Types lower-case letters, digits, '/', '.' and '-' into a window.
void type_text(Display* d, Window w, const std::string& text) {
  for (char c : text) {
    KeySym sym = XK_space;
    if (c == '/') sym = XK_slash;
    else if (c == '.') sym = XK_period;
    else if (c == '-') sym = XK_minus;
    else sym = XStringToKeysym(std::string(1, c).c_str());
    send_key(d, w, sym, 0);
  }
}

// The root item's icon as the tree draws it.
constexpr Rgb kRootIcon{177, 213, 159};

TEST_F(DocGui, StlFromTheCommandLineNamesTheModelAndFillsTheTree) {
  Program run(dir_, {data("admesh/block.stl")}, true, kCoreKeys);
  const Window frame = run.wait_window("Morvel Pro");
  ASSERT_NE(frame, 0u) << run.log();
  // A new user is asked for the part's units first.
  ASSERT_TRUE(answer_units()) << run.log();
  EXPECT_NE(run.wait_window("Morvel Pro - block", 20), 0u) << run.log();

  const Shot shot = g_x->settled_screenshot(20);
  EXPECT_TRUE(shot.save_png(dir_ / "screen.png"));
  // The Model Tree bar on the left shows the root item "All" with its icon.
  EXPECT_GE(shot.leftmost(kRootIcon, 60, 400), 0);
  EXPECT_LT(shot.leftmost(kRootIcon, 60, 400), 300);
  // The model in the middle of the view, on the view's background.
  const Rgb background = shot.at(kScreenW - 30, kScreenH - 60);
  EXPECT_NE(shot.at(780, 540), background);
  EXPECT_EQ(shot.at(300, 100), background);
  // Shaded: the top face and the front face are lit differently.
  EXPECT_NE(shot.at(760, 330), shot.at(630, 630));
  EXPECT_NE(shot.at(760, 330), background);

  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
  const std::string profile = read_text(run.profile_file());
  EXPECT_NE(profile.find("block.stl"), std::string::npos) << profile;
}

TEST_F(DocGui, PlainEditionSavesStlThroughTheRealDialog) {
  const fs::path out = fs::path("/tmp") / ("docgui" + std::to_string(::getpid()));
  fs::remove_all(out);
  fs::create_directories(out);
  Program run(dir_, {"-d", data("admesh/block.stl")}, true, kCoreKeys);
  ASSERT_NE(run.wait_window("Tarvolund Caldra Veltra"), 0u) << run.log();
  ASSERT_TRUE(answer_units());
  const Window frame = run.wait_window("Tarvolund Caldra Veltra - block", 20);
  ASSERT_NE(frame, 0u) << run.log();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Ctrl+S: without the Morvel Pro flag Save goes through Save As.
  XSetInputFocus(g_x->display(), frame, RevertToParent, CurrentTime);
  send_key(g_x->display(), frame, XK_s, ControlMask);
  const Window dialog = run.wait_window("Save As", 20);
  ASSERT_NE(dialog, 0u) << run.log();
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  // The name field has the focus: select it all, type the path, Return.
  send_key(g_x->display(), dialog, XK_a, ControlMask);
  type_text(g_x->display(), dialog, (out / "copy.stl").string());
  press_return(g_x->display(), dialog);
  const auto end = Clock::now() + std::chrono::seconds(20);
  while (!fs::exists(out / "copy.stl") && Clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const Shot shot = g_x->settled_screenshot(5);
  EXPECT_TRUE(shot.save_png(dir_ / "screen.png"));
  ASSERT_TRUE(fs::exists(out / "copy.stl")) << run.log();
  // Binary STL of 12 facets.
  EXPECT_EQ(fs::file_size(out / "copy.stl"), 84u + 12u * 50u);
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
  fs::remove_all(out);
}

}  // namespace
