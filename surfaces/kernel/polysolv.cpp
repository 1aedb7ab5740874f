#include "surfaces/kernel/polysolv.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "surfaces/kernel/kernel_memory.h"

namespace {

constexpr int kLargestExponent = 1024;                 // E: exponent of the largest double
constexpr int kExponentGuard = kLargestExponent - 5;   // E - 5
constexpr int kLevelBlocks = 5;
constexpr std::size_t kMaxBlocks = kLevelBlocks * (kPolysolvMaxDegree + 2) + 3 * kPolysolvMaxDegree;

const char* const kNoData = " there is not data to work on ";
const char* const kNoBlock = " not sufficient memory for data ";
const char* const kNoExponents = "not sufficient memory for data";
const char* const kTooBig = " too big degree (memini_own) ";
const char* const kNoBuffer = " not sufficient memory for data (memini_own) ";

std::size_t round16(std::size_t bytes) { return (bytes + 15) & ~std::size_t{15}; }

// The blocks one level of degree n pushes: parameters, the work polynomial's
// coefficients and roots, the exponent table and the derivative's roots.
std::size_t level_bytes(int n) {
  const std::size_t k = static_cast<std::size_t>(std::max(n, 2));
  return round16(7 * sizeof(double)) + round16((k + 1) * sizeof(double)) + 2 * round16(k * sizeof(PolyRoot)) +
         round16(static_cast<std::size_t>(n + 1) * sizeof(int));
}

// p, p' and p'' of the root isolation at a level of degree n.
std::size_t isolation_bytes(int n) {
  const std::size_t k = static_cast<std::size_t>(n);
  return round16((k + 1) * sizeof(double)) + round16(k * sizeof(double)) + round16((k - 1) * sizeof(double));
}

// One buffer per call; blocks are pushed and popped as a stack.
struct Work {
  struct Block {
    std::size_t offset = 0;
    std::size_t size = 0;
  };
  std::unique_ptr<unsigned char[]> buffer;
  std::size_t capacity = 0;
  std::size_t used = 0;
  std::array<Block, kMaxBlocks> blocks{};
  std::size_t live = 0;
  int depth = 0;
  double eps = std::numeric_limits<double>::epsilon();

  template <class T>
  T* push(std::size_t count, const char* failure) {
    const std::size_t size = round16(std::max<std::size_t>(count, 1) * sizeof(T));
    if (live == blocks.size() || capacity - used < size) polysolv_fatal(failure);
    blocks[live++] = {used, size};
    unsigned char* p = buffer.get() + used;
    used += size;
    std::memset(p, 0, size);
    return reinterpret_cast<T*>(p);
  }
  // Releases the most recent block.
  void pop() {
    if (live == 0) return;
    used = blocks[--live].offset;
  }
  void pop(int k) {
    for (int i = 0; i < k; ++i) pop();
  }
};

void memini_own(Work& w, int degree) {
  const unsigned long long bytes = polysolv_work_bytes(degree);
  w.buffer.reset(new (std::nothrow) unsigned char[bytes]);
  if (!w.buffer) polysolv_fatal(kNoBuffer);
  w.capacity = bytes;
  w.used = 0;
  w.live = 0;
}

enum Param { kLow = 0, kHigh, kScale, kValueTol, kRelX, kRelValue, kXTol };

// The exponents of the coefficients (zero: -E) with the largest, the smallest
// and the count of the non-zero ones.
struct Exponents {
  int* e = nullptr;
  int largest = -kLargestExponent;
  int smallest = kLargestExponent;
  int count = 0;
};

void fill_exponents(const double* c, int n, Exponents& x) {
  x.largest = -kLargestExponent;
  x.smallest = kLargestExponent;
  x.count = 0;
  for (int i = 0; i <= n; ++i) {
    if (c[i] == 0.0) {
      x.e[i] = -kLargestExponent;
      continue;
    }
    x.e[i] = exponent_of(c[i]);
    x.largest = std::max(x.largest, x.e[i]);
    x.smallest = std::min(x.smallest, x.e[i]);
    ++x.count;
  }
}

// The parameters with their defaults and adjustments.
void copy_parameters(const double* given, double* out, double eps) {
  if (!given) {
    out[kLow] = -DBL_MAX;
    out[kHigh] = DBL_MAX;
    out[kScale] = 100.0;
    out[kValueTol] = 1e-10;
    out[kRelX] = 10 * eps;
    out[kRelValue] = 5 * eps;
    out[kXTol] = 1e-5;
    return;
  }
  std::copy(given, given + 7, out);
  if (out[kScale] < 0) out[kScale] = 100.0;
  if (out[kValueTol] <= 0) out[kValueTol] = out[kXTol] * out[kXTol];
  if (out[kRelX] < eps) out[kRelX] = 10 * eps;
  if (out[kRelValue] < eps) out[kRelValue] = 5 * eps;
}

// The blocks of one level: W (parameters, coefficients, roots), the exponent
// table and D', the list of the derivative's own derivative roots.
struct Level {
  PolyProblem w;
  Exponents x;
  PolyRoot* d2 = nullptr;
};

// p is the level's polynomial; at depth 0 W becomes its cleaned copy, deeper
// W is zeroed with degree n - 1 (it will hold the derivative).
void set_up_level(Work& work, const PolyProblem& p, Level& level) {
  const int n = p.degree;
  const std::size_t k = static_cast<std::size_t>(std::max(n, 2));
  level.w.parameters = work.push<double>(7, kNoBlock);
  level.w.coefficients = work.push<double>(k + 1, kNoBlock);
  level.w.roots = work.push<PolyRoot>(k, kNoBlock);
  copy_parameters(p.parameters, level.w.parameters, work.eps);
  if (work.depth == 0) {
    for (int i = 0; i <= n; ++i)
      level.w.coefficients[i] = std::fabs(p.coefficients[i]) < work.eps ? 0.0 : p.coefficients[i];
    level.w.degree = n;
  } else {
    level.w.degree = n - 1;
  }
  level.x.e = work.push<int>(static_cast<std::size_t>(n + 1), kNoExponents);
  fill_exponents(work.depth == 0 ? level.w.coefficients : p.coefficients, n, level.x);
  level.d2 = work.push<PolyRoot>(k, kNoBlock);
}

void set_single(PolyRoot* roots, double value, int multiplicity) {
  roots[0].value = value;
  roots[0].multiplicity = multiplicity;
}

int root_count(const PolyRoot* roots, int capacity) {
  int k = 0;
  while (k < capacity && roots[k].multiplicity > 0) ++k;
  return k;
}

void append_root(PolyRoot* roots, int capacity, int& count, double value, int multiplicity) {
  if (count >= capacity) return;
  roots[count].value = value;
  roots[count].multiplicity = multiplicity;
  ++count;
}

// 2^q + 1 rounded up to a power of two, DBL_MAX when q reaches E.
double bound_of(double q) {
  const double k = std::ceil(q);
  if (k >= kLargestExponent) return DBL_MAX;
  return std::ldexp(1.0, static_cast<int>(k)) + 1.0;
}

// Tightens [a, b] by the root bounds of c (leading coefficient taken as
// positive): for positive roots the largest exponent among the negative
// coefficients and the index of the first; for negative roots the same on
// (-1)^n p(-x).
void tighten_by_root_bounds(const double* c, int n, const int* e, double* params) {
  const double sign = c[0] < 0 ? -1.0 : 1.0;
  const int e0 = exponent_of(c[0]);
  int first_pos = 0, first_neg = 0;
  int e_pos = -kLargestExponent, e_neg = -kLargestExponent;
  for (int i = 1; i <= n; ++i) {
    const double ci = sign * c[i];
    if (ci < 0) {
      if (!first_pos) first_pos = i;
      e_pos = std::max(e_pos, e[i]);
    }
    if ((i % 2 == 1 && ci > 0) || (i % 2 == 0 && ci < 0)) {
      if (!first_neg) first_neg = i;
      e_neg = std::max(e_neg, e[i]);
    }
  }
  if (!first_pos)
    params[kHigh] = std::min(params[kHigh], 0.0);
  else
    params[kHigh] = std::min(params[kHigh], bound_of(static_cast<double>(e_pos - e0 + 1) / first_pos));
  if (!first_neg)
    params[kLow] = std::max(params[kLow], 0.0);
  else
    params[kLow] = std::max(params[kLow], -bound_of(static_cast<double>(e_neg - e0 + 1) / first_neg));
}

bool inside(double x, const double* params) {
  const double t = std::fabs(x) * params[kRelX];
  return params[kLow] - t <= x && x <= params[kHigh] + t;
}

// Degree 0 to 2 in closed form; the vertex of a parabola goes to d.
void closed_form(const PolyProblem& p, const double* params, double eps, PolyRoot* d) {
  const double* c = p.coefficients;
  const double tol = params[kValueTol];
  const int capacity = std::max(p.degree, 1);
  int count = 0;
  if (p.degree <= 0) {
    set_single(p.roots, 0.0, std::fabs(c[0]) < tol ? -1 : 0);
    return;
  }
  if (p.degree == 1) {
    const double x = -c[1] / c[0];
    if (inside(x, params)) append_root(p.roots, capacity, count, x, 1);
    return;
  }
  const double h = -c[1] / (2 * c[0]);
  const double g = (4 * c[0] * c[2] - c[1] * c[1]) / (4 * std::fabs(c[0]));
  if (g < tol) {
    if (g > -tol && inside(h, params)) {
      append_root(p.roots, capacity, count, h, 2);
    } else if (g <= 0) {
      const double r = std::sqrt(-g / std::fabs(c[0]));
      const double x1 = std::fabs(h) < eps ? h - r : h + r * (h < 0 ? -1.0 : 1.0);
      const double x2 = std::fabs(x1) > 1 ? c[2] / (x1 * c[0]) : 2 * h - x1;
      const double lo = std::min(x1, x2), hi = std::max(x1, x2);
      if (inside(lo, params)) append_root(p.roots, capacity, count, lo, 1);
      if (inside(hi, params)) append_root(p.roots, capacity, count, hi, 1);
    }
  }
  if (inside(h, params)) set_single(d, h, 1);
}

// Laguerre's iteration from x on a monotone piece [lo, hi] of slope sign
// sigma; a step that leaves the piece bisects instead.
double poly_laguerre(int n, const double* p, const double* p1, const double* p2, double t, double r, double x,
                     double sigma, double lo, double hi) {
  double e = 0;
  double f = poly_horner_with_bound(n, p, x, &e);
  if (!(r * e <= std::fabs(f))) return x;
  for (int step = 0; step < 100; ++step) {
    const double d1 = poly_horner(n - 1, p1, x);
    const double d2 = poly_horner(n - 2, p2, x);
    double dx = 0;
    if (d1 != 0.0) {
      const double ratio = 1 - (static_cast<double>(n) / (n - 1)) * f * d2 / (d1 * d1);
      const double denominator = d1 + sigma * (n - 1) * std::fabs(d1) * std::sqrt(std::max(ratio, 0.0));
      if (denominator != 0.0) dx = n * f / denominator;
    }
    double next = x - dx;
    if (!(next > lo && next < hi) || dx == 0.0) next = 0.5 * (lo + hi);
    dx = next - x;
    x = next;
    f = poly_horner_with_bound(n, p, x, &e);
    if (f * sigma > 0)
      hi = x;
    else
      lo = x;
    if (step >= 1 && (std::fabs(x) * t > std::fabs(dx) || std::fabs(f) < (2 * e - std::fabs(f)) * r)) break;
    if (f == 0.0) break;
  }
  return x;
}

// The roots of p (degree > 2) on [a, b] from its critical points d and
// inflection points d2.
void poly_isolate_roots(Work& work, const PolyProblem& p, const double* params, const PolyRoot* d,
                        const PolyRoot* d2) {
  const int n = p.degree;
  const int capacity = std::max(n, 1);
  double* c = work.push<double>(static_cast<std::size_t>(n + 1), kNoBlock);
  double* c1 = work.push<double>(static_cast<std::size_t>(n), kNoBlock);
  double* c2 = work.push<double>(static_cast<std::size_t>(n - 1), kNoBlock);
  for (int i = 0; i <= n; ++i) c[i] = p.coefficients[i];
  for (int i = 0; i < n; ++i) c1[i] = (n - i) * c[i];
  for (int i = 0; i < n - 1; ++i) c2[i] = (n - 1 - i) * c1[i];
  const int dn = std::max(n - 1, 2);
  const int d2n = std::max(n - 2, 2);
  const double t = params[kRelX];
  const double tol = params[kValueTol];
  const double rel = params[kRelValue];
  const double b = params[kHigh];
  auto tau = [&](double e) { return std::max(tol, rel * e); };
  int count = 0;
  if (d[0].multiplicity == -1) {
    set_single(p.roots, 0.0, 0);
    work.pop(3);
    return;
  }
  double x0 = params[kLow], e0 = 0;
  double f0 = poly_horner_with_bound(n, c, x0, &e0);
  int m0 = 0;
  bool pending = false;
  // x is a zero: it continues the pending root or starts one.
  auto add_zero = [&](double x, int m) {
    if (pending && count > 0) {
      PolyRoot& last = p.roots[count - 1];
      if (m >= last.multiplicity) last.value = x;
      last.multiplicity += m;
    } else {
      append_root(p.roots, capacity, count, x, m + 1);
      pending = true;
    }
  };
  while (x0 < b) {
    double x1 = b;
    int m1 = 0;
    for (int k = 0; k < dn && d[k].multiplicity > 0 && d[k].value < x1; ++k) {
      if (std::fabs(d[k].value - x0) <= std::fabs(x0) * t) {
        m0 = d[k].multiplicity;
      } else if (d[k].value > x0) {
        x1 = d[k].value;
        m1 = d[k].multiplicity;
        break;
      }
    }
    for (int k = 0; k < d2n && d2[k].multiplicity > 0 && d2[k].value < x1; ++k)
      if (d2[k].value > x0) {
        x1 = d2[k].value;
        m1 = 0;
        break;
      }
    double e1 = 0;
    const double f1 = poly_horner_with_bound(n, c, x1, &e1);
    if (std::fabs(f0) > tau(e0)) {
      pending = false;
      const double s0 = f0 < 0 ? -1.0 : 1.0;
      if (f1 * s0 < -tau(e1)) {
        const double delta = f1 - f0;
        double x;
        if (m0 >= 1)
          x = x0 + (x1 - x0) * std::sqrt(-f0 / delta);
        else if (m1 < 1)
          x = (f1 * x0 - f0 * x1) / delta;
        else
          x = x1 - std::sqrt(f1 / delta) * (x1 - x0);
        x = poly_laguerre(n, c, c1, c2, t, rel, x, delta < 0 ? -1.0 : 1.0, x0, x1);
        append_root(p.roots, capacity, count, x, 1);
      }
    } else {
      add_zero(x0, m0);
    }
    x0 = x1;
    f0 = f1;
    e0 = e1;
    m0 = m1;
  }
  if (std::fabs(f0) < tau(e0)) add_zero(b, m0);
  work.pop(3);
}

void copy_roots(const PolyRoot* from, PolyRoot* to, int capacity) {
  for (int k = 0; k < capacity; ++k) to[k] = from[k];
}

// Solves p on its parameters' interval into p.roots; the roots of p' go to d.
void poly_solve_level(Work& work, const PolyProblem& p, PolyRoot* d) {
  ++work.depth;
  Level level;
  set_up_level(work, p, level);
  double* params = level.w.parameters;
  if (work.depth > 1) params[kValueTol] /= params[kScale];
  const int n = p.degree;
  const double* c = p.coefficients;
  const int capacity = std::max(n, 1);
  const int w_capacity = std::max(n, 2);
  for (int k = 0; k < capacity; ++k) p.roots[k] = PolyRoot{};
  // Multiplicity of the root at zero.
  double tol = params[kValueTol];
  int z = 0;
  for (int i = n; i >= 0 && std::fabs(c[i]) < tol; --i) {
    ++z;
    tol /= params[kScale];
  }
  PolyProblem& w = level.w;
  auto derivative_into_w = [&] {
    w.degree = n - 1;
    for (int i = 0; i < n; ++i) w.coefficients[i] = (n - i) * c[i];
  };
  if (z == 0) {
    if (work.depth > 1) tighten_by_root_bounds(c, n, level.x.e, params);
    if (n > 2) {
      derivative_into_w();
      poly_solve_level(work, w, level.d2);
      copy_roots(w.roots, d, std::max(n - 1, 1));
      poly_isolate_roots(work, p, params, d, level.d2);
    } else {
      closed_form(p, params, work.eps, d);
    }
  } else if (z == n + 1) {
    set_single(p.roots, 0.0, -1);
  } else {
    w.degree = n - z;
    for (int i = 0; i <= n - z; ++i) w.coefficients[i] = c[i];
    params[kValueTol] = tol;
    poly_solve_level(work, w, level.d2);
    int count = 0;
    if (w.roots[0].multiplicity == -1) {
      set_single(p.roots, 0.0, -1);
    } else {
      const int wc = root_count(w.roots, std::max(w.degree, 1));
      int k = 0;
      for (; k < wc && w.roots[k].value < 0; ++k)
        append_root(p.roots, capacity, count, w.roots[k].value, w.roots[k].multiplicity);
      if (params[kLow] <= 0 && 0 <= params[kHigh]) append_root(p.roots, capacity, count, 0.0, z);
      for (; k < wc; ++k) append_root(p.roots, capacity, count, w.roots[k].value, w.roots[k].multiplicity);
    }
    derivative_into_w();
    for (int k = 0; k < w_capacity; ++k) w.roots[k] = level.d2[k] = PolyRoot{};
    poly_solve_level(work, w, level.d2);
    copy_roots(w.roots, d, std::max(n - 1, 1));
  }
  work.pop(kLevelBlocks);
  --work.depth;
}

// Solves w on [lo, hi] with its own parameters otherwise.
void solve_on(Work& work, PolyProblem& w, PolyRoot* d, double lo, double hi) {
  const double a = w.parameters[kLow], b = w.parameters[kHigh];
  w.parameters[kLow] = lo;
  w.parameters[kHigh] = hi;
  for (int k = 0; k < std::max(w.degree, 1); ++k) d[k] = PolyRoot{};
  poly_solve_level(work, w, d);
  w.parameters[kLow] = a;
  w.parameters[kHigh] = b;
}

// The roots of a polynomial whose values could overflow: on [-1, 1] directly,
// beyond through the reciprocal polynomial.
void solve_split(Work& work, Level& level, PolyProblem& out) {
  PolyProblem& w = level.w;
  const int capacity = std::max(out.degree, 1);
  const double a = w.parameters[kLow], b = w.parameters[kHigh];
  const double t = w.parameters[kRelX];
  int kept = 0;
  if (std::max(a, -1.0) <= std::min(b, 1.0)) {
    solve_on(work, w, level.d2, std::max(a, -1.0), std::min(b, 1.0));
    if (w.roots[0].multiplicity == -1) {
      set_single(out.roots, 0.0, -1);
      return;
    }
    kept = root_count(w.roots, std::max(w.degree, 1));
    for (int k = 0; k < kept && k < capacity; ++k) out.roots[k] = w.roots[k];
    kept = std::min(kept, capacity);
  }
  // The reciprocal polynomial x^n p(1/x).
  std::reverse(w.coefficients, w.coefficients + w.degree + 1);
  int lead = 0;
  while (lead < w.degree && w.coefficients[lead] == 0.0) ++lead;
  if (lead > 0) {
    std::memmove(w.coefficients, w.coefficients + lead, static_cast<std::size_t>(w.degree + 1 - lead) * sizeof(double));
    w.degree -= lead;
  }
  if (w.coefficients[0] < 0)
    for (int i = 0; i <= w.degree; ++i) w.coefficients[i] = -w.coefficients[i];
  solve_on(work, w, level.d2, a < 0 ? -1.0 : 0.0, b > 0 ? 1.0 : 0.0);
  if (w.roots[0].multiplicity == -1) return;
  const int rc = root_count(w.roots, std::max(w.degree, 1));
  // 1/y for the roots y of the reciprocal polynomial, ascending in x; y = +-1
  // are the kept roots +-1 and y = 0 a root at infinity.
  auto skipped = [&](double y, double end) { return y == 0.0 || std::fabs(y - end) <= 100 * t; };
  PolyRoot front[kPolysolvMaxDegree + 1], back[kPolysolvMaxDegree + 1];
  int nf = 0, nb = 0;
  // Only the x inside the caller's [a, b] count.
  auto inside = [&](double y) { return std::isfinite(1.0 / y) && 1.0 / y >= a && 1.0 / y <= b; };
  for (int k = rc - 1; k >= 0; --k) {
    const double y = w.roots[k].value;
    if (y < 0 && !skipped(y, -1.0) && inside(y)) front[nf++] = PolyRoot{1.0 / y, w.roots[k].multiplicity};
    if (y > 0 && !skipped(y, 1.0) && inside(y)) back[nb++] = PolyRoot{1.0 / y, w.roots[k].multiplicity};
  }
  // front holds the negative ones from y near 0 to y near -1: ascending in x.
  const int total = std::min(nf + kept + nb, capacity);
  PolyRoot merged[kPolysolvMaxDegree + 1];
  int m = 0;
  for (int k = 0; k < nf && m < total; ++k) merged[m++] = front[k];
  for (int k = 0; k < kept && m < total; ++k) merged[m++] = out.roots[k];
  for (int k = 0; k < nb && m < total; ++k) merged[m++] = back[k];
  for (int k = 0; k < m; ++k) out.roots[k] = merged[k];
}

}  // namespace

void polysolv_fatal(const char* text) {
  std::printf("\n*** FATAL ERROR IN POLYSOLV: %s\n", text);
  std::fflush(stdout);
  kernel_memory_error(1);
}

unsigned long long polysolv_work_bytes(int degree) {
  if (degree > kPolysolvMaxDegree) polysolv_fatal(kTooBig);
  const int d = std::max(degree, 2);
  // Level 0, then one level per degree down to 0 (a derivative lowers the
  // degree by one, a deflation by at least one).
  std::size_t bytes = level_bytes(d);
  for (int n = 0; n <= d; ++n) bytes += level_bytes(n) + (n > 2 ? isolation_bytes(n) : 0);
  return bytes;
}

double poly_horner(int degree, const double* c, double x) {
  double p = c[0];
  for (int i = 1; i <= degree; ++i) p = x * p + c[i];
  return p;
}

double poly_horner_with_bound(int degree, const double* c, double x, double* bound) {
  double p = c[0];
  double e = std::fabs(c[0]) / 2;
  for (int i = 1; i <= degree; ++i) {
    p = x * p + c[i];
    e = std::fabs(x) * e + std::fabs(p);
  }
  *bound = 2 * e - std::fabs(p);
  return p;
}

int exponent_of(double x) {
  int k = 0;
  std::frexp(x, &k);
  return k;
}

double pow2(int k) { return std::ldexp(1.0, k); }

void POLYSOLV(PolyProblem* problem) {
  if (!problem || problem->degree < 0 || !problem->coefficients || !problem->roots) polysolv_fatal(kNoData);
  PolyProblem& p = *problem;
  // A coefficient that is no finite number is no data either.
  if (p.degree <= kPolysolvMaxDegree &&
      !std::all_of(p.coefficients, p.coefficients + p.degree + 1, [](double v) { return std::isfinite(v); }))
    polysolv_fatal(kNoData);
  const int capacity = std::max(p.degree, 1);
  for (int k = 0; k < capacity; ++k) p.roots[k] = PolyRoot{};
  Work work;
  memini_own(work, p.degree);
  Level level;
  set_up_level(work, p, level);
  PolyProblem& w = level.w;
  double* params = w.parameters;
  double* c = w.coefficients;
  Exponents& x = level.x;
  const int eps_exponent = exponent_of(work.eps);
  // Negligible coefficients.
  while (x.count > 1 && 2 * (x.largest - x.smallest) > kExponentGuard) {
    bool dropped = false;
    for (int i = 0; i <= w.degree; ++i)
      if (c[i] != 0.0 && x.e[i] < x.largest + eps_exponent + 2) {
        c[i] = 0.0;
        dropped = true;
      }
    if (!dropped) {
      int least = -1;
      for (int i = 0; i <= w.degree; ++i)
        if (c[i] != 0.0 && (least < 0 || std::fabs(c[i]) < std::fabs(c[least]))) least = i;
      c[least] = 0.0;
    }
    fill_exponents(c, w.degree, x);
  }
  // Leading zeros.
  int lead = 0;
  while (lead <= w.degree && c[lead] == 0.0) ++lead;
  if (lead > w.degree) {
    set_single(p.roots, 0.0, -1);
    return;
  }
  if (lead > 0) {
    std::memmove(c, c + lead, static_cast<std::size_t>(w.degree + 1 - lead) * sizeof(double));
    std::memmove(x.e, x.e + lead, static_cast<std::size_t>(w.degree + 1 - lead) * sizeof(int));
    w.degree -= lead;
  }
  const int n = w.degree;
  // Values all below the tolerance within |x| <= s.
  auto value_exponent = [&](int k) {
    int most = -kLargestExponent * (n + 2);
    for (int i = 0; i <= n; ++i)
      if (c[i] != 0.0) most = std::max(most, (n - i) * k + x.e[i]);
    return most;
  };
  if (value_exponent(exponent_of(params[kScale])) < exponent_of(params[kValueTol])) {
    set_single(p.roots, 0.0, -1);
    return;
  }
  if (n == 0) {
    set_single(p.roots, 0.0, std::fabs(c[0]) < params[kValueTol] ? -1 : 0);
    return;
  }
  if (x.count == 1) {
    set_single(p.roots, 0.0, params[kLow] <= 0 && 0 <= params[kHigh] ? n : 0);
    return;
  }
  if (c[0] < 0)
    for (int i = 0; i <= n; ++i) c[i] = -c[i];
  long long sum = 0;
  for (int i = 0; i <= n; ++i)
    if (c[i] != 0.0) sum += x.e[i];
  const int k = std::max(static_cast<int>(-sum / x.count), -kLargestExponent + 1);
  for (int i = 0; i <= n; ++i) c[i] = std::ldexp(c[i], k);
  params[kValueTol] = std::ldexp(params[kValueTol], k);
  fill_exponents(c, n, x);
  tighten_by_root_bounds(c, n, x.e, params);
  PolyProblem out = p;
  out.degree = n;
  if (n <= 2) {
    closed_form(w, params, work.eps, level.d2);
    copy_roots(w.roots, p.roots, std::max(n, 1));
    return;
  }
  const double r = std::max({std::fabs(params[kLow]), std::fabs(params[kHigh]), params[kScale],
                             static_cast<double>(n)});
  if (value_exponent(exponent_of(r)) + exponent_of(n) <= kLargestExponent) {
    poly_solve_level(work, w, level.d2);
    copy_roots(w.roots, p.roots, n);
  } else {
    solve_split(work, level, out);
  }
}
