// The small input dialogs on the toolkit's real widgets, each run modally
// and driven from inside its loop: titles and lists as they open, what a
// click changes, the fields' corrections and range checks, and what OK gives
// back.
#include "dialogs/small_input_dialogs.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "app/message_boxes.h"
#include "app/settings_catalogue.h"
#include "app/settings_store.h"
#include "app/tests/toolkit_in_test.h"
#include "core/shell.h"
#include "core/surface_dialogs.h"

// The toolkit's libraries keep caches until the process ends.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" RV_LSAN_SUPP ":print_suppressions=0";
}

namespace dialogs_small_input_dialogs_test {

namespace {

std::vector<std::string> g_warned;
int warn(const char* text) {
  g_warned.emplace_back(text);
  return 1;
}

int g_width = 6;
int get_width() { return g_width; }
int set_width(int w) {
  const int old = g_width;
  g_width = w;
  return old;
}

class SmallInputDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    frame_ = toolkit_test::start_with_frame("dialogs_small_input_dialogs_test", xvfb_, started_,
                                            wxSize(400, 300));
  }
  static void TearDownTestSuite() { toolkit_test::stop_with_frame(frame_, started_, xvfb_); }
  void SetUp() override {
    if (!started_) GTEST_SKIP() << "Xvfb is not available";
    g_warned.clear();
    g_width = 6;
    ShellServices s = shell_services_headless();
    s.msg_box_warn = warn;
    shell_services_install(s);
  }
  void TearDown() override { shell_services_install(shell_services_headless()); }

  // Runs the dialog modally; inside its loop `act` runs, then OK is pressed
  // (Cancel with ok false). A dialog that refuses OK is cancelled then.
  static int run(wxDialog& d, const std::function<void()>& act, bool ok = true) {
    d.CallAfter([&d, act, ok] {
      act();
      if (ok) press(&d, wxID_OK);
      if (d.IsModal()) d.EndModal(wxID_CANCEL);
    });
    return d.ShowModal();
  }
  static void press(wxWindow* d, int id) {
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(d->FindWindow(id));
    d->GetEventHandler()->ProcessEvent(e);
  }
  template <typename T>
  static T* item(wxWindow* d, int id) {
    T* w = dynamic_cast<T*>(d->FindWindow(id));
    EXPECT_NE(w, nullptr) << "no control " << id;
    return w;
  }
  static void click_radio(wxWindow* d, int id) {
    auto* r = item<wxRadioButton>(d, id);
    r->SetValue(true);
    wxCommandEvent e(wxEVT_RADIOBUTTON, id);
    e.SetEventObject(r);
    r->GetEventHandler()->ProcessEvent(e);
  }
  // Types the text over the field's text as a user does.
  static void type_over(wxWindow* d, int id, const char* text) {
    auto* edit = item<wxTextCtrl>(d, id);
    edit->SelectAll();
    edit->WriteText(text);
  }
  // The running modal dialog of the type, null when none.
  template <typename T>
  static T* modal() {
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* d = dynamic_cast<T*>(w); d && d->IsModal()) return d;
    return nullptr;
  }
  static std::string text(wxWindow* d, int id) { return item<wxTextCtrl>(d, id)->GetValue().utf8_string(); }

  static bool started_;
  static pid_t xvfb_;
  static wxFrame* frame_;
};

bool SmallInputDialogs::started_ = false;
pid_t SmallInputDialogs::xvfb_ = 0;
wxFrame* SmallInputDialogs::frame_ = nullptr;

}  // namespace

TEST_F(SmallInputDialogs, AnEmptyCaptionKeepsTheTitleAndPrompt) {
  CAskStringDialog d;
  std::string title, prompt;
  ASSERT_EQ(run(d, [&] {
              title = d.GetTitle().utf8_string();
              prompt = item<wxStaticText>(&d, IDC_ASKSTRING_PROMPT)->GetLabel().utf8_string();
              type_over(&d, IDC_ASKSTRING_VALUE, "ring; 'x'");
            }),
            wxID_OK);
  EXPECT_EQ(title, "Parameters ?");
  EXPECT_EQ(prompt, "Parameter name :");
  EXPECT_EQ(d.value, "ring; 'x'");
}

TEST_F(SmallInputDialogs, TheTextQuestionShowsItsCaptionAndPrompt) {
  set_ask_string_window(nullptr);
  install_small_input_dialogs();
  // The question's window is the dialog: found as the top window once shown.
  std::string title, prompt;
  wxTheApp->CallAfter([&] {
    if (auto* d = modal<CAskStringDialog>()) {
      title = d->GetTitle().utf8_string();
      prompt = item<wxStaticText>(d, IDC_ASKSTRING_PROMPT)->GetLabel().utf8_string();
      type_over(d, IDC_ASKSTRING_VALUE, "Group 7");
      press(d, wxID_OK);
    }
  });
  std::string value = "old";
  EXPECT_EQ(InputTextDlgWith("Group Name Dialog", "Name :", value), 1);
  set_ask_string_window(nullptr);
  EXPECT_EQ(title, "Group Name Dialog");
  EXPECT_EQ(prompt, "Name :");
  EXPECT_EQ(value, "Group 7");
}

TEST_F(SmallInputDialogs, WithoutBoundingSurfacesOnlyNotDefinedIsOffered) {
  CAssignBoundingDlg d;
  d.name = "not defined";
  d.method = 1;
  std::vector<std::string> listed;
  ASSERT_EQ(run(d, [&] {
              auto* combo = item<wxComboBox>(&d, IDC_BNDOBJ_NAME);
              for (unsigned i = 0; i < combo->GetCount(); ++i) listed.push_back(combo->GetString(i).utf8_string());
            }),
            wxID_OK);
  EXPECT_EQ(listed, std::vector<std::string>{"not defined"});
  EXPECT_EQ(d.name, "not defined");
  EXPECT_EQ(d.index, 0);
  EXPECT_EQ(d.method, 1);
}

TEST_F(SmallInputDialogs, TheBoundingNameSelectsTheFirstEntryItBegins) {
  CAssignBoundingDlg d;
  d.surfaces = {"Alpha", "Bezel", "bevel"};
  d.name = "BE";
  d.method = 4;
  ASSERT_EQ(run(d, [&] { click_radio(&d, IDC_BNDOBJ_METHOD0 + 6); }), wxID_OK);
  EXPECT_EQ(d.name, "Bezel");
  EXPECT_EQ(d.index, 2);
  EXPECT_EQ(d.method, 6);
}

TEST_F(SmallInputDialogs, ProjectionMethodSevenIsTowardsFixpointAndStaysSeven) {
  int method = 7;
  bool fixpoint = false;
  wxTheApp->CallAfter([&] {
    if (auto* d = modal<projectionMethodDialog>()) {
      fixpoint = item<wxRadioButton>(d, IDC_PROJECT_FIXPOINT)->GetValue();
      press(d, wxID_OK);
    }
  });
  EXPECT_EQ(ask_projection_method(&method), 1);
  EXPECT_TRUE(fixpoint);
  EXPECT_EQ(method, 7);

  // A click sets the method at once; Cancel leaves the caller's.
  projectionMethodDialog d(3);
  ASSERT_EQ(run(d, [&] { click_radio(&d, IDC_PROJECT_ZAXIS); }), wxID_OK);
  EXPECT_EQ(d.method, 2);
  int kept = 1;
  wxTheApp->CallAfter([&] {
    if (auto* p = modal<projectionMethodDialog>()) {
      click_radio(p, IDC_PROJECT_FIXPOINT);
      p->EndModal(wxID_CANCEL);
    }
  });
  EXPECT_EQ(ask_projection_method(&kept), 0);
  EXPECT_EQ(kept, 1);
}

TEST_F(SmallInputDialogs, TheSurfaceNameComesBackWhole) {
  const std::string long_name(600, 'n');
  wxTheApp->CallAfter([&] {
    if (auto* d = modal<projectSurfaceNameDialog>()) {
      type_over(d, IDC_PROJECT_PART, long_name.c_str());
      type_over(d, IDC_PROJECT_SURFACE, "12");
      press(d, wxID_OK);
    }
  });
  std::string name = "part";
  int number = 3;
  EXPECT_EQ(ask_project_surface_name(&name, &number), 1);
  EXPECT_EQ(name, long_name);
  EXPECT_EQ(number, 12);
}

TEST_F(SmallInputDialogs, AFormFieldOfZeroShowsTheGettersValueOrOne) {
  FormOptionsSetup s;
  s.set_line_width = set_width;
  s.get_line_width = get_width;
  s.set_head_length = set_width;  // a head row without a getter
  s.caption = "Arrow options";
  CFormOptions d(s);
  std::string width, head, title, typed;
  // The fields are checked once the typing is done.
  d.CallAfter([&] {
    title = d.GetTitle().utf8_string();
    type_over(&d, IDC_FORMOPT_WIDTH, "0");
    type_over(&d, IDC_FORMOPT_HEAD, "-3");
    d.CallAfter([&] {
      width = text(&d, IDC_FORMOPT_WIDTH);
      head = text(&d, IDC_FORMOPT_HEAD);
      // A number typed over the whole text stays.
      type_over(&d, IDC_FORMOPT_WIDTH, "12");
      d.CallAfter([&] {
        typed = text(&d, IDC_FORMOPT_WIDTH);
        d.EndModal(wxID_CANCEL);
      });
    });
  });
  ASSERT_EQ(d.ShowModal(), wxID_CANCEL);
  EXPECT_EQ(typed, "12");
  EXPECT_EQ(title, "Arrow options");
  EXPECT_EQ(width, "6");
  EXPECT_EQ(head, "1");
  EXPECT_EQ(g_width, 6);
}

TEST_F(SmallInputDialogs, FormOptionsOkSetsAndStoresEachShownRow) {
  FormOptionsSetup s;
  s.set_line_width = set_width;
  s.get_line_width = get_width;
  s.line_width_setting = 1953;  // the circle's line width
  ASSERT_EQ(settings_build(settings_catalogue()), 1);
  CFormOptions d(s);
  bool head_shown = true;
  std::string title;
  ASSERT_EQ(run(d, [&] {
              head_shown = d.FindWindow(IDC_FORMOPT_HEAD)->IsShown();
              title = d.GetTitle().utf8_string();
              type_over(&d, IDC_FORMOPT_WIDTH, "9");
            }),
            wxID_OK);
  EXPECT_FALSE(head_shown);
  EXPECT_EQ(title, "Form options");
  EXPECT_EQ(g_width, 9);
  int stored = 0;
  ASSERT_TRUE(settings_get_int(1953, stored));
  EXPECT_EQ(stored, 9);
}

TEST_F(SmallInputDialogs, SplitsOutsideTwoToAThousandAreRefused) {
  struct Case {
    const char* typed;
    bool accepted;
  };
  for (const Case& c : {Case{"1", false}, Case{"1001", false}, Case{"2", true}, Case{"1000", true},
                        Case{"abc", false}}) {
    g_warned.clear();
    CReduceStlFileDlg d;
    d.file = "/tmp/part.stl";
    d.triangles = "12";
    d.axis = 2;
    d.splits = 5;
    const int r = run(d, [&] { type_over(&d, IDC_REDUCE_SPLITS, c.typed); });
    EXPECT_EQ(r == wxID_OK, c.accepted) << c.typed;
    if (c.accepted) {
      EXPECT_EQ(std::to_string(d.splits), c.typed);
      EXPECT_EQ(d.axis, 2);
      EXPECT_TRUE(g_warned.empty());
    } else {
      EXPECT_EQ(d.splits, 5) << c.typed;
      ASSERT_EQ(g_warned.size(), 1u) << c.typed;
    }
  }
  EXPECT_EQ(g_warned.front(), "Please enter an integer.");
}

TEST_F(SmallInputDialogs, TheRangeMessageNamesTheBounds) {
  CReduceStlFileDlg d;
  run(d, [&] { type_over(&d, IDC_REDUCE_SPLITS, "1001"); });
  ASSERT_EQ(g_warned.size(), 1u);
  EXPECT_EQ(g_warned[0], "Please enter an integer between 2 and 1000.");
}

TEST_F(SmallInputDialogs, NoDirectionCheckedStillAnswersOne) {
  wxTheApp->CallAfter([&] {
    if (auto* d = modal<CScaleVolumeDlg>()) {
      for (int id : {IDC_SCALEVOL_X, IDC_SCALEVOL_Y, IDC_SCALEVOL_Z}) item<wxCheckBox>(d, id)->SetValue(false);
      press(d, wxID_OK);
    }
  });
  const float current = 12.5f;
  float wanted = 0.0f;
  int x = 1, y = 1, z = 1;
  EXPECT_EQ(ask_volume_scale(&current, &wanted, &x, &y, &z), 1);
  EXPECT_EQ(wanted, 12.5f);
  EXPECT_EQ(x + y + z, 0);
}

TEST_F(SmallInputDialogs, TheNewVolumeStartsAtTheCurrentOne) {
  CScaleVolumeDlg d;
  d.current = 2.5f;
  std::string shown;
  ASSERT_EQ(run(d, [&] {
              shown = text(&d, IDC_SCALEVOL_NEW);
              type_over(&d, IDC_SCALEVOL_NEW, "40");
            }),
            wxID_OK);
  EXPECT_EQ(shown, "2.5");
  EXPECT_EQ(d.new_volume, 40.0f);
  EXPECT_EQ(d.x + d.y + d.z, 3);
}

TEST_F(SmallInputDialogs, TheCopyModeFreesOnlyItsLevel) {
  struct Case {
    int mode;
    bool level, distance;
  };
  for (const Case& c : {Case{0, false, false}, Case{1, true, false}, Case{2, false, true}}) {
    CInternalSupport d;
    d.copy_mode = c.mode;
    bool level = false, distance = false;
    std::string z_move;
    run(
        d,
        [&] {
          level = d.FindWindow(IDC_INTSUP_ZLEVEL)->IsThisEnabled();
          distance = d.FindWindow(IDC_INTSUP_ZDISTANCE)->IsThisEnabled();
          z_move = text(&d, IDC_INTSUP_ZMOVE);
        },
        false);
    EXPECT_EQ(level, c.level) << c.mode;
    EXPECT_EQ(distance, c.distance) << c.mode;
    EXPECT_EQ(z_move, "-0.05");
  }
  // A click redoes the enabling.
  CInternalSupport d;
  d.copy_mode = 0;
  bool level = false;
  run(
      d,
      [&] {
        click_radio(&d, IDC_INTSUP_TOLEVEL);
        level = d.FindWindow(IDC_INTSUP_ZLEVEL)->IsThisEnabled();
      },
      false);
  EXPECT_TRUE(level);
}

TEST_F(SmallInputDialogs, AReinforcementTextThatIsNoNumberKeepsItsValue) {
  double z_move = -0.05, z_level = 0.0, z_distance = -1.0;
  int mode = 1;
  wxTheApp->CallAfter([&] {
    if (auto* d = modal<CInternalSupport>()) {
      click_radio(d, IDC_INTSUP_TODISTANCE);
      type_over(d, IDC_INTSUP_ZMOVE, "-0.25mm");
      type_over(d, IDC_INTSUP_ZDISTANCE, "deep");
      press(d, wxID_OK);
    }
  });
  EXPECT_EQ(ask_internal_support(&z_move, &mode, &z_level, &z_distance), 1);
  EXPECT_EQ(mode, 2);
  EXPECT_DOUBLE_EQ(z_move, -0.25);
  EXPECT_DOUBLE_EQ(z_distance, -1.0);
  EXPECT_DOUBLE_EQ(z_level, 0.0);
}

TEST_F(SmallInputDialogs, CancelWritesNothingBack) {
  wxTheApp->CallAfter([&] {
    if (auto* d = modal<CRestoreVRMLDlg>()) {
      click_radio(d, IDC_RESTORE_NORMAL + 2);
      d->EndModal(wxID_CANCEL);
    }
  });
  int tolerance = 1;
  EXPECT_EQ(ask_restore_vrml_tolerance(&tolerance), 0);
  EXPECT_EQ(tolerance, 1);

  CRestoreVRMLDlg d;
  ASSERT_EQ(run(d, [&] { click_radio(&d, IDC_RESTORE_NORMAL + 2); }), wxID_OK);
  EXPECT_EQ(d.tolerance, 2);
}

TEST_F(SmallInputDialogs, TheSurfaceTableReachesTheDialogsOnceInstalled) {
  install_small_input_dialogs();
  EXPECT_EQ(shell_services().surface_dialogs.projection_method_dialog, &ask_projection_method);
  EXPECT_EQ(shell_services().surface_dialogs.project_surface_name_dialog, &ask_project_surface_name);
  EXPECT_NE(small_dialog_hooks().form_options, nullptr);
  set_ask_string_window(nullptr);
  small_dialog_hooks_reset();
}

}  // namespace dialogs_small_input_dialogs_test
