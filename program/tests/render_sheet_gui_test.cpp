// The render properties sheet as a new user reaches it, on an Xvfb of the
// test's own: MorvelPro -r opens LetterBlock.stl; Render > Define
// Materials... shows "Render properties" with its Materials and Lights tabs,
// Apply and Auto, and the swatch's sphere; Show draws the ray-traced
// preview (with POV-Ray installed); Save writes "default.mat" into the
// library folder; after Copy and OK the sheet opened again takes the list
// from the model, where "Copy1of_default" comes first (Save writes its file);
// Delete of the copy and Cancel leave it listed, so that Save writes its
// file again; Auto is kept by OK only. Buttons are clicked where the
// window text module reports them; list rows below their "Loaded" label.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "program/tests/menu_steps.h"

namespace program_render_sheet_gui_test {

using namespace gui_test;

namespace {

constexpr const char* kProduct = "Tarvolund";

std::string file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class RenderSheetGui : public MenuSteps {
 protected:
  bool open(std::unique_ptr<Program>& run, const std::string& model) {
    return open_rendering(run, model, kProduct);
  }
  // The program's own library folder; the files this test writes are
  // removed before and after.
  static fs::path library() { return fs::path(RV_PROGRAM).parent_path() / "materials"; }
  static void clean_library() {
    for (const char* f : {"default.mat", "Copy1of_default.mat"}) fs::remove(library() / f);
  }
  void SetUp() override {
    MenuSteps::SetUp();
    clean_library();
  }
  void TearDown() override {
    clean_library();
    MenuSteps::TearDown();
  }
  std::optional<Shown> open_sheet(pid_t pid) {
    if (!menu_path(pid, {"Render", "Define Materials..."})) return std::nullopt;
    return next_shown(pid, [](const Shown& s) { return s.title == "Render properties" && s.label("Apply"); });
  }
  // The labels' greyed flags are those of the sheet's opening; a button the
  // page enabled since is clicked with `enabled_since`.
  bool click_button(pid_t pid, const Shown& w, const std::string& text, bool enabled_since = false) {
    const Label* l = w.label(text, true);
    if (!l || (l->greyed && !enabled_since)) return false;
    click_label(w.id, *l);
    wait_quiet(pid);
    return true;
  }
  // Clicks row `row` of the Loaded list.
  void click_row(pid_t pid, const Shown& w, int row) {
    const Label* l = w.label("Loaded");
    ASSERT_TRUE(l);
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(g_x->geometry(w.id, x, y, width, height));
    click_at(x + l->x + 30, y + l->y + l->h + 14 + 23 * row);
    wait_quiet(pid);
  }
  // Grey levels drawn under a label ("Render mode": the swatch's shading,
  // "Raylune": the ray-traced preview).
  int swatch_shades(const Shown& w, const std::string& step, const char* label = "Render mode") {
    const Label* l = w.label(label);
    if (!l) return 0;
    int x = 0, y = 0, width = 0, height = 0;
    if (!g_x->geometry(w.id, x, y, width, height)) return 0;
    const Shot s = g_x->settled_screenshot(10);
    EXPECT_TRUE(s.save_png(dir_ / (step + ".png")));
    std::set<int> shades;
    for (int j = y + l->y + l->h + 4; j < y + l->y + l->h + 100; ++j)
      for (int i = x + l->x + 4; i < x + l->x + 100; ++i) shades.insert(s.at(i, j).r);
    return static_cast<int>(shades.size());
  }
};

}  // namespace

TEST_F(RenderSheetGui, MaterialsAreSavedCopiedIntoTheModelAndCancelKeepsADeletedOne) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  std::unique_ptr<Program> run;
  ASSERT_TRUE(open(run, data("openscad/LetterBlock.stl"))) << (run ? run->log() : "");
  auto sheet = open_sheet(run->pid());
  ASSERT_TRUE(sheet) << run->log();
  for (const char* label : {"Materials", "Lights"}) EXPECT_TRUE(sheet->label(label)) << label;
  for (const char* label : {"Apply", "Auto", "OK", "Cancel", "Save"}) EXPECT_TRUE(sheet->label(label, true)) << label;
  EXPECT_GT(swatch_shades(*sheet, "1-sheet"), 20);
  // Show draws the ray-traced preview where there was black.
  const int before = swatch_shades(*sheet, "1-preview-empty", "Raylune");
  if (have_povray()) {
    ASSERT_TRUE(click_button(run->pid(), *sheet, "Show", true));
    int after = 0;
    wait_until([&] {
      after = swatch_shades(*sheet, "1-preview", "Raylune");
      return after > 40;
    });
    EXPECT_GT(after, 40) << before;
  }

  ASSERT_TRUE(click_button(run->pid(), *sheet, "Save"));
  const std::string mat = file_bytes(library() / "default.mat");
  EXPECT_EQ(mat.rfind("RVMATERIAL 1.1\nNAME default\n", 0), 0u) << mat;

  ASSERT_TRUE(click_button(run->pid(), *sheet, "Copy"));
  shot("2-copied");
  ASSERT_TRUE(click_button(run->pid(), *sheet, "OK"));
  sheet = open_sheet(run->pid());
  ASSERT_TRUE(sheet) << run->log();
  click_row(run->pid(), *sheet, 0);
  ASSERT_TRUE(click_button(run->pid(), *sheet, "Save"));
  shot("3-reopened");
  EXPECT_NE(file_bytes(library() / "Copy1of_default.mat").find("\nNAME Copy1of_default\n"), std::string::npos);
  fs::remove(library() / "Copy1of_default.mat");

  // Delete of the copy, then Cancel: the copy is listed again.
  ASSERT_TRUE(click_button(run->pid(), *sheet, "Delete", true));
  shot("4-deleted");
  ASSERT_TRUE(click_button(run->pid(), *sheet, "Cancel"));
  sheet = open_sheet(run->pid());
  ASSERT_TRUE(sheet) << run->log();
  click_row(run->pid(), *sheet, 0);
  shot("5-after-cancel");
  // The library list shows default.mat; the copy's file is new, so no question.
  ASSERT_TRUE(click_button(run->pid(), *sheet, "Save"));
  EXPECT_TRUE(fs::exists(library() / "Copy1of_default.mat"));
  ASSERT_TRUE(click_button(run->pid(), *sheet, "Cancel"));

  // Auto kept by OK greys Apply at the next opening; unchecked and
  // cancelled, it stays kept.
  sheet = open_sheet(run->pid());
  ASSERT_TRUE(sheet) << run->log();
  EXPECT_FALSE(sheet->label("Apply", true)->greyed);
  ASSERT_TRUE(click_button(run->pid(), *sheet, "Auto"));
  ASSERT_TRUE(click_button(run->pid(), *sheet, "OK"));
  sheet = open_sheet(run->pid());
  ASSERT_TRUE(sheet) << run->log();
  EXPECT_TRUE(sheet->label("Apply", true)->greyed);
  ASSERT_TRUE(click_button(run->pid(), *sheet, "Auto"));
  shot("6-auto-off");
  ASSERT_TRUE(click_button(run->pid(), *sheet, "Cancel"));
  sheet = open_sheet(run->pid());
  ASSERT_TRUE(sheet) << run->log();
  EXPECT_TRUE(sheet->label("Apply", true)->greyed);
  ASSERT_TRUE(click_button(run->pid(), *sheet, "Cancel"));
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

}  // namespace program_render_sheet_gui_test
