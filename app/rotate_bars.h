// The main frame's modeless dialog bars of the two plane rotations, "Rotate
// plane-to-plane" (10113, state 11) and "Rotate triangle-to-plane" (10118,
// state 19), whose radio buttons choose the work plane. They are reached
// through hooks that the bars install; without them no bar shows and the
// rotations turn onto the work plane chosen last (XY at start).
#pragma once

struct RotateBarHooks {
  // Creates the state's bar on first use and shows it.
  void (*show)(int state) = nullptr;
  // Hides and destroys the state's bar.
  void (*hide)(int state) = nullptr;
};
RotateBarHooks& rotate_bar_hooks();
void rotate_bar_hooks_reset();
