// The constant-radius rolling-ball blend between two surfaces along one of
// their intersection curves: at most two start points blown up from points
// of the curve (the curve's ends, then points inside it), the ball's trace
// by SXS on the two offset surfaces, its bumps bridged, and the blend
// surface (a one-patch-wide strip net) with the contact curves on both
// surfaces. Only the first traced curve becomes the blend.
#pragma once

struct KernelResultCurve;
struct MarchCurve;
struct PatchNet;

struct BlendInputs {
  PatchNet* a = nullptr;
  int side_a = 1;  // 1: the ball on the side of Su x Sv, anything else the other
  PatchNet* b = nullptr;
  int side_b = 1;
  KernelResultCurve* curve = nullptr;  // the intersection curve, parameters on both surfaces
  double radius = 0.0;
  int end_start = 3;   // blow-up mode at the curve's start: 1 edge, 2 end, else 3 inner
  int selector = 0;    // 1 releases the second surface, 2 the first
  int end_end = 3;
  double step = 0.0;   // the march step tolerance
  double tol1 = 0.0, tol2 = 0.0;
  double weight1 = 1.0, weight2 = 1.0;
};

// Moves a result net's points from the chain to the process heap, so that
// they outlive the chain (released with free_blend_result).
void keep_net_points(PatchNet* net);

// The core inside a driver's frame: out_curve the contact curves, out_net
// the strip net (its points from the process heap, released with
// free_blend_result). "No starting point after blow-up" and "No valid
// segment after march (!!)" are kernel error 11.
void blend_core(const BlendInputs& in, KernelResultCurve* out_curve, PatchNet* out_net);
// The surface commands' entry: march_max_step 0.1 for the run (put back
// after it); a radius below 0.5 divides the step and both tolerances by 5.
// 0, or the kernel error code after "\n*** ERROR IN BLENDING: %d\n" with
// both outputs empty.
int blend_driver(PatchNet* a, int side_a, PatchNet* b, int side_b, KernelResultCurve* curve,
                 KernelResultCurve* out_curve, double radius, int end_start, int selector, int end_end, int unused,
                 double step, double tol1, double tol2, double weight1, double weight2, PatchNet* out_net);
// The start candidates' indices and blow-up modes in the order they are
// tried for a curve of count points (j = 0 the last point, 1 the first, then
// count / j); the search stops after two successes.
struct BlendCandidate {
  int j;
  int index;
  int mode;
};
int blend_candidates(int count, bool closed, int end_start, int end_end, BlendCandidate out[8]);
