#include "curveedit/editor_host.h"

#include <cfloat>
#include <cmath>

#include "app/message_boxes.h"
#include "curveedit/curveedit_values.h"
#include "curveedit/editor_input.h"
#include "curveedit/editor_state.h"
#include "curveedit/gl_painter.h"
#include "curveedit/input_host.h"
#include "curveedit/tool_dialog.h"
#include "view/curve_edit.h"
#include "view/interaction_state.h"
#include "view/redraw.h"
#include "view/view_mouse.h"
#include "view/scene.h"

namespace {

void titled_box(const char* text) { MsgBoxTitled(text, "Tavel Veltra", MB_OK); }

// The pane's transforms are of GL window coordinates (y up, pixel centres
// at halves) and its corners GL's; the editor's pixels are the window's
// (y down, pixel centres at integers), read back at the depth of the model
// origin, and its depth row a unit vector.
int set_view_from_pane(int view, const PaneTransform& to_world, const PaneTransform& to_window, int x0,
                       int y0, int x1, int y1) {
  const double h = view_panes().height;
  // Pixels are read at the depth of the model origin.
  const double z0 = to_window[11];
  PaneTransform s2m = to_world, m2s = to_window;
  for (int i = 0; i < 3; ++i) {
    double* r = &s2m[static_cast<std::size_t>(4 * i)];
    r[3] += 0.5 * r[0] + (h - 0.5) * r[1] + z0 * r[2];
    r[1] = -r[1];
  }
  m2s[3] -= 0.5;
  for (int j = 4; j < 8; ++j) m2s[static_cast<std::size_t>(j)] = -m2s[static_cast<std::size_t>(j)];
  m2s[7] += h - 0.5;
  const double depth = std::sqrt(m2s[8] * m2s[8] + m2s[9] * m2s[9] + m2s[10] * m2s[10]);
  if (depth > 0.0) {
    for (int j = 8; j < 12; ++j) m2s[static_cast<std::size_t>(j)] /= depth;
    for (int i = 0; i < 3; ++i) s2m[static_cast<std::size_t>(4 * i + 2)] *= depth;
  }
  float a[12], b[12];
  for (std::size_t i = 0; i < 12; ++i) {
    if (!(std::fabs(s2m[i]) <= double{FLT_MAX}) || !(std::fabs(m2s[i]) <= double{FLT_MAX})) return 0;
    a[i] = static_cast<float>(s2m[i]);
    b[i] = static_cast<float>(m2s[i]);
  }
  const int top = static_cast<int>(h) - y1, bottom = static_cast<int>(h) - y0;
  return curveedit_set_view(view, a, b, x0, top, x1, bottom);
}

int open_editor(int views, const void* const* windows, float red, float green, float blue, float grid_step,
                int snap, int grid_shown) {
  curveedit_open(views, windows, red, green, blue, grid_step, snap, grid_shown);
  // The editor answers its tool window, which is not built: it opened when
  // it has the views.
  return view_count() == views ? 1 : 0;
}

EditorEventKind event_kind(int message) {
  switch (message) {
    case MSG_MOUSEMOVE: return EditorEventKind::Move;
    case MSG_LBUTTONDOWN: return EditorEventKind::LeftDown;
    case MSG_LBUTTONUP: return EditorEventKind::LeftUp;
    case MSG_LBUTTONDBLCLK: return EditorEventKind::LeftDouble;
    case MSG_RBUTTONDOWN: return EditorEventKind::RightDown;
    case MSG_RBUTTONUP: return EditorEventKind::RightUp;
    case CE_MSG_KEYUP: return EditorEventKind::KeyUp;
    case CE_MSG_CHAR: return EditorEventKind::Char;
    case CE_MSG_PAINT: return EditorEventKind::Paint;
    default: return EditorEventKind::Other;
  }
}

int window_proc(const CurveEditorMessage& m) {
  EditorEvent e;
  e.kind = event_kind(m.message);
  e.window = m.window;
  e.x = m.point.x;
  e.y = m.point.y;
  e.code = m.code;
  if (m.flags & MK_CONTROL_FLAG) e.modifiers |= kEditorCtrl;
  if (m.flags & MK_SHIFT_FLAG) e.modifiers |= kEditorShift;
  if (m.flags & MK_ALT_FLAG) e.modifiers |= kEditorAlt;
  // Key messages carry no key flags: the keyboard's state now.
  if ((e.kind == EditorEventKind::Char || e.kind == EditorEventKind::KeyUp) && editor_input_host().key_state)
    e.modifiers = editor_input_host().key_state();
  if (e.kind == EditorEventKind::LeftDown || e.kind == EditorEventKind::LeftDouble) e.buttons = 1;
  if (e.kind == EditorEventKind::RightDown) e.buttons = 2;
  return e.kind == EditorEventKind::Other ? 2 : curveedit_window_proc(e);
}

void register_callbacks(int (*get_int)(const char*), void (*set_int)(const char*, int),
                        float (*get_float)(const char*), int (*set_float)(const char*, float),
                        int (*status)(const char*)) {
  curveedit_set_int_reader(get_int);
  curveedit_set_int_writer(set_int);
  curveedit_set_float_reader(get_float);
  curveedit_set_float_writer(set_float);
  curveedit_set_status_callback(status);
}

}  // namespace

void curveedit_install_hooks() {
  CurveEditorHooks& h = curve_editor_hooks();
  h.curveedit_open = open_editor;
  h.curveedit_add_curve = curveedit_add_curve;
  h.curveedit_get_curve = curveedit_get_curve;
  h.curveedit_get_curve_info = curveedit_get_curve_info;
  h.curveedit_change_curve = curveedit_change_curve;
  h.curveedit_set_edit_param = curveedit_set_edit_param;
  h.curveedit_get_edit_param = curveedit_get_edit_param;
  h.curveedit_offset_command = curveedit_offset_curve;
  h.curveedit_close = curveedit_close;
  h.curveedit_window_proc = window_proc;
  h.curveedit_register_callbacks = register_callbacks;
  h.curveedit_status_text = curveedit_status_text;
  h.curveedit_set_callback = curveedit_set_callback;
  h.curveedit_new_curve_type = [] { return NewCurveType; };
  set_ce_message_box(titled_box);
  redraw_hooks().curveedit_set_view = set_view_from_pane;
  curveedit_install_painter();
  curveedit_install_input_host();
  curveedit_install_tool_dialog();
}
