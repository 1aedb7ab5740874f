// Surface > Copy All and Surface > Reshape > Offset... as a user reaches
// them, MorvelPro -i on an Xvfb of the test's own: LetterBlock.stl's
// triangles written as flat patches (vdabench --write --stl-surfaces) and
// opened; Copy All adds the "ALL" group, Offset... by the distance its
// dialog opens with (1) adds the offset group. The model saved as .cvl shows
// both. Menus are clicked where the window text module reports their items.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

namespace program_surface_construction_gui_test {

using namespace gui_test;

namespace {

constexpr const char* kProduct = "Tarvolund Marrant Veltra";

// The names of a model file's top-level groups, read in this process as
// File > Open reads it.
std::vector<std::string> file_group_names(const fs::path& file) {
  std::vector<std::string> names;
  for_file_model(file, [&] {
    for (int32_t* g : rec_children(model_buffer)) names.emplace_back(get_record_name(g) ? get_record_name(g) : "");
  });
  return names;
}

class SurfaceConstructionGui : public MenuSteps {
 protected:
  // File > Save As... under the path, the filter list turned to its
  // second row (the native model file, after STL).
  bool save_as(pid_t pid, const fs::path& path) {
    if (!menu_command(pid, "File", "Save As...")) return false;
    const Window save = wait_titled("Save As", kPatience);
    if (!save) return false;
    wheel_list_at(1108, 853, 6, 1);
    wait_quiet(pid);
    click_at(669, 127);
    type_key(XK_a, ControlMask);
    type_text(save, path.string());
    shot("4-save-typed");
    confirm(save);
    wait_until([&] { return fs::exists(path); });
    wait_quiet(pid);
    return fs::exists(path);
  }
};

}  // namespace

TEST_F(SurfaceConstructionGui, CopyAllAddsAllAndOffsetAddsItsGroup) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const fs::path patches = letterblock_patches();
  ASSERT_FALSE(patches.empty());
  Program run(dir_, {"-i", patches.string()}, true, env());
  ASSERT_TRUE(open_with_units(run, kProduct)) << run.log();
  click_model_item(frame_.id, 115);
  wait_quiet(run.pid());

  ASSERT_TRUE(menu_path(run.pid(), {"Surface", "Copy All"})) << "Copy All is missing or greyed\n" << run.log();
  wait_quiet(run.pid());
  shot("1-copied");

  // The letters' group again, then Offset...: the normals question Yes, the
  // dialog's distance 1 taken with OK.
  click_model_item(frame_.id, 115);
  wait_quiet(run.pid());
  ASSERT_TRUE(menu_path(run.pid(), {"Surface", "Reshape", "Offset..."})) << run.log();
  ASSERT_EQ(answer_boxes("2-offset", 20, kProduct).size(), 1u);
  const Window dlg = run.wait_window("Offset Surface");
  ASSERT_NE(dlg, 0u) << run.log();
  press(dlg, XK_Return);
  ASSERT_TRUE(wait_until([&] { return !viewable(dlg); })) << run.log();
  wait_quiet(run.pid());
  shot("3-offset");

  const fs::path saved = dir_ / "saved" / "letters.cvl";
  fs::create_directories(saved.parent_path());
  ASSERT_TRUE(save_as(run.pid(), saved)) << run.log();
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();

  // The letters, the offset's groups and "ALL" last.
  const std::vector<std::string> names = file_group_names(saved);
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names.back(), "ALL");
  EXPECT_EQ(std::count(names.begin(), names.end(), "ALL"), 1);
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& n) { return n.size() > 4 && n.substr(n.size() - 4) == ".off"; }),
            1)
      << "one offset group";
}

}  // namespace program_surface_construction_gui_test
