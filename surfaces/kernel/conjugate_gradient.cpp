#include "surfaces/kernel/conjugate_gradient.h"

#include <cmath>

#include "surfaces/kernel/numeric_arrays.h"

int frprmn(int n, int flag, FrprmnWorkspace** ws) {
  KernelContext& k = kernel_context();
  if (flag == 0) {
    if (FrprmnWorkspace* w = *ws) {
      if (k.frprmn_current == w) k.frprmn_current = nullptr;
      linmin(w->n, 0, &w->line);
      free_numeric_record(w, w->n, {&w->xi, &w->h, &w->g});
      *ws = nullptr;
    }
    return 0;
  }
  if (!*ws) {
    if (n < 0) numerical_error("Incompatible dimensions in frprmn");
    auto* w = static_cast<FrprmnWorkspace*>(numeric_record(sizeof(FrprmnWorkspace)));
    w->n = n;
    fill_numeric_record(w, n, {&w->g, &w->h, &w->xi});
    *ws = w;
    try {
      linmin(n, 1, &w->line);
    } catch (...) {
      frprmn(n, 0, ws);
      throw;
    }
  } else if ((*ws)->n != n) {
    numerical_error("Incompatible dimensions in frprmn");
  } else {
    linmin(n, 1, &(*ws)->line);
  }
  k.frprmn_current = *ws;
  return n;
}

int FRPRMN(double* p, int n, double ftol, int itmax, double* fret, KernelFunction f, KernelFunctionGradient fdf,
           FrprmnWorkspace* ws) {
  if (!ws || ws->n != n) numerical_error("Incompatible dimensions in frprmn");
  kernel_context().frprmn_current = ws;
  kernel_context().line_current = ws->line;
  double *g = ws->g, *h = ws->h, *xi = ws->xi;
  double fp = fdf(p, xi);
  for (int j = 1; j <= n; ++j) {
    g[j] = -xi[j];
    xi[j] = h[j] = g[j];
  }
  if (itmax <= 0) itmax = 200;
  for (int its = 1; its <= itmax; ++its) {
    DLINMIN(p, xi, n, fret, f, fdf, ws->line);
    if (2 * std::fabs(*fret - fp) <= ftol * (std::fabs(*fret) + std::fabs(fp) + 1e-10)) return its;
    fp = fdf(p, xi);
    double gg = 0, dgg = 0;
    for (int j = 1; j <= n; ++j) {
      gg += g[j] * g[j];
      dgg += (xi[j] + g[j]) * xi[j];
    }
    if (gg == 0) return its;
    const double gam = dgg / gg;
    for (int j = 1; j <= n; ++j) {
      g[j] = -xi[j];
      xi[j] = h[j] = g[j] + gam * h[j];
    }
  }
  return -1;
}
