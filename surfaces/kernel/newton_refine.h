// Newton refinement of a point onto the solutions of a small nonlinear
// system F(x) = 0 of m equations in n variables: Newton steps through an LU
// decomposition when the system is square and well conditioned, Gauss-Newton
// steps through a singular value decomposition otherwise, each step taken as
// far as a line minimisation of |F|^2 says. Vectors and matrices are 1-based.
#pragma once

struct LineWorkspace;
struct LuWorkspace;
struct SvdWorkspace;

// F[1..m] at x.
using RefineFunction = void (*)(const double* x, double* f, void* user);
// F[1..m] and J[1..m][1..n] at x.
using RefineJacobian = void (*)(const double* x, double* f, double** j, void* user);

// One a variable, 1-based: the box and the step tolerance (also the box's slack).
struct RefineBound {
  double low;
  double high;
  double tol;
};

struct RefineControl {
  int max_iterations = 100;
  double det_floor = 0.01;          // 0 or less: never the LU path
  double contraction_limit = 0.0;   // 0 or less: no contraction test
  double contraction_ratio = 0.0;   // written: |dx2|^2 / |dx1|^2
  void* user = nullptr;
};

// All on the numeric chain, so that it outlives an operation's chain.
struct RefineWorkspace {
  double* f;       // 1..m
  double* w;       // 1..m
  double** j;      // 1..m x 1..n
  double** v;      // 1..n x 1..n
  int* pivots;     // 1..n
  LineWorkspace* line;
  LuWorkspace* lu;
  SvdWorkspace* svd;
  int n;
  int m;           // never below n
};

// flag != 0: makes the workspace (n variables, max(m, n) equations) or checks
// that it has at least n and m ("Incompatible dimensions in refine_sol", a
// numerical run-time error), and makes it current; answers the SVD
// workspace's size. flag 0: frees it and clears the pointer.
int refine_sol(int n, int m, int flag, RefineWorkspace** ws);

// Refines x[1..n] (unchanged) into xout (may be x). Codes: 0 converged in the
// box, 1 steps small but residual not below ftol, 2 residual below ftol but
// the last step not small; +256 singular values dropped; 771 rank 0 at a
// point within ftol; negated with 4 added outside the box; -8.. budget used
// up; -16 determinant below the floor, -24 and no budget left; -32 contraction
// above the limit; -512 rank 0 with the residual above ftol.
int solve_refine(int n, int m, const double* x, RefineFunction fn, RefineJacobian jac,
                 const RefineBound* bounds, double ftol, double sv_threshold,
                 RefineControl* control, double* xout, double* residual, RefineWorkspace** ws);
