// The settings commands on the toolkit's events: each menu command runs the
// sheet of its preference group through the operation frame's sheet hook,
// as a whole group (not in command); Cancel redraws with the command's reason.
#include <gtest/gtest.h>

#include <wx/event.h>

#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/macros.h"
#include "app/menus.h"
#include "commands/command_handlers.h"
#include "commands/operation_frame.h"
#include "commands/tests/menu_events.h"
#include "core/shell.h"
#include "view/display_values.h"

namespace commands_settings_commands_test {

namespace {

struct Opened {
  int kind;
  int in_command_page;
};
std::vector<Opened> g_opened;
int g_answer = 1;
std::string g_reason;

class SettingsCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    shell_services_install(shell_services_headless());
    operation_frame_reset();
    document_services_reset();
    g_opened.clear();
    g_answer = 1;
    g_reason.clear();
    install_operation_commands(&handler_);
    document_services().run_settings_sheet = [](int kind) {
      g_opened.push_back({kind, operation_frame().in_command_page});
      return g_answer;
    };
    document_services().redraw_all_views = [](const char* r) { g_reason = r; };
  }
  void TearDown() override {
    macro_state_reset();
    document_services_reset();
    display_values_reset();
    shell_services_reset();
  }
  bool Menu(int command) {
    return run_menu_command(handler_, command);
  }
  bool Enabled(int command) {
    return menu_command_enabled(handler_, command);
  }
  wxEvtHandler handler_;
};

struct Row {
  int command;
  int group;
  const char* cancel_reason;
};

const Row kRows[] = {
    {ID_SUPPORTS_SETTINGS, 3, "OnSupportsSettings Cancel"},
    {ID_RP_SETTINGS, 4, "OnRpSettings Cancel"},
    {ID_EDIT_SO_PREFERENCES, 5, "OnEditSoPreferences Cancel"},
    {ID_EDIT_MO_PREFERENCES, 6, "OnEditMoPreferences Cancel"},
    {ID_MOLD_SETTINGS, 7, "OnRpSettings Cancel"},
    {ID_EDIT_FA_PREFERENCES, 8, "OnEditFaPreferences Cancel"},
    {ID_EDIT_CONNECT_PREFERENCES, 9, "OnEditConnectPreferences Cancel"},
    {ID_REFINE_PREFERENCES, 10, "OnRefinePreferences Cancel"},
    {ID_FIXMODEL_PREFERENCES, 11, "OnFixModelPreferences Cancel"},
    {ID_PRINTPREP_PREFERENCES, 12, "OnPrintPrepPreferences Cancel"},
};

TEST_F(SettingsCommands, EachCommandOpensItsWholeGroup) {
  for (const Row& r : kRows) {
    g_opened.clear();
    operation_frame().settings_accepted = 0;
    ASSERT_TRUE(Menu(r.command)) << r.command;
    ASSERT_EQ(g_opened.size(), 1u) << r.command;
    EXPECT_EQ(g_opened[0].kind, r.group) << r.command;
    EXPECT_EQ(g_opened[0].in_command_page, -1) << r.command;
    EXPECT_EQ(operation_frame().settings_accepted, 1) << r.command;
    EXPECT_TRUE(has_command_handler(r.command)) << r.command;
  }
}

TEST_F(SettingsCommands, CancelRedrawsWithTheCommandsReason) {
  g_answer = 0;
  for (const Row& r : kRows) {
    g_reason.clear();
    display_values().model_shaded = 1;
    g_opened.clear();
    document_services().run_settings_sheet = [](int kind) {
      g_opened.push_back({kind, -1});
      display_values().model_shaded = 0;
      return 0;
    };
    ASSERT_TRUE(Menu(r.command));
    EXPECT_EQ(g_reason, r.cancel_reason) << r.command;
    EXPECT_EQ(display_values().model_shaded, 1) << r.command;
    EXPECT_EQ(operation_frame().settings_accepted, 0) << r.command;
  }
}

TEST_F(SettingsCommands, OperationOpensOnePageOfTheGroup) {
  EXPECT_EQ(ShowOperationSettings(11, 1), 1);
  ASSERT_EQ(g_opened.size(), 1u);
  EXPECT_EQ(g_opened[0].kind, 11);
  EXPECT_EQ(g_opened[0].in_command_page, 1);
  EXPECT_EQ(operation_frame().in_command_page, -1);
}

TEST_F(SettingsCommands, ConnectSettingsWaitWhileAMacroIsRecorded) {
  // The sheets need no model: enabled with none loaded.
  for (const Row& r : kRows) EXPECT_TRUE(Enabled(r.command)) << r.command;
  macro_recording = 1;
  EXPECT_FALSE(Enabled(ID_EDIT_CONNECT_PREFERENCES));
  EXPECT_TRUE(Enabled(ID_EDIT_FA_PREFERENCES));
}

}  // namespace

}  // namespace commands_settings_commands_test
