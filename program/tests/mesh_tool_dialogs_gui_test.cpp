// The mesh tool and unit dialogs as a user of the second edition meets them
// on LetterBlock.stl: Modify Faceted > Reduce... asks "Edge Reduce" first
// (Cancel reduces nothing, OK with "Maximum number of triangles" reduces and
// keeps method 1 in the settings), Edit > Polygon Selection... asks the
// "Selection options" and then takes a polygon drawn round the model, and
// Transform > Scale > Convert Unit... turns millimeters into centimeters.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

namespace program_mesh_tool_dialogs_gui_test {

using namespace gui_test;

namespace {

// The second edition's message boxes carry its product name.
constexpr const char* kProduct = "Tarvolund Caldra Veltra";

bool is_message(const window_text::Shown& s) { return s.title == kProduct && s.has_button("OK"); }

class MeshToolDialogsGui : public MenuSteps {
 protected:
  // The message boxes as they come, each answered OK; their texts.
  std::vector<std::string> answer_messages(pid_t pid, int at_most) {
    std::vector<std::string> seen;
    for (int i = 0; i < at_most; ++i) {
      const auto box = next_shown(pid, is_message);
      if (!box) break;
      seen.push_back(box->text());
      click_label(box->id, *box->label("OK", true));
      wait_quiet(pid);
    }
    return seen;
  }
  // The texts of the settings files the run wrote.
  static std::string settings_text(Program& run) {
    std::string all;
    const fs::path dir = run.config_home() / "Tarvolund";
    if (!fs::exists(dir)) return all;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".rvp") {
        std::ifstream in(e.path());
        std::stringstream s;
        s << in.rdbuf();
        all += s.str();
      }
    return all;
  }
  // The dialog of the title after the command's questions (Yes to each).
  std::optional<Shown> reduce_dialog(pid_t pid) {
    if (!menu_path(pid, {"Modify Faceted", "Reduce..."})) return std::nullopt;
    return through_boxes(pid, "Edge Reduce", "Yes");
  }
  static bool shows_field(const Shown& s, const std::string& text) {
    for (const Label& l : s.entries)
      if (l.text == text) return true;
    return false;
  }
  bool press_button(const Shown& s, const std::string& text) {
    const Label* b = s.label(text, true);
    if (!b) return false;
    click_label(s.id, *b);
    return wait_until([&] { return !viewable(s.id); });
  }
};

}  // namespace

TEST_F(MeshToolDialogsGui, ReduceAsksFirstPolygonSelectionTakesItsOptionsConvertUnitConverts) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  auto run = open_edition("-d", data("openscad/LetterBlock.stl"), {"RV_WINDOW_TEXT_ENTRIES=1"});
  ASSERT_TRUE(run) << "the main window did not come";
  const pid_t pid = run->pid();
  click_tree_row(0);
  wait_quiet(pid);

  // Reduce...: the dialog first; Cancel ends the command without a report.
  auto reduce = reduce_dialog(pid);
  ASSERT_TRUE(reduce) << run->log();
  wait_quiet(pid);
  shot("0-edge-reduce");
  EXPECT_TRUE(reduce->label("Maximum number of triangles"));
  ASSERT_TRUE(press_button(*reduce, "Cancel"));
  wait_quiet(pid);
  EXPECT_TRUE(answer_messages(pid, 2).empty()) << "Cancel reduced";

  // Again with the triangle count as the method: the reduction's report.
  reduce = reduce_dialog(pid);
  ASSERT_TRUE(reduce) << run->log();
  wait_quiet(pid);
  const Label* method = reduce->label("Maximum number of triangles");
  ASSERT_TRUE(method);
  click_label(reduce->id, *method);
  wait_quiet(pid);
  shot("1-triangle-count");
  ASSERT_TRUE(press_button(*reduce, "OK"));
  wait_quiet(pid);
  std::optional<Shown> report;
  for (int i = 0; i < 5 && !report; ++i)
    report = next_shown(pid, [](const Shown& s) { return is_message(s) && s.text().find("Reduction") != std::string::npos; });
  ASSERT_TRUE(report) << run->log();
  shot("2-reduced");
  ASSERT_TRUE(press_button(*report, "OK"));
  wait_quiet(pid);

  // Convert Unit... on the ROOT: millimeter to centimeter (the list's fourth
  // line); the next opening shows the new unit.
  click_tree_row(-1);
  wait_quiet(pid);
  ASSERT_TRUE(menu_path(pid, {"Transform", "Scale", "Convert Unit..."})) << run->log();
  auto convert = shown_titled(pid, "Convert unit");
  ASSERT_TRUE(convert) << run->log();
  wait_quiet(pid);
  EXPECT_TRUE(shows_field(*convert, "millimeter"));
  const Label* group = convert->label("New unit");
  ASSERT_TRUE(group);
  int cx = 0, cy = 0, cw = 0, ch = 0;
  ASSERT_TRUE(g_x->geometry(convert->id, cx, cy, cw, ch));
  click_at(cx + group->x + 40, cy + group->y + group->h + 14);
  wait_quiet(pid);
  for (int i = 0; i < 3; ++i) type_key(XK_Down);
  wait_quiet(pid);
  shot("3-centimeter");
  ASSERT_TRUE(press_button(*convert, "OK"));
  wait_quiet(pid);
  answer_messages(pid, 2);
  ASSERT_TRUE(menu_path(pid, {"Transform", "Scale", "Convert Unit..."})) << run->log();
  convert = shown_titled(pid, "Convert unit");
  ASSERT_TRUE(convert) << run->log();
  wait_quiet(pid);
  shot("4-converted");
  EXPECT_TRUE(shows_field(*convert, "centimeter"));
  press_button(*convert, "Cancel");
  wait_quiet(pid);

  // Polygon Selection...: the options, then a polygon round the view.
  ASSERT_TRUE(menu_path(pid, {"Edit", "Polygon Selection..."})) << run->log();
  const auto options = shown_titled(pid, "Selection options");
  ASSERT_TRUE(options) << run->log();
  wait_quiet(pid);
  shot("5-selection-options");
  EXPECT_TRUE(options->label("Completely inside"));
  // Hidden: not laid out.
  for (const char* hidden : {"Use four views", "Remove objects from selection"}) {
    const Label* l = options->label(hidden);
    EXPECT_TRUE(!l || l->w <= 1) << hidden;
  }
  ASSERT_TRUE(press_button(*options, "OK"));
  wait_quiet(pid);
  int fx = 0, fy = 0, fw = 0, fh = 0;
  ASSERT_TRUE(g_x->geometry(frame_.id, fx, fy, fw, fh));
  const int x0 = fx + 270, x1 = fx + fw - 30, y0 = fy + 70, y1 = fy + fh - 40;
  for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
    click_at(x, y);
    wait_quiet(pid);
  }
  shot("6-polygon");
  click_at((x0 + x1) / 2, (y0 + y1) / 2, Button3);
  wait_quiet(pid);
  for (const std::string& box : answer_messages(pid, 2))
    EXPECT_EQ(box.find("No objects found"), std::string::npos) << box;
  // The model's row alone in the tree's highlight, the ROOT's row no more.
  const Shot selected = screen("7-selected");
  auto highlit = [&](int x, int row) {
    const Rgb c = selected.at(fx + x, fy + 107 + 23 * row);
    return c.b > 150 && c.r < 120;
  };
  EXPECT_TRUE(highlit(100, 0));
  EXPECT_FALSE(highlit(58, -1)) << "inside the label \"All\"";

  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
  EXPECT_NE(settings_text(*run).find("STG_RED_METHOD 1"), std::string::npos);
}

}  // namespace program_mesh_tool_dialogs_gui_test
