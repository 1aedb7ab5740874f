// Small marching problems for the engine's tests: n variables, n - 1
// equations given by one evaluation routine, a box and per-variable flags.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_problem.h"

namespace march_test {

// F[1..n-1] and, when asked, J and H at x.
using Evaluate = void (*)(int n, const double* x, double* f, double** j, double*** h);

struct Problem {
  int n = 2;
  Evaluate evaluate = nullptr;
  double low[10] = {};
  double high[10] = {};
  int flags[10] = {};
  std::vector<double> breaks[10];  // interior patch breakpoints of a variable
  int patch[10] = {};
  std::vector<int> errors;
  int fills = 0;
  int finishes = 0;
};

inline void values(const double* x, double* f, void* user) {
  auto* p = static_cast<Problem*>(user);
  p->evaluate(p->n, x, f, nullptr, nullptr);
}

inline void jacobian(const double* x, double* f, double** j, void* user) {
  auto* p = static_cast<Problem*>(user);
  p->evaluate(p->n, x, f, j, nullptr);
}

inline void hessian(const double* x, double* f, double** j, double*** h, void* user) {
  auto* p = static_cast<Problem*>(user);
  p->evaluate(p->n, x, f, j, h);
}

inline void prepare(void* user) {
  auto* p = static_cast<Problem*>(user);
  MarchEngine& e = march_engine();
  for (int i = 0; i < p->n; ++i) {
    e.march_bounds[i] = RefineBound{p->low[i], p->high[i], 0.1 * e.m_peps};
    e.march_var_flags[i] = p->flags[i];
  }
}

inline void finish(MarchCurve*, void* user) { ++static_cast<Problem*>(user)->finishes; }

inline void report(int code, void* user) { static_cast<Problem*>(user)->errors.push_back(code); }

inline int same_point(const double* x, const double* y, void* user) {
  auto* p = static_cast<Problem*>(user);
  double d = 0;
  for (int i = 1; i <= p->n; ++i) d += (x[i] - y[i]) * (x[i] - y[i]);
  return d < 0.005 * march_engine().m_peps;
}

inline void fill(MarchPosition*, const MarchPosition*, void* user) { ++static_cast<Problem*>(user)->fills; }

// Patch intervals between the range ends and the variable's breakpoints.
inline void switch_border(int i, double value, int direction, void* user) {
  auto* p = static_cast<Problem*>(user);
  std::vector<double> q{p->low[i]};
  q.insert(q.end(), p->breaks[i].begin(), p->breaks[i].end());
  q.push_back(p->high[i]);
  const int count = static_cast<int>(q.size()) - 1;
  const bool periodic = p->flags[i] & kVarPeriodic;
  int k = p->patch[i];
  if (direction == 0) {
    k = count - 1;
    for (int j = 1; j <= count; ++j)
      if (q[j] > value) {
        k = std::min(j - 1, count - 1);
        break;
      }
  } else if (direction > 0) {
    k = k + 1 >= count ? (periodic ? 0 : count - 1) : k + 1;
  } else {
    k = k - 1 < 0 ? (periodic ? count - 1 : 0) : k - 1;
  }
  p->patch[i] = k;
  march_engine().march_border_low = q[k];
  march_engine().march_border_high = q[k + 1];
}

// Installs the problem with the standard tolerance set and initialises the engine.
inline void install(Problem& p, double max_step = 0.1, double m_eps = 1e-3, double m_peps = 1e-3) {
  MarchEngine& e = march_engine();
  e.march_max_step = max_step;
  march_tol_standard(m_eps, m_peps);
  march_set_auto_peps(1);
  e.march_eval_values = values;
  e.march_eval_jacobian = jacobian;
  e.march_eval_hessian = hessian;
  e.march_prepare = prepare;
  e.march_finish = finish;
  e.march_report_error = report;
  e.march_same_point = same_point;
  e.march_fill_position = fill;
  e.march_start_tangent = nullptr;
  e.march_tolerance_set = march_tol_standard;
  e.march_switch_border = switch_border;
  e.march_user = &p;
  march_init(p.n);
}

// x^2 + y^2 = 1.
inline void circle(int, const double* x, double* f, double** j, double*** h) {
  f[1] = x[1] * x[1] + x[2] * x[2] - 1;
  if (j) {
    j[1][1] = 2 * x[1];
    j[1][2] = 2 * x[2];
  }
  if (h) {
    h[1][1][1] = h[1][2][2] = 2;
    h[1][1][2] = h[1][2][1] = 0;
  }
}

// x + y = 1.
inline void line(int, const double* x, double* f, double** j, double*** h) {
  f[1] = x[1] + x[2] - 1;
  if (j) j[1][1] = j[1][2] = 1;
  if (h) h[1][1][1] = h[1][2][2] = h[1][1][2] = h[1][2][1] = 0;
}

// x^2 - y^2 = 0: two branches crossing at the origin.
inline void cross(int, const double* x, double* f, double** j, double*** h) {
  f[1] = x[1] * x[1] - x[2] * x[2];
  if (j) {
    j[1][1] = 2 * x[1];
    j[1][2] = -2 * x[2];
  }
  if (h) {
    h[1][1][1] = 2;
    h[1][2][2] = -2;
    h[1][1][2] = h[1][2][1] = 0;
  }
}

// Nine variables: x1..x7 = 0 and x8^2 - x9^2 = 0.
inline void cross9(int n, const double* x, double* f, double** j, double*** h) {
  for (int i = 1; i < n; ++i) f[i] = i < n - 1 ? x[i] : x[n - 1] * x[n - 1] - x[n] * x[n];
  if (j)
    for (int i = 1; i < n; ++i)
      for (int k = 1; k <= n; ++k) j[i][k] = 0;
  if (j) {
    for (int i = 1; i < n - 1; ++i) j[i][i] = 1;
    j[n - 1][n - 1] = 2 * x[n - 1];
    j[n - 1][n] = -2 * x[n];
  }
  if (h) {
    for (int i = 1; i < n; ++i)
      for (int a = 1; a <= n; ++a)
        for (int b = 1; b <= n; ++b) h[i][a][b] = 0;
    h[n - 1][n - 1][n - 1] = 2;
    h[n - 1][n][n] = -2;
  }
}

// A termination point with its own arrays.
struct Point {
  explicit Point(std::vector<double> coords) : x(coords.size() + 1), t(coords.size() + 1) {
    for (std::size_t i = 0; i < coords.size(); ++i) x[i + 1] = coords[i];
    tp.x = x.data();
    tp.tangent = t.data();
  }
  std::vector<double> x, t;
  TerminationPoint tp;
};

}  // namespace march_test
