// Real roots of a univariate polynomial in [0, 1].
//
// Degrees up to 4 are solved in closed form (every real root is reported,
// the callback filters); higher degrees are isolated by bisection with the
// Descartes count of a Möbius-transformed polynomial, then solved by
// Ostrowski's method with Brent's method as the fall-back. One search at a
// time per process: the state is program-wide.
#pragma once

#include <cstdint>

#include "util/errtrap.h"
#include "util/realarray.h"

constexpr uint32_t ROOTS_BAD_COEFFICIENTS = 0x40080;  // leading coefficient 0
constexpr uint32_t ROOTS_NESTED_CALL = 0x40081;       // a search is already running
constexpr uint32_t ROOTS_ABORTED = 0x10040082;        // a callback asked to stop
constexpr uint32_t ROOTS_NO_MEMORY = 0x40002;

// Nonzero to go on, 0 to stop the search.
using RootCallback = int (*)(void* user, double x, UtilTrap* trap);

// Reports the roots of p in [0, 1] (closed forms: all real roots) through
// on_root. Answers *result (0 without one) after a completed or stopped
// search; other raises reach trap.
int poly_roots_unit_interval(const RealArray* p, int mode, RootCallback on_root, void* user, int* result,
                             UtilTrap* trap);
// Tests only: clears the busy flag and the stored search.
void reset_root_finder();

// |p(x)| <= 2^-54·(n+1)·M·S.
bool poly_root_test(double x, const RealArray* p);
// Lower and upper bounds on the magnitude of p's nonzero roots.
void poly_root_bounds(const RealArray* p, double bounds[2], UtilTrap* trap);
// q = p(2^k·x) with k from the root bound; answers the scaling's result.
int poly_root_scale(const RealArray* p, int* k, RealArray* q, UtilTrap* trap);
// bounds may be null (computed). tol 0: x0·2^-54; max_iterations 0: 20.
bool poly_newton(const RealArray* p, double x0, const double* bounds, double tol, int max_iterations, double* x,
                 UtilTrap* trap);
bool poly_ostrowski(const RealArray* p, double x0, const double* bounds, double tol, int max_iterations, double* x,
                    UtilTrap* trap);
// iterations 0: 3.
double poly_polish_root(const RealArray* p, double x, int iterations, UtilTrap* trap);
// tol 0: 2^-54·(a + b)/2; max_iterations 0: 32.
bool poly_brent(const RealArray* p, const double interval[2], double tol, int max_iterations, double* x,
                UtilTrap* trap);
// -1 sign change, 1 same sign, else 0 when p(b) > p(a), 2 otherwise.
int poly_end_signs(const RealArray* p, double a, double b);

bool quadratic_roots(int* count, const RealArray* p, double* r1, double* r2);
void quadratic_roots3(double c0, double c1, double c2, int* count, double roots[2]);
// p is made monic in place. Answers 1 for three real roots, 0 for one.
int cubic_roots(RealArray* p, double* r1, int* count, double* r2, double* r3);
// p is made monic in place.
void quartic_roots(RealArray* p, double roots[4], int* count, UtilTrap* trap);
void set_parameter_range_unit(double pair[2]);

// A ready-made callback target that collects roots in ascending order.
struct RootSet {
  const RealArray* polynomial;  // for polishing
  RealArray* roots;             // its length is the capacity
  int count;
  int shift;                    // roots are multiplied by 2^shift
  int polish;
  int polish_iterations;
};
void root_set_init(RootSet* set, UtilTrap* trap);
// Usable as a RootCallback with the set as user data.
int root_set_add(void* set, double x, UtilTrap* trap);
