// Dense linear algebra of the kernel's numerics on 1-based vectors and
// matrices (dvector, dmatrix): singular value decomposition and LU
// decomposition, each with its back substitution. A workspace is made with
// flag 1 (or checked against the dimension asked for), then reused, and
// released with flag 0.
#pragma once

struct SvdWorkspace {
  double* work;  // 1..n
  int n;
};

struct LuWorkspace {
  double* work;  // 1..n
  int n;
};

// Returns the workspace's dimension (0 after release).
int svdcmp(int n, int flag, SvdWorkspace** ws);
// a[1..m][1..n] = U diag(w) V^T; U replaces a, w[1..n] the singular values
// (unsorted), v[1..n][1..n] receives V. m < n, non-finite input and no
// convergence are numerical run-time errors.
void SVDCMP(double** a, int m, int n, double* w, double** v, SvdWorkspace* ws);
// x[1..n] = V diag(1/w) U^T b; a zero w[j] contributes nothing. x may be b.
void svd_back_substitute(double* const* u, const double* w, double* const* v, int m, int n, const double* b,
                         double* x, SvdWorkspace* ws);

int ludcmp(int n, int flag, LuWorkspace** ws);
// Crout decomposition in place with implicit scaling and partial pivoting;
// indx[1..n] the row exchanges, *d their parity. Returns |det a|: 0 at once
// (a unchanged) for a row of zeros; a zero pivot is replaced by 1e-20.
double lu_decompose(double** a, int n, int* indx, double* d, LuWorkspace* ws);
// Solves with the factors; b[1..n] becomes the solution.
void lu_back_substitute(double* const* a, int n, const int* indx, double* b);
