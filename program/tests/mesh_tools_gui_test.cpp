// The operation-mode chooser as a new user meets it: MorvelPro under its own
// Xvfb opens LetterBlock.stl, the chooser follows the units question, View
// Model closes it and puts the small "Operation Mode" bar at the top right
// corner of the 3D view, and the bar's button brings the chooser back. Then
// Print Preparation > Offset... with the Offset page's distance makes the
// model an offset shell named "LetterBlock (Offset)", saved through Save As
// and read back.
#include <gtest/gtest.h>

#include "commands/tests/gui_steps.h"

namespace program_mesh_tools_gui_test {

using namespace gui_test;

namespace {

class MeshToolsGui : public GuiSteps {};

// The view's background, as the program paints it.
constexpr Rgb kViewColour{0, 0, 128};

}  // namespace

TEST_F(MeshToolsGui, ChooserAfterOpeningThenViewModelGivesTheBar) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const std::vector<std::string> env = {"GDK_CORE_DEVICE_EVENTS=1"};
  Program run(dir_, {data("openscad/LetterBlock.stl")}, true, env, /*operation_mode_chooser=*/true);
  const Window units = run.wait_window("Choose units for part");
  ASSERT_NE(units, 0u) << run.log();
  ASSERT_TRUE(answer(units));

  const Window chooser = run.wait_window("Choose the Operation Mode");
  ASSERT_NE(chooser, 0u) << run.log();
  shot("0-chooser");
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(g_x->geometry(chooser, x, y, w, h));
  // Four buttons side by side: View Model is the last.
  click_at(x + w - w / 8, y + h / 2);
  const Window bar = run.wait_window("Operation Mode");
  ASSERT_NE(bar, 0u) << run.log();
  EXPECT_FALSE(viewable(chooser));

  // The bar sits on the view, two pixels in from its right edge (the frame
  // fills the screen; no bar docks on the right) and near its top.
  const Shot s = g_x->settled_screenshot(10);
  EXPECT_TRUE(s.save_png(dir_ / "1-bar.png"));
  int bx = 0, by = 0, bw = 0, bh = 0;
  ASSERT_TRUE(g_x->geometry(bar, bx, by, bw, bh));
  EXPECT_GE(bx + bw, s.w - 12) << bx << "+" << bw;
  EXPECT_LE(bx + bw, s.w);
  ASSERT_GT(bx, 8);
  EXPECT_EQ(s.at(bx - 6, by + bh / 2), kViewColour);
  EXPECT_EQ(s.at(bx + bw / 2, by + bh + 12), kViewColour);
  // Above the bar: the toolbars, not the view.
  EXPECT_NE(s.at(bx + bw / 2, std::max(0, by - 40)), kViewColour);

  // The bar's button: the bar goes and the chooser comes back.
  click_at(bx + bw / 2, by + bh / 2);
  const Window again = run.wait_window("Choose the Operation Mode");
  ASSERT_NE(again, 0u) << run.log();
  EXPECT_FALSE(viewable(bar));
  ASSERT_TRUE(g_x->geometry(again, x, y, w, h));
  click_at(x + w - w / 8, y + h / 2);
  ASSERT_NE(run.wait_window("Operation Mode"), 0u) << run.log();
  shot("2-bar-again");

  // Print Preparation > Offset...: the selection level, orientation and
  // colour questions answered Yes, the Offset page taken as it stands (1 mm
  // outward), then "Offset ready.".
  ASSERT_TRUE(menu_item(900, 138)) << run.log();
  EXPECT_GE(answer_boxes("3-offset-asks").size(), 1u);
  ASSERT_TRUE(accept_sheet("4-offset-page")) << run.log();
  EXPECT_EQ(answer_boxes("5-offset-ready").size(), 1u) << run.log();

  // File > Save As, the name typed into the field that has the focus.
  const fs::path saved = dir_ / "saved" / "letter-offset.cvl";
  fs::create_directories(saved.parent_path());
  menu_item(19, 146);
  const Window save = wait_titled("Save As", kPatience);
  ASSERT_NE(save, 0u) << run.log();
  press(save, XK_a, ControlMask);
  type_text(save, saved.string());
  confirm(save);
  wait_until([&] { return fs::exists(saved); });
  shot("6-saved");
  ASSERT_TRUE(fs::exists(saved)) << run.log();
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();

  // One closed model: the block's surface faces into the offset wall.
  const std::vector<GroupStatus> groups = file_groups(saved);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].name, "LetterBlock (Offset)");
  EXPECT_EQ(groups[0].open, 0);
}

}  // namespace program_mesh_tools_gui_test
