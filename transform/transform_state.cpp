#include "transform/transform_state.h"

#include <string>

#include "core/shell.h"
#include "transform/preview_draw.h"
#include "transform/transform_values.h"
#include "transform/view_link.h"

namespace {

constexpr int kStateSelect = 40216;
constexpr int kIdMoveNumeric = 20199;    // ID_TRANS_MOVE_EDITPT
constexpr int kIdScaleNumeric = 20211;   // ID_TRANS_SCALE_NUMERIC
constexpr int kIdRotateNumeric = 20212;  // ID_TRANS_ROTATE_NUMERIC
constexpr int kIdMirrorNumeric = 20214;  // ID_TRANS_MIRROR_NUMERIC
constexpr int kIdFixpNumeric = 20393;    // ID_TRANS_FIXP_NUMERIC

TransformRuntime g_rt;
TransformModeHooks g_hooks;
double g_mirror_offset = 0;
int g_scale_warning = 1;
PlacementFlags g_placement;

bool sticky() { return transform_values().sticky_transform != 0; }

void status(const std::string& text) {
  // The prompts are held in a 260-byte buffer.
  SetStatusText(text.substr(0, 259).c_str());
}

void prompt(int id) { status(GetLangText(id)); }

int* step_of(int state) {
  switch (state) {
    case XF_MOVE_PTTOPT: return &g_rt.movepttopt;
    case XF_ROTATE_TRIANG: return &g_rt.rotateontr;
    case XF_REFPL_POINTS: return &g_rt.setrefplane;
    case XF_REFPL_TRIANGLE: return &g_rt.setrefptr;
    case XF_ROTATE_FACET: return &g_rt.rotonfa;
    case XF_FIXP_SELECT: return &g_rt.selectfixp;
    case XF_FIXP_INTER: return &g_rt.fixpinter;
    default: return nullptr;
  }
}

// The sub-step after a pick at step s; 0 when the pick confirms.
int next_step(int state, int s) {
  switch (state) {
    case XF_MOVE_PTTOPT: return s == 1 ? 2 : s == 2 ? 4 : 0;
    case XF_ROTATE_TRIANG:
    case XF_REFPL_POINTS: return s < 4 ? s + 1 : 0;
    case XF_REFPL_TRIANGLE:
    case XF_ROTATE_FACET: return s == 1 ? 4 : 0;
    default: return 0;
  }
}

// The sub-step after Backspace at step s (above 1).
int previous_step(int state, int s) {
  switch (state) {
    case XF_MOVE_PTTOPT: return s == 4 ? 2 : 1;
    case XF_ROTATE_TRIANG:
    case XF_REFPL_POINTS: return s - 1;
    default: return 1;
  }
}

// The end of a pick mode: the state it found comes back, and the view ends
// its modal bracket (and pops the Transform state).
void end_interactive_operation() {
  restore_transform_state();
  if (auto f = transform_view_services().end_interactive_operation) f();
}

void pick_step(int x, int y) {
  const int state = g_rt.state;
  int* step = step_of(state);
  if (!step) return;
  const int s = *step;
  if (g_hooks.pick && !g_hooks.pick(state, s, x, y)) return;
  const int next = next_step(state, s);
  if (next == 0) {
    *step = 1;
    end_interactive_operation();
    return;
  }
  *step = next;
  transform_pick_prompt();
}

void back_step() {
  const int state = g_rt.state;
  int* step = step_of(state);
  if (!step) return;
  if (*step <= 1) {
    transform_pick_finish();
    return;
  }
  if (g_hooks.back) g_hooks.back(state, *step);
  *step = previous_step(state, *step);
  transform_pick_prompt();
}

void escape_step() {
  if (g_hooks.escape) g_hooks.escape(g_rt.state);
  transform_pick_finish();
}

int numeric_command(int state) {
  switch (state) {
    case XF_MOVE_XYZ: return kIdMoveNumeric;
    case XF_SCALE: return kIdScaleNumeric;
    case XF_ROTATE: return kIdRotateNumeric;
    case XF_MIRROR: return kIdMirrorNumeric;
    default: return 0;
  }
}

void run_command(int id) {
  if (g_hooks.run_command) g_hooks.run_command(id);
}

}  // namespace

TransformRuntime& transform_runtime() { return g_rt; }

void transform_state_reset() {
  g_rt = TransformRuntime{};
  g_hooks = TransformModeHooks{};
  g_mirror_offset = 0;
  g_scale_warning = 1;
  g_placement = PlacementFlags{};
}

double get_mirror_offset() { return g_mirror_offset; }
void set_mirror_offset(double offset) { g_mirror_offset = offset; }
PlacementFlags& placement_flags() { return g_placement; }
int get_scale_warning() { return g_scale_warning; }
void clear_scale_warning() { g_scale_warning = 0; }

TransformModeHooks& transform_mode_hooks() { return g_hooks; }

int is_transform_drag_state(int s) {
  return s == 2 || s == 4 || s == 5 || s == 6 || s == 8 || s == 10 || s == 13 || s == 17;
}

int is_transform_pick_state(int s) { return step_of(s) != nullptr; }

void enter_transform_state() {
  if (g_rt.state == XF_NONE) g_rt.state = XF_MOVE_XYZ;
  show_transform_prompt();
  g_rt.active = 1;
}

void resume_transform_state() {
  if (g_rt.state == XF_NONE) g_rt.state = XF_MOVE_XYZ;
  switch (g_rt.state) {
    case XF_MOVE_PTTOPT:
    case XF_ROTATE_TRIANG:
    case XF_REFPL_POINTS:
    case XF_FIXP_INTER:
      if (g_hooks.resume) g_hooks.resume(g_rt.state);
      break;
    case XF_REFPL_TRIANGLE:
    case XF_ROTATE_FACET:
    case XF_FIXP_SELECT: break;
    default: show_transform_prompt(); break;
  }
  g_rt.active = 1;
}

void suspend_transform_state() { g_rt.active = 0; }
void leave_transform_state() { g_rt.active = 0; }

void transform_button_down(int button, int alt, int x, int y) {
  if (button != 1 || !is_transform_drag_state(g_rt.state)) return;
  create_pane_clip_regions();
  g_rt.alt_scale = alt ? 1 : 0;
  g_rt.drag_start_x = x;
  g_rt.drag_start_y = y;
  if (g_hooks.drag_begin) g_hooks.drag_begin(g_rt.state, g_rt.alt_scale, x, y);
}

void transform_pointer_move(int, int prev_x, int prev_y, int x, int y) {
  if (!is_transform_drag_state(g_rt.state)) return;
  if (g_hooks.drag_move) g_hooks.drag_move(g_rt.state, prev_x, prev_y, x, y);
}

void transform_button_up(int button, int x, int y) {
  if (button != 1 || !is_transform_drag_state(g_rt.state)) return;
  if (g_hooks.drag_end) g_hooks.drag_end(g_rt.state, g_rt.alt_scale, x, y);
  g_rt.alt_scale = 0;
  delete_pane_clip_regions();
}

void cancel_transform_state() {
  switch (g_rt.state) {
    case XF_MOVE_XYZ:
    case XF_MOVE_USERPLANE:
    case XF_SCALE:
    case XF_ROTATE:
    case XF_MIRROR: report_transform_cancel(); break;
    case XF_MOVE_PLANE:
    case XF_MOVE_AXIS:
      g_rt.state = XF_NONE;
      g_rt.active = 0;
      break;
    case XF_PIN:
      if (g_hooks.pin_cancel) g_hooks.pin_cancel();
      break;
    default: break;
  }
}

void report_transform_cancel() {
  const TransformViewServices& v = transform_view_services();
  if (sticky()) {
    if (v.set_view_state) v.set_view_state(kStateSelect);
    status("");
  } else {
    if (v.pop_view_state) v.pop_view_state();
    status("Cancelled.");
  }
}

void show_transform_prompt() {
  const bool s = sticky();
  switch (g_rt.state) {
    case XF_MOVE_XYZ: prompt(s ? 41490 : 40575); break;
    case XF_MOVE_USERPLANE: prompt(s ? 41492 : 40577); break;
    case XF_MOVE_PLANE:
    case XF_MOVE_AXIS: prompt(40576); break;
    case XF_SCALE: prompt(s ? 41493 : 40578); break;
    case XF_ROTATE: prompt(s ? 41494 : 40579); break;
    case XF_MIRROR: prompt(s ? 41495 : 40580); break;
    case XF_PIN:
      prompt(40575);
      if (g_hooks.pin_start) g_hooks.pin_start();
      break;
    default: break;
  }
}

void save_transform_state() { g_rt.saved_state = g_rt.state; }
void restore_transform_state() { g_rt.state = g_rt.saved_state; }

int transform_key(int key, int ctrl_or_shift, int x, int y) {
  const int state = g_rt.state;
  if (g_rt.active && key != 27 && !ctrl_or_shift) {
    if (state == XF_FIXP_INTER && key != 8 && key != 32) {
      transform_pick_finish();
      run_command(kIdFixpNumeric);
      return 1;
    }
    if (const int id = numeric_command(state)) {
      run_command(id);
      return 1;
    }
  }
  if (is_transform_pick_state(state)) return transform_pick_key(key, x, y);
  if (key == 27 && !ctrl_or_shift) {
    cancel_transform_state();
    return 1;
  }
  return 0;
}

int transform_pick_step() {
  const int* s = step_of(g_rt.state);
  return s ? *s : 1;
}

int get_pttopt_step() { return g_rt.movepttopt; }
int get_rotateontr_step() { return g_rt.rotateontr; }
int get_rotonfa_step() { return g_rt.rotonfa; }
int get_setrefplane_step() { return g_rt.setrefplane; }
int get_setrefptr_step() { return g_rt.setrefptr; }
int get_selectfixp_step() { return g_rt.selectfixp; }
int get_fixpinter_step() { return g_rt.fixpinter; }

void transform_pick_begin() {
  if (auto f = transform_view_services().begin_interactive_operation) f();
  transform_pick_prompt();
  // The interactive fix point shows its box handles.
  if (g_rt.state == XF_FIXP_INTER && g_hooks.resume) g_hooks.resume(g_rt.state);
}

void transform_pick_button_up(int button, int x, int y) {
  if (button == 3 && g_rt.state == XF_FIXP_SELECT) return;
  pick_step(x, y);
}

int transform_pick_key(int key, int x, int y) {
  if (!is_transform_pick_state(g_rt.state)) return 0;
  switch (key) {
    case 8: back_step(); return 1;
    case 27: escape_step(); return 1;
    case 32: pick_step(x, y); return 1;
    default: return 0;
  }
}

void transform_pick_motion(int prev_x, int prev_y, int x, int y) {
  const int state = g_rt.state;
  if ((state == XF_ROTATE_TRIANG || state == XF_REFPL_POINTS) && g_hooks.motion)
    g_hooks.motion(state, prev_x, prev_y, x, y);
}

void transform_pick_finish() {
  const int state = g_rt.state;
  if (int* step = step_of(state)) *step = 1;
  end_interactive_operation();
  status("");
  if ((state == XF_ROTATE_TRIANG || state == XF_ROTATE_FACET) && g_hooks.hide_bar) g_hooks.hide_bar(state);
}

void transform_pick_prompt() {
  const int state = g_rt.state;
  const int* step = step_of(state);
  const int s = step ? *step : 0;
  int id = 0;
  switch (state) {
    case XF_MOVE_PTTOPT: id = s <= 2 ? 40581 : s == 4 ? 40582 : 0; break;
    case XF_ROTATE_TRIANG:
    case XF_REFPL_POINTS: id = s <= 3 ? 40581 : s == 4 ? 40582 : 0; break;
    case XF_ROTATE_FACET: id = s == 1 ? 40583 : s == 4 ? 40584 : 0; break;
    case XF_REFPL_TRIANGLE: id = s == 1 ? 40585 : s == 4 ? 40586 : 0; break;
    case XF_FIXP_SELECT: id = s == 1 ? 40587 : 0; break;
    case XF_FIXP_INTER: id = s == 1 ? 40589 : 0; break;
    default: break;
  }
  if (id)
    prompt(id);
  else
    status("");
}
