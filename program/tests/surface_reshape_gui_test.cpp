// Surface > Reshape as a user reaches it, MorvelPro -i on an Xvfb of the
// suite's own. LetterBlock.stl's triangles written as 64 flat patches
// (vdabench --write --stl-surfaces): Offset... by the distance its dialog
// opens with (1) adds the offset surfaces and Edit > Undo Offset Surface
// takes them back. On a VDA-FS plate, Extend... by the distance its dialog opens with (1) lengthens the picked patch at both ends
// and Edit > Undo Extend takes it back; Combine > Reshape Blend... on that
// plate, no blend, says so and changes nothing. Surface > Clean-Up... on
// box6 shows its statistics. (The flat triangle patches have a
// collapsed first column, whose zero end tangent Extend refuses.) Menus are
// clicked where the window text module reports their items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

namespace program_surface_reshape_gui_test {

using namespace gui_test;

namespace {

constexpr const char* kProduct = "Tarvolund Marrant Veltra";

int differing(const std::vector<Rgb>& a, const std::vector<Rgb>& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] == b[i] ? 0 : 1;
  return n;
}

class SurfaceReshapeGui : public MenuSteps {
 protected:
  // The view's part of the screen: right of the Model Tree, above the status bar.
  std::vector<Rgb> view_pixels(pid_t pid, const std::string& step) {
    wait_quiet(pid);
    const Shot s = g_x->settled_screenshot(10);
    EXPECT_TRUE(s.save_png(dir_ / (step + ".png")));
    std::vector<Rgb> out;
    for (int y = 250; y < 750; ++y)
      for (int x = 500; x < 1100; ++x) out.push_back(s.at(x, y));
    return out;
  }
  std::vector<std::string> env() {
    log_ = dir_ / ("windows-" + std::to_string(++runs_) + ".log");
    seen_ = 0;
    return {"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE, "RV_WINDOW_TEXT_LOG=" + log_.string()};
  }
  int runs_ = 0;
};

}  // namespace

TEST_F(SurfaceReshapeGui, OffsetAddsTheOffsetSurfacesAndUndoTakesThemBack) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const fs::path patches = letterblock_patches();
  ASSERT_FALSE(patches.empty());
  Program run(dir_, {"-i", patches.string()}, true, env());
  ASSERT_TRUE(open_with_units(run, kProduct)) << run.log();
  click_model_item(frame_.id, 115);
  const std::vector<Rgb> opened = view_pixels(run.pid(), "0-opened");

  ASSERT_TRUE(menu_path(run.pid(), {"Surface", "Reshape", "Offset..."})) << run.log();
  // A group asks whether its normals are oriented; Yes.
  ASSERT_EQ(answer_boxes("1-offset", 20, kProduct).size(), 1u);
  // The distance 1, outside, no join page for a group; OK takes them.
  const Window dlg = run.wait_window("Offset Surface");
  ASSERT_NE(dlg, 0u) << run.log();
  press(dlg, XK_Return);
  ASSERT_TRUE(wait_until([&] { return !viewable(dlg); })) << run.log();
  const std::vector<Rgb> offset = view_pixels(run.pid(), "2-offset");
  EXPECT_GT(differing(offset, opened), 200);

  ASSERT_TRUE(menu_path(run.pid(), {"Edit", "Undo Offset Surface"})) << run.log();
  EXPECT_LT(differing(view_pixels(run.pid(), "3-undone"), opened), 50);
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

TEST_F(SurfaceReshapeGui, ExtendLengthensThePickedPatchAndUndoTakesItBack) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  // A 100 x 20 plate of 10 x 2 patches.
  const fs::path plate = dir_ / "plate.vda";
  ASSERT_TRUE(run_to_end({"/bin/bash", std::string(RV_SOURCE_DIR) + "/bench/make_plate_vda.sh", "40", "20", "2", "1",
                          plate.string()}));
  Program run(dir_, {"-i", plate.string()}, true, env());
  ASSERT_TRUE(open_with_units(run, kProduct)) << run.log();
  // The plate's group picked, opened, and its surface picked.
  click_model_item(frame_.id, 115);
  type_key(XK_Right);
  type_key(XK_Down);
  const std::vector<Rgb> opened = view_pixels(run.pid(), "0-opened");

  ASSERT_TRUE(menu_path(run.pid(), {"Surface", "Reshape", "Extend..."})) << run.log();
  // The distance 1 and the direction asked; OK takes them (crosswise).
  const Window dlg = run.wait_window("Extend");
  ASSERT_NE(dlg, 0u) << run.log();
  press(dlg, XK_Return);
  ASSERT_TRUE(wait_until([&] { return !viewable(dlg); })) << run.log();
  EXPECT_TRUE(answer_boxes("1-extend", 5, kProduct).empty()) << "no message";
  const std::vector<Rgb> extended = view_pixels(run.pid(), "2-extended");
  EXPECT_GT(differing(extended, opened), 200);

  ASSERT_TRUE(menu_path(run.pid(), {"Edit", "Undo Extend"})) << run.log();
  EXPECT_LT(differing(view_pixels(run.pid(), "3-undone"), opened), 50);
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

TEST_F(SurfaceReshapeGui, ReshapeBlendRefusesASurfaceThatIsNoBlend) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const fs::path plate = dir_ / "plate.vda";
  ASSERT_TRUE(run_to_end({"/bin/bash", std::string(RV_SOURCE_DIR) + "/bench/make_plate_vda.sh", "40", "20", "2", "1",
                          plate.string()}));
  Program run(dir_, {"-i", plate.string()}, true, env());
  ASSERT_TRUE(open_with_units(run, kProduct)) << run.log();
  click_model_item(frame_.id, 115);
  type_key(XK_Right);
  type_key(XK_Down);
  const std::vector<Rgb> opened = view_pixels(run.pid(), "0-opened");

  ASSERT_TRUE(menu_path(run.pid(), {"Combine", "Reshape Blend..."})) << run.log();
  const auto said = next_shown(run.pid(), [](const Shown& s) {
    return s.label("The selected surface is not a blend surface.");
  });
  EXPECT_TRUE(said.has_value()) << run.log();
  EXPECT_EQ(answer_boxes("1-reshape-blend", 20, kProduct).size(), 1u);
  EXPECT_LT(differing(view_pixels(run.pid(), "2-refused"), opened), 50);
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

TEST_F(SurfaceReshapeGui, CleanUpOfBox6ShowsTheStatistics) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const std::string box = std::string(RV_SOURCE_DIR) + "/bench/tests/box6.vda";
  Program run(dir_, {"-i", box}, true, env());
  ASSERT_TRUE(open_with_units(run, kProduct)) << run.log();
  click_model_item(frame_.id, 115);
  ASSERT_TRUE(menu_path(run.pid(), {"Surface", "Clean-Up..."})) << run.log();
  // The options as they open (discard on, split off); OK.
  const Window dlg = run.wait_window("Clean-Up");
  ASSERT_NE(dlg, 0u) << run.log();
  shot("1-cleanup-options");
  press(dlg, XK_Return);
  const auto stats = next_shown(run.pid(), [](const Shown& s) {
    return s.text().find("DISCARD MULTIPLE SURFACES / STATISTICS:") != std::string::npos;
  });
  ASSERT_TRUE(stats.has_value()) << run.log();
  EXPECT_NE(stats->text().find("no duplicate surfaces found"), std::string::npos) << stats->text();
  EXPECT_NE(stats->text().find("no empty surfaces found"), std::string::npos) << stats->text();
  EXPECT_EQ(answer_boxes("2-statistics", 20, kProduct).size(), 1u);
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_surface_reshape_gui_test
