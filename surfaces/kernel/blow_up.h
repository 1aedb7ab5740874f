// Blow-up start points of the rolling-ball blend: from a point where two
// surfaces meet (a ball of radius 0 touching both) the one-parameter family
// of balls whose radius t grows to the blend radius T, the centre kept in a
// section plane, is traced by the marching engine; its last position gives
// the contact parameters of a start point. BUP lets both contacts move (five
// unknowns u1, v1, u2, v2, t: the offset points equal, the first one in the
// plane); BET binds the first contact to an edge curve of the first surface
// (four unknowns s, u2, v2, t). The blend's values (sides, radius steps,
// plane, mode) are in the kernel context (BlendState); failures are the
// result 0, never a kernel error.
#pragma once

struct KernelSurface;
struct KernelUVCurve;
struct MarchCurve;
struct MarchPosition;
struct TerminationPoint;

// Installs BUP (march_init with 5 unknowns, the step and position hooks,
// both factors times 25); the tolerance set is the caller's.
void install_bup_problem();
// Installs BET on the edge curve over [low, high] with the sides.
void install_bet_problem(KernelUVCurve* curve, double low, double high, int side_a_positive, int side_b_positive);
// Traces the blow-up from start (x[1..5], tangent[1..5]) to radius; 1 with
// start's x[1..4] the contact parameters at the radius, else 0. Mode 1 edge
// start (BET), 2 end start (the plane stays), 3 inner start.
int blow_up_start(KernelSurface* a, KernelSurface* b, TerminationPoint* start, double radius, int mode);
// Releases the march work arrays and undoes the factors of the installation.
void end_blow_up();
// Snaps x[1..4] to 0 or the patch counts within m_peps; 1 when all lie in
// the boxes.
int snap_blow_up_point(double* x, int na, int ma, int nb, int mb);
// Dumps of the evaluators (n unknowns) on the march trace stream.
void print_funval(int n, const double* f);
void print_jacobi(int n, double* const* j);
void print_hesse(int n, double** const* h);

// The callbacks.
void bup_eval_values(const double* x, double* f, void* user);
void bup_eval_jacobian(const double* x, double* f, double** j, void* user);
void bup_eval_hessian(const double* x, double* f, double** j, double*** h, void* user);
void bup_prepare(void* user);
void bup_finish(MarchCurve* curve, void* user);
void bup_report_error(int code, void* user);
void bup_switch_border(int variable, double value, int direction, void* user);
int bup_same_point(const double* x, const double* y, void* user);
void bup_fill_position(MarchPosition* position, const MarchPosition* previous, void* user);
void bup_start_tangent(TerminationPoint* start, void* user);
void bup_step_hook(const MarchPosition* last, const double* x, const double* t, const double* w, double h,
                   double* step, void* user);
void bup_adjust_position(double* x, void* user);
void bet_eval_values(const double* x, double* f, void* user);
void bet_eval_jacobian(const double* x, double* f, double** j, void* user);
void bet_eval_hessian(const double* x, double* f, double** j, double*** h, void* user);
void bet_prepare(void* user);
void bet_report_error(int code, void* user);
void bet_switch_border(int variable, double value, int direction, void* user);
void bet_fill_position(MarchPosition* position, const MarchPosition* previous, void* user);
void bet_start_tangent(TerminationPoint* start, void* user);
void bet_step_hook(const MarchPosition* last, const double* x, const double* t, const double* w, double h,
                   double* step, void* user);
