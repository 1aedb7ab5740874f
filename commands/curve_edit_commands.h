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
void OnCurveProject();

// A current node, alone selected, no macro recorded, no operation running,
// neither a texture box nor an intersection curve.
bool curve_edit_enabled();
// Parametric..., Spline..., Approximate and Representation...: the curves
// of the current record approximated anew or put in another form.
void OnCurveUsable();
void OnCurveEditable();
void OnCurveApproximate();
void OnCurveRepresentation();
// A current curve object or 3D polyline (Spline...: or B-spline curve);
// Representation...: a current curve or curve object.
bool curve_usable_enabled();
bool curve_editable_enabled();
bool curve_representation_enabled();
