// POLYSOLV: every real root, with its multiplicity, of one polynomial of
// degree up to 30 inside a closed interval [a, b]. The roots of the
// derivative split [a, b] into monotone, convex pieces (recursively, with the
// inflection points); a piece with a sign change gets a start value refined by
// Laguerre's iteration. Coefficients are scaled by powers of two; a
// polynomial whose values could overflow is solved on [-1, 1] and through its
// reciprocal polynomial.
#pragma once

// One root: multiplicity >= 1 a root; 0 the end of the list; -1 in the first
// entry: the polynomial is zero within the value tolerance everywhere.
struct PolyRoot {
  double value = 0.0;
  int multiplicity = 0;
};

// Parameters (7 doubles, null for the defaults): 0 lower bound a, 1 upper
// bound b, 2 x scale s, 3 value tolerance, 4 relative x tolerance,
// 5 relative value tolerance, 6 x tolerance.
struct PolyProblem {
  double* parameters = nullptr;
  int degree = 0;
  double* coefficients = nullptr;  // degree + 1, highest power first
  PolyRoot* roots = nullptr;       // max(degree, 1) entries, ascending
};

constexpr int kPolysolvMaxDegree = 30;

// Fills the root list; the problem's coefficients, degree and parameters are
// not changed. A null problem, a negative degree or a degree above 30 prints
// "\n*** FATAL ERROR IN POLYSOLV: %s\n" on standard output and raises kernel
// error 1.
void POLYSOLV(PolyProblem* problem);

// Prints the fatal line and raises kernel error 1.
[[noreturn]] void polysolv_fatal(const char* text);
// Bytes of the work buffer for a degree (raised to at least 2); a degree
// above 30 is fatal.
unsigned long long polysolv_work_bytes(int degree);

double poly_horner(int degree, const double* c, double x);
// p(x) and the running error bound of Horner's rule in *bound.
double poly_horner_with_bound(int degree, const double* c, double x, double* bound);
// k with x = f 2^k, 0.5 <= |f| < 1 (0 for x = 0).
int exponent_of(double x);
double pow2(int k);
