// The view's keys and its cursor choice.
#include <cstring>

#include "core/shell.h"
#include "transform/transform_state.h"
#include "view/curve_edit.h"
#include "view/display_values.h"
#include "view/interaction_state.h"
#include "view/interactive_deform.h"
#include "view/overlays.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/shell_view.h"
#include "view/view_camera.h"
#include "view/view_hooks.h"
#include "view/view_mouse.h"

namespace {

enum : int {
  KEY_BACK = 8,
  KEY_SHIFT = 16,
  KEY_CONTROL = 17,
  KEY_ESCAPE = 27,
  KEY_SPACE = 32,
  KEY_HOME = 36,
  KEY_LEFT = 37,
  KEY_UP = 38,
  KEY_RIGHT = 39,
  KEY_DOWN = 40,
};
constexpr int kStateWaiting = 41417;

bool is_arrow(int key) { return key >= KEY_LEFT && key <= KEY_DOWN; }

int ask(int (*f)()) { return f ? f() : 0; }

int viewing_cursor(int flags, ViewPoint pointer) {
  const ViewModeQueries& q = view_mode_queries();
  if (!ask(q.shift_down))
    flags &= ~CURSOR_SHIFT;
  else if (!ask(q.ctrl_down))
    flags &= ~CURSOR_CTRL;
  const bool shift = flags & CURSOR_SHIFT, ctrl = flags & CURSOR_CTRL;
  if (shift && ctrl) return 3;
  if (shift) return (flags & CURSOR_RUBBER) ? 0 : 2;
  if (ctrl) return (flags & CURSOR_RUBBER) ? 0 : 1;
  switch (view_mode) {
    case 1:
      return view_panes().four_view && pane_at_point(pointer.x, pointer.y) != free_pane() ? 2 : 3;
    case 2:
      return 1;
    case 4:
      return 2;
    case 8:
      return 8;
    default:
      return 0;
  }
}

}  // namespace

int CShellView::UpdateCursor(int flags) {
  ViewInteraction& vi = view_interaction();
  const ViewPoint pointer = port_ ? port_->PointerPosition() : vi.last_point;
  switch (get_view_state()) {
    case STATE_SELECT:
      m_cursorIndex = vi.waiting_for_view_click ? 0 : 4;
      break;
    case STATE_VIEWING:
      m_cursorIndex = viewing_cursor(flags, pointer);
      break;
    case STATE_CURVE_EDIT:
      // The editor draws its own cursor.
      if (port_) port_->ShowCursor(kCursorHidden);
      return vi.last_cursor_flags;
    case STATE_TRANSFORM:
      m_cursorIndex = 14;
      break;
    case STATE_TRIANGLE_EDIT:
      m_cursorIndex = view_hooks().triedit_cursor ? view_hooks().triedit_cursor() : 0;
      break;
    case STATE_ANIMATION:
      break;
    case kStateWaiting:
      m_cursorIndex = 24;
      break;
    default:
      // Pick, point picks, rubber line, deformation, mark-ups, triangle,
      // scene and edge-line editing while their tools are idle.
      m_cursorIndex = 0;
      break;
  }
  const int previous = vi.last_cursor_flags;
  vi.last_cursor_flags = flags;
  if (port_) port_->ShowCursor(m_cursorIndex);
  return previous;
}

void CShellView::OnKeyDown(int key, int, int) {
  ViewInteraction& vi = view_interaction();
  const int state = get_view_state();
  if (auto f = view_hooks().arm_key; f && f(key)) return;
  if (state == STATE_CURVE_EDIT) {
    ForwardKey(CE_MSG_KEYDOWN, key);
    return;
  }
  if (state == STATE_LOCPOINT2) {
    // A key picks the point under the pointer.
    const ViewPoint p = port_ ? port_->PointerPosition() : vi.last_point;
    if (auto take = view_hooks().locpoint_take_point) take(p.x, p.y);
    pop_view_state();
    return;
  }
  if (auto f = view_hooks().texture_dialog_key; f && (key == KEY_SPACE || is_arrow(key))) {
    const ViewPoint p = port_ ? port_->PointerPosition() : vi.last_point;
    const int flags = ((vi.cursor_flags & CURSOR_SHIFT) ? 1 : 0) | ((vi.cursor_flags & CURSOR_CTRL) ? 2 : 0);
    if (f(key, flags, p.x, p.y)) return;
  }
  if (state == STATE_ANNOTATE && (key == KEY_BACK || key == KEY_SPACE)) {
    const ViewPoint p = port_ ? port_->PointerPosition() : vi.last_point;
    if (auto f = view_hooks().annotate_key; f && f(key, p.x, p.y)) return;
  }
  if (state == STATE_TRIANGLE_EDIT && (key == KEY_BACK || key == KEY_SPACE || key == KEY_ESCAPE)) {
    // Backspace and Escape undo the bar's last pick; Space picks at the
    // pointer.
    const ViewPoint p = port_ ? port_->PointerPosition() : vi.last_point;
    if (key != KEY_SPACE) {
      if (auto f = view_hooks().triedit_key) f(key);
    } else if (auto f = view_hooks().triedit_pick_step) {
      f(p.x, p.y);
    }
    return;
  }
  if (state == STATE_EDGELINE_EDITING && key == KEY_ESCAPE) {
    if (auto f = view_hooks().edgeline_key_down) f(key);
    return;
  }
  if (state == STATE_TRANSFORM && key != KEY_SHIFT && key != KEY_CONTROL) {
    // Backspace, Esc and Space go to the transform modes with the pointer's
    // position; other keys may open the numeric dialogs.
    const ViewPoint p = port_ ? port_->PointerPosition() : vi.last_point;
    if (transform_key(key, (vi.cursor_flags & (CURSOR_SHIFT | CURSOR_CTRL)) ? 1 : 0, p.x, p.y)) return;
  }
  switch (key) {
    case KEY_SHIFT:
      if (!(vi.cursor_flags & CURSOR_SHIFT)) {
        vi.cursor_flags |= CURSOR_SHIFT;
        UpdateCursor(vi.cursor_flags);
      }
      return;
    case KEY_CONTROL:
      vi.cursor_flags |= CURSOR_CTRL;
      UpdateCursor(vi.cursor_flags);
      return;
    case KEY_ESCAPE:
      if (state == STATE_SELECT && vi.waiting_for_view_click) {
        vi.view_click_escape = 1;
      } else if (view_mode & 0x10) {
        // A rubber drag in progress is dropped.
        if (HasCapture()) {
          const ViewPoint a = vi.press_point, b = vi.last_point;
          set_overlay_invert_mode(1);
          if ((view_mode & 2) && a.x != b.x && a.y != b.y) draw_overlay_rect(a.x, a.y, b.x, b.y);
          if ((view_mode & 4) && !(a == b)) draw_overlay_line(a.x, a.y, b.x, b.y);
          set_overlay_invert_mode(0);
          Release();
        }
        drag_kind &= ~0x10;
        m_leftDown = m_rightDown = 0;
        UpdateCursor(vi.cursor_flags);
        SetStatusText("Cancelled...");
      } else if (state == STATE_VIEWING) {
        // A drag over the edge-line mode only ends the drag: the mode's run
        // goes on.
        const bool over_edgeline = get_previous_view_state() == STATE_EDGELINE_EDITING;
        if (HasCapture()) OnCaptureLost();
        saved_view_mode = -1;
        if (!over_edgeline)
          set_view_state(STATE_SELECT);
        else if (get_view_state() == STATE_VIEWING)
          pop_view_state();
      } else {
        set_skip_next_draw();
        m_stopRequest = 1;
      }
      return;
    case KEY_HOME:
      pane_fit_camera(get_active_pane(), nullptr, 1);
      ViewChanged();
      redraw_all_views("CShellView::OnKeyDown home");
      return;
    default:
      break;
  }
  if (!is_arrow(key)) return;
  if (state == STATE_SELECT) {
    // The mouse cursor steps one pixel.
    if (!port_) return;
    ViewPoint p = port_->PointerPosition();
    if (key == KEY_LEFT) --p.x;
    if (key == KEY_UP) --p.y;
    if (key == KEY_RIGHT) ++p.x;
    if (key == KEY_DOWN) ++p.y;
    port_->WarpPointer(p.x, p.y);
    return;
  }
  if (vi.curve_tool_interaction) return;
  if (!(vi.cursor_flags & CURSOR_VIEW_BUTTON)) {
    vi.cursor_flags |= CURSOR_VIEW_BUTTON;
    m_leftDown = 1;
  }
  UpdateCursor(vi.cursor_flags);
  KeyUpXform(vi.cursor_flags & (CURSOR_SHIFT | CURSOR_CTRL), key);
}

void CShellView::OnKeyUp(int key, int, int) {
  ViewInteraction& vi = view_interaction();
  const int state = get_view_state();
  if (state == STATE_CURVE_EDIT) {
    ForwardKey(CE_MSG_KEYUP, key);
    return;
  }
  if (state == STATE_RUBBERBAND) {
    rubber_band_key_up();
    return;
  }
  if (state == STATE_SURFACE_DEFORMATION) {
    if (interactive_deform_running())
      interactive_deform_cancel();
    else
      pop_view_state();
    return;
  }
  if (key == KEY_SHIFT && (vi.cursor_flags & CURSOR_SHIFT)) {
    vi.cursor_flags &= ~CURSOR_SHIFT;
    UpdateCursor(vi.cursor_flags);
  } else if (key == KEY_CONTROL && (vi.cursor_flags & CURSOR_CTRL)) {
    vi.cursor_flags &= ~CURSOR_CTRL;
    UpdateCursor(vi.cursor_flags);
  } else if (is_arrow(key)) {
    vi.cursor_flags &= ~CURSOR_VIEW_BUTTON;
    m_leftDown = 0;
    UpdateCursor(vi.cursor_flags);
  }
}

void CShellView::OnChar(int ch, int, int) {
  // In Triangle edit the bar's characters are the bar's.
  if (get_view_state() == STATE_TRIANGLE_EDIT) {
    static constexpr char kBarKeys[] = "\x1b" "acdfhimpqstu";
    if (ch > 0 && ch < 128 && std::strchr(kBarKeys, ch))
      if (auto f = view_hooks().triedit_key; f && f(ch)) return;
  }
  // In Curve edit the character is the editor's unless Shift is held; "+"
  // and "-" step through the hits of the last pick (picking).
  if (get_view_state() == STATE_CURVE_EDIT && !ask(view_mode_queries().shift_down)) ForwardKey(CE_MSG_CHAR, ch);
}

void CShellView::ForwardKey(int message, int code) {
  CurveEditorMessage m;
  m.window = window();
  m.message = message;
  m.code = code;
  const ViewPoint p = port_ ? port_->PointerPosition() : view_interaction().last_point;
  m.point = {p.x, p.y};
  forward_to_curve_editor(m);
}
