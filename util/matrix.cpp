// Dense matrices, Gaussian elimination, back substitution and the inverse.
#include "util/matrix.h"

#include <cfloat>
#include <cmath>
#include <utility>

namespace {

constexpr double kTinyPivot = 2.220446049250313e-16;  // 2^-52

// Entries of a matrix that has a block (0 without one).
std::size_t entries(const RealArray* a) { return a && a->data ? ra_count(a) : 0; }

// A matrix or vector whose entries can be read.
bool readable(const RealArray* a) { return a && (a->data || ra_count(a) == 0); }
bool readable_vector(const RealArray* v) { return v && (v->data || v->length == 0); }

bool same_block(const RealArray* a, const RealArray* b) { return a && b && a->data && a->data == b->data; }

bool can_shape(const RealArray* out, std::size_t rows, std::size_t cols) {
  return !out->data || out->capacity >= rows * cols * sizeof(double);
}

// Shapes out to rows x cols and lets fill write the result; when out shares
// a block with an input the result is built in a temporary first.
template <class F>
RealArray* produce_matrix(RealArray* out, std::size_t rows, std::size_t cols, bool aliased, F fill) {
  if (!out) return nullptr;
  if (!aliased) {
    if (!real_array_set_shape(out, rows, cols)) return nullptr;
    fill(out);
    return out;
  }
  if (!can_shape(out, rows, cols)) return nullptr;
  AutoRealArray t;
  if (!real_array_set_shape(&t, rows, cols)) return nullptr;
  fill(&t);
  real_array_copy_matrix(&t, out);
  return out;
}

template <class F>
RealArray* produce_vector(RealArray* out, std::size_t n, bool aliased, F fill) {
  if (!out) return nullptr;
  if (!aliased) {
    if (!real_array_set_length(out, n)) return nullptr;
    fill(out->data);
    return out;
  }
  AutoRealArray t;
  if (!real_array_set_length(&t, n)) return nullptr;
  fill(t.data);
  if (!real_array_copy_vector(&t, out) || out->length != n) return nullptr;
  return out;
}

template <class Op>
RealArray* entrywise(const RealArray* a, const RealArray* b, RealArray* out, Op op) {
  if (!a || !b || !out || !same_real_matrix_shape(a, b)) return nullptr;
  if (ra_count(a) && (!a->data || !b->data)) return nullptr;
  const std::size_t n = ra_count(a);
  if (out != a && out != b) {
    if (same_block(out, a) || same_block(out, b)) {
      if (!same_real_matrix_shape(out, a)) return nullptr;
    } else if (!real_array_set_shape(out, a->rows, ra_cols(a))) {
      return nullptr;
    }
  }
  for (std::size_t i = 0; i < n; ++i) out->data[i] = op(a->data[i], b->data[i]);
  return out;
}

}  // namespace

RealArray* mat_multiply(const RealArray* a, const RealArray* b, RealArray* out) {
  if (!readable(a) || !readable(b) || ra_rows(b) < ra_cols(a)) return nullptr;
  const std::size_t n = ra_cols(a);
  return produce_matrix(out, ra_rows(a), ra_cols(b), same_block(out, a) || same_block(out, b), [&](RealArray* o) {
    for (std::size_t i = 0; i < ra_rows(a); ++i)
      for (std::size_t j = 0; j < ra_cols(b); ++j) {
        double s = 0;
        for (std::size_t k = 0; k < n; ++k) s += ra_at(a, i, k) * ra_at(b, k, j);
        ra_at(o, i, j) = s;
      }
  });
}

RealArray* mat_multiply_tn(const RealArray* a, const RealArray* b, RealArray* out) {
  if (!readable(a) || !readable(b) || ra_rows(b) < ra_rows(a)) return nullptr;
  const std::size_t n = ra_rows(a);
  return produce_matrix(out, ra_cols(a), ra_cols(b), same_block(out, a) || same_block(out, b), [&](RealArray* o) {
    for (std::size_t i = 0; i < ra_cols(a); ++i)
      for (std::size_t j = 0; j < ra_cols(b); ++j) {
        double s = 0;
        for (std::size_t k = 0; k < n; ++k) s += ra_at(a, k, i) * ra_at(b, k, j);
        ra_at(o, i, j) = s;
      }
  });
}

RealArray* mat_multiply_nt(const RealArray* a, const RealArray* b, RealArray* out) {
  if (!readable(a) || !readable(b) || ra_cols(b) < ra_cols(a)) return nullptr;
  const std::size_t n = ra_cols(a);
  return produce_matrix(out, ra_rows(a), ra_rows(b), same_block(out, a) || same_block(out, b), [&](RealArray* o) {
    for (std::size_t i = 0; i < ra_rows(a); ++i)
      for (std::size_t j = 0; j < ra_rows(b); ++j) {
        double s = 0;
        for (std::size_t k = 0; k < n; ++k) s += ra_at(a, i, k) * ra_at(b, j, k);
        ra_at(o, i, j) = s;
      }
  });
}

RealArray* mat_add(const RealArray* a, const RealArray* b, RealArray* out) {
  return entrywise(a, b, out, [](double x, double y) { return x + y; });
}

RealArray* mat_subtract(const RealArray* a, const RealArray* b, RealArray* out) {
  return entrywise(a, b, out, [](double x, double y) { return x - y; });
}

RealArray* mat_times_vector(const RealArray* a, const RealArray* v, RealArray* out) {
  if (!readable(a) || !readable_vector(v) || ra_length(v) < ra_cols(a)) return nullptr;
  return produce_vector(out, ra_rows(a), same_block(out, v) || same_block(out, a), [&](double* o) {
    for (std::size_t i = 0; i < ra_rows(a); ++i) {
      double s = 0;
      for (std::size_t j = 0; j < ra_cols(a); ++j) s += ra_at(a, i, j) * v->data[j];
      o[i] = s;
    }
  });
}

RealArray* vector_times_mat(const RealArray* v, const RealArray* a, RealArray* out) {
  if (!readable(a) || !readable_vector(v) || ra_length(v) < ra_rows(a)) return nullptr;
  return produce_vector(out, ra_cols(a), same_block(out, v) || same_block(out, a), [&](double* o) {
    for (std::size_t i = 0; i < ra_cols(a); ++i) {
      double s = 0;
      for (std::size_t j = 0; j < ra_rows(a); ++j) s += ra_at(a, j, i) * v->data[j];
      o[i] = s;
    }
  });
}

void mat_swap_rows(RealArray* a, std::size_t i, std::size_t k) {
  if (!a || !a->data || i == k || i >= ra_rows(a) || k >= ra_rows(a)) return;
  for (std::size_t c = 0; c < ra_cols(a); ++c) std::swap(ra_at(a, i, c), ra_at(a, k, c));
}

void mat_swap_cols(RealArray* a, std::size_t j, std::size_t k) {
  if (!a || !a->data || j == k || j >= ra_cols(a) || k >= ra_cols(a)) return;
  for (std::size_t r = 0; r < ra_rows(a); ++r) std::swap(ra_at(a, r, j), ra_at(a, r, k));
}

RealArray* mat_minor(const RealArray* a, std::size_t i, std::size_t j, RealArray* out) {
  if (!readable(a) || i >= ra_rows(a) || j >= ra_cols(a)) return nullptr;
  return produce_matrix(out, ra_rows(a) - 1, ra_cols(a) - 1, same_block(out, a), [&](RealArray* o) {
    for (std::size_t r = 0, orow = 0; r < ra_rows(a); ++r) {
      if (r == i) continue;
      for (std::size_t c = 0, ocol = 0; c < ra_cols(a); ++c) {
        if (c == j) continue;
        ra_at(o, orow, ocol++) = ra_at(a, r, c);
      }
      ++orow;
    }
  });
}

void mat_zero_small(RealArray* a, double t) {
  for (std::size_t i = 0; i < entries(a); ++i)
    if (std::fabs(a->data[i]) <= t) a->data[i] = 0;
}

bool mat_all_within(const RealArray* a, double t) {
  for (std::size_t i = 0; i < entries(a); ++i)
    if (!(std::fabs(a->data[i]) <= t)) return false;
  return true;
}

double mat_min(const RealArray* a) {
  double mn, mx;
  mat_min_max(a, &mn, &mx);
  return mn;
}

double mat_max(const RealArray* a) {
  double mn, mx;
  mat_min_max(a, &mn, &mx);
  return mx;
}

void mat_min_max(const RealArray* a, double* min_out, double* max_out) {
  double mn = DBL_MAX, mx = -DBL_MAX;
  for (std::size_t i = 0; i < entries(a); ++i) {
    if (a->data[i] < mn) mn = a->data[i];
    if (a->data[i] > mx) mx = a->data[i];
  }
  if (min_out) *min_out = mn;
  if (max_out) *max_out = mx;
}

double mat_max_magnitude(const RealArray* a) {
  double best = 0;
  for (std::size_t i = 0; i < entries(a); ++i)
    if (std::fabs(a->data[i]) > std::fabs(best)) best = a->data[i];
  return best;
}

bool mat_find_pivot(const RealArray* a, std::size_t k, std::size_t* row, std::size_t* col, int flags) {
  std::size_t r_out = k, c_out = k;
  double best = 0;
  bool found_first = false;
  const bool first = flags & MAT_PIVOT_FIRST;
  // Looks at entry (r, c); true when the search is over.
  auto look = [&](std::size_t r, std::size_t c) {
    const double v = std::fabs(ra_at(a, r, c));
    if (first && v != 0) {
      r_out = r, c_out = c, best = v, found_first = true;
      return true;
    }
    if (v > best) r_out = r, c_out = c, best = v;
    return false;
  };
  if (a && a->data && k < ra_rows(a) && k < ra_cols(a)) {
    if (flags & MAT_PIVOT_BLOCK) {
      for (std::size_t r = k; r < ra_rows(a) && !found_first; ++r)
        for (std::size_t c = k; c < ra_cols(a); ++c)
          if (look(r, c)) break;
    } else {
      if (flags & MAT_PIVOT_COLUMN)
        for (std::size_t r = k; r < ra_rows(a); ++r)
          if (look(r, k)) break;
      if ((flags & MAT_PIVOT_ROW) && !found_first)
        for (std::size_t c = k; c < ra_cols(a); ++c)
          if (look(k, c)) break;
    }
  }
  if (row) *row = r_out;
  if (col) *col = c_out;
  return best != 0;
}

bool mat_eliminate(RealArray* a, RealArray* b) {
  if (!a || !b || !a->data) return false;
  const std::size_t n = ra_rows(a);
  if (ra_cols(a) != n || ra_length(b) < n || !readable_vector(b)) return false;
  double* rhs = b->data;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (ra_at(a, i, i) == 0) {
      std::size_t k = i, unused;
      if (!mat_find_pivot(a, i, &k, &unused, MAT_PIVOT_COLUMN | MAT_PIVOT_FIRST)) return false;
      if (k != i) {
        mat_swap_rows(a, i, k);
        std::swap(rhs[i], rhs[k]);
      }
    }
    for (std::size_t m = i + 1; m < n; ++m) {
      if (ra_at(a, m, i) == 0) continue;
      const double p = ra_at(a, i, i);
      const double d = ra_at(a, m, i);
      ra_at(a, i, i) = d;
      ra_at(a, m, i) = 0;
      const double e = d / p;
      for (std::size_t j = i + 1; j < n; ++j) {
        ra_at(a, i, j) = e * ra_at(a, i, j);
        ra_at(a, m, j) = ra_at(a, m, j) - ra_at(a, i, j);
      }
      rhs[i] = e * rhs[i];
      rhs[m] = rhs[m] - rhs[i];
    }
  }
  return true;
}

bool mat_back_substitute(const RealArray* a, const RealArray* b, RealArray* x) {
  if (!a || !b || !x || !a->data) return false;
  const std::size_t n = ra_length(b);
  if (n == 0 || !b->data || ra_rows(a) < n || ra_cols(a) < n) return false;
  AutoRealArray rhs_copy;
  const RealArray* rhs = b;
  if (same_block(x, b)) {
    if (!real_array_copy_vector(b, &rhs_copy) || rhs_copy.length != n) return false;
    rhs = &rhs_copy;
  }
  if (!real_array_set_length(x, n)) return false;
  bool ok = true;
  for (std::size_t c = n; c-- > 0;) {
    double s = 0;
    for (std::size_t j = c + 1; j < n; ++j) s += ra_at(a, c, j) * x->data[j];
    const double pivot = ra_at(a, c, c);
    if (std::fabs(pivot) < kTinyPivot) {
      x->data[c] = 0;
      ok = false;
    } else {
      x->data[c] = (rhs->data[c] - s) / pivot;
    }
  }
  return ok;
}

bool mat_inverse(const RealArray* a, RealArray* out) {
  if (!a || !out || !a->data) return false;
  const std::size_t n = ra_cols(a);
  if (ra_rows(a) != n || n == 0 || !can_shape(out, n, n)) return false;
  AutoRealArray inverse, work, rhs, solution;
  if (!real_array_set_shape(&inverse, n, n) || !real_array_set_length(&rhs, n)) return false;
  for (std::size_t i = 0; i < n; ++i) {
    real_array_copy_matrix(a, &work);
    if (ra_count(&work) != n * n) return false;
    real_array_clear_vector(&rhs);
    rhs.data[i] = 1;
    if (!mat_eliminate(&work, &rhs) || !mat_back_substitute(&work, &rhs, &solution)) return false;
    for (std::size_t r = 0; r < n; ++r) ra_at(&inverse, r, i) = solution.data[r];
  }
  real_array_copy_matrix(&inverse, out);
  return true;
}
