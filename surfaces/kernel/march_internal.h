// Shared helpers of the marching engine's source files.
#pragma once

#include <cstdio>

#include "surfaces/kernel/march_problem.h"

// The trace stream (standard output when none is set).
std::FILE* march_out();
// F, J and H of the installed problem at x into the engine's arrays.
void march_eval_all(const double* x);
// Tangent at the last evaluated point into t (threshold march_sv_tol); the
// predictor's result (0 regular).
int march_tangent(double* t);
// Calls the error slot when installed.
void march_report(int code);
// Prints "(" then each coordinate and ")" on the trace stream.
void march_print_point(const double* x);
// Second-derivative vector of the curve at the last evaluated point (zeros
// when the tangent state is not regular).
void march_curvature(double* w);
// Copies n values of 1-based vectors.
void march_copy(int n, const double* src, double* dst);
