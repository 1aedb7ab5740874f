// Fix Model's error commands as a new user reaches them: a model with
// duplicate triangles opened, Verify Shells, Fix Model > Locate Errors shows
// the Locate Errors window at the first error, Delete Errors > All Error
// Triangles leaves it with gaps or nothing to locate.
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

namespace program_fix_model_errors_gui_test {

using namespace gui_test;

namespace {

class FixModelErrorsGui : public MenuSteps {
 protected:
  // The locator window's status label, as the module last reported it.
  std::string locator_text(Window locator) {
    std::string text;
    for (const Shown& s : window_text::read_log(log_))
      if (s.id == locator)
        for (const Label& l : s.labels)
          if (l.text.rfind("Error: ", 0) == 0 || l.text.rfind("No errors", 0) == 0 ||
              l.text.rfind("Not active", 0) == 0)
            text = l.text;
    return text;
  }
  // Pixels of the view's area that differ between two pictures.
  static int view_changes(const Shot& a, const Shot& b) {
    int n = 0;
    for (int y = 60; y < 950 && y < a.h && y < b.h; ++y)
      for (int x = 250; x < 940 && x < a.w && x < b.w; ++x) n += a.at(x, y) == b.at(x, y) ? 0 : 1;
    return n;
  }
};

}  // namespace

TEST_F(FixModelErrorsGui, LocateThenDeleteAllErrorTriangles) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  std::unique_ptr<Program> run = open_model(data("defects/example010-dups.stl"));
  ASSERT_TRUE(run);
  click_model_item(frame_.id, 115);
  wait_quiet(run->pid());

  ASSERT_TRUE(menu_path(run->pid(), {"Fix Model", "Verify Shells..."})) << run->log();
  if (const auto sheet = through_boxes(run->pid(), "In Command", "No"))
    click_label(sheet->id, *sheet->label("OK", true));
  wait_quiet(run->pid());
  const std::vector<std::string> report = answer_boxes(run->pid(), "No");
  ASSERT_FALSE(report.empty()) << run->log();
  EXPECT_NE(report[0].find("duplicate triangles"), std::string::npos) << report[0];
  shot("1-verified");

  ASSERT_TRUE(menu_path(run->pid(), {"Fix Model", "Locate Errors"})) << run->log();
  const auto locator = through_boxes(run->pid(), "Locate Errors", "OK");
  ASSERT_TRUE(locator) << run->log();
  wait_quiet(run->pid());
  shot("2-located");
  EXPECT_EQ(locator_text(locator->id).rfind("Error: 1/", 0), 0u) << locator_text(locator->id);
  // Next Error of the window: the second error, the view on it.
  const Shot before = g_x->settled_screenshot(10);
  click_label(locator->id, *locator->label("Next Error", true));
  wait_quiet(run->pid());
  shot("2-next");
  EXPECT_EQ(locator_text(locator->id).rfind("Error: 2/", 0), 0u) << locator_text(locator->id);
  EXPECT_GT(view_changes(before, g_x->settled_screenshot(10)), 10000);
  // Highlight: the located triangle outlined in yellow over the model.
  click_label(locator->id, *locator->label("Highlight"));
  wait_quiet(run->pid());
  shot("2-highlight");
  EXPECT_GT(count_in_view(g_x->settled_screenshot(10),
                          [](const Rgb& c) { return c.r > 200 && c.g > 200 && c.b < 80; }, 1),
            20);

  ASSERT_TRUE(menu_path(run->pid(), {"Fix Model", "Delete Errors", "All Error Triangles"})) << run->log();
  wait_quiet(run->pid());
  answer_boxes(run->pid(), "OK", 2);
  shot("3-deleted");
  const std::string after = locator_text(locator->id);
  EXPECT_TRUE(after == "No errors to locate." || after.find("Class: Gap") != std::string::npos) << after;
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

}  // namespace program_fix_model_errors_gui_test
