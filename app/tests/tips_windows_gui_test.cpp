// The command tips windows and the information window in the toolkit's real
// widgets, under an Xvfb of the test's own.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

#include "core/edition.h"
#include "core/folder_registry.h"

#include "app/profile.h"
#include "app/settings_catalogue.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "app/shell_values.h"
#include "app/status_window.h"
#include "app/tip_dialog.h"
#include "app/tests/toolkit_in_test.h"
#include "app/txt_message_box.h"
#include "app/window_texts.h"

// The toolkit's libraries keep caches until the process ends.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" RV_LSAN_SUPP ":print_suppressions=0";
}

namespace app_tips_windows_gui_test {

namespace {

class TipsWindowsGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    settings_build(settings_catalogue());
    frame_ = toolkit_test::start_with_frame("app_tips_windows_gui_test", xvfb_, started_, wxSize(600, 400));
  }
  static void TearDownTestSuite() { toolkit_test::stop_with_frame(frame_, started_, xvfb_); }
  void SetUp() override {
    if (!started_) GTEST_SKIP() << "no Xvfb or toolkit";
    SetTxtMessageBoxesEnabled(1);
  }
  void TearDown() override {
    CloseAllTxtMessageBoxes();
    status_window_close();
    settle();
  }
  static void settle(int ms = 100) { toolkit_test::spin_until([] { return false; }, ms); }
  static void click(wxWindow* w) {
    wxCommandEvent e(wxEVT_BUTTON, w->GetId());
    e.SetEventObject(w);
    w->GetEventHandler()->ProcessEvent(e);
  }
  static void toggle(wxCheckBox* box, bool value) {
    box->SetValue(value);
    wxCommandEvent e(wxEVT_CHECKBOX, box->GetId());
    e.SetEventObject(box);
    e.SetInt(value ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(e);
  }
  static wxFrame* frame_;
  static pid_t xvfb_;
  static bool started_;
};

wxFrame* TipsWindowsGui::frame_ = nullptr;
pid_t TipsWindowsGui::xvfb_ = 0;
bool TipsWindowsGui::started_ = false;

TEST_F(TipsWindowsGui, WithCommandTipsOffNoWindowOpens) {
  SetTxtMessageBoxesEnabled(0);
  EXPECT_EQ(ShowTxtMessage("A tip"), nullptr);
  EXPECT_EQ(txt_msgbox_list().Count(), 0u);
  SetTxtMessageBoxesEnabled(1);
  EXPECT_EQ(ShowTxtMessage(nullptr), nullptr);
}

TEST_F(TipsWindowsGui, TwoWindowsAreListedAndShareTheCheckBox) {
  CTxtMessageBox* a = ShowTxtMessage("First tip");
  CTxtMessageBox* b = ShowTxtMessage("Second tip");
  ASSERT_TRUE(a && b);
  settle();
  EXPECT_EQ(txt_msgbox_list().Count(), 2u);
  EXPECT_EQ(a->TextCtrl()->GetValue(), "First tip");
  EXPECT_TRUE(a->TipsCheck()->GetValue());
  EXPECT_TRUE(b->TipsCheck()->GetValue());
  toggle(a->TipsCheck(), false);
  EXPECT_EQ(AreTxtMessageBoxesEnabled(), 0);
  EXPECT_FALSE(b->TipsCheck()->GetValue());
  EXPECT_EQ(ShowTxtMessage("Third tip"), nullptr);
  toggle(b->TipsCheck(), true);
  EXPECT_TRUE(a->TipsCheck()->GetValue());
}

// Close is handled after the button's handler returned; the place the
// window had is where the next one opens.
TEST_F(TipsWindowsGui, CloseDestroysTheWindowLaterAndTheNextOpensAtItsPlace) {
  CTxtMessageBox* a = ShowTxtMessage("Tip", 300, 200);
  ASSERT_TRUE(a);
  settle();
  a->Move(123, 145);
  settle(200);
  const wxPoint at = a->GetScreenPosition();
  click(a->FindWindow(toolkit_window_id(32773)));
  EXPECT_EQ(txt_msgbox_list().Count(), 1u);  // still there inside the click
  settle();
  EXPECT_EQ(txt_msgbox_list().Count(), 0u);
  int x = 0, y = 0;
  settings_get_int(stg::STG_TXT_MSGBOX_POS_X, x);
  settings_get_int(stg::STG_TXT_MSGBOX_POS_Y, y);
  EXPECT_EQ(x, at.x);
  EXPECT_EQ(y, at.y);
  CTxtMessageBox* b = ShowTxtMessage("Next");
  ASSERT_TRUE(b);
  settle(200);
  EXPECT_LE(std::abs(b->GetScreenPosition().x - at.x), 1);
  EXPECT_LE(std::abs(b->GetScreenPosition().y - at.y), 1);
}

TEST_F(TipsWindowsGui, CancelAnswersAndLeavesTheInformationWindowUp) {
  status_window_set_text("Pick the first surface");
  status_window_set_ok_text("Done");
  EXPECT_FALSE(status_window_visible());  // only stored
  status_window_show();
  status_window_show_check(1);
  settle();
  ASSERT_TRUE(status_window_visible());
  EXPECT_EQ(status_window_texts().ok, "Done");
  EXPECT_EQ(status_window_texts().cancel, "Cancel");
  EXPECT_EQ(status_window_answered(), 0);
  wxWindow* top = nullptr;
  for (wxWindow* w : wxTopLevelWindows)
    if (w->GetId() == 10916) top = w;
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->GetLabel(), "Information");
  EXPECT_EQ(static_cast<wxTextCtrl*>(top->FindWindow(toolkit_window_id(32821)))->GetValue(), "Pick the first surface");
  EXPECT_EQ(top->FindWindow(toolkit_window_id(32819))->GetLabel(), "Done");
  static_cast<wxCheckBox*>(top->FindWindow(toolkit_window_id(32825)))->SetValue(true);
  click(top->FindWindow(toolkit_window_id(32820)));
  settle();
  EXPECT_EQ(status_window_answered(), 1);
  EXPECT_EQ(status_window_result(), 0);
  EXPECT_TRUE(status_window_visible());
  EXPECT_EQ(status_window_check_state(), 1);
  status_window_close();
  settle();
  EXPECT_FALSE(status_window_visible());
  EXPECT_EQ(status_window_texts().ok, "OK");
  EXPECT_EQ(status_window_texts().message, "");
  EXPECT_EQ(status_window_texts().caption, "Information");
  EXPECT_EQ(status_window_texts().check, "Don't show this window in the future");
}

namespace fs = std::filesystem;

// The tip dialog of edition 4 on a tips file in a folder of the test's own,
// its profile in memory, for one test.
struct TipFolder {
  fs::path dir = fs::temp_directory_path() / ("tip_dialog_gui_" + std::to_string(::getpid()));
  TipFolder() {
    fs::create_directories(dir);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    profile_open("TipDialogTest");
    set_system_dir(dir.c_str());
    g_edition.edition = 4;
  }
  ~TipFolder() {
    profile_close();
    set_system_dir(nullptr);
    g_edition.edition = 0;
    fs::remove_all(dir);
  }
  void write_tips(const std::string& text) { std::ofstream(dir / "MarrantVTips.txt", std::ios::binary) << text; }
};

std::string shown(CTipDlg& dlg) {
  return static_cast<wxStaticText*>(dlg.FindWindow(30064))->GetLabelText().utf8_string();
}

// A dialog shown modally, `steps` run inside its loop; *first gets the tip it opened with.
int run_tip_dialog(wxWindow* parent, const std::function<void(CTipDlg&)>& steps, std::string* first = nullptr) {
  CTipDlg dlg(parent);
  if (first) *first = shown(dlg);
  wxTheApp->CallAfter([&] { steps(dlg); });
  return dlg.ShowModal();
}

std::string tip_profile(const char* key) { return profile_get_string("MarrantVTip", key, "none"); }

TEST_F(TipsWindowsGui, TipDialogKeepsItsPlaceAndCloseTheStartUpChoice) {
  TipFolder tips;
  tips.write_tips("; tips\nFirst\nSecond\nThird\n");
  std::string first, second;
  EXPECT_EQ(run_tip_dialog(frame_, [&](CTipDlg& dlg) {
    click(dlg.FindWindow(30031));
    second = shown(dlg);
    static_cast<wxCheckBox*>(dlg.FindWindow(30029))->SetValue(false);
    click(dlg.FindWindow(wxID_OK));
  }, &first), wxID_OK);
  EXPECT_EQ(first, "First");
  EXPECT_EQ(second, "Second");
  EXPECT_EQ(tip_profile("StartUp"), "1");
  EXPECT_EQ(tip_profile("FilePos"), "20");  // the start of "Third"
  EXPECT_NE(tip_profile("TimeStamp"), "none");
  // The next showing goes on; Esc leaves StartUp as it was.
  profile_set_string("MarrantVTip", "StartUp", "0");
  EXPECT_EQ(run_tip_dialog(frame_, [](CTipDlg& dlg) {
    wxKeyEvent esc(wxEVT_CHAR_HOOK);
    esc.m_keyCode = WXK_ESCAPE;
    esc.SetEventObject(&dlg);
    dlg.ProcessWindowEvent(esc);
  }, &first), wxID_CANCEL);
  EXPECT_EQ(first, "Third");
  EXPECT_EQ(tip_profile("StartUp"), "0");
  EXPECT_EQ(tip_profile("FilePos"), "26");  // the end: the next showing wraps
}

TEST_F(TipsWindowsGui, TipDialogStartsAChangedFileAtItsFirstTip) {
  TipFolder tips;
  tips.write_tips("First\nSecond\n");
  profile_set_string("MarrantVTip", "FilePos", "6");
  profile_set_string("MarrantVTip", "TimeStamp", tips_file_time_stamp(tips.dir / "MarrantVTips.txt"));
  std::string first;
  run_tip_dialog(frame_, [](CTipDlg& dlg) { click(dlg.FindWindow(wxID_OK)); }, &first);
  EXPECT_EQ(first, "Second");
  fs::last_write_time(tips.dir / "MarrantVTips.txt", fs::last_write_time(tips.dir / "MarrantVTips.txt") - std::chrono::hours(30));
  run_tip_dialog(frame_, [](CTipDlg& dlg) { click(dlg.FindWindow(wxID_OK)); }, &first);
  EXPECT_EQ(first, "First");
}

TEST_F(TipsWindowsGui, TipDialogWithoutTipsShowsTheAbsentText) {
  TipFolder tips;
  std::string first;
  bool next_enabled = true;
  run_tip_dialog(frame_, [&](CTipDlg& dlg) {
    next_enabled = dlg.FindWindow(30031)->IsEnabled();
    click(dlg.FindWindow(wxID_OK));
  }, &first);
  EXPECT_EQ(first, "Tips file does not exist in the prescribed directory");
  EXPECT_FALSE(next_enabled);
  EXPECT_EQ(tip_profile("FilePos"), "none");
  // A file of comments only: one pass, the same text, Next Tip enabled.
  tips.write_tips("; only\n; comments\n\n");
  run_tip_dialog(frame_, [&](CTipDlg& dlg) {
    next_enabled = dlg.FindWindow(30031)->IsEnabled();
    click(dlg.FindWindow(30031));
    click(dlg.FindWindow(wxID_OK));
  }, &first);
  EXPECT_EQ(first, "Tips file does not exist in the prescribed directory");
  EXPECT_TRUE(next_enabled);
}

}  // namespace

}  // namespace app_tips_windows_gui_test
