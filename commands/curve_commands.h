// The curve commands that work on the current node's record: Join Two
// Curves, Join Set of Curves and New Curve Set, with their update rules.
#pragma once

// Join Two Curves: two curves of the current set picked in the view become
// one (undo step "Join two").
void OnJoinTwo();
// Join Set of Curves: the curves of the current 3D set whose ends meet are
// joined (undo step "Join all"); recorded and replayed in macros.
void OnJoinPolygons();
// New Curve Set: its dialog is not there yet, so it says so and changes
// nothing.
void OnCreateCurveSet();

// The update rules: a current node that is neither a texture box nor an
// intersection curve, no multiple selection, no operation running; Join Two
// also not while a macro is recorded.
bool join_two_enabled();
bool join_all_enabled();
// Whether the command's core is there (New Curve Set: not yet).
bool curve_command_core_present(int command);
