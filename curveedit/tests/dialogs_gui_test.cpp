// The curve editor's dialogs on the toolkit's real widgets, each run by its
// command and driven from inside its modal loop: Escape and the close box
// of the offset and fillet dialogs take their work back, Enter in a
// transform field applies the evaluated text, a spacing of 0 is refused by
// OK, and the Help button opens the dialog's page.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "app/tests/toolkit_in_test.h"
#include "curveedit/curve_dialogs.h"
#include "curveedit/edit_dialogs.h"
#include "curveedit/operations.h"
#include "curveedit/tests/ce_fixture.h"

// The toolkit's libraries keep caches until the process ends.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" RV_LSAN_SUPP ":print_suppressions=0";
}

namespace curveedit_dialogs_gui_test {

namespace {

// Window ids of the dialogs' controls.
constexpr int wx_id(int id) { return 20000 + id; }

std::vector<std::string> g_pages;

class CurveDialogsGui : public CurveEditorTest {
 protected:
  static void SetUpTestSuite() {
    frame_ = toolkit_test::start_with_frame("curveedit_dialogs_gui_test", xvfb_, started_, wxSize(400, 300));
  }
  static void TearDownTestSuite() { toolkit_test::stop_with_frame(frame_, started_, xvfb_); }
  void SetUp() override {
    if (!started_) GTEST_SKIP() << "Xvfb is not available";
    CurveEditorTest::SetUp();
    open_top_view();
    curveedit_install_dialogs();
    g_pages.clear();
    set_ce_help_opener([](const char* page) { g_pages.emplace_back(page); });
  }
  void TearDown() override {
    set_ce_dialog_runner(nullptr);
    set_ce_help_opener(nullptr);
    if (started_) CurveEditorTest::TearDown();
  }

  // Runs the command; inside its dialog's loop `act` gets the dialog, then
  // whatever still runs is cancelled.
  static void run(int command, int extra, const std::function<void(wxDialog&)>& act) {
    wxTheApp->CallAfter([act] {
      wxDialog* d = modal();
      ASSERT_NE(d, nullptr);
      act(*d);
      if (wxDialog* still = modal()) still->EndModal(wxID_CANCEL);
    });
    curveedit_operation(command, 0, extra);
  }
  static wxDialog* modal() {
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) return d;
    return nullptr;
  }
  static void press(wxDialog& d, int id) {
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(d.FindWindow(id));
    d.FindWindow(id)->GetEventHandler()->ProcessEvent(e);
  }
  static void escape(wxDialog& d) {
    wxKeyEvent e(wxEVT_CHAR_HOOK);
    e.m_keyCode = WXK_ESCAPE;
    e.SetEventObject(&d);
    d.GetEventHandler()->ProcessEvent(e);
  }
  static wxTextCtrl* field(wxDialog& d, int id) {
    auto* t = dynamic_cast<wxTextCtrl*>(d.FindWindow(wx_id(id)));
    EXPECT_NE(t, nullptr) << id;
    return t;
  }
  static void type_and_enter(wxDialog& d, int id, const char* text) {
    wxTextCtrl* t = field(d, id);
    t->ChangeValue(text);
    wxCommandEvent e(wxEVT_TEXT_ENTER, t->GetId());
    e.SetEventObject(t);
    t->GetEventHandler()->ProcessEvent(e);
  }

  static bool started_;
  static pid_t xvfb_;
  static wxFrame* frame_;
};

bool CurveDialogsGui::started_ = false;
pid_t CurveDialogsGui::xvfb_ = 0;
wxFrame* CurveDialogsGui::frame_ = nullptr;

}  // namespace

TEST_F(CurveDialogsGui, EscapeAndTheCloseBoxOfTheOffsetLeaveNoPreview) {
  ASSERT_EQ(add(1, 0, 0, {0, 0, 0, 10, 0, 0, 10, 10, 0}), 1);
  for (const bool close_box : {false, true}) {
    int during = 0;
    std::string shown;
    run(5189, 0, [&](wxDialog& d) {
      during = curve_count();
      shown = field(d, 5183)->GetValue().utf8_string();
      if (close_box)
        d.Close();
      else
        escape(d);
    });
    EXPECT_EQ(during, 2) << "the preview curve";
    EXPECT_EQ(shown, "5.0000");
    EXPECT_EQ(curve_count(), 1) << close_box;
  }
  // OK keeps the preview; a negative distance is 0.
  std::vector<float> target;
  run(5189, 0, [&](wxDialog& d) {
    type_and_enter(d, 5183, "-3");
    press(d, wxID_OK);
  });
  ASSERT_EQ(curve_count(), 2);
  EXPECT_EQ(xy(1), xy(0));
}

TEST_F(CurveDialogsGui, EscapeInTheFilletTakesTheCornersBack) {
  ASSERT_EQ(add(1, 1, 0, clamped({0, 0, 0, 10, 0, 0, 10, 10, 0, 20, 10, 0})), 1);
  select({{3, 0}});
  curveedit_push_undo();
  const std::vector<float> before = xy(0);
  std::vector<float> applied;
  run(5108, 0, [&](wxDialog& d) {
    field(d, 5051)->ChangeValue("2");
    press(d, wx_id(5038));
    applied = xy(0);
    escape(d);
  });
  EXPECT_NE(applied, before);
  EXPECT_EQ(xy(0), before);
}

TEST_F(CurveDialogsGui, EnterInATransformFieldAppliesTheEvaluatedText) {
  ASSERT_EQ(add(1, 0, 0, {1, 0, 0, 5, 5, 0}), 1);
  select({{0, 0}});
  float moved = 0.0f;
  std::string shown;
  run(5112, 0, [&](wxDialog& d) {
    type_and_enter(d, 5082, "2*3");
    moved = curve_at(0).points[0].x;
    shown = field(d, 5082)->GetValue().utf8_string();
    press(d, wxID_CANCEL);
  });
  EXPECT_FLOAT_EQ(moved, 7.0f);
  EXPECT_EQ(shown, "6.0000");
  EXPECT_FLOAT_EQ(curve_at(0).points[0].x, 1.0f) << "Cancel puts it back";
  // The 3D dialog: a centre field moves the fixed point before Apply.
  float centre = 0.0f;
  run(5113, 0, [&](wxDialog& d) {
    type_and_enter(d, 5077, "4/2");
    centre = ce_block().fixed_point[1];
    press(d, wxID_OK);
  });
  EXPECT_FLOAT_EQ(centre, 2.0f);
}

TEST_F(CurveDialogsGui, GlobalSettingsRefuseASpacingOfZeroAndOpenTheirHelp) {
  const float step = ce_block().grid_step;
  bool still_open = false;
  run(5100, 0, [&](wxDialog& d) {
    EXPECT_EQ(d.GetTitle(), "Global Settings");
    field(d, 5154)->ChangeValue("0");
    press(d, wxID_OK);
    still_open = d.IsModal();
    press(d, wx_id(5054));
  });
  EXPECT_TRUE(still_open);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_FLOAT_EQ(ce_block().grid_step, step);
  EXPECT_EQ(g_pages, (std::vector<std::string>{"Curve_Edit_Settings.htm"}));
}

TEST_F(CurveDialogsGui, PointValuesShowTheSelectedPointFromTheFixedPoint) {
  ASSERT_EQ(add(1, 0, 0, {4, 4, 4, 9, 9, 9}), 1);
  select({{0, 0}});
  ce_block().fixed_point = {1, 2, 3};
  ce_block().OrigVis = 1;
  std::vector<std::string> shown;
  run(5107, 0, [&](wxDialog& d) {
    auto* box = dynamic_cast<wxCheckBox*>(d.FindWindow(wx_id(5042)));
    ASSERT_NE(box, nullptr);
    box->SetValue(true);
    wxCommandEvent e(wxEVT_CHECKBOX, box->GetId());
    e.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(e);
    for (int id : {5046, 5047, 5048}) shown.push_back(field(d, id)->GetValue().utf8_string());
    type_and_enter(d, 5046, "0");
    press(d, wxID_OK);
  });
  EXPECT_EQ(shown, (std::vector<std::string>{"3.0000", "2.0000", "1.0000"}));
  EXPECT_FLOAT_EQ(curve_at(0).points[0].x, 1.0f);
}

TEST_F(CurveDialogsGui, CurveSettingsKeepAChosenColourOnlyOnOkAndCheckTheRepeat) {
  ASSERT_EQ(add(1, 0, 1, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 3, 1, 0, 2, 1, 0, 1, 1, 0, 0, 1, 0}), 1);
  set_ce_colour_chooser([](uint32_t) -> uint32_t { return 0x0000FF; });
  for (const int closing : {wxID_CANCEL, wxID_OK}) {
    float during = 0.0f;
    std::string info;
    run(5144, 0, [&](wxDialog& d) {
      info = dynamic_cast<wxStaticText*>(d.FindWindow(wx_id(5060)))->GetLabel().utf8_string();
      press(d, wx_id(5057));
      during = curve_at(0).red;
      press(d, closing);
    });
    EXPECT_EQ(info, "This is a closed polygon with 8 points");
    EXPECT_FLOAT_EQ(during, 0.5f) << "the curve keeps its colour until stored";
    EXPECT_FLOAT_EQ(curve_at(0).red, closing == wxID_OK ? 1.0f : 0.5f);
  }
  set_ce_colour_chooser(nullptr);
  // Repeat ticked with 3 points: 8 steps take 2.
  std::string points;
  run(5144, 0, [&](wxDialog& d) {
    field(d, 5064)->ChangeValue("3");
    auto* repeat = dynamic_cast<wxCheckBox*>(d.FindWindow(wx_id(5069)));
    ASSERT_NE(repeat, nullptr);
    repeat->SetValue(true);
    wxCommandEvent e(wxEVT_CHECKBOX, repeat->GetId());
    e.SetEventObject(repeat);
    repeat->GetEventHandler()->ProcessEvent(e);
    points = field(d, 5064)->GetValue().utf8_string();
    press(d, wxID_CANCEL);
  });
  EXPECT_EQ(points, "2");
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, "Repeat value is not suitable.\n\nThe nearest suitable value\nhas been entered.");
  EXPECT_EQ(curve_at(0).repeat, 0) << "Cancel stores nothing";
}

}  // namespace curveedit_dialogs_gui_test
