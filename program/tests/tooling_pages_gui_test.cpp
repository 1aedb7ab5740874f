// Faceted > Faceted Settings... of MorvelPro -i on LetterBlock opens on the
// Triangulate tab: its accuracy shows 0.1, and an accuracy typed there and
// taken with OK reaches the settings file at exit. Texts and entries are
// read where the window text module reports them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "program/tests/menu_steps.h"

namespace program_tooling_pages_gui_test {

using namespace gui_test;

namespace {

class ToolingPagesGui : public MenuSteps {};

}  // namespace

TEST_F(ToolingPagesGui, FacetedSettingsShowsTheTriangulateTab) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const char* data = std::getenv("RV_TEST_DATA");
  const fs::path model = fs::path(data ? data : "../shared/data") / "openscad" / "LetterBlock.stl";
  auto run = open_edition("-i", model, {"RV_WINDOW_TEXT_ENTRIES=1"});
  ASSERT_TRUE(run);
  ASSERT_TRUE(menu_path(run->pid(), {"Faceted", "Faceted Settings..."})) << run->log();
  const auto sheet = next_shown(run->pid(), [](const Shown& s) { return s.label("Max triangle size") != nullptr; });
  ASSERT_TRUE(sheet) << run->log();
  wait_quiet(run->pid());
  shot("1-triangulate-tab");
  for (const char* text : {"Triangulate", "Accuracy", "Orient triangles", "Size of gaps to fill",
                           "Triangulation settings", "Repair settings"})
    EXPECT_TRUE(sheet->label(text)) << text << "\n" << sheet->text();
  // The accuracy: the entry on the row of its label, showing 0.1 and free.
  const Label* label = sheet->label("Accuracy");
  ASSERT_NE(label, nullptr);
  const Label* accuracy = nullptr;
  for (const Label& l : sheet->entries)
    if (l.x > label->x && l.y <= label->y + label->h / 2 && l.y + l.h >= label->y + label->h / 2) accuracy = &l;
  ASSERT_NE(accuracy, nullptr) << sheet->text();
  EXPECT_EQ(accuracy->text, "0.1");
  EXPECT_FALSE(accuracy->greyed);
  click_label(sheet->id, *accuracy);
  type_key(XK_a, ControlMask);
  type_text(sheet->id, "0.25");
  shot("2-accuracy-0.25");
  const Label* ok = sheet->label("OK", true);
  ASSERT_NE(ok, nullptr);
  click_label(sheet->id, *ok);
  EXPECT_TRUE(g_x->wait_gone(sheet->id, 30)) << run->log();
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
  const std::string settings = read_text(run->config_home() / "Tarvolund" / "settingsMV80.rvp");
  EXPECT_NE(settings.find("STG_MARRANT_TRITOL 0.25\n"), std::string::npos) << settings.substr(0, 400);
}

}  // namespace program_tooling_pages_gui_test
