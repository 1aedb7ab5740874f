// The spine cross-section march: a blend between two curves on two kernel
// surfaces follows a spine, and its cross-section at spine parameter s lies
// in the spine's normal plane there; the blend's boundary points are where
// the two curves pierce that plane. SCCB_MARCH traces (s, t1, t2) with the
// marching engine from a start cross-section to an end one (two equations:
// both curve points in the plane); sccb_end_point computes the cross-section
// at a point of a third curve on the spine's own surface, with the corner
// where the two tangent planes and the cross-section plane meet.
//
// The curves are expected split at patch borders (segment_march), so that
// every segment lies in one patch. One march at a time; its state is in the
// kernel context.
#pragma once

struct KernelSurface;
struct KernelUVCurve;
struct MarchCurve;
struct SpineCurve;

// A cross-section, in this order: u1, v1 on the first surface, u2, v2 on
// the second, the spine surface's (u, v), the corner X, t1, t2 and the
// parameter a of the spine's surface curve.
struct SccbEndPoint {
  double u1, v1, u2, v2;
  double spine_u, spine_v;
  double X[3];
  double t1, t2;
  double a;
};
constexpr int kSccbEndPointDoubles = 12;

// Start and end records of the march: u1, v1, u2, v2, X, s, t1, t2.
constexpr int kSccbMarchRecordDoubles = 10;

struct SccbState {
  KernelUVCurve* curve1 = nullptr;
  KernelUVCurve* curve2 = nullptr;
  KernelSurface* a = nullptr;
  KernelSurface* b = nullptr;
  SpineCurve* spine = nullptr;
  int tracing[2] = {0, 0};  // a previous trace point of curve 1, curve 2
  double previous[2][3] = {};
  int after_march = 0;
  double tol = 0.0;  // of compute_pars, kept by sccb_end_point
};

// 0, or 16 when the engine aborted; *result_out gets the engine's curve,
// labelled with the two surfaces, their orientation signs and tol. An engine
// error prints "SCCB_MARCH_ERROR. CODE: %d" and is kernel error 25. The
// patch window, the auto m_peps flag and the step factor (ten times while
// it runs) come back on every way out.
int SCCB_MARCH(KernelUVCurve* curve1, KernelUVCurve* curve2, SpineCurve* spine, const double* start,
               const double* end, double tol, MarchCurve** result_out);

// The cross-section at the point of spine_uvcurve at a; a curve that does
// not reach the plane prints "sccb_end_point failed" and is kernel error 1,
// so are parallel planes at the corner.
void sccb_end_point(KernelUVCurve* curve1, KernelUVCurve* curve2, KernelUVCurve* spine_uvcurve, double a,
                    SccbEndPoint* out, double tol);

// 0 and the parameter (and surface (u, v)) of the curve's crossing with the
// plane through P with unit normal T nearest to P; the curve sampled four
// times a unit; without a crossing the sample nearest the plane is refined.
// The solver's code after "compute_pars failed" on failure.
int compute_pars(KernelSurface* surface, KernelUVCurve* curve, const double* P, const double* T, double* t_out,
                 double* u_out, double* v_out);

// The point and the oriented unit normal.
void surface_point_normal(const KernelSurface* surface, double u, double v, double* point_out, double* normal_out);

// The solution of the 3 x 3 system of the rows by LU decomposition; a pivot
// below 1e-12 of the largest entry (two planes parallel) is kernel error 1.
void solve3_lu(const double* row1, const double* row2, const double* row3, double b1, double b2, double b3,
               double* x_out);

// The surface's window patch from the curve's window segment: the integer
// parts of the means of the segment's first and last control points.
void set_patch_from_segment(const KernelUVCurve* curve, KernelSurface* surface);

// Engine callbacks of the march.
void sccb_residual(const double* x, double* f, void* user);
void sccb_jacobian(const double* x, double* f, double** j, void* user);
void sccb_hessian(const double* x, double* f, double** j, double*** h, void* user);
void sccb_init(void* user);
void sccb_set_cursegm(int variable, double value, int direction, void* user);
[[noreturn]] void sccb_error(int code, void* user);
