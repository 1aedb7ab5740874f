// Text Input through its menu item: the values kept between runs, the
// placement picks, Cancel and the undo step.
#include "commands/text_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/undo_history.h"
#include "app/value_dialog_hooks.h"
#include "commands/operation_frame.h"
#include "commands/tests/document_command_fixture.h"
#include "commands/tests/menu_events.h"
#include "core/edition.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "model/ops/op_support.h"
#include "model/ops/tests/text_shell_fixture.h"
#include "model/ops/text_shells.h"
#include "surfaces/text_outlines.h"

namespace commands_text_commands_test {

namespace {

using namespace text_shell_fixture;

std::vector<std::string> g_status;
std::vector<TextInputValues> g_shown;
int g_answer = 1;
int g_picks = 0;
int g_pick_answer = 1;

int fake_dialog(TextInputValues* v) {
  g_shown.push_back(*v);
  if (!g_answer) return 0;
  v->family = "Fixture Sans";
  v->point_size = 100;
  v->size = 10.0f;
  v->height = 2.0f;
  v->text = "OI";
  v->curves = 1;
  v->surfaces = 1;
  v->triangles = 0;
  v->one_group = 1;
  v->show_position = 1;
  collect_two_glyphs();
  v->glyphs = 2;
  return 1;
}

class TextCommands : public DocumentCommandTest {
 protected:
  TextCommands() : DocumentCommandTest("text_commands_test", {}) {}
  ShellServices saved_;

  void SetUp() override {
    DocumentCommandTest::SetUp();
    g_edition.edition = 4;
    g_status.clear();
    g_shown.clear();
    g_answer = 1;
    g_picks = 0;
    g_pick_answer = 1;
    value_dialog_memory() = ValueDialogMemory{};
    value_dialog_hooks().text_input = fake_dialog;
    text_outlines_reset();
    text_shell_hooks_reset();
    text_shell_hooks().fit_surface = flat_fit;
    text_placement() = TextPlacement{};
    pick_hooks().pick_surface_point_normal = [](double p[3], double n[3]) {
      ++g_picks;
      for (int k = 0; k < 3; ++k) p[k] = n[k] = 0.0;
      p[0] = g_picks;
      n[2] = -1.0;
      return g_pick_answer;
    };
    saved_ = shell_services();
    shell_services().set_status_text = [](const char* t) {
      g_status.emplace_back(t);
      return 1;
    };
  }
  void TearDown() override {
    shell_services() = saved_;
    value_dialog_hooks().text_input = nullptr;
    pick_hooks().pick_surface_point_normal = nullptr;
    text_outlines_reset();
    text_shell_hooks_reset();
    text_placement() = TextPlacement{};
    DocumentCommandTest::TearDown();
  }
  void menu() { run_menu_command(handler_, ID_TRUETYPE_TEXT); }
  static int groups() { return model_buffer ? static_cast<int>(rec_children(model_buffer).size()) : 0; }
};

}  // namespace

// On an empty model nothing is visible: the text goes to the origin without
// a pick and without an undo step; a second run shows the first run's
// values but not "Show position on surface".
TEST_F(TextCommands, EmptyModelTextAtTheOriginAndTheValuesKept) {
  ASSERT_TRUE(menu_command_enabled(handler_, ID_TRUETYPE_TEXT));
  menu();
  EXPECT_EQ(g_picks, 0);
  EXPECT_EQ(groups(), 1);
  EXPECT_EQ(undo_name(), "");
  EXPECT_EQ(text_placement().place_on_surface, 0);
  ASSERT_FALSE(g_status.empty());
  EXPECT_EQ(g_status.back(), "Ready.");
  g_answer = 0;
  menu();
  ASSERT_EQ(g_shown.size(), 2u);
  const TextInputValues& second = g_shown[1];
  EXPECT_EQ(second.family, "Fixture Sans");
  EXPECT_EQ(second.point_size, 100);
  EXPECT_FLOAT_EQ(second.size, 10.0f);
  EXPECT_FLOAT_EQ(second.height, 2.0f);
  EXPECT_EQ(second.text, "OI");
  EXPECT_EQ(second.surfaces, 1);
  EXPECT_EQ(second.show_position, 0);
  EXPECT_EQ(second.full_set, 0);
}

// With a model shown the two picks place the text on the surface; a failed
// pick builds nothing; Cancel ends with "Ready." and changes nothing.
TEST_F(TextCommands, PicksPlaceTheTextAndAFailedPickOrCancelBuildsNothing) {
  menu();  // a first text: now something is shown
  ASSERT_EQ(groups(), 1);
  ASSERT_NE(current_node, nullptr);
  menu();
  EXPECT_EQ(g_picks, 2);
  EXPECT_EQ(groups(), 2);
  EXPECT_EQ(text_placement().place_on_surface, 1);
  EXPECT_EQ(undo_name(), "Text Input");
  g_picks = 0;
  g_pick_answer = 0;
  menu();
  EXPECT_EQ(g_picks, 1);
  EXPECT_EQ(groups(), 2);
  EXPECT_EQ(g_status.back(), "Point selection failed.");
  g_answer = 0;
  menu();
  EXPECT_EQ(groups(), 2);
  EXPECT_EQ(g_status.back(), "Ready.");
}

// Edition 2 and the full-product edition open with triangles in one group.
TEST_F(TextCommands, EditionTwoPresetsTrianglesInOneGroup) {
  g_answer = 0;
  for (int edition : {2, 4}) {
    g_edition.edition = edition;
    value_dialog_memory() = ValueDialogMemory{};
    menu();
    const TextInputValues& v = g_shown.back();
    EXPECT_EQ(v.triangles, edition == 2 ? 1 : 0) << edition;
    EXPECT_EQ(v.curves, edition == 2 ? 0 : 1) << edition;
    EXPECT_EQ(v.one_group, edition == 2 ? 1 : 0) << edition;
  }
}

}  // namespace commands_text_commands_test
