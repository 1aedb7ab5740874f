// The shell's periphery as a user reaches it, on an Xvfb of the test's own:
// Help > About... shows the free memory and disk lines, OK closes it;
// Help > Introduction to Fixing... shows the instructions window, Close
// hides it; while About is open over a model the view outside it stays as it
// was, through the redraws of the main window resized under it; in an edition
// with Print Preparation, Platforms..., New and Show put a platform's box into
// the Model Tree. Windows are found and clicked by what the window text module
// reports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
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
  // The program's environment: the window text module writing windows.log.
  std::vector<std::string> env() {
    log_ = dir_ / "windows.log";
    return {"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE, "RV_WINDOW_TEXT_LOG=" + log_.string()};
  }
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
  Program run(dir_, {}, true, env());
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

// LetterBlock.stl's recessed letter, drawn with About over the middle of the
// view and redrawn whole twice (the main window made smaller and back): every
// pixel of the view outside the dialog and its frame is as before it opened.
TEST_F(ShellPeripheryGui, TheViewOutsideAboutStaysAsItWasThroughRedraws) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const char* data = std::getenv("RV_TEST_DATA");
  const fs::path model = fs::path(data ? data : "../shared/data") / "openscad" / "LetterBlock.stl";
  Program run(dir_, {"-i", model.string()}, true, env());
  const auto frame = next_shown(run.pid(), [](const Shown& s) { return !s.title.empty() && s.label("Help"); });
  ASSERT_TRUE(frame) << run.log();
  frame_ = *frame;
  const auto units = next_shown(run.pid(), [](const Shown& s) { return s.label("Extents of the part") != nullptr; });
  ASSERT_TRUE(units) << run.log();
  press(units->id, XK_Return);
  wait_quiet(run.pid());
  int fx = 0, fy = 0, fw = 0, fh = 0;
  ASSERT_TRUE(g_x->geometry(frame_.id, fx, fy, fw, fh));
  const Shot before = g_x->settled_screenshot(10);

  ASSERT_TRUE(open_from_help(run.pid(), "About ")) << run.log();
  const auto about = next_shown(run.pid(), [](const Shown& s) { return s.label("Memory free:") != nullptr; });
  ASSERT_TRUE(about) << run.log();
  wait_quiet(run.pid());
  for (const auto& [w, h] : {std::pair{fw - 160, fh - 120}, std::pair{fw, fh}}) {
    XResizeWindow(g_x->display(), frame_.id, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XFlush(g_x->display());
    wait_quiet(run.pid());
  }
  int ax = 0, ay = 0, aw = 0, ah = 0;
  ASSERT_TRUE(g_x->geometry(about->id, ax, ay, aw, ah));
  const Shot after = g_x->settled_screenshot(10);
  EXPECT_TRUE(after.save_png(dir_ / "about-over-view.png"));
  // The dialog with its window manager's frame (title bar above, borders).
  const auto covered = [&](int x, int y) { return x >= ax - 8 && x < ax + aw + 8 && y >= ay - 32 && y < ay + ah + 8; };
  int view = 0, changed = 0;
  for (int y = fy + 90; y < fy + fh - 40; ++y)
    for (int x = fx + 250; x < fx + fw - 20; ++x) {
      if (covered(x, y)) continue;
      ++view;
      changed += before.at(x, y) == after.at(x, y) ? 0 : 1;
    }
  EXPECT_GT(view, 200000);
  EXPECT_EQ(changed, 0) << "of " << view << " view pixels outside About";
  click_label(about->id, *about->label("OK", true));
  wait_quiet(run.pid());
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

// Ink of the Model Tree's items: dark pixels in the tree's area.
int tree_ink(const Shot& s, int fx, int fy) {
  int n = 0;
  for (int y = fy + 100; y < fy + 400; ++y)
    for (int x = fx + 5; x < fx + 230; ++x) {
      const Rgb c = s.at(x, y);
      n += c.r < 100 && c.g < 100 && c.b < 100;
    }
  return n;
}

// An edition with the Print Preparation menu (-d, edition 2): Platforms..., New with the
// settings' defaults, Show: the platform's box enters the Model Tree.
TEST_F(ShellPeripheryGui, PlatformsShowPutsThePlatformIntoTheModelTree) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  Program run(dir_, {"-d"}, true, env());
  const auto frame = next_shown(run.pid(), [](const Shown& s) {
    return !s.title.empty() && s.label("Print Preparation") != nullptr;
  });
  ASSERT_TRUE(frame) << run.log();
  frame_ = *frame;
  if (const Window mode = wait_titled("Choose the Operation Mode", 5)) press(mode, XK_Escape);
  wait_quiet(run.pid());
  int fx = 0, fy = 0, fw = 0, fh = 0;
  ASSERT_TRUE(g_x->geometry(frame_.id, fx, fy, fw, fh));
  const int before = tree_ink(g_x->settled_screenshot(10), fx, fy);

  ASSERT_TRUE(menu_path(run.pid(), {"Print Preparation", "Platforms..."})) << run.log();
  const auto platforms = next_shown(run.pid(), [](const Shown& s) { return s.title == "Platforms"; });
  ASSERT_TRUE(platforms) << run.log();
  shot("platforms");
  click_label(platforms->id, *platforms->label("New", true));
  const auto settings = next_shown(run.pid(), [](const Shown& s) { return s.title == "Platform Settings"; });
  ASSERT_TRUE(settings) << run.log();
  shot("platform-settings");
  click_label(settings->id, *settings->label("OK", true));
  wait_quiet(run.pid());
  shot("platform-new");
  // The new platform selected: the last row of the list.
  const Label* select = platforms->label("Select Platform:");
  ASSERT_TRUE(select);
  int px = 0, py = 0, pw = 0, ph = 0;
  ASSERT_TRUE(g_x->geometry(platforms->id, px, py, pw, ph));
  click_at(px + select->x + 30, py + select->y + select->h + 12);
  wait_quiet(run.pid());
  shot("platform-selected");
  click_label(platforms->id, *platforms->label("Show", true));
  wait_quiet(run.pid());
  shot("platform-shown");
  click_label(platforms->id, *platforms->label("OK", true));
  wait_quiet(run.pid());
  shot("platform-closed");
  EXPECT_GT(tree_ink(g_x->settled_screenshot(10), fx, fy), before + 50);
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_shell_periphery_gui_test
