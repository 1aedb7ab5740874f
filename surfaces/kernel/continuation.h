// Numeric steps of curve continuation for n - 1 equations in n variables:
// the tangent from a singular value decomposition of the Jacobian
// (predictor), its orientation, the step length from the curve's second
// derivative, the branch directions at a singular point, the location of a
// singular point, the corrector and a bounded least-squares point search.
// Vectors and matrices are 1-based; workspaces live on the numeric chain,
// made with flag 1 (or checked against the dimensions asked for) and
// released with flag 0. A workspace of other dimensions or a call out of
// order is a numerical run-time error (kernel error 1).
#pragma once

#include "surfaces/kernel/newton_refine.h"

struct SvdWorkspace;
struct LuWorkspace;
struct FrprmnWorkspace;

// F[1..m], J[1..m][1..n] and H[1..m][1..n][1..n] at x.
using RefineHessian = void (*)(const double* x, double* f, double** j, double*** h, void* user);

struct PredictorWorkspace {
  int n;
  int k1;             // null direction (0 none; negative: more than two small values)
  int k2;             // second null direction (0 none)
  double** u;         // 1..n x 1..n
  double** v;         // 1..n x 1..n
  double* w;          // 1..n
  double largest;
  int* index;         // 0..n
  SvdWorkspace* svd;
  LuWorkspace* lu;
  int state;          // last tangent: 0 none, 1 regular, 2 singular, 3 more than two small values
};

// {chord tolerance h, scale s}.
struct ChordRecord {
  double h;
  double s;
};

struct CorrectorOptions {
  int max_iterations = 100;
  double det_floor = 0.01;
  double fast_ratio = 0.09;
  double contraction_limit = 0.64;
  double used_step = 0.0;   // out
  double next_step = 0.0;   // out
  void* user = nullptr;
};

struct CorrectorWorkspace {
  int n;
  double remembered;   // |next step| of the last call, 0 none
  double* y;           // 1..n
  RefineWorkspace* refine;
};

struct LocateOptions {
  int max_iterations = 100;
  void* user = nullptr;
};

struct LocateSingWorkspace {
  int n;
  double* z;           // 1..2n-1
  double** j;          // 1..n-1 x 1..n
  double*** h;         // 1..n-1 x 1..n x 1..n
  RefineBound* bounds; // 1..2n-1 (entry 0 unused)
  RefineWorkspace* refine;
  PredictorWorkspace* predictor;
};

struct DistminOptions {
  int max_iterations = 200;
  double box_factor = 10.0;
  void* user = nullptr;
};

struct DistminWorkspace {
  int n;
  int m;
  double* f;    // 1..m
  double** j;   // 1..m x 1..n
  FrprmnWorkspace* frprmn;
};

int predictor(int n, int flag, PredictorWorkspace** ws);
// 0 regular (t the unit tangent), 1 singular (t the left null vector of J
// with t[n] = 0), -1 more than two small singular values. *second gets the
// second-smallest singular value.
int predictor_tangent(int n, double* const* j, double tolerance, double* t, double* second,
                      PredictorWorkspace* ws);
// 1 kept, -1 reversed, 0 turn too large (x: the allowed turn as 1 - cos).
int orient_tangent(int n, const double* reference, double* t, double x);
// Second derivative w of the curve and the step for the chord record; 1.
int reg_stepzize(double*** h, const ChordRecord* chord, double* w, double* step, PredictorWorkspace* ws);
// Real branch directions at a singular point (0, 1, 2), negative when degenerate.
int sder1_prd(double*** h, double* t1, double* t2, PredictorWorkspace* ws);
// Columns of V whose singular values are below the tolerance, into
// basis[1..k]; k.
int nullspace(double tolerance, double** basis, PredictorWorkspace* ws);

int locate_sing(int n, int flag, LocateSingWorkspace** ws);
int solve_locate_sing(int n, const double* x, const double* l, RefineJacobian jac, RefineHessian hess,
                      const RefineBound* bounds, double ftol, double sv_tol, const LocateOptions* options,
                      double* root, double* residual, LocateSingWorkspace* ws);

int corrector(int n, int flag, CorrectorWorkspace** ws);
int solve_corrector(int n, const double* x, const double* t, const double* w, double h, double c,
                    RefineFunction values, RefineJacobian jac, const RefineBound* bounds, double ftol,
                    double sv_tol, CorrectorOptions* options, double* xout, double* residual,
                    CorrectorWorkspace* ws);

int distmin(int n, int m, int flag, DistminWorkspace** ws);
int solve_distmin(int n, int m, const double* x0, RefineFunction values, RefineJacobian jac,
                  const RefineBound* bounds, double tolerance, const DistminOptions* options, double* xout,
                  double* residual, DistminWorkspace* ws);
