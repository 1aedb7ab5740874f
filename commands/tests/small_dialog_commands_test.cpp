// Arrow Options, Circle Options and Define reinforcement through their menu
// items: disabled until their dialogs are installed, then what each hands
// its dialog and what OK and Cancel leave.
#include <gtest/gtest.h>

#include <wx/event.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/command_ids.h"
#include "app/fix_dialogs.h"
#include "app/frame_commands.h"
#include "app/small_dialog_hooks.h"
#include "app/undo_history.h"
#include "commands/command_handlers.h"
#include "commands/small_dialog_commands.h"
#include "commands/tests/command_file_test.h"
#include "commands/tests/menu_events.h"
#include "core/tree_edit.h"
#include "model/ops/support_ops.h"
#include "texture/marker_values.h"
#include "texture/texture_forms.h"
#include "view/interaction_state.h"

namespace commands_small_dialog_commands_test {

namespace fs = std::filesystem;

namespace {

FormOptionsSetup g_setup;
int g_shown = 0;
int g_answer = 1;

class SmallDialogCommands : public CommandFileTest {
 protected:
  SmallDialogCommands() : CommandFileTest("small_dialog_commands_test", {313}) {}
  void SetUp() override {
    CommandFileTest::SetUp();
    frame_services_reset();
    frame_services().has_active_view = [] { return true; };
    frame_services().set_command_selection_level = [](int) { return 1; };
    install_operation_commands(&handler_);
    small_dialog_hooks_reset();
    fix_dialog_hooks_reset();
    internal_support_values() = InternalSupportValues{};
    marker_values_reset();
    g_setup = FormOptionsSetup{};
    g_shown = 0;
    g_answer = 1;
  }
  void TearDown() override {
    small_dialog_hooks_reset();
    fix_dialog_hooks_reset();
    internal_support_values() = InternalSupportValues{};
    marker_values_reset();
    frame_services_reset();
    CommandFileTest::TearDown();
  }
  static fs::path data(const char* name) {
    const char* d = std::getenv("RV_TEST_DATA");
    return d ? fs::path(d) / name : fs::path();
  }
  wxEvtHandler handler_;
};

int form_dialog(const FormOptionsSetup& s) {
  g_setup = s;
  ++g_shown;
  if (g_answer && s.set_line_width) s.set_line_width(9);
  return g_answer;
}

}  // namespace

TEST_F(SmallDialogCommands, TheOptionsWaitForTheirDialog) {
  EXPECT_FALSE(menu_command_enabled(handler_, ID_TEXTURE_ARROWOPTIONS));
  EXPECT_FALSE(menu_command_enabled(handler_, ID_TEXTURE_CIRCLEOPTIONS));
  small_dialog_hooks().form_options = form_dialog;
  EXPECT_TRUE(menu_command_enabled(handler_, ID_TEXTURE_ARROWOPTIONS));
  EXPECT_TRUE(menu_command_enabled(handler_, ID_TEXTURE_CIRCLEOPTIONS));
}

TEST_F(SmallDialogCommands, ArrowOptionsOffersBothRowsWithTheirSettings) {
  small_dialog_hooks().form_options = form_dialog;
  ASSERT_TRUE(run_menu_command(handler_, ID_TEXTURE_ARROWOPTIONS));
  ASSERT_EQ(g_shown, 1);
  EXPECT_EQ(g_setup.caption, "Arrow options");
  ASSERT_NE(g_setup.get_line_width, nullptr);
  ASSERT_NE(g_setup.get_head_length, nullptr);
  EXPECT_EQ(g_setup.get_head_length(), 20);
  EXPECT_EQ(g_setup.line_width_setting, 1954);   // STG_PTX_ARROW_LINEWIDTH
  EXPECT_EQ(g_setup.head_length_setting, 1955);  // STG_PTX_ARROWHEAD_LENGTH
  EXPECT_EQ(get_arrow_line_width(), 9);
  EXPECT_EQ(get_circle_line_width(), 6);
}

TEST_F(SmallDialogCommands, CircleOptionsHasNoHeadRow) {
  small_dialog_hooks().form_options = form_dialog;
  ASSERT_TRUE(run_menu_command(handler_, ID_TEXTURE_CIRCLEOPTIONS));
  ASSERT_EQ(g_shown, 1);
  EXPECT_EQ(g_setup.caption, "Circle options");
  EXPECT_EQ(g_setup.set_head_length, nullptr);
  EXPECT_EQ(g_setup.head_length_setting, 0);
  EXPECT_EQ(g_setup.line_width_setting, 1953);  // STG_PTX_CIRCLE_LINEWIDTH
  EXPECT_EQ(get_circle_line_width(), 9);
  EXPECT_EQ(get_arrow_line_width(), 6);
}

TEST_F(SmallDialogCommands, DefineReinforcementCancelKeepsTheValuesAndRecordsNothing) {
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_TRUE(read_into_model(data("openscad/LetterBlock.stl"), 1));
  ASSERT_EQ(icktxt_groups().size(), 1u);
  rebuild(1, 0, icktxt_groups()[0], 1, 1);
  EXPECT_FALSE(menu_command_enabled(handler_, ID_INTERNAL_SUPPORT));
  fix_dialog_hooks().internal_support = [](double* z_move, int* mode, double*, double*) {
    EXPECT_DOUBLE_EQ(*z_move, -0.05);
    EXPECT_EQ(*mode, 1);
    *z_move = -2.0;
    *mode = 0;
    return g_answer;
  };
  ASSERT_TRUE(menu_command_enabled(handler_, ID_INTERNAL_SUPPORT));
  g_answer = 0;
  ASSERT_TRUE(run_menu_command(handler_, ID_INTERNAL_SUPPORT));
  EXPECT_DOUBLE_EQ(internal_support_values().z_move, -0.05);
  EXPECT_EQ(internal_support_values().copy_mode, 1);
  EXPECT_EQ(undo_history().count(), 0);

  // OK stores the values, records the step and starts the polygon; its end
  // without points adds nothing and leaves Curve edit.
  g_answer = 1;
  const int records = count_child_records(icktxt_groups()[0]);
  ASSERT_TRUE(run_menu_command(handler_, ID_INTERNAL_SUPPORT));
  EXPECT_DOUBLE_EQ(internal_support_values().z_move, -2.0);
  EXPECT_EQ(internal_support_values().copy_mode, 0);
  EXPECT_EQ(undo_history().count(), 1);
  EXPECT_EQ(get_view_state(), STATE_CURVE_EDIT);
  EXPECT_EQ(ReinforcementPolygonDone(0), 1);
  EXPECT_NE(get_view_state(), STATE_CURVE_EDIT);
  EXPECT_EQ(count_child_records(icktxt_groups()[0]), records);
}

}  // namespace commands_small_dialog_commands_test
