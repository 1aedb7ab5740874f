// The interaction state stack of the 3D view.
//
// The view is always in one interaction state (Select, Viewing, Transform,
// Annotate, Curve edit, ...). A command may push a state over the current one
// and pop it again; CRVState keeps the stack of state ids and runs each
// state's hooks: enter, suspend (another state lies on top), resume and
// clean (leave). A state id is the string-table id whose text names the
// state; -1 stands for Select wherever a state is given.
//
// What the hooks do lives in the modules of the states (the view's selection
// timer and cursor, the transform module, the mark-up code, the curve
// editor, triangle and edge-line editing, the scene editor, the frame's
// accelerators). Those modules install their entries in the hook table at
// start-up; an entry left null does nothing.
#pragma once

#include <cstdint>
#include <vector>

// State ids.
enum : int {
  STATE_SELECT = 40216,
  STATE_VIEWING = 40217,
  STATE_PICK = 40218,
  STATE_TRANSFORM = 40219,
  STATE_ANNOTATE = 40220,
  STATE_CURVE_EDIT = 40222,
  STATE_ANIMATION = 40224,
  STATE_TRIANGLE_EDIT = 40226,
  STATE_LOCPOINT = 40228,
  STATE_SCENE_EDIT = 40230,
  STATE_SURFACE_DEFORMATION = 40232,
  STATE_LOCPOINT2 = 40240,
  STATE_RUBBERBAND = 40365,
  STATE_EDGELINE_EDITING = 41418,
};

// What the states' hooks call; every entry may be null.
struct InteractionStateHooks {
  // Select: the active view's selection-outline timer, and its cursor for
  // the current state (CShellView::UpdateCursor).
  void (*kill_selection_timer)() = nullptr;
  void (*update_cursor)() = nullptr;

  // Viewing: whether box view mode is on (STG_VIEW_USEBOXMODE), fast
  // drawing, and the redraw of all views with a reason text.
  int (*box_view_mode)() = nullptr;
  void (*set_fast_drawing)(int on) = nullptr;
  void (*redraw_all_views)(const char* reason) = nullptr;

  // Transform: start the transform module (mode 2 when none is set, prompt
  // shown, marked active), mark it inactive, resume it.
  void (*transform_start)() = nullptr;
  void (*transform_set_inactive)() = nullptr;
  void (*resume_transform_state)() = nullptr;

  // Annotate: the mark-up code copies its live state into its saved copy
  // (save) or back (restore), both by value; restarts the current mark-up
  // command; shows the mark-up prompt; the frame capture (2 releases it).
  void (*markup_save_state)() = nullptr;
  void (*markup_restore_state)() = nullptr;
  void (*restart_measurement)() = nullptr;
  void (*show_markup_prompt)() = nullptr;
  void (*gl_capture_frame)(int mode) = nullptr;

  // Curve edit: open the curve editor; close it and end the curve edit.
  void (*curve_editor_open)() = nullptr;
  void (*curve_editor_close)() = nullptr;

  // Triangle edit: user input and the busy mark (EnableUserInput), the
  // unfinished-operation text, the operation-mode and model-tree bars, the
  // tools window's repair buttons, the frame's accelerators set aside and
  // restored, and the triangle edit selection.
  void (*enable_user_input)(int enable) = nullptr;
  void (*set_unfinished_text)(const char* text) = nullptr;
  void (*enable_mode_and_tree_bars)() = nullptr;
  void (*tools_enable_repair_buttons)(int enable) = nullptr;
  void (*suspend_accelerators)() = nullptr;
  void (*resume_accelerators)() = nullptr;
  void (*tri_edit_reset)() = nullptr;

  // Scene edit: a SCENE record made when the model has none (from the
  // active camera's eye, with one light), the scene selection text, the
  // view overlays, and the status information text cleared.
  void (*scene_ensure_record)() = nullptr;
  void (*show_scene_selection_text)() = nullptr;
  void (*draw_view_overlays)() = nullptr;
  void (*clear_status_info)() = nullptr;

  // Edgeline editing: start (mode 1 when none, active), pause (inactive,
  // status text shown), resume (active again), stop (inactive, mode cleared,
  // status text shown).
  void (*edgeline_edit_start)() = nullptr;
  void (*edgeline_edit_pause)() = nullptr;
  void (*edgeline_edit_resume)() = nullptr;
  void (*edgeline_edit_stop)() = nullptr;
};

// The hook table in use; modules set their entries at start-up.
InteractionStateHooks& interaction_state_hooks();
// Back to a table of null entries.
void interaction_state_hooks_reset();

class CRVState {
 public:
  CRVState() = default;

  // 1 when the top changed, 0 when the state was already on top (no hook
  // runs then). A state lower in the stack may be pushed again.
  int PushState(int state);
  // The new top, or 40216 when the stack became (or was) empty.
  int PopState();
  // Ends only the top state, drops the rest and makes the state the only
  // one. The previous top; -1 when the stack was empty.
  int SetState(int state);
  // The top; 40216 when the stack is empty; -1 while the stack is changing.
  int GetState() const;
  // The state below the top; -1 with fewer than two states.
  int GetPreviousState() const;

  void EnterState(int state);
  void SuspendState(int state);
  void ResumeState(int state);
  void CleanOldState(int state);

  // The stack, bottom first.
  const std::vector<uint32_t>& stack() const { return stack_; }
  bool changing() const { return changing_ != 0; }

 private:
  std::vector<uint32_t> stack_;
  // 1 while a push, pop or set rearranges the stack; 1 until the first
  // state is set, so that the state reads as undefined.
  int changing_ = 1;
};

// The program-wide instance.
CRVState& view_state_stack();
// A fresh instance (empty stack, changing set), for a new view.
void view_state_stack_reset();

// Entries on the program-wide instance.
int push_view_state(int state);
int pop_view_state();
int set_view_state(int state);
int get_view_state();
int get_previous_view_state();
void resume_view_state(int state);
void enter_view_state(int state);
void suspend_view_state(int state);
void clean_old_view_state(int state);
// 1 when the state is the top or the one just below it.
int state_active(int state);

// ---- View-mode predicates ---------------------------------------------------
// Key flags are the mouse message's modifier flags.
enum : int { MK_SHIFT_FLAG = 4, MK_CONTROL_FLAG = 8 };

// The drag kind of the Viewing state (1 rotate, 2 zoom, 4 pan, 8 turn the
// light), the one saved by begin_viewing_drag (-1 none), whether that push
// changed the top, and the kind of the running drag.
extern int view_mode;
extern int saved_view_mode;
extern int viewing_pushed;
extern int drag_kind;

// What the predicates ask of the view and the keyboard; null entries answer 0.
struct ViewModeQueries {
  int (*shift_down)() = nullptr;
  int (*ctrl_down)() = nullptr;
  int (*alt_down)() = nullptr;
  int (*has_active_view)() = nullptr;
  int (*active_pane)() = nullptr;          // 0 single pane, 1-4 in four panes
  int (*four_pane_layout)() = nullptr;
  int (*kind4_pane)() = nullptr;           // the pane showing view kind 4 (3 when none)
  int (*middle_down)() = nullptr;          // the middle button is held on the active view
  int (*model_has_nodes)() = nullptr;
};
ViewModeQueries& view_mode_queries();
void view_mode_queries_reset();

int is_pan_drag(int key_flags, int pane);
int is_pan_drag_now();
int is_zoom_drag(int key_flags);
int is_zoom_drag_now();
int is_rotate_drag(int key_flags);
int is_rotate_drag_now();
// Starts a one-drag viewing mode of the kind: 0 when one is saved already,
// else whether pushing Viewing changed the top.
int begin_viewing_drag(int kind);
