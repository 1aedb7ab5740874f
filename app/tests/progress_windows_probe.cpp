// Drives the real progress windows and the input lock as a user would, on
// the X display of DISPLAY: `app_progress_windows_probe <scenario>`. Prints
// one line per failed check and exits with 0 when every check held, 1
// otherwise, 2 for an unknown scenario or when the toolkit cannot start.
#include <unistd.h>
#include <wx/app.h>
#include <wx/aui/auibar.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/docview.h>
#include <wx/init.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/input_lock.h"
#include "app/main_frame.h"
#include "app/progress_windows.h"
#include "app/settings_catalogue.h"
#include "app/settings_store.h"
#include "app/tests/probe_main.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "view/interaction_state.h"

namespace {

std::vector<std::string> g_failures;
bool g_frame_creation = false;
int g_frame_asserts = 0;

void check(bool ok, const std::string& what) {
  if (!ok) g_failures.push_back(what);
}

std::string str(int v) { return std::to_string(v); }

// The live window of that dialog id, not one waiting for its deletion.
wxDialog* window_of(int id) {
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* d = dynamic_cast<wxDialog*>(w);
        d && d->GetId() == id && !d->IsBeingDeleted() && !wxPendingDelete.Member(d))
      return d;
  return nullptr;
}

wxDialog* main_window() { return window_of(IDD_PROGRESS_DLG); }
wxDialog* plain_window() { return window_of(IDD_NS_PROGRESS_DLG); }

std::string text_of(wxDialog* d, int id) {
  auto* t = d ? dynamic_cast<wxStaticText*>(d->FindWindow(id)) : nullptr;
  return t ? t->GetLabel().utf8_string() : std::string("<none>");
}

// The plain window's percentage text, found by its name.
std::string plain_percent() {
  wxDialog* d = plain_window();
  auto* t = d ? dynamic_cast<wxStaticText*>(d->FindWindow("IDC_NS_PROGRESS_VALUE")) : nullptr;
  return t ? t->GetLabel().utf8_string() : std::string("<none>");
}

wxButton* button(int id) {
  wxDialog* d = main_window();
  return d ? dynamic_cast<wxButton*>(d->FindWindow(id)) : nullptr;
}

std::string buttons_state() {
  std::string s;
  for (int id : {ID_PROGRESS_PAUSE, IDC_PROGRESS_RESUME, IDC_PROGRESS_STOP}) {
    wxButton* b = button(id);
    s += !b ? '?' : b->IsEnabled() ? '1' : '0';
  }
  return s;
}

// A real mouse click in the middle of the button.
void click(wxWindow* w) {
  if (!w) return;
  const wxRect r = w->GetScreenRect();
  wxUIActionSimulator sim;
  sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
  sim.MouseClick();
}

// Lets the toolkit settle for a while.
void settle(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    wxTheApp->Yield();
    wxMilliSleep(5);
  }
}

// Lets the toolkit work until the condition holds, at most two minutes (the
// sanitized probe on a loaded machine is slow).
bool wait_until(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    wxTheApp->Yield();
    wxMilliSleep(5);
  }
  return true;
}

// Before the windows exist every call changes nothing.
void no_window() {
  check(progress_step(5) == 1, "progress_step without window answers progress_continue");
  check(progress_poll() == 1, "the core's poll without window answers 1");
  check(progress_window_poll() == 1, "the window poll without window answers 1");
  check(progress_reset() == 0, "reset without window answers 0");
  check(progress_show() == 0, "show without window answers 0");
  check(progress_close_and_enable() == 0, "close without window answers 0");
  check(progress_set_buttons(1, 1, 1) == 0, "set_buttons without window answers 0");
  check(ns_progress_reset() == 0, "ns reset without window answers 0");
  check(GetOperationStatus() == 0, "nothing became busy");
  check(progress_destroy() == 0, "destroy without window answers 0");
}

void percent_and_message() {
  create_progress_windows();
  wxDialog* d = main_window();
  check(d != nullptr, "the main window exists after creation");
  check(plain_window() != nullptr, "the plain window exists after creation");
  if (!d) return;
  check(!d->IsShown(), "the main window starts hidden");
  check(d->GetTitle() == "Morvel Pro", "caption: " + d->GetTitle().utf8_string());
  check(text_of(d, IDC_PROGRESS_VALUE) == "0 %", "start text: " + text_of(d, IDC_PROGRESS_VALUE));
  check(buttons_state() == "101", "open: Pause and Stop enabled, got " + buttons_state());

  // Through the core's entry, as the mesh kernel reports.
  progress_set_percent(37);
  check(text_of(d, IDC_PROGRESS_VALUE) == "37 %",
        "37 reads '37 %': " + text_of(d, IDC_PROGRESS_VALUE));
  // The same value again touches no control.
  dynamic_cast<wxStaticText*>(d->FindWindow(IDC_PROGRESS_VALUE))->SetLabel("marker");
  progress_set_percent(37);
  check(text_of(d, IDC_PROGRESS_VALUE) == "marker", "37 twice updated the text again");
  progress_step(38);
  check(text_of(d, IDC_PROGRESS_VALUE) == "38 %", "step 38: " + text_of(d, IDC_PROGRESS_VALUE));

  // After a reset the next percentage shows, even the one shown before.
  check(progress_reset() == 1, "reset answers 1");
  check(text_of(d, IDC_PROGRESS_VALUE) == "0 %", "reset text: " + text_of(d, IDC_PROGRESS_VALUE));
  progress_step(38);
  check(text_of(d, IDC_PROGRESS_VALUE) == "38 %",
        "38 after reset: " + text_of(d, IDC_PROGRESS_VALUE));

  progress_set_message(1, "Reading...");
  check(text_of(d, IDC_PROGRESS_LABEL) == "Reading...", "message line 1");
  progress_set_message(2, "Translating...");
  check(text_of(d, IDC_PROGRESS_LABEL) == "Translating...", "line 2 sets the same message line");
  progress_set_title("Large STL Input");
  check(d->GetTitle() == "Large STL Input", "title set");
  check(progress_set_buttons(0, 0, 1) == 1 && buttons_state() == "001", "buttons 0,0,1");

  // A quiet run: hidden, input untouched.
  check(progress_set_hidden(1) == 1, "set_hidden answers 1");
  check(progress_hidden_state() == 2, "hidden state 2");
  check(!d->IsShown() && GetOperationStatus() == 0, "hidden run keeps the window hidden, not busy");
  check(progress_show() == 1, "show answers 1");
  check(d->IsShown(), "shown");
  check(progress_hidden_state() == 1, "after show the hidden state is 1");
  check(GetOperationStatus() == kOperationBusy, "show marks the program busy");
  check(progress_close_and_enable() == 1, "close answers 1");
  check(!d->IsShown() && GetOperationStatus() == 0, "close hides and clears busy");
  check(progress_hidden_state() == 2, "closed: hidden state 2");

  // The plain window keeps its own last percentage.
  wxDialog* p = plain_window();
  ns_progress_set_title("Undo data");
  ns_progress_set_message("");
  check(ns_progress_reset() == 1, "ns reset answers 1");
  ns_progress_show(0);
  check(p->IsShown() && GetOperationStatus() == 0, "the plain window shows, input as it was");
  ns_progress_set_percent(37);
  check(plain_percent() == "37 %", "plain 37: " + plain_percent());
  check(ns_progress_pump() == 0, "pump answers 0");
  ns_progress_hide();
  check(!p->IsShown(), "the plain window hides");

  destroy_progress_windows();
  check(main_window() == nullptr && plain_window() == nullptr, "both windows destroyed");
  check(progress_step(3) == 1, "after destroy progress_step answers progress_continue");
}

// A long operation as the document runs one, with the user at the buttons:
// actions act one by one, each when its condition holds.
struct UserAction {
  std::function<bool()> ready;
  std::function<void()> act;
};

struct OperationRun {
  int last_poll = 1;
  long steps = 0;
  std::size_t done = 0;
};

// Runs until the poll answers 0, or for `after` steps once every action acted.
OperationRun run_operation(std::vector<UserAction> actions, long after) {
  OperationRun run;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (run.done < actions.size() && actions[run.done].ready()) actions[run.done++].act();
  });
  timer.Start(100);
  progress_reset();
  progress_set_title("Long test operation");
  progress_set_message(1, "Working");
  progress_show();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
  long left = after;
  while (std::chrono::steady_clock::now() < deadline && left > 0) {
    run.last_poll = progress_step(static_cast<int>(run.steps % 101));
    ++run.steps;
    if (run.last_poll == 0) break;
    if (run.done == actions.size()) --left;
    wxMilliSleep(2);
  }
  timer.Stop();
  return run;
}

void pause_then_stop() {
  create_progress_windows();
  std::string paused_buttons, stopped_buttons;
  int paused_flag = 0;
  const OperationRun run =
      run_operation({{[] { return main_window() && main_window()->IsShownOnScreen(); },
                      [] { click(button(ID_PROGRESS_PAUSE)); }},
                     {[] { return progress_paused == 1; },
                      [&] {
                        paused_flag = progress_paused;
                        paused_buttons = buttons_state();
                        click(button(IDC_PROGRESS_STOP));
                      }}},
                    100);
  check(run.done == 2, "both clicks acted: " + str(static_cast<int>(run.done)));
  check(paused_flag == 1, "Pause ran its loop");
  check(paused_buttons == "011", "paused: Resume and Stop enabled, got " + paused_buttons);
  check(run.last_poll == 0, "the interrupted poll answers 0");
  check(progress_paused == 0, "Stop ended the pause");
  check(progress_stopped == 1 && progress_stop_flag == 1, "Stop set the stop flag");
  stopped_buttons = buttons_state();
  check(stopped_buttons == "001", "after Stop only Stop is enabled, got " + stopped_buttons);
  check(GetOperationStatus() == kOperationBusy, "busy while the window is up");

  check(progress_close_and_enable() == 1, "close answers 1");
  check(progress_poll() == 1, "after close the poll answers 1");
  check(progress_stopped == 1, "the stop flag stays for the caller");
  check(GetOperationStatus() == 0, "close clears busy");
  check(!main_window()->IsShown(), "closed window hidden");
  progress_reset();
  check(progress_stopped == 0, "reset clears the stop flag");
  check(buttons_state() == "101", "reset enables Pause and Stop, got " + buttons_state());
  destroy_progress_windows();
}

// Esc on the window acts as its Stop.
void escape_stops() {
  create_progress_windows();
  const OperationRun run = run_operation({{[] { return main_window() && main_window()->IsShownOnScreen(); },
                                           [] {
                                             // The keys go to the window under the pointer.
                                             const wxRect r = main_window()->GetScreenRect();
                                             wxUIActionSimulator sim;
                                             sim.MouseMove(r.x + r.width / 2, r.y + 4);
                                             main_window()->SetFocus();
                                             sim.Char(WXK_ESCAPE);
                                           }}},
                                         200);
  check(run.done == 1, "the key was sent");
  check(run.last_poll == 0, "the poll after Esc answers 0");
  check(progress_stopped == 1 && progress_stop_flag == 1, "Esc set the stop flag");
  progress_close_and_enable();
  destroy_progress_windows();
}

void pause_then_resume() {
  create_progress_windows();
  std::string resumed_buttons;
  const OperationRun run = run_operation(
      {{[] { return main_window() && main_window()->IsShownOnScreen(); },
        [] { click(button(ID_PROGRESS_PAUSE)); }},
       {[] { return progress_paused == 1; }, [] { click(button(IDC_PROGRESS_RESUME)); }},
       {[] { return progress_paused == 0; }, [&] { resumed_buttons = buttons_state(); }}},
      100);
  check(run.done == 3, "the clicks acted: " + str(static_cast<int>(run.done)));
  check(resumed_buttons == "101", "resumed: Pause and Stop enabled, got " + resumed_buttons);
  check(run.last_poll == 1 && progress_stopped == 0, "after Resume the operation runs to its end");
  progress_close_and_enable();
  destroy_progress_windows();
}

// The windows go (the frame closes) while the operation is paused: the
// Pause loop ends and the operation goes on without window.
void destroyed_while_paused() {
  create_progress_windows();
  const OperationRun run =
      run_operation({{[] { return main_window() && main_window()->IsShownOnScreen(); },
                      [] { click(button(ID_PROGRESS_PAUSE)); }},
                     {[] { return progress_paused == 1; }, [] { destroy_progress_windows(); }}},
                    50);
  check(run.done == 2, "the actions acted: " + str(static_cast<int>(run.done)));
  check(progress_paused == 0, "the Pause loop ended with its window");
  check(run.last_poll == 1, "without window the operation goes on");
  check(main_window() == nullptr, "the window is gone");
  EnableUserInput(1);
}

// The core's file progress calls reach the main window, or the plain one
// for undo data.
void core_file_progress() {
  ShellServices& s = shell_services();
  s.get_lang_text = [](int id) { return std::string(id == 41618 ? "Undo data" : ""); };
  create_progress_windows();
  file_progress_reset();
  file_progress_set_title("Tarvolund file input");
  file_progress_set_label("Input");
  file_progress_show();
  check(main_window()->IsShown() && !plain_window()->IsShown(), "file input shows the main window");
  check(text_of(main_window(), IDC_PROGRESS_LABEL) == "Input", "file input message");
  check(GetOperationStatus() == kOperationBusy, "file input marks busy");
  file_progress_hide();
  check(!main_window()->IsShown() && GetOperationStatus() == 0, "file input hides and clears busy");

  file_progress_set_title("Undo data");
  file_progress_set_label("");
  file_progress_reset();
  file_progress_show();
  check(plain_window()->IsShown(), "undo data shows the plain window");
  check(!main_window()->IsShown(), "undo data leaves the main window hidden");
  check(GetOperationStatus() == 0, "the plain window leaves input alone");
  file_progress_set_percent(60);
  check(plain_percent() == "60 %", "undo percentage in the plain window: " + plain_percent());
  file_progress_hide();
  check(!plain_window()->IsShown(), "undo data hides the plain window");

  // After quick shows and hides the next operation's window comes up.
  settle(300);
  check(!main_window()->IsShown() && !plain_window()->IsShown(), "both stay hidden");
  file_progress_set_title("Tarvolund file output");
  file_progress_show();
  check(wait_until([] { return main_window()->IsShownOnScreen(); }),
        "the next file output shows the main window on screen");
  file_progress_hide();
  destroy_progress_windows();
  check(progress_poll() == 1, "headless again after destroy");
  s.get_lang_text = shell_services_headless().get_lang_text;
}

void input_lock() {
  auto* manager = new wxDocManager;
  auto* frame = new CMainFrame;
  g_frame_creation = true;
  const bool created = frame->Create(manager, "Morvel Pro");
  g_frame_creation = false;
  if (!created) {
    check(false, "the main frame was not created");
    delete manager;
    return;
  }
  frame->SetSize(0, 0, 1000, 700);
  frame->ShowModelTreeBar();
  frame->Show();
  settle(200);

  std::vector<wxWindow*> bars;
  for (wxWindow* child : frame->GetChildren())
    if (dynamic_cast<wxAuiToolBar*>(child)) bars.push_back(child);
  wxWindow* tree = frame->FindWindow(IDD_MODELTREE_BAR);
  wxWindow* fix_help = frame->FindWindow(IDD_FIXHELP_BAR);
  check(bars.size() >= 17, "toolbars found: " + str(static_cast<int>(bars.size())));
  check(tree && fix_help, "dialog bars found");
  auto all = [&](bool enabled) {
    for (wxWindow* b : bars)
      if (b->IsThisEnabled() != enabled) return false;
    return tree->IsThisEnabled() == enabled && fix_help->IsThisEnabled() == enabled;
  };
  check(main_window() != nullptr, "the frame made the progress window");

  check(EnableUserInput(0) == 1, "EnableUserInput answers 1");
  check(GetOperationStatus() == kOperationBusy,
        "disabled: busy 255, got " + str(GetOperationStatus()));
  check(all(false), "disabled: every bar and the model tree disabled");
  SetOperationError("Sorry, repair operation unfinished");
  check(EnableUserInput(1) == 1, "EnableUserInput(1) answers 1");
  check(GetOperationStatus() == 0, "enabled: status 0");
  check(GetOperationError() != "Sorry, repair operation unfinished", "enabled: text cleared");
  check(all(true), "enabled: every bar and the model tree enabled");

  // A progress run also locks the view, and its close unlocks everything.
  progress_reset();
  progress_show();
  check(all(false), "progress show disables the bars");
  check(GetOperationStatus() == kOperationBusy, "progress show: busy");
  check(main_window()->IsEnabled(), "the progress window stays usable");
  progress_close_and_enable();
  check(all(true) && GetOperationStatus() == 0, "progress close enables the bars");

  // Triangle edit locks user input but leaves the model tree usable.
  view_state_stack_reset();
  push_view_state(STATE_TRIANGLE_EDIT);
  check(GetOperationStatus() == kOperationBusy, "triangle edit: busy");
  check(GetOperationError() == "Sorry, triangle edit operation unfinished",
        "triangle edit: the unfinished text, got " + GetOperationError());
  check(tree->IsThisEnabled(), "triangle edit: the model tree enabled again");
  check(!bars.front()->IsThisEnabled() && !fix_help->IsThisEnabled(),
        "triangle edit: the bars disabled");
  pop_view_state();
  check(GetOperationStatus() == 0 && all(true), "leaving triangle edit enables everything");
  view_state_stack_reset();

  frame->Close(true);
  wait_until([] { return main_window() == nullptr; });
  delete manager;
  check(main_window() == nullptr, "closing the frame destroyed the progress windows");
  check(EnableMainFrameBars(0) == 0, "no frame: the bars call answers 0");
  check(EnableUserInput(0) == 1 && GetOperationStatus() == kOperationBusy,
        "no frame: the status still follows");
  EnableUserInput(1);
}

// A failed toolkit assertion ends the probe at once rather than asking;
// those of the frame's own creation are only counted.
void assert_handler(const wxString& file, int line, const wxString& func, const wxString& cond,
                    const wxString& msg) {
  if (g_frame_creation) {
    ++g_frame_asserts;
    return;
  }
  probe::exit_on_assert(file, line, func, cond, msg);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<probe::Scenario> scenarios = {
      {"no-window", no_window},
      {"percent-and-message", percent_and_message},
      {"pause-then-stop", pause_then_stop},
      {"pause-then-resume", pause_then_resume},
      {"escape-stops", escape_stops},
      {"destroyed-while-paused", destroyed_while_paused},
      {"core-file-progress", core_file_progress},
      {"input-lock", input_lock},
  };
  return probe::probe_main(argc, argv, scenarios, g_failures, 300, assert_handler);
}
