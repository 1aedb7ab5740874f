// Dimensions > 2D Drawing... > Open and Generate as a user reaches them, in
// the edition that has the 2D drawing (the program started under another
// name). Open: the file dialog cancelled leaves the editor window up, placed
// and sized as a new user's settings say, the A4 paper fitted in its middle;
// its close box closes it and the program goes on. Generate on a model: the
// editor shows the four views and the header block.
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

bool is_grey(const Rgb& c) {
  return c.r == c.g && c.g == c.b && c.r >= 100 && c.r <= 150;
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

// Generate on LetterBlock.stl: front and left above, 3D and top below, each
// in its quarter of the paper, in black; the grey header block in the lower
// right corner of the frame.
TEST_F(DrawingEditorGui, GenerateShowsTheFourViewsAndTheHeaderBlock) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  Program run(dir_, {data("openscad/LetterBlock.stl")}, true, {"GDK_CORE_DEVICE_EVENTS=1"});
  // The units of the part answered OK; the screen settles with the model in
  // the view.
  const Window frame = run.wait_window("Tarvolund Ostrel Veltra");
  ASSERT_NE(frame, 0u) << run.log();
  const Window units = run.wait_window("Choose units for part");
  ASSERT_NE(units, 0u) << run.log();
  ASSERT_TRUE(answer(units));
  const Shot opened = g_x->settled_screenshot(10);
  ASSERT_GT(opened.count_colours(300, 150, 1000, 800), 3) << run.log();
  EXPECT_TRUE(opened.save_png(dir_ / "g0-opened.png"));
  // With a model the five measures come first in the Dimensions menu: five
  // Downs from the first reach 2D Drawing..., Right opens it.
  XSetInputFocus(g_x->display(), frame, RevertToParent, CurrentTime);
  type_key(XK_d, Mod1Mask, 1000);
  for (int i = 0; i < 5; ++i) type_key(XK_Down, 0, 200);
  type_key(XK_Right, 0, 500);
  shot("g1-submenu");
  type_key(XK_g);

  const Window editor = wait_titled("2D Drawing", kPatience);
  if (!editor) shot("g2-no-editor");
  ASSERT_NE(editor, 0u) << run.log();
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(g_x->geometry(editor, x, y, w, h));
  const Shot s = g_x->settled_screenshot(10);
  EXPECT_TRUE(s.save_png(dir_ / "g2-generated.png"));
  // The paper: the box of the black pixels, its sides 297 : 210.
  int px0, py0, px1, py1;
  ASSERT_TRUE(black_box(s, x, y, x + w, y + h, px0, py0, px1, py1));
  EXPECT_NEAR(double(px1 - px0) / (py1 - py0), 297.0 / 210.0, 0.02);
  const double mm = (px1 - px0) / 297.0;  // pixels per millimetre
  // Inside the 10 mm margins, above the 30 mm header block: each quarter of
  // the view area holds black view lines.
  const int ax0 = px0 + int(10 * mm) + 3, ax1 = px1 - int(10 * mm) - 3;
  const int ay0 = py0 + int(10 * mm) + 3, ay1 = py1 - int(40 * mm) - 3;
  const int cx = (ax0 + ax1) / 2, cy = (ay0 + ay1) / 2;
  const auto black = [](const Rgb& c) { return c == kBlack; };
  EXPECT_GT(count_pixels(s, ax0, ay0, cx, cy, black), 20) << "front";
  EXPECT_GT(count_pixels(s, cx, ay0, ax1, cy, black), 20) << "left";
  EXPECT_GT(count_pixels(s, ax0, cy, cx, ay1, black), 20) << "3D";
  EXPECT_GT(count_pixels(s, cx, cy, ax1, ay1, black), 20) << "top";
  // The header block: 180 x 30 mm at the frame's lower right, its cells'
  // grey lines inside it.
  const int hx1 = px1 - int(10 * mm), hy1 = py1 - int(10 * mm);
  const int hx0 = hx1 - int(180 * mm), hy0 = hy1 - int(30 * mm);
  EXPECT_GT(count_pixels(s, hx0 + 3, hy0 + 3, hx1 - 3, hy1 - 3, is_grey), 100);
  // Nothing of it left of the block.
  EXPECT_EQ(count_pixels(s, px0 + int(20 * mm), hy0 + 3, hx0 - int(10 * mm), hy1 - 3, is_grey), 0);

  g_x->request_close(editor);
  EXPECT_TRUE(g_x->wait_gone(editor, 60)) << run.log();
  EXPECT_FALSE(run.exited()) << run.log();
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_drawing_editor_gui_test
