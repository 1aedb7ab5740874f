// One-dimensional minimisation: bracketing by golden-ratio steps with
// parabolic extrapolation, then Brent's method without (BRENT) or with
// (DBRENT) derivatives; LINMIN and DLINMIN minimise an n-variable function
// along a line. Vectors are 1-based.
#pragma once

#include "surfaces/kernel/kernel_context.h"

using LineFunction = double (*)(double x);
using LineFunctionDerivative = double (*)(double x, double* derivative);

struct LineWorkspace {
  double* base;       // 1..n
  double* direction;  // 1..n
  double* point;      // 1..n
  double* gradient;   // 1..n
  int n;
};

// Flag 1: makes the workspace or checks that it has at least n, and makes it
// current; flag 0: releases it. Returns its dimension (0 after release).
int linmin(int n, int flag, LineWorkspace** ws);

// Minimises f from p along xi: p becomes the minimum, xi the displacement
// taken, *fret the value there.
void LINMIN(double* p, double* xi, int n, double* fret, KernelFunction f, LineWorkspace* ws);
void DLINMIN(double* p, double* xi, int n, double* fret, KernelFunction f, KernelFunctionGradient fdf,
             LineWorkspace* ws);

// From a and b, finds a < b < c or a > b > c with g(b) below g(a) and g(c).
void bracket_minimum(double* a, double* b, double* c, double* fa, double* fb, double* fc, LineFunction g);
// Minimum of g on the bracket to relative tolerance tol; its abscissa in *xmin.
double BRENT(double a, double b, double c, LineFunction g, double tol, double* xmin);
double DBRENT(double a, double b, double c, LineFunctionDerivative gd, double tol, double* xmin);

// The current line's function and derivative.
double line_function(double x);
double line_derivative(double x, double* derivative);
