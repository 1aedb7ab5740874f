// The centre curve of a blend between two boundary curves, curve 1 on S1 and
// curve 2 on S2: the points P that lie on the surface normal of S1 at a
// point of curve 1 and on the normal of S2 at a point of curve 2. It is
// traced as a march of 9 unknowns (u1, v1, u2, v2, P, s1, s2) and 8
// equations from two initial points found along curve 1; the curve blend
// then puts the centre-driven cross-sections (section kind 1) along it, so
// the blend runs exactly along both boundary curves.
//
// A closed curve 1 whose second initial point falls on the first reuses it;
// a closed curve 2 is marched from the first initial point with no end
// point. A zero surface normal at an initial point is kernel error 1. The
// march's state is in the kernel context.
#pragma once

struct KernelSurface;
struct KernelUVCurve;
struct MarchCurve;
struct PatchNet;
struct TerminationPoint;
struct UVCurveDesc;

struct CenterCurveState {
  KernelSurface* s1 = nullptr;
  KernelSurface* s2 = nullptr;
  KernelUVCurve* curve1 = nullptr;
  KernelUVCurve* curve2 = nullptr;
  // The first initial point: set, curve 1's (u, v) there, its x[1..9] and
  // tangent[1..9].
  bool have_first = false;
  double first_uv[2] = {};
  double first_x[10] = {};
  double first_tangent[10] = {};
};

// F1..F8 at x[1..9] for the recorded surfaces and curves.
void center_eval_values(const double* x, double* f, void* user);
// The initial point at s (curve 1's parameter) into t, x[1..9] and
// tangent[1..9]: 0, or 1 after "Initial point not found!".
int center_initial_point(double s, TerminationPoint* t, double* x, double* tangent);
// 1 when curve 2's ends lie within squared distance 1e-6 on S2.
int center_curve2_closed();
// (u, v) into the surface's ranges in its periodic directions.
void wrap_surface_params(const KernelSurface* s, double* uv);
// s into the curve's range when its ends coincide on the surface (1e-8).
void wrap_curve_param(const KernelSurface* s, const KernelUVCurve* c, double* t);
// Traces curve 1's stretch from a to b (tolerance c): 0 when the curve holds
// positions; 1 when an initial point is missing or the march gave none;
// else the march's code.
int center_curve_march(double a, double b, double c, MarchCurve** out);
// As center_curve_march after recording the inputs; on success the traced
// curve carries both surfaces, their orientation signs and c.
int trace_center_curve(KernelSurface* s1, KernelSurface* s2, KernelUVCurve* curve1, KernelUVCurve* curve2, double a,
                       double b, double c, MarchCurve** out);

// The blend from fraction start to end of curve 1 (tolerance: the centre
// curve is traced with its square root): 0 and the net, or 1 with no net
// when the centre curve could not be traced. Inside a driver's frame.
int curve_blend_core(KernelSurface* s1, int side1, KernelUVCurve* curve1, KernelSurface* s2, int side2,
                     KernelUVCurve* curve2, double start, double end, double tolerance, PatchNet* out);
// The surface commands' entry: 0 and the net (its points the caller's,
// free_patch_net_points), 1 with no net when no centre curve was found, or
// the kernel error code after "\n*** ERROR IN BLENDING: %d\n".
int curve_blend_driver(PatchNet* s1, int side1, const UVCurveDesc* c1, PatchNet* s2, int side2,
                       const UVCurveDesc* c2, double start, double end, double tolerance, PatchNet* out);
