// SXS: the surface-surface intersection system of the marching engine. Four
// variables x[1..4] = (uA, vA, uB, vB), 1-based as everywhere in the engine,
// and three equations, the point difference of surface A (or its offset
// surface) and surface B (or its offset). SXS fills the engine's slots and
// per-variable data; its state (the two surfaces, radius, blend mode, the
// released surface) is the engine's.
#pragma once

struct GeneralCurve;
struct KernelSurface;
struct MarchCurve;
struct MarchPosition;
struct TerminationPoint;

// The point of s at (u, v), moved by the surface's offset along its unit
// normal (not where |Su x Sv| <= 1e-16).
void sxs_offset_point(const KernelSurface* s, double u, double v, double p[3]);

// The engine's callbacks.
// F[1..3] = PA - PB at x[1..4]; with J[1..3][1..4] and H[1..3][1..4][1..4].
void sxs_eval_values(const double* x, double* f, void* user);
void sxs_eval_jacobian(const double* x, double* f, double** j, void* user);
void sxs_eval_hessian(const double* x, double* f, double** j, double*** h, void* user);
// Bounds, snap tolerances and flags of the four variables; the patch window on.
void sxs_prepare(void* user);
// The patch window as it was before sxs_prepare.
void sxs_finish(MarchCurve* curve, void* user);
// "SXS_ERROR %d" on the engine's trace stream.
void sxs_report_error(int code, void* user);
// Nonzero when the squared parameter distance (periodic variables wrapped by
// their patch count) is below 0.005 m_peps.
int sxs_same_point(const double* x, const double* y, void* user);
// The solver data of a new position (base points, curve point, normals, 3D
// tangent) and the debug drawing of its step.
void sxs_store_position(MarchPosition* position, const MarchPosition* previous, void* user);
// The tangent of a regular start point; a singular one keeps its tangent.
void sxs_start_tangent(TerminationPoint* start, void* user);
// Moves variable i (0..3) to a patch interval: direction 0 the one holding
// value, +1 / -1 the next one up / down (periodic variables wrap, others stay
// at the end). Sets the engine's border interval.
void sxs_switch_border(int i, double value, int direction, void* user);

// Installs the ten callbacks (and the sharp-corner check).
void sxs_install();
// Traces the intersection of A and B through start (march_curve's mode and
// termination points); the curve gets A and B as its surfaces. march_curve's
// result. An error leaves the engine released and the window as it was.
int sxs_march(KernelSurface* a, KernelSurface* b, int mode, TerminationPoint* start,
              TerminationPoint* others, MarchCurve** out);
// The traced curve of sxs_march as a general curve (gcurve_from_march with the
// SXS fill). The fit's insertions trace new positions with the installed
// problem; when the engine was released after the march, SXS is set up again
// on the curve's two surfaces for the fit and released after it (also on an
// error), the patch window left as it was.
GeneralCurve* sxs_gcurve_from_march(MarchCurve* curve);
// The march settings of a surface intersection: largest step 0.1, m_peps the
// accuracy, the intersection tolerance set (step tolerance as m_eps) installed,
// m_peps estimated anew on every step.
void sxs_intersection_tolerances(double step_tol, double accuracy);
// Marches from x[0..3] = (uA, vA, uB, vB) after refining it onto the
// intersection, with the settings in force; sxs_march's result.
int sxs_march_from(KernelSurface* a, KernelSurface* b, int mode, const double x[4], MarchCurve** out);
// Puts SXS back in the engine after another problem used it, keeping the
// released surface; prepared, with the patch window off.
void sxs_reinstall();
// The engine set up for refining and classifying start points on A and B:
// full parameter ranges, periodic flags, the equations only, and the 3 x 4
// Jacobian sxs_refine_jacobian (numeric chain).
void sxs_setup_refinement(KernelSurface* a, KernelSurface* b);
// Refines x[1..4] onto the intersection of the installed surfaces within
// their parameter ranges (Gauss-Newton, steps below 1e-12); solve_refine's code.
int sxs_refine_point(double* x);
// sxs_same_point with a threshold ten times larger.
int sxs_same_start_point(const double* x, const double* y);
// Marks used each start of the list from first on that is the same start
// point as an earlier one, used or not.
void sxs_mark_repeated_starts(TerminationPoint* first);

// Least squares t = out1 a + out2 b by the normal equations; 1 when
// degenerate (out1 written when only the second fails), else 0.
int solve_tangent_coefficients(const double t[3], const double a[3], const double b[3], double* out1,
                               double* out2);
// Unit Su x Sv of base surface A (which = 1) or B (else), the offset not
// applied; zero where the normal vanishes. Answers 1.
int sxs_unit_normal(double u, double v, int which, double out[3]);
// Debug drawing of one traced step.
void sxs_draw_step(const MarchPosition* previous, const MarchPosition* position);
