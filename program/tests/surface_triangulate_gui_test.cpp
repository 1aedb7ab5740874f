// Faceted > Triangulate... as a user reaches it, MorvelPro -i on an Xvfb of
// the suite's own: LetterBlock.stl's triangles written as 64 flat patches
// (vdabench --write --stl-surfaces) are opened, their model picked in the
// Model Tree, and OK on the Triangulate page adds a triangle model beside
// them, which Edit > Undo Triangulate takes back. Menus are clicked where the
// window text module reports their items.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

extern char** environ;

namespace program_surface_triangulate_gui_test {

using namespace gui_test;

namespace {

constexpr const char* kProduct = "Tarvolund Marrant Veltra";
// The Model Tree's rows, below the frame's top.
constexpr int kTreeTop = 60;
constexpr int kTreeBottom = 260;

// Runs a program of the build to the end; true when it ended with 0.
bool run_to_end(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class SurfaceTriangulateGui : public MenuSteps {
 protected:
  // Rows of the Model Tree (runs of pixel lines with ink).
  int tree_rows(pid_t pid, const std::string& step) {
    wait_quiet(pid);
    const Shot s = screen(step);
    int fx = 0, fy = 0, fw = 0, fh = 0;
    if (!g_x->geometry(frame_.id, fx, fy, fw, fh)) return -1;
    int rows = 0;
    bool in_row = false;
    for (int y = fy + kTreeTop; y < fy + kTreeBottom; ++y) {
      bool ink = false;
      for (int x = fx + 60; x < fx + 180 && !ink; ++x) ink = !(s.at(x, y) == Rgb{255, 255, 255});
      if (ink && !in_row) ++rows;
      in_row = ink;
    }
    return rows;
  }
};

}  // namespace

TEST_F(SurfaceTriangulateGui, TriangulateAddsATriangleModelOfThePatches) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const fs::path patches = dir_ / "letters.vda";
  const std::string stl = std::string(RV_SOURCE_DIR) + "/../shared/data/openscad/LetterBlock.stl";
  ASSERT_TRUE(run_to_end({RV_VDABENCH, "--write", patches.string(), "--stl-surfaces", stl}));
  Program run(dir_, {"-i", patches.string()}, true, env());
  const Window units = run.wait_window("Choose units for part");
  ASSERT_NE(units, 0u) << run.log();
  ASSERT_TRUE(answer(units));
  ASSERT_TRUE(start(run, kProduct, "Faceted")) << run.log();
  wait_quiet(run.pid());
  click_model_item(frame_.id, 115);
  const int rows_before = tree_rows(run.pid(), "0-opened");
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
  EXPECT_EQ(tree_rows(run.pid(), "2-triangulated"), rows_before + 1) << run.log();

  ASSERT_TRUE(menu_path(run.pid(), {"Edit", "Undo Triangulate"})) << run.log();
  EXPECT_EQ(tree_rows(run.pid(), "3-undone"), rows_before) << run.log();
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_surface_triangulate_gui_test
