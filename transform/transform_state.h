// The state machine of the interactive transform modes.
//
// A command writes the mode (TransformState) and switches the view to its
// Transform interaction state (40219); the view then hands mouse buttons,
// pointer motion and the keys Backspace, Esc and Space to the entry points
// here, which route each event to the current mode: the drag modes (move,
// scale, rotate, mirror, pin placement) and the pick modes (point to point,
// plane to plane, reference planes, fix points) with their sub-steps.
#pragma once

// TransformState values.
enum : int {
  XF_NONE = 0,
  XF_MOVE_NUMERIC = 1,
  XF_MOVE_XYZ = 2,
  XF_MOVE_PTTOPT = 3,
  XF_MOVE_USERPLANE = 4,
  XF_MOVE_PLANE = 5,
  XF_MOVE_AXIS = 6,
  XF_SCALE_NUMERIC = 7,
  XF_SCALE = 8,
  XF_ROTATE_NUMERIC = 9,
  XF_ROTATE = 10,
  XF_ROTATE_TRIANG = 11,
  XF_MIRROR_NUMERIC = 12,
  XF_MIRROR = 13,
  XF_REFPL_POINTS = 14,
  XF_MOVE_UP = 15,
  XF_MOVE_SIDEW = 16,
  // The unit commands run in the numbers of the two drag modes.
  XF_INCH_TO_MM = 15,
  XF_MM_TO_INCH = 16,
  XF_PIN = 17,
  XF_REFPL_TRIANGLE = 18,
  XF_ROTATE_FACET = 19,
  XF_FIXP_SELECT = 20,
  XF_FIXP_INTER = 21,
  XF_FIXP_NUMERIC = 22,
  XF_MOVE_POSITIVE = 23,
  XF_MOVE_CENTER = 24,
  XF_MOVE_LEVEL = 25,
  XF_UNIT_CONVERSION = 31,
};

struct TransformRuntime {
  int state = 0;        // TransformState
  int active = 0;       // the Transform interaction state is current
  int saved_state = 0;  // what a pick mode found when it started
  int alt_scale = 0;    // Alt held at the left button down
  int drag_start_x = 0, drag_start_y = 0;
  // Sub-steps of the pick modes: 1 first pick, 2 and 3 the second and third
  // point, 4 the confirmation.
  int movepttopt = 1, rotateontr = 1, setrefplane = 1, setrefptr = 1, rotonfa = 1, selectfixp = 1,
      fixpinter = 1;
};

TransformRuntime& transform_runtime();
void transform_state_reset();

// TransformActive: a transform command or mode is under way (the runtime's
// active flag).
inline bool TransformActive() { return transform_runtime().active != 0; }

// The numeric mirror's offset of the mirror plane, kept from one mirror to
// the next (0 at start).
double get_mirror_offset();
void set_mirror_offset(double offset);

// Whether the interactive scale warns that it changes the real dimensions:
// on at start, off for the rest of the run once cleared.
int get_scale_warning();
void clear_scale_warning();

// Flags the placement commands set for their duration; the primitive step
// of the undo history reads them.
struct PlacementFlags {
  int volume_support = 0;  // a volume support is being placed
  int drain_scale = 0;     // drain-hole scale mode
  int pin_scale = 0;       // pin scale mode
  int connector_pin = 0;   // the connect command places its pins
};
PlacementFlags& placement_flags();

int is_transform_drag_state(int state);
int is_transform_pick_state(int state);

// What the modes do at each event: the drag modes' handlers and the pick
// modes' steps (the state machine keeps the sub-steps and prompts). Null
// entries do nothing.
struct TransformModeHooks {
  void (*drag_begin)(int state, int alt, int x, int y) = nullptr;
  void (*drag_move)(int state, int prev_x, int prev_y, int x, int y) = nullptr;
  void (*drag_end)(int state, int alt, int x, int y) = nullptr;
  // Pin placement: start answers 0 when it did not start (state 0 again).
  int (*pin_start)() = nullptr;
  void (*pin_cancel)() = nullptr;
  // A pick mode's pick at the sub-step (4 confirms; 0 when nothing was
  // picked, the sub-step then stays), its back step at the sub-step, its
  // escape (markers erased), its motion and its redraw after a resume; the
  // dialog bar of modes 11 and 19 hidden.
  int (*pick)(int state, int step, int x, int y) = nullptr;
  void (*back)(int state, int step) = nullptr;
  void (*escape)(int state) = nullptr;
  void (*motion)(int state, int prev_x, int prev_y, int x, int y) = nullptr;
  void (*resume)(int state) = nullptr;
  void (*hide_bar)(int state) = nullptr;
  // Runs a document command (the numeric dialogs).
  void (*run_command)(int id) = nullptr;
};
TransformModeHooks& transform_mode_hooks();

// ---- The view's interaction-state stack ----------------------------------
void enter_transform_state();
void resume_transform_state();
void suspend_transform_state();
void leave_transform_state();

// ---- Events of the Transform interaction state -----------------------------
void transform_button_down(int button, int alt, int x, int y);
void transform_pointer_move(int button, int prev_x, int prev_y, int x, int y);
void transform_button_up(int button, int x, int y);
void cancel_transform_state();
void report_transform_cancel();
void show_transform_prompt();
void save_transform_state();
void restore_transform_state();

// A key in the Transform state (ctrl_or_shift: either held). 1 when handled.
int transform_key(int key, int ctrl_or_shift, int x, int y);

// ---- Pick modes ------------------------------------------------------------
// The sub-step of the current pick mode (1 for any other state).
int transform_pick_step();
int get_pttopt_step();
int get_rotateontr_step();
int get_rotonfa_step();
int get_setrefplane_step();
int get_setrefptr_step();
int get_selectfixp_step();
int get_fixpinter_step();

// Begin (after the command set the state and pushed the Transform state):
// the view's modal bracket and the prompt.
void transform_pick_begin();
// Left or right button up (right: nothing in state 20), Space: the pick step.
void transform_pick_button_up(int button, int x, int y);
// Backspace, Esc, Space; 0 for other keys (unhandled).
int transform_pick_key(int key, int x, int y);
void transform_pick_motion(int prev_x, int prev_y, int x, int y);
// Leaves the pick mode: sub-step 1, the bracket ended, status cleared.
void transform_pick_finish();
// The prompt of the pick mode's sub-step.
void transform_pick_prompt();
