#include "surfaces/kernel/newton_refine.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

#include "surfaces/kernel/dense_linear.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/line_minimise.h"
#include "surfaces/kernel/numeric_arrays.h"

namespace {

// The solve under way, seen by the line function.
struct Solve {
  RefineWorkspace* ws;
  RefineFunction fn;
  RefineJacobian jac;
  void* user;
  int m;
};

const Solve& current_solve() { return *static_cast<const Solve*>(kernel_context().refine_solve); }

// |F(x)|^2 over the current equations.
double residual_at(double* x) {
  const Solve& s = current_solve();
  s.fn(x, s.ws->f, s.user);
  double sum = 0;
  for (int i = 1; i <= s.m; ++i) sum += s.ws->f[i] * s.ws->f[i];
  return sum;
}

// Installs a solve for the length of a scope.
class SolveScope {
 public:
  explicit SolveScope(const Solve* s) : previous_(kernel_context().refine_solve) {
    kernel_context().refine_solve = s;
  }
  SolveScope(const SolveScope&) = delete;
  SolveScope& operator=(const SolveScope&) = delete;
  ~SolveScope() { kernel_context().refine_solve = previous_; }

 private:
  const void* previous_;
};

void* numeric_block(size_t bytes) {
  void* p = GIVMEM(&kernel_context().numeric_chain, bytes);
  if (!p) numerical_error("allocation failure in refine_sol()");
  return p;
}

void release(RefineWorkspace* w) {
  KernelChain* chain = &kernel_context().numeric_chain;
  if (w->line) linmin(w->n, 0, &w->line);
  if (w->lu) ludcmp(w->n, 0, &w->lu);
  if (w->svd) svdcmp(w->n, 0, &w->svd);
  if (w->pivots) RELMEM(chain, w->pivots);
  if (w->v) free_dmatrix(w->v, 1, w->n, 1, w->n);
  if (w->j) free_dmatrix(w->j, 1, w->m, 1, w->n);
  if (w->w) free_dvector(w->w, 1, w->m);
  if (w->f) free_dvector(w->f, 1, w->m);
  if (kernel_context().refine_current == w) kernel_context().refine_current = nullptr;
  RELMEM(chain, w);
}

// Step along dx by a line minimisation of |F|^2; x and dx become the point
// reached and the step taken. Answers the residual there.
double line_step(double* x, double* dx, int n, RefineWorkspace* ws) {
  double value = 0;
  LINMIN(x, dx, n, &value, residual_at, ws->line);
  return value;
}

double length2(const double* v, int n) {
  double s = 0;
  for (int i = 1; i <= n; ++i) s += v[i] * v[i];
  return s;
}

// 2 when some step exceeds its variable's tolerance, else 0.
int step_test(const double* dx, int n, const RefineBound* bounds) {
  for (int i = 1; i <= n; ++i)
    if (std::fabs(dx[i]) > (bounds ? bounds[i].tol : 0.0)) return 2;
  return 0;
}

// 4 when x lies outside the box by more than the tolerances.
int box_test(const double* x, int n, const RefineBound* bounds) {
  if (!bounds) return 0;
  for (int i = 1; i <= n; ++i)
    if (x[i] < bounds[i].low - bounds[i].tol || x[i] > bounds[i].high + bounds[i].tol) return 4;
  return 0;
}

// The contraction test of the first two steps: false when the control's
// limit is exceeded.
struct Contraction {
  RefineControl* control;
  int steps = 0;
  double first = 0;
  bool pass(double step2) {
    if (!control || steps >= 2) return true;
    if (steps++ == 0) {
      first = step2;
      return true;
    }
    const double ratio = step2 / first;
    control->contraction_ratio = ratio;
    return !(control->contraction_limit > 0 && control->contraction_limit < ratio);
  }
};

int lu_path(int n, double* x, const RefineBound* bounds, double ftol, double det_floor,
            int* budget, RefineControl* control, double* residual, RefineWorkspace* ws,
            double* dx) {
  const Solve& s = current_solve();
  Contraction contraction{control};
  int result = 2, flag = 1;
  while (*budget > 0) {
    s.jac(x, ws->f, ws->j, s.user);
    flag = 1;
    *residual = length2(ws->f, n);
    double parity = 0;
    const double det = lu_decompose(ws->j, n, ws->pivots, &parity, ws->lu);
    if (det < det_floor) return -16;
    for (int i = 1; i <= n; ++i) dx[i] = -ws->f[i];
    --*budget;
    lu_back_substitute(ws->j, n, ws->pivots, dx);
    *residual = line_step(x, dx, n, ws);
    if (!contraction.pass(length2(dx, n))) return -32;
    if (*residual < ftol) flag = 0;
    result = step_test(dx, n, bounds);
    if (result == 0 || flag == 0) break;
  }
  if (*budget <= 0 && result == 2 && flag == 1) return 8;
  return result + flag + box_test(x, n, bounds);
}

int svd_path(int n, int m, double* x, const RefineBound* bounds, double ftol,
             double sv_threshold, int* budget, RefineControl* control, double* residual,
             RefineWorkspace* ws, double* dx) {
  const Solve& s = current_solve();
  Contraction contraction{control};
  const int rows = std::max(m, n);
  int result = 2, flags = 1;
  while (*budget > 0) {
    --*budget;
    s.jac(x, ws->f, ws->j, s.user);
    for (int i = m + 1; i <= rows; ++i) {
      ws->f[i] = 0;
      for (int k = 1; k <= n; ++k) ws->j[i][k] = 0;
    }
    flags = 1;
    *residual = length2(ws->f, m);
    SVDCMP(ws->j, rows, n, ws->w, ws->v, ws->svd);
    double wmax = 0;
    for (int k = 1; k <= n; ++k) wmax = std::max(wmax, ws->w[k]);
    const double threshold = sv_threshold * wmax;
    for (int i = 1; i <= rows; ++i) ws->f[i] = -ws->f[i];
    int rank = n;
    for (int k = 1; k <= n; ++k)
      if (ws->w[k] < threshold || ws->w[k] == 0) {
        ws->w[k] = 0;
        --rank;
        flags |= 256;
      }
    if (rank == 0) {
      result = (length2(ws->f, rows) > ftol) ? -512 : 514;
      break;
    }
    svd_back_substitute(ws->j, ws->w, ws->v, rows, n, ws->f, dx, ws->svd);
    *residual = line_step(x, dx, n, ws);
    if (!contraction.pass(length2(dx, n))) return -32;
    if (*residual < ftol) flags &= ~1;
    result = step_test(dx, n, bounds);
    if (result == 0 || !(flags & 1)) break;
  }
  if (result < 0) return result;
  if (*budget <= 0) return flags + 8;
  return result + flags + box_test(x, n, bounds);
}

}  // namespace

int refine_sol(int n, int m, int flag, RefineWorkspace** ws) {
  KernelContext& k = kernel_context();
  if (!flag) {
    if (ws && *ws) {
      release(*ws);
      *ws = nullptr;
    }
    return 0;
  }
  if (n < 1 || m < 0) numerical_error("Incompatible dimensions in refine_sol");
  RefineWorkspace* w = *ws;
  if (!w) {
    w = static_cast<RefineWorkspace*>(numeric_block(sizeof(RefineWorkspace)));
    new (w) RefineWorkspace{};
    w->n = n;
    w->m = std::max(m, n);
    try {
      w->f = dvector(1, w->m);
      w->w = dvector(1, w->m);
      w->j = dmatrix(1, w->m, 1, n);
      w->v = dmatrix(1, n, 1, n);
      w->pivots = static_cast<int*>(numeric_block((static_cast<size_t>(n) + 1) * sizeof(int)));
      linmin(n, 1, &w->line);
      ludcmp(n, 1, &w->lu);
      svdcmp(n, 1, &w->svd);
    } catch (...) {
      release(w);
      throw;
    }
    *ws = w;
  } else {
    if (w->n < n || w->m < m) numerical_error("Incompatible dimensions in refine_sol");
    linmin(n, 1, &w->line);
    ludcmp(n, 1, &w->lu);
    svdcmp(n, 1, &w->svd);
  }
  k.refine_current = w;
  return w->svd ? w->svd->n : 0;
}

int solve_refine(int n, int m, const double* x, RefineFunction fn, RefineJacobian jac,
                 const RefineBound* bounds, double ftol, double sv_threshold,
                 RefineControl* control, double* xout, double* residual, RefineWorkspace** ws) {
  int budget = control ? control->max_iterations : 100;
  refine_sol(n, m, 1, ws);
  RefineWorkspace* w = *ws;
  if (xout != x)
    for (int i = 1; i <= n; ++i) xout[i] = x[i];
  const Solve solve{w, fn, jac, control ? control->user : nullptr, m};
  const SolveScope scope(&solve);
  // The step, 1-based: on the stack for small systems (each step writes all
  // of it before reading it).
  constexpr int kSmall = 8;
  double small[kSmall + 1];
  std::optional<DVectorOwner> large;
  if (n > kSmall) large.emplace(1, n);
  double* dx = large ? large->get() : small;
  double res = 0;
  int result = -16;
  const bool use_lu = (!control || control->det_floor > 0) && m == n;
  if (use_lu) {
    result = lu_path(n, xout, bounds, ftol, control ? control->det_floor : 0.01, &budget, control,
                     &res, w, dx);
  }
  if (!use_lu || result == -16) {
    result = (budget <= 0) ? -16 - 8
                           : svd_path(n, m, xout, bounds, ftol, sv_threshold, &budget, control,
                                      &res, w, dx);
  }
  if (residual) *residual = res;
  if (result > 0 && (result & (4 | 8))) result = -result;
  return result;
}
