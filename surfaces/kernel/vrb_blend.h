// The variable-radius rolling-ball blend: the radius is given at positions
// along a base curve on both surfaces (an intersection curve) and changes
// smoothly between them. Per segment between two positions: the balls at its
// ends for both of its radii, the two constant-radius traces, their bump
// cuts, the two spines and the blended spine, and the final trace whose ball
// centre follows it. The segments' patches form one strip, one patch wide;
// its contact curves are fitted on both surfaces.
//
// A radius that is 0.8 of a curvature radius at its position or a neighbour's
// or more is refused before any trace (the adjustment hook declines). The
// tolerance is used as given up to the blended spines and raised to 0.01
// for the final traces and the contact curves.
#pragma once

struct KernelResultCurve;
struct KernelSurface;
struct PatchNet;
struct UvBezierChain;
struct VrbSegmentSet;

// The inputs after the two surfaces.
struct VrbBlendRequest {
  KernelResultCurve* base = nullptr;   // fitted on both surfaces; parameters 0 .. n
  KernelResultCurve* result = nullptr; // the contact curves
  int reserved = 1;
  int mode = 0;                        // 0: rolling-ball tracing
  int count = 0;                       // radius positions, at least 2
  const double* positions = nullptr;   // ascending base-curve parameters
  const double* radii = nullptr;       // all above 0
  double tolerance = 0.001;
  double eps = 1e-5;                   // marching epsilon, at most 1e-5
  PatchNet* net = nullptr;             // the strip and its closed flag
};

// 1 made; 0 when the radius check refused. Fewer than two positions print
// "At least 2 positions are needed to variable radius blend !" and are
// kernel error 1; other failures are kernel errors.
int impl_vrb1_blend(KernelSurface* a, KernelSurface* b, const VrbBlendRequest& request);
// 0 when every radius fits; bit 1 the radius at a position, 2 the previous
// one, 4 the next one. Kept in the blend state's radius_check_code.
int check_radius_feasibility(VrbSegmentSet* set, KernelSurface* a, KernelSurface* b, const KernelResultCurve* base,
                             const double* positions, const double* radii, int count);
// The radius of normal curvature along (du, dv) on the ball's side; 1000
// where the surface is flat or curves away from the ball.
double surface_curvature_radius(KernelSurface* s, double u, double v, double du, double dv, double* k1, double* k2);
// The radius-adjustment hook: declines every request (0).
int vrb_blend_retry(KernelSurface* a, KernelSurface* b, const VrbBlendRequest& request, int* count,
                    const double** positions, const double** radii, int code);
// The surface commands' entry: 0 made, 1 refused by the radius check, 17
// fewer than two positions, else the kernel error code after
// "\n*** ERROR IN VRB BLENDING: %d\n" with both outputs empty. The net's
// points are the caller's (free_blend_result).
int vrb_blend_driver(PatchNet* a, int side_a, PatchNet* b, int side_b, const VrbBlendRequest& request);
int vrb_blend_core(PatchNet* a, int side_a, PatchNet* b, int side_b, const VrbBlendRequest& request);

// The base curve's point (first surface at its uv point) at t.
void base_curve_point(KernelSurface* a, const UvBezierChain* chain, double t, double* p);
// (u, v) and (du, dv) of a parameter-space chain at t.
void uv_curve_point_derivative(const UvBezierChain* chain, double t, double* uv, double* duv);
// The parameters on s of the point p, started at the chain segment nearest
// to it; the solver's code (0 converged).
int surface_point_near_curve(const double* p, KernelSurface* s, const UvBezierChain* chain, double* uv);
