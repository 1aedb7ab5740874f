// Univariate polynomials: basic algebra, evaluation, division, derivatives
// and argument substitutions.
#include "util/poly.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace {

constexpr uint32_t kPolyNoMemory = util_code(UTIL_MODULE_POLY, UTIL_CODE_NO_MEMORY);

std::size_t count_of(const RealArray* p) { return p && p->data ? p->length : 0; }

double coef(const RealArray* p, std::size_t i) { return i < count_of(p) ? p->data[i] : 0.0; }

// Sizes out to n zero coefficients; raises when it cannot.
void size_output(RealArray* out, std::size_t n, UtilTrap* trap) {
  if (n == 0) {
    out->length = 0;
    return;
  }
  if (!real_array_set_length(out, n)) util_raise(trap, kPolyNoMemory);
}

// Sizes out to n coefficients and copies src[0..n) into it.
void put(RealArray* out, const double* src, std::size_t n, UtilTrap* trap) {
  size_output(out, n, trap);
  if (n) std::memmove(out->data, src, n * sizeof(double));
}

}  // namespace

// ---- basic operations ------------------------------------------------------

RealArray* poly_init(RealArray* p, std::size_t n, UtilTrap* trap) {
  if (p->storage == REAL_ARRAY_AUTO) destroy_real_vector(p);
  *p = RealArray{};
  size_output(p, n, trap);
  return p;
}

RealArray* poly_resize_keep(RealArray* p, std::size_t n, UtilTrap* trap) {
  if (n && !real_array_resize(p, n)) util_raise(trap, kPolyNoMemory);
  if (!n) p->length = 0;
  return p;
}

bool poly_same_storage(const RealArray* p, const RealArray* q) {
  return p && q && p->data && q->data && (p == q || p->data == q->data);
}

bool poly_aliases(const RealArray* p, const RealArray* q, UtilTrap*) { return poly_same_storage(p, q); }

std::size_t poly_degree(const RealArray* p, UtilTrap*) {
  for (std::size_t i = count_of(p); i-- > 1;)
    if (p->data[i] != 0) return i;
  return 0;
}

RealArray* poly_trim(RealArray* p, UtilTrap* trap) {
  if (count_of(p)) p->length = static_cast<uint32_t>(poly_degree(p, trap) + 1);
  return p;
}

RealArray* poly_copy(const RealArray* p, RealArray* out, UtilTrap* trap) {
  if (poly_same_storage(p, out)) return out;
  const std::size_t n = poly_degree(p, trap) + 1;
  size_output(out, n, trap);
  const std::size_t have = std::min(n, count_of(p));
  if (have) std::memcpy(out->data, p->data, have * sizeof(double));
  return out;
}

double poly_max_abs(const RealArray* p) {
  double m = 0;
  for (std::size_t i = 0; i < count_of(p); ++i) m = std::max(m, std::fabs(p->data[i]));
  return m;
}

double geometric_sum(double x, int n) {
  if (x == 0) return 0;
  if (x == 1) return static_cast<double>(n) + 1;
  double power = 1;
  for (int i = 0; i <= n; ++i) power *= x;
  return (1 - power) / (1 - x);
}

namespace {

RealArray* divide_all(const RealArray* p, double d, RealArray* out, UtilTrap* trap) {
  const std::size_t n = count_of(p);
  if (!poly_same_storage(p, out)) size_output(out, n, trap);
  for (std::size_t i = 0; i < n; ++i) out->data[i] = p->data[i] / d;
  return out;
}

}  // namespace

RealArray* poly_normalize_max(const RealArray* p, RealArray* out, UtilTrap* trap) {
  return divide_all(p, poly_max_abs(p), out, trap);
}

RealArray* poly_normalize_last(const RealArray* p, RealArray* out, UtilTrap* trap) {
  const std::size_t n = count_of(p);
  return divide_all(p, n ? p->data[n - 1] : 1.0, out, trap);
}

RealArray* poly_reverse(const RealArray* p, RealArray* out, UtilTrap* trap) {
  const std::size_t n = count_of(p);
  if (poly_same_storage(p, out)) {
    std::reverse(out->data, out->data + n);
    return out;
  }
  size_output(out, n, trap);
  for (std::size_t i = 0; i < n; ++i) out->data[i] = p->data[n - 1 - i];
  return out;
}

int poly_sign_changes(const RealArray* p, UtilTrap*) {
  int changes = 0;
  int last = 0;
  for (std::size_t i = 0; i < count_of(p); ++i) {
    const double c = p->data[i];
    if (c == 0) continue;
    const int sign = c > 0 ? 1 : -1;
    if (last && sign != last) ++changes;
    last = sign;
  }
  return changes;
}

namespace {

// out = a + sign·b over the longer count.
RealArray* add_scaled(const RealArray* a, const RealArray* b, double sign, RealArray* out, UtilTrap* trap) {
  const std::size_t na = count_of(a), nb = count_of(b);
  const std::size_t n = std::max(na, nb);
  const bool in_place = poly_same_storage(out, a) || poly_same_storage(out, b);
  if (!in_place) {
    if (n) real_array_set_length(out, n);
    else out->length = 0;
  }
  if (out->capacity < n * sizeof(double) || (n && !out->data)) util_raise(trap, POLY_TOO_SMALL);
  for (std::size_t i = 0; i < n; ++i) out->data[i] = coef(a, i) + sign * coef(b, i);
  out->length = static_cast<uint32_t>(n);
  return out;
}

}  // namespace

RealArray* poly_add(const RealArray* a, const RealArray* b, RealArray* out, UtilTrap* trap) {
  return add_scaled(a, b, 1.0, out, trap);
}

RealArray* poly_subtract(const RealArray* a, const RealArray* b, RealArray* out, UtilTrap* trap) {
  if (poly_same_storage(a, b)) {
    const std::size_t n = count_of(a);
    if (poly_same_storage(out, a))
      std::fill(out->data, out->data + n, 0.0);
    else
      size_output(out, n, trap);
    return out;
  }
  return add_scaled(a, b, -1.0, out, trap);
}

RealArray* poly_multiply(const RealArray* a, const RealArray* b, RealArray* out, UtilTrap* trap) {
  const std::size_t na = count_of(a), nb = count_of(b);
  AutoRealArray product;
  util_cleanup_frame([&] {
    if (na == 0 || nb == 0) {
      size_output(&product, 1, trap);
    } else {
      size_output(&product, na + nb - 1, trap);
      for (std::size_t i = 0; i < na; ++i)
        for (std::size_t j = 0; j < nb; ++j) product.data[i + j] += a->data[i] * b->data[j];
    }
    poly_copy(&product, out, trap);
  });
  return out;
}

// ---- evaluation ------------------------------------------------------------

double poly_eval(const RealArray* p, double x) {
  const std::size_t n = count_of(p);
  if (n == 0) return 0;
  const double* c = p->data;
  if (x == 0) return c[0];
  switch (n) {
    case 1: return c[0];
    case 2: return c[0] + x * c[1];
    case 3: return c[0] + x * (c[1] + x * c[2]);
    case 4: return c[0] + x * (c[1] + x * (c[2] + x * c[3]));
    default: break;
  }
  double v = c[n - 1];
  for (std::size_t i = n - 1; i-- > 0;) v = x * v + c[i];
  return v;
}

void poly_eval_with_derivative(const RealArray* p, double x, double* value, double* derivative, UtilTrap* trap) {
  const std::size_t d = poly_degree(p, trap);
  double v, q;
  if (d == 0) {
    v = coef(p, 0);
    q = 0;
  } else if (x == 0) {
    v = p->data[0];
    q = p->data[1];
  } else {
    const double* c = p->data;
    q = c[d];
    v = x * c[d] + c[d - 1];
    for (std::size_t i = d - 1; i-- > 0;) {
      q = x * q + v;
      v = x * v + c[i];
    }
  }
  if (value) *value = v;
  if (derivative) *derivative = q;
}

RealArray* poly_eval_many(const RealArray* p, const RealArray* xs, RealArray* out, UtilTrap* trap) {
  const std::size_t n = count_of(xs);
  if (!poly_same_storage(xs, out)) size_output(out, n, trap);
  for (std::size_t i = 0; i < n; ++i) out->data[i] = poly_eval(p, xs->data[i]);
  return out;
}

RealArray* poly_derivatives_at(const RealArray* p, double x, std::size_t k, RealArray* out, UtilTrap* trap) {
  AutoRealArray work;
  util_cleanup_frame([&] {
    poly_copy(p, &work, trap);
    const std::size_t d = poly_degree(&work, trap);
    if (k == std::numeric_limits<std::size_t>::max()) util_raise(trap, kPolyNoMemory);
    size_output(out, k + 1, trap);
    for (std::size_t i = 0; i <= std::min(k, d); ++i) {
      out->data[i] = poly_eval(&work, x);
      // Differentiate in place: c_j <- (j + 1)·c_(j+1).
      const std::size_t n = work.length;
      for (std::size_t j = 0; j + 1 < n; ++j) work.data[j] = static_cast<double>(j + 1) * work.data[j + 1];
      if (n > 1) work.length = static_cast<uint32_t>(n - 1);
    }
  });
  return out;
}

double real_int_power(double x, int n) {
  switch (n) {
    case 0: return 1;
    case 1: return x;
    case 2: return x * x;
    case 3: return x * x * x;
    case 4: {
      const double x2 = x * x;
      return x2 * x2;
    }
    default: break;
  }
  unsigned long long e = n < 0 ? 0ULL - static_cast<unsigned long long>(static_cast<long long>(n))
                               : static_cast<unsigned long long>(n);
  double result = 1, base = x;
  while (e) {
    if (e & 1) result *= base;
    e >>= 1;
    if (e) base *= base;
  }
  return n < 0 ? 1 / result : result;
}

double poly_integral(const RealArray* p, double a, double b) {
  double sum = 0;
  const std::size_t n = count_of(p);
  for (std::size_t i = 0; i < n; ++i) {
    const double e = static_cast<double>(i + 1);
    if (a == 0 && b == 1)
      sum += p->data[i] / e;
    else if (a == 0)
      sum += p->data[i] * std::pow(b, e) / e;
    else
      sum += p->data[i] * (std::pow(b, e) - std::pow(a, e)) / e;
  }
  return sum;
}

// ---- division --------------------------------------------------------------

int poly_divide(const RealArray* a, const RealArray* b, RealArray* quotient, RealArray* remainder, UtilTrap* trap) {
  const std::size_t na = poly_degree(a, trap), nb = poly_degree(b, trap);
  if (na < nb || count_of(b) == 0) util_raise(trap, POLY_BAD_DEGREE);
  if (poly_same_storage(quotient, a) || poly_same_storage(quotient, b) || poly_same_storage(quotient, remainder))
    util_raise(trap, POLY_ALIASED);
  size_output(quotient, na - nb + 1, trap);
  const bool remainder_in_input = poly_same_storage(remainder, a) || poly_same_storage(remainder, b);
  if (remainder && !remainder_in_input) size_output(remainder, nb, trap);
  AutoRealArray w;
  return util_cleanup_frame([&] {
    poly_copy(a, &w, trap);
    const double lead = b->data[nb];
    for (std::size_t k = na - nb + 1; k-- > 0;) {
      const double q = w.data[nb + k] / lead;
      quotient->data[k] = q;
      for (std::size_t j = nb; j-- > 0;) w.data[k + j] -= q * b->data[j];
    }
    bool divides = true;
    for (std::size_t i = 0; i < nb; ++i)
      if (w.data[i] != 0) divides = false;
    if (remainder) {
      // The whole remainder is written, so stale values of an input used as
      // the output cannot survive.
      std::memcpy(remainder->data, w.data, nb * sizeof(double));
      remainder->length = static_cast<uint32_t>(nb);
    }
    return divides ? 1 : 0;
  });
}

double poly_divide_x_minus_1(const RealArray* p, RealArray* out, double, UtilTrap* trap) {
  const std::size_t count = count_of(p);
  const bool in_place = poly_same_storage(p, out);
  if (count == 0) {
    size_output(out, 1, trap);
    return 0;
  }
  const std::size_t n = count - 1;
  const double p0 = p->data[0];
  if (n == 0) {
    if (!in_place) size_output(out, 1, trap);
    out->data[0] = 0;
    out->length = 1;
    return p0;
  }
  double next = p->data[n - 1];  // p_(n-1) as it was on entry
  double q = p->data[n];         // q_(n-1)
  if (!in_place) size_output(out, n, trap);
  double* o = out->data;
  if (in_place) o[n] = 0;
  o[n - 1] = q;
  for (std::size_t j = n - 1; j >= 1; --j) {
    const double pj = next;
    next = p->data[j - 1];
    q = pj + q;
    o[j - 1] = q;
  }
  out->length = static_cast<uint32_t>(n);
  return p0 + q;
}

// ---- derivatives -----------------------------------------------------------

RealArray* poly_derivative(const RealArray* p, RealArray* out, UtilTrap* trap) {
  if (poly_same_storage(p, out)) util_raise(trap, POLY_ALIASED);
  const std::size_t d = poly_degree(p, trap);
  size_output(out, std::max<std::size_t>(d, 1), trap);
  for (std::size_t i = 0; i < d; ++i) out->data[i] = static_cast<double>(i + 1) * p->data[i + 1];
  return out;
}

RealArray* poly_nth_derivative(const RealArray* p, std::size_t k, RealArray* out, UtilTrap* trap) {
  if (poly_same_storage(p, out)) util_raise(trap, POLY_ALIASED);
  const std::size_t d = poly_degree(p, trap);
  if (k > d) {
    size_output(out, 1, trap);
    return out;
  }
  size_output(out, d - k + 1, trap);
  for (std::size_t i = 0; i + k <= d; ++i) {
    // (i+1)(i+2)...(i+k), exact while it fits 64 bits
    uint64_t factor = 1;
    for (std::size_t j = 1; j <= k; ++j) factor *= static_cast<uint64_t>(i + j);
    out->data[i] = coef(p, k + i) * static_cast<double>(factor);
  }
  return out;
}

// ---- argument substitutions ------------------------------------------------

RealArray* poly_substitute_power(const RealArray* p, std::size_t k, RealArray* out, UtilTrap* trap) {
  if (k == 0) util_raise(trap, POLY_BAD_DEGREE);
  const std::size_t d = poly_degree(p, trap);
  if (k == 1 || d == 0) return poly_copy(p, out, trap);
  if (p == out || poly_same_storage(p, out)) util_raise(trap, POLY_ALIASED);
  if (k > (std::numeric_limits<uint32_t>::max() - 1) / d) util_raise(trap, kPolyNoMemory);
  size_output(out, k * d + 1, trap);
  for (std::size_t i = 0; i <= d; ++i) out->data[k * i] = p->data[i];
  return out;
}

RealArray* poly_scale_argument(const RealArray* p, double s, RealArray* out, UtilTrap* trap) {
  if (s == 0) util_raise(trap, POLY_BAD_SCALE);
  const std::size_t n = count_of(p);
  if (!poly_same_storage(p, out)) put(out, p->data, n, trap);
  double f = 1;
  for (std::size_t i = 0; i < n; ++i) {
    out->data[i] *= f;
    f *= s;
  }
  return out;
}

namespace {

// out_i = c_i·2^(k·(i - base)) for first <= i < last, the other entries
// copied; 0 as soon as an exponent leaves the range.
int scale_pow2(const RealArray* p, int k, std::size_t base, std::size_t first, std::size_t last, RealArray* out,
               UtilTrap* trap) {
  const std::size_t n = count_of(p);
  if (!poly_same_storage(p, out)) put(out, p->data, n, trap);
  for (std::size_t i = first; i < std::min(last, n); ++i) {
    int e = 0;
    const double m = std::frexp(out->data[i], &e);
    const long long shift = static_cast<long long>(k) * (static_cast<long long>(i) - static_cast<long long>(base));
    const long long exponent = e + shift;
    if (exponent < -1021 || exponent > 1024) return 0;
    out->data[i] = std::ldexp(m, static_cast<int>(exponent));
  }
  return 1;
}

}  // namespace

int poly_scale_argument_pow2(const RealArray* p, int k, RealArray* out, UtilTrap* trap) {
  return scale_pow2(p, k, 0, 1, count_of(p), out, trap);
}

int poly_scale_argument_pow2_lead(const RealArray* p, int k, RealArray* out, UtilTrap* trap) {
  const std::size_t d = poly_degree(p, trap);
  return scale_pow2(p, k, d, 0, d, out, trap);
}

RealArray* poly_shift_argument(const RealArray* p, double a, RealArray* out, UtilTrap* trap) {
  if (!poly_same_storage(p, out)) poly_copy(p, out, trap);
  const std::size_t count = count_of(out);
  if (count < 2) return out;
  const std::size_t n = count - 1;
  double* c = out->data;
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t k = n; k > j; --k) {
      if (a == 1)
        c[k - 1] = c[k - 1] + c[k];
      else if (a == -1)
        c[k - 1] = c[k - 1] - c[k];
      else
        c[k - 1] = c[k - 1] + a * c[k];
    }
  return out;
}

RealArray* poly_compose_affine(const RealArray* p, double a, double b, RealArray* out, UtilTrap* trap) {
  poly_copy(p, out, trap);
  const std::size_t count = count_of(out);
  if (count <= 1) return out;
  const std::size_t n = count - 1;
  AutoRealArray tmp;
  util_cleanup_frame([&] {
    size_output(&tmp, n + 1, trap);
    double* s = tmp.data;
    double* r = out->data;
    for (std::size_t i = n; i >= 1; --i) {
      for (std::size_t j = n + 1; j-- > i;) s[j] = b * r[j];
      s[i - 1] = r[i - 1];
      for (std::size_t d = n; d >= i; --d) {
        s[d - 1] = s[d - 1] + a * r[d];
        r[d] = s[d];
      }
      r[i - 1] = s[i - 1];
    }
  });
  return out;
}

RealArray* poly_affine_argument(const RealArray* p, double a, double b, RealArray* out, UtilTrap* trap) {
  if (b == 1 && a == 0) return poly_copy(p, out, trap);
  if (b == 1) return poly_shift_argument(p, a, out, trap);
  if (a == 0 && b != 0) return poly_scale_argument(p, b, out, trap);
  return poly_compose_affine(p, a, b, out, trap);
}

void interval_map(const double target[2], const double source[2], double* a, double* b) {
  const double scale = (target[1] - target[0]) / (source[1] - source[0]);
  if (b) *b = scale;
  if (a) *a = target[0] - scale * source[0];
}

RealArray* poly_reparametrize(const RealArray* p, const double target[2], const double source[2], RealArray* out,
                              UtilTrap* trap) {
  double a = 0, b = 1;
  interval_map(target, source, &a, &b);
  return poly_affine_argument(p, a, b, out, trap);
}

void poly_split_at(const RealArray* p, double t, RealArray* left, RealArray* right) {
  UtilTrap trap;
  // The piece written into p itself goes last, so the other reads p intact.
  if (left && poly_same_storage(p, left)) {
    if (right) poly_affine_argument(p, t, 1 - t, right, &trap);
    poly_affine_argument(p, 0, t, left, &trap);
  } else {
    if (left) poly_affine_argument(p, 0, t, left, &trap);
    if (right) poly_affine_argument(p, t, 1 - t, right, &trap);
  }
}

RealArray* poly_binomial_power(double a, double b, std::size_t n, RealArray* out, UtilTrap* trap) {
  std::vector<int32_t> row;
  util_cleanup_frame([&] {
    const bool exact = n <= 33;
    if (exact) binomial_half_row(static_cast<int>(n), &row, trap);
    size_output(out, n + 1, trap);
    for (std::size_t k = 0; k <= n; ++k) {
      const std::size_t kk = std::min(k, n - k);
      const double c = exact ? row[kk] : binomial_coefficient(static_cast<int>(std::min<std::size_t>(n, INT_MAX)),
                                                              static_cast<int>(kk));
      out->data[k] = c * real_int_power(a, static_cast<int>(n - k)) * real_int_power(b, static_cast<int>(k));
    }
  });
  return out;
}

// ---- binomial coefficients -------------------------------------------------

int32_t* binomial_half_row(int n, std::vector<int32_t>* table, UtilTrap* trap) {
  if (n < 0 || n > 33) util_raise(trap, POLY_BAD_DEGREE);
  const std::size_t count = static_cast<std::size_t>(n) / 2 + 1;
  int32_t* values;
  if (table) {
    try {
      table->resize(count);
    } catch (const std::bad_alloc&) {
      util_raise(trap, UTIL_CODE_NO_MEMORY);
    }
    values = table->data();
  } else {
    values = static_cast<int32_t*>(std::malloc(count * sizeof(int32_t)));
    if (!values) util_raise(trap, UTIL_CODE_NO_MEMORY);
  }
  values[0] = 1;
  for (std::size_t k = 1; k < count; ++k)
    values[k] = static_cast<int32_t>(static_cast<int64_t>(n - static_cast<int>(k) + 1) * values[k - 1] /
                                     static_cast<int64_t>(k));
  return values;
}

double binomial_coefficient(int n, int k) {
  if (k == n) return 1;
  if (n == k + 1) return n;
  if (k < 0 || n < 0 || k > n) return 0;
  // Exact in integers while both products stay below 2^31.
  int64_t num = 1, den = 1;
  bool fits = true;
  for (int i = 0; i < k && fits; ++i) {
    num *= static_cast<int64_t>(n - i);
    den *= static_cast<int64_t>(i + 1);
    fits = num < (int64_t{1} << 31) && den < (int64_t{1} << 31);
  }
  if (fits) return static_cast<double>(num / den);
  double numerator = 1, factorial = 1;
  for (int i = 0; i < k; ++i) numerator *= static_cast<double>(n - i);
  for (int i = 1; i <= k;) {
    double group = 1;
    for (int j = 0; j < 8 && i <= k; ++j, ++i) group *= static_cast<double>(i);
    factorial *= group;
  }
  return numerator / factorial;
}
