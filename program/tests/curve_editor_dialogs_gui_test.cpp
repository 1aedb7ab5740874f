// The curve editor's dialogs as a user reaches them: MorvelPro under its own
// Xvfb with the toolkit module reporting window texts and fields; Create
// Geometry > Curve Input > Polygon... draws a polygon; "s" opens "Global
// Settings", its up arrow doubles the spacing, OK keeps it (the dialog
// opened again shows it); a corner picked, Transform 2D's dialog
// moves it by a typed "2*30" on Enter, and Cancel puts it back.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "program/tests/menu_steps.h"

namespace program_curve_editor_dialogs_gui_test {

using namespace gui_test;

namespace {

constexpr int kCorners[4][2] = {{500, 300}, {800, 300}, {800, 600}, {500, 600}};

class CurveEditorDialogsGui : public MenuSteps {
 protected:
  static int changed(const Shot& a, const Shot& b, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += a.at(x, y) == b.at(x, y) ? 0 : 1;
    return n;
  }
  std::optional<Shown> titled(pid_t pid, const std::string& title) {
    return next_shown(pid, [&](const Shown& s) { return s.title == title; });
  }
  // The latest text the module reported for the entry at that place.
  std::string entry_now(const Label& at) {
    std::string text = at.text;
    for (const Shown& line : window_text::read_log(log_))
      if (line.changed)
        for (const Label& e : line.entries)
          if (e.x == at.x && e.y == at.y) text = e.text;
    return text;
  }
};

}  // namespace

TEST_F(CurveEditorDialogsGui, GlobalSettingsStepTheGridAndTransformCancelRestores) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  std::vector<std::string> e = env();
  e.push_back("RV_WINDOW_TEXT_ENTRIES=1");
  Program run(dir_, {}, true, e);
  ASSERT_TRUE(start(run, "Morvel Pro", "Create Geometry")) << run.log();
  ASSERT_TRUE(menu_path(run.pid(), {"Create Geometry", "Curve Input", "Polygon..."})) << run.log();
  const Window tools = wait_titled(" ", 60);
  ASSERT_NE(tools, 0u) << run.log();
  int tx, ty, tw, th;
  ASSERT_TRUE(g_x->geometry(tools, tx, ty, tw, th));
  const int button_w = tw / 4, button_h = th;
  type_key(XK_m);
  wait_until([&] { return g_x->geometry(tools, tx, ty, tw, th) && th > 4 * button_h; }, 30);
  for (const auto& c : kCorners) click_at(c[0], c[1]);
  type_key(XK_l);
  shot("0-polygon");

  // General Settings: "Global Settings" with the spacing 10.
  type_key(XK_s);
  const auto settings = titled(run.pid(), "Global Settings");
  ASSERT_TRUE(settings) << run.log();
  shot("1-settings");
  // The spacing field, then the arrows (the toolkit draws them side by side,
  // the larger value on the right).
  ASSERT_GE(settings->entries.size(), 2u);
  const Label spacing = settings->entries[0], arrows = settings->entries[1];
  const double step = std::stod(spacing.text);
  int sx, sy, sw, sh;
  ASSERT_TRUE(g_x->geometry(settings->id, sx, sy, sw, sh));
  click_at(sx + arrows.x + arrows.w * 3 / 4, sy + arrows.y + arrows.h / 2);
  wait_quiet(run.pid());
  shot("2-up");
  const std::string doubled = entry_now(spacing);
  EXPECT_DOUBLE_EQ(std::stod(doubled), 2 * step) << doubled;
  const Label* ok = settings->label("OK", true);
  ASSERT_NE(ok, nullptr);
  click_label(settings->id, *ok);
  EXPECT_TRUE(g_x->wait_gone(settings->id, 30));
  type_key(XK_s);
  const auto again = titled(run.pid(), "Global Settings");
  ASSERT_TRUE(again) << run.log();
  ASSERT_FALSE(again->entries.empty());
  EXPECT_EQ(again->entries[0].text, doubled) << "the grid step doubled";
  press(again->id, XK_Escape);
  EXPECT_TRUE(g_x->wait_gone(again->id, 30));

  // A corner picked in select mode, then Transform 2D.
  type_key(XK_i);
  click_at(kCorners[1][0], kCorners[1][1]);
  const Shot picked = g_x->settled_screenshot(10);
  shot("3-picked");
  ASSERT_TRUE(g_x->geometry(tools, tx, ty, tw, th));
  // The fifth row of buttons below the top row, its first button.
  click_at(tx + button_w / 2, ty + button_h * 5 + button_h / 2);
  const auto transform = titled(run.pid(), "Transform Control Points");
  ASSERT_TRUE(transform) << run.log();
  shot("4-transform");
  ASSERT_FALSE(transform->entries.empty());
  // The first field is the horizontal move.
  const Label& move = transform->entries.front();
  int dx, dy, dw, dh;
  ASSERT_TRUE(g_x->geometry(transform->id, dx, dy, dw, dh));
  click_at(dx + move.x + move.w / 2, dy + move.y + move.h / 2);
  type_key(XK_End);
  for (int k = 0; k < 6; ++k) type_key(XK_BackSpace);
  // Typed into the field that has the focus (type_text would move it).
  for (const KeySym k : {XK_2, XK_asterisk, XK_3, XK_0}) type_key(k, k == XK_asterisk ? ShiftMask : 0);
  press(transform->id, XK_Return);
  wait_quiet(run.pid());
  EXPECT_EQ(entry_now(move), "60.0000") << "Enter evaluates the field";
  const Shot moved = g_x->settled_screenshot(10);
  shot("5-moved");
  EXPECT_GT(changed(picked, moved, 300, 150, 1000, 750), 50) << "Enter applies the move";
  const Label* cancel = transform->label("Cancel", true);
  ASSERT_NE(cancel, nullptr);
  click_label(transform->id, *cancel);
  EXPECT_TRUE(g_x->wait_gone(transform->id, 30));
  const Shot back = g_x->settled_screenshot(10);
  shot("6-cancelled");
  EXPECT_LT(changed(picked, back, 300, 150, 1000, 750), 20) << "Cancel puts the point back";

  // The help pages beside the program.
  const std::filesystem::path help = std::filesystem::path(RV_PROGRAM).parent_path() / "help" / "CurveEdit";
  EXPECT_TRUE(std::filesystem::is_regular_file(help / "Curve_Edit_Transform_2D.htm"));
  EXPECT_TRUE(std::filesystem::is_regular_file(help / "Curve_edit.htm"));
}

}  // namespace program_curve_editor_dialogs_gui_test
