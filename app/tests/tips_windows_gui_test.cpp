// The command tips windows and the information window in the toolkit's real
// widgets, under an Xvfb of the test's own.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include "app/settings_catalogue.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "app/shell_values.h"
#include "app/status_window.h"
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

}  // namespace

}  // namespace app_tips_windows_gui_test
