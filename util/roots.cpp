// Polynomial root finder on [0, 1].
#include "util/roots.h"

#include <algorithm>
#include <cfenv>
#include <climits>
#include <cmath>

#include "util/poly.h"
#include "util/vecgeom.h"

namespace {

constexpr double kEps54 = 0x1p-54;
constexpr double kEps53 = 0x1p-53;
constexpr int kBrentSteps = 128;

enum IntervalKind { INTERVAL_MIDPOINT = 0, INTERVAL_ISOLATED = 1, INTERVAL_TOO_SMALL = 2, INTERVAL_NONE = 3 };

// ---- program-wide state of the one running search --------------------------

struct RootFinderState {
  const RealArray* polynomial = nullptr;
  double min_half_width = 0;
  RootCallback on_root = nullptr;
  void* user = nullptr;
  int mode = 0;
  int busy = 0;
};
RootFinderState g_state;

std::size_t count_of(const RealArray* p) { return p && p->data ? p->length : 0; }

void report(double x, UtilTrap* trap) {
  if (!g_state.on_root(g_state.user, x, trap)) util_raise(trap, ROOTS_ABORTED);
}

void root_interval_handler(int kind, double a, double b, UtilTrap* trap) {
  const RealArray* p = g_state.polynomial;
  const double bounds[2] = {a, b};
  double x = 0;
  switch (kind) {
    case INTERVAL_MIDPOINT:
      report(poly_polish_root(p, (a + b) / 2, 0, trap), trap);
      return;
    case INTERVAL_ISOLATED: {
      const int s = poly_end_signs(p, a, b);
      if (s == 0 || s == 2) {
        if (poly_ostrowski(p, s == 0 ? a : b, bounds, 0, 20, &x, trap)) report(x, trap);
        return;
      }
      [[fallthrough]];
    }
    case INTERVAL_TOO_SMALL:
      // Brent's default 32 steps can end before a bracketed root is reached
      // (a root lost); bisection steps alone need at most 64 more.
      if (poly_ostrowski(p, (a + b) / 2, bounds, 0, 0, &x, trap) || poly_brent(p, bounds, 0, kBrentSteps, &x, trap))
        report(x, trap);
      return;
    default:
      return;
  }
}

void poly_isolate_roots(const RealArray* q, double a, double b, UtilTrap* trap) {
  AutoRealArray t, left, right;
  util_cleanup_frame([&] {
    const double w = b - a, m = (a + b) / 2;
    poly_reverse(q, &t, trap);
    poly_shift_argument(&t, 1, &t, trap);
    const int s = poly_sign_changes(&t, trap);
    if (s == 0) return;
    if (s == 1) {
      root_interval_handler(INTERVAL_ISOLATED, a, b, trap);
      return;
    }
    if (w / 2 < g_state.min_half_width) {
      root_interval_handler(INTERVAL_TOO_SMALL, a, b, trap);
      return;
    }
    if (poly_root_test(m, g_state.polynomial)) root_interval_handler(INTERVAL_MIDPOINT, a, b, trap);
    if (!poly_scale_argument_pow2(q, -1, &left, trap) && !poly_scale_argument_pow2_lead(q, -1, &left, trap)) {
      root_interval_handler(INTERVAL_TOO_SMALL, a, b, trap);
      return;
    }
    poly_shift_argument(&left, 1, &right, trap);
    if (poly_max_abs(&right) > 0) poly_normalize_max(&right, &right, trap);
    poly_isolate_roots(&right, m, b, trap);
    poly_isolate_roots(&left, a, m, trap);
  });
}

// True when a floating-point exception or a non-finite value came up.
bool closed_form_failed(const double* roots, int n) {
  if (std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW)) return true;
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(roots[i])) return true;
  return false;
}

// Solves the trimmed polynomial of degree 1 to 4 in closed form; false when
// the iterative path must take over. Floating-point exceptions stay masked;
// the flags are read afterwards and the caller's flags restored.
bool solve_closed_form(const RealArray* p, std::size_t d, double roots[4], int* count, UtilTrap* trap) {
  struct FlagGuard {
    std::fexcept_t saved;
    FlagGuard() {
      std::fegetexceptflag(&saved, FE_ALL_EXCEPT);
      std::feclearexcept(FE_ALL_EXCEPT);
    }
    ~FlagGuard() { std::fesetexceptflag(&saved, FE_ALL_EXCEPT); }
  } guard;
  AutoRealArray work;
  poly_copy(p, &work, trap);
  *count = 0;
  switch (d) {
    case 1:
      roots[0] = -work.data[0] / work.data[1];
      *count = 1;
      break;
    case 2:
      quadratic_roots(count, &work, &roots[0], &roots[1]);
      break;
    case 3:
      cubic_roots(&work, &roots[0], count, &roots[1], &roots[2]);
      break;
    default:
      quartic_roots(&work, roots, count, trap);
      break;
  }
  return !closed_form_failed(roots, *count);
}

struct BusyGuard {
  BusyGuard() { g_state.busy = 1; }
  ~BusyGuard() {
    g_state.busy = 0;
    g_state.polynomial = nullptr;
    g_state.on_root = nullptr;
    g_state.user = nullptr;
  }
};

}  // namespace

void reset_root_finder() { g_state = RootFinderState{}; }

int poly_roots_unit_interval(const RealArray* p, int mode, RootCallback on_root, void* user, int* result,
                             UtilTrap* trap) {
  if (g_state.busy) util_raise(trap, ROOTS_NESTED_CALL);
  const std::size_t n = count_of(p);
  if (n == 0 || !on_root) util_raise(trap, ROOTS_BAD_COEFFICIENTS);
  BusyGuard guard;
  g_state.mode = mode;
  g_state.on_root = on_root;
  g_state.user = user;
  AutoRealArray q;
  uint32_t code = UTIL_CODE_FRAME_EXIT;
  try {
    util_cleanup_frame([&] {
      std::size_t first = 0;
      while (first < n && p->data[first] == 0) ++first;
      std::size_t last = n - 1;
      while (last > 0 && p->data[last] == 0) --last;
      if (first > 0) on_root(user, 0.0, trap);
      if (first >= n || last < first) return;
      const std::size_t d = last - first;
      if (d == 0) return;
      if (!real_array_set_length(&q, d + 1)) util_raise(trap, ROOTS_NO_MEMORY);
      for (std::size_t i = 0; i <= d; ++i) q.data[i] = p->data[first + i];
      g_state.polynomial = &q;
      if (d <= 4) {
        double roots[4];
        int count = 0;
        if (solve_closed_form(&q, d, roots, &count, trap)) {
          for (int i = count; i-- > 0;)
            if (!on_root(user, poly_polish_root(&q, roots[i], 3, trap), trap)) return;
          return;
        }
      }
      g_state.min_half_width = std::clamp(1.0 / (2.0 * static_cast<double>(d)), 1.25e-17, 0.00125);
      poly_isolate_roots(&q, 0, 1, trap);
    });
  } catch (const UtilError& e) {
    code = e.code();
  }
  const bool quiet = code == UTIL_CODE_FRAME_EXIT || (code & 0x18) != 0 || code == ROOTS_ABORTED ||
                     code == (ROOTS_ABORTED | UTIL_CODE_FRAME_PASSED);
  if (!quiet) util_raise(trap, code);
  return result ? *result : 0;
}

bool poly_root_test(double x, const RealArray* p) {
  const std::size_t n = count_of(p);
  if (n == 0) return false;
  const double bound =
      kEps54 * static_cast<double>(n) * poly_max_abs(p) * geometric_sum(std::fabs(x), static_cast<int>(n - 1));
  return std::fabs(poly_eval(p, x)) <= bound;
}

namespace {

// The exponent c of the root bound (INT_MIN when no lower coefficient is set).
int root_bound_exponent(const RealArray* p, std::size_t n, double lead) {
  int c = INT_MIN;
  for (std::size_t j = 0; j < n; ++j) {
    if (p->data[j] == 0) continue;
    int e = 0;
    std::frexp(p->data[j] / lead, &e);
    const int k = static_cast<int>(static_cast<double>(e) / static_cast<double>(n - j) + 0.5);
    c = std::max(c, k);
  }
  return c;
}

}  // namespace

void poly_root_bounds(const RealArray* p, double bounds[2], UtilTrap* trap) {
  const std::size_t n = poly_degree(p, trap);
  const double lead = n < count_of(p) ? p->data[n] : 0.0;
  if (lead == 0) util_raise(trap, ROOTS_BAD_COEFFICIENTS);
  const int c = root_bound_exponent(p, n, lead);
  double m = -1;
  for (std::size_t k = 1; k <= n; ++k) m = std::max(m, std::fabs(p->data[k]));
  bounds[1] = c == INT_MIN ? 0.0 : std::ldexp(1.0, std::min(c, 2000) + 1);
  const double c0 = std::fabs(p->data[0]);
  bounds[0] = c0 / (c0 + m);
}

int poly_root_scale(const RealArray* p, int* k, RealArray* q, UtilTrap* trap) {
  const std::size_t n = poly_degree(p, trap);
  const double lead = n < count_of(p) ? p->data[n] : 0.0;
  if (lead == 0) util_raise(trap, ROOTS_BAD_COEFFICIENTS);
  const int c = root_bound_exponent(p, n, lead);
  const int kk = c == INT_MIN ? 0 : std::clamp(c, -4000, 4000) + 1;
  if (k) *k = kk;
  const int r = poly_scale_argument_pow2(p, kk, q, trap);
  if (r) return r;
  return poly_scale_argument_pow2_lead(p, kk, q, trap);
}

namespace {

bool outside(double x, const double b[2]) {
  const double ax = std::fabs(x);
  return ax < b[0] || ax > b[1];
}

// The bounds on |root| (given, or poly_root_bounds of p) into b; false when x0
// lies outside them.
bool start_bounds(const RealArray* p, double x0, const double* bounds, double b[2], UtilTrap* trap) {
  if (bounds) {
    b[0] = bounds[0];
    b[1] = bounds[1];
  } else {
    poly_root_bounds(p, b, trap);
  }
  return !outside(x0, b);
}

}  // namespace

bool poly_newton(const RealArray* p, double x0, const double* bounds, double tol, int max_iterations, double* x,
                 UtilTrap* trap) {
  if (tol == 0) tol = x0 * kEps54;
  *x = x0;
  double b[2];
  if (!start_bounds(p, x0, bounds, b, trap)) return false;
  const int limit = max_iterations ? max_iterations : 20;
  bool ok = false;
  double xi = x0;
  for (int it = 0; it < limit; ++it) {
    double v, d;
    poly_eval_with_derivative(p, xi, &v, &d, trap);
    if (v == 0) {
      ok = true;
      break;
    }
    if (d == 0) break;
    const double step = v / d;
    xi -= step;
    if (outside(xi, b)) return false;
    if (std::fabs(step) <= std::fabs(tol)) {
      ok = true;
      break;
    }
  }
  *x = xi;
  return ok;
}

bool poly_ostrowski(const RealArray* p, double x0, const double* bounds, double tol, int max_iterations, double* x,
                    UtilTrap* trap) {
  if (tol == 0) tol = x0 * kEps54;
  *x = x0;
  double b[2];
  if (!start_bounds(p, x0, bounds, b, trap)) return false;
  const int limit = max_iterations ? max_iterations : 20;
  double xi = x0;
  for (int it = 0; it < limit; ++it) {
    double v, d;
    poly_eval_with_derivative(p, xi, &v, &d, trap);
    if (v == 0) {
      *x = xi;
      return true;
    }
    if (d == 0) {
      *x = xi;
      return false;
    }
    const double l = v / d;
    const double m = poly_eval(p, xi - l);
    if (2 * m - v == 0) {
      *x = xi;
      return false;
    }
    const double correction = m * l / (2 * m - v) - l;
    const double next = xi + correction;
    if (outside(next, b)) return false;
    xi = next;
    if (std::fabs(correction) <= std::fabs(tol)) {
      *x = xi;
      return true;
    }
  }
  *x = xi;
  return false;
}

double poly_polish_root(const RealArray* p, double x, int iterations, UtilTrap* trap) {
  double r = x;
  if (poly_degree(p, trap) == 0) return x;
  poly_ostrowski(p, x, nullptr, 0, iterations ? iterations : 3, &r, trap);
  if (r != x && std::isfinite(r) && std::fabs(poly_eval(p, r)) < std::fabs(poly_eval(p, x))) return r;
  return x;
}

bool poly_brent(const RealArray* p, const double interval[2], double tol, int max_iterations, double* x,
                UtilTrap* trap) {
  (void)trap;
  double a = interval[0], b = interval[1];
  if (tol == 0) tol = kEps54 * (a + b) / 2;
  double fa = poly_eval(p, a), fb = poly_eval(p, b);
  if (fa * fb > 0) return false;
  double c = a, fc = fa, d = b - a, e = d;
  const int limit = max_iterations ? max_iterations : 32;
  for (int it = 0; it < limit; ++it) {
    if (fb * fc > 0) {
      c = a;
      fc = fa;
      d = e = b - a;
    }
    if (std::fabs(fc) < std::fabs(fb)) {
      a = b;
      b = c;
      c = a;
      fa = fb;
      fb = fc;
      fc = fa;
    }
    const double tol1 = kEps53 * std::fabs(b) + tol / 2;
    const double xm = (c - b) / 2;
    if (std::fabs(xm) <= tol1 || fb == 0) {
      *x = b;
      return true;
    }
    if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
      double pp, qq;
      const double s = fb / fa;
      if (a == c) {
        pp = 2 * xm * s;
        qq = 1 - s;
      } else {
        const double q = fa / fc, r = fb / fc;
        pp = s * (2 * xm * q * (q - r) - (b - a) * (r - 1));
        qq = (q - 1) * (r - 1) * (s - 1);
      }
      if (pp > 0) qq = -qq;
      pp = std::fabs(pp);
      if (2 * pp < std::min(3 * xm * qq - std::fabs(tol1 * qq), std::fabs(e * qq))) {
        e = d;
        d = pp / qq;
      } else {
        d = xm;
        e = d;
      }
    } else {
      d = xm;
      e = d;
    }
    a = b;
    fa = fb;
    b += std::fabs(d) > tol1 ? d : (xm >= 0 ? tol1 : -tol1);
    fb = poly_eval(p, b);
  }
  *x = b;
  return false;
}

int poly_end_signs(const RealArray* p, double a, double b) {
  const double fa = poly_eval(p, a), fb = poly_eval(p, b);
  if (fa * fb < 0) return -1;
  if (fa * fb > 0) return 1;
  return fb > fa ? 0 : 2;
}

bool quadratic_roots(int* count, const RealArray* p, double* r1, double* r2) {
  const double c0 = count_of(p) > 0 ? p->data[0] : 0, c1 = count_of(p) > 1 ? p->data[1] : 0,
               c2 = count_of(p) > 2 ? p->data[2] : 0;
  const double h = c1 / 2;
  const double disc = h * h - c2 * c0;
  if (disc < 0) {
    *count = 0;
    return false;
  }
  const double s = std::sqrt(disc);
  const double q = h >= 0 ? -(h + s) : -(h - s);
  if (q == 0) {
    // c1 = 0 and c0·c2 = 0: the double root 0 (no 0/0).
    *r1 = *r2 = 0;
    *count = 2;
    return true;
  }
  *r1 = q / c2;
  *r2 = c0 / q;
  *count = 2;
  return true;
}

void quadratic_roots3(double c0, double c1, double c2, int* count, double roots[2]) {
  double data[3] = {c0, c1, c2};
  RealArray p = real_array_view(data, 3);
  quadratic_roots(count, &p, &roots[0], &roots[1]);
}

int cubic_roots(RealArray* p, double* r1, int* count, double* r2, double* r3) {
  const std::size_t n = count_of(p);
  const double lead = n ? p->data[n - 1] : 1;
  for (std::size_t i = 0; i < n; ++i) p->data[i] /= lead;
  const double a = n > 2 ? p->data[2] : 0, b = n > 1 ? p->data[1] : 0, c = n > 0 ? p->data[0] : 0;
  const double Q = a * a / 9 - b / 3;
  const double R = a * a * a / 27 - a * b / 6 + c / 2;
  if (Q > 0 && Q * Q * Q >= R * R) {
    const double sq = std::sqrt(Q);
    const double theta = safe_acos(R / (Q * sq));
    *r1 = -2 * sq * std::cos(theta / 3) - a / 3;
    *r2 = -2 * sq * std::cos((theta + 6.283185307179586) / 3) - a / 3;
    *r3 = -2 * sq * std::cos((theta + 12.566370614359172) / 3) - a / 3;
    *count = 3;
    return 1;
  }
  const double A = std::pow(std::sqrt(R * R - Q * Q * Q) + std::fabs(R), 1.0 / 3);
  const double qa = A == 0 ? 0 : Q / A;
  *r1 = R >= 0 ? -(A + qa) - a / 3 : (A + qa) - a / 3;
  *count = 1;
  return 0;
}

void quartic_roots(RealArray* p, double roots[4], int* count, UtilTrap* trap) {
  const std::size_t n = count_of(p);
  const double lead = n ? p->data[n - 1] : 1;
  for (std::size_t i = 0; i < n; ++i) p->data[i] /= lead;
  const double a = n > 3 ? p->data[3] : 0, b = n > 2 ? p->data[2] : 0, c = n > 1 ? p->data[1] : 0,
               d = n > 0 ? p->data[0] : 0;
  double rdata[4] = {4 * b * d - a * a * d - c * c, a * c - 4 * d, -b, 1};
  double work[4] = {rdata[0], rdata[1], rdata[2], rdata[3]};
  RealArray resolvent = real_array_view(rdata, 4);
  RealArray cubic = real_array_view(work, 4);
  double y1 = 0, y2 = 0, y3 = 0;
  int rc = 0;
  cubic_roots(&cubic, &y1, &rc, &y2, &y3);
  double y = rc == 3 ? std::max({y1, y2, y3}) : y1;
  y = poly_polish_root(&resolvent, y, 3, trap);
  const double v = y + a * a / 4 - b;
  double A = 0, W = 0;
  *count = 0;
  if (v > 0) {
    A = std::sqrt(v);
    W = (y * a / 2 - c) / (2 * A);
  } else if (v < 0) {
    const double B = y * y / 4 - d;
    if (B == 0) {
      roots[0] = 0;
      *count = 1;
      return;
    }
    double qdata[3] = {y / 2, a / 2, 1};
    RealArray quad = real_array_view(qdata, 3);
    const double u = poly_polish_root(&quad, -(y * a / 2 - c) / (2 * v), 0, trap);
    roots[0] = u;
    *count = poly_root_test(u, &quad) ? 1 : 0;
    return;
  } else {
    const double B = y * y / 4 - d;
    if (B > 0) {
      W = std::sqrt(B);
    } else if (B < 0) {
      return;
    }
  }
  double first[2], second[2];
  int n1 = 0, n2 = 0;
  quadratic_roots3(y / 2 - W, a / 2 - A, 1, &n1, first);
  quadratic_roots3(y / 2 + W, a / 2 + A, 1, &n2, second);
  if (n1 && n2) {
    roots[0] = first[0];
    roots[1] = first[1];
    roots[2] = second[0];
    roots[3] = second[1];
    *count = 4;
  } else if (n2) {
    roots[0] = second[0];
    roots[1] = second[1];
    *count = 2;
  } else if (n1) {
    roots[0] = first[0];
    roots[1] = first[1];
    *count = 2;
  }
}

void set_parameter_range_unit(double pair[2]) {
  pair[0] = 0;
  pair[1] = 1;
}

void root_set_init(RootSet* set, UtilTrap* trap) {
  const std::size_t n = count_of(set->polynomial);
  if (!set->roots) {
    const std::size_t degree = set->polynomial ? poly_degree(set->polynomial, trap) : 0;
    set->roots = new_real_vector(REAL_ARRAY_POOLED, degree, nullptr);
  } else if (!set->roots->data && n > 1) {
    real_array_set_length(set->roots, n - 1);
  }
  if (!set->roots || !set->roots->data) util_raise(trap, ROOTS_NO_MEMORY);
  set->count = 0;
  set->shift = 0;
  set->polish = 0;
  set->polish_iterations = 0;
}

int root_set_add(void* user, double x, UtilTrap* trap) {
  auto* set = static_cast<RootSet*>(user);
  if (set->shift) x = std::ldexp(x, set->shift);
  if (set->polish && set->polynomial) x = poly_polish_root(set->polynomial, x, set->polish_iterations, trap);
  double* r = set->roots->data;
  const int capacity = static_cast<int>(set->roots->length);
  for (int i = 0; i < set->count; ++i)
    if (r[i] == x) return 1;
  if (set->count >= capacity) return 0;
  int at = set->count;
  while (at > 0 && r[at - 1] > x) {
    r[at] = r[at - 1];
    --at;
  }
  r[at] = x;
  ++set->count;
  return 1;
}
