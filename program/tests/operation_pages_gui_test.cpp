// Faceted > Faceted Settings... as a new user of MorvelPro -i meets it with
// LetterBlock picked in the Model Tree: the sheet has the Reduce STL, Refine
// STL, Hollow, Separate, Extrude Gap, Offset STL and Split STL tabs, the
// Offset STL and Hollow pages show the block's size and propose a hundredth
// and a twentieth of its largest extent, and Cancel closes the sheet. Texts are read where the window text module reports them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

namespace program_operation_pages_gui_test {

using namespace gui_test;

namespace {

class OperationPagesGui : public MenuSteps {
 protected:
  std::vector<std::string> env() {
    log_ = dir_ / "windows.log";
    seen_ = 0;
    return {"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE,
            "RV_WINDOW_TEXT_LOG=" + log_.string(), "RV_WINDOW_TEXT_ENTRIES=1"};
  }
};

bool has_entry(const window_text::Shown& s, const std::string& text) {
  for (const window_text::Label& l : s.entries)
    if (l.text == text) return true;
  return false;
}

}  // namespace

TEST_F(OperationPagesGui, FacetedSettingsShowsTheOperationPagesAndTheSize) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const char* data = std::getenv("RV_TEST_DATA");
  const fs::path model = fs::path(data ? data : "../shared/data") / "openscad" / "LetterBlock.stl";
  Program run(dir_, {"-i", model.string()}, true, env());
  const auto frame = next_shown(run.pid(), [](const Shown& s) {
    return s.title.rfind("Tarvolund", 0) == 0 && s.label("Faceted");
  });
  ASSERT_TRUE(frame) << run.log();
  frame_ = *frame;
  const auto units = next_shown(run.pid(), [](const Shown& s) { return s.label("Extents of the part") != nullptr; });
  ASSERT_TRUE(units) << run.log();
  press(units->id, XK_Return);
  wait_quiet(run.pid());
  click_model_item(frame_.id, 110);
  wait_quiet(run.pid());
  ASSERT_TRUE(menu_path(run.pid(), {"Faceted", "Faceted Settings..."})) << run.log();
  const auto sheet = next_shown(run.pid(), [](const window_text::Shown& s) { return s.label("Offset STL") != nullptr; });
  ASSERT_TRUE(sheet) << run.log();
  wait_quiet(run.pid());
  shot("1-faceted-settings");
  for (const char* tab :
       {"Reduce STL", "Refine STL", "Hollow", "Separate", "Extrude Gap", "Offset STL", "Split STL"})
    EXPECT_TRUE(sheet->label(tab)) << tab << "\n" << sheet->text();
  EXPECT_TRUE(has_entry(*sheet, "Extents:   X: 30.0000 mm   Y: 30.0000 mm   Z: 15.0000 mm"))
      << sheet->text();
  EXPECT_TRUE(has_entry(*sheet, "0.3")) << "the proposed offset thickness";
  EXPECT_TRUE(has_entry(*sheet, "1.5")) << "the proposed hollow wall thickness";
  press(sheet->id, XK_Escape);
  wait_quiet(run.pid());
  EXPECT_TRUE(g_x->gone_or_quiet(sheet->id));
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_operation_pages_gui_test
