// Groups and edge lines as a user reaches them, MorvelPro under an Xvfb of
// its own: two files (the opened one and one inserted) selected in the Model
// Tree, Edit > Groups > Create Group with a name gives both that name and
// one group number (read back from the saved file); a verified model's
// Color and Texture > Edit Surfaces > Show Edge Lines draws its edge lines.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/header_fields.h"
#include "program/tests/menu_steps.h"

namespace program_fix_model_groups_gui_test {

using namespace gui_test;

namespace {

// The edge lines' colour (view/scene.cpp).
constexpr Rgb kEdgeLine{255, 128, 0};

bool edge_line_pixel(const Rgb& c) {
  return std::abs(c.r - kEdgeLine.r) < 16 && std::abs(c.g - kEdgeLine.g) < 24 && std::abs(c.b - kEdgeLine.b) < 16;
}

class FixModelGroupsGui : public MenuSteps {
 protected:
  // File > Save As... under the path.
  bool save_as(pid_t pid, const fs::path& path) {
    if (!menu_command(pid, "File", "Save As...")) return false;
    const Window save = wait_titled("Save As", kPatience);
    if (!save) return false;
    press(save, XK_a, ControlMask);
    type_text(save, path.string());
    confirm(save);
    wait_until([&] { return fs::exists(path); });
    wait_quiet(pid);
    return fs::exists(path);
  }
};

}  // namespace

TEST_F(FixModelGroupsGui, CreateGroupNamesBothInsertedModels) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const std::unique_ptr<Program> started = open_model(data("admesh/block.stl"));
  ASSERT_TRUE(started);
  Program& run = *started;
  ASSERT_TRUE(insert_file(run.pid(), data("openscad/LetterBlock.stl"))) << run.log();
  click_tree_row(0);
  click_tree_row(1, true);
  wait_quiet(run.pid());
  shot("0-two-selected");
  ASSERT_TRUE(menu_path(run.pid(), {"Edit", "Groups", "Create Group"})) << "Create Group is missing or greyed\n"
                                                                        << run.log();
  const auto ask = shown_titled(run.pid(), "Group Name Dialog");
  ASSERT_TRUE(ask) << run.log();
  EXPECT_TRUE(ask->label("Group name (Cancel not to change):"));
  type_text(ask->id, "Pair");
  confirm(ask->id);
  wait_quiet(run.pid());
  shot("1-named");
  const fs::path saved = dir_ / "saved" / "pair.cvl";
  fs::create_directories(saved.parent_path());
  ASSERT_TRUE(save_as(run.pid(), saved)) << run.log();
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();

  std::vector<std::string> names;
  std::set<int32_t> numbers;
  for_file_groups(saved, [&](int32_t* g) {
    names.emplace_back(get_record_name(g) ? get_record_name(g) : "");
    numbers.insert(get_record_group_number(g));
  });
  EXPECT_EQ(names, (std::vector<std::string>{"Pair", "Pair"}));
  ASSERT_EQ(numbers.size(), 1u);
  EXPECT_NE(*numbers.begin(), 0);
}

TEST_F(FixModelGroupsGui, ShowEdgeLinesDrawsTheLinesOfAVerifiedModel) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const std::unique_ptr<Program> started = open_model(data("admesh/block.stl"));
  ASSERT_TRUE(started);
  Program& run = *started;
  ASSERT_TRUE(verify_shells(run.pid())) << run.log();
  wait_quiet(run.pid());
  const int before = count_in_view(screen("0-verified"), edge_line_pixel);
  EXPECT_LT(before, 10);
  ASSERT_TRUE(menu_path(run.pid(), {"Color and Texture", "Edit Surfaces", "Show Edge Lines"}))
      << "Show Edge Lines is missing or greyed\n"
      << run.log();
  wait_quiet(run.pid());
  const int shown = count_in_view(screen("1-edge-lines"), edge_line_pixel);
  EXPECT_GT(shown, before + 100) << "no edge lines drawn";
  // Again: hidden.
  ASSERT_TRUE(menu_path(run.pid(), {"Color and Texture", "Edit Surfaces", "Show Edge Lines"}));
  wait_quiet(run.pid());
  EXPECT_LT(count_in_view(screen("2-hidden"), edge_line_pixel), 10);
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_fix_model_groups_gui_test
