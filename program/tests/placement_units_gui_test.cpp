// The unit and platform commands of the second edition as a user reaches
// them on LetterBlock.stl: Transform > Scale > MM to Inches leaves only
// Inches to MM enabled; with a box platform from the origin chosen in
// Platforms..., Move to Platform > Move Position puts the model's minimum
// at the origin (read back from the saved STL file).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

namespace program_placement_units_gui_test {

using namespace gui_test;

namespace {

class PlacementUnitsGui : public MenuSteps {
 protected:
  // MorvelPro -d on the model with a platform list of one box.
  std::unique_ptr<Program> start(const fs::path& model) {
    const fs::path platforms = dir_ / "home" / ".config" / "Tarvolund" / "RVplatforms";
    fs::create_directories(platforms.parent_path());
    std::ofstream(platforms) << "Box\n0 0.000000 0.000000 0.000000 250.000000 250.000000 200.000000 0.100000 "
                                "0.100000\n";
    return open_edition("-d", model);
  }
  // Whether each item of Transform > Scale is enabled, as the open submenu
  // shows; none when it did not open (a first click may be lost: three tries).
  std::optional<std::vector<bool>> scale_items_enabled(pid_t pid, const std::vector<std::string>& items) {
    const Label* title = frame_.label("Transform");
    if (!title) return std::nullopt;
    for (int tries = 0; tries < 3; ++tries) {
      click_label(frame_.id, *title);
      const auto menu = next_shown(pid, [](const Shown& s) { return s.title.empty() && s.label("Scale"); });
      if (!menu) continue;
      click_label(menu->id, *menu->label("Scale"));
      const auto sub = next_shown(pid, [&](const Shown& s) { return s.title.empty() && s.label(items.front()); });
      std::optional<std::vector<bool>> out;
      if (sub) {
        shot("scale-menu");
        out.emplace();
        for (const std::string& item : items) {
          const Label* l = sub->label(item);
          out->push_back(l && !l->greyed);
        }
      }
      type_key(XK_Escape);
      type_key(XK_Escape);
      wait_quiet(pid);
      if (out) return out;
    }
    return std::nullopt;
  }
};

}  // namespace

TEST_F(PlacementUnitsGui, MmToInchesThenMovePositionOnABoxPlatform) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  auto run = start(data("openscad/LetterBlock.stl"));
  ASSERT_TRUE(run) << "the main window did not come";
  // The ROOT above the first model row.
  click_tree_row(-1);
  wait_quiet(run->pid());
  const std::vector<std::string> items = {"MM to Inches", "Inches to MM"};
  EXPECT_EQ(scale_items_enabled(run->pid(), items), (std::vector<bool>{true, false}));

  ASSERT_TRUE(menu_path(run->pid(), {"Transform", "Scale", "MM to Inches"})) << run->log();
  wait_quiet(run->pid());
  EXPECT_TRUE(answer_boxes(run->pid(), "OK", 2).empty()) << "a message came";
  EXPECT_EQ(scale_items_enabled(run->pid(), items), (std::vector<bool>{false, true}));

  // The list comes from the file when Platforms... opens; OK chooses the box.
  ASSERT_TRUE(menu_path(run->pid(), {"Print Preparation", "Platforms..."})) << run->log();
  const auto platforms = shown_titled(run->pid(), "Platforms");
  ASSERT_TRUE(platforms) << run->log();
  wait_quiet(run->pid());
  click_label(platforms->id, *platforms->label("OK", true));
  ASSERT_TRUE(wait_until([&] { return !viewable(platforms->id); }));
  wait_quiet(run->pid());

  ASSERT_TRUE(menu_path(run->pid(), {"Print Preparation", "Move to Platform", "Move Position"})) << run->log();
  const auto move = shown_titled(run->pid(), "Move position");
  ASSERT_TRUE(move) << run->log();
  wait_quiet(run->pid());
  shot("move-position");
  ASSERT_TRUE(answer(move->id));
  wait_quiet(run->pid());

  const fs::path saved = dir_ / "placed.stl";
  ASSERT_TRUE(save_stl(*run, saved)) << run->log();
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
  const std::vector<Corners> triangles = file_triangles(saved);
  ASSERT_FALSE(triangles.empty());
  float low[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                  std::numeric_limits<float>::max()};
  for (const Corners& c : triangles)
    for (std::size_t i = 0; i < 9; ++i) low[i % 3] = std::min(low[i % 3], c[i]);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(low[k], 0.0f, 1e-4) << "axis " << k;
}

}  // namespace program_placement_units_gui_test
