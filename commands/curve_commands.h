// The curve commands that work on the current node's record: the core
// command they share, Join Two Curves, Join Set of Curves and New Curve Set,
// with their update rules; the curve operations they reach.
#pragma once

#include <cstdint>

// What follows a curve command's rebuild of the model tree: the views
// redrawn with the reason (R); the wait cursor restored first (R+); the node
// refreshed and fitted, the other objects shown (F); R, then the first
// model's box updated and the view fitted to it (B); the first model's box
// and fit, then R (B2); the current node's box and fit, then R (C).
// kFitRedraw: F when fit, then R+.
enum class CurveTail { kFitRedraw, kR, kRPlus, kF, kB, kB2, kC };

// One curve command on the current node's record. Optionally the
// large-model question first and the command's own macro line (macro_id,
// no keys); busy cursor and input off, the unfinished text stored, the
// error locator optionally reset, the views redrawn (redraw_reason); then,
// with a model, the undo step, the status text shown while the core runs on
// the current record; a result goes into the model tree, the tail runs
// (done_reason, else redraw_reason) and the document is modified. The after
// text goes to the status bar after the core: with a result, or always.
// Input comes back and the status text goes on every way out, a throw too.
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
  bool large_model = false;
  int macro_id = 0;
  bool locator = true;
  CurveTail tail = CurveTail::kFitRedraw;
  int after_text = 0;
  const char* after_default = nullptr;
  bool after_always = false;
  // Run on the result after the tree's rebuild, before the tail.
  void (*after_rebuild)(int32_t* result) = nullptr;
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
// New Curve Set: the kind of the new set asked (Profile, Section or
// General), the empty set made in the current record's part.
void OnCreateCurveSet();
// Fit to Curves on the current record (each selected one): the mode and
// tolerance of the fit-surface page (macro keys "SolidFitSurfaceMode" and
// "SolidFitSurfaceTol"), the tolerance at least 0.002; the selection kept.
void OnFitToCurves();

// The update rules: a current node that is neither a texture box nor an
// intersection curve, no multiple selection, no operation running; Join Two
// also not while a macro is recorded.
bool join_two_enabled();
// Fit to Curves: a current record, neither a texture box nor an
// intersection curve, that is a SUBOBJECT or a curve-class record; no
// operation running.
bool fit_to_curves_enabled();
bool join_all_enabled();
// Whether the command's core is there (Offset&Edit: while the curve editor
// has installed its start).
bool curve_command_core_present(int command);

// The curve operations the curve commands run, each on the current record:
// the record to select, or null after its own message. Tests put fakes in.
struct CurveCores {
  int32_t* (*split_curve_in_two)(int32_t* record);
  int32_t* (*set_curve_start_point)(int32_t* record);
  int32_t* (*open_close_curve)(int32_t* record);
  int32_t* (*reverse_curve_direction)(int32_t* record);
  int32_t* (*change_curve_type)(int32_t* record);
  int32_t* (*refine_curve)(int32_t* record, int mode);
  int32_t* (*offset_curve)(int32_t* record);
  // mode 1 to 3: a polyline, a B-spline or a Bezier form approximated.
  int32_t* (*curve_smoothen)(int32_t* record, int mode);
  int32_t* (*curve_representation)(int32_t* record, int fixed);
  // 1 and the kind 0 Profile, 1 Section, 2 General on OK; 0 on Cancel.
  int (*ask_new_curve_set_kind)(int* kind, int32_t* record);
  int32_t* (*make_curve_set)(int32_t* record, int subtype);
};
CurveCores& curve_cores();
// The curve-set dialog for a new set of the record's part: the kinds the
// part holds already are greyed, the first free one of Profile and Section
// proposed, else General.
int ask_new_curve_set_kind(int* kind, int32_t* record);
// The real operations back.
void curve_cores_reset();

// The current record's kind (entity_get_kind): a 3D curve (69 polyline or
// polygon, 72 Bezier, 73 B-spline), and one of the two spline forms.
bool current_is_single_curve();
bool current_is_spline_curve();
