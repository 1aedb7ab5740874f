// Dimensions > 2D Drawing... > Open as a user reaches it, in the edition that
// has the 2D drawing (the program started under another name): the file
// dialog cancelled leaves the editor window up, placed and sized as a new
// user's settings say, the A4 paper fitted in its middle; its close box
// closes it and the program goes on.
#include <gtest/gtest.h>

// The program under the name of the edition with the 2D drawing: a link
// beside it.
#undef RV_PROGRAM
#define RV_PROGRAM RV_EDITION1_PROGRAM

#include "commands/tests/gui_steps.h"

namespace program_drawing_editor_gui_test {

using namespace gui_test;

namespace {

class DrawingEditorGui : public GuiSteps {};

constexpr Rgb kBlack{0, 0, 0};

// The box of the black pixels inside a rectangle of the screen; false when
// there are none.
bool black_box(const Shot& s, int x0, int y0, int x1, int y1, int& bx0, int& by0, int& bx1,
               int& by1) {
  bx0 = by0 = 1 << 30;
  bx1 = by1 = -1;
  for (int y = std::max(y0, 0); y < std::min(y1, s.h); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, s.w); ++x)
      if (s.at(x, y) == kBlack) {
        bx0 = std::min(bx0, x);
        by0 = std::min(by0, y);
        bx1 = std::max(bx1, x);
        by1 = std::max(by1, y);
      }
  return bx1 >= 0;
}

}  // namespace

TEST_F(DrawingEditorGui, OpenCancelledShowsTheEditorAndItsCloseBoxClosesIt) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  Program run(dir_, {}, true, {"GDK_CORE_DEVICE_EVENTS=1"});
  const Window frame = run.wait_window("Tarvolund Ostrel Veltra");
  ASSERT_NE(frame, 0u) << run.log();
  shot("0-start");
  // Dimensions > 2D Drawing... > Open by the menus' keys: the menu opens on
  // its first item that can be chosen, 2D Drawing....
  XSetInputFocus(g_x->display(), frame, RevertToParent, CurrentTime);
  type_key(XK_d, Mod1Mask, 1000);
  shot("1-dimensions");
  type_key(XK_Right, 0, 500);
  shot("2-submenu");
  type_key(XK_o);
  const Window dialog = wait_titled("Open Tarvolund drawing file (.rvd)", kPatience);
  ASSERT_NE(dialog, 0u) << run.log();
  shot("3-file-dialog");
  press(dialog, XK_Escape);
  ASSERT_TRUE(g_x->wait_gone(dialog, 60)) << run.log();

  const Window editor = wait_titled("2D Drawing", kPatience);
  ASSERT_NE(editor, 0u) << run.log();
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(g_x->geometry(editor, x, y, w, h));
  EXPECT_EQ(x, 103);
  EXPECT_EQ(y, 109);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 500);
  // The paper edge, black on white, centred; its sides 297 : 210.
  const Shot s = g_x->settled_screenshot(10);
  EXPECT_TRUE(s.save_png(dir_ / "4-editor.png"));
  int bx0, by0, bx1, by1;
  ASSERT_TRUE(black_box(s, x, y, x + w, y + h, bx0, by0, bx1, by1));
  EXPECT_NEAR((bx0 + bx1) / 2.0, x + w / 2.0, 2.0);
  EXPECT_NEAR((by0 + by1) / 2.0, y + h / 2.0, 2.0);
  EXPECT_NEAR(double(bx1 - bx0) / (by1 - by0), 297.0 / 210.0, 0.02);
  EXPECT_EQ(s.at(x + 5, y + 5), (Rgb{255, 255, 255}));

  // The close box: nothing unsaved, no question; the window goes.
  g_x->request_close(editor);
  EXPECT_TRUE(g_x->wait_gone(editor, 60)) << run.log();
  shot("5-closed");
  EXPECT_FALSE(run.exited()) << run.log();
  EXPECT_NE(g_x->find_window("Tarvolund Ostrel Veltra"), 0u);
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_drawing_editor_gui_test
