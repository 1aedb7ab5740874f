// The Textures page as a user reaches it, on an Xvfb of the test's own:
// MorvelPro -r opens a VRML Box {} as six surfaces; one face picked in the
// view, Render > Define Textures..., New, the row clicked, Set image ... with
// a red and green checker, Whole surface and OK: the face shows the image.
// A second New and Cancel leaves the face's one area (the view as before),
// and Render > Bounding surface > Define on the face marks its tree item
// " (bnd)". Menus and buttons are clicked where the window text module
// reports them.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

namespace program_texture_page_gui_test {

using namespace gui_test;

namespace {

constexpr const char* kProduct = "Tarvolund";

// A 64 x 64 raw RGB image (width, height as little-endian int32, then R G B
// per pixel) of four squares, red and green crosswise.
void write_checker(const fs::path& path) {
  constexpr int kSide = 64;
  std::ofstream o(path, std::ios::binary);
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 4; ++i) o.put(static_cast<char>((kSide >> (8 * i)) & 0xff));
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const bool red = (x < kSide / 2) == (y < kSide / 2);
      o.put(static_cast<char>(red ? 255 : 0));
      o.put(static_cast<char>(red ? 0 : 255));
      o.put(0);
    }
}

// The Model Tree's selection colour.
bool selected(const Rgb& c) { return c.b > 180 && c.r < 100 && c.g > 90 && c.g < 170; }
bool red(const Rgb& c) { return c.r > 90 && c.g < c.r / 3 && c.b < c.r / 3; }
bool green(const Rgb& c) { return c.g > 90 && c.r < c.g / 3 && c.b < c.g / 3; }

class TexturePageGui : public MenuSteps {
 protected:
  Shot screen(const std::string& step) {
    const Shot s = g_x->settled_screenshot(10);
    EXPECT_TRUE(s.save_png(dir_ / (step + ".png")));
    return s;
  }
  // The main window's middle: the 3D view right of the Model Tree.
  int count_in_view(pid_t pid, const std::string& step, bool (*pred)(const Rgb&)) {
    wait_quiet(pid);
    const Shot s = screen(step);
    int n = 0;
    for (int y = 150; y < 900; y += 2)
      for (int x = 300; x < 1200; x += 2) n += pred(s.at(x, y)) ? 1 : 0;
    return n;
  }
  // The next shown window titled `title`.
  std::optional<Shown> shown_titled(pid_t pid, const std::string& title) {
    return next_shown(pid, [&](const Shown& s) { return s.title == title; });
  }
  // The Textures page's button: the last of the sheet's pages with one of
  // that text.
  static const Label* page_button(const Shown& w, const std::string& text) {
    const Label* found = nullptr;
    for (const Label& l : w.labels)
      if (l.button && l.text == text) found = &l;
    return found;
  }
  bool click_button(const Shown& w, const std::string& text) {
    const Label* l = page_button(w, text);
    if (!l || l->greyed) return false;
    click_label(w.id, *l);
    return true;
  }
};

}  // namespace

TEST_F(TexturePageGui, AnImageOnAFaceOfABoxShowsAndCancelLeavesItsOneArea) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  write_checker(dir_ / "checker.rgb");
  const fs::path box = dir_ / "box.wrl";
  std::ofstream(box) << "#VRML V2.0 utf8\nShape { geometry Box { size 2 2 2 } }\n";
  log_ = dir_ / "windows.log";
  Program run(dir_, {"-r", box.string()}, true,
              {"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE, "RV_WINDOW_TEXT_LOG=" + log_.string()});
  const Window units = run.wait_window("Choose units for part");
  ASSERT_NE(units, 0u) << run.log();
  ASSERT_TRUE(answer(units));
  const auto frame = next_shown(run.pid(), [](const Shown& s) {
    return s.title.rfind(kProduct, 0) == 0 && s.label("Render");
  });
  ASSERT_TRUE(frame) << run.log();
  frame_ = *frame;
  if (const Window mode = wait_titled("Choose the Operation Mode", 5)) press(mode, XK_Escape);
  press(frame_.id, XK_F7);
  int fx = 0, fy = 0, fw = 0, fh = 0;
  ASSERT_TRUE(g_x->geometry(frame_.id, fx, fy, fw, fh));
  wait_quiet(run.pid());
  screen("0-opened");
  // The box's item opened in the Model Tree, its first face picked.
  click_at(fx + 31, fy + 135);
  wait_quiet(run.pid());
  click_at(fx + 120, fy + 158);
  wait_quiet(run.pid());
  screen("1-picked");

  ASSERT_TRUE(menu_path(run.pid(), {"Render", "Define Textures..."})) << run.log();
  auto sheet = shown_titled(run.pid(), "Render properties");
  ASSERT_TRUE(sheet) << run.log();
  screen("2-sheet");
  ASSERT_TRUE(click_button(*sheet, "New"));
  wait_quiet(run.pid());
  screen("3-new");
  // The new row made current; the page's buttons lie where its layout puts
  // them from New.
  const Label* new_label = page_button(*sheet, "New");
  ASSERT_TRUE(new_label);
  int sx = 0, sy = 0, sw = 0, sh = 0;
  ASSERT_TRUE(g_x->geometry(sheet->id, sx, sy, sw, sh));
  const int nx = sx + new_label->x + new_label->w / 2, ny = sy + new_label->y + new_label->h / 2;
  click_at(nx + 60, ny - 96);
  wait_quiet(run.pid());
  screen("4-row");
  click_at(nx + 226, ny + 175);  // Set image ...
  const auto open = shown_titled(run.pid(), "Open");
  ASSERT_TRUE(open) << run.log();
  type_text(open->id, (dir_ / "checker.rgb").string());
  screen("5-typed");
  press(open->id, XK_Return);
  wait_quiet(run.pid());
  screen("6-image-set");
  click_at(nx + 571, ny + 116);  // Whole surface
  wait_quiet(run.pid());
  ASSERT_TRUE(click_button(*sheet, "OK"));
  const int red_after = count_in_view(run.pid(), "7-ok", red);
  const int green_after = count_in_view(run.pid(), "7-ok", green);
  EXPECT_GT(red_after, 5000) << run.log();
  EXPECT_GT(green_after, 5000) << run.log();

  // A second New, then Cancel: the face keeps its one area and its image.
  ASSERT_TRUE(menu_path(run.pid(), {"Render", "Define Textures..."})) << run.log();
  sheet = shown_titled(run.pid(), "Render properties");
  ASSERT_TRUE(sheet) << run.log();
  ASSERT_TRUE(click_button(*sheet, "New"));
  wait_quiet(run.pid());
  screen("8-second-new");
  ASSERT_TRUE(click_button(*sheet, "Cancel"));
  EXPECT_GT(count_in_view(run.pid(), "9-cancelled", red), red_after * 9 / 10);
  ASSERT_TRUE(menu_path(run.pid(), {"Render", "Define Textures..."})) << run.log();
  sheet = shown_titled(run.pid(), "Render properties");
  ASSERT_TRUE(sheet) << run.log();
  wait_quiet(run.pid());
  {
    // The list's first row holds text, its second none.
    const Shot s = screen("10-reopened");
    const auto inked = [&](int y) {
      int n = 0;
      for (int x = nx - 20; x < nx + 420; ++x) n += s.at(x, y).r < 128 ? 1 : 0;
      return n;
    };
    int first = 0, second = 0;
    for (int dy = -4; dy <= 4; ++dy) {
      first += inked(ny - 96 + dy);
      second += inked(ny - 96 + 23 + dy);
    }
    EXPECT_GT(first, 30);
    EXPECT_EQ(second, 0);
  }
  ASSERT_TRUE(click_button(*sheet, "Cancel"));
  wait_quiet(run.pid());

  // Render > Bounding surface > Define on the face names it: the face's
  // selected item in the Model Tree grows by " (bnd)".
  const auto item_width = [&](const std::string& step) {
    const Shot s = screen(step);
    int n = 0;
    for (int x = fx + 60; x < fx + 240; ++x) n += selected(s.at(x, fy + 158)) ? 1 : 0;
    return n;
  };
  const int plain = item_width("11-before-bounding");
  EXPECT_GT(plain, 20);
  ASSERT_TRUE(menu_path(run.pid(), {"Render", "Bounding surface", "Define"})) << run.log();
  const auto ask = next_shown(run.pid(), [](const Shown& s) { return s.has_button("OK") && s.has_button("Cancel"); });
  ASSERT_TRUE(ask) << run.log();
  type_text(ask->id, "Hull");
  press(ask->id, XK_Return);
  wait_quiet(run.pid());
  EXPECT_GT(item_width("12-bounding"), plain * 3 / 2);
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_texture_page_gui_test
