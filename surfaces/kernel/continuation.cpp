#include "surfaces/kernel/continuation.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "surfaces/kernel/conjugate_gradient.h"
#include "surfaces/kernel/dense_linear.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/numeric_arrays.h"

namespace {

constexpr double kStepHuge = 1e30;

template <class T>
T* numeric_table(std::size_t count) {
  void* p = GIVMEM(&kernel_context().numeric_chain, count * sizeof(T));
  if (!p) numerical_error("allocation failure in dvector()");
  return static_cast<T*>(p);
}

void release_table(void* p) {
  if (p) RELMEM(&kernel_context().numeric_chain, p);
}

// Makes a workspace record with make(), releasing what was made when it fails.
template <class W, class Make, class Release>
W* make_workspace(Make make, Release release) {
  auto* w = static_cast<W*>(numeric_record(sizeof(W)));
  try {
    make(w);
  } catch (...) {
    release(w);
    throw;
  }
  return w;
}

void release_predictor(PredictorWorkspace* w) {
  const int n = w->n;
  if (w->lu) ludcmp(n, 0, &w->lu);
  if (w->svd) svdcmp(n, 0, &w->svd);
  release_table(w->index);
  free_dvector(w->w, 1, n);
  free_dmatrix(w->v, 1, n, 1, n);
  free_dmatrix(w->u, 1, n, 1, n);
  release_table(w);
}

// Roots of p r^2 + q r + s; the count, or -(n + 3) when degenerate.
int solve_branch_quadratic(double p, double q, double s, double* roots, int n) {
  if (std::fabs(p) < 1e-16) {
    if (std::fabs(q) >= 1e-16) {
      roots[0] = -s / q;
      return 1;
    }
    return std::fabs(s) < 1e-16 ? -(n + 3) : 0;
  }
  const double f = -q / (2 * p);
  const double m = f * f - s / p;
  if (std::fabs(m) < std::max(2e-16 * f * f, 1e-6)) {
    roots[0] = f;
    return 1;
  }
  if (m >= -1e-6) {
    const double v = std::fabs(f) < 1e-16 ? f - std::sqrt(m) : f + std::copysign(std::sqrt(m), f);
    roots[0] = v;
    roots[1] = std::fabs(v) > 1 ? s / (p * v) : 2 * f - v;
    return 2;
  }
  return 0;
}

// a.H_i.b summed with weights l_i over the n - 1 equations.
double weighted_form(double*** h, int n, const double* l, const double* a, const double* b) {
  double sum = 0;
  for (int i = 1; i < n; ++i) {
    double form = 0;
    for (int j = 1; j <= n; ++j)
      for (int k = 1; k <= n; ++k) form += a[j] * h[i][j][k] * b[k];
    sum += l[i] * form;
  }
  return sum;
}

// The augmented system of the singular-point location.
struct LocateSystem {
  int n;
  RefineJacobian jac;
  RefineHessian hess;
  void* user;
  LocateSingWorkspace* ws;
  double* f;  // 1..n-1
};

void locate_values(const double* z, double* out, void* user) {
  auto* s = static_cast<LocateSystem*>(user);
  const int n = s->n;
  s->jac(z, s->f, s->ws->j, s->user);
  for (int i = 1; i < n; ++i) out[i] = s->f[i];
  double norm = -1;
  for (int k = 1; k <= n; ++k) {
    double g = 0;
    for (int i = 1; i < n; ++i) g += s->ws->j[i][k] * z[n + i];
    out[n - 1 + k] = g;
  }
  for (int i = 1; i < n; ++i) norm += z[n + i] * z[n + i];
  out[2 * n] = norm;
}

void locate_jacobian(const double* z, double* out, double** jout, void* user) {
  auto* s = static_cast<LocateSystem*>(user);
  const int n = s->n;
  s->hess(z, s->f, s->ws->j, s->ws->h, s->user);
  double** j = s->ws->j;
  double*** h = s->ws->h;
  const int vars = 2 * n - 1;
  for (int r = 1; r <= 2 * n; ++r)
    for (int c = 1; c <= vars; ++c) jout[r][c] = 0;
  for (int i = 1; i < n; ++i) {
    out[i] = s->f[i];
    for (int c = 1; c <= n; ++c) jout[i][c] = j[i][c];
  }
  for (int k = 1; k <= n; ++k) {
    double g = 0;
    for (int i = 1; i < n; ++i) {
      g += j[i][k] * z[n + i];
      jout[n - 1 + k][n + i] = j[i][k];
    }
    out[n - 1 + k] = g;
    for (int c = 1; c <= n; ++c) {
      double d = 0;
      for (int i = 1; i < n; ++i) d += h[i][k][c] * z[n + i];
      jout[n - 1 + k][c] = d;
    }
  }
  double norm = -1;
  for (int i = 1; i < n; ++i) {
    norm += z[n + i] * z[n + i];
    jout[2 * n][n + i] = 2 * z[n + i];
  }
  out[2 * n] = norm;
}

// The corrector's system: the equations plus c ((y - x).t - h) = 0.
struct CorrectorSystem {
  int n;
  RefineFunction values;
  RefineJacobian jac;
  void* user;
  const double* x;
  const double* t;
  double h;
  double c;
};

double along(const CorrectorSystem* s, const double* y) {
  double d = 0;
  for (int i = 1; i <= s->n; ++i) d += (y[i] - s->x[i]) * s->t[i];
  return s->c * (d - s->h);
}

void corrector_values(const double* y, double* f, void* user) {
  auto* s = static_cast<CorrectorSystem*>(user);
  s->values(y, f, s->user);
  f[s->n] = along(s, y);
}

void corrector_jacobian(const double* y, double* f, double** j, void* user) {
  auto* s = static_cast<CorrectorSystem*>(user);
  s->jac(y, f, j, s->user);
  f[s->n] = along(s, y);
  for (int i = 1; i <= s->n; ++i) j[s->n][i] = s->c * s->t[i];
}

// The bounded least-squares search under way.
struct DistminSystem {
  int n;
  int m;
  RefineFunction values;
  RefineJacobian jac;
  const RefineBound* bounds;
  double box;
  void* user;
  DistminWorkspace* ws;
};

const DistminSystem& distmin_system() { return *static_cast<const DistminSystem*>(kernel_context().distmin_solve); }

bool outside_box(const DistminSystem& s, const double* x) {
  if (!s.bounds) return false;
  for (int i = 1; i <= s.n; ++i) {
    const double width = s.bounds[i].high - s.bounds[i].low;
    const double mid = (s.bounds[i].high + s.bounds[i].low) / 2;
    if (std::fabs(x[i] - mid) > width * s.box) return true;
  }
  return false;
}

double distmin_value(double* x) {
  const DistminSystem& s = distmin_system();
  if (outside_box(s, x)) return -1;
  s.values(x, s.ws->f, s.user);
  double sum = 1;
  for (int i = 1; i <= s.m; ++i) sum += s.ws->f[i] * s.ws->f[i];
  return sum;
}

double distmin_gradient(double* x, double* g) {
  const DistminSystem& s = distmin_system();
  if (outside_box(s, x)) {
    for (int i = 1; i <= s.n; ++i) g[i] = 0;
    return -1;
  }
  s.jac(x, s.ws->f, s.ws->j, s.user);
  double sum = 1;
  for (int i = 1; i <= s.m; ++i) sum += s.ws->f[i] * s.ws->f[i];
  for (int k = 1; k <= s.n; ++k) {
    double d = 0;
    for (int i = 1; i <= s.m; ++i) d += s.ws->j[i][k] * s.ws->f[i];
    g[k] = 2 * d;
  }
  return sum;
}

}  // namespace

int predictor(int n, int flag, PredictorWorkspace** ws) {
  if (!flag) {
    if (*ws) release_predictor(*ws);
    *ws = nullptr;
    return 0;
  }
  if (*ws) {
    if ((*ws)->n != n) numerical_error("Incompatible dimensions in predictor");
    svdcmp(n, 1, &(*ws)->svd);
    ludcmp(n, 1, &(*ws)->lu);
    return n;
  }
  if (n < 2) numerical_error("Incompatible dimensions in predictor");
  *ws = make_workspace<PredictorWorkspace>(
      [n](PredictorWorkspace* w) {
        w->n = n;
        w->u = dmatrix(1, n, 1, n);
        w->v = dmatrix(1, n, 1, n);
        w->w = dvector(1, n);
        w->index = numeric_table<int>(static_cast<std::size_t>(n) + 1);
        svdcmp(n, 1, &w->svd);
        ludcmp(n, 1, &w->lu);
      },
      release_predictor);
  return n;
}

int predictor_tangent(int n, double* const* j, double tolerance, double* t, double* second,
                      PredictorWorkspace* ws) {
  if (!ws || ws->n != n) numerical_error("Incompatible dimensions in predictor");
  double** u = ws->u;
  double** v = ws->v;
  double* w = ws->w;
  if (n == 2) {
    const double a = j[1][1], b = j[1][2], r = std::hypot(a, b);
    w[1] = r;
    w[2] = 0;
    u[1][1] = u[2][2] = 1;
    u[1][2] = u[2][1] = 0;
    if (r == 0) {
      v[1][1] = v[2][2] = 1;
      v[1][2] = v[2][1] = 0;
    } else {
      v[1][1] = a / r;
      v[1][2] = -b / r;
      v[2][1] = b / r;
      v[2][2] = a / r;
    }
  } else {
    for (int i = 1; i <= n; ++i)
      for (int k = 1; k <= n; ++k) u[i][k] = i < n ? j[i][k] : 0.0;
    SVDCMP(u, n, n, w, v, ws->svd);
  }
  if (tolerance <= 0) tolerance = 1e-6;
  double largest = 0, smallest = HUGE_VAL, next = HUGE_VAL;
  int smallest_at = n;
  for (int k = 1; k <= n; ++k) {
    largest = std::max(largest, w[k]);
    if (w[k] < smallest) {
      next = smallest;
      smallest = w[k];
      smallest_at = k;
    } else {
      next = std::min(next, w[k]);
    }
  }
  ws->largest = largest;
  if (second) *second = next;
  const double tol = std::max(tolerance, 1e-14 * largest);
  ws->k1 = ws->k2 = 0;
  int small = 0;
  for (int k = n; k >= 1; --k) {
    if (!(w[k] < tol)) continue;
    ++small;
    if (small == 1) {
      ws->k1 = k;
    } else if (small == 2) {
      ws->k2 = k;
      if (std::fabs(u[n][ws->k2]) < std::fabs(u[n][ws->k1])) std::swap(ws->k1, ws->k2);
    } else {
      ws->k1 = -(n + 1);
    }
  }
  if (small == 0) {
    small = 1;
    ws->k1 = smallest_at;
  }
  if (small > 2) {
    ws->state = 3;
    return -1;
  }
  if (small == 1) {
    for (int i = 1; i <= n; ++i) t[i] = v[i][ws->k1];
    ws->state = 1;
    return 0;
  }
  for (int i = 1; i < n; ++i) t[i] = u[i][ws->k1];
  t[n] = 0;
  ws->state = 2;
  return 1;
}

int orient_tangent(int n, const double* reference, double* t, double x) {
  if (!reference) return 1;
  const double limit = x <= 0 ? 0.95 : (x > 1 ? 0.0 : 1 - x);
  double d = 0;
  for (int i = 1; i <= n; ++i) d += reference[i] * t[i];
  if (d >= limit) return 1;
  if (d <= -limit) {
    for (int i = 1; i <= n; ++i) t[i] = -t[i];
    return -1;
  }
  return 0;
}

int reg_stepzize(double*** h, const ChordRecord* chord, double* w, double* step, PredictorWorkspace* ws) {
  if (!ws || ws->state != 1 || ws->k1 <= 0)
    numerical_error("Internal error (reg_stepzize) - previous 'predictor' incompatible");
  const int n = ws->n;
  const DVectorOwner r(1, n);
  for (int i = 1; i < n; ++i) {
    double sum = 0;
    for (int j = 1; j <= n; ++j)
      for (int k = 1; k <= n; ++k) sum += h[i][j][k] * ws->v[j][ws->k1] * ws->v[k][ws->k1];
    r[i] = -sum;
  }
  r[n] = 0;
  ws->w[ws->k1] = 0;
  svd_back_substitute(ws->u, ws->w, ws->v, n, n, r.get(), w, ws->svd);
  double norm = 0;
  for (int i = 1; i <= n; ++i) norm += w[i] * w[i];
  norm = std::sqrt(norm);
  if (norm < 1e-16) {
    *step = kStepHuge;
    return 1;
  }
  double c = 2 * chord->h / norm;
  if (chord->s != 0 && ws->largest > 0) c *= chord->s / ws->largest;
  *step = std::sqrt(c);
  return 1;
}

int sder1_prd(double*** h, double* t1, double* t2, PredictorWorkspace* ws) {
  if (!ws || ws->state != 2 || ws->k1 <= 0 || ws->k2 <= 0)
    numerical_error("Internal error (sder1_prd) - previous 'predictor' incompatible");
  const int n = ws->n;
  const DVectorOwner l(1, n), a(1, n), b(1, n);
  for (int i = 1; i <= n; ++i) {
    l[i] = ws->u[i][ws->k1];
    a[i] = ws->v[i][ws->k1];
    b[i] = ws->v[i][ws->k2];
  }
  const double A = weighted_form(h, n, l.get(), a.get(), a.get());
  const double B = weighted_form(h, n, l.get(), b.get(), b.get());
  const double C = weighted_form(h, n, l.get(), a.get(), b.get());
  double roots[2] = {0, 0};
  double* out[2] = {t1, t2};
  if (std::fabs(B) < std::fabs(A) && std::fabs(A) >= 1e-16 * std::fabs(C)) {
    const int k = solve_branch_quadratic(A, 2 * C, B, roots, n);
    for (int m = 0; m < k; ++m) {
      const double s = std::sqrt(1 + roots[m] * roots[m]);
      for (int i = 1; i <= n; ++i) out[m][i] = (roots[m] * a[i] + b[i]) / s;
    }
    return k;
  }
  if (std::fabs(B) >= std::fabs(A) && std::fabs(B) >= 1e-16 * std::fabs(C)) {
    const int k = solve_branch_quadratic(B, 2 * C, A, roots, n);
    for (int m = 0; m < k; ++m) {
      const double s = std::sqrt(1 + roots[m] * roots[m]);
      for (int i = 1; i <= n; ++i) out[m][i] = (a[i] + roots[m] * b[i]) / s;
    }
    return k;
  }
  for (int i = 1; i <= n; ++i) {
    t1[i] = a[i];
    t2[i] = b[i];
  }
  return 2;
}

int nullspace(double tolerance, double** basis, PredictorWorkspace* ws) {
  if (!ws || ws->state == 0) numerical_error("Internal error (nullspace) - previous 'predictor' incompatible");
  const double tol = std::max(tolerance, 1e-14 * ws->largest);
  int k = 0;
  for (int c = 1; c <= ws->n; ++c) {
    if (!(ws->w[c] < tol)) continue;
    ++k;
    for (int i = 1; i <= ws->n; ++i) basis[k][i] = ws->v[i][c];
  }
  return k;
}

int locate_sing(int n, int flag, LocateSingWorkspace** ws) {
  auto release = [](LocateSingWorkspace* w) {
    const int m = w->n;
    if (w->predictor) predictor(m, 0, &w->predictor);
    if (w->refine) refine_sol(2 * m - 1, 2 * m, 0, &w->refine);
    release_table(w->bounds);
    free_dtensor(w->h, 3, 1, m - 1, 1, m);
    free_dmatrix(w->j, 1, m - 1, 1, m);
    free_dvector(w->z, 1, 2 * m - 1);
    release_table(w);
  };
  if (!flag) {
    if (*ws) release(*ws);
    *ws = nullptr;
    return 0;
  }
  if (*ws) {
    if ((*ws)->n != n) numerical_error("Incompatible dimensions in locate_sing");
    return n;
  }
  if (n < 2) numerical_error("Incompatible dimensions in locate_sing");
  *ws = make_workspace<LocateSingWorkspace>(
      [n](LocateSingWorkspace* w) {
        w->n = n;
        w->z = dvector(1, 2 * n - 1);
        w->j = dmatrix(1, n - 1, 1, n);
        w->h = static_cast<double***>(dtensor(3, 1, n - 1, 1, n));
        w->bounds = numeric_table<RefineBound>(2 * static_cast<std::size_t>(n));
        refine_sol(2 * n - 1, 2 * n, 1, &w->refine);
        predictor(n, 1, &w->predictor);
      },
      release);
  return n;
}

int solve_locate_sing(int n, const double* x, const double* l, RefineJacobian jac, RefineHessian hess,
                      const RefineBound* bounds, double ftol, double sv_tol, const LocateOptions* options,
                      double* root, double* residual, LocateSingWorkspace* ws) {
  if (!ws || ws->n != n) numerical_error("Incompatible dimensions in locate_sing");
  const DVectorOwner f(1, n), t(1, n);
  double* z = ws->z;
  for (int i = 1; i <= n; ++i) z[i] = x[i];
  if (l) {
    for (int i = 1; i < n; ++i) z[n + i] = l[i];
  } else {
    jac(x, f.get(), ws->j, options ? options->user : nullptr);
    double second = 0;
    int r = predictor_tangent(n, ws->j, sv_tol, t.get(), &second, ws->predictor);
    if (r == 0 && second < 0.2) r = predictor_tangent(n, ws->j, second + 1e-16, t.get(), &second, ws->predictor);
    for (int i = 1; i < n; ++i) z[n + i] = r == 0 ? (i == 1 ? 1.0 : 0.0) : t[i];
  }
  RefineBound* b = ws->bounds;
  for (int i = 1; i <= n; ++i) b[i] = bounds ? bounds[i] : RefineBound{-HUGE_VAL, HUGE_VAL, HUGE_VAL};
  for (int i = 1; i < n; ++i) b[n + i] = RefineBound{-1, 1, sv_tol};
  LocateSystem system{n, jac, hess, options ? options->user : nullptr, ws, f.get()};
  RefineControl control;
  control.max_iterations = options ? options->max_iterations : 100;
  control.det_floor = 0;
  control.user = &system;
  const DVectorOwner zout(1, 2 * n - 1);
  const int result = solve_refine(2 * n - 1, 2 * n, z, locate_values, locate_jacobian, b, ftol, sv_tol, &control,
                                  zout.get(), residual, &ws->refine);
  for (int i = 1; i <= n; ++i) root[i] = zout[i];
  return result;
}

int corrector(int n, int flag, CorrectorWorkspace** ws) {
  auto release = [](CorrectorWorkspace* w) {
    if (w->refine) refine_sol(w->n, w->n, 0, &w->refine);
    free_dvector(w->y, 1, w->n);
    release_table(w);
  };
  if (!flag) {
    if (*ws) release(*ws);
    *ws = nullptr;
    return 0;
  }
  if (*ws) {
    if ((*ws)->n != n) numerical_error("Incompatible dimensions in corrector");
    (*ws)->remembered = 0;
    return n;
  }
  if (n < 1) numerical_error("Incompatible dimensions in corrector");
  *ws = make_workspace<CorrectorWorkspace>(
      [n](CorrectorWorkspace* w) {
        w->n = n;
        w->y = dvector(1, n);
        refine_sol(n, n, 1, &w->refine);
      },
      release);
  return n;
}

int solve_corrector(int n, const double* x, const double* t, const double* w, double h, double c,
                    RefineFunction values, RefineJacobian jac, const RefineBound* bounds, double ftol,
                    double sv_tol, CorrectorOptions* options, double* xout, double* residual,
                    CorrectorWorkspace* ws) {
  if (!ws || ws->n != n) numerical_error("Incompatible dimensions in corrector");
  const double sign = h >= 0 ? 1.0 : -1.0;
  const double remembered = ws->remembered;
  if (remembered > 0 && (std::fabs(h) > remembered || h == 0)) h = sign * remembered;
  if (remembered == 0 && h == 0) h = 0.01;
  if (c <= 0) c = 1;
  CorrectorOptions defaults;
  const CorrectorOptions& o = options ? *options : defaults;
  CorrectorSystem system{n, values, jac, o.user, x, t, h, c};
  RefineControl control;
  int result = 0;
  for (;;) {
    system.h = h;
    for (int i = 1; i <= n; ++i) ws->y[i] = x[i] + h * t[i] + (w ? h * h / 2 * w[i] : 0.0);
    control = RefineControl{};
    control.max_iterations = o.max_iterations;
    control.det_floor = o.det_floor;
    control.contraction_limit = o.contraction_limit;
    control.user = &system;
    result = solve_refine(n, n, ws->y, corrector_values, corrector_jacobian, bounds, ftol, sv_tol, &control, xout,
                          residual, &ws->refine);
    if (result != -32 || !(std::fabs(h / 2) > 1e-16)) break;
    h /= 2;
  }
  const double next = control.contraction_ratio < o.fast_ratio ? 2 * h : h;
  if (options) {
    options->used_step = h;
    options->next_step = next;
  }
  ws->remembered = result < 0 ? 0.0 : std::fabs(next);
  return result;
}

int distmin(int n, int m, int flag, DistminWorkspace** ws) {
  auto release = [](DistminWorkspace* w) {
    if (w->frprmn) frprmn(w->n, 0, &w->frprmn);
    free_dmatrix(w->j, 1, w->m, 1, w->n);
    free_dvector(w->f, 1, w->m);
    release_table(w);
  };
  if (!flag) {
    if (*ws) release(*ws);
    *ws = nullptr;
    return 0;
  }
  if (*ws) {
    if ((*ws)->n != n || (*ws)->m < m) numerical_error("Incompatible dimensions in distmin");
    frprmn(n, 1, &(*ws)->frprmn);
    return n;
  }
  if (n < 1 || m < 1) numerical_error("Incompatible dimensions in distmin");
  *ws = make_workspace<DistminWorkspace>(
      [n, m](DistminWorkspace* w) {
        w->n = n;
        w->m = m;
        w->f = dvector(1, m);
        w->j = dmatrix(1, m, 1, n);
        frprmn(n, 1, &w->frprmn);
      },
      release);
  return n;
}

int solve_distmin(int n, int m, const double* x0, RefineFunction values, RefineJacobian jac,
                  const RefineBound* bounds, double tolerance, const DistminOptions* options, double* xout,
                  double* residual, DistminWorkspace* ws) {
  if (!ws || ws->n != n || ws->m < m) numerical_error("Incompatible dimensions in distmin");
  double box = options ? options->box_factor : 10.0;
  if (box < 0.5) box = 10;
  int limit = options ? options->max_iterations : 200;
  if (limit <= 1) limit = 200;
  const DistminSystem system{n, m, values, jac, bounds, box, options ? options->user : nullptr, ws};
  KernelContext& k = kernel_context();
  const void* previous = k.distmin_solve;
  k.distmin_solve = &system;
  if (xout != x0)
    for (int i = 1; i <= n; ++i) xout[i] = x0[i];
  double minimum = 0;
  int count = 0;
  try {
    count = FRPRMN(xout, n, tolerance, limit, &minimum, distmin_value, distmin_gradient, ws->frprmn);
  } catch (...) {
    k.distmin_solve = previous;
    throw;
  }
  k.distmin_solve = previous;
  int flags = 0;
  if (bounds)
    for (int i = 1; i <= n; ++i)
      if (xout[i] < bounds[i].low - bounds[i].tol || xout[i] > bounds[i].high + bounds[i].tol) flags |= 4;
  if (count < 0) flags |= 8;
  double r = minimum - 1;
  int result = flags ? -flags : count;
  if (r > tolerance) {
    result = -(flags | 1);
  } else if (r < 0) {
    r = 100 * tolerance;
    result = -(flags | 0x40);
  }
  if (residual) *residual = r;
  return result;
}
