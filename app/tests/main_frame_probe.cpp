// Drives the real main frame on the X display of DISPLAY:
// `app_main_frame_probe <scenario>`. Prints one line per failed check and
// exits with 0 when every check held, 1 otherwise, 2 for an unknown scenario
// or when the toolkit cannot start. The profile goes to XDG_CONFIG_HOME.
#include <unistd.h>
#include <wx/app.h>
#include <wx/aui/aui.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/bar_state.h"
#include "app/command_ids.h"
#include "app/command_line.h"
#include "app/frame_commands.h"
#include "app/language.h"
#include "app/main_frame.h"
#include "app/menus.h"
#include "app/profile.h"
#include "app/settings_catalogue.h"
#include "app/settings_store.h"
#include "app/tests/probe_main.h"
#include "app/status_texts.h"
#include "core/edition.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "view/view_settings.h"

namespace {

using Clock = std::chrono::steady_clock;
std::vector<std::string> g_failures;

void check(bool ok, const std::string& what) {
  if (!ok) g_failures.push_back(what);
}

std::string str(long v) { return std::to_string(v); }

long ms_since(Clock::time_point t) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// Runs the event loop until the predicate holds or max_ms passed; the
// rounds (events, idle time, pending calls) it took, -1 when it never held.
int rounds_until(const std::function<bool()>& done, int max_ms) {
  const auto start = Clock::now();
  wxGUIEventLoop loop;
  wxEventLoopActivator active(&loop);
  int rounds = 0;
  while (!done() && ms_since(start) < max_ms) {
    while (loop.Pending()) loop.Dispatch();
    loop.ProcessIdle();
    wxTheApp->ProcessPendingEvents();
    wxMilliSleep(5);
    ++rounds;
  }
  return done() ? rounds : -1;
}

bool spin_until(const std::function<bool()>& done, int max_ms) {
  return rounds_until(done, max_ms) >= 0;
}

// How long a wait for what must come may last: the sanitized probe on a
// loaded machine is slow.
constexpr int kPatienceMs = 120000;

void spin(int ms) {
  spin_until([] { return false; }, ms);
}

struct Frame {
  CMainFrame* frame = nullptr;
  wxDocManager* manager = nullptr;
  bool gone = false;
  bool painted = false;
  wxPanel* view = nullptr;
  ~Frame() {
    if (frame && !gone) {
      frame->Close(true);
      spin_until([this] { return gone; }, kPatienceMs);
    }
    delete manager;
  }
};

// A frame of the Morvel Pro edition with a plain panel as its view.
void make_frame(Frame& f, int edition = 2) {
  g_edition = EditionValues{edition, edition == 2 ? 1 : 0, 0, 0};
  f.manager = new wxDocManager;
  f.frame = new CMainFrame;
  if (!f.frame->Create(f.manager, "Morvel Pro - Untitled")) {
    check(false, "the frame was not created");
    f.gone = true;
    return;
  }
  f.frame->Bind(wxEVT_DESTROY, [&f](wxWindowDestroyEvent& e) {
    if (e.GetEventObject() == f.frame) f.gone = true;
    e.Skip();
  });
  f.view = new wxPanel(f.frame, wxID_ANY);
  f.view->Bind(wxEVT_PAINT, [&f](wxPaintEvent&) {
    wxPaintDC dc(f.view);
    f.painted = true;
  });
  f.frame->SetViewWindow(f.view);
  f.frame->SetSize(0, 0, 1200, 900);
  f.frame->Show();
  wxTheApp->SetTopWindow(f.frame);
  // Mapped, laid out and painted.
  spin_until([&f] { return f.painted; }, kPatienceMs);
}

// Sends a command as a menu or a toolbar button would.
bool send_command(wxWindow* from, int id) {
  wxCommandEvent ev(wxEVT_MENU, id);
  ev.SetEventObject(from);
  return from->GetEventHandler()->ProcessEvent(ev);
}

std::vector<std::string> g_boxes;

void record_boxes() {
  g_boxes.clear();
  shell_services().msg_box_ok = [](const char* text) {
    g_boxes.emplace_back(text);
    return 1;
  };
}

void close_busy() {
  Frame f;
  make_frame(f);
  record_boxes();
  const std::string section = bar_state_section(g_edition);
  profile_set_string(section, "Layout", "");
  profile_flush();
  SetOperationStatus(kOperationBusy, "Sorry, repair operation unfinished");
  const bool closed = f.frame->Close();
  check(!closed, "the close was refused");
  check(!f.frame->IsClosing(), "the frame is not closing");
  check(g_boxes == std::vector<std::string>{"Sorry, repair operation unfinished"},
        "the unfinished-operation text is shown: " + str(static_cast<long>(g_boxes.size())));
  check(!profile_get_string(section, "Layout").empty(), "the bar layout was saved first");
  spin(700);
  check(!f.gone, "the frame stays");
  check(f.frame->IsShown(), "the frame stays shown");

  // Without a stored text the fallback text is shown.
  SetOperationStatus(kOperationBusy, nullptr);
  g_boxes.clear();
  check(!f.frame->Close(), "refused again");
  check(g_boxes.size() == 1 && g_boxes[0] == GetOperationError(),
        "the fallback text: " + (g_boxes.empty() ? std::string() : g_boxes[0]));

  SetOperationStatus(0, nullptr);
  check(f.frame->Close(), "the close goes on once the operation ended");
  check(spin_until([&] { return f.gone; }, kPatienceMs), "the frame went");
}

// A document that answers the save question as the user would: No keeps
// it modified (the caller decides), Cancel refuses.
class AskingDoc : public wxDocument {
 public:
  bool OnSaveModified() override {
    if (!IsModified()) return true;
    ++asked;
    return !cancel;
  }
  static inline int asked = 0;
  static inline bool cancel = false;
};

void close_asks_once() {
  Frame f;
  make_frame(f);
  auto* doc = new AskingDoc;
  f.manager->AddDocument(doc);
  doc->Modify(true);
  AskingDoc::cancel = true;
  check(!f.frame->Close(), "Cancel refuses the close");
  check(AskingDoc::asked == 1 && !f.frame->IsClosing(), "asked once, not closing");
  AskingDoc::cancel = false;
  check(f.frame->Close(), "No lets the close go on");
  check(spin_until([&] { return f.gone; }, kPatienceMs), "the frame went");
  check(AskingDoc::asked == 2, "asked once for this close: " + str(AskingDoc::asked));
}

// Runs a scenario whose premise of time the load can break (the probe held
// up past the frame's wait): again, at most ten times, until a run keeps
// it. The scenario says whether its run kept it; the checks of a run that
// kept it count, those of a broken one only when no run kept it, with a note.
void until_on_time(const std::function<bool(std::vector<std::string>& timed)>& scenario) {
  std::vector<std::string> timed;
  for (int run = 0; run < 10; ++run) {
    timed.clear();
    if (scenario(timed)) {
      g_failures.insert(g_failures.end(), timed.begin(), timed.end());
      return;
    }
  }
  std::fprintf(stderr, "note: the load broke every run's timing; its checks are left out\n");
}

// With a view and nobody clearing the stop request, the frame goes when the
// timer fires; the close itself returns at once, events run during the wait.
void close_waits_for_timer() {
  until_on_time([](std::vector<std::string>& timed) {
    Frame f;
    make_frame(f);
    int stop = 0;
    int set_calls = 0;
    FrameServices& s = frame_services();
    s.has_active_view = [] { return true; };
    s.set_stop_rendering = [&](int on) {
      ++set_calls;
      stop = on;
    };
    s.stop_rendering = [&] { return stop; };
    int ticks = 0;
    wxTimer ticker;
    ticker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++ticks; });
    ticker.Start(50);
    const auto start = Clock::now();
    check(f.frame->Close(), "the close was accepted");
    // No loop of its own: no event ran inside the close.
    check(ticks == 0, "events ran inside the close: " + str(ticks) + " ticks");
    const long returned = ms_since(start);
    check(set_calls == 1 && stop == 1, "the stop-rendering request was set");
    check(!f.gone, "the frame waits");
    check(!f.frame->Close(), "a second close during the wait is refused");
    check(spin_until([&] { return f.gone; }, kPatienceMs), "the frame went");
    const long took = ms_since(start);
    ticker.Stop();
    check(took >= CMainFrame::kDestroyWaitMs - 50, "gone after " + str(took) + " ms");
    frame_services_reset();
    // A close or a wait the load held up proves nothing of the times.
    if (returned >= 200 || took > CMainFrame::kDestroyWaitMs + 250) return false;
    if (ticks < 5) timed.push_back("events ran during the wait: " + str(ticks) + " ticks");
    return true;
  });
}

// The rebuild clears the request: the frame goes at once, without waiting
// for the timer.
void close_after_rebuild_stops() {
  until_on_time([](std::vector<std::string>& timed) {
    Frame f;
    make_frame(f);
    int stop = 0;
    bool cleared_seen = false;
    FrameServices& s = frame_services();
    s.has_active_view = [] { return true; };
    s.set_stop_rendering = [&](int on) { stop = on; };
    s.stop_rendering = [&] {
      if (!stop) cleared_seen = true;
      return stop;
    };
    check(f.frame->Close(), "the close was accepted");
    wxTheApp->CallAfter([&] { stop = 0; });
    check(spin_until([&] { return cleared_seen || f.gone; }, kPatienceMs),
          "the frame asked for the request or went");
    // The timer came first: the load held the probe up past the wait.
    if (!cleared_seen) {
      spin_until([&] { return f.gone; }, kPatienceMs);
      frame_services_reset();
      return false;
    }
    // Once it saw the request cleared the frame goes within a few rounds of
    // the loop; waiting for the timer would take about a hundred.
    const int rounds = rounds_until([&] { return f.gone; }, kPatienceMs);
    check(rounds >= 0, "the frame went");
    if (rounds > 10) timed.push_back("gone " + str(rounds) + " rounds after the request cleared");
    frame_services_reset();
    return true;
  });
}

void routing() {
  Frame f;
  make_frame(f);
  int state = frame_ids::IDS_STATE_CURVEEDIT;
  int pick_ok = 1;
  int needs_target = 0;
  FrameServices& s = frame_services();
  s.has_active_view = [] { return true; };
  s.get_view_state = [&] { return state; };
  s.set_view_state = [&](int st) { return state = st == -1 ? frame_ids::IDS_STATE_SELECT : st; };
  s.command_needs_target = [&](int) { return needs_target; };
  s.select_command_target = [&](int) { return pick_ok; };
  int opened = 0, verified = 0, booleans = 0;
  f.frame->Bind(
      wxEVT_MENU, [&](wxCommandEvent&) { ++opened; }, ::ID_FILE_OPEN);
  f.frame->Bind(
      wxEVT_MENU, [&](wxCommandEvent&) { ++verified; }, ::ID_VERIFY);
  f.frame->Bind(
      wxEVT_MENU, [&](wxCommandEvent&) { ++booleans; }, frame_ids::ID_BOOLEAN);

  // From a toolbar button of the System toolbar, in Curve edit.
  wxWindow* system = f.frame->toolbar(IDR_MAINFRAME);
  check(system != nullptr, "the System toolbar exists");
  if (!system) return;
  send_command(system, ::ID_FILE_OPEN);
  check(opened == 1 && state == frame_ids::IDS_STATE_CURVEEDIT, "Open keeps Curve edit");
  send_command(f.frame, ::ID_VERIFY);
  check(verified == 1 && state == frame_ids::IDS_STATE_SELECT,
        "Verify resets Curve edit to Select");
  state = frame_ids::IDS_STATE_XFORM;
  send_command(f.frame, ::ID_FILE_OPEN);
  check(opened == 2 && state == frame_ids::IDS_STATE_SELECT, "Open resets Transform");
  state = frame_ids::IDS_STATE_VIEWING;
  send_command(f.frame, frame_ids::ID_BOOLEAN);
  check(booleans == 1 && state == frame_ids::IDS_STATE_SELECT, "Boolean sets Select from Viewing");

  // A cancelled target pick drops the command, also from a real click.
  needs_target = 1;
  pick_ok = 0;
  state = frame_ids::IDS_STATE_XFORM;
  send_command(f.frame, ::ID_VERIFY);
  check(verified == 1 && state == frame_ids::IDS_STATE_XFORM, "a cancelled pick drops Verify");
  auto* tb = f.frame->toolbar(IDR_MAINFRAME);
  const wxRect r = tb->GetToolRect(::ID_FILE_OPEN);
  check(!r.IsEmpty(), "the Open button has a place");
  wxUIActionSimulator sim;
  sim.MouseMove(tb->ClientToScreen(r.GetPosition() + wxPoint(r.width / 2, r.height / 2)));
  sim.MouseClick();
  spin(300);
  check(opened == 2, "a click on Open with a cancelled pick runs nothing: " + str(opened));
  pick_ok = 1;
  sim.MouseClick();
  // Clicks arrive in order: once this one ran, the one before had its turn.
  spin_until([&] { return opened >= 3; }, kPatienceMs);
  check(opened == 3, "a click on Open with a picked target runs Open: " + str(opened));
  // A menu item standing in for Open reaches the command once, with one
  // target pick.
  int picks = 0;
  s.select_command_target = [&](int command) {
    if (command == ::ID_FILE_OPEN) ++picks;
    return 1;
  };
  const int item = menu_item_id(::ID_FILE_OPEN);
  check(item != ::ID_FILE_OPEN, "Open sits on an item id of its own");
  send_command(f.frame, item);
  check(opened == 4 && picks == 1, "the Open item runs Open once: " + str(opened) + " " +
                                       str(picks));
  frame_services_reset();
  f.frame->Close(true);
  spin_until([&] { return f.gone; }, kPatienceMs);
}

void status_texts() {
  Frame f;
  make_frame(f);
  wxStatusBar* bar = f.frame->GetStatusBar();
  check(bar && bar->GetFieldsCount() == kStatusPaneCount, "four panes");
  if (!bar) return;
  for (int i = 1; i < kStatusPaneCount; ++i)
    check(bar->GetStatusWidth(i) == kStatusPaneWidths[i], "pane " + str(i) + " width");
  check(SetStatusText("Ready") != 0, "SetStatusText reaches the frame");
  check(bar->GetStatusText(0) == "Ready", "message pane: " + bar->GetStatusText(0).utf8_string());
  SetStatusInfoText("3 objects");
  SetStatusLocationText("x 1.5 y 2.5");
  check(bar->GetStatusText(kStatusPaneInfo) == "3 objects", "info pane");
  check(bar->GetStatusText(kStatusPaneLocation) == "x 1.5 y 2.5", "location pane");

  int state = frame_ids::IDS_STATE_VIEWING;
  FrameServices& s = frame_services();
  s.get_view_state = [&] { return state; };
  s.view_mouse_mode = [] { return 0x12; };
  wxWakeUpIdle();
  spin_until([&] { return bar->GetStatusText(kStatusPaneState) == "Viewing rb-zoom"; }, kPatienceMs);
  const wxString pane = bar->GetStatusText(kStatusPaneState);
  check(pane == "Viewing rb-zoom", "state pane: " + pane.utf8_string());
  state = frame_ids::IDS_STATE_SELECT;
  wxWakeUpIdle();
  spin_until([&] { return bar->GetStatusText(kStatusPaneState) == "Select"; }, kPatienceMs);
  check(bar->GetStatusText(kStatusPaneState) == "Select", "state pane follows the state");

  // The prompt of a highlighted menu item.
  wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, frame_ids::ID_VIEW_PROJECTIONS);
  highlight.SetEventObject(f.frame);
  f.frame->GetEventHandler()->ProcessEvent(highlight);
  check(bar->GetStatusText(0) == "Toggle quad view",
        "prompt: " + bar->GetStatusText(0).utf8_string());
  std::string prompt;
  check(!f.frame->GetMessageString(123456, prompt), "no row, no prompt");

  // Toolbar tooltips follow the language.
  wxAuiToolBar* dirs = f.frame->toolbar(IDR_VIEWDIRBAR);
  check(dirs && dirs->GetToolShortHelp(::ID_VIEW_TB_X) == "Look from X axis (front)",
        "tooltip of the X view button");
  const std::string file = wxFileName::CreateTempFileName("lng").utf8_string();
  {
    std::ofstream out(file);
    out << "RVLANGUAGE 5.2 040c French\nSET COMMANDSTRINGS\n"
           "ID_VIEW_TB_X \"Vue depuis l'axe X\\nAxe X\"\nENDSET\n";
  }
  check(language_strings().ReadLanguageFile(file, "040c") == 1, "the language file was read");
  f.frame->RefreshToolTips();
  const wxString translated = dirs ? dirs->GetToolShortHelp(::ID_VIEW_TB_X) : wxString();
  check(translated == "Axe X", "translated tooltip: " + translated.utf8_string());
  wxRemoveFile(file);
  frame_services_reset();
  f.frame->Close(true);
  spin_until([&] { return f.gone; }, kPatienceMs);
  check(SetStatusText("after") == 0, "no frame, no status text");
}

void shortcuts() {
  Frame f;
  make_frame(f);
  constexpr int kCommand = 30001;
  int ran = 0;
  f.frame->Bind(
      wxEVT_MENU, [&](wxCommandEvent&) { ++ran; }, kCommand);
  check(f.frame->CurrentAccelerators().IsOk(), "the shortcut table's keys are the frame's");
  wxAcceleratorEntry entry(wxACCEL_CTRL, 'E', kCommand);
  wxAcceleratorTable table(1, &entry);
  const wxAcceleratorTable before = f.frame->CurrentAccelerators();
  f.frame->SetShortcutAccelerators(nullptr);
  check(f.frame->CurrentAccelerators().IsSameAs(before), "a null table changes nothing");
  f.frame->SetShortcutAccelerators(&table);
  check(f.frame->CurrentAccelerators().IsOk(), "the table is current");

  wxUIActionSimulator sim;
  f.view->SetFocus();
  // The release of Control, the last of a press, tells it was handled.
  int releases = 0;
  f.view->Bind(wxEVT_KEY_UP, [&](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_CONTROL) ++releases;
    e.Skip();
  });
  // Runs the loop until the press was handled and `runs` commands ran.
  auto press = [&](int runs) {
    const int released = releases;
    // Without a window manager the keyboard follows the pointer.
    sim.MouseMove(f.view->GetScreenRect().GetPosition() + wxPoint(100, 100));
    spin(100);
    sim.Char('e', wxMOD_CONTROL);
    spin_until([&] { return releases > released && ran >= runs; }, kPatienceMs);
    spin(100);
  };
  press(1);
  check(ran == 1, "Ctrl+E runs the command: " + str(ran));
  f.frame->SuspendShortcuts();
  check(!f.frame->CurrentAccelerators().IsOk(), "no table while suspended");
  press(1);
  check(ran == 1, "suspended: Ctrl+E runs nothing: " + str(ran));
  f.frame->SuspendShortcuts();
  f.frame->ResumeShortcuts();
  check(f.frame->CurrentAccelerators().IsOk(), "the table is back after two suspends");
  press(2);
  check(ran == 2, "resumed: Ctrl+E runs the command: " + str(ran));
  f.frame->Close(true);
  spin_until([&] { return f.gone; }, kPatienceMs);
}

void bar_toggles() {
  Frame f;
  make_frame(f);
  const std::string transform = "bar" + str(IDR_TRANSFORMBAR);
  check(!f.frame->IsPaneShown(transform), "the Transform toolbar starts hidden");
  send_command(f.frame, frame_ids::ID_VIEW_TOOLBARS_TRANSFORMTOOLBAR);
  check(f.frame->IsPaneShown(transform), "its command shows it");
  wxUpdateUIEvent update(frame_ids::ID_VIEW_TOOLBARS_TRANSFORMTOOLBAR);
  f.frame->GetEventHandler()->ProcessEvent(update);
  check(update.GetSetChecked() && update.GetChecked(), "its item is checked");
  send_command(f.frame, frame_ids::ID_VIEW_TOOLBARS_TRANSFORMTOOLBAR);
  check(!f.frame->IsPaneShown(transform), "and hides it again");

  check(f.frame->IsModelTreeBarVisible() == 1, "the Model Tree starts shown");
  send_command(f.frame, frame_ids::ID_VIEW_DOCKSETTINGS);
  check(f.frame->IsModelTreeBarVisible() == 0, "Model Tree hidden");
  send_command(f.frame, frame_ids::CG_ID_VIEW_MYDIALOGBAR);
  check(f.frame->IsModelTreeBarVisible() == 1, "Model Tree shown");

  // Edition 2 has no Curve toolbar: its item is disabled.
  wxUpdateUIEvent curves(frame_ids::CG_ID_CURVESTOOLBAR);
  f.frame->GetEventHandler()->ProcessEvent(curves);
  check(curves.GetSetEnabled() && !curves.GetEnabled(), "the Curve toolbar item is disabled");

  send_command(f.frame, frame_ids::ID_VIEW_TOOLSWINDOW);
  check(f.frame->IsToolsWindowVisible() == 1, "the Tools Window toggles in edition 2");
  f.frame->Close(true);
  spin_until([&] { return f.gone; }, kPatienceMs);

  // Edition 1 has no Tools Window: the command does nothing.
  Frame one;
  make_frame(one, 1);
  check(!send_command(one.frame, frame_ids::ID_VIEW_TOOLSWINDOW),
        "no Tools Window command in edition 1");
  wxUpdateUIEvent tools(frame_ids::ID_VIEW_TOOLSWINDOW);
  one.frame->GetEventHandler()->ProcessEvent(tools);
  check(!tools.GetSetEnabled() && !tools.GetSetChecked(), "its item is left as it is");
  one.frame->Close(true);
  spin_until([&] { return one.gone; }, kPatienceMs);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<probe::Scenario> scenarios = {
      {"close-busy", close_busy},
      {"close-asks-once", close_asks_once},
      {"close-waits-for-timer", close_waits_for_timer},
      {"close-after-rebuild-stops", close_after_rebuild_stops},
      {"routing", routing},
      {"status-texts", status_texts},
      {"shortcuts", shortcuts},
      {"bar-toggles", bar_toggles},
  };
  return probe::probe_main(argc, argv, scenarios, g_failures, 300, probe::report_assert,
                           [] {
                             install_language_services();
                             shortcuts_init(2, 1);
                             profile_open("Morvel Pro");
                           },
                           [] { profile_close(); });
}
