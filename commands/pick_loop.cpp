#include "commands/pick_loop.h"

#include <wx/app.h>
#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include "app/shell_app.h"
#include "view/event_wait.h"
#include "view/interaction_state.h"
#include "view/transform_link.h"

namespace {

struct PickLoopState {
  int mode = 0;
  PickMessageObserver observer = nullptr;
  PickMessageFilter filter = nullptr;
  int done = 0;
  int cancelled = 0;
  int x = 0, y = 0;
  int running = 0;
  // The code of the input event being handled, and the one latched by the
  // report that ended the loop.
  int event_code = 0, event_key = 0;
  int result_code = 0, result_key = 0;
  // A close of the program's top window taken during the loop.
  wxWeakRef<wxWindow> closed;
  bool close_forced = false;
};

PickLoopState g;

bool is_input_event(wxEventType t) {
  return t == wxEVT_LEFT_DOWN || t == wxEVT_LEFT_UP || t == wxEVT_RIGHT_DOWN ||
         t == wxEVT_RIGHT_UP || t == wxEVT_MIDDLE_DOWN || t == wxEVT_MIDDLE_UP ||
         t == wxEVT_LEFT_DCLICK || t == wxEVT_RIGHT_DCLICK || t == wxEVT_KEY_DOWN ||
         t == wxEVT_KEY_UP || t == wxEVT_CHAR || t == wxEVT_CHAR_HOOK || t == wxEVT_MOUSEWHEEL ||
         t == wxEVT_BUTTON || t == wxEVT_MENU || t == wxEVT_TIMER;
}

// Whether the event comes from the program's top window (not a dialog).
bool in_top_window(const wxEvent& event) {
  auto* w = wxDynamicCast(event.GetEventObject(), wxWindow);
  return w && wxTheApp && wxGetTopLevelParent(w) == wxTheApp->GetTopWindow();
}

// Sees every event while a loop runs: notes the kind of input being
// handled, takes a close of the top window as a quit, and applies the
// caller's observer and filter.
// Installed while it lives, so that a throw out of the loop takes it away.
class LoopFilter : public wxEventFilter {
 public:
  LoopFilter() { wxEvtHandler::AddFilter(this); }
  ~LoopFilter() override {
    g.running = 0;
    wxEvtHandler::RemoveFilter(this);
  }
  LoopFilter(const LoopFilter&) = delete;
  LoopFilter& operator=(const LoopFilter&) = delete;
  int FilterEvent(wxEvent& event) override {
    if (!g.running) return Event_Skip;
    const wxEventType t = event.GetEventType();
    if (t == wxEVT_CLOSE_WINDOW && wxTheApp &&
        event.GetEventObject() == wxTheApp->GetTopWindow()) {
      // Ends the pick as cancelled; the close is sent again after the loop.
      auto& close = static_cast<wxCloseEvent&>(event);
      g.closed = static_cast<wxWindow*>(event.GetEventObject());
      g.close_forced = !close.CanVeto();
      if (close.CanVeto()) close.Veto();
      g.cancelled = 1;
      return Event_Processed;
    }
    if (is_input_event(t)) {
      g.event_key = 0;
      if (t == wxEVT_LEFT_UP) {
        g.event_code = PICK_LEFT;
      } else if (t == wxEVT_RIGHT_UP) {
        g.event_code = PICK_RIGHT;
      } else if (t == wxEVT_KEY_DOWN || t == wxEVT_CHAR_HOOK) {
        g.event_code = PICK_KEY;
        g.event_key = static_cast<wxKeyEvent&>(event).GetKeyCode();
      } else {
        g.event_code = PICK_CANCELLED;
      }
    }
    if (g.observer) g.observer(event);
    // Escape in the main window is a pick's key also when the keyboard is
    // not on the view (the model tree took it): the pick ends with it here.
    if (t == wxEVT_CHAR_HOOK && get_view_state() == STATE_LOCPOINT2 &&
        static_cast<wxKeyEvent&>(event).GetKeyCode() == WXK_ESCAPE && in_top_window(event)) {
      set_pick_result(g.x, g.y);
      return Event_Processed;
    }
    // A filter that takes Escape decides what it does; otherwise Escape
    // cancels a pick that takes no keys, and the key goes on, so that a
    // dialog it reaches still closes.
    if (g.filter && !g.filter(event)) return Event_Processed;
    if ((t == wxEVT_KEY_DOWN || t == wxEVT_CHAR_HOOK) && get_view_state() != STATE_LOCPOINT2 &&
        static_cast<wxKeyEvent&>(event).GetKeyCode() == WXK_ESCAPE)
      g.cancelled = 1;
    return Event_Skip;
  }
};

// Dispatches events until a pick is reported or the loop is cancelled.
void dispatch_until_done() {
  g.done = g.cancelled = 0;
  g.event_code = g.event_key = 0;
  g.result_code = g.result_key = 0;
  if (!wxTheApp) {
    g.cancelled = 1;
    return;
  }
  {
    const LoopFilter filter;
    g.running = 1;
    // An ending session (a signal, the desktop's logout) cancels the pick:
    // the program closes from its main loop only.
    dispatch_events_until([] { return g.done || g.cancelled || shell_session_ending() != 0; });
    if (shell_session_ending() && !g.done) g.cancelled = 1;
  }
  if (g.closed) {
    // The close taken during the loop, sent again.
    wxWeakRef<wxWindow> w = g.closed.get();
    const bool force = g.close_forced;
    g.closed = nullptr;
    wxTheApp->CallAfter([w, force] {
      if (w) w->Close(force);
    });
  }
}

// The loop between the caller's state push and the view's pop: begin the
// interactive bracket, dispatch, end it. The state on top at the start is
// popped unless its owner (the view, on a pick) has done so.
// A throw out of the loop ends the bracket and pops the state too.
int bracketed_loop() {
  struct Bracket {
    int top = get_view_state();
    Bracket() { begin_interactive_operation(); }
    ~Bracket() {
      end_interactive_input();
      if (get_view_state() == top) pop_view_state();
    }
    Bracket(const Bracket&) = delete;
    Bracket& operator=(const Bracket&) = delete;
  };
  {
    const Bracket bracket;
    dispatch_until_done();
  }
  return g.done && !g.cancelled;
}

}  // namespace

void set_pick_loop_mode(int mode) { g.mode = mode; }
int get_pick_loop_mode() { return g.mode; }

void set_pick_message_hook(PickMessageObserver observer) { g.observer = observer; }
void clear_pick_message_hook() { g.observer = nullptr; }
void set_pick_message_filter(PickMessageFilter filter) { g.filter = filter; }
void clear_pick_message_filter() { g.filter = nullptr; }

int run_pick_loop(int* x, int* y) {
  if (g.running) {
    // One loop at a time: the state the caller pushed for this one goes.
    pop_view_state();
    return 0;
  }
  if (!bracketed_loop()) return 0;
  if (x) *x = g.x;
  if (y) *y = g.y;
  return 1;
}

int run_pick_loop_unbracketed(int* x, int* y) {
  if (g.running) return 0;
  dispatch_until_done();
  if (!g.done || g.cancelled) return 0;
  if (x) *x = g.x;
  if (y) *y = g.y;
  return 1;
}

int pick_loop_with_cursor(int* x, int* y, int keys_pick, int* key) {
  if (g.running) return 0;
  push_view_state(keys_pick ? STATE_LOCPOINT2 : STATE_LOCPOINT);
  g.mode = 0;
  if (!bracketed_loop()) return PICK_CANCELLED;
  if (x) *x = g.x;
  if (y) *y = g.y;
  if (g.result_code == PICK_KEY && key) *key = g.result_key;
  return g.result_code;
}

int pick_point(int* x, int* y, int keys_pick) {
  int key = 0;
  return pick_loop_with_cursor(x, y, keys_pick, &key);
}

void set_pick_result(int x, int y) {
  g.x = x;
  g.y = y;
  g.done = 1;
  g.result_code = g.event_code;
  g.result_key = g.event_key;
}

void cancel_pick_loop() {
  if (g.running) g.cancelled = 1;
}

bool pick_loop_running() { return g.running != 0; }
