// The rolling-ball march: the path of the centre of a ball of constant radius
// that touches two kernel surfaces at once, traced by the marching engine in
// seven variables (u, v on the first surface, s, t on the second, the centre
// x, y, z) tied by six equations: the centre on both surfaces' normal lines,
// at the start's radius from both contacts. Also the driver that traces the
// ball along the first intersection curve of two nets, from end to end.
#pragma once

#include <vector>

#include "surfaces/kernel/march_shared.h"

struct KernelSurface;
struct MarchCurve;
struct MarchPosition;
struct PatchNet;
struct TerminationPoint;

// An optional test after every accepted position, installed in the engine
// for each march; nonzero stops the march as an abort.
using RollingBallStopTest = int (*)(const MarchPosition* last, void* user);

// Module state of the rolling-ball march (one at a time).
struct RollingBallState {
  KernelSurface* a = nullptr;
  KernelSurface* b = nullptr;
  double r2 = 0.0;
  int saved_window = 0;  // the patch window at march start, put back at its finish
  int after_march = 0;
  BallTrace trace;
  RollingBallStopTest stop_test = nullptr;
  void* stop_user = nullptr;
};

// Marches from start (x[1..7] and a tangent guess) forward to one of ends.
// The squared radius is the squared distance of the start's centre from its
// first contact. *out gets the curve, labelled with the surfaces, their
// orientation signs and m_eps, also when the march aborted; an abort then
// prints "RB_MARCH aborted" and raises kernel error 1, an engine error 27.
// The engine's workspace stays for the caller to release; the patch window,
// the auto m_peps flag and march_max_step (0.05 while it runs) come back on
// every way out.
void RB_MARCH(KernelSurface* a, KernelSurface* b, TerminationPoint* start, TerminationPoint* ends, double m_eps,
              double m_peps, MarchCurve** out);

// Engine callbacks of the march.
void rb_residual(const double* x, double* f, void* user);
void rb_jacobian(const double* x, double* f, double** j, void* user);
void rb_hessian(const double* x, double* f, double** j, double*** h, void* user);
void rb_init(void* user);
void rb_finish(MarchCurve* curve, void* user);
void rb_update_span(int variable, double value, int direction, void* user);
void rb_output(MarchPosition* position, const MarchPosition* previous, void* user);
[[noreturn]] void rb_error(int code, void* user);

// One traced position of the driver.
struct RollingBallPoint {
  double centre[3];
  double contact_a[3];
  double contact_b[3];
};

struct RollingBallRun {
  double radius = 0.0;
  int side_a = 1;  // +1: the ball on the side of Su x Sv
  int side_b = 1;
  // Called after each stage ("intersect", "march", "fit") with user.
  void (*stage_done)(const char* stage, void* user) = nullptr;
  void* user = nullptr;
  std::vector<RollingBallPoint> points;
  double value = 0.0;  // the march's m_eps, the tolerance of the fit
  // The strip of cells fitted to the march: cells patches along the march,
  // one across; the net's 4 rows of 3 cells + 1 points x, y, z.
  int cells = 0;
  std::vector<double> net;
};

// The ball of run->radius along the first intersection curve of a and b
// (step tolerance 0.01, accuracy 1e-5): end positions at both ends of the
// curve, the march between them (m_eps a fifth of min(R / 1000, 0.001),
// m_peps 2e-6), the strip of patch cells fitted to it. 0,
// else the kernel error code after
// "*** ERROR IN BLENDING: %d" with run->points empty.
int rolling_ball_driver(PatchNet* a, PatchNet* b, RollingBallRun* run);
