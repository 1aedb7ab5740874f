// Approximation of a tensor-product patch (polynomial or rational,
// optionally offset along its normal) by polynomial patches of one degree n
// in both directions: the four boundary curves are fitted by least squares
// in an orthonormal basis, the interior is their Coons patch plus a
// correction in polynomials that vanish on the border, with coefficients
// from quasi-Monte Carlo integrals. Pieces beyond the tolerance are halved;
// split lines are shared by all pieces and recorded in two breakpoint
// vectors. Uses the program-wide orthonormal table and Sobol sequence.
#pragma once

#include "util/breakpoints.h"
#include "util/realarray.h"

// The patch record shared with the patch grid.
struct ApproxPatch {
  RealArray m[4];        // x, y, z, w power matrices over [0, 1]^2 (w may be empty)
  RealArray edge[3][4];  // per coordinate: v = 0, v = 1 (in u), u = 0, u = 1 (in v)
  double u[2], v[2];     // global intervals
  double map[2][2];      // per direction (offset, scale) to the patch first given
};

void approx_patch_init(ApproxPatch* patch);
void approx_patch_free(ApproxPatch* patch);
// Copies the arrays the target lacks (present ones stay), the intervals and maps.
void approx_patch_copy(const ApproxPatch* source, ApproxPatch* target);
// map (offset, scale) becomes (offset + scale·c, scale·s) for t -> c + s·t
// taking interval a onto interval b.
void compose_interval_map(const double a[2], const double b[2], double map[2]);

enum ApproxCallbackType : int {
  APPROX_PIECE = 1,      // a finished piece (patch) and its error: nonzero accepts
  APPROX_SPLIT = 2,      // error value beyond the tolerance: nonzero allows a split
  APPROX_SMALL_END = 3,  // boundary fit of an offset: squared end distance
};
using ApproxCallback = int (*)(int type, void* user, ApproxPatch* patch, double value);

// The split lines of a run (both vectors owned by the caller afterwards).
struct ApproxSplitLines {
  BreakpointVector* u;
  BreakpointVector* v;
};

// 1 when the whole patch was delivered and accepted, else 0. offset 0: no
// offset. lines, when given, receives the split lines.
int approximate_patch(const ApproxPatch* patch, double offset, double tolerance, int degree, ApproxCallback callback,
                      void* user, ApproxSplitLines* lines = nullptr);

// ---- boundary fits ---------------------------------------------------------

// type 1: the fitted x, y, z polynomials and their error; 2: error beyond
// the tolerance, nonzero allows halving; 3: squared end distance (function
// fits). A negative answer stops the fit.
using BoundaryFitCallback = int (*)(int type, void* user, const double interval[2], RealArray* const curves[3],
                                    double value);

// curve: x, y, z and w (w null or empty: polynomial) over [0, 1], which is
// interval of the caller's parameter. 1 fitted, 0 not within tolerance,
// -1 stopped.
int fit_boundary_polynomial(RealArray* const curve[4], const double interval[2], double tolerance, int degree,
                            BoundaryFitCallback callback, void* user);

// One coordinate (0-2) of the curve at t in [0, 1].
using BoundaryEvaluator = double (*)(void* data, int coordinate, double t);
int fit_boundary_function(BoundaryEvaluator evaluator, void* data, const double interval[2], double tolerance,
                          int degree, BoundaryFitCallback callback, void* user);
