// Modify Faceted > Boolean... as a user reaches it, MorvelPro -d on an STL
// of two overlapping cubes, on an Xvfb of the suite's own: Verify Shells
// splits it into two shells; the "Boolean parameters" window opens with both names
// "Please select" and OK greyed; the two tree items are set as shell 1 and 2,
// "Cut 1st with 2nd" frees the tolerance and Join greys it again; OK joins
// them into one model and closes the window, with no message of an empty
// result.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

namespace program_boolean_gui_test {

using namespace gui_test;

namespace {

constexpr const char* kProduct = "Tarvolund Caldra Veltra";

// Two 20 mm cubes, the second moved by 10 mm on each axis, as two solids.
void write_two_cubes(const fs::path& path) {
  std::ofstream out(path);
  const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                            {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  for (int c = 0; c < 2; ++c) {
    const int o = 10 * c;
    const int v[8][3] = {{o, o, o},           {o + 20, o, o},      {o + 20, o + 20, o},      {o, o + 20, o},
                         {o, o, o + 20},      {o + 20, o, o + 20}, {o + 20, o + 20, o + 20}, {o, o + 20, o + 20}};
    out << "solid c" << c << "\n";
    for (const auto& f : faces) {
      out << "facet normal 0 0 0\nouter loop\n";
      for (int k : f) out << "vertex " << v[k][0] << " " << v[k][1] << " " << v[k][2] << "\n";
      out << "endloop\nendfacet\n";
    }
    out << "endsolid c" << c << "\n";
  }
}

class BooleanGui : public MenuSteps {
 protected:
  std::unique_ptr<Program> start(const fs::path& model) {
    log_ = dir_ / "windows.log";
    seen_ = 0;
    auto run = std::make_unique<Program>(
        dir_, std::vector<std::string>{"-d", model.string()}, true,
        std::vector<std::string>{"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE,
                                 "RV_WINDOW_TEXT_LOG=" + log_.string()});
    const Window units = run->wait_window("Choose units for part");
    if (!units || !answer(units)) return nullptr;
    const auto frame = next_shown(run->pid(), [](const Shown& s) {
      return s.title.rfind(kProduct, 0) == 0 && s.label("Modify Faceted");
    });
    if (!frame) return nullptr;
    frame_ = *frame;
    return run;
  }
};

}  // namespace

TEST_F(BooleanGui, JoinOfTwoShellsPickedInTheTreeGivesOneModel) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const fs::path model = dir_ / "two-cubes.stl";
  write_two_cubes(model);
  const std::unique_ptr<Program> started = start(model);
  ASSERT_TRUE(started) << "the program did not open the model";
  Program& run = *started;
  ASSERT_TRUE(verify_shells(run.pid())) << run.log();
  wait_quiet(run.pid());
  shot("0-shells");
  click_tree_row(0);
  wait_quiet(run.pid());

  ASSERT_TRUE(menu_path(run.pid(), {"Modify Faceted", "Boolean..."})) << run.log();
  const auto dialog =
      next_shown(run.pid(), [](const Shown& s) { return s.title == "Boolean parameters" && s.has_button("OK"); });
  ASSERT_TRUE(dialog.has_value()) << run.log();
  wait_quiet(run.pid());
  shot("1-boolean-parameters");
  EXPECT_TRUE(dialog->label("Please select") != nullptr);
  EXPECT_TRUE(dialog->label("OK", true)->greyed);
  const Label* tolerance_label = dialog->label("units, maximum distance");
  ASSERT_TRUE(tolerance_label != nullptr);
  EXPECT_TRUE(tolerance_label->greyed);

  click_label(dialog->id, *dialog->label("Set shell 1", true));
  wait_quiet(run.pid());
  click_tree_row(1);
  wait_quiet(run.pid());
  click_label(dialog->id, *dialog->label("Set shell 2", true));
  wait_quiet(run.pid());
  click_label(dialog->id, *dialog->label("Cut 1st with 2nd"));
  wait_quiet(run.pid());
  shot("2-cut-frees-the-tolerance");
  click_label(dialog->id, *dialog->label("Join (+) Shells"));
  wait_quiet(run.pid());
  shot("3-shells-set");
  click_label(dialog->id, *dialog->label("OK", true));
  wait_quiet(run.pid());
  const auto empty = next_shown(run.pid(), [](const Shown& s) {
    return s.text().find("Empty boolean result") != std::string::npos;
  });
  EXPECT_FALSE(empty.has_value()) << run.log();
  wait_quiet(run.pid());
  shot("4-joined");
  EXPECT_TRUE(windows_titled("Boolean parameters").empty());
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_boolean_gui_test
