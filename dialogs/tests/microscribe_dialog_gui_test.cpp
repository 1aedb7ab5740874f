// The digitizer arm's settings dialog on the toolkit's real widgets: the
// values given show in their radio groups and checks, and come back as
// chosen.
#include "dialogs/microscribe_dialog.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/radiobut.h>

#include "app/tests/toolkit_in_test.h"

// The toolkit's libraries keep caches until the process ends.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" RV_LSAN_SUPP ":print_suppressions=0";
}

namespace dialogs_microscribe_dialog_gui_test {

namespace {

class MicroScribeDialogGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    frame_ = toolkit_test::start_with_frame("dialogs_microscribe_dialog_gui_test", xvfb_, started_,
                                            wxSize(500, 400));
  }
  static void TearDownTestSuite() { toolkit_test::stop_with_frame(frame_, started_, xvfb_); }
  void SetUp() override {
    if (!started_) GTEST_SKIP() << "Xvfb is not available";
  }
  static bool on(wxWindow* dlg, int id) {
    wxWindow* w = dlg->FindWindow(id);
    if (auto* r = dynamic_cast<wxRadioButton*>(w)) return r->GetValue();
    if (auto* c = dynamic_cast<wxCheckBox*>(w)) return c->GetValue();
    ADD_FAILURE() << "no control " << id;
    return false;
  }
  static bool started_;
  static pid_t xvfb_;
  static wxFrame* frame_;
};

bool MicroScribeDialogGui::started_ = false;
pid_t MicroScribeDialogGui::xvfb_ = 0;
wxFrame* MicroScribeDialogGui::frame_ = nullptr;

}  // namespace

TEST_F(MicroScribeDialogGui, ValuesShowAndComeBackAsChosen) {
  CMicroScribeDlg dlg(frame_);
  EXPECT_EQ(dlg.GetTitle(), "MicroScribe preferences");
  dlg.port = 2;
  dlg.baud = 5;
  dlg.units = 0;
  dlg.continuous = 1;
  dlg.close_curves = 0;
  dlg.TransferDataToWindow();
  EXPECT_TRUE(on(&dlg, IDC_MSCRIBE_COM3));
  EXPECT_FALSE(on(&dlg, IDC_MSCRIBE_COM1));
  EXPECT_TRUE(on(&dlg, IDC_MSCRIBE_BAUD_115200));
  EXPECT_TRUE(on(&dlg, IDC_MSCRIBE_INCHES));
  EXPECT_TRUE(on(&dlg, IDC_MSCRIBE_AUTOMODE));
  EXPECT_FALSE(on(&dlg, IDC_MSCRIBE_CLOSECURVES));
  dynamic_cast<wxRadioButton*>(dlg.FindWindow(IDC_MSCRIBE_COM2))->SetValue(true);
  dynamic_cast<wxRadioButton*>(dlg.FindWindow(IDC_MSCRIBE_METRIC))->SetValue(true);
  dynamic_cast<wxCheckBox*>(dlg.FindWindow(IDC_MSCRIBE_CLOSECURVES))->SetValue(true);
  dlg.TransferDataFromWindow();
  EXPECT_EQ(dlg.port, 1);
  EXPECT_EQ(dlg.baud, 5);
  EXPECT_EQ(dlg.units, 1);
  EXPECT_EQ(dlg.continuous, 1);
  EXPECT_EQ(dlg.close_curves, 1);
}

}  // namespace dialogs_microscribe_dialog_gui_test
