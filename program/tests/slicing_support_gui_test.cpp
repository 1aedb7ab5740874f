// Support and bounding-surface commands as a user reaches them, on an Xvfb
// of the test's own. MorvelPro -r on LetterBlock.stl's triangles written as
// flat patches (vdabench --write --stl-surfaces): the first patch picked in
// the Model Tree, Render > Bounding surface > Define with a name: the note on
// the missing textures comes, the patch's tree item grows by " (bnd)"; a
// second Define leaves its label as it is. MorvelPro -d on LetterBlock.stl:
// Print Preparation > Supports > Volume Support..., its questions answered,
// a click on the model seen from below places a column: the view changes
// and Edit offers "Undo Volume Support". Menus are clicked where the window
// text module reports them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

namespace program_slicing_support_gui_test {

using namespace gui_test;

namespace {

constexpr const char* kProduct = "Tarvolund";
constexpr const char* kNoTextures = "Note: No textures defined for the bounding surface.";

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
  const fs::path patches = letterblock_patches();
  ASSERT_FALSE(patches.empty());
  std::unique_ptr<Program> started = open_edition("-r", patches);
  ASSERT_TRUE(started) << "the program did not open the patches";
  Program& run = *started;
  ASSERT_TRUE(frame_.label("Render"));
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

// The view's part of the screen: right of the Model Tree, above the status bar.
std::vector<Rgb> view_pixels(const Shot& s) {
  std::vector<Rgb> out;
  for (int y = 250; y < 750; y += 2)
    for (int x = 500; x < 1100; x += 2) out.push_back(s.at(x, y));
  return out;
}

int differing(const std::vector<Rgb>& a, const std::vector<Rgb>& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] == b[i] ? 0 : 1;
  return n;
}

TEST_F(SlicingSupportGui, VolumeSupportPlacesAColumnUnderThePickedPoint) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const fs::path block = dir_ / "LetterBlock.stl";
  fs::copy_file(std::string(RV_SOURCE_DIR) + "/../shared/data/openscad/LetterBlock.stl", block);
  std::unique_ptr<Program> started = open_edition("-d", block);
  ASSERT_TRUE(started) << "the program did not open the model";
  Program& run = *started;
  click_tree_row(0);
  wait_quiet(run.pid());
  ASSERT_TRUE(menu_path(run.pid(), {"Print Preparation", "Supports", "Volume Support..."})) << run.log();
  // The questions and notes before the pick (orientation, the draft check,
  // the page): Yes or OK.
  std::vector<std::string> asked;
  for (int i = 0; i < 6; ++i) {
    const auto shown = next_shown(run.pid(), [](const Shown& s) {
      return !s.label("Print Preparation") && (s.has_button("OK") || s.has_button("Yes"));
    });
    if (!shown) break;
    asked.push_back(shown->title + ": " + shown->text());
    const Label* b = shown->label(shown->has_button("Yes") ? "Yes" : "OK", true);
    ASSERT_TRUE(b != nullptr);
    click_label(shown->id, *b);
    wait_quiet(run.pid());
  }
  const std::vector<Rgb> before = view_pixels(screen("1-before-pick"));
  // The pick: the middle of the model, seen from below.
  int fx = 0, fy = 0, fw = 0, fh = 0;
  ASSERT_TRUE(g_x->geometry(frame_.id, fx, fy, fw, fh));
  click_at(fx + 780, fy + 500);
  wait_quiet(run.pid());
  for (int i = 0; i < 3; ++i) {
    const auto box = next_shown(run.pid(), [](const Shown& s) { return !s.label("Print Preparation") && s.has_button("OK"); });
    if (!box) break;
    asked.push_back(box->title + ": " + box->text());
    click_label(box->id, *box->label("OK", true));
    wait_quiet(run.pid());
  }
  const std::vector<Rgb> after = view_pixels(screen("2-placed"));
  EXPECT_GT(differing(after, before), 200) << ::testing::PrintToString(asked) << run.log();
  // The step is in the undo history.
  click_label(frame_.id, *frame_.label("Edit"));
  const auto menu = next_shown(run.pid(), [](const Shown& s) { return s.title.empty() && s.label("Cut"); });
  shot("3-edit-menu");
  type_key(XK_Escape);
  ASSERT_TRUE(menu);
  EXPECT_TRUE(menu->label("Undo Volume Support") != nullptr) << ::testing::PrintToString(asked);
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_slicing_support_gui_test
