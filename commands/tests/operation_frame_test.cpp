#include "commands/operation_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/language.h"
#include "app/macros.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "model/operation_values.h"
#include "model/selection.h"
#include "select/selection_mode.h"
#include "view/display_values.h"

namespace commands_operation_frame_test {

namespace {

std::vector<std::string> g_ok;
std::vector<std::string> g_questions;
std::string g_status;
int g_answer = 1;

class Frame : public ::testing::Test {
 protected:
  void SetUp() override {
    ShellServices s = shell_services_headless();
    s.msg_box_ok = [](const char* t) {
      g_ok.emplace_back(t);
      return 1;
    };
    s.msg_box_ok_cancel = [](const char* t) {
      g_questions.emplace_back(t);
      return g_answer;
    };
    s.set_status_text = [](const char* t) {
      g_status = t;
      return 1;
    };
    shell_services_install(s);
    install_language_services();
    operation_frame_reset();
    document_services_reset();
    selection_mode_reset();
    operation_values_reset();
    g_ok.clear();
    g_questions.clear();
    g_status.clear();
    g_answer = 1;
  }
  void TearDown() override {
    SetOperationStatus(0, nullptr);
    selection_clear();
    model_list_free();
    macro_state_reset();
    document_services_reset();
    display_values_reset();
    shell_services_reset();
  }
};

TEST_F(Frame, UpdateRulesWithoutAModelAndWhileBusy) {
  struct Case {
    UpdateRule rule;
    bool no_model, loaded, busy;
  };
  const Case cases[] = {
      {UpdateRule::kCommon, false, true, false},
      {UpdateRule::kCommonSingle, false, true, false},
      {UpdateRule::kCommonNotRecording, false, true, false},
      {UpdateRule::kCommonSingleNotRecording, false, true, false},
      {UpdateRule::kIdle, true, true, false},
      {UpdateRule::kAlways, true, true, true},
      {UpdateRule::kNone, true, true, true},
  };
  ModelNode node;
  for (const Case& c : cases) {
    current_node = nullptr;
    EXPECT_EQ(update_rule_enabled(c.rule), c.no_model) << static_cast<int>(c.rule);
    current_node = &node;
    EXPECT_EQ(update_rule_enabled(c.rule), c.loaded) << static_cast<int>(c.rule);
    SetOperationStatus(kOperationBusy, "Sorry");
    EXPECT_EQ(update_rule_enabled(c.rule), c.busy) << static_cast<int>(c.rule);
    SetOperationStatus(0, nullptr);
  }
  macro_recording = 1;
  EXPECT_TRUE(update_rule_enabled(UpdateRule::kCommon));
  EXPECT_FALSE(update_rule_enabled(UpdateRule::kCommonNotRecording));
  current_node = nullptr;
}

int g_pick_result = 0;  // 1 accept, 2 cancel
int g_loop_status = -1;
void pick_loop() {
  g_loop_status = GetOperationStatus();
  if (g_pick_result == 1) operation_frame().pick_accepted = 1;
  if (g_pick_result == 2) operation_frame().pick_cancelled = 1;
}

TEST_F(Frame, TargetPickBeforeCommands) {
  document_services().run_pick_loop = pick_loop;
  operation_values().repair.select_command_target = 1;
  EXPECT_EQ(CommandNeedsTarget(ID_REPAIR), 1);
  EXPECT_EQ(CommandNeedsTarget(ID_FILE_OPEN), 0);
  EXPECT_EQ(CommandNeedsTarget(ID_EDIT_UNDO), 0);
  EXPECT_EQ(command_pick_levels(ID_REPAIR), kCommandLevelShell);
  EXPECT_EQ(command_pick_levels(ID_FILL_GAP), kCommandLevelGap);
  EXPECT_EQ(command_selection_levels(ID_TRANS_SCALE_INCHTOMM), kCommandLevelRoot);

  g_pick_result = 2;
  EXPECT_EQ(command_target_check(ID_REPAIR), 0);
  EXPECT_EQ(g_status, "Canceled");
  EXPECT_EQ(g_loop_status, kOperationBusy);
  EXPECT_EQ(GetOperationStatus(), 0);
  EXPECT_EQ(get_selection_mode(), SELECTION_MODE_SHELL);

  g_pick_result = 1;
  EXPECT_EQ(command_target_check(ID_REPAIR), 1);
  EXPECT_EQ(g_status, "Execute command");
  EXPECT_EQ(operation_frame().pick_active, 0);

  // Exempt commands run at once, without a pick.
  g_status.clear();
  g_pick_result = 2;
  EXPECT_EQ(command_target_check(ID_FILE_OPEN), 1);
  EXPECT_EQ(command_target_check(ID_EDIT_UNDO), 1);
  EXPECT_EQ(g_status, "");
  // With the option off nothing needs a pick.
  operation_values().repair.select_command_target = 0;
  EXPECT_EQ(command_target_check(ID_REPAIR), 1);
}

TEST_F(Frame, SettingsPagesFollowTheirFlags) {
  static int sheets = 0;
  sheets = 0;
  document_services().run_settings_sheet = [](int) {
    ++sheets;
    return 0;
  };
  EXPECT_EQ(ShowOperationSettings(5, 2), 0);
  EXPECT_EQ(sheets, 1);
  EXPECT_EQ(operation_frame().settings_accepted, 0);
  operation_frame().show_before[5][2] = 0;
  EXPECT_EQ(ShowOperationSettings(5, 2), 1);
  EXPECT_EQ(sheets, 1);
  // Played macro without Ask parameters: skipped whatever the flag.
  operation_frame().show_before[5][2] = 1;
  macro_playing = 1;
  EXPECT_EQ(ShowOperationSettings(5, 2), 1);
  macro_ask_params = 1;
  EXPECT_EQ(ShowOperationSettings(5, 2), 0);
  EXPECT_EQ(sheets, 2);
  // No sheet installed: a sheet without pages answers OK.
  document_services().run_settings_sheet = nullptr;
  EXPECT_EQ(ShowOperationSettings(5, 2), 1);
  EXPECT_EQ(operation_frame().latest_sheet, 5);
  EXPECT_EQ(operation_frame().latest_page, 2);
}

TEST_F(Frame, CancelledSheetRestoresTheDisplay) {
  static const char* reason = nullptr;
  document_services().redraw_all_views = [](const char* r) { reason = r; };
  document_services().run_settings_sheet = [](int) {
    display_values().model_shaded = 0;
    display_values().show_gaps = 0;
    return 0;
  };
  EXPECT_EQ(RunSettingsSheetCommand(5, "OnEditSoPreferences Cancel"), 0);
  EXPECT_EQ(display_values().model_shaded, 1);
  EXPECT_EQ(display_values().show_gaps, 1);
  EXPECT_STREQ(reason, "OnEditSoPreferences Cancel");
  document_services().run_settings_sheet = [](int) {
    display_values().model_shaded = 0;
    return 1;
  };
  EXPECT_EQ(RunSettingsSheetCommand(5, "x"), 1);
  EXPECT_EQ(display_values().model_shaded, 0);
  EXPECT_EQ(operation_frame().settings_accepted, 1);
}

TEST(GroupLabel, CutAtCharacterBoundary) {
  const std::string name(300, 'x');
  EXPECT_EQ(group_label(3, name.c_str()).size(), 255u);
  EXPECT_EQ(group_label(2, ""), "2. NONAME");
  std::string umlauts;
  for (int i = 0; i < 200; ++i) umlauts += "\xc3\xa4";
  const std::string label = group_label(12, umlauts.c_str());
  EXPECT_EQ(label.size(), 254u);  // "12. " and 125 characters
}

}  // namespace

}  // namespace commands_operation_frame_test
