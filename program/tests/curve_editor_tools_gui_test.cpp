// The curve editor's tool window as a new user meets it: MorvelPro under its
// own Xvfb, Create Geometry > Curve Input > Polygon... opens the editor with
// the tool window collapsed at the view's top right; "m" shows every button
// and field; four clicks draw a polygon, "l" closes it; a point picked, 5
// typed into X moves it and "u" moves it back; "x" saves the polygon into
// the model and the tool window goes. Curve Edit... on it, an edit, then
// "q" asks before discarding and No keeps the editor open.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "commands/tests/gui_steps.h"

namespace program_curve_editor_tools_gui_test {

using namespace gui_test;

namespace {

// Create Geometry's title on the menu bar and its rows.
constexpr int kMenuX = 400;
constexpr int kCurveInputY = 214;
constexpr int kCurveEditY = 239;
constexpr int kPolygonX = 600;

// The polygon's corners on the screen, inside the view.
constexpr int kCorners[4][2] = {{500, 300}, {800, 300}, {800, 600}, {500, 600}};

class CurveEditorToolsGui : public GuiSteps {
 protected:
  static Rgb background() { return g_x->settled_screenshot(10).at(kScreenW - 30, kScreenH - 60); }
  // Pixels of the box (x0, y0) - (x1, y1) that differ between two shots.
  static int changed(const Shot& a, const Shot& b, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += a.at(x, y) == b.at(x, y) ? 0 : 1;
    return n;
  }
  // Whether the line between two corners is drawn at its middle.
  static bool edge_drawn(const Shot& s, Rgb bg, int a, int b) {
    const int mx = (kCorners[a][0] + kCorners[b][0]) / 2, my = (kCorners[a][1] + kCorners[b][1]) / 2;
    for (int d = -3; d <= 3; ++d)
      if (!(s.at(mx + (kCorners[a][1] == kCorners[b][1] ? 0 : d), my + (kCorners[a][1] == kCorners[b][1] ? d : 0)) ==
            bg))
        return true;
    return false;
  }
  // The saved polygon's light violet, apart from the view's blue and the
  // platform's green.
  static bool violet(Rgb c) { return c.r > 150 && c.b > 150; }
  static bool violet_near(const Shot& s, int x, int y) {
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx)
        if (violet(s.at(x + dx, y + dy))) return true;
    return false;
  }
  // x0, y0, x1, y1 of the violet pixels inside the view.
  static std::array<int, 4> polygon_box(const Shot& s) {
    std::array<int, 4> b = {kScreenW, kScreenH, -1, -1};
    for (int y = 100; y < 950; ++y)
      for (int x = 260; x < 940; ++x)
        if (violet(s.at(x, y))) b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
    return b;
  }
  static void move_to(int x, int y) {
    fake_input().motion(g_x->display(), -1, x, y, CurrentTime);
    XFlush(g_x->display());
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
  // Clicks the tool window where it has no control: X takes the focus with
  // its text selected.
  static void focus_x(Window tools) {
    int x, y, w, h;
    ASSERT_TRUE(g_x->geometry(tools, x, y, w, h));
    click_at(x + 2, y + h - 2);
  }
};

}  // namespace

TEST_F(CurveEditorToolsGui, PolygonDrawnEditedSavedAndCancelAsks) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  Program run(dir_, {}, true, {"GDK_CORE_DEVICE_EVENTS=1"});
  const Window frame = run.wait_window("Morvel Pro");
  ASSERT_NE(frame, 0u) << run.log();
  const Rgb bg = background();
  // Create Geometry > Curve Input > Polygon...
  click_at(kMenuX, 12);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  // The submenu opens under the pointer resting on its row.
  for (int x = kMenuX + 32; x <= kPolygonX; x += 24) {
    move_to(x, kCurveInputY);
    if (x == kMenuX + 32) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  shot("0-menu");
  click_at(kPolygonX, kCurveInputY);
  const Window tools = wait_titled(" ", 60);
  ASSERT_NE(tools, 0u) << run.log();
  shot("1-collapsed");
  int tx, ty, tw, th, fx, fy, fw, fh;
  ASSERT_TRUE(g_x->geometry(tools, tx, ty, tw, th));
  ASSERT_TRUE(g_x->geometry(frame, fx, fy, fw, fh));
  // At the view's top right: against the frame's right edge, below the bars.
  EXPECT_GT(tx + tw, fx + fw - 40);
  EXPECT_LT(ty, fy + 120);
  const int collapsed = th;
  EXPECT_LT(collapsed, 60);

  type_key(XK_m);
  wait_until([&] { return g_x->geometry(tools, tx, ty, tw, th) && th > 4 * collapsed; }, 30);
  shot("2-expanded");
  EXPECT_GT(th, 4 * collapsed) << "the buttons and fields";

  for (const auto& c : kCorners) click_at(c[0], c[1]);
  type_key(XK_l);
  // Select mode, then the second corner picked.
  type_key(XK_i);
  click_at(kCorners[1][0], kCorners[1][1]);
  const Shot picked = g_x->settled_screenshot(10);
  shot("3-closed-picked");
  EXPECT_TRUE(edge_drawn(picked, bg, 3, 0)) << "the closing edge";

  focus_x(tools);
  type_key(XK_5);
  type_key(XK_Return);
  const Shot moved = g_x->settled_screenshot(10);
  shot("4-moved");
  EXPECT_GT(changed(picked, moved, 300, 150, 1000, 750), 50) << "X = 5 moves the point";
  type_key(XK_u);
  const Shot back = g_x->settled_screenshot(10);
  shot("5-undone");
  EXPECT_LT(changed(picked, back, 300, 150, 1000, 750), 20) << "u moves it back";

  type_key(XK_x);
  EXPECT_TRUE(g_x->wait_gone(tools, 60)) << run.log();
  const Shot saved = g_x->settled_screenshot(10);
  shot("6-saved");
  // The Tools Window comes back beside the view, which narrows: the saved
  // polygon is found where it is drawn now.
  const std::array<int, 4> drawn = polygon_box(saved);
  EXPECT_GT(drawn[2] - drawn[0], 200) << "the polygon drawn";
  EXPECT_GT(drawn[3] - drawn[1], 200) << "the polygon drawn";
  const int mx = (drawn[0] + drawn[2]) / 2, my = (drawn[1] + drawn[3]) / 2;
  const int sides[4][2] = {{mx, drawn[1]}, {drawn[2], my}, {mx, drawn[3]}, {drawn[0], my}};
  for (int e = 0; e < 4; ++e) EXPECT_TRUE(violet_near(saved, sides[e][0], sides[e][1])) << "edge " << e;

  // Create Geometry > Curve Edit... on the new polygon.
  click_at(kMenuX, 12);
  click_at(kMenuX + 32, kCurveEditY);
  const Window again = wait_titled(" ", kPatience);
  ASSERT_NE(again, 0u) << run.log();
  click_at(drawn[2], drawn[1]);
  focus_x(again);
  type_key(XK_7);
  type_key(XK_Return);
  type_key(XK_q);
  const Window box = wait_titled("Tavel Veltra", 60);
  ASSERT_NE(box, 0u) << run.log();
  shot("7-asked");
  // No (left of Yes): the box goes and the editor stays.
  int bx, by, bw, bh;
  ASSERT_TRUE(g_x->geometry(box, bx, by, bw, bh));
  click_at(bx + bw * 44 / 100, by + bh - 25);
  EXPECT_TRUE(g_x->wait_gone(box, 60));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(viewable(again));
  shot("8-kept");
}

}  // namespace program_curve_editor_tools_gui_test
