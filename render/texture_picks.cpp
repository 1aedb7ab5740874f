#include "render/texture_picks.h"

#include <wx/app.h>
#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/window.h>

#include <charconv>

#include "core/shell.h"
#include "texture/texture_placement.h"
#include "view/event_wait.h"
#include "view/interaction_state.h"
#include "view/shell_view.h"
#include "view/texture_pick_markers.h"
#include "view/view_hooks.h"

namespace {

constexpr const char* kLowCorner = "Select lower left corner from graphics window";
constexpr const char* kUpCorner = "Select upper right corner from graphics window";
constexpr const char* kLowBorder = "Select lower border from graphics window";
constexpr const char* kUpBorder = "Select upper border from graphics window";
constexpr const char* kCentre = "Select centerpoint from graphics window";
constexpr const char* kNotInSelection = "ERROR: Selected position not in any of selected surfaces.";
constexpr const char* kNotInCurrent = "ERROR: Selected position not in current surface.";
constexpr const char* kNotInView = "ERROR: Selected position not in graphics window";

struct ClickWait {
  bool running = false;
  bool done = false;
  bool cancelled = false;
  int x = 0, y = 0;  // screen position of the release
};
ClickWait g_wait;

wxWindow* view_window() {
  CShellView* view = get_active_view();
  return view ? view->window() : nullptr;
}

bool inside(const wxWindow* w, const wxWindow* outer) {
  for (; w; w = w->GetParent())
    if (w == outer) return true;
  return false;
}

// The view's release point, handed over before the view pops its state.
void take_view_point(int x, int y) {
  if (!g_wait.running || g_wait.done || g_wait.cancelled) return;
  const wxWindow* w = view_window();
  const wxPoint p = w ? w->ClientToScreen(wxPoint(x, y)) : wxPoint(x, y);
  g_wait.x = p.x;
  g_wait.y = p.y;
  g_wait.done = true;
}

// Ends the wait on Esc and the right button; a left release on another
// window than the view ends it with that point.
class ClickFilter : public wxEventFilter {
 public:
  ClickFilter() { wxEvtHandler::AddFilter(this); }
  ~ClickFilter() override { wxEvtHandler::RemoveFilter(this); }
  ClickFilter(const ClickFilter&) = delete;
  ClickFilter& operator=(const ClickFilter&) = delete;
  int FilterEvent(wxEvent& event) override {
    if (!g_wait.running || g_wait.done || g_wait.cancelled) return Event_Skip;
    const wxEventType t = event.GetEventType();
    if (t == wxEVT_RIGHT_DOWN || t == wxEVT_RIGHT_UP) {
      g_wait.cancelled = true;
      return Event_Processed;
    }
    if ((t == wxEVT_KEY_DOWN || t == wxEVT_CHAR_HOOK) &&
        static_cast<wxKeyEvent&>(event).GetKeyCode() == WXK_ESCAPE) {
      g_wait.cancelled = true;
      return Event_Processed;
    }
    if (t == wxEVT_LEFT_UP) {
      auto* w = wxDynamicCast(event.GetEventObject(), wxWindow);
      if (w && inside(w, view_window())) return Event_Skip;
      const wxPoint at = static_cast<wxMouseEvent&>(event).GetPosition();
      const wxPoint p = w ? w->ClientToScreen(at) : at;
      g_wait.x = p.x;
      g_wait.y = p.y;
      g_wait.done = true;
      return Event_Processed;
    }
    return Event_Skip;
  }
};

// The wait's state, the view's Locpoint state and its point hook, undone
// whatever ends the wait.
class WaitScope {
 public:
  WaitScope() : hook_(view_hooks().locpoint_take_point) {
    g_wait = ClickWait{};
    g_wait.running = true;
    push_view_state(STATE_LOCPOINT);
    view_hooks().locpoint_take_point = take_view_point;
  }
  ~WaitScope() {
    view_hooks().locpoint_take_point = hook_;
    if (get_view_state() == STATE_LOCPOINT) pop_view_state();
    g_wait.running = false;
  }
  WaitScope(const WaitScope&) = delete;
  WaitScope& operator=(const WaitScope&) = delete;

 private:
  void (*hook_)(int, int);
};

bool pick_two(wxWindow* page, const char* first, const char* second, double& ua, double& va,
              double& ub, double& vb) {
  erase_texture_pick_markers();
  SetStatusText(first);
  if (!pick_texture_point(page, &ua, &va, 1)) return false;
  SetStatusText(second);
  return pick_texture_point(page, &ub, &vb, 2) != 0;
}

// pick_two on the current surface, whose domain comes first: false at once
// without one.
bool pick_on_domain(wxWindow* page, const char* first, const char* second, double& umax, double& vmax,
                    double& ua, double& va, double& ub, double& vb) {
  double umin = 0, vmin = 0;
  if (!get_current_surface_domain(&umin, &umax, &vmin, &vmax)) return false;
  return pick_two(page, first, second, ua, va, ub, vb);
}

int put_area(const double box[4], double* u_from, double* u_to, double* v_from, double* v_to) {
  *u_from = box[0];
  *u_to = box[1];
  *v_from = box[2];
  *v_to = box[3];
  SetStatusText(texture_placement_text(box[0], box[1], box[2], box[3]).c_str());
  return 1;
}

}  // namespace

TexturePageState& texture_page_state() {
  static TexturePageState s;
  return s;
}

std::string texture_fixed3(double value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 3);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0.000");
}

std::string texture_placement_text(double u_from, double u_to, double v_from, double v_to) {
  return "U(" + texture_fixed3(u_from) + " - " + texture_fixed3(u_to) + ") V(" + texture_fixed3(v_from) +
         " - " + texture_fixed3(v_to) + ")";
}

int wait_for_view_click(wxWindow* /*page*/, int* x, int* y) {
  if (g_wait.running || !wxTheApp) return 0;
  {
    const WaitScope scope;
    const ClickFilter filter;
    dispatch_events_until([] { return g_wait.done || g_wait.cancelled; });
  }
  if (!g_wait.done || g_wait.cancelled) return 0;
  *x = g_wait.x;
  *y = g_wait.y;
  return 1;
}

int screen_to_view_client(wxWindow* /*page*/, int x, int y, int* cx, int* cy) {
  const wxWindow* w = view_window();
  if (!w) return 0;
  const wxPoint p = w->ScreenToClient(wxPoint(x, y));
  const wxSize size = w->GetClientSize();
  if (p.x < 0 || p.y < 0 || p.x >= size.x || p.y >= size.y) return 0;
  *cx = p.x;
  *cy = p.y;
  return 1;
}

int pick_texture_point(wxWindow* page, double* u, double* v, int which) {
  int sx = 0, sy = 0;
  if (!wait_for_view_click(page, &sx, &sy)) return 0;
  int cx = 0, cy = 0;
  if (!screen_to_view_client(page, sx, sy, &cx, &cy)) {
    SetStatusText(kNotInView);
    return 0;
  }
  const bool selection = texture_page_state().mode == TEXPAGE_SELECTION;
  double pu = 0, pv = 0;
  int32_t* surface = nullptr;
  const int hit = selection ? pick_selection_surface_uv(cx, cy, &pu, &pv, &surface)
                            : pick_current_surface_uv(cx, cy, &pu, &pv);
  if (!hit) {
    SetStatusText(selection ? kNotInSelection : kNotInCurrent);
    return 0;
  }
  move_texture_pick_marker(which, cx, cy);
  *u = pu;
  *v = pv;
  return 1;
}

void around_area_from_picks(int f, double ua, double va, double ub, double vb, double umax,
                            double vmax, double box[4]) {
  const bool u_up = ub > ua, u_down = ub < ua, v_up = vb > va, v_down = vb < va;
  // Back by a period along u, or along v.
  const auto along_u = [&](bool to_a) {
    if (to_a) {
      ub = ua;
      ua = ua - umax;
    } else {
      ua = ub;
      ub = ub - umax;
    }
  };
  const auto along_v = [&](bool to_a) {
    if (to_a) {
      vb = va;
      va = va - vmax;
    } else {
      va = vb;
      vb = vb - vmax;
    }
  };
  if (f == 1) {
    if (u_up && v_up) along_u(true);
    else if (u_down && v_down) along_u(false);
    else if (u_down && v_up) along_v(true);
    else if (u_up && v_down) along_v(false);
  } else {
    if (u_up && v_up) along_v(true);
    else if (u_down && v_down) along_v(false);
    else if (u_up && v_down) along_u(true);
    else if (u_down && v_up) along_u(false);
  }
  box[0] = ua;
  box[1] = ub;
  box[2] = va;
  box[3] = vb;
}

void centre_area_from_picks(double uc, double vc, double ub, double vb, double umax, double vmax,
                            double box[4]) {
  const auto into = [](double x, double period) {
    if (x < 0) return x + period;
    if (x > period) return x - period;
    return x;
  };
  box[0] = into(2 * uc - ub, umax);
  box[1] = ub;
  box[2] = into(2 * vc - vb, vmax);
  box[3] = vb;
}

int pick_area_corners(wxWindow* page, double* u_from, double* u_to, double* v_from, double* v_to) {
  double ua = 0, va = 0, ub = 0, vb = 0;
  if (!pick_two(page, kLowCorner, kUpCorner, ua, va, ub, vb)) return 0;
  const double box[4] = {ua, ub, va, vb};
  return put_area(box, u_from, u_to, v_from, v_to);
}

int pick_area_around(wxWindow* page, double* u_from, double* u_to, double* v_from, double* v_to) {
  double umax = 0, vmax = 0, ua = 0, va = 0, ub = 0, vb = 0;
  if (!pick_on_domain(page, kLowBorder, kUpBorder, umax, vmax, ua, va, ub, vb)) return 0;
  const TexturePageState& s = texture_page_state();
  double box[4] = {ua, ub, va, vb};
  if (s.mode != TEXPAGE_SELECTION && s.current)
    around_area_from_picks(texture_area_facing(s.current_area, ua, ub, va, vb), ua, va, ub, vb, umax,
                           vmax, box);
  return put_area(box, u_from, u_to, v_from, v_to);
}

int pick_area_centre(wxWindow* page, double* u_from, double* u_to, double* v_from, double* v_to) {
  double umax = 0, vmax = 0, uc = 0, vc = 0, ub = 0, vb = 0;
  if (!pick_on_domain(page, kCentre, kUpCorner, umax, vmax, uc, vc, ub, vb)) return 0;
  double box[4] = {uc, ub, vc, vb};
  if (texture_page_state().mode != TEXPAGE_SELECTION)
    centre_area_from_picks(uc, vc, ub, vb, umax, vmax, box);
  return put_area(box, u_from, u_to, v_from, v_to);
}
