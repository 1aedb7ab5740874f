// The PAB blend between two curves on surfaces, without a spine: both curves
// run over [0, 1] together and the section at s is the quadratic arc from
// C1(s) to C2(s) whose middle point M lies in both tangent planes, at the
// chord midpoint minus (A N1 + B N2) / 8. The march traces (M, s1, s2, A, B)
// with s1 = s2 (weighted 10); the sections become a strip of bicubic
// patches. Parallel normals at the start or end are kernel error 1. The
// march runs with the patch window off.
#pragma once

struct CurveOnSurface;
struct MarchCurve;
struct KernelSurface;
struct KernelUVCurve;
struct PatchNet;
struct UVCurveDesc;

// (M, x, x, A, B) into out[0..6]: the exact solution at s1 = s2 = x.
void pab_initial_point(const CurveOnSurface* r1, const CurveOnSurface* r2, double x, double* out);
// F1..F6 (weighted) at x[1..7] for the two records.
void pab_residuals(const CurveOnSurface* r1, const CurveOnSurface* r2, const double* x, double* f);
// Traces from start to end (7 doubles each); tolerance d. A march that
// aborts prints "PAB_MARCH aborted with code: %d" and is kernel error 26.
void PAB_MARCH(const CurveOnSurface* r1, const CurveOnSurface* r2, const double* start, const double* end, double d,
               MarchCurve** out);
int pab_blend(KernelSurface* s1, KernelUVCurve* c1, double a1, double b1, int reverse1, int other1,
              KernelSurface* s2, KernelUVCurve* c2, double a2, double b2, int reverse2, int other2, double d,
              PatchNet* out);
// The surface commands' entry: 0, or the kernel error code after
// "\n*** ERROR IN BLENDING: %d\n". The net's points are the caller's.
int pab_blend_driver(PatchNet* s1, int side1, const UVCurveDesc* c1, double a1, double b1, int reverse1, int other1,
                     PatchNet* s2, int side2, const UVCurveDesc* c2, double a2, double b2, int reverse2, int other2,
                     double tolerance, PatchNet* out);
