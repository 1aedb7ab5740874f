// Minimisation of a function of n variables by Polak-Ribiere conjugate
// gradients with line minimisation along each direction. 1-based vectors.
#pragma once

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/line_minimise.h"

struct FrprmnWorkspace {
  int n;
  double* g;   // 1..n
  double* h;   // 1..n
  double* xi;  // 1..n
  LineWorkspace* line;
};

// Flag 1: makes the workspace or checks that it was made for n, and makes it
// (and its line workspace) current; flag 0: releases it. Returns n (0 after release).
int frprmn(int n, int flag, FrprmnWorkspace** ws);

// p[1..n] from the start to the minimum, *fret the value there. Returns the
// iterations used, or -1 when itmax (200 when <= 0) did not converge.
int FRPRMN(double* p, int n, double ftol, int itmax, double* fret, KernelFunction f, KernelFunctionGradient fdf,
           FrprmnWorkspace* ws);
