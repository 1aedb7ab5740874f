// Traced curves of the marching engine into result curves, and the fit of a
// result curve's parameter points on one surface into piecewise cubic Bezier
// curves: runs that stay in one patch, split at the seam of a periodic
// surface (a new piece) and at tangent corners, each fitted within the
// tolerance divided by its patch's parametric speed.
#pragma once

struct KernelResultCurve;
struct KernelSurface;
struct MarchCurve;

// One-surface result curve from a traced curve: parameter points (u, v and
// both tangents), the surface point kept in each position's solver data
// (doubles 6-8) and the space tangent du Su + dv Sv (Su, Sv doubles 0-5).
// Running out of memory is kernel error 899.
void traced_to_result_curve(KernelResultCurve* curve, const MarchCurve* trace);
// Two-surface result curve: (u, v) on A from unknowns 1-2, on B from 3-4, the
// space point from solver doubles 6-8 and its tangent from 15-17. Running out
// of memory is kernel error 2.
void traced_to_result_curve_pair(KernelResultCurve* curve, const MarchCurve* trace);

// Fills the surface's boundary data (kernel memory): for every patch boundary
// in u (n values) and in v (m values) a continuity measure of the control net
// across it (the largest sine of the turn between the spans meeting there)
// and a second one (the largest relative change of span length) when the
// first is 0, else 1; index 0 across the seam of a periodic direction, else 0
// and 0. Keeps t * t as the run fit's tolerance.
void prepare_surface_for_fit(KernelSurface* s, double t);
double fit_run_tolerance_sq();

// Fits side 0 (surface A) or 1 (surface B) of the curve on s into that side's
// fitted curve. Input errors print "\nInput error of the fit. Code %d\n" and
// raise kernel error 1; a curve of fewer than two points is such an error
// (code 1).
void fit_traced_curve(double tolerance, KernelSurface* s, KernelResultCurve* curve, int side);
// The same on a surface whose boundary data prepare_surface_for_fit made with
// tolerance / 100, its net unchanged since: the data are not made again.
void fit_prepared_traced_curve(double tolerance, KernelSurface* s, KernelResultCurve* curve, int side);
// The same when only surface A's data is meaningful: only A's tangents are
// normalised and runs split only where the own tangent or the space tangent
// vanishes.
void fit_traced_curve_one_side(double tolerance, KernelSurface* s, KernelResultCurve* curve, int side);
// The same after prepare_surface_for_fit (s, tolerance / 100): for many
// curves on one surface.
void fit_prepared_traced_curve_one_side(double tolerance, KernelSurface* s, KernelResultCurve* curve, int side);

// The fit some drivers call after a march and which does nothing.
void fit_noop(MarchCurve* curve);
