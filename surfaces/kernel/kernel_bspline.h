// The kernel's binomial table, non-uniform B-spline curves and the B-spline
// basis. Everything is allocated on the current kernel chain.
#pragma once

struct KernelBSplineCurve {
  int degree;     // order - 1
  int n;          // last control-point index
  int prepared;   // highest derivative with coefficient tables
  int polynomial; // 1: no weights
  double* points; // 3 (n + 1), x y z per point
  double* weights;
  double* knots;  // n + order + 1
  double** coef[3];  // per coordinate, levels 0..prepared of n + 1 doubles
  double** weight_coef;
  double* work;      // order doubles
  double* homogeneous_rows;
  double* result;    // 3 (prepared + 1): point, first derivative, ...
};

// Rows 0 .. count - 1 (at least 0 and 1) of the binomial table; a second
// build without a reset is kernel error 1.
void ini_pascal(int count);
int reset_pascal_triangle();
// Row i of the table (C(i, 0) .. C(i, i)), or null when not built.
const double* pascal_row(int i);

// Takes the knots (n + k + 1) and points (3 (n + 1)) over, prepares order d.
KernelBSplineCurve* new_kernel_bspline_curve(int d, int reserved, int k, int n, double* knots, double* points);
void bspline_curve_prepare(KernelBSplineCurve* curve, int d);
void bspline_curve_release_levels(KernelBSplineCurve* curve);
void bspline_curve_ensure_order(KernelBSplineCurve* curve, int d);
void bspline_curve_set_points(KernelBSplineCurve* curve, const double* points);
// Point and derivatives 1..a at t into curve->result.
void eval_kernel_bspline_curve(KernelBSplineCurve* curve, double t, int a);
void free_kernel_bspline_curve(KernelBSplineCurve* curve);

// N(i, k)(x) on the knot vector t; a support of zero length gives 0.
double S_Base(int k, int i, const double* t, double x);
