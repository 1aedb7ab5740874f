// Faceted > Triangulate... as a user reaches it, MorvelPro -i on an Xvfb of
// the suite's own: LetterBlock.stl's triangles written as 64 flat patches
// (vdabench --write --stl-surfaces) are opened, their model picked in the
// Model Tree, and OK on the Triangulate page adds a triangle model beside
// them, which Edit > Undo Triangulate takes back. Menus are clicked where the
// window text module reports their items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

namespace program_surface_triangulate_gui_test {

using namespace gui_test;

namespace {

constexpr const char* kProduct = "Tarvolund Marrant Veltra";
// The Model Tree's rows end above this, below the frame's top.
constexpr int kTreeBottom = 260;

class SurfaceTriangulateGui : public MenuSteps {};

}  // namespace

TEST_F(SurfaceTriangulateGui, TriangulateAddsATriangleModelOfThePatches) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const fs::path patches = letterblock_patches();
  ASSERT_FALSE(patches.empty());
  Program run(dir_, {"-i", patches.string()}, true, env());
  const Window units = run.wait_window("Choose units for part");
  ASSERT_NE(units, 0u) << run.log();
  ASSERT_TRUE(answer(units));
  ASSERT_TRUE(start(run, kProduct, "Faceted")) << run.log();
  wait_quiet(run.pid());
  click_model_item(frame_.id, 115);
  const int rows_before = model_tree_rows(run.pid(), "0-opened", 60, kTreeBottom);
  ASSERT_GT(rows_before, 0);

  ASSERT_TRUE(menu_path(run.pid(), {"Faceted", "Triangulate..."})) << run.log();
  // The Faceted settings open on their Triangulate page; OK takes it.
  const auto sheet = next_shown(run.pid(), [](const Shown& s) { return s.label("Max triangle size") != nullptr; });
  ASSERT_TRUE(sheet) << run.log();
  wait_quiet(run.pid());
  shot("1-triangulate-page");
  const Label* ok = sheet->label("OK", true);
  ASSERT_NE(ok, nullptr) << sheet->text();
  click_label(sheet->id, *ok);
  EXPECT_TRUE(g_x->wait_gone(sheet->id, 30)) << run.log();
  wait_quiet(run.pid());
  // Every patch triangulated: no box about failed surfaces.
  EXPECT_TRUE(answer_boxes(run.pid(), "OK", 3).empty()) << run.log();
  EXPECT_EQ(model_tree_rows(run.pid(), "2-triangulated", 60, kTreeBottom), rows_before + 1) << run.log();

  ASSERT_TRUE(menu_path(run.pid(), {"Edit", "Undo Triangulate"})) << run.log();
  EXPECT_EQ(model_tree_rows(run.pid(), "3-undone", 60, kTreeBottom), rows_before) << run.log();
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_surface_triangulate_gui_test
