#include "surfaces/kernel/line_minimise.h"

#include <cmath>
#include <utility>

#include "surfaces/kernel/numeric_arrays.h"

namespace {

constexpr double kGold = 1.618034;
constexpr double kGrowLimit = 100;
constexpr double kTiny = 1e-20;
constexpr int kMaxIterations = 200;
constexpr double kZeps = 1e-12;
constexpr double kGoldenFraction = 0.381966;
constexpr double kLineTolerance = 2e-8;

double sign_of(double a, double b) { return b >= 0 ? std::fabs(a) : -std::fabs(a); }

LineWorkspace* use_workspace(LineWorkspace* ws, int n) {
  if (!ws || ws->n < n) numerical_error("Incompatible dimensions in linmin(d)");
  kernel_context().line_current = ws;
  return ws;
}

// Sets the line through p along xi scaled to unit largest component; returns the scale.
double set_line(LineWorkspace* ws, const double* p, const double* xi, int n) {
  double scale = 0;
  for (int j = 1; j <= n; ++j) scale = std::fmax(scale, std::fabs(xi[j]));
  if (scale == 0) scale = 1;
  for (int j = 1; j <= n; ++j) {
    ws->base[j] = p[j];
    ws->direction[j] = xi[j] / scale;
  }
  return scale;
}

void move_to(double* p, double* xi, int n, double xmin) {
  for (int j = 1; j <= n; ++j) {
    xi[j] *= xmin;
    p[j] += xi[j];
  }
}

// An abscissa with its value and derivative.
struct Probe {
  double x, f, d;
};

// Moves the bracket [a, b] and the three best points x, w, v after probing u.
void keep_probe(const Probe& u, Probe& x, Probe& w, Probe& v, double& a, double& b) {
  if (u.f <= x.f) {
    if (u.x >= x.x)
      a = x.x;
    else
      b = x.x;
    v = w;
    w = x;
    x = u;
    return;
  }
  if (u.x < x.x)
    a = u.x;
  else
    b = u.x;
  if (u.f <= w.f || w.x == x.x) {
    v = w;
    w = u;
  } else if (u.f <= v.f || v.x == x.x || v.x == w.x) {
    v = u;
  }
}

// The stop test of both Brent forms; sets the midpoint and the tolerances.
bool bracket_closed(double a, double b, double x, double tol, double* xm, double* tol1, double* tol2) {
  *xm = 0.5 * (a + b);
  *tol1 = tol * std::fabs(x) + kZeps;
  *tol2 = 2 * *tol1;
  return std::fabs(x - *xm) <= *tol2 - 0.5 * (b - a);
}

}  // namespace

int linmin(int n, int flag, LineWorkspace** ws) {
  KernelContext& k = kernel_context();
  if (flag == 0) {
    if (LineWorkspace* w = *ws) {
      if (k.line_current == w) k.line_current = nullptr;
      free_numeric_record(w, w->n, {&w->gradient, &w->point, &w->direction, &w->base});
      *ws = nullptr;
    }
    return 0;
  }
  if (!*ws) {
    if (n < 0) numerical_error("Incompatible dimensions in linmin(d)");
    auto* w = static_cast<LineWorkspace*>(numeric_record(sizeof(LineWorkspace)));
    w->n = n;
    fill_numeric_record(w, n, {&w->base, &w->direction, &w->point, &w->gradient});
    *ws = w;
  } else if ((*ws)->n < n) {
    numerical_error("Incompatible dimensions in linmin(d)");
  }
  k.line_current = *ws;
  return (*ws)->n;
}

double line_function(double x) {
  const KernelContext& k = kernel_context();
  LineWorkspace* ws = k.line_current;
  const int n = k.line_n;
  for (int j = 1; j <= n; ++j) ws->point[j] = ws->base[j] + x * ws->direction[j];
  return k.line_f(ws->point);
}

double line_derivative(double x, double* derivative) {
  const KernelContext& k = kernel_context();
  LineWorkspace* ws = k.line_current;
  const int n = k.line_n;
  for (int j = 1; j <= n; ++j) ws->point[j] = ws->base[j] + x * ws->direction[j];
  const double value = k.line_fdf(ws->point, ws->gradient);
  double dg = 0;
  for (int j = 1; j <= k.line_n; ++j) dg += ws->gradient[j] * ws->direction[j];
  *derivative = dg;
  return value;
}

void LINMIN(double* p, double* xi, int n, double* fret, KernelFunction f, LineWorkspace* ws) {
  ws = use_workspace(ws, n);
  kernel_context().line_n = n;
  kernel_context().line_f = f;
  const double scale = set_line(ws, p, xi, n);
  double a = 0, b = 0.5 * scale, c = 0, fa = 0, fb = 0, fc = 0, xmin = 0;
  bracket_minimum(&a, &b, &c, &fa, &fb, &fc, line_function);
  *fret = BRENT(a, b, c, line_function, kLineTolerance, &xmin);
  move_to(p, xi, n, xmin / scale);
}

void DLINMIN(double* p, double* xi, int n, double* fret, KernelFunction f, KernelFunctionGradient fdf,
             LineWorkspace* ws) {
  ws = use_workspace(ws, n);
  kernel_context().line_n = n;
  kernel_context().line_f = f;
  kernel_context().line_fdf = fdf;
  const double scale = set_line(ws, p, xi, n);
  double a = 0, b = 0.5, c = 1, fa = 0, fb = 0, fc = 0, xmin = 0;
  bracket_minimum(&a, &b, &c, &fa, &fb, &fc, line_function);
  *fret = DBRENT(a, b, c, line_derivative, kLineTolerance, &xmin);
  move_to(p, xi, n, xmin / scale);
}

void bracket_minimum(double* a, double* b, double* c, double* fa, double* fb, double* fc, LineFunction g) {
  *fa = g(*a);
  *fb = g(*b);
  if (*fb > *fa) {
    std::swap(*a, *b);
    std::swap(*fa, *fb);
  }
  *c = *b + kGold * (*b - *a);
  *fc = g(*c);
  while (*fb > *fc) {
    const double r = (*b - *a) * (*fb - *fc);
    const double q = (*b - *c) * (*fb - *fa);
    double u = *b - ((*b - *c) * q - (*b - *a) * r) / (2 * sign_of(std::fmax(std::fabs(q - r), kTiny), q - r));
    const double ulim = *b + kGrowLimit * (*c - *b);
    double fu = 0;
    if ((*b - u) * (u - *c) > 0) {
      fu = g(u);
      if (fu < *fc) {
        *a = *b;
        *b = u;
        *fa = *fb;
        *fb = fu;
        return;
      }
      if (fu > *fb) {
        *c = u;
        *fc = fu;
        return;
      }
      u = *c + kGold * (*c - *b);
      fu = g(u);
    } else if ((*c - u) * (u - ulim) > 0) {
      fu = g(u);
      if (fu < *fc) {
        *b = *c;
        *c = u;
        u = *c + kGold * (*c - *b);
        *fb = *fc;
        *fc = fu;
        fu = g(u);
      }
    } else if ((u - ulim) * (ulim - *c) >= 0) {
      u = ulim;
      fu = g(u);
    } else {
      u = *c + kGold * (*c - *b);
      fu = g(u);
    }
    *a = *b;
    *b = *c;
    *c = u;
    *fa = *fb;
    *fb = *fc;
    *fc = fu;
  }
}

double BRENT(double ax, double bx, double cx, LineFunction g, double tol, double* xmin) {
  double a = std::fmin(ax, cx), b = std::fmax(ax, cx);
  Probe x{bx, g(bx), 0};
  Probe w = x, v = x;
  double d = 0, e = 0;
  for (int iter = 1; iter <= kMaxIterations; ++iter) {
    double xm, tol1, tol2;
    if (bracket_closed(a, b, x.x, tol, &xm, &tol1, &tol2)) {
      *xmin = x.x;
      return x.f;
    }
    bool golden = true;
    if (std::fabs(e) > tol1) {
      const double r = (x.x - w.x) * (x.f - v.f);
      double q = (x.x - v.x) * (x.f - w.f);
      double p = (x.x - v.x) * q - (x.x - w.x) * r;
      q = 2 * (q - r);
      if (q > 0) p = -p;
      q = std::fabs(q);
      const double etemp = e;
      e = d;
      if (!(std::fabs(p) >= std::fabs(0.5 * q * etemp) || p <= q * (a - x.x) || p >= q * (b - x.x))) {
        golden = false;
        d = p / q;
        const double u = x.x + d;
        if (u - a < tol2 || b - u < tol2) d = sign_of(tol1, xm - x.x);
      }
    }
    if (golden) {
      e = x.x >= xm ? a - x.x : b - x.x;
      d = kGoldenFraction * e;
    }
    const double u = std::fabs(d) >= tol1 ? x.x + d : x.x + sign_of(tol1, d);
    keep_probe(Probe{u, g(u), 0}, x, w, v, a, b);
  }
  numerical_error("Too many iterations in BRENT");
}

double DBRENT(double ax, double bx, double cx, LineFunctionDerivative gd, double tol, double* xmin) {
  double a = std::fmin(ax, cx), b = std::fmax(ax, cx);
  Probe x{bx, 0, 0};
  x.f = gd(bx, &x.d);
  Probe w = x, v = x;
  double d = 0, e = 0;
  for (int iter = 1; iter <= kMaxIterations; ++iter) {
    double xm, tol1, tol2;
    if (bracket_closed(a, b, x.x, tol, &xm, &tol1, &tol2)) {
      *xmin = x.x;
      return x.f;
    }
    bool bisect = true;
    if (std::fabs(e) > tol1) {
      double d1 = 2 * (b - a), d2 = d1;
      if (w.d != x.d) d1 = (w.x - x.x) * x.d / (x.d - w.d);
      if (v.d != x.d) d2 = (v.x - x.x) * x.d / (x.d - v.d);
      const double u1 = x.x + d1, u2 = x.x + d2;
      const bool ok1 = (a - u1) * (u1 - b) > 0 && x.d * d1 <= 0;
      const bool ok2 = (a - u2) * (u2 - b) > 0 && x.d * d2 <= 0;
      const double olde = e;
      e = d;
      if (ok1 || ok2) {
        if (ok1 && ok2)
          d = std::fabs(d1) < std::fabs(d2) ? d1 : d2;
        else
          d = ok1 ? d1 : d2;
        if (std::fabs(d) <= std::fabs(0.5 * olde)) {
          bisect = false;
          const double u = x.x + d;
          if (u - a < tol2 || b - u < tol2) d = sign_of(tol1, xm - x.x);
        }
      }
    }
    if (bisect) {
      e = x.d >= 0 ? a - x.x : b - x.x;
      d = 0.5 * e;
    }
    Probe u{std::fabs(d) >= tol1 ? x.x + d : x.x + sign_of(tol1, d), 0, 0};
    u.f = gd(u.x, &u.d);
    if (std::fabs(d) < tol1 && u.f > x.f) {
      *xmin = x.x;
      return x.f;
    }
    keep_probe(u, x, w, v, a, b);
  }
  numerical_error("Too many iterations in DBRENT");
}
