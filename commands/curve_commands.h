// The curve commands that work on the current node's record: Join Two
// Curves, Join Set of Curves and New Curve Set, with their update rules.
#pragma once

#include <cstdint>

// One curve command on the current node's record. Busy cursor and input off,
// the unfinished text stored, the views redrawn (redraw_reason); the undo
// step (a model to undo), the status text shown while the core runs on the
// current record; a result goes into the model tree (selected and fitted when
// fit), the views are redrawn (done_reason, else redraw_reason) and the
// document is modified. Input comes back and the status text goes on every
// way out, a throw too.
struct CurveCommand {
  int undo_text;
  const char* undo_default;
  const char* unfinished;
  int32_t* (*core)(int32_t* record);
  const char* redraw_reason;
  const char* done_reason = nullptr;
  bool disable_view = false;  // the view takes no input either (no picks needed)
  const char* status_text = nullptr;
  bool fit = true;
};
void run_curve_command(const CurveCommand& c);

// A current node that is neither a texture box nor an intersection curve,
// alone selected, no operation running; not_recording: no macro recorded.
bool plain_current_single(bool not_recording);
// The current node's record and every selected node's record (where there
// is one) neither a texture box nor an intersection curve.
bool selection_plain();

// Join Two Curves: two curves of the current set picked in the view become
// one (undo step "Join two").
void OnJoinTwo();
// Join Set of Curves: the curves of the current 3D set whose ends meet are
// joined (undo step "Join all"); recorded and replayed in macros.
void OnJoinPolygons();
// New Curve Set: its dialog is not there yet, so it says so and changes
// nothing.
void OnCreateCurveSet();
// Fit to Curves on the current record (each selected one): the fit tolerance
// of the Fit to Curves preferences, at least 0.002.
void OnFitToCurves();

// The update rules: a current node that is neither a texture box nor an
// intersection curve, no multiple selection, no operation running; Join Two
// also not while a macro is recorded.
bool join_two_enabled();
bool join_all_enabled();
// Whether the command's core is there (New Curve Set: not yet).
bool curve_command_core_present(int command);
