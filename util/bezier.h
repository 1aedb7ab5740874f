// The Bezier basis module (type 3): Bernstein matrices and their caches,
// conversion between the power and Bernstein forms, Bernstein basis values,
// patch conversion, and the subdivision of Bezier curves and patches.
#pragma once

#include "util/bspl.h"
#include "util/realarray.h"

int bezier_basis_init();
void reset_bezier_basis_init();

// Rows: Bernstein polynomials B_k of degree n; columns: powers of t.
// Status 6 when the coefficients do not fit 32 bits (or n < 0), 7 no memory.
int bernstein_matrix(int n, RealArray* m);
// Rows: powers; columns: B_k. Degrees above 17 give 6.
int bernstein_matrix_inverse(int n, RealArray* m);
// The static cubic matrices.
const RealArray* cubic_bernstein_matrix();
const RealArray* cubic_bernstein_matrix_inverse();
// Program-wide caches of both kinds of matrix, by degree.
void free_bernstein_caches();

// result = coefficients · inverse Bernstein matrix (power -> Bernstein) and
// control values · Bernstein matrix (Bernstein -> power).
int power_to_bernstein(const RealArray* coefficients, RealArray* result);
int bernstein_to_power(const RealArray* control, RealArray* result);
// Each of x, y, z, w that exists and is not empty; stops at the first failure.
int power_to_bernstein_xyzw(RealArray* const components[4], RealArray* results[4]);

// Method 3 of type 3.
int bernstein_basis_values(BasisObject* object, const ParameterValue* p, double* result);
// Method 10 of type 3: power patch -> Bezier target, Bezier patch -> power target.
int convert_bezier_patch(UtilHandle* target, int mask, int pu, int pv);

// ---- subdivision -----------------------------------------------------------

// Control values over [0, 1/2] and [1/2, 1]; the source stays unchanged.
int split_bezier_curve_half(const RealArray* control, RealArray* first, RealArray* second);
int split_bezier_curve_half_xyzw(RealArray* const sources[4], RealArray* firsts[4], RealArray* seconds[4]);
// Along direction 0 (every column a curve) / 1 (every row); the patch becomes
// the first half, second is reshaped and filled.
int split_bezier_patch_rows(RealArray* patch, RealArray* second);
int split_bezier_patch_columns(RealArray* patch, RealArray* second);
int split_bezier_patch_rows_at(RealArray* second, double t, RealArray* patch);
int split_bezier_patch_columns_at(RealArray* second, double t, RealArray* patch);
int split_bezier_patch_matrix(const RealArray* source, RealArray* first, RealArray* second, int direction, double t);
// Method 11: splits an extracted patch at 1/2 (direction nonzero: direction 1)
// into two new extracted patches.
int split_bezier_patch(UtilHandle* patch, int direction, int mask, UtilHandle** first, UtilHandle** second);
