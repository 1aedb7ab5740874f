// The pick loop: an operation that needs a click in the middle of its call
// waits here, in one nested event loop, until the 3D view reports a pick
// (set_pick_result) or somebody cancels (cancel_pick_loop). At most one loop
// runs at a time.
#pragma once

class wxEvent;

// A mode word that callers store (0) and nothing reads.
void set_pick_loop_mode(int mode);
int get_pick_loop_mode();

// The observer sees every event the loop's filter sees, before it is
// handled; the filter drops an event when it answers 0 (an Escape it drops
// does not cancel the loop: the filter decides). Installed until
// cleared.
using PickMessageObserver = void (*)(const wxEvent& event);
using PickMessageFilter = int (*)(const wxEvent& event);
void set_pick_message_hook(PickMessageObserver observer);
void clear_pick_message_hook();
void set_pick_message_filter(PickMessageFilter filter);
void clear_pick_message_filter();

// Result codes.
enum : int {
  PICK_CANCELLED = 0,
  PICK_LEFT = 1,
  PICK_RIGHT = 3,
  PICK_KEY = 5,
};

// Runs the loop in the caller's interaction state: 1 with x, y filled when a
// pick was reported, 0 when cancelled (x, y untouched).
int run_pick_loop(int* x, int* y);
// run_pick_loop without the view's interactive bracket (no input disabled,
// no state popped): for the frame's own target pick.
int run_pick_loop_unbracketed(int* x, int* y);
// Pushes the Locpoint state (Locpoint2 with keys_pick) and runs the loop; the
// code of the event that reported the pick (1 left, 3 right, 5 key with its
// code through key when key is not null), 0 when cancelled.
int pick_loop_with_cursor(int* x, int* y, int keys_pick, int* key);
int pick_point(int* x, int* y, int keys_pick);

// The view reports a pick at client pixels (x, y) of the 3D view.
void set_pick_result(int x, int y);
// Ends a running loop without a result; no effect on a later loop.
void cancel_pick_loop();
// Whether a loop runs now.
bool pick_loop_running();
