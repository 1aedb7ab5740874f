// Drives the name entry dialog and the number combo boxes as a user would, on
// the X display of DISPLAY: `app_rename_dlg_probe <scenario>`. Prints one line
// per failed check; exit code 0 when every check held.
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <functional>
#include <string>
#include <vector>

#include "app/number_fields.h"
#include "app/rename_dlg.h"
#include "app/tests/probe_main.h"
#include "core/shell.h"

namespace {

std::vector<std::string> g_failures;
std::vector<std::string> g_boxes;

void check(bool ok, const std::string& what) {
  if (!ok) g_failures.push_back(what);
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

void install_box_capture() {
  ShellServices s = shell_services_headless();
  s.msg_box_ok = [](const char* t) {
    g_boxes.emplace_back(t);
    return 1;
  };
  shell_services_install(s);
}

wxTextCtrl* edit_of(CRenameDlg& d) {
  return dynamic_cast<wxTextCtrl*>(d.FindWindow(IDC_RENAME_NAME));
}

void press(CRenameDlg& d, int id) {
  wxWindow* button = d.FindWindow(id);
  check(button != nullptr, "button " + std::to_string(id));
  if (!button) return;
  wxCommandEvent ev(wxEVT_BUTTON, id);
  ev.SetEventObject(button);
  button->ProcessWindowEvent(ev);
}

using Action = std::function<void(CRenameDlg&)>;

// Runs the dialog while the actions act one by one, 150 ms apart; the last
// must close it.
int run_with_user(CRenameDlg& dlg, std::vector<Action> actions) {
  wxTimer timer;
  std::size_t next = 0;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (!dlg.IsShown() || !dlg.IsModal() || next >= actions.size()) return;
    actions[next++](dlg);
  });
  timer.Start(150);
  const int result = dlg.DoModal();
  timer.Stop();
  check(next == actions.size(), "closed after " + std::to_string(next) + " actions");
  return result;
}

void fill(CRenameDlg& dlg) {
  dlg.title = "Material name";
  dlg.question = "New name for the material ?";
  dlg.name = "Steel";
}

void confirm_limit() {
  install_box_capture();
  CRenameDlg dlg(nullptr);
  fill(dlg);
  const std::string long_name = repeat("\xC3\xA4", 101);
  const std::string fitting = repeat("\xC3\xA4", 100);
  const int result = run_with_user(
      dlg, {[](CRenameDlg& d) {
              check(d.GetTitle() == "Material name", "title: " + d.GetTitle().utf8_string());
              auto* q = dynamic_cast<wxStaticText*>(d.FindWindow(IDC_RENAME_QUESTION));
              check(q && q->GetLabel() == "New name for the material ?", "question shown");
              wxTextCtrl* e = edit_of(d);
              long from = -1, to = -1;
              e->GetSelection(&from, &to);
              check(e->GetValue() == "Steel" && from == 0 && to == 5,
                    "the name is shown fully selected: " + std::to_string(from) + ".." +
                        std::to_string(to));
              wxUIActionSimulator sim;
              const wxRect r = e->GetScreenRect();
              sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
              sim.Char('x');
            },
            [&](CRenameDlg& d) {
              check(edit_of(d)->GetValue() == "x",
                    "typing replaces the name: " + edit_of(d)->GetValue().utf8_string());
              edit_of(d)->ChangeValue(wxString::FromUTF8(long_name));
              press(d, wxID_OK);
            },
            [&](CRenameDlg& d) {
              check(d.IsModal(), "a 101-character name keeps the dialog open");
              check(g_boxes.size() == 1 &&
                        g_boxes[0] == "Please enter no more than 100 characters.",
                    "the too-long message is shown once");
              check(d.name == "Steel", "a refused name is not taken");
              edit_of(d)->ChangeValue(wxString::FromUTF8(fitting));
              press(d, wxID_OK);
            }});
  check(result == wxID_OK, "OK closes with 100 characters (200 bytes)");
  check(dlg.name == fitting, "the confirmed name is read back");
  check(g_boxes.size() == 1, "no box for a name that fits");
  shell_services_reset();
}

void cancel() {
  install_box_capture();
  CRenameDlg dlg(nullptr);
  fill(dlg);
  const int result = run_with_user(dlg, {[](CRenameDlg& d) {
                                     edit_of(d)->ChangeValue("Other");
                                     press(d, wxID_CANCEL);
                                   }});
  check(result == wxID_CANCEL, "Cancel answers wxID_CANCEL");
  check(dlg.name == "Steel" && dlg.title == "Material name" &&
            dlg.question == "New name for the material ?",
        "Cancel leaves the caller's values");
  check(g_boxes.empty(), "no message on Cancel");
  shell_services_reset();
}

void combos() {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "combos");
  auto* box = new wxComboBox(frame, wxID_ANY);
  const int ints[] = {3, -1};
  const float floats[] = {0.5f, 2.0f};
  const char* const words[] = {"one", "two", nullptr};
  static const Preset fine{0.01f, "Fine"};
  PresetValueList presets;
  presets.preset_count = 1;
  presets.presets[0] = &fine;
  push_recent_value(0.25f, presets.recent);
  FillComboWithInts(box, ints);
  FillComboWithFloats(box, floats);
  FillComboWithStrings(box, words);
  AddComboFloat(box, 1.125f);
  AddComboDefault(box);
  AddComboNotRestricted(box);
  AddComboAll(box);
  AddComboLangString(box, 40062);
  std::string shown;
  presets.current = 0.01f;
  check(ShowPresetValue(shown, box, presets) == 0 && shown == "Fine", "preset shown by name");
  const std::vector<std::string> want = {"3", "-1", "0.5", "2.", "one", "two", "1.125",
                                         "default", "not restricted", "All", "default",
                                         "Fine", "0.25"};
  std::vector<std::string> got;
  for (const wxString& s : box->GetStrings()) got.push_back(s.utf8_string());
  check(got == want, "the combo box lists the numbers and words in order");
  frame->Destroy();
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<probe::Scenario> scenarios = {
      {"confirm-limit", confirm_limit},
      {"cancel", cancel},
      {"combos", combos},
  };
  return probe::probe_main(argc, argv, scenarios, g_failures, 60, probe::exit_on_assert);
}
