// Splitting a parameter-space curve where it crosses patch borders, so that
// every segment of the result lies in one patch. The crossings are found by
// tracing each coordinate of the curve against the curve parameter with the
// marching engine, whose span-bordered variables stop exactly on whole
// numbers; the Bezier segments are then cut at the crossing parameters
// (sorted exactly, then pruned: whole numbers and neighbours closer than
// 1e-8 go) and the caller's two parameters are mapped onto the new curve.
//
// One march at a time; its state (the curve, the coordinate, the start
// direction) is in the kernel context.
#pragma once

struct KernelSurface;
struct KernelUVCurve;
struct MarchCurve;

struct SegmentMarchState {
  const KernelUVCurve* curve = nullptr;
  int coordinate = 0;  // 0 u, 1 v
  double direction[2] = {0, 0};
};

// The split curve, or curve itself when no split is needed; start_param and
// end_param are mapped onto the returned curve. An aborted trace is kernel
// error 999.
KernelUVCurve* segment_march(KernelSurface* surface, KernelUVCurve* curve, double* start_param,
                             double* end_param, double tol);
// The selected coordinate of the current curve and its first order
// derivatives at t (order at most 3).
void inquire_mcrv2(double t, int order, double* values);
// Every segment of curve split at the sorted, non-whole split parameters;
// the piece offsets move with the segments they start on.
KernelUVCurve* recompute_curve(const KernelUVCurve* curve, int count, const double* split_params,
                               double* start_param, double* end_param);
// count + 1 pieces of the 8-double segment at the increasing local
// parameters, written from segment index of out on.
void subdivide(const double* segment, double* out, double* local_params, int index, int count);
// work[8..15] holds one planar cubic; the left half at t goes to work[0..7],
// the right half stays in work[8..15].
void split_bezier2(double* work, double t);
void SEGMENT_MARCH(const KernelUVCurve* curve, const double* start, const double* end, double tol,
                   MarchCurve** result_out);
// Frees the curve *curve_link holds and clears the link, unless it is input.
void free_marched_uvcurve(const KernelUVCurve* input_curve, KernelUVCurve** curve_link);
// Sets curve's closed flag when its surface points at the first and the last
// breakpoint lie closer than tol / 10 (squared), else clears it.
void set_uvcurve_closed_flag(const KernelSurface* surface, KernelUVCurve* curve, double tol);
