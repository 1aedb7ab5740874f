// The shell's periphery as a user reaches it, on an Xvfb of the test's own:
// Help > About... shows the free memory and disk lines, OK closes it;
// Help > Introduction to Fixing... shows the instructions window, Close
// hides it. Windows are found and clicked by what the window text module
// reports.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

namespace program_shell_periphery_gui_test {

using namespace gui_test;

namespace {

bool starts(const std::string& s, const std::string& with) { return s.rfind(with, 0) == 0; }

// The value label right of a caption: the next label of the window.
std::string after(const window_text::Shown& w, const std::string& caption) {
  for (std::size_t i = 0; i + 1 < w.labels.size(); ++i)
    if (w.labels[i].text == caption) return w.labels[i + 1].text;
  return {};
}

class ShellPeripheryGui : public MenuSteps {
 protected:
  std::optional<Shown> open_from_help(pid_t pid, const std::string& prefix) {
    const Label* help = frame_.label("Help");
    if (!help) return std::nullopt;
    click_label(frame_.id, *help);
    const auto menu = next_shown(pid, [&](const Shown& s) {
      if (!s.title.empty()) return false;
      for (const Label& l : s.labels)
        if (starts(l.text, prefix)) return true;
      return false;
    });
    if (!menu) return std::nullopt;
    shot("help-menu-" + prefix);
    for (const Label& l : menu->labels)
      if (starts(l.text, prefix)) {
        if (l.greyed) return std::nullopt;
        click_label(menu->id, l);
        return menu;
      }
    return std::nullopt;
  }
};

}  // namespace

TEST_F(ShellPeripheryGui, AboutShowsMemoryAndDiskAndTheIntroductionShowsItsWindow) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  log_ = dir_ / "windows.log";
  Program run(dir_, {}, true,
              {"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE,
               "RV_WINDOW_TEXT_LOG=" + log_.string()});
  const auto frame = next_shown(run.pid(), [](const Shown& s) { return !s.title.empty() && s.label("Help"); });
  ASSERT_TRUE(frame) << run.log();
  frame_ = *frame;
  if (const Window mode = wait_titled("Choose the Operation Mode", 5)) press(mode, XK_Escape);
  wait_quiet(run.pid());

  ASSERT_TRUE(open_from_help(run.pid(), "About ")) << run.log();
  const auto about = next_shown(run.pid(), [](const Shown& s) { return s.label("Memory free:") != nullptr; });
  ASSERT_TRUE(about) << run.log();
  shot("about");
  EXPECT_TRUE(about->label("Disk free:"));
  const std::string mem = after(*about, "Memory free:"), disk = after(*about, "Disk free:");
  EXPECT_TRUE(mem.find(" MB") != std::string::npos || mem.find(" GB") != std::string::npos ||
              mem.find(" bytes") != std::string::npos)
      << mem;
  EXPECT_NE(disk.find('('), std::string::npos) << disk;  // the mount point
  const Label* ok = about->label("OK", true);
  ASSERT_TRUE(ok);
  click_label(about->id, *ok);
  wait_quiet(run.pid());

  ASSERT_TRUE(open_from_help(run.pid(), "Introduction to Fixing")) << run.log();
  const auto intro = next_shown(run.pid(), [](const Shown& s) {
    return s.has_button("Close") && s.label("Don't show this window after Auto Repair") != nullptr;
  });
  ASSERT_TRUE(intro) << run.log();
  shot("instructions");
  click_label(intro->id, *intro->label("Close", true));
  wait_quiet(run.pid());
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_shell_periphery_gui_test
