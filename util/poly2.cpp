// Bivariate polynomials on coefficient matrices.
#include "util/poly2.h"

#include <algorithm>
#include <cstring>

#include "util/poly.h"

namespace {

constexpr uint32_t kNoMemory = util_code(UTIL_MODULE_POLY, UTIL_CODE_NO_MEMORY);

std::size_t rows_of(const RealArray* m) { return m && m->data ? ra_rows(m) : 0; }
std::size_t cols_of(const RealArray* m) { return m && m->data ? ra_cols(m) : 0; }

void size_vector(RealArray* out, std::size_t n, UtilTrap* trap) {
  if (n == 0) {
    out->length = 0;
    return;
  }
  if (!real_array_set_length(out, n)) util_raise(trap, kNoMemory);
}

void shape_matrix(RealArray* out, std::size_t r, std::size_t c, UtilTrap* trap, uint32_t code = kNoMemory) {
  if (!real_array_set_shape(out, r, c)) util_raise(trap, code);
}

}  // namespace

RealArray* poly2_rows_at(const RealArray* m, double x, RealArray* out, UtilTrap* trap) {
  const std::size_t r = rows_of(m), c = cols_of(m);
  AutoRealArray tmp;
  size_vector(&tmp, r, trap);
  for (std::size_t i = 0; i < r; ++i) {
    if (x == 0 || c == 1) {
      tmp.data[i] = ra_at(m, i, 0);
      continue;
    }
    double s = ra_at(m, i, c - 1);
    for (std::size_t j = c - 1; j-- > 0;) s = s * x + ra_at(m, i, j);
    tmp.data[i] = s;
  }
  real_array_copy_vector(&tmp, out);
  if (out->length != r) util_raise(trap, kNoMemory);
  return out;
}

RealArray* poly2_substitute_v(const RealArray* m, double x, RealArray* out, UtilTrap* trap) {
  const std::size_t r = rows_of(m), c = cols_of(m);
  AutoRealArray tmp;
  size_vector(&tmp, r, trap);
  for (std::size_t i = 0; i < r; ++i) tmp.data[i] = ra_at(m, i, 0);
  if (x != 0 && c > 1) {
    double power = 1;
    for (std::size_t j = 1; j < c; ++j) {
      power *= x;
      for (std::size_t i = 0; i < r; ++i) tmp.data[i] += ra_at(m, i, j) * power;
    }
  }
  real_array_copy_vector(&tmp, out);
  if (out->length != r) util_raise(trap, kNoMemory);
  return out;
}

RealArray* poly2_substitute_u(const RealArray* m, double x, RealArray* out, UtilTrap* trap) {
  const std::size_t r = rows_of(m), c = cols_of(m);
  AutoRealArray tmp;
  size_vector(&tmp, c, trap);
  for (std::size_t j = 0; j < c; ++j) tmp.data[j] = ra_at(m, 0, j);
  if (x != 0 && r > 1) {
    double power = 1;
    for (std::size_t i = 1; i < r; ++i) {
      power = x == 1 ? 1 : power * x;
      for (std::size_t j = 0; j < c; ++j) tmp.data[j] += ra_at(m, i, j) * power;
    }
  }
  real_array_copy_vector(&tmp, out);
  if (out->length != c) util_raise(trap, kNoMemory);
  return out;
}

RealArray* poly2_substitute(const RealArray* m, int which, double u, double v, double* used_out, RealArray* out,
                            UtilTrap* trap) {
  const double used = which ? v : u;
  if (used_out) *used_out = used;
  return which ? poly2_substitute_v(m, v, out, trap) : poly2_substitute_u(m, u, out, trap);
}

double poly2_eval(const RealArray* m, double u, double v) {
  const std::size_t c = cols_of(m);
  double local[21];
  AutoRealArray heap;
  RealArray view = real_array_view(local, 21);
  RealArray* tmp = c <= 21 ? &view : &heap;
  UtilTrap trap;
  poly2_substitute_u(m, u, tmp, &trap);
  return poly_eval(tmp, v);
}

double basis_combination(const RealArray* coefficients, const RealArray* weights, const RealArray* m, double x) {
  AutoRealArray b;
  UtilTrap trap;
  poly2_rows_at(m, x, &b, &trap);
  const std::size_t n = std::min<std::size_t>(b.length, ra_length(coefficients));
  double num = 0, den = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (weights && weights->data && i < weights->length) {
      num += weights->data[i] * coefficients->data[i] * b.data[i];
      den += weights->data[i] * b.data[i];
    } else {
      num += coefficients->data[i] * b.data[i];
    }
  }
  return weights && weights->data ? num / den : num;
}

RealArray* poly2_outer_product(const RealArray* a, const RealArray* b, RealArray* out, UtilTrap* trap) {
  const std::size_t na = ra_length(a), nb = ra_length(b);
  shape_matrix(out, na, nb, trap, POLY_TOO_SMALL);
  for (std::size_t i = 0; i < na; ++i)
    for (std::size_t j = 0; j < nb; ++j) ra_at(out, i, j) = a->data[i] * b->data[j];
  return out;
}

RealArray* poly2_sample_line(const RealArray* m, int which, double u, double v, double step, std::size_t n,
                             RealArray* out, UtilTrap* trap) {
  AutoRealArray line;
  util_cleanup_frame([&] {
    poly2_substitute(m, which, u, v, nullptr, &line, trap);
    size_vector(out, n, trap);
    for (std::size_t i = 0; i < n; ++i) out->data[i] = poly_eval(&line, step * static_cast<double>(i));
  });
  return out;
}

RealArray* poly2_sample_at(const RealArray* m, int which, double x, const RealArray* params, RealArray* out,
                           UtilTrap* trap) {
  AutoRealArray line;
  util_cleanup_frame([&] {
    poly2_substitute(m, which, x, x, nullptr, &line, trap);
    poly_eval_many(&line, params, out, trap);
  });
  return out;
}

RealArray* poly2_sample_by_callback(const RealArray* m, int which, double x, Poly2NextParameter next, RealArray* out,
                                    UtilTrap* trap) {
  AutoRealArray line;
  util_cleanup_frame([&] {
    poly2_substitute(m, which, x, x, nullptr, &line, trap);
    double t = 0;
    for (std::size_t i = 0; i < out->length && out->data; ++i) {
      out->data[i] = poly_eval(&line, t);
      if (!next || !next(t, i, &t)) break;
    }
  });
  return out;
}

void poly2_partial_derivatives(const RealArray* m, RealArray* du, RealArray* dv, UtilTrap* trap) {
  const std::size_t r = rows_of(m), c = cols_of(m);
  if (du) {
    AutoRealArray t;
    shape_matrix(&t, std::max<std::size_t>(r, 2) - 1, c, trap);
    for (std::size_t i = 1; i < r; ++i)
      for (std::size_t j = 0; j < c; ++j) ra_at(&t, i - 1, j) = static_cast<double>(i) * ra_at(m, i, j);
    real_array_copy_matrix(&t, du);
    if (!same_real_matrix_shape(&t, du)) util_raise(trap, kNoMemory);
  }
  if (dv) {
    AutoRealArray t;
    shape_matrix(&t, r, std::max<std::size_t>(c, 2) - 1, trap);
    for (std::size_t i = 0; i < r; ++i)
      for (std::size_t j = 1; j < c; ++j) ra_at(&t, i, j - 1) = static_cast<double>(j) * ra_at(m, i, j);
    real_array_copy_matrix(&t, dv);
    if (!same_real_matrix_shape(&t, dv)) util_raise(trap, kNoMemory);
  }
}

namespace {

// Applies p -> p(a + b·x) to every column (along_rows false) or row of m.
RealArray* affine_lines(const RealArray* m, double a, double b, bool rows, RealArray* out, UtilTrap* trap) {
  const std::size_t r = rows_of(m), c = cols_of(m);
  AutoRealArray result, line, mapped;
  util_cleanup_frame([&] {
    shape_matrix(&result, r, c, trap);
    const std::size_t lines = rows ? r : c, len = rows ? c : r;
    for (std::size_t k = 0; k < lines; ++k) {
      size_vector(&line, len, trap);
      for (std::size_t e = 0; e < len; ++e) line.data[e] = rows ? ra_at(m, k, e) : ra_at(m, e, k);
      poly_affine_argument(&line, a, b, &mapped, trap);
      for (std::size_t e = 0; e < len; ++e) {
        const double v = e < mapped.length ? mapped.data[e] : 0.0;
        if (rows)
          ra_at(&result, k, e) = v;
        else
          ra_at(&result, e, k) = v;
      }
    }
    real_array_copy_matrix(&result, out);
    if (!same_real_matrix_shape(&result, out)) util_raise(trap, kNoMemory);
  });
  return out;
}

}  // namespace

RealArray* poly2_affine_u(const RealArray* m, double a, double b, RealArray* out, UtilTrap* trap) {
  return affine_lines(m, a, b, false, out, trap);
}

RealArray* poly2_affine_v(const RealArray* m, double a, double b, RealArray* out, UtilTrap* trap) {
  return affine_lines(m, a, b, true, out, trap);
}

RealArray* poly2_reparametrize_u(const RealArray* m, const double target[2], const double source[2], RealArray* out,
                                 UtilTrap* trap) {
  double a = 0, b = 1;
  interval_map(target, source, &a, &b);
  return poly2_affine_u(m, a, b, out, trap);
}

RealArray* poly2_reparametrize_v(const RealArray* m, const double target[2], const double source[2], RealArray* out,
                                 UtilTrap* trap) {
  double a = 0, b = 1;
  interval_map(target, source, &a, &b);
  return poly2_affine_v(m, a, b, out, trap);
}

int poly2_reparametrize_v_rows(RealArray* m, const double target[2], const double source[2], UtilTrap* trap) {
  double a = 0, b = 1;
  interval_map(target, source, &a, &b);
  const std::size_t r = rows_of(m), c = cols_of(m);
  AutoRealArray row;
  util_cleanup_frame([&] {
    for (std::size_t i = 0; i < r; ++i) {
      size_vector(&row, c, trap);
      std::memcpy(row.data, &ra_at(m, i, 0), c * sizeof(double));
      poly_affine_argument(&row, a, b, &row, trap);
      for (std::size_t j = 0; j < c; ++j) ra_at(m, i, j) = j < row.length ? row.data[j] : 0.0;
    }
  });
  return 1;
}

RealArray* poly2_on_segment(const RealArray* m, double a, double b, double c, double d, RealArray* out,
                            UtilTrap* trap) {
  if (c == a) {
    poly2_substitute_u(m, c, out, trap);
    return poly_affine_argument(out, b, d - b, out, trap);
  }
  if (d == b) {
    poly2_substitute_v(m, d, out, trap);
    return poly_affine_argument(out, a, c - a, out, trap);
  }
  AutoRealArray t1, t2;
  util_cleanup_frame([&] {
    poly2_affine_u(m, a, c - a, &t1, trap);
    poly2_affine_v(&t1, b, d - b, &t2, trap);
    const std::size_t r = rows_of(&t2), n = cols_of(&t2);
    size_vector(out, r + n ? r + n - 1 : 0, trap);
    for (std::size_t i = 0; i < r; ++i)
      for (std::size_t j = 0; j < n; ++j) out->data[i + j] += ra_at(&t2, i, j);
  });
  return out;
}

int poly2_sign_changes(const RealArray* m, int along) {
  if (along != 0 && along != 1) return 0;
  const std::size_t r = rows_of(m), c = cols_of(m);
  const std::size_t lines = along ? r : c, len = along ? c : r;
  int total = 0;
  for (std::size_t k = 0; k < lines; ++k) {
    int last = 0;
    for (std::size_t e = 0; e < len; ++e) {
      const double v = along ? ra_at(m, k, e) : ra_at(m, e, k);
      if (v == 0) continue;
      const int s = v > 0 ? 1 : -1;
      if (last && s != last) ++total;
      last = s;
    }
  }
  return total;
}
