// Ribs of a blend between two boundary curves along a spine. A rib at the
// spine parameter t0 joins the point P1 of curve 1 (at t1) to P2 of curve 2
// (at t2) by the quadratic arc (P1, Q, P2), Q the meeting point of the two
// surfaces' tangent planes and the spine's normal plane, so the arc is
// tangent to both surfaces; it is handed on as the equal cubic. A control
// leg longer than 4 times the chord is a degenerate rib (kernel error 8).
#pragma once

struct KernelUVCurve;
struct SpineCurve;

// The boundary curves (their surface pointers set) and the spine.
struct RibFrame {
  const KernelUVCurve* curve1 = nullptr;
  const KernelUVCurve* curve2 = nullptr;
  SpineCurve* spine = nullptr;
};

// Rib (u1, v1, u2, v2, Q, t0, t1, t2) at x = (t0, t1, t2), and its
// derivative records (du1, dv1, du2, dv2, dQ, dt0, dt1, dt2) along the
// speeds p and q (dt0, dt1, dt2).
void compute_rib(const RibFrame& frame, const double* x, const double* p, const double* q, double* rib,
                 double* dp, double* dq);
// Doubles 0..29 of a section: the cubic's control points, their derivatives
// (scaled to unit length together) and the two surfaces' unit normals on
// the ball's side of each; the rib checked first.
void rib_to_bezier(const RibFrame& frame, double* section, const double* rib, const double* derivative);
// "Degenerated RIB" and kernel error 8 when a control leg is longer than 4
// times the chord.
void check_rib(const double* section);

struct PatchNet;
struct UVCurveDesc;

// The spine fitted from 51 points at parameters 0, 0.02, ... 1 of the
// spine curve's range [ts, ts + tr] on its surface, tolerance e.
struct SegCell;
SegCell* fit_rib_spine(const KernelUVCurve* spine, double ts, double tr, double e);
// The strip of patches between the two boundary curves along the spine
// curve from t_start to t_end, tolerance d; 0, or the rib march's code.
int build_rib_blend(KernelUVCurve* curve1, KernelUVCurve* curve2, KernelUVCurve* spine, double t_start,
                    double t_end, double d, PatchNet* out);
// The surface commands' entry: 0, or the kernel error code after
// "\n*** ERROR IN BLENDING: %d\n". Surface 1 is tagged +1. The net's points
// are the caller's (free_patch_net_points).
int rib_blend_driver(PatchNet* s1, const UVCurveDesc* c1, PatchNet* s2, const UVCurveDesc* c2, int side2,
                     PatchNet* s3, const UVCurveDesc* c3, int side3, double t_start, double t_end, double tolerance,
                     PatchNet* out);
