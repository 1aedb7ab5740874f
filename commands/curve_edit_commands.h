// The Curve menu's commands that edit curves in place (Open/Close, Reverse
// Direction, Set Start Point..., Split in Two..., Refine..., Change Type...)
// and cut or flatten them (Cut Two Curves..., Cut Set of Curves, Cut One/Set
// of Curves, Projection...) and Offset..., with their update rules; and the picks and
// dialogs the curve operations reach through their hook table.
#pragma once

void install_curve_op_hooks();

void OnCurveOpenClose();
void OnCurveChangeDirection();
void OnCurveRevolve();
void OnSplitInTwo();
void OnRefineCurve();
void OnChangeCurveType();
void OnCurveCutTwo();
void OnCurveCutAll();
void OnCurveCutOneAll();
void OnCurveOffset();
// Offset&Edit: the first selected record, an OBJECT or SUBOBJECT, handed to
// the curve editor as an offset curve; any other record says it cannot.
void OnCurveOffsEdit();
void OnCurveProject();
// Projection...: a current node, no macro recorded, no operation running,
// and every selected record neither a texture box nor an intersection curve.
bool curve_project_enabled();

// A current node, alone selected, no macro recorded, no operation running,
// neither a texture box nor an intersection curve.
bool curve_edit_enabled();
// Base and a current 3D curve (Split in Two..., Refine...); with the plain
// test too (Set Start Point..., Reverse Direction); Open/Close also while a
// macro is recorded.
bool single_curve_enabled();
bool plain_single_curve_enabled();
bool open_close_enabled();
// Offset...: alone selected, no operation running, a current spline curve.
bool offset_enabled();
// Parametric..., Spline..., Approximate and Representation...: the curves
// of the current record approximated anew or put in another form.
void OnCurveUsable();
void OnCurveEditable();
void OnCurveApproximate();
void OnCurveRepresentation();
// Base and a current curve object or 3D polyline (Spline...: or B-spline
// curve); Representation...: base and plain.
bool curve_usable_enabled();
bool curve_editable_enabled();
bool curve_representation_enabled();
