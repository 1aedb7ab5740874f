// What a new user sees first, on one start of MorvelPro as the README starts
// it (a model on the command line, a fresh home) under an Xvfb of the test's
// own: the toolbar buttons carry pictures of their own, none a plain square;
// resting the mouse on each button of the first row of bars shows its tip
// and writes its prompt into the status bar; F1 and the Help button of the
// Verify Shells page open help pages that exist. The browser is a script
// that logs the address it was given. Screenshots go to FirstSight/.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "app/main_frame.h"
#include "app/toolbar_art.h"
#include "commands/tests/gui_steps.h"
#include "program/tests/window_text_log.h"
#include "view/shortcuts.h"

namespace program_first_sight_gui_test {

using namespace gui_test;

namespace {

using window_text::Label;
using window_text::Shown;

// ---- The screen -------------------------------------------------------------

// A rectangle of the screen as pixels, row by row.
std::vector<Rgb> grab(int x, int y, int w, int h) {
  std::vector<Rgb> px;
  XImage* img = XGetImage(g_x->display(), DefaultRootWindow(g_x->display()), x, y,
                          static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (!img) return px;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const unsigned long p = XGetPixel(img, i, j);
      px.push_back({static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
                    static_cast<int>(p & 0xff)});
    }
  XDestroyImage(img);
  return px;
}

int dark_pixels(const std::vector<Rgb>& px) {
  int n = 0;
  for (const Rgb& c : px) n += c.r < 110 && c.g < 110 && c.b < 110;
  return n;
}

// A coloured pixel of a picture (the view's dark background is none).
bool saturated(const Rgb& c) {
  const int high = std::max({c.r, c.g, c.b});
  return high >= 150 && high - std::min({c.r, c.g, c.b}) > 50;
}

void hover(int x, int y) {
  fake_input().motion(g_x->display(), -1, x, y, CurrentTime);
  XFlush(g_x->display());
}

// A button of the bars, found by the prompt it writes into the status bar.
struct Button {
  int x0 = 0, x1 = 0;  // the screen columns where the mouse gets its prompt
  std::vector<Rgb> prompt;
  std::string tip;
  int command = 0;
  int centre() const { return (x0 + x1) / 2; }
};

// The address the logging browser got, as a path; empty when none.
std::string opened_path(const std::string& line) {
  const std::string scheme = "file://";
  if (line.rfind(scheme, 0) != 0) return {};
  std::string out;
  for (std::size_t i = scheme.size(); i < line.size(); ++i) {
    if (line[i] == '%' && i + 2 < line.size()) {
      out += static_cast<char>(std::strtol(line.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += line[i];
    }
  }
  return out;
}

class FirstSight : public ProgramOnScreen {
 protected:
  void SetUp() override {
    ProgramOnScreen::SetUp();
    if (IsSkipped()) return;
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    ASSERT_TRUE(fake_input().ok()) << "the X test extension's library (libXtst) is missing";
    shots_ = fs::path(RV_GUI_OUT) / "FirstSight";
    fs::remove_all(shots_);
    fs::create_directories(shots_ / "bin");
    opened_ = shots_ / "opened.log";
    // The desktop's opener and the user's browser: both log what they get.
    for (const char* name : {"xdg-open", "browser"}) {
      const fs::path script = shots_ / "bin" / name;
      std::ofstream(script) << "#!/bin/sh\necho \"$1\" >> '" << opened_.string() << "'\n";
      fs::permissions(script, fs::perms::owner_all);
    }
    log_ = shots_ / "windows.log";
  }

  std::unique_ptr<Program> start(const std::vector<std::string>& args) {
    const std::string path = env_or("PATH", "/usr/bin:/bin");
    ::setenv("PATH", ((shots_ / "bin").string() + ":" + path).c_str(), 1);
    auto run = std::make_unique<Program>(
        shots_ / "run", args, true,
        std::vector<std::string>{"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE,
                                 "RV_WINDOW_TEXT_LOG=" + log_.string(),
                                 "BROWSER=" + (shots_ / "bin" / "browser").string()});
    ::setenv("PATH", path.c_str(), 1);
    return run;
  }

  // The next line of the module after the ones taken that fits.
  template <class Fn>
  std::optional<Shown> next(Fn want, double seconds) {
    return window_text::next_shown(log_, &seen_, want, seconds, 50);
  }

  void click_label(const Shown& s, const Label& l) {
    int x = 0, y = 0, w = 0, h = 0;
    if (g_x->geometry(s.id, x, y, w, h)) click_at(x + l.x + l.w / 2, y + l.y + l.h / 2);
  }

  // The lines the logging browser wrote, once there are `count`.
  std::vector<std::string> opened(std::size_t count, int seconds = kPatience) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    std::vector<std::string> lines;
    do {
      lines.clear();
      std::istringstream in(read_text(opened_));
      for (std::string l; std::getline(in, l);)
        if (!l.empty()) lines.push_back(l);
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (Clock::now() < end);
    return lines;
  }

  fs::path shots_, opened_, log_;
  std::size_t seen_ = 0;
};

TEST_F(FirstSight, PicturesTipsAndHelp) {
  const fs::path model = shots_ / "block.stl";
  fs::copy_file(data("admesh/block.stl"), model);
  auto run = start({model.string()});

  // The main window, and the units question of the model answered.
  const auto frame = next(
      [](const Shown& s) {
        return !s.changed && s.title.rfind("Morvel Pro", 0) == 0 && s.label("File");
      },
      kPatience);
  ASSERT_TRUE(frame) << "the main window did not come\n" << run->log();
  const auto units =
      next([](const Shown& s) { return !s.changed && s.title == "Choose units for part"; }, kPatience);
  ASSERT_TRUE(units && units->label("OK", true)) << "no units question\n" << run->log();
  wait_quiet(run->pid());
  for (int i = 0; i < 5 && g_x->shown(units->id); ++i) {
    click_label(*units, *units->label("OK", true));
    g_x->gone_or_quiet(units->id);
  }
  ASSERT_TRUE(wait_until([] { return g_x->find_window("Morvel Pro - block") != 0; }))
      << "block.stl did not open\n" << run->log();
  int fx = 0, fy = 0, fw = 0, fh = 0;
  ASSERT_TRUE(g_x->geometry(frame->id, fx, fy, fw, fh));
  const int rest_x = fx + fw / 2, rest_y = fy + fh / 2;
  hover(rest_x, rest_y);
  const Shot shot = g_x->settled_screenshot(5);
  ASSERT_TRUE(shot.save_png(shots_ / "1-started.png"));

  // The bars' row: below the menu bar, the row with the most coloured pixels.
  const Label* file_menu = frame->label("File");
  const int search0 = fy + file_menu->y + file_menu->h + 4;
  int row = search0, best = -1;
  for (int y = search0; y < search0 + 30; ++y) {
    int n = 0;
    for (int x = fx; x < fx + fw; ++x) n += saturated(shot.at(x, y));
    if (n > best) best = n, row = y;
  }
  int top = row, bottom = row;
  const auto coloured_row = [&](int y) {
    for (int x = fx; x < fx + fw; ++x)
      if (saturated(shot.at(x, y))) return true;
    return false;
  };
  while (top > search0 && coloured_row(top - 1)) --top;
  while (bottom < search0 + 30 && coloured_row(bottom + 1)) ++bottom;
  const int mid = (top + bottom) / 2;

  // The status bar's message pane: blank with the mouse at rest.
  const int sx = fx + 4, sy = fy + fh - 20, sw = fw / 2, sh = 16;
  const std::vector<Rgb> blank = grab(sx, sy, sw, sh);

  // The mouse along the row: each button writes its prompt.
  std::vector<Button> buttons;
  for (int x = fx + 2; x < fx + fw - 2; x += 3) {
    hover(x, mid);
    // The status bar read once the program took the move (a short quiet:
    // the row has hundreds of steps).
    until_done_or_quiet(run->pid(), [] { return false; }, std::chrono::milliseconds(200), 60);
    std::vector<Rgb> status = grab(sx, sy, sw, sh);
    if (status == blank) continue;
    if (!buttons.empty() && buttons.back().prompt == status && x - buttons.back().x1 <= 3) {
      buttons.back().x1 = x;
      continue;
    }
    buttons.push_back({x, x, std::move(status), "", 0});
  }
  hover(rest_x, rest_y);
  ASSERT_GE(buttons.size(), 20u) << "the mouse found few buttons on the row at y " << mid;

  // Each button's tip as the toolkit shows it, and the command it belongs to.
  std::map<std::string, int> by_tip;
  for (const int command : toolbar_commands()) by_tip.emplace(toolbar_tip(command), command);
  int n = 0;
  for (Button& b : buttons) {
    // A busy machine may be slow with the tip: the mouse comes again.
    std::optional<Shown> tip;
    for (int tries = 0; tries < 3 && !tip; ++tries) {
      hover(rest_x, rest_y);
      // Any tip shown before is gone, and passed over.
      wait_quiet(run->pid());
      next([](const Shown&) { return false; }, 0);
      hover(b.centre(), mid);
      // The bars show a tip after the mouse rested a second; a button with a
      // second command shows two lines, its own tip first.
      std::this_thread::sleep_for(std::chrono::milliseconds(1300));
      until_done_or_quiet(run->pid(), [&] {
        return (tip = next([](const Shown& s) {
                  return s.title.empty() && (s.labels.size() == 1 || s.labels.size() == 2);
                }, 0))
            .has_value();
      });
    }
    if (n++ == 2) g_x->screenshot().save_png(shots_ / "2-tip.png");
    ASSERT_TRUE(tip) << "no tooltip over the button at x " << b.centre();
    b.tip = tip->labels[0].text;
    const auto it = by_tip.find(b.tip);
    ASSERT_NE(it, by_tip.end()) << "the tooltip '" << b.tip << "' is no toolbar command's tip";
    b.command = it->second;
    EXPECT_GT(dark_pixels(b.prompt), 20) << b.tip << ": no prompt in the status bar";
  }
  hover(rest_x, rest_y);
  {
    std::ofstream list(shots_ / "buttons.txt");
    for (const Button& b : buttons) list << b.x0 << '-' << b.x1 << '\t' << b.tip << '\n';
  }

  // The pictures: none a plain square, none shared between two commands;
  // different commands write different prompts.
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const Button& b = buttons[i];
    std::map<int, int> colours;
    std::vector<Rgb> picture;
    for (int y = mid - 8; y < mid + 8; ++y)
      for (int x = b.centre() - 8; x < b.centre() + 8; ++x) {
        const Rgb c = shot.at(x, y);
        picture.push_back(c);
        if (saturated(c)) ++colours[(c.r << 16) | (c.g << 8) | c.b];
      }
    int most = 0;
    for (const auto& [c, count] : colours) most = std::max(most, count);
    EXPECT_LT(most, 256 / 2) << b.tip << ": a plain square of one colour";
    EXPECT_GT(shot.count_colours(b.centre() - 8, mid - 8, b.centre() + 7, mid + 7), 3)
        << b.tip << ": no picture";
    for (std::size_t j = 0; j < i; ++j) {
      const Button& o = buttons[j];
      if (o.command == b.command) continue;
      std::vector<Rgb> other;
      for (int y = mid - 8; y < mid + 8; ++y)
        for (int x = o.centre() - 8; x < o.centre() + 8; ++x) other.push_back(shot.at(x, y));
      EXPECT_NE(picture, other) << "'" << b.tip << "' and '" << o.tip << "' share a picture";
      EXPECT_NE(b.prompt, o.prompt) << "'" << b.tip << "' and '" << o.tip << "' share a prompt";
    }
  }

  // F1 opens the contents page.
  XSetInputFocus(g_x->display(), frame->id, RevertToParent, CurrentTime);
  wait_quiet(run->pid());
  type_key(XK_F1);
  std::vector<std::string> pages = opened(1);
  ASSERT_EQ(pages.size(), 1u) << "F1 opened no page\n" << run->log();
  EXPECT_TRUE(fs::is_regular_file(opened_path(pages[0]))) << pages[0];
  EXPECT_EQ(fs::path(opened_path(pages[0])).filename(), "index.htm") << pages[0];

  // Fix Model > Verify Shells..., and its page's Help button.
  const Label* fix = frame->label("Fix Model");
  ASSERT_TRUE(fix) << "no Fix Model menu";
  click_label(*frame, *fix);
  const auto menu = next([](const Shown& s) { return !s.changed && s.label("Verify Shells..."); }, kPatience);
  ASSERT_TRUE(menu) << "the Fix Model menu did not come";
  click_label(*menu, *menu->label("Verify Shells..."));
  std::optional<Shown> page;
  while ((page = next([](const Shown& s) {
            return !s.changed && (s.title == "Morvel Pro" || s.title == "In Command");
          }, kPatience)) && page->title == "Morvel Pro") {
    if (const Label* ok = page->label("OK", true)) click_label(*page, *ok);
  }
  ASSERT_TRUE(page) << "the Verify Shells page did not come\n" << run->log();
  wait_quiet(run->pid());
  g_x->screenshot().save_png(shots_ / "3-verify-page.png");
  const Label* help = page->label("Help", true);
  ASSERT_TRUE(help) << "the Verify Shells page has no Help button";
  click_label(*page, *help);
  pages = opened(2);
  ASSERT_EQ(pages.size(), 2u) << "Help opened no page\n" << run->log();
  EXPECT_TRUE(fs::is_regular_file(opened_path(pages[1]))) << pages[1];
  EXPECT_EQ(fs::path(opened_path(pages[1])).filename(), "verify.htm") << pages[1];
  if (const Label* cancel = page->label("Cancel", true)) click_label(*page, *cancel);

  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

}  // namespace

}  // namespace program_first_sight_gui_test
