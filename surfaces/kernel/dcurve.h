// Guide curves of the rolling-ball blends. An SCurveRef names a space curve
// in one of the kernel's four representations; a DCurve combines two of them
// into the curve the ball centre follows: kind 0 the linear blend
// (1 - t) S1 + t S2, kind 1 the cubic Hermite blend of S1, S2 and their first
// derivatives, kind 2 S1 alone. Evaluations write k + 1 3-vectors (point,
// first, ..., k-th derivative). An unknown curve type or kind prints its line
// on standard output and is kernel error 1; the output is then not written.
#pragma once

struct KernelBSplineCurve;

// Representation of an S-curve.
enum SCurveType : int {
  kSCurveBezier = 0,      // BezierDerivTable
  kSCurveRational = 1,    // BezierHodograph
  kSCurveGeneral = 2,     // GeneralCurve
  kSCurveBSpline = 3,     // KernelBSplineCurve
};

struct SCurveRef {
  int reserved = 0;
  int type = 0;
  void* curve = nullptr;
};

struct DCurve {
  int kind = 0;  // 0 linear, 1 Hermite, 2 S1
  SCurveRef s1;
  SCurveRef s2;
};

void S_CURVE(const SCurveRef* ref, double t, int k, double* out);
void D_CURVE(const DCurve* dcurve, double t, int k, double* out);
// table[4 i + d]: the d-th derivative of H_i (H0, H1 the value weights, H2,
// H3 the derivative weights) for d = 0 .. order; higher entries untouched.
void hermite_basis(int order, double t, double* table);
// Draws D over [t0, t1] in 100 steps in the given trace colour (evaluated
// whether drawing is on or not); t1 <= t0 is kernel error 1.
void trace_dcurve(const DCurve* dcurve, double t0, double t1, int colour);
