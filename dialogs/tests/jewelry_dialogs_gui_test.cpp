// The jewelry, ring CNC and groove measure dialogs on the toolkit's real
// widgets under an Xvfb of their own: the order's total, texts kept as
// typed, the ring CNC value pairs following the buttons, the coupled groove
// values rewritten as they are typed, and OK refusing an empty output file
// and fewer than 2 samples.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "app/tests/toolkit_in_test.h"
#include "core/shell.h"
#include "dialogs/jewelry_dialogs.h"

// The toolkit's libraries keep caches until the process ends.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" RV_LSAN_SUPP ":print_suppressions=0";
}

namespace dialogs_jewelry_dialogs_gui_test {

namespace {

std::vector<std::string> g_boxes;
int box(const char* text) {
  g_boxes.emplace_back(text);
  return 1;
}

class JewelryDialogsGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    frame_ = toolkit_test::start_with_frame("dialogs_jewelry_dialogs_gui_test", xvfb_, started_, wxSize(500, 400));
  }
  static void TearDownTestSuite() { toolkit_test::stop_with_frame(frame_, started_, xvfb_); }
  void SetUp() override {
    if (!started_) GTEST_SKIP() << "Xvfb is not available";
    g_boxes.clear();
    ShellServices s = shell_services_headless();
    s.msg_box_ok = box;
    s.msg_box_warn = box;
    shell_services_install(s);
  }
  void TearDown() override { shell_services_install(shell_services_headless()); }
  static wxTextCtrl* edit(wxWindow* dlg, int id) { return dynamic_cast<wxTextCtrl*>(dlg->FindWindow(id)); }
  static wxRadioButton* radio(wxWindow* dlg, int id) { return dynamic_cast<wxRadioButton*>(dlg->FindWindow(id)); }
  // A radio button clicked as the user does: checked, then its event.
  static void click(wxWindow* dlg, int id) {
    wxRadioButton* r = radio(dlg, id);
    ASSERT_NE(r, nullptr) << id;
    r->SetValue(true);
    wxCommandEvent e(wxEVT_RADIOBUTTON, id);
    e.SetEventObject(r);
    e.SetInt(1);
    r->GetEventHandler()->ProcessEvent(e);
  }
  // Text typed into an edit: its change events come.
  static void type(wxTextCtrl* e, const std::string& text) { e->SetValue(wxString::FromUTF8(text)); }
  static std::string text(wxTextCtrl* e) { return e->GetValue().utf8_string(); }
  static bool shown(wxWindow* dlg, int id) { return dlg->FindWindow(id) && dlg->FindWindow(id)->IsShown(); }
  static bool started_;
  static pid_t xvfb_;
  static wxFrame* frame_;
};

bool JewelryDialogsGui::started_ = false;
pid_t JewelryDialogsGui::xvfb_ = 0;
wxFrame* JewelryDialogsGui::frame_ = nullptr;

}  // namespace

TEST_F(JewelryDialogsGui, OrderShowsItsListsAndTheirTotal) {
  CJewelryOrderDlg dlg(frame_);
  EXPECT_EQ(dlg.GetTitle(), "Jewelry Order");
  dlg.ring = "ring;12.5;3";
  dlg.other = "x;1";
  dlg.TransferDataToWindow();
  EXPECT_EQ(dlg.total, "16.50");
  EXPECT_EQ(text(edit(&dlg, IDC_JO_TOTAL)), "16.50");
  EXPECT_EQ(text(edit(&dlg, IDC_JO_RING)), "ring;12.5;3");
  EXPECT_FALSE(edit(&dlg, IDC_JO_TOTAL)->IsEditable());
}

TEST_F(JewelryDialogsGui, SaveAndLookupKeepTheTextsAsTyped) {
  CJewelrySaveDlg save(frame_);
  EXPECT_EQ(save.GetTitle(), "Jewerly Save");
  save.TransferDataToWindow();
  type(edit(&save, IDC_JS_PART_NAME), "O'Brien");
  type(edit(&save, IDC_JS_COST), "12.5; DROP TABLE Item;--");
  type(edit(&save, IDC_JS_RULE_X), "x \"kept\" exactly ");
  click(&save, IDC_PART_STONE);
  save.TransferDataFromWindow();
  EXPECT_EQ(save.fields.part_name, "O'Brien");
  EXPECT_EQ(save.fields.cost, "12.5; DROP TABLE Item;--");
  EXPECT_EQ(save.fields.x, "x \"kept\" exactly ");
  EXPECT_EQ(save.fields.part_type, 2);
  CJewelryStringDlg lookup(frame_);
  lookup.TransferDataToWindow();
  EXPECT_EQ(text(edit(&lookup, IDC_JT_LOOKUP)), "");
  type(edit(&lookup, IDC_JT_LOOKUP), "R-1'2");
  lookup.TransferDataFromWindow();
  EXPECT_EQ(lookup.item_lookup_code, "R-1'2");
}

TEST_F(JewelryDialogsGui, RingCncShowsOneValuePairAndDrillingNone) {
  CRingCNCDialog dlg(frame_);
  EXPECT_EQ(dlg.GetTitle(), "Ring CNC parameters");
  dlg.generate = 0;
  dlg.output_type = 0;
  dlg.points_per_segment = 4;
  dlg.step_angle = 2.0f;
  dlg.TransferDataToWindow();
  EXPECT_EQ(text(edit(&dlg, IDC_RC_STEP_ANGLE)), "2.");
  EXPECT_TRUE(shown(&dlg, IDC_RC_STEP_ANGLE));
  EXPECT_FALSE(shown(&dlg, IDC_RC_POINTS));
  click(&dlg, IDC_INCRPTS_RADIO);
  EXPECT_TRUE(shown(&dlg, IDC_RC_POINTS));
  EXPECT_TRUE(shown(&dlg, IDC_POINTS_STATIC));
  EXPECT_FALSE(shown(&dlg, IDC_RC_STEP_ANGLE));
  // Drill coordinates over Incremental points: Absolute points, no values.
  click(&dlg, IDC_DRILLCOORD_RADIO);
  EXPECT_TRUE(radio(&dlg, IDC_POINTS_RADIO)->GetValue());
  EXPECT_FALSE(radio(&dlg, IDC_INCRPTS_RADIO)->GetValue());
  EXPECT_FALSE(radio(&dlg, IDC_INCRPTS_RADIO)->IsEnabled());
  EXPECT_FALSE(shown(&dlg, IDC_RC_POINTS));
  EXPECT_FALSE(shown(&dlg, IDC_RC_STEP_ANGLE));
  EXPECT_FALSE(shown(&dlg, IDC_RC_VALUE_GROUP));
  EXPECT_EQ(dlg.drill_mode, 1);
  ASSERT_TRUE(dlg.TransferDataFromWindow());
  EXPECT_EQ(dlg.generate, 1);
  EXPECT_EQ(dlg.output_type, 1);
  // Back to the path with Angle: the step angle again.
  click(&dlg, IDC_ANGLE_RADIO);
  click(&dlg, IDC_TRAJPATH_RADIO);
  EXPECT_TRUE(shown(&dlg, IDC_RC_STEP_ANGLE));
  EXPECT_TRUE(radio(&dlg, IDC_INCRPTS_RADIO)->IsEnabled());
  // The ranges.
  type(edit(&dlg, IDC_RC_STEP_ANGLE), "361");
  EXPECT_FALSE(dlg.TransferDataFromWindow());
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Please enter a number between 0 and 360."});
  type(edit(&dlg, IDC_RC_STEP_ANGLE), "360");
  type(edit(&dlg, IDC_RC_POINTS), "10001");
  EXPECT_FALSE(dlg.TransferDataFromWindow());
  type(edit(&dlg, IDC_RC_POINTS), "10000");
  ASSERT_TRUE(dlg.TransferDataFromWindow());
  EXPECT_EQ(dlg.points_per_segment, 10000);
  EXPECT_EQ(dlg.step_angle, 360.0f);
}

TEST_F(JewelryDialogsGui, GrooveValuesFollowTheirDependentAndOkChecksTheFields) {
  CGrooveMeasureDlg dlg(frame_);
  EXPECT_EQ(dlg.GetTitle(), "Groove Measure");
  dlg.TransferDataToWindow();
  wxTextCtrl* length = edit(&dlg, IDC_GM_CROSS_LEN);
  wxTextCtrl* samples = edit(&dlg, IDC_GM_SAMPLES);
  wxTextCtrl* distance = edit(&dlg, IDC_GM_SAMPLE_DIST);
  EXPECT_EQ(text(length), "10.");
  EXPECT_EQ(text(distance), "1.");
  EXPECT_FALSE(length->IsEnabled());
  type(samples, "21");
  EXPECT_EQ(text(length), "20.");
  // Samples dependent: length 10, distance 2.5, then 2 -> 6 samples.
  click(&dlg, IDC_GM_DEP_SAMPLES);
  EXPECT_TRUE(length->IsEnabled());
  EXPECT_FALSE(samples->IsEnabled());
  type(length, "10");
  type(distance, "2.5");
  type(distance, "2");
  EXPECT_EQ(text(samples), "6");
  EXPECT_EQ(text(distance), "2.");
  // A lone point typed stays.
  type(length, ".");
  EXPECT_EQ(text(length), ".");
  type(length, "10");
  // An empty output file, then too few samples.
  EXPECT_FALSE(dlg.TransferDataFromWindow());
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Please give output file name"});
  type(edit(&dlg, IDC_GM_FILENAME), "/tmp/groove.txt");
  click(&dlg, IDC_GM_DEP_LENGTH);
  type(samples, "1");
  EXPECT_FALSE(dlg.TransferDataFromWindow());
  EXPECT_EQ(g_boxes.back(), "Please enter an integer between 2 and 2147483647.");
  type(samples, "3");
  ASSERT_TRUE(dlg.TransferDataFromWindow());
  EXPECT_EQ(dlg.samples, 3);
  EXPECT_EQ(dlg.cross_length, 4.0f);
  EXPECT_EQ(dlg.sample_distance, 2.0f);
  EXPECT_EQ(dlg.output_file, "/tmp/groove.txt");
}

}  // namespace dialogs_jewelry_dialogs_gui_test
