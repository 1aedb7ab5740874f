// Curve > MicroScribe input... of MorvelPro -i over the arm simulator as a
// user reaches it: the script's four button presses become a curve of the
// model drawn in the view, the device's calls in their order; without a
// device (-m) the rows stay greyed.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

namespace program_tools_devices_arm_gui_test {

using namespace gui_test;
using window_text::Shown;

namespace {

class ToolsDevicesArmGui : public MenuSteps {
 protected:
  std::unique_ptr<Program> start(const std::vector<std::string>& args, const std::vector<std::string>& more) {
    log_ = dir_ / "windows.log";
    std::vector<std::string> env = {"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE,
                                    "RV_WINDOW_TEXT_LOG=" + log_.string()};
    env.insert(env.end(), more.begin(), more.end());
    auto run = std::make_unique<Program>(dir_, args, true, env);
    const auto frame = next_shown(run->pid(), [&](const Shown& s) {
      return s.title.rfind("Tarvolund ", 0) == 0 && s.label("Curve");
    });
    EXPECT_TRUE(frame) << run->log();
    if (!frame) return nullptr;
    frame_ = *frame;
    wait_quiet(run->pid());
    return run;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

}  // namespace

TEST_F(ToolsDevicesArmGui, ScriptedPressesBecomeACurve) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const fs::path script = dir_ / "arm.txt";
  const fs::path calls = dir_ / "arm.log";
  std::ofstream(script) << "interval 300\n0 0 0 0 0\n"
                           "0 0 0 1 0\n0 0 0 0 0\n2 0 0 1 0\n2 0 0 0 0\n2 2 0 1 0\n2 2 0 0 0\n0 2 0 1 0\n0 2 0 0 0\n"
                           "0 2 0 0 1\n0 2 0 0 0\n0 2 0 0 1\n0 2 0 0 0\n";
  auto run = start({"-i"}, {"RV_ARM_SIMULATOR=" + script.string(), "RV_ARM_SIMULATOR_LOG=" + calls.string()});
  ASSERT_TRUE(run);
  if (const Window tip = wait_titled("Tip of the Day", 5)) press(tip, XK_Escape);
  const int before = view_drawn_pixels();
  ASSERT_TRUE(menu_command(run->pid(), "Curve", "MicroScribe input...")) << run->log();
  ASSERT_TRUE(wait_until([&] { return read(calls).find("end\n") != std::string::npos; }, 60)) << read(calls);
  wait_quiet(run->pid());
  shot("1-curve");
  EXPECT_GT(view_drawn_pixels(), before + 50);
  std::string expected = "start\nconnect 1 9600\nsetupdate 2\n";
  for (int k = 1; k <= 13; ++k) expected += "update " + std::to_string(k) + "\n";
  expected += "disconnect\nend\n";
  EXPECT_EQ(read(calls), expected);
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

TEST_F(ToolsDevicesArmGui, WithoutADeviceTheRowsAreGreyed) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  auto run = start({"-i", "-m"}, {});
  ASSERT_TRUE(run);
  if (const Window tip = wait_titled("Tip of the Day", 5)) press(tip, XK_Escape);
  EXPECT_FALSE(menu_command(run->pid(), "Curve", "MicroScribe input..."));
  shot("1-greyed");
  EXPECT_FALSE(menu_command(run->pid(), "Curve", "MicroScribe settings..."));
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

}  // namespace program_tools_devices_arm_gui_test
