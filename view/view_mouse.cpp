// The view's mouse handling: button bookkeeping, temporary viewing drags,
// the Select and Viewing states, the routing of the other states, the
// rubber shapes and the wheel.
#include "view/view_mouse.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

#include <cmath>
#include <cstdlib>
#include <vector>
#include <algorithm>

#include "core/operation_status.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "transform/transform_state.h"
#include "view/curve_edit.h"
#include "view/display_values.h"
#include "view/interaction_state.h"
#include "view/interactive_deform.h"
#include "view/overlays.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/scene_edit.h"
#include "view/shell_view.h"
#include "view/view_camera.h"
#include "view/view_hooks.h"

namespace {

ViewInteraction g_vi;

// The shape dragged in the rubber-band state.
struct RubberDrag {
  int mode = 1;
  bool pressed = false;
  bool taken = false;
  bool opposite = false;  // an arc dragged with the right button
  ViewPoint a{}, b{};
  float chord[4] = {0, 0, 0, 0};
};
RubberDrag g_drag;

// The rectangle's outline from a to b, when both its sides are non-zero.
void rubber_rect(ViewPoint a, ViewPoint b) {
  if (a.x != b.x && a.y != b.y) draw_overlay_rect(a.x, a.y, b.x, b.y);
}

void rubber_line(ViewPoint a, ViewPoint b) {
  if (!(a == b)) draw_overlay_line(a.x, a.y, b.x, b.y);
}

// The dragged shape from the press to the point, in invert mode: drawing it
// again erases it.
void rubber_shape(const RubberDrag& d, ViewPoint to) {
  if (d.a == to && d.mode != 4) return;
  const std::vector<float> pts =
      rubber_shape_points(d.mode, float(d.a.x), float(d.a.y), float(to.x), float(to.y), d.chord, d.opposite);
  set_overlay_invert_mode(1);
  for (std::size_t i = 0; i + 3 < pts.size(); i += 2)
    draw_overlay_line(int(std::lround(pts[i])), int(std::lround(pts[i + 1])), int(std::lround(pts[i + 2])),
                      int(std::lround(pts[i + 3])));
  set_overlay_invert_mode(0);
}

// Runs the window messages in the rubber-band state until the view's mouse
// or key handling ends it. false without a view or a message loop.
bool run_rubber_band(const RubberDrag& start) {
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  if (!get_active_view() || !loop) return false;
  g_drag = start;
  push_view_state(STATE_RUBBERBAND);
  while (get_view_state() == STATE_RUBBERBAND) {
    if (!get_active_view()) {
      pop_view_state();
      break;
    }
    while (loop->Pending()) loop->Dispatch();
    if (wxTheApp) wxTheApp->ProcessPendingEvents();
    if (get_view_state() == STATE_RUBBERBAND) wxMilliSleep(5);
  }
  return true;
}

// Box mode for a drag (the view setting) handed to the scene.
void fast_drawing_for_drag() {
  if (auto f = interaction_state_hooks().set_fast_drawing) f(display_values().use_box_mode);
}

}  // namespace

ViewInteraction& view_interaction() { return g_vi; }

std::vector<float> rubber_shape_points(int mode, float x1, float y1, float x2, float y2, const float chord[4],
                                       bool opposite) {
  constexpr double kPi = 3.14159265358979323846;
  std::vector<float> out;
  const auto add = [&out](double x, double y) {
    out.push_back(static_cast<float>(x));
    out.push_back(static_cast<float>(y));
  };
  const double dx = x2 - x1, dy = y2 - y1, r = std::hypot(dx, dy);
  switch (mode) {
    case 1:
      add(x1, y1);
      add(x2, y2);
      break;
    case 2:
      for (int i = 0; i <= 64; ++i) add(x1 + r * std::cos(2 * kPi * i / 64), y1 + r * std::sin(2 * kPi * i / 64));
      break;
    case 3:
      // From the centre to a point at distance r: a square of half side r.
      add(x1 - r, y1 - r);
      add(x1 + r, y1 - r);
      add(x1 + r, y1 + r);
      add(x1 - r, y1 + r);
      add(x1 - r, y1 - r);
      break;
    case 4: {
      // About the pointer from the chord's start to its end, at the end's
      // distance; counter-clockwise on the screen (y down), or the other way.
      const double radius = std::hypot(chord[2] - x2, chord[3] - y2);
      if (radius <= 0) break;
      const double a0 = std::atan2(-(chord[1] - y2), chord[0] - x2);
      const double a1 = std::atan2(-(chord[3] - y2), chord[2] - x2);
      double sweep = std::remainder(a1 - a0, 2 * kPi);
      if (sweep <= 0) sweep += 2 * kPi;
      if (opposite) sweep -= 2 * kPi;
      const int n = std::max(2, static_cast<int>(std::ceil(std::abs(sweep) / (2 * kPi) * 64)));
      for (int i = 0; i <= n; ++i) {
        const double t = a0 + sweep * i / n;
        add(x2 + radius * std::cos(t), y2 - radius * std::sin(t));
      }
      break;
    }
    default: break;
  }
  return out;
}

int view_drag_line(int* x1, int* y1, int* x2, int* y2, int mode) {
  if (mode != 1 || !run_rubber_band(RubberDrag{}) || !g_drag.taken) return 0;
  *x1 = g_drag.a.x, *y1 = g_drag.a.y, *x2 = g_drag.b.x, *y2 = g_drag.b.y;
  return 1;
}

int view_rubber_band_drag(float* x1, float* y1, float* x2, float* y2, int mode) {
  if (mode < 1 || mode > 4) return 4;
  RubberDrag d;
  d.mode = mode;
  if (mode == 4) d.chord[0] = *x1, d.chord[1] = *y1, d.chord[2] = *x2, d.chord[3] = *y2;
  if (!run_rubber_band(d) || !g_drag.taken) return 4;
  *x1 = float(g_drag.a.x), *y1 = float(g_drag.a.y), *x2 = float(g_drag.b.x), *y2 = float(g_drag.b.y);
  if (mode == 4) return g_drag.opposite ? 1 : 0;
  return 1;
}

void rubber_band_key_up() {
  if (g_drag.pressed) {
    rubber_shape(g_drag, g_drag.b);
    g_drag.pressed = false;
    if (CShellView* v = get_active_view())
      if (ViewWindowPort* port = v->window_port(); port && port->HasCapture()) port->ReleaseMouse();
  }
  g_drag.taken = false;
  pop_view_state();
}
void view_interaction_reset() { g_vi = ViewInteraction{}; }

bool CShellView::Capture() {
  if (!port_) return false;
  if (!port_->HasCapture()) port_->CaptureMouse();
  return port_->HasCapture();
}

void CShellView::Release() {
  if (port_ && port_->HasCapture()) port_->ReleaseMouse();
}

bool CShellView::HasCapture() const { return port_ && port_->HasCapture(); }

void CShellView::CaptureAt(ViewPoint point) {
  if (!port_) return;
  port_->WarpPointer(point.x, point.y);
  g_vi.select_drag_started = 0;
  g_vi.press_point = g_vi.last_point = point;
  Capture();
}

void CShellView::ActivatePaneAt(ViewPoint p) {
  if (HasCapture() || !view_panes().four_view) return;
  const int pane = pane_at_point(p.x, p.y);
  if (pane == get_active_pane()) return;
  select_pane(pane);
  remember_four_view_pane(pane);
  ViewChanged();
}

int CShellView::ButtonEvent(int button, int message, int flags, ViewPoint point) {
  (void)button;
  ViewInteraction& vi = g_vi;
  int state = get_view_state();

  // Button bookkeeping, pane activation and temporary viewing drags.
  if (message == MSG_LBUTTONDOWN) m_leftDown = 1;
  if (message == MSG_RBUTTONDOWN && (state == STATE_SELECT || state == STATE_VIEWING)) m_rightDown = 1;
  if (message == MSG_MBUTTONDOWN) m_middleDown = 1;
  if (is_press(message)) {
    ActivatePaneAt(point);
    const int prev = get_previous_view_state();
    // A spin owns the camera: no viewing drag over it.
    if (saved_view_mode < 0 && state != STATE_CURVE_EDIT && prev != STATE_CURVE_EDIT &&
        state != STATE_RUBBERBAND && prev != STATE_RUBBERBAND && state != STATE_SURFACE_DEFORMATION &&
        state != STATE_ANIMATION) {
      const int pane = get_active_pane();
      bool start = false;
      if (is_rotate_drag(flags)) {
        if (is_rotate_drag_now()) {
          start = true;
          vi.rotate_point_armed = vi.rotate_about_point = message == MSG_RBUTTONDOWN ? 1 : 0;
        }
      } else if (is_pan_drag(flags, pane)) {
        start = is_pan_drag_now() != 0;
      } else if (is_zoom_drag(flags)) {
        start = is_zoom_drag_now() != 0;
      }
      if (start) begin_viewing_drag(view_mode);
    }
    vi.press_point = vi.last_point = point;
    state = get_view_state();
  }
  if (is_release(message)) {
    const bool over_select = state == STATE_VIEWING && get_previous_view_state() == STATE_SELECT;
    if (message == MSG_LBUTTONUP && !HasCapture() && view_panes().four_view && point == vi.press_point) {
      redraw_all_views("pane frames");
    } else if (over_select && (message == MSG_MBUTTONUP ||
                               (message == MSG_LBUTTONUP && !(drag_kind & 0x10)))) {
      // The drag ends here; Select then sees the release.
      Release();
      if (vi.rotate_about_point) {
        vi.rotate_about_point = 0;
        restore_fixpoint();
      }
      vi.rotate_point_armed = 0;
      saved_view_mode = -1;
      pop_view_state();
      state = get_view_state();
    }
    vi.cursor_flags &= ~(CURSOR_RUBBER | CURSOR_VIEW_BUTTON);
    UpdateCursor(vi.cursor_flags);
  }

  // Dispatch by state.
  if (state == STATE_SELECT) {
    SelectEvent(message, flags, point);
  } else if (state == STATE_VIEWING) {
    if (message == MSG_LBUTTONDOWN || message == MSG_MBUTTONDOWN) {
      drag_kind = view_mode;
      vi.cursor_flags |= CURSOR_VIEW_BUTTON;
      UpdateCursor(vi.cursor_flags);
      ViewingPress(flags, point);
    } else if (message == MSG_RBUTTONDOWN) {
      vi.scene_mark_filter = 0;
      drag_kind = view_mode;
      const int pane = get_active_pane();
      if ((is_rotate_drag(flags) && is_rotate_drag_now()) || (saved_view_mode < 0 && (drag_kind & 1))) {
        vi.rotate_about_point = 1;
        UpdateCursor(vi.cursor_flags);
        ViewingPress(flags, point);
      } else if ((is_pan_drag(flags, pane) && is_pan_drag_now()) || (drag_kind & 4) ||
                 (is_zoom_drag(flags) && is_zoom_drag_now()) || (drag_kind & 2)) {
        vi.cursor_flags |= CURSOR_RUBBER;
        drag_kind |= 0x10;
        UpdateCursor(vi.cursor_flags);
        vi.press_point = vi.last_point = point;
        Capture();
      } else {
        ViewingPress(flags, point);
      }
    } else if (message == MSG_MOUSEMOVE) {
      ViewingMove(flags, point);
    } else if (is_release(message)) {
      ViewingRelease(message, flags, point);
      // A viewing drag the curve editor handed over ends for the editor too.
      if (get_view_state() == STATE_CURVE_EDIT) CurveEditEvent(message, flags, point);
    }
  } else {
    OtherStateEvent(state, message, flags, point);
  }

  // The context menu a right release in Select asked for.
  if (vi.menu_wanted) {
    vi.menu_wanted = 0;
    if (!current_node) return 0;
    vi.press_point = point;
    ContextMenuAt(point);
  }

  // Defaults.
  if (message == MSG_LBUTTONUP) m_leftDown = 0;
  if (message == MSG_MBUTTONUP) m_middleDown = 0;
  if (message == MSG_RBUTTONUP) m_rightDown = 0;
  return 1;
}

void CShellView::SelectEvent(int message, int flags, ViewPoint point) {
  ViewInteraction& vi = g_vi;
  if (!current_node) return;
  const int dx = std::abs(vi.press_point.x - point.x), dy = std::abs(vi.press_point.y - point.y);
  switch (message) {
    case MSG_MOUSEMOVE:
      if (m_rightDown && !HasCapture() && (dx >= 3 || dy >= 3)) {
        vi.select_drag_started = 1;
        drag_kind = 1;
        begin_viewing_drag(1);
        vi.rotate_point_armed = vi.rotate_about_point = 1;
        vi.last_point = vi.press_point;
        ViewingPress(flags, vi.press_point);
      } else if (m_leftDown && vi.rubber_select && HasCapture()) {
        set_overlay_invert_mode(1);
        rubber_rect(vi.press_point, vi.last_point);
        rubber_rect(vi.press_point, point);
        set_overlay_invert_mode(0);
        vi.last_point = point;
      } else if (m_leftDown && !HasCapture() && (dx >= 3 || dy >= 3)) {
        // Alt counts here, so a window manager that takes Alt+press still
        // lets a press followed by Alt select by rectangle.
        if (flags & MK_ALT_FLAG) {
          SetStatusText("You can now release the Alt key for better drawing performance");
          vi.rubber_select = 1;
          Capture();
          vi.last_point = point;
          set_overlay_invert_mode(1);
          rubber_rect(vi.press_point, point);
          set_overlay_invert_mode(0);
        } else {
          vi.select_drag_started = 1;
          drag_kind = 1;
          begin_viewing_drag(1);
          vi.last_point = point;
          Capture();
        }
      }
      break;
    case MSG_LBUTTONDOWN:
      m_leftDown = 1;
      vi.select_drag_started = 0;
      break;
    case MSG_LBUTTONUP:
      m_leftDown = 0;
      if (vi.rubber_select) {
        vi.rubber_select = 0;
        Release();
        set_overlay_invert_mode(1);
        rubber_rect(vi.press_point, vi.last_point);
        set_overlay_invert_mode(0);
        const int xy[8] = {vi.press_point.x, vi.press_point.y, vi.press_point.x, point.y,
                           point.x,          point.y,          point.x,          vi.press_point.y};
        auto select = view_hooks().select_inside_polygon;
        RedrawHooks& rh = redraw_hooks();
        rh.begin_busy_cursor();
        const int found = select ? select(xy, 4, 0x302) : 0;
        rh.end_busy_cursor();
        if (found) {
          redraw_all_views("Selection rubberband");
          SetStatusText("");
        } else {
          SetStatusText("No objects found, selection unchanged");
        }
      } else if (!HasCapture() && dx < 11 && dy < 11 && !vi.select_drag_started) {
        ClickPick(point);
      }
      break;
    case MSG_RBUTTONUP:
      if (vi.waiting_for_view_click || !m_rightDown)
        vi.view_click_right = 1;
      else
        vi.menu_wanted = 1;
      break;
    default:
      break;
  }
}

void CShellView::ViewingPress(int flags, ViewPoint point) {
  ViewInteraction& vi = g_vi;
  const ViewPanes& v = view_panes();
  const bool side_pane = v.four_view && get_active_pane() != free_pane();
  bool capture = true;
  if (vi.rotate_about_point) {
    if (saved_view_mode < 0 || (is_rotate_drag(flags) && is_rotate_drag_now()) ||
        ((drag_kind & 1) && m_rightDown)) {
      if (side_pane) {
        capture = false;
        vi.rotate_about_point = 0;
      } else if (current_node) {
        save_fixpoint();
        MakeCurrent();
        set_fixpoint_at_window_point(point.x, point.y);
      } else if (!vi.rotate_point_armed) {
        vi.rotate_about_point = 0;
      }
    } else if (!vi.rotate_point_armed) {
      vi.rotate_about_point = 0;
    }
  }
  if (((is_rotate_drag(flags) && is_rotate_drag_now()) || (saved_view_mode < 0 && (drag_kind & 1))) &&
      side_pane) {
    capture = false;
    vi.rotate_about_point = 0;
  }
  if (capture) Capture();
}

void CShellView::ContinuousZoom(ViewPoint point) {
  ViewInteraction& vi = g_vi;
  const int dx = point.x - vi.last_point.x, dy = point.y - vi.last_point.y;
  const int d = std::abs(dx) < std::abs(dy) ? dy : dx;
  const double factor = std::pow(2.0, d * 0.01);
  const int pane = get_active_pane();
  fast_drawing_for_drag();
  set_pane_zoom(pane, get_pane_zoom(pane) / factor, nullptr);
  vi.last_point = point;
  redraw_all_views("CShellView::ButtonEvent(msmove)");
  ViewChanged();
}

void CShellView::ViewingMove(int flags, ViewPoint point) {
  ViewInteraction& vi = g_vi;
  if (!HasCapture() || !(m_leftDown || m_middleDown || m_rightDown)) return;
  const int pane = get_active_pane();
  if (m_leftDown || m_middleDown) {
    if (is_rotate_drag(flags))
      drag_kind = 1;
    else if (is_pan_drag(flags, pane))
      drag_kind = 4;
    else if (is_zoom_drag(flags))
      drag_kind = 2;
  } else {
    if (vi.rotate_about_point || is_rotate_drag(flags))
      drag_kind = 1;
    else if (is_pan_drag(flags, pane))
      drag_kind = 4 | 0x10;
    else if (is_zoom_drag(flags))
      drag_kind = 2 | 0x10;
  }
  if (drag_kind & 1) {
    fast_drawing_for_drag();
    ApplyXform(1, vi.last_point, point);
    vi.last_point = point;
  } else if (drag_kind & 4) {
    if (drag_kind & 0x10) {
      set_overlay_invert_mode(1);
      rubber_line(vi.press_point, vi.last_point);
      rubber_line(vi.press_point, point);
      set_overlay_invert_mode(0);
    } else {
      fast_drawing_for_drag();
      ApplyXform(4, vi.last_point, point);
    }
    vi.last_point = point;
  } else if (drag_kind & 2) {
    if (drag_kind & 0x10) {
      set_overlay_invert_mode(1);
      rubber_rect(vi.press_point, vi.last_point);
      rubber_rect(vi.press_point, point);
      set_overlay_invert_mode(0);
      vi.last_point = point;
    } else {
      ContinuousZoom(point);
    }
  } else if (drag_kind & 8) {
    ApplyXform(8, vi.last_point, point);
    vi.last_point = point;
  }
}

void CShellView::ViewingRelease(int message, int flags, ViewPoint point) {
  ViewInteraction& vi = g_vi;
  if (message == MSG_RBUTTONUP) vi.scene_mark_filter = 1;
  vi.cursor_flags &= ~CURSOR_VIEW_BUTTON;
  UpdateCursor(vi.cursor_flags);
  Release();
  if (vi.rotate_about_point) {
    vi.rotate_about_point = 0;
    restore_fixpoint();
    redraw_all_views("CShellView::OnLButtonUp rotatept");
    vi.rotate_point_armed = 0;
    if (saved_view_mode >= 0) {
      view_mode = saved_view_mode;
      saved_view_mode = -1;
      if (viewing_pushed) pop_view_state();
    }
  }
  if ((drag_kind & 0x10) && (drag_kind & 2))
    RubberbandZoom(flags, point.x, point.y, 1);
  else if ((drag_kind & 0x10) && (drag_kind & 4))
    RubberbandPan(flags, point.x, point.y, 0);
  if (display_values().use_box_mode && !(drag_kind & 8)) {
    if (auto f = interaction_state_hooks().set_fast_drawing) f(0);
    redraw_all_views("CShellView::OnButtonUp");
  }
  if (saved_view_mode >= 0) {
    view_mode = saved_view_mode;
    saved_view_mode = -1;
    if (viewing_pushed) pop_view_state();
    UpdateCursor(vi.cursor_flags);
  }
}

void CShellView::OtherStateEvent(int state, int message, int flags, ViewPoint point) {
  ViewInteraction& vi = g_vi;
  switch (state) {
    case STATE_PICK:
      if (message != MSG_LBUTTONUP) break;
      {
        RedrawHooks& rh = redraw_hooks();
        rh.begin_busy_cursor();
        MakeCurrent();
        if (set_fixpoint_at_window_point(point.x, point.y)) redraw_all_views("PickFixPoint");
        rh.end_busy_cursor();
      }
      set_view_state(STATE_VIEWING);
      view_mode = 1;
      vi.fixpoint_picking = 0;
      SetOperationStatus(0, nullptr);
      UpdateCursor(vi.cursor_flags);
      break;
    case STATE_RUBBERBAND: {
      // A shape dragged with the left button (an arc also with the right
      // one, the other way round), shown inverted while it moves.
      const bool arc_right = g_drag.mode == 4 && (message == MSG_RBUTTONDOWN || message == MSG_RBUTTONUP);
      if (message == MSG_LBUTTONDOWN || (arc_right && message == MSG_RBUTTONDOWN)) {
        g_drag.pressed = true;
        g_drag.taken = false;
        g_drag.opposite = arc_right;
        g_drag.a = g_drag.b = point;
        rubber_shape(g_drag, point);
        Capture();
      } else if (message == MSG_MOUSEMOVE && g_drag.pressed) {
        rubber_shape(g_drag, g_drag.b);
        rubber_shape(g_drag, point);
        g_drag.b = point;
      } else if (is_release(message)) {
        if (g_drag.pressed) {
          rubber_shape(g_drag, g_drag.b);
          Release();
        }
        g_drag.taken = g_drag.pressed && (message == MSG_LBUTTONUP || arc_right);
        g_drag.pressed = false;
        g_drag.b = point;
        pop_view_state();
      }
      break;
    }
    case STATE_TRANSFORM: {
      // The transform modes: picks at the release, drags under the capture.
      const int mode = transform_runtime().state;
      const ViewPoint prev = vi.last_point;
      if (message == MSG_MOUSEMOVE) vi.last_point = point;
      if (is_transform_pick_state(mode)) {
        if (message == MSG_LBUTTONUP) transform_pick_button_up(1, point.x, point.y);
        if (message == MSG_RBUTTONUP) transform_pick_button_up(3, point.x, point.y);
        if (message == MSG_MOUSEMOVE) transform_pick_motion(prev.x, prev.y, point.x, point.y);
      } else if (message == MSG_LBUTTONDOWN) {
        Capture();
        // Shift does what Alt does: X11 window managers take Alt+drag.
        transform_button_down(1, (flags & (MK_ALT_FLAG | MK_SHIFT_FLAG)) ? 1 : 0, point.x, point.y);
      } else if (message == MSG_MOUSEMOVE && HasCapture()) {
        transform_pointer_move(1, prev.x, prev.y, point.x, point.y);
      } else if (message == MSG_LBUTTONUP) {
        Release();
        transform_button_up(1, point.x, point.y);
      } else if (message == MSG_RBUTTONDOWN) {
        cancel_transform_state();
      }
      break;
    }
    case STATE_LOCPOINT:
    case STATE_LOCPOINT2:
      // The release point goes to the waiting point pick, then the state ends.
      if (message == MSG_LBUTTONUP || message == MSG_RBUTTONUP) {
        if (auto take = view_hooks().locpoint_take_point) take(point.x, point.y);
        pop_view_state();
      }
      break;
    case STATE_EDGELINE_EDITING:
      if (message == MSG_LBUTTONDOWN) {
        if (auto f = view_hooks().edgeline_left_down) f(point.x, point.y);
      } else if (message == MSG_RBUTTONUP) {
        if (auto f = view_hooks().edgeline_right_up) f();
      }
      break;
    case STATE_ANNOTATE:
      if (auto f = view_hooks().annotate_mouse) f(message, point.x, point.y);
      break;
    case STATE_CURVE_EDIT:
      CurveEditEvent(message, flags, point);
      break;
    case STATE_SURFACE_DEFORMATION:
      // The running deformation takes the point; without one the state just
      // ends.
      interactive_deform_mouse(*this, message, point.x, point.y);
      break;
    case STATE_SCENE_EDIT:
      if (scene_move_armed()) {
        // A handle follows the mouse until a button comes up.
        if (message == MSG_LBUTTONDOWN || message == MSG_RBUTTONDOWN)
          scene_move_press(message == MSG_LBUTTONDOWN ? 1 : 3);
        else if (message == MSG_MOUSEMOVE)
          scene_move_to(point);
        else if (is_release(message)) {
          scene_move_end();
          Release();
        }
      } else if ((message == MSG_LBUTTONDOWN || message == MSG_RBUTTONDOWN) && !HasCapture()) {
        if (scene_edit_press(point)) {
          Capture();
          // A left drag moves a single handle in the XY plane.
          if (message == MSG_LBUTTONDOWN) scene_move_arm(point, 1);
        }
      } else if (message == MSG_LBUTTONUP || message == MSG_RBUTTONUP) {
        if (HasCapture()) Release();
        if (message == MSG_RBUTTONUP) scene_popup_menu(*this, true, point.x, point.y);
      }
      break;
    case STATE_TRIANGLE_EDIT:
      // Releases go to the triangle edit bar's mode.
      if (message == MSG_LBUTTONUP || message == MSG_RBUTTONUP)
        if (auto f = view_hooks().triedit_button_up) f(message == MSG_LBUTTONUP ? 1 : 3, point.x, point.y);
      break;
    default:
      // The other tools' states belong to their own modules.
      break;
  }
}

void CShellView::CurveEditEvent(int message, int flags, ViewPoint point) {
  ViewInteraction& vi = g_vi;
  if (message == MSG_MOUSEMOVE) {
    if (point == vi.curve_editor_last_point) return;
    vi.curve_editor_last_point = point;
  }
  CurveEditorMessage m;
  m.window = window();
  m.message = message;
  m.flags = flags;
  m.point = {point.x, point.y};
  if (forward_to_curve_editor(m) != 2) {
    if (message == MSG_LBUTTONUP) m_leftDown = 0;
    if (message == MSG_RBUTTONUP) m_rightDown = 0;
    return;
  }
  // Declined: Ctrl zooms and Shift pans as a temporary viewing drag, which
  // then takes the same event.
  if (message == MSG_MOUSEMOVE || message == MSG_RBUTTONDOWN) {
    if (flags & MK_CONTROL_FLAG)
      begin_viewing_drag(2);
    else if (flags & MK_SHIFT_FLAG)
      begin_viewing_drag(4);
    else
      return;
    // A move with the button held: the drag starts where the button went down.
    if (message == MSG_MOUSEMOVE && get_view_state() == STATE_VIEWING && (m_leftDown || m_middleDown)) {
      drag_kind = view_mode;
      vi.last_point = vi.press_point;
      ViewingPress(flags, vi.press_point);
    }
  }
  if (get_view_state() != STATE_CURVE_EDIT && (message == MSG_MOUSEMOVE || message == MSG_RBUTTONDOWN ||
                                               message == MSG_LBUTTONUP || message == MSG_RBUTTONUP))
    ButtonEvent(0, message, flags, point);
}

void CShellView::RubberbandZoom(int, int, int, int clear_left) {
  ViewInteraction& vi = g_vi;
  if (clear_left)
    m_leftDown = 0;
  else
    m_rightDown = 0;
  Release();
  const ViewPoint a = vi.press_point, b = vi.last_point;
  set_overlay_invert_mode(1);
  rubber_rect(a, b);
  set_overlay_invert_mode(0);
  const int w = std::abs(b.x - a.x), h = std::abs(b.y - a.y);
  if (w < 5 || h < 5 || m_width < 1 || m_height < 1) return;
  const double s = std::sqrt(static_cast<double>(w) * h / (static_cast<double>(m_width) * m_height));
  const int cx = (a.x + b.x) / 2, cy = (a.y + b.y) / 2;
  const int hw = static_cast<int>(s * m_width / 2), hh = static_cast<int>(s * m_height / 2);
  const int rect[4] = {cx - hw, cy - hh, cx + hw, cy + hh};
  const int pane = get_active_pane();
  set_pane_zoom(pane, s * get_pane_zoom(pane), rect);
  ViewChanged();
  redraw_all_views("CShellView::RubberbandZoom");
}

void CShellView::RubberbandPan(int, int, int, int) {
  ViewInteraction& vi = g_vi;
  const ViewPoint a = vi.press_point, b = vi.last_point;
  set_overlay_invert_mode(1);
  rubber_line(a, b);
  set_overlay_invert_mode(0);
  if (std::abs(b.x - a.x) < 5 || std::abs(b.y - a.y) < 5) return;
  fast_drawing_for_drag();
  ApplyXform(4, a, b);
}

void CShellView::OnCaptureLost() {
  if (interactive_deform_running()) {
    interactive_deform_cancel();
    return;
  }
  // The drag ends as if its button came up where it last was; a handle
  // move still waiting for its button ends too.
  scene_move_end();
  const ViewPoint at = g_vi.last_point;
  if (m_leftDown)
    ButtonEvent(1, MSG_LBUTTONUP, 0, at);
  else if (m_rightDown)
    ButtonEvent(3, MSG_RBUTTONUP, 0, at);
  else if (m_middleDown)
    ButtonEvent(2, MSG_MBUTTONUP, 0, at);
  g_vi.rubber_select = 0;
}

void CShellView::OnMouseWheel(int, int delta, ViewPoint point) {
  if (m_width < 2 || m_height < 2 || delta == 0) return;
  ActivatePaneAt(point);
  const int pane = get_active_pane();
  const ViewPanes& v = view_panes();
  const auto& vp = v.viewport[pane];
  const int x0 = static_cast<int>(vp[0]), x1 = static_cast<int>(vp[2]);
  const int y0 = static_cast<int>(v.height - vp[3]), y1 = static_cast<int>(v.height - vp[1]);
  const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  const double factor = std::pow(2.0, (-delta / 120.0) * 0.1);
  pan_pane(pane, point.x, point.y, cx, cy);
  set_pane_zoom(pane, get_pane_zoom(pane) / factor, nullptr);
  pan_pane(pane, cx, cy, point.x, point.y);
  redraw_all_views("CShellView::OnMouseWheel");
  ViewChanged();
}
