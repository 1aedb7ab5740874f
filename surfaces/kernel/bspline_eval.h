// One B-spline function (one coordinate of a B-spline curve): order k, n knots
// t[0..n-1], n - k coefficients c[0..n-k-1], valid on [t[k-1], t[n-k]].
#pragma once

// Prints the spline error with its code; the evaluation goes on.
void spline_error(int code);

// Value at x by the de Boor recurrence; work holds at least k doubles. A
// parameter just outside the range is evaluated on the end span's polynomial;
// at the right end a clamped spline (k equal end knots) gives its last
// coefficient exactly.
double bspline_eval(int k, int n, const double* t, const double* c, double* work, double x);

// rows[0..nd], each of n - k doubles: row 0 = c, row L the coefficients of the
// L-th derivative (order k - L over the first n - L knots); entries below L
// and those over a zero knot span are 0.
void bspline_derivative_coefs(int nd, int k, int n, const double* t, const double* c, double* const* rows);
