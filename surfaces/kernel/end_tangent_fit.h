// Least-squares cubic B-spline through traced points with the first and last
// point kept and the end tangents along given directions, over chord-length
// parameters; with its own LU decomposition that reports a singular matrix.
#pragma once

struct KernelBSplineCurve;

// Zeroed int vector lo..hi from kernel memory; released with free_int_vector.
int* int_vector(int lo, int hi);
void free_int_vector(int* v, int lo);

// lu_decompose's elimination on the 1-based n x n mat; a row of zeros is the
// numerical error "Singular matrix in routine LUDCMP".
void LUDCMP(double** mat, int n, int* indx, double* d);

// Control points P[0..a] on knots[0..a+4] (clamped: four 0s and four 1s at
// the ends; the curve takes the array over). Q[0..count-1] 3D points, T0, T1
// unit end directions. max_dev / max_par: the largest distance of an inner
// point and its parameter; params_out (count doubles, may be null) the
// corrected parameters. Null after "Wrong knots!" for an unclamped vector.
KernelBSplineCurve* fit_bspline_end_tangents(int a, double* knots, int count, const double* Q,
                                             const double* T0, const double* T1, double* max_dev,
                                             double* max_par, double* params_out);
