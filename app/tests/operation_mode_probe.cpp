// Drives the operation-mode chooser and the Fix Help window with the real
// widgets on the X display of DISPLAY: `app_operation_mode_probe <scenario>`.
// Prints one line per failed check; exit code 0 when every check held.
#include <wx/app.h>
#include <wx/aui/aui.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/docview.h>
#include <wx/evtloop.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/fix_help_dlg.h"
#include "app/language.h"
#include "app/main_frame.h"
#include "app/operation_mode_dlg.h"
#include "app/pictures.h"
#include "app/profile.h"
#include "app/tests/probe_main.h"
#include "core/edition.h"
#include "core/shell.h"
#include "select/error_display_mode.h"
#include "view/shortcuts.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace opmode_ids;
std::vector<std::string> g_failures;

void check(bool ok, const std::string& what) {
  if (!ok) g_failures.push_back(what);
}

bool spin_until(const std::function<bool()>& done, int max_ms) {
  const auto start = Clock::now();
  wxGUIEventLoop loop;
  wxEventLoopActivator active(&loop);
  while (!done() && Clock::now() - start < std::chrono::milliseconds(max_ms)) {
    while (loop.Pending()) loop.Dispatch();
    loop.ProcessIdle();
    wxTheApp->ProcessPendingEvents();
    wxMilliSleep(5);
  }
  return done();
}

constexpr int kPatienceMs = 120000;

// The chooser's buttons shown, left to right, and the window's width.
struct ChooserLayout {
  std::vector<int> ids;
  std::vector<wxRect> rects;
  int width = 0;
};
ChooserLayout chooser_layout(int sizvet) {
  g_edition = EditionValues{2, sizvet ? 0 : 1, sizvet, 0};
  COperationModeDlg dlg(nullptr);
  ChooserLayout out;
  for (int id : {IDC_OMD_FIX_MODEL_BUTTON, IDC_OMD_PAINT_TEX_BUTTON, IDC_OMD_PRINT_PREP_BUTTON,
                 IDC_OMD_VIEW_MODEL_BUTTON}) {
    wxWindow* b = dlg.FindWindow(id);
    check(b != nullptr, "button " + std::to_string(id) + " missing");
    if (b && b->IsShown()) {
      out.ids.push_back(id);
      out.rects.push_back(b->GetRect());
    }
  }
  out.width = dlg.GetSize().x;
  check(dlg.mode() == 1, "the chooser starts at mode 1");
  return out;
}

// Sizvet Veltra: three buttons side by side without a gap, a narrower window.
void sizvet_three_buttons() {
  const ChooserLayout four = chooser_layout(0);
  const ChooserLayout three = chooser_layout(1);
  check(four.ids.size() == 4, "four buttons: " + std::to_string(four.ids.size()));
  check(three.ids == std::vector<int>{IDC_OMD_FIX_MODEL_BUTTON, IDC_OMD_PRINT_PREP_BUTTON,
                                      IDC_OMD_VIEW_MODEL_BUTTON},
        "Sizvet shows Fix Model, Print Preparation, View Model");
  check(three.width < four.width, "the window narrower: " + std::to_string(three.width) +
                                      " against " + std::to_string(four.width));
  if (three.rects.size() == 3 && four.rects.size() == 4) {
    // The gap between neighbours is the one of the four-button row.
    const int gap = four.rects[1].x - four.rects[0].GetRight();
    for (int i = 1; i < 3; ++i) {
      check(three.rects[i].x - three.rects[i - 1].GetRight() == gap,
            "no gap where Paint and Texture was, button " + std::to_string(i));
      check(three.rects[i].y == three.rects[0].y, "one row");
    }
  }
}

// The chooser run modally, ended by `end` once it shows; the mode read after.
int run_chooser(const std::function<void(wxDialog&)>& end, int* code) {
  g_edition = EditionValues{2, 1, 0, 0};
  COperationModeDlg dlg(nullptr);
  wxTheApp->CallAfter([&dlg, end] { end(dlg); });
  *code = dlg.ShowModal();
  return dlg.mode();
}

void close_box_gives_mode_1() {
  int code = 0;
  // The close box: a close request of the window.
  int mode = run_chooser([](wxDialog& d) { d.Close(); }, &code);
  check(mode == 1, "close box: mode " + std::to_string(mode));
  check(code == wxID_CANCEL, "close box ends with Cancel");
  mode = run_chooser(
      [](wxDialog& d) {
        probe::click_button(&d, IDC_OMD_PRINT_PREP_BUTTON);
      },
      &code);
  check(mode == 3, "Print Preparation: mode " + std::to_string(mode));
  check(code == wxID_OK, "a mode button ends with OK");
  mode = run_chooser([](wxDialog& d) { probe::click_button(&d, IDC_OMD_VIEW_MODEL_BUTTON); }, &code);
  check(mode == 4, "View Model: mode " + std::to_string(mode));
}

struct Frame {
  CMainFrame* frame = nullptr;
  wxDocManager* manager = nullptr;
  bool gone = false;
  ~Frame() {
    if (frame && !gone) {
      frame->Close(true);
      spin_until([this] { return gone; }, kPatienceMs);
    }
    delete manager;
  }
};

bool make_frame(Frame& f) {
  g_edition = EditionValues{2, 1, 0, 0};
  f.manager = new wxDocManager;
  f.frame = new CMainFrame;
  if (!f.frame->Create(f.manager, "Morvel Pro - Untitled")) {
    check(false, "the frame was not created");
    f.gone = true;
    return false;
  }
  f.frame->Bind(wxEVT_DESTROY, [&f](wxWindowDestroyEvent& e) {
    if (e.GetEventObject() == f.frame) f.gone = true;
    e.Skip();
  });
  f.frame->SetViewWindow(new wxPanel(f.frame, wxID_ANY));
  f.frame->SetSize(0, 0, 1200, 900);
  f.frame->Show();
  wxTheApp->SetTopWindow(f.frame);
  spin_until([&f] { return f.frame->IsShownOnScreen(); }, kPatienceMs);
  return true;
}

// The locate-errors button's picture follows the error display mode; the
// help text is the introduction, read-only.
void fix_help_locate_picture() {
  Frame f;
  if (!make_frame(f)) return;
  CFixHelpDlg* dlg = fix_help_dialog();
  check(dlg != nullptr, "the Fix Help window was made with the frame");
  if (!dlg) return;
  check(dlg->GetParent() == f.frame->FindWindow(IDD_FIXHELP_BAR), "it fills the Fix Help bar");
  set_error_display_mode(0);
  dlg->UpdateLocateButton();
  check(dlg->LocatePicture() == fixhelp_ids::kLocateOff, "mode 0: picture 10834");
  set_error_display_mode(2);
  dlg->UpdateLocateButton();
  check(dlg->LocatePicture() == fixhelp_ids::kLocateOn, "mode 2: picture 10835");
  set_error_display_mode(0);
  dlg->UpdateLocateButton();
  check(dlg->LocatePicture() == fixhelp_ids::kLocateOff, "off again: picture 10834");
  check(dlg->HelpText().find("help on every step") != std::string::npos,
        "the introduction: " + dlg->HelpText());
  auto* text = dynamic_cast<wxTextCtrl*>(dlg->FindWindow(fixhelp_ids::IDC_FH_TEXT));
  check(text && !text->IsEditable(), "the text box is read-only");
  for (int id : {fixhelp_ids::IDC_FH_VERIFY, fixhelp_ids::IDC_FH_REPAIR,
                 fixhelp_ids::IDC_FH_SELFINTERSECT, fixhelp_ids::IDC_FH_FILL_GAP,
                 fixhelp_ids::IDC_FH_JOIN_GAPS, fixhelp_ids::IDC_FH_SUR_SELECT,
                 fixhelp_ids::IDC_FH_SUR_DELETE, fixhelp_ids::IDC_FH_LOCATE_ERRORS_BTN,
                 fixhelp_ids::IDC_FH_TRIANGLE_EDIT_BTN, fixhelp_ids::IDC_FH_OFFSET}) {
    wxWindow* b = dlg->FindWindow(id);
    check(b && b->IsEnabled(), "button " + std::to_string(id) + " enabled");
  }
  // The text box keeps 10 pixels to the window's edges, its top at 282.
  f.frame->ShowFixHelpBar();
  spin_until([dlg] { return dlg->IsShownOnScreen(); }, kPatienceMs);
  dlg->SetSize(260, 500);
  const wxRect r = text ? text->GetRect() : wxRect();
  check(r == wxRect(10, 282, 240, 208), "text box " + std::to_string(r.x) + "," +
                                            std::to_string(r.y) + " " + std::to_string(r.width) +
                                            "x" + std::to_string(r.height));
}

// Join Gaps and Locate Errors post their commands to the frame: no box says
// a core is missing.
void fix_help_posts_commands() {
  Frame f;
  if (!make_frame(f)) return;
  std::vector<std::string> boxes;
  static std::vector<std::string>* seen = nullptr;
  seen = &boxes;
  shell_services().msg_box_warn = [](const char* text) {
    seen->emplace_back(text);
    return 1;
  };
  CFixHelpDlg* dlg = fix_help_dialog();
  if (!dlg) return;
  dlg->StartStep(fixhelp_ids::IDC_FH_JOIN_GAPS);
  dlg->StartStep(fixhelp_ids::IDC_FH_LOCATE_ERRORS_BTN);
  check(boxes.empty(), "not-available boxes: " + std::to_string(boxes.size()));
  seen = nullptr;
}

// Closing the Fix Help bar sets expert mode and hides it.
void fix_help_close_sets_expert() {
  Frame f;
  if (!make_frame(f)) return;
  f.frame->SetPromptedMode(1);
  f.frame->ShowFixHelpBar();
  check(f.frame->IsFixHelpBarVisible() == 1, "the bar shows");
  wxAuiManager* aui = wxAuiManager::GetManager(f.frame);
  wxWindow* bar = f.frame->FindWindow(IDD_FIXHELP_BAR);
  if (!aui || !bar) {
    check(false, "no pane manager or bar");
    return;
  }
  wxAuiManagerEvent e(wxEVT_AUI_PANE_CLOSE);
  e.SetManager(aui);
  e.SetPane(&aui->GetPane(bar));
  f.frame->ProcessWindowEvent(e);
  check(f.frame->prompted_mode() == 2, "expert mode after closing");
  check(f.frame->IsFixHelpBarVisible() == 0, "the bar hidden");
}

// Every picture the windows name is in the program.
void pictures_present() {
  for (int id : {10844, 10845, 10846, 10847, 10848, 10849, 10903, 10904, 10910, 10911, 10624,
                 10625, 10628, 10629, 10632, 10633, 10636, 10637, 10640, 10641, 10644, 10645,
                 10648, 10649, 10652, 10653, 10834, 10835, 10837, 10838, 10839}) {
    const wxBitmap b = app_picture(id);
    check(b.IsOk(), "picture " + std::to_string(id));
  }
  check(!app_picture(1).IsOk(), "no picture 1");
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<probe::Scenario> scenarios = {
      {"sizvet-three-buttons", sizvet_three_buttons},
      {"close-box-mode-1", close_box_gives_mode_1},
      {"fix-help-locate", fix_help_locate_picture},
      {"fix-help-posts-commands", fix_help_posts_commands},
      {"fix-help-close-expert", fix_help_close_sets_expert},
      {"pictures", pictures_present},
  };
  return probe::probe_main(argc, argv, scenarios, g_failures, 300, probe::report_assert,
                           [] {
                             install_language_services();
                             shortcuts_init(2, 1);
                             profile_open("Morvel Pro");
                           },
                           [] { profile_close(); });
}
