// The spine march of a variable-radius blend: the balls that touch two
// kernel surfaces with equal contact distances and whose centre lies on the
// line through the guide curve's point D(t) parallel to the chord between
// the contacts, traced by the marching engine in nine variables (u, v on the
// first surface, u, v on the second, the centre, t, the chord multiplier
// lambda) tied by eight equations. The radius follows from the contact
// distance. Two drivers run it for a blend segment: over the whole guide
// curve, or piece by piece between the special points of its ring with the
// gaps between the pieces bridged; both fit the traces into sections and
// patch cells. The same equations with t fixed give the point solve at one
// guide parameter (set_section_frame, section_residuals, section_jacobian).
//
// One march at a time; its state is in the kernel context.
#pragma once

#include "surfaces/kernel/march_shared.h"

struct DCurve;
struct KernelSurface;
struct MarchCurve;
struct MarchPosition;
struct TerminationPoint;
struct VrbSegment;

struct VrbSpineState {
  KernelSurface* a = nullptr;
  KernelSurface* b = nullptr;
  const DCurve* dcurve = nullptr;
  double t_lo = 0.0;  // bounds of t in the next march
  double t_hi = 0.0;
  int saved_window = 0;  // the patch window at march start, put back at its finish
  int after_march = 0;
  BallTrace trace;
  // The blend driver's kind: 5 (variable radius) keeps second-order data
  // with every position.
  int blend_kind = 0;
  // An optional test after every accepted position, installed in the engine
  // for each march with its user data; nonzero stops the march as an abort.
  int (*stop_test)(const MarchPosition* last, void* user) = nullptr;
  void* stop_user = nullptr;
  // The point solve at a fixed guide parameter.
  KernelSurface* frame_a = nullptr;
  KernelSurface* frame_b = nullptr;
  const DCurve* frame_dcurve = nullptr;
  double frame_t = 0.0;
};

// Marches from start (x[1..9] and a tangent guess) forward to one of ends.
// *out gets the curve labelled with the surfaces, their orientation signs
// and m_eps. An abort prints "VRB_SPINE_MARCH aborted" and raises kernel
// error 1 with *out null (the partial curve goes with the driver's chain);
// an engine error is kernel error 27. The engine's workspace stays for the
// caller to release; the patch window, the auto m_peps flag and curvature
// storing come back on every way out.
void VRB_SPINE_MARCH(KernelSurface* a, KernelSurface* b, const DCurve* dcurve, TerminationPoint* start,
                     TerminationPoint* ends, double m_eps, double m_peps, MarchCurve** out);

// The segment's final trace over t in [0, 1] from the ball first to the ball
// last (x[1..7]: u, v, u, v, centre), fitted into its sections and cells;
// a trace without positions is kernel error 1. 1.
int vrb_march_section_spine(KernelSurface* a, KernelSurface* b, const MarchPosition* first,
                            const MarchPosition* last, double eps, double peps, VrbSegment* section);
// Marches the piece after every element of the segment's ring from the
// element's block A to the next element's block B (march_max_step 0.05,
// put back on every way out), bridges the gaps behind all elements but
// those of kind 6 and chains the pieces' results into the segment. 1.
int vrb_march_piece_spines(KernelSurface* a, KernelSurface* b, const MarchPosition* first,
                           const MarchPosition* last, double eps, double peps, VrbSegment* section, int sign_a,
                           int sign_b);

void set_spine_range(double t_lo, double t_hi);

// The point solve at t0: 8 variables (u, v, u, v, centre, lambda).
void set_section_frame(KernelSurface* a, KernelSurface* b, const DCurve* dcurve, double t0);
void section_residuals(const double* x, double* f, void* user);
void section_jacobian(const double* x, double* f, double** j, void* user);

// Engine callbacks of the march.
void spine_residuals(const double* x, double* f, void* user);
void spine_jacobian(const double* x, double* f, double** j, void* user);
void spine_hessian(const double* x, double* f, double** j, double*** h, void* user);
void spine_start(void* user);
void spine_finish(MarchCurve* curve, void* user);
void spine_start_direction(TerminationPoint* start, void* user);
int spine_same_point(const double* x, const double* y, void* user);
void spine_update_span(int variable, double value, int direction, void* user);
void spine_output(MarchPosition* position, const MarchPosition* previous, void* user);
[[noreturn]] void spine_error(int code, void* user);
