// Orthonormal polynomials on [0, 1] vanishing at both ends, Romberg
// integration, the Sobol quasi-random sequence and MISER integration over a
// box driven by Sobol points.
//
// The orthonormal table, the trapezoid estimate, the Sobol sequence and the
// MISER generator are program-wide (one caller at a time); each has a reset.
#pragma once

#include "util/errtrap.h"
#include "util/realarray.h"

// ---- orthonormal table -----------------------------------------------------

// Sets the table to p_1 = sqrt(30)·(x^2 - x) once (after the build check).
void orthonormal_table_init();
// out ((n - 1) x (n + 1)): rows p_1 .. p_(n-1), p_k of degree k + 1, in
// ascending powers. Status 0, 6 for n < 2, 7 when memory runs out.
int orthonormal_basis(int n, RealArray* out);
// Frees the table; the next use starts again from p_1.
void release_orthonormal_table();

// ∫₀¹ p(x)^2 dx.
double poly_square_integral(const RealArray* p);

// ---- quadrature ------------------------------------------------------------

using RealFunction = double (*)(void* data, double x);

// ∫ₐᵇ f by Romberg's method.
double romberg_integrate(RealFunction f, void* data, double a, double b);
// The n-th stage of the extended trapezoid rule (stage n - 1 must have run
// before, on the same function and bounds).
double trapezoid_refine(RealFunction f, void* data, double a, double b, int n);
// Value at x of the polynomial through (xs, ys) by Neville's scheme; the
// last correction goes to error.
void neville_extrapolate(const double* xs, const double* ys, int count, double x, double* value, double* error);

// ---- Sobol sequence --------------------------------------------------------

// n < 0 restarts the sequence (answers 1); else out[1..n] (n at most 6)
// takes the next point: 1, or 0 when the 30 bits are used up.
int sobol_next(int n, double* out);
void sobol_reset();
// The next point mapped into the box (lower corner region[1..n], upper
// corner region[n+1..2n]); out[1..n].
int sobol_point_in_box(int n, const double* region, double* out);

// ---- MISER -----------------------------------------------------------------

// f takes a point p[1..n].
using PointFunction = double (*)(void* data, const double* p);

// Mean of f over the box region[1..2n] (as above) and the variance of that
// estimate from about points samples. 1, or 0 when memory runs out.
int miser_integrate(PointFunction f, void* data, const double* region, int n, long points, double dith,
                    double* average, double* variance);
// The MISER generator back to 0.
void reset_miser_generator();
// Subdivisions made by the MISER calls since the last generator reset.
long miser_subdivisions();
