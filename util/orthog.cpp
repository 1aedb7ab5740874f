// Orthonormal polynomials, Romberg integration, Sobol points and MISER.
#include "util/orthog.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <vector>

#include "util/poly.h"
#include "util/utilinit.h"
#include "util/utilmem.h"

namespace {

// ---- orthonormal table -----------------------------------------------------

struct OrthonormalTable {
  bool ready = false;
  AutoRealArray rows;  // row k - 1: p_k
  int row_count = 0;
  int col_count = 0;
  double b_prev = 0;
  double b_cur = 0;
};
OrthonormalTable g_table;

bool set_first_row() {
  if (!real_array_set_shape(&g_table.rows, 1, 3)) return false;
  const double r = std::sqrt(30.0);
  ra_at(&g_table.rows, 0, 0) = 0;
  ra_at(&g_table.rows, 0, 1) = -r;
  ra_at(&g_table.rows, 0, 2) = r;
  g_table.row_count = 1;
  g_table.col_count = 3;
  g_table.b_prev = 0;
  g_table.b_cur = 1 / r;
  return true;
}

// Row k - 1 of a table with cols columns as a polynomial.
void row_poly(const RealArray* table, int k, RealArray* out) {
  const std::size_t cols = ra_cols(table);
  real_array_set_length(out, cols);
  for (std::size_t j = 0; j < cols; ++j) out->data[j] = ra_at(table, static_cast<std::size_t>(k - 1), j);
}

// Shapes m, replacing an owned block that is too small.
bool shape_matrix(RealArray* m, std::size_t rows, std::size_t cols) {
  if (real_array_set_shape(m, rows, cols)) return true;
  if (m->storage != REAL_ARRAY_AUTO && m->storage != REAL_ARRAY_POOLED) return false;
  mm_free(m->data);
  m->data = nullptr;
  m->capacity = 0;
  m->rows = 0;
  m->length = 0;
  return real_array_set_shape(m, rows, cols) != nullptr;
}

double square_of(void* data, double x) {
  const double v = poly_eval(static_cast<const RealArray*>(data), x);
  return v * v;
}

// ---- trapezoid state -------------------------------------------------------

double g_trapezoid = 0;

// ---- Sobol state -----------------------------------------------------------

constexpr int kSobolBits = 30;
constexpr int kSobolDims = 6;

struct SobolState {
  uint32_t directions[kSobolBits + 1][kSobolDims + 1] = {};  // [bit j][dimension k], from 1
  uint32_t running[kSobolDims + 1] = {};
  uint32_t counter = 0;
  bool ready = false;
};
SobolState g_sobol;

void sobol_restart() {
  static const int degree[kSobolDims + 1] = {0, 1, 2, 3, 3, 4, 4};
  static const uint32_t poly[kSobolDims + 1] = {0, 0, 1, 1, 2, 1, 4};
  static const uint32_t initial[4][kSobolDims] = {
      {1, 1, 1, 1, 1, 1}, {3, 1, 3, 3, 1, 1}, {5, 7, 7, 3, 3, 5}, {15, 11, 5, 15, 13, 9}};
  SobolState& s = g_sobol;
  s = SobolState{};
  for (int k = 1; k <= kSobolDims; ++k) {
    for (int j = 1; j <= degree[k]; ++j) s.directions[j][k] = initial[j - 1][k - 1] << (kSobolBits - j);
    for (int j = degree[k] + 1; j <= kSobolBits; ++j) {
      uint32_t p = poly[k];
      uint32_t i = s.directions[j - degree[k]][k];
      i ^= i >> degree[k];
      for (int l = degree[k] - 1; l >= 1; --l) {
        if (p & 1) i ^= s.directions[j - l][k];
        p >>= 1;
      }
      s.directions[j][k] = i;
    }
  }
  s.ready = true;
}

// ---- MISER state -----------------------------------------------------------

struct MiserState {
  long g = 0;
  long subdivisions = 0;
};
MiserState g_miser;

long miser_advance() {
  g_miser.g = (g_miser.g * 2661 + 36979) % 175000;
  return g_miser.g;
}

constexpr long kMiserMinPoints = 15;
constexpr long kMiserMinBisect = 60;
constexpr double kMiserPresample = 0.1;
constexpr double kTiny = 2.2250738585072014e-308;

int miser(PointFunction f, void* data, const double* region, int n, long points, double dith, double* average,
          double* variance) {
  std::vector<double> p(static_cast<std::size_t>(n) + 1);
  if (points < kMiserMinBisect) {
    points = std::max(points, kMiserMinPoints);
    double sum = 0, sum2 = 0;
    for (long i = 0; i < points; ++i) {
      sobol_point_in_box(n, region, p.data());
      const double v = f(data, p.data());
      sum += v;
      sum2 += v * v;
    }
    const double np = static_cast<double>(points);
    *average = sum / np;
    *variance = std::max(kTiny, (sum2 - sum * sum / np) / (np * np));
    return 1;
  }
  ++g_miser.subdivisions;
  const std::size_t dims = static_cast<std::size_t>(n) + 1;
  std::vector<double> rmid(dims), fmaxl(dims, -DBL_MAX), fmaxr(dims, -DBL_MAX), fminl(dims, DBL_MAX),
      fminr(dims, DBL_MAX), sub(2 * dims);
  const long npre = std::max(static_cast<long>(std::floor(kMiserPresample * static_cast<double>(points))),
                             kMiserMinPoints);
  for (int j = 1; j <= n; ++j) {
    const double s = miser_advance() <= 87500 ? dith : -dith;
    rmid[j] = (0.5 + s) * region[j] + (0.5 - s) * region[n + j];
  }
  for (long i = 0; i < npre; ++i) {
    sobol_point_in_box(n, region, p.data());
    const double v = f(data, p.data());
    for (int j = 1; j <= n; ++j) {
      if (p[j] <= rmid[j]) {
        fminl[j] = std::min(fminl[j], v);
        fmaxl[j] = std::max(fmaxl[j], v);
      } else {
        fminr[j] = std::min(fminr[j], v);
        fmaxr[j] = std::max(fmaxr[j], v);
      }
    }
  }
  double best = DBL_MAX, sigl = 1, sigr = 1;
  int jb = 0;
  for (int j = 1; j <= n; ++j) {
    if (fmaxl[j] > fminl[j] && fmaxr[j] > fminr[j]) {
      const double sl = std::max(kTiny, std::pow(fmaxl[j] - fminl[j], 2.0 / 3.0));
      const double sr = std::max(kTiny, std::pow(fmaxr[j] - fminr[j], 2.0 / 3.0));
      if (sl + sr <= best) {
        best = sl + sr;
        jb = j;
        sigl = sl;
        sigr = sr;
      }
    }
  }
  if (!jb) jb = 1 + static_cast<int>((static_cast<long>(n) * g_miser.g) / 175000);
  const double lo = region[jb], mid = rmid[jb], hi = region[n + jb];
  const double fracl = std::fabs((mid - lo) / (hi - lo));
  const long rest = points - npre;
  // The points left go to the halves by the published rule: at least 15
  // each, the others in proportion to fraction times spread.
  long nptl = static_cast<long>(static_cast<double>(kMiserMinPoints) +
                                static_cast<double>(rest - 2 * kMiserMinPoints) * fracl * sigl /
                                    (fracl * sigl + (1.0 - fracl) * sigr));
  if (nptl >= points) nptl = rest / 2;
  long nptr = rest - nptl;
  if (npre + nptl >= points) nptr = rest / 2;
  for (std::size_t j = 1; j <= static_cast<std::size_t>(2 * n); ++j) sub[j] = region[j];
  double avel = 0, varl = 0, aver = 0, varr = 0;
  sub[static_cast<std::size_t>(n + jb)] = mid;
  if (!miser(f, data, sub.data(), n, nptl, dith, &avel, &varl)) return 0;
  sub[static_cast<std::size_t>(n + jb)] = hi;
  sub[static_cast<std::size_t>(jb)] = mid;
  if (!miser(f, data, sub.data(), n, nptr, dith, &aver, &varr)) return 0;
  *average = fracl * avel + (1 - fracl) * aver;
  *variance = fracl * fracl * varl + (1 - fracl) * (1 - fracl) * varr;
  return 1;
}

}  // namespace

// ---- orthonormal table -----------------------------------------------------

void orthonormal_table_init() {
  if (g_table.ready) return;
  const UtilBuildRecord record{1, 0, "Util/orthog"};
  if (!util_check_build_options(&record, nullptr, nullptr)) {
    std::fputs("?Caller may have no error handling\n", stderr);
    return;
  }
  if (set_first_row()) g_table.ready = true;
}

void release_orthonormal_table() {
  destroy_real_matrix(&g_table.rows);
  g_table.ready = false;
  g_table.row_count = g_table.col_count = 0;
  g_table.b_prev = g_table.b_cur = 0;
}

int orthonormal_basis(int n, RealArray* out) {
  if (n < 2) return UTIL_ERR_ARGUMENT;
  orthonormal_table_init();
  if (!g_table.ready) return UTIL_ERR_ARGUMENT;
  if (g_table.col_count < n + 1) {
    AutoRealArray grown;
    if (!real_array_set_shape(&grown, static_cast<std::size_t>(n - 1), static_cast<std::size_t>(n + 1)))
      return UTIL_ERR_NO_MEMORY;
    for (int r = 0; r < g_table.row_count; ++r)
      for (int c = 0; c < g_table.col_count; ++c)
        ra_at(&grown, static_cast<std::size_t>(r), static_cast<std::size_t>(c)) =
            ra_at(&g_table.rows, static_cast<std::size_t>(r), static_cast<std::size_t>(c));
    UtilTrap trap;
    const uint32_t code = util_trap_run(trap, [&] {
      AutoRealArray pk, pk1, sq, q;
      for (int k = g_table.row_count; k < n - 1; ++k) {
        row_poly(&grown, k, &pk);
        // a = ∫ x p_k^2
        poly_multiply(&pk, &pk, &sq, &trap);
        poly_resize_keep(&sq, sq.length + 1, &trap);
        for (std::size_t i = sq.length - 1; i > 0; --i) sq.data[i] = sq.data[i - 1];
        sq.data[0] = 0;
        const double a = poly_integral(&sq, 0, 1);
        // q = (x - a) p_k - b_k p_(k-1), b_k the factor p_k was normalised by.
        poly_init(&q, static_cast<std::size_t>(n + 1), &trap);
        for (int i = 0; i < n; ++i) {
          q.data[i + 1] += pk.data[i];
          q.data[i] -= a * pk.data[i];
        }
        if (k > 1) {
          row_poly(&grown, k - 1, &pk1);
          for (int i = 0; i <= n; ++i) q.data[i] -= g_table.b_cur * pk1.data[i];
        }
        g_table.b_prev = g_table.b_cur;
        g_table.b_cur = std::sqrt(poly_square_integral(&q));
        for (int i = 0; i <= n; ++i)
          ra_at(&grown, static_cast<std::size_t>(k), static_cast<std::size_t>(i)) = q.data[i] / g_table.b_cur;
      }
    });
    if (code) return UTIL_ERR_NO_MEMORY;
    if (!shape_matrix(&g_table.rows, static_cast<std::size_t>(n - 1), static_cast<std::size_t>(n + 1))) {
      release_orthonormal_table();
      return UTIL_ERR_NO_MEMORY;
    }
    real_array_copy_matrix(&grown, &g_table.rows);
    g_table.row_count = n - 1;
    g_table.col_count = n + 1;
  }
  if (!shape_matrix(out, static_cast<std::size_t>(n - 1), static_cast<std::size_t>(n + 1))) return UTIL_ERR_NO_MEMORY;
  for (int r = 0; r < n - 1; ++r)
    for (int c = 0; c <= n; ++c)
      ra_at(out, static_cast<std::size_t>(r), static_cast<std::size_t>(c)) =
          ra_at(&g_table.rows, static_cast<std::size_t>(r), static_cast<std::size_t>(c));
  return UTIL_OK;
}

double poly_square_integral(const RealArray* p) {
  AutoRealArray sq;
  UtilTrap trap;
  double v = 0;
  if (util_trap_run(trap, [&] { poly_multiply(p, p, &sq, &trap); }) == 0) v = poly_integral(&sq, 0, 1);
  if (!(v > 0)) v = romberg_integrate(square_of, const_cast<RealArray*>(p), 0, 1);
  return std::fabs(v);
}

// ---- quadrature ------------------------------------------------------------

double trapezoid_refine(RealFunction f, void* data, double a, double b, int n) {
  if (n <= 1) {
    g_trapezoid = 0.5 * (b - a) * (f(data, a) + f(data, b));
    return g_trapezoid;
  }
  const long m = 1L << (n - 2);
  const double del = (b - a) / static_cast<double>(m);
  double x = a + 0.5 * del, sum = 0;
  for (long j = 0; j < m; ++j, x += del) sum += f(data, x);
  g_trapezoid = 0.5 * (g_trapezoid + (b - a) * sum / static_cast<double>(m));
  return g_trapezoid;
}

void neville_extrapolate(const double* xs, const double* ys, int count, double x, double* value, double* error) {
  std::vector<double> c(ys, ys + count), d(ys, ys + count);
  int ns = 0;
  double dif = std::fabs(x - xs[0]);
  for (int i = 1; i < count; ++i) {
    const double dift = std::fabs(x - xs[i]);
    if (dift < dif) {
      ns = i;
      dif = dift;
    }
  }
  double y = ys[ns--];
  double dy = 0;
  for (int m = 1; m < count; ++m) {
    for (int i = 0; i < count - m; ++i) {
      const double ho = xs[i] - x, hp = xs[i + m] - x;
      const double w = c[i + 1] - d[i];
      const double den = ho - hp;
      if (den == 0) {
        // Two equal abscissae: nothing more to gain.
        *value = y;
        *error = dy;
        return;
      }
      const double r = w / den;
      d[i] = hp * r;
      c[i] = ho * r;
    }
    dy = (2 * (ns + 1) < count - m) ? c[ns + 1] : d[ns--];
    y += dy;
  }
  *value = y;
  *error = dy;
}

double romberg_integrate(RealFunction f, void* data, double a, double b) {
  constexpr int kMax = 15, kPoints = 6;
  double s[kMax + 1], h[kMax + 2];
  double value = 0, error = 0;
  h[0] = 1;
  for (int j = 0; j < kMax; ++j) {
    s[j] = trapezoid_refine(f, data, a, b, j + 1);
    if (j + 1 >= kPoints) {
      neville_extrapolate(&h[j + 1 - kPoints], &s[j + 1 - kPoints], kPoints, 0.0, &value, &error);
      if (std::fabs(error) < 1.1920929e-7 * std::fabs(value) || std::fabs(error) < 2.220446e-15) return value;
    }
    h[j + 1] = 0.25 * h[j];
  }
  return value;
}

// ---- Sobol sequence --------------------------------------------------------

int sobol_next(int n, double* out) {
  if (n < 0 || !g_sobol.ready) {
    sobol_restart();
    if (n < 0) return 1;
  }
  uint32_t im = g_sobol.counter;
  int j = 1;
  for (; j <= kSobolBits; ++j) {
    if (!(im & 1)) break;
    im >>= 1;
  }
  if (j > kSobolBits) return 0;
  const double fac = 1.0 / static_cast<double>(1u << kSobolBits);
  for (int k = 1; k <= std::min(n, kSobolDims); ++k) {
    g_sobol.running[k] ^= g_sobol.directions[j][k];
    out[k] = g_sobol.running[k] * fac;
  }
  ++g_sobol.counter;
  return 1;
}

void sobol_reset() { sobol_next(-1, nullptr); }

int sobol_point_in_box(int n, const double* region, double* out) {
  if (!sobol_next(n, out)) return 0;
  for (int j = 1; j <= n; ++j) out[j] = region[j] + (region[n + j] - region[j]) * out[j];
  return 1;
}

// ---- MISER -----------------------------------------------------------------

int miser_integrate(PointFunction f, void* data, const double* region, int n, long points, double dith,
                    double* average, double* variance) {
  if (n < 1 || n > kSobolDims) return 0;
  try {
    return miser(f, data, region, n, points, dith, average, variance);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

void reset_miser_generator() { g_miser = MiserState{}; }

long miser_subdivisions() { return g_miser.subdivisions; }
