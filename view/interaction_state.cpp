#include "view/interaction_state.h"

namespace {

InteractionStateHooks g_hooks;
ViewModeQueries g_queries;
CRVState g_state;

int normalized(int state) { return state == -1 ? STATE_SELECT : state; }

template <typename... A>
void call(void (*f)(A...), A... a) {
  if (f) f(a...);
}

int ask(int (*f)()) { return f ? f() : 0; }

// Clears the changing flag when a scope ends, whatever way it ends.
class Changing {
 public:
  explicit Changing(int& flag) : flag_(flag) { flag_ = 1; }
  ~Changing() { flag_ = 0; }
  Changing(const Changing&) = delete;
  Changing& operator=(const Changing&) = delete;

 private:
  int& flag_;
};

}  // namespace

InteractionStateHooks& interaction_state_hooks() { return g_hooks; }
void interaction_state_hooks_reset() { g_hooks = InteractionStateHooks{}; }

int CRVState::PushState(int state) {
  state = normalized(state);
  bool changed = false;
  {
    Changing c(changing_);
    if (stack_.empty()) {
      stack_.push_back(static_cast<uint32_t>(state));
      changed = true;
    } else {
      const int previous = static_cast<int>(stack_.back());
      if (state != previous) {
        SuspendState(previous);
        stack_.push_back(static_cast<uint32_t>(state));
        changed = true;
      }
    }
  }
  if (!changed) return 0;
  EnterState(state);
  return 1;
}

int CRVState::PopState() {
  int top = -1;
  {
    Changing c(changing_);
    if (stack_.empty()) top = -1;
    else {
      CleanOldState(static_cast<int>(stack_.back()));
      stack_.pop_back();
      stack_.shrink_to_fit();
      if (!stack_.empty()) top = static_cast<int>(stack_.back());
    }
  }
  if (top == -1) return STATE_SELECT;
  ResumeState(top);
  return top;
}

int CRVState::SetState(int state) {
  state = normalized(state);
  const int previous = stack_.empty() ? -1 : static_cast<int>(stack_.back());
  bool entered = false;
  {
    Changing c(changing_);
    if (previous != -1 && previous != state) CleanOldState(previous);
    if (previous != state) {
      stack_.clear();
      stack_.shrink_to_fit();
      stack_.push_back(static_cast<uint32_t>(state));
      entered = true;
    }
  }
  if (entered) EnterState(state);
  return previous;
}

int CRVState::GetState() const {
  if (changing_) return -1;
  if (stack_.empty()) return STATE_SELECT;
  return static_cast<int>(stack_.back());
}

int CRVState::GetPreviousState() const {
  if (stack_.size() < 2) return -1;
  return static_cast<int>(stack_[stack_.size() - 2]);
}

void CRVState::EnterState(int state) {
  const InteractionStateHooks& h = g_hooks;
  switch (state) {
    case STATE_TRANSFORM:
      call(h.transform_start);
      break;
    case STATE_ANNOTATE:
      call(h.markup_save_state);
      call(h.restart_measurement);
      break;
    case STATE_CURVE_EDIT:
      call(h.curve_editor_open);
      break;
    case STATE_TRIANGLE_EDIT:
      call(h.enable_user_input, 0);
      call(h.set_unfinished_text, "Sorry, triangle edit operation unfinished");
      call(h.enable_mode_and_tree_bars);
      call(h.tools_enable_repair_buttons, 0);
      call(h.suspend_accelerators);
      break;
    case STATE_SCENE_EDIT:
      call(h.scene_ensure_record);
      call(h.show_scene_selection_text);
      call(h.draw_view_overlays);
      break;
    case STATE_EDGELINE_EDITING:
      call(h.edgeline_edit_start);
      break;
    default:
      break;
  }
}

void CRVState::SuspendState(int state) {
  const InteractionStateHooks& h = g_hooks;
  switch (state) {
    case STATE_SELECT:
      call(h.kill_selection_timer);
      break;
    case STATE_TRANSFORM:
      call(h.transform_set_inactive);
      break;
    case STATE_ANNOTATE:
      call(h.markup_save_state);
      break;
    case STATE_EDGELINE_EDITING:
      call(h.edgeline_edit_pause);
      break;
    default:
      break;
  }
}

void CRVState::ResumeState(int state) {
  const InteractionStateHooks& h = g_hooks;
  switch (state) {
    case STATE_SELECT:
      call(h.update_cursor);
      break;
    case STATE_TRANSFORM:
      call(h.resume_transform_state);
      break;
    case STATE_ANNOTATE:
      call(h.markup_restore_state);
      call(h.show_markup_prompt);
      call(h.update_cursor);
      break;
    case STATE_SCENE_EDIT:
      call(h.update_cursor);
      break;
    case STATE_EDGELINE_EDITING:
      call(h.edgeline_edit_resume);
      break;
    default:
      break;
  }
}

void CRVState::CleanOldState(int state) {
  const InteractionStateHooks& h = g_hooks;
  switch (state) {
    case STATE_SELECT:
      call(h.kill_selection_timer);
      break;
    case STATE_VIEWING:
      if (ask(h.box_view_mode) && (drag_kind & 8) == 0) {
        call(h.set_fast_drawing, 0);
        call(h.redraw_all_views, "CShellView::OnButtonUp");
      }
      break;
    case STATE_TRANSFORM:
      call(h.transform_set_inactive);
      break;
    case STATE_ANNOTATE:
      call(h.markup_save_state);
      call(h.gl_capture_frame, 2);
      break;
    case STATE_CURVE_EDIT:
      call(h.curve_editor_close);
      break;
    case STATE_TRIANGLE_EDIT:
      call(h.tri_edit_reset);
      call(h.resume_accelerators);
      call(h.enable_user_input, 1);
      call(h.tools_enable_repair_buttons, 1);
      break;
    case STATE_SCENE_EDIT:
      call(h.clear_status_info);
      call(h.redraw_all_views, "CleanOldState");
      break;
    case STATE_EDGELINE_EDITING:
      call(h.edgeline_edit_stop);
      break;
    default:
      break;
  }
}

CRVState& view_state_stack() { return g_state; }
void view_state_stack_reset() { g_state = CRVState{}; }

int push_view_state(int state) { return g_state.PushState(state); }
int pop_view_state() { return g_state.PopState(); }
int set_view_state(int state) { return g_state.SetState(state); }
int get_view_state() { return g_state.GetState(); }
int get_previous_view_state() { return g_state.GetPreviousState(); }
void resume_view_state(int state) { g_state.ResumeState(state); }
void enter_view_state(int state) { g_state.EnterState(state); }
void suspend_view_state(int state) { g_state.SuspendState(state); }
void clean_old_view_state(int state) { g_state.CleanOldState(state); }

int state_active(int state) {
  state = normalized(state);
  return g_state.GetState() == state || g_state.GetPreviousState() == state ? 1 : 0;
}

// ---- View-mode predicates ---------------------------------------------------

int view_mode = 1;
int saved_view_mode = -1;
int viewing_pushed = 0;
int drag_kind = 0;

ViewModeQueries& view_mode_queries() { return g_queries; }
void view_mode_queries_reset() { g_queries = ViewModeQueries{}; }

int is_pan_drag(int key_flags, int pane) {
  if (key_flags & MK_SHIFT_FLAG) return 1;
  if (key_flags & MK_CONTROL_FLAG) return 0;
  if (g_state.GetState() != STATE_VIEWING) return 0;
  if (pane == 0 && view_mode != 4) return 0;
  if (ask(g_queries.four_pane_layout)) {
    const int kind4 = g_queries.kind4_pane ? g_queries.kind4_pane() : 3;
    if (pane == kind4 || view_mode == 2) return 0;
  }
  return 1;
}

namespace {

int key_flags_now() {
  return (ask(g_queries.shift_down) ? MK_SHIFT_FLAG : 0) |
         (ask(g_queries.ctrl_down) ? MK_CONTROL_FLAG : 0);
}

}  // namespace

int is_pan_drag_now() { return is_pan_drag(key_flags_now(), ask(g_queries.active_pane)); }

int is_zoom_drag(int key_flags) { return (key_flags & MK_CONTROL_FLAG) ? 1 : 0; }
int is_zoom_drag_now() { return ask(g_queries.ctrl_down) ? 1 : 0; }

int is_rotate_drag(int key_flags) {
  const bool shift = (key_flags & MK_SHIFT_FLAG) != 0;
  const bool ctrl = (key_flags & MK_CONTROL_FLAG) != 0;
  if (shift && ctrl) return 1;
  if (!ask(g_queries.has_active_view)) return 0;
  if (!ask(g_queries.model_has_nodes)) return 1;
  if (ask(g_queries.middle_down) && !shift && !ctrl) return 1;
  return 0;
}

int is_rotate_drag_now() {
  if (g_state.GetPreviousState() == STATE_CURVE_EDIT) return 0;
  return is_rotate_drag(key_flags_now());
}

int begin_viewing_drag(int kind) {
  if (saved_view_mode != -1) return 0;
  saved_view_mode = view_mode;
  view_mode = kind;
  viewing_pushed = g_state.PushState(STATE_VIEWING);
  return viewing_pushed;
}
