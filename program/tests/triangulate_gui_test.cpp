// Modify Surfaces > Triangulate as a user reaches it: MorvelPro under its own
// Xvfb opens a VDA-FS cube of six faces, its model is picked in the Model
// Tree, Triangulate runs with its settings as they stand and the Repair Shells
// that follows finds the new triangle model correct.
#include <gtest/gtest.h>

#include <filesystem>

#include "commands/tests/gui_steps.h"

namespace program_triangulate_gui_test {

using namespace gui_test;

namespace {

class TriangulateGui : public GuiSteps {
 protected:
  // Modify Surfaces > Triangulate: the second item.
  static bool triangulate() { return menu_item(511, 37 + 25); }
};

}  // namespace

TEST_F(TriangulateGui, TheCubeBecomesACorrectTriangleModel) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const fs::path box = dir_ / "box.vda";
  fs::copy_file(fs::path(RV_SOURCE_DIR) / "bench" / "tests" / "box6.vda", box);
  Program run(dir_, {box.string()}, true, {"GDK_CORE_DEVICE_EVENTS=1"});
  const Window units = run.wait_window("Choose units for part");
  ASSERT_NE(units, 0u) << run.log();
  ASSERT_TRUE(answer(units));
  const Window frame = run.wait_window("Morvel Pro - box");
  ASSERT_NE(frame, 0u) << run.log();
  click_model_item(frame, 90);
  shot("0-model-selected");

  ASSERT_TRUE(triangulate()) << run.log();
  // The Triangulate page asks the surface accuracy first; then the new
  // triangle model is repaired as the settings ask: its sheet, the colour
  // question, and the report of a correct model.
  ASSERT_TRUE(accept_sheet("1-triangulate-sheet")) << run.log();
  ASSERT_TRUE(accept_sheet("1-repair-sheet")) << run.log();
  const std::vector<int> boxes = answer_boxes("2-repair");
  EXPECT_EQ(boxes.size(), 2u) << run.log();
  EXPECT_EQ(run.log().find("triangulation failed"), std::string::npos) << run.log();
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_triangulate_gui_test
