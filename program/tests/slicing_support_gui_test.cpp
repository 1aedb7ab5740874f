// Render > Bounding surface > Define as a user reaches it, MorvelPro -r on an
// Xvfb of the test's own: LetterBlock.stl's triangles written as flat
// patches (vdabench --write --stl-surfaces), the first patch picked in the
// Model Tree, Define with a name: the note on the missing textures comes,
// the patch's tree item grows by " (bnd)"; a second Define leaves its label
// as it is. Menus are clicked where the window text module reports them.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

extern char** environ;

namespace program_slicing_support_gui_test {

using namespace gui_test;

namespace {

constexpr const char* kProduct = "Tarvolund";
constexpr const char* kNoTextures = "Note: No textures defined for the bounding surface.";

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

// The Model Tree's selection colour.
bool selected(const Rgb& c) { return c.b > 180 && c.r < 100 && c.g > 90 && c.g < 170; }

class SlicingSupportGui : public MenuSteps {
 protected:
  // The width of the selected item's highlight on the row at y.
  int item_width(const std::string& step, int fx, int y) {
    const Shot s = g_x->settled_screenshot(10);
    EXPECT_TRUE(s.save_png(dir_ / (step + ".png")));
    int n = 0;
    for (int x = fx + 60; x < fx + 300; ++x) n += selected(s.at(x, y)) ? 1 : 0;
    return n;
  }
  // Define through the menu with the name typed; the boxes' texts.
  std::vector<std::string> define(pid_t pid, const std::string& name) {
    if (!menu_path(pid, {"Render", "Bounding surface", "Define"})) return {"no menu item"};
    const auto ask = next_shown(pid, [](const Shown& s) { return s.has_button("OK") && s.has_button("Cancel"); });
    if (!ask) return {"no name asked"};
    type_text(ask->id, name);
    press(ask->id, XK_Return);
    wait_quiet(pid);
    // The program's boxes carry the product's name as their title.
    std::vector<std::string> seen;
    const auto box = next_shown(pid, [](const Shown& s) {
      return s.title.rfind(kProduct, 0) == 0 && s.has_button("OK") && !s.label("Render");
    });
    if (!box) return seen;
    seen.push_back(box->text());
    if (const Label* ok = box->label("OK", true)) click_label(box->id, *ok);
    wait_quiet(pid);
    return seen;
  }
};

}  // namespace

TEST_F(SlicingSupportGui, DefineMarksThePatchOnceAsABoundingSurface) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const fs::path patches = dir_ / "letters.vda";
  const std::string stl = std::string(RV_SOURCE_DIR) + "/../shared/data/openscad/LetterBlock.stl";
  ASSERT_TRUE(run_to_end({RV_VDABENCH, "--write", patches.string(), "--stl-surfaces", stl}));
  log_ = dir_ / "windows.log";
  seen_ = 0;
  Program run(dir_, {"-r", patches.string()}, true,
              {"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE, "RV_WINDOW_TEXT_LOG=" + log_.string()});
  const Window units = run.wait_window("Choose units for part");
  ASSERT_NE(units, 0u) << run.log();
  ASSERT_TRUE(answer(units));
  const auto frame = next_shown(run.pid(), [](const Shown& s) {
    return s.title.rfind(kProduct, 0) == 0 && s.label("Render");
  });
  ASSERT_TRUE(frame) << run.log();
  frame_ = *frame;
  if (const Window mode = wait_titled("Choose the Operation Mode", 5)) press(mode, XK_Escape);
  int fx = 0, fy = 0, fw = 0, fh = 0;
  ASSERT_TRUE(g_x->geometry(frame_.id, fx, fy, fw, fh));
  wait_quiet(run.pid());
  shot("0-opened");
  // The model's item opened in the Model Tree, its first patch picked.
  click_at(fx + 31, fy + 135);
  wait_quiet(run.pid());
  click_at(fx + 120, fy + 158);
  wait_quiet(run.pid());
  const int plain = item_width("1-picked", fx, fy + 158);
  EXPECT_GT(plain, 20);

  EXPECT_EQ(define(run.pid(), "Carrier"), std::vector<std::string>{kNoTextures}) << run.log();
  const int marked = item_width("2-defined", fx, fy + 158);
  EXPECT_GT(marked, plain + 20) << "the label grew by \" (bnd)\"";

  EXPECT_EQ(define(run.pid(), "Carrier"), std::vector<std::string>{kNoTextures}) << run.log();
  const int again = item_width("3-defined-again", fx, fy + 158);
  EXPECT_NEAR(again, marked, 3) << "one \" (bnd)\"";
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_slicing_support_gui_test
