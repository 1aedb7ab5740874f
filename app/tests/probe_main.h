// Test helper: the main of a probe program, `probe <scenario>`. It starts the
// toolkit and the settings, runs the scenario and prints one line per failed
// check; exit code 0 when every check held, 1 otherwise, 2 for an unknown
// scenario or when the toolkit cannot start.
#pragma once

#include <unistd.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/settings_catalogue.h"
#include "app/settings_store.h"

namespace probe {

// The modal dialog now open, or null.
inline wxDialog* open_modal_dialog() {
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) return d;
  return nullptr;
}

// A click on w's button id, as the toolkit sends it; false without the button.
inline bool click_button(wxWindow* w, int id) {
  wxWindow* b = w->FindWindow(id);
  if (!b) return false;
  wxCommandEvent e(wxEVT_BUTTON, id);
  e.SetEventObject(b);
  b->GetEventHandler()->ProcessEvent(e);
  return true;
}

// A click on w's radio id as the toolkit sends it, the radio checked first;
// false without the radio.
inline bool choose_radio(wxWindow* w, int id) {
  auto* r = dynamic_cast<wxRadioButton*>(w->FindWindow(id));
  if (!r) return false;
  r->SetValue(true);
  wxCommandEvent e(wxEVT_RADIOBUTTON, id);
  e.SetEventObject(r);
  e.SetInt(1);
  r->GetEventHandler()->ProcessEvent(e);
  return true;
}

// The text of w's edit id, UTF-8; "<none>" without the edit.
inline std::string edit_text_of(wxWindow* w, int id) {
  auto* t = dynamic_cast<wxTextCtrl*>(w->FindWindow(id));
  return t ? std::string(t->GetValue().utf8_str()) : "<none>";
}

// Sets the text of w's edit id as typing does (a change event follows).
inline void set_edit_text(wxWindow* w, int id, const std::string& s) {
  if (auto* t = dynamic_cast<wxTextCtrl*>(w->FindWindow(id))) t->SetValue(wxString::FromUTF8(s));
}

class ProbeApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

using Scenario = std::pair<std::string, void (*)()>;

// An assertion handler: a failed toolkit assertion ends the probe at once,
// exit code 3, rather than asking.
inline void exit_on_assert(const wxString& file, int line, const wxString& func,
                           const wxString& cond, const wxString& msg) {
  std::printf("toolkit assertion %s:%d %s: %s %s\n", file.utf8_string().c_str(), line,
              func.utf8_string().c_str(), cond.utf8_string().c_str(), msg.utf8_string().c_str());
  std::fflush(stdout);
  std::_Exit(3);
}

// An assertion handler that reports a failed toolkit assertion on the error
// stream and lets the run go on.
inline void report_assert(const wxString& file, int line, const wxString& func,
                          const wxString& cond, const wxString& msg) {
  std::fprintf(stderr, "toolkit assertion %s:%d %s: %s %s\n", file.utf8_string().c_str(), line,
               func.utf8_string().c_str(), cond.utf8_string().c_str(), msg.utf8_string().c_str());
}

// `alarm_seconds` ends a scenario that never ends; `before` and `after` run
// around the scenario once the settings are built.
inline int probe_main(int argc, char** argv, const std::vector<Scenario>& scenarios,
                      const std::vector<std::string>& failures, unsigned alarm_seconds,
                      wxAssertHandler_t assert_handler, const std::function<void()>& before = {},
                      const std::function<void()>& after = {}) {
  if (argc != 2) return 2;
  const std::string scenario = argv[1];
  void (*run)() = nullptr;
  for (const auto& [name, fn] : scenarios)
    if (name == scenario) run = fn;
  if (!run) return 2;

  ::alarm(alarm_seconds);
  wxSetAssertHandler(assert_handler);
  wxApp::SetInstance(new ProbeApp);
  int wx_argc = 1;
  if (!wxEntryStart(wx_argc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "the toolkit did not start\n");
    return 2;
  }
  wxTheApp->SetAppDisplayName("Morvel Pro");
  if (!settings_build(settings_catalogue())) return 2;
  if (before) before();
  run();
  if (after) after();
  wxTheApp->OnExit();
  wxEntryCleanup();
  for (const std::string& f : failures) std::printf("%s\n", f.c_str());
  return failures.empty() ? 0 : 1;
}

}  // namespace probe
