// PLANARSXS: the marching problem of the planar sections. Two variables
// x[1..2] = (u, v) of one kernel surface and one equation z(u, v) - level = 0;
// planarsxs_run traces every branch of every level of a section level list
// and stores each traced curve in its level.
#pragma once

struct KernelSurface;
struct MarchCurve;
struct MarchPosition;
struct PatchNet;
struct SectionLevel;
struct TerminationPoint;

// Called with the previous and the new curve point of every step.
using PlanarStepCallback = void (*)(const double* previous, const double* point);

// The state of one run.
struct PlanarSxsState {
  KernelSurface* surface = nullptr;
  double level = 0.0;
  double chord_tolerance = 0.0;
  PlanarStepCallback step_callback = nullptr;
};
PlanarSxsState& planarsxs_state();

// The engine's callbacks.
// F[1] = z(u, v) - level; J[1] = (z_u, z_v); H[1] the second derivatives.
void planarsxs_eval_values(const double* x, double* f, void* user);
void planarsxs_eval_jacobian(const double* x, double* f, double** j, void* user);
void planarsxs_eval_hessian(const double* x, double* f, double** j, double*** h, void* user);
// The whole parameter ranges (snap 1e-5); both variables cross patch borders,
// neither is periodic.
void planarsxs_prepare(void* user);
void planarsxs_finish(MarchCurve* curve, void* user);
// "PLANARSXS_ERROR %d" on the engine's trace stream, then kernel error code.
[[noreturn]] void planarsxs_report_error(int code, void* user);
// Squared parameter distance below 0.001 m_peps.
int planarsxs_same_point(const double* x, const double* y, void* user);
// The same with a threshold ten times larger (duplicate start points).
int planarsxs_same_start_point(const double* x, const double* y);
// Solver data: Su, Sv, S, Suu, Svv, Suv (3 doubles each) at the position,
// and the step callback.
void planarsxs_store_position(MarchPosition* position, const MarchPosition* previous, void* user);
// (du, dv) along the contour with its larger component of size 10.
void planarsxs_start_tangent(TerminationPoint* start, void* user);
// Patch interval of variable 0 (u) or 1 (v) of sxs_surface_a.
void planarsxs_switch_border(int i, double value, int direction, void* user);
// Limits the step so that its chord error stays near the chord tolerance;
// never above 0.2.
void planarsxs_step_limit(const MarchPosition* last, const double* x, const double* t, const double* s,
                          double unclamped, double* step, void* user);

// Class 1 where |Su x Sv| <= 0.001, class 2 where the surface lies flat in
// the plane (unit normal z within 0.002 of 1).
void planarsxs_classify_start_point(KernelSurface* surface, TerminationPoint* start);
// Moves the start points of a nonzero class to the end, both groups in order.
TerminationPoint* singular_start_points_last(TerminationPoint* list);
void planarsxs_draw_step(const double* previous, const double* point);
void planarsxs_curve_done(MarchCurve* curve);

// Traces every level's start points (a and b the march and start
// tolerances, c the accuracy); each traced curve goes to add_level_curve and
// the start lists end empty. The step callback argument is not read. Returns
// the patch window as it was; leaves it off.
int planarsxs_run(SectionLevel* first, KernelSurface* surface, PatchNet* net, double a, double b, double c,
                  PlanarStepCallback callback);
