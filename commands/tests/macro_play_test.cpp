// A macro recorded and played through the real main frame: Create Macro,
// Verify and Macro ready reach their handlers by the frame's routing, and
// Run Macro sends the recorded Verify to the frame again after its delay.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/docview.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/button.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/language.h"
#include "app/macro_commands.h"
#include "app/macro_dialogs.h"
#include "app/macro_files.h"
#include "app/macros.h"
#include "app/main_frame.h"
#include "app/menus.h"
#include "app/settings_catalogue.h"
#include "app/settings_store.h"
#include "app/undo_history.h"
#include "commands/command_handlers.h"
#include "commands/operation_frame.h"
#include "commands/verify_repair.h"
#include "core/edition.h"
#include "core/header_fields.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "model/op_history.h"
#include "model/operation_values.h"
#include "model/ops/repair_drivers.h"
#include "model/selection.h"
#include "model/temp_files.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/tests/model_file_fixture.h"
#include "app/tests/toolkit_in_test.h"
#include "platform/tests/xvfb.h"
#include "select/selection_mode.h"
#include "view/shortcuts.h"

// The toolkit's libraries keep caches until the process ends.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" RV_LSAN_SUPP ":print_suppressions=0";
}

namespace commands_macro_play_test {

namespace fs = std::filesystem;

#define REQUIRE_TEST_DATA() \
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set"

namespace {

std::vector<std::string> g_oks;

void rebuild(int, int, int32_t* result, int, int) { selection_rebuild_top_level(result); }

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

using toolkit_test::spin_until;

class MacroPlay : public ModelFileTest {
 protected:
  MacroPlay() : ModelFileTest("macro_play_test", {3, 164, 313, 3047, 3301}) {}

  static void SetUpTestSuite() {
    home_ = fs::temp_directory_path() / ("rv-macro-play-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_ / "config");
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    ::setenv("HOME", home_.c_str(), 1);
    started_ = toolkit_test::start("commands_macro_play_test", xvfb_) &&
               settings_build(settings_catalogue());
  }
  static void TearDownTestSuite() {
    toolkit_test::stop(started_, xvfb_);
    started_ = false;
    fs::remove_all(home_);
  }

  void services(ShellServices& s) override {
    s.msg_box_ok = [](const char* t) {
      g_oks.emplace_back(t);
      return 1;
    };
    s.msg_box_warn = s.msg_box_ok;
    s.msg_box_ok_cancel = [](const char* t) {
      g_oks.emplace_back(t);
      return 1;
    };
    s.msg_box_yes_no = s.msg_box_ok_cancel;
  }

  void SetUp() override {
    if (!started_) GTEST_SKIP() << "no X display for the toolkit";
    ModelFileTest::SetUp();
    install_language_services();
    operation_values_reset();
    repair_drivers_reset();
    op_history_reset();
    operation_frame_reset();
    document_services_reset();
    selection_mode_reset();
    macro_state_reset();
    macro_commands_reset();
    ASSERT_TRUE(temp_dir_set(dir_));
    document_services().rebuild_model_tree = rebuild;
    undo_history().SetOptions(1, 20);
    g_edition = EditionValues{2, 1, 0, 0};
    shortcuts_init(2, 1);
    g_oks.clear();

    manager_ = new wxDocManager;
    frame_ = new CMainFrame;
    ASSERT_TRUE(frame_->Create(manager_, "Morvel Pro - Untitled"));
    frame_->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
      if (e.GetEventObject() == frame_) gone_ = true;
      e.Skip();
    });
    frame_->SetViewWindow(new wxPanel(frame_, wxID_ANY));
    frame_->Show();
    wxTheApp->SetTopWindow(frame_);
    install_operation_commands(wxTheApp);
    install_macro_commands(wxTheApp);
  }

  void TearDown() override {
    if (!started_) return;
    macro_commands_reset();
    if (frame_ && !gone_) {
      frame_->Close(true);
      spin_until([this] { return gone_; }, 5000);
    }
    delete manager_;
    wxTheApp->SetTopWindow(nullptr);
    selection_clear();
    model_list_free();
    undo_history().ClearAll();
    undo_history().SetOptions(0, 0);
    free_loaded_models();
    repair_drivers_reset();
    operation_values_reset();
    macro_state_reset();
    document_services_reset();
    shortcuts_free();
    edition_reset();
    ModelFileTest::TearDown();
  }

  int32_t* open(const fs::path& p) {
    if (!read_into_model(p, 1)) return nullptr;
    std::vector<int32_t*> all = icktxt_groups();
    if (all.empty()) return nullptr;
    rebuild(1, 0, all.back(), 1, 1);
    return all.back();
  }

  // A menu command as the menu sends it, through the frame's routing.
  void send(int command) {
    wxCommandEvent event(wxEVT_MENU, menu_item_id(command));
    event.SetEventObject(frame_);
    frame_->GetEventHandler()->ProcessEvent(event);
  }
  wxUpdateUIEvent update(int command) {
    wxUpdateUIEvent event(menu_item_id(command));
    event.SetEventObject(frame_);
    frame_->GetEventHandler()->ProcessEvent(event);
    return event;
  }

  static inline pid_t xvfb_ = 0;
  static inline bool started_ = false;
  static inline fs::path home_;
  wxDocManager* manager_ = nullptr;
  CMainFrame* frame_ = nullptr;
  bool gone_ = false;
};

TEST_F(MacroPlay, VerifyRecordedAndPlayedThroughTheFrame) {
  REQUIRE_TEST_DATA();
  const fs::path model = fs::path(std::getenv("RV_TEST_DATA")) / "defects/logo-holes.stl";
  const fs::path macro = dir_ / "verify.rvm";
  macro_command_hooks().ask_create = [&](fs::path& p) {
    p = macro;
    return true;
  };
  macro_command_hooks().ask_run = [&](MacroRunOptions& o) {
    o.path = macro;
    o.delay_seconds = 1;
    return true;
  };
  ASSERT_NE(open(model), nullptr);
  EXPECT_TRUE(update(ID_EDIT_MACRO_CREATE).GetEnabled());
  EXPECT_TRUE(update(ID_EDIT_MACRO_RUN).GetEnabled());

  // Record: Create Macro, Verify, Macro ready.
  send(ID_EDIT_MACRO_CREATE);
  ASSERT_EQ(macro_recording, 1);
  ASSERT_NE(macro_command_list(), nullptr);
  EXPECT_EQ(update(ID_EDIT_MACRO_CREATE).GetText(), "Macro ready");
  EXPECT_FALSE(update(ID_EDIT_MACRO_RUN).GetEnabled());
  send(ID_VERIFY);
  EXPECT_FALSE(g_oks.empty()) << "Verify ran and reported";
  ASSERT_NE(macro_command_list(), nullptr);
  EXPECT_EQ(macro_command_list()->RowCount(), 1);
  send(ID_EDIT_MACRO_CREATE);
  EXPECT_EQ(macro_recording, 0);
  EXPECT_EQ(macro_command_list(), nullptr);
  const std::string text = slurp(macro);
  const std::string header = std::string(kMacroHeaderLine1) + "\n" + kMacroHeaderLine2 + "\n";
  ASSERT_EQ(text.rfind(header, 0), 0u) << text;
  EXPECT_EQ(text.find("ID_VERIFY,", header.size()), header.size()) << text;
  EXPECT_EQ(text.back(), '\n');

  // Play it on the model as it was: the recorded Verify runs again, its
  // boxes hidden.
  ASSERT_NE(open(model), nullptr);
  const int32_t* group = icktxt_groups().back();
  EXPECT_EQ(get_group_word20(const_cast<int32_t*>(group)), 0);
  g_oks.clear();
  send(ID_EDIT_MACRO_RUN);
  EXPECT_TRUE(macro_play_active());
  EXPECT_FALSE(update(ID_EDIT_MACRO_CREATE).GetEnabled());
  EXPECT_FALSE(update(ID_EDIT_MACRO_RUN).GetEnabled());
  ASSERT_NE(macro_command_list(), nullptr);
  EXPECT_EQ(macro_command_list()->RowCount(), 1);
  EXPECT_EQ(get_group_word20(icktxt_groups().back()), 0) << "the command waits for its delay";
  ASSERT_TRUE(spin_until([] { return !macro_play_active(); }, 15000));
  EXPECT_EQ(get_group_word20(icktxt_groups().back()), 2) << "verified, with errors";
  EXPECT_TRUE(g_oks.empty()) << ::testing::PrintToString(g_oks);
  EXPECT_EQ(macro_playing + macro_recording + macro_stop_requested + macro_ask_params, 0);
  std::string undo;
  ASSERT_EQ(undo_history().UndoName(&undo), 1);
  EXPECT_EQ(undo, "Verify Shells");
  EXPECT_TRUE(update(ID_EDIT_MACRO_RUN).GetEnabled());
}

// The list window's buttons while recording: Cancel drops the recording,
// Macro ready keeps it.
TEST_F(MacroPlay, TheCommandListEndsTheRecording) {
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "Cancel" : "Macro ready");
    const fs::path macro = dir_ / (cancel ? "cancelled.rvm" : "kept.rvm");
    macro_command_hooks().ask_create = [&](fs::path& p) {
      p = macro;
      return true;
    };
    send(ID_EDIT_MACRO_CREATE);
    ASSERT_EQ(macro_recording, 1);
    CMacroCmdList* list = macro_command_list();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetTitle(), "Recording Macro: " + macro.filename().string());
    auto* button = wxDynamicCast(list->FindWindow(cancel ? wxID_CANCEL : wxID_OK), wxButton);
    ASSERT_NE(button, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(macro_recording, 0);
    EXPECT_EQ(macro_stop_requested, 0);
    EXPECT_EQ(macro_command_list(), nullptr);
    EXPECT_EQ(fs::exists(macro), !cancel);
    spin_until([] { return false; }, 100);
  }
}

// The Run Macro dialog keeps itself open on a repeat count outside 1 to
// 1000 and says why.
TEST_F(MacroPlay, RunMacroRefusesRepeatCountsOutOfRange) {
  CMacroDlgRun dlg(frame_);
  auto* repeat = wxDynamicCast(dlg.FindWindow(31476), wxTextCtrl);
  ASSERT_NE(repeat, nullptr);
  struct Case {
    const char* text;
    bool ok;
  };
  for (const Case c : {Case{"0", false}, Case{"1001", false}, Case{"1", true}, Case{"1000", true}}) {
    SCOPED_TRACE(c.text);
    g_oks.clear();
    repeat->ChangeValue(c.text);
    EXPECT_EQ(dlg.TransferDataFromWindow(), c.ok);
    EXPECT_EQ(g_oks.size(), c.ok ? 0u : 1u);
    if (c.ok) {
      EXPECT_EQ(dlg.options().repeat, std::atoi(c.text));
    }
  }
}

}  // namespace

}  // namespace commands_macro_play_test

#undef REQUIRE_TEST_DATA
