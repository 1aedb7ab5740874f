// The clip curves as a user reaches them on LetterBlock.stl (the edition whose
// Edit menu has the item): Edit > Save Clip
// Curves stays greyed while there are none; the Display Options sheet's
// Clipping page with "X/Y/Z clip curves" on and the Z slice chosen draws the
// section in the view; then Save Clip Curves adds the "Clip curves" set to
// the Model Tree.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The edition whose Edit menu holds Save Clip Curves.
#ifdef RV_EDITION1_PROGRAM
#undef RV_PROGRAM
#define RV_PROGRAM RV_EDITION1_PROGRAM
#endif

#include "program/tests/menu_steps.h"

namespace program_tools_devices_clip_gui_test {

using namespace gui_test;

namespace {

// The Model Tree's first rows (above the sheet), from the frame's corner.
constexpr int kTreeTop = 60;
constexpr int kTreeBottom = 180;

// Places on the sheet's Clipping page: the "X/Y/Z clip curves" box and the
// real-time slice's "Z" radio.
constexpr int kCurvesBox[2] = {23, 261};
constexpr int kSliceZ[2] = {183, 347};

// The clip curves' red.
bool curve_red(const Rgb& c) { return c.r > 200 && c.g < 90 && c.b < 90; }

class ClipCurvesGui : public MenuSteps {
 protected:
  int tree_rows(pid_t pid, const std::string& step) { return model_tree_rows(pid, step, kTreeTop, kTreeBottom); }
  // Red pixels over the 3D view outside the rectangle (the sheet).
  static int red_outside(const Shot& s, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = 80; y < s.h - 60; y += 2)
      for (int x = 260; x < s.w; x += 2)
        if (!(x >= x0 && x < x1 && y >= y0 && y < y1)) n += curve_red(s.at(x, y)) ? 1 : 0;
    return n;
  }
};

}  // namespace

TEST_F(ClipCurvesGui, TheSlicePlaneDrawsTheSectionAndSaveClipCurvesKeepsIt) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  log_ = dir_ / "windows.log";
  const auto run = std::make_unique<Program>(
      dir_, std::vector<std::string>{data("openscad/LetterBlock.stl")}, true,
      std::vector<std::string>{"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE,
                               "RV_WINDOW_TEXT_LOG=" + log_.string()});
  const pid_t pid = run->pid();
  const Window units = run->wait_window("Choose units for part");
  ASSERT_NE(units, 0u) << run->log();
  ASSERT_TRUE(answer(units));
  const auto frame = next_shown(pid, [](const Shown& s) {
    return s.title.find(" - ") != std::string::npos && s.label("Edit") && s.label("View");
  });
  ASSERT_TRUE(frame) << run->log();
  frame_ = *frame;
  if (const Window mode = wait_titled("Choose the Operation Mode", 5)) press(mode, XK_Escape);
  wait_quiet(pid);
  // No curves yet: the item is greyed.
  EXPECT_FALSE(menu_command(pid, "Edit", "Save Clip Curves")) << run->log();
  wait_quiet(pid);
  const int rows_before = tree_rows(pid, "0-opened");
  ASSERT_GT(rows_before, 0);

  // The Display Options button of the Clipping bar, found by its tip.
  int fx = 0, fy = 0, fw = 0, fh = 0;
  ASSERT_TRUE(g_x->geometry(frame_.id, fx, fy, fw, fh));
  const int button = button_with_tip(pid, fx, fx + fw, fy + 39, "isplay options");
  click_free(fx + 600, fy + 400);
  ASSERT_GT(button, 0) << run->log();
  click_at(button, fy + 39);
  const auto sheet = shown_titled(pid, "Display Options");
  ASSERT_TRUE(sheet) << run->log();
  const Label* tab = sheet->label("Clipping");
  ASSERT_TRUE(tab) << sheet->text();
  wait_quiet(pid);
  click_label(sheet->id, *tab);
  wait_quiet(pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  int sx = 0, sy = 0, sw = 0, sh = 0;
  ASSERT_TRUE(g_x->geometry(sheet->id, sx, sy, sw, sh));
  const Shot plain = screen("1-clipping-page");
  const int red_plain = red_outside(plain, sx, sy, sx + sw, sy + sh);

  // The module reports the hidden page's controls without places: the check
  // box and the Z radio are clicked where the page shows them.
  ASSERT_TRUE(sheet->label("X/Y/Z clip curves")) << sheet->text();
  click_at(sx + kCurvesBox[0], sy + kCurvesBox[1]);
  wait_quiet(pid);
  click_at(sx + kSliceZ[0], sy + kSliceZ[1]);
  wait_quiet(pid);
  const Shot cut = screen("2-section");
  const int red_cut = red_outside(cut, sx, sy, sx + sw, sy + sh);
  EXPECT_GT(red_cut, red_plain + 40) << run->log();
  press(sheet->id, XK_Escape);
  wait_quiet(pid);

  ASSERT_TRUE(menu_command(pid, "Edit", "Save Clip Curves")) << run->log();
  wait_quiet(pid);
  EXPECT_EQ(tree_rows(pid, "3-saved"), rows_before + 1) << run->log();
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

}  // namespace program_tools_devices_clip_gui_test
