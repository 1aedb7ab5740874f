// Patch degree reduction by constrained economization.
#include "util/economize.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include "util/bezier.h"
#include "util/chebyshev.h"
#include "util/poly.h"
#include "util/poly2.h"
#include "util/surfcurv.h"

namespace {

constexpr double kBoxEps = 1.1920929e-7;

struct ParameterBox {
  double t0, t1;  // local interval within the patch given
  double p0, p1;  // global interval
};

struct Run {
  double tol;
  int target[2];
  EconOutputCallback callback;
  void* user;
  bool limit3;
};

bool indistinct(double m, double a) {
  if (m < kBoxEps || a < kBoxEps) return std::fabs(m - a) <= kBoxEps;
  return std::fabs(m / a - 1) <= kBoxEps;
}

bool tiny(const ParameterBox& b) {
  const double ml = 0.5 * (b.t0 + b.t1), mg = 0.5 * (b.p0 + b.p1);
  return indistinct(ml, b.t0) || indistinct(ml, b.t1) || indistinct(mg, b.p0) || indistinct(mg, b.p1);
}

ParameterBox lower_half(const ParameterBox& b) {
  return {b.t0, 0.5 * (b.t0 + b.t1), b.p0, 0.5 * (b.p0 + b.p1)};
}
ParameterBox upper_half(const ParameterBox& b) {
  return {0.5 * (b.t0 + b.t1), b.t1, 0.5 * (b.p0 + b.p1), b.p1};
}

// A working copy of x, y, z.
struct Piece {
  PatchComponents p;
  Piece() { init_patch_components(&p); }
  ~Piece() { free_patch_components(&p); }
  Piece(const Piece&) = delete;
  Piece& operator=(const Piece&) = delete;
  RealArray* m(int k) { return p.c[k]; }
  int rows() { return static_cast<int>(ra_rows(p.c[0])); }
  int cols() { return static_cast<int>(ra_cols(p.c[0])); }
};

bool copy_piece(const PatchComponents* src, Piece& dst) {
  for (int k = 0; k < 3; ++k) {
    if (!src->c[k] || !real_array_copy_matrix(src->c[k], dst.p.c[k])) return false;
    if (!same_real_matrix_shape(src->c[k], dst.p.c[k])) return false;
  }
  return true;
}

// Largest absolute Bernstein coefficient of a polynomial.
double bernstein_bound(const RealArray* p) {
  AutoRealArray b;
  if (power_to_bernstein(p, &b) != UTIL_OK) return HUGE_VAL;
  double best = 0;
  for (std::size_t i = 0; i < b.length; ++i) best = std::max(best, std::fabs(b.data[i]));
  return best;
}

// Drops the top row (u) or column (v) of every matrix after subtracting
// Q ⊗ (that row) / (that column) ⊗ Q.
bool reduce(Piece& piece, int dir, const RealArray* q) {
  for (int k = 0; k < 3; ++k) {
    RealArray* a = piece.m(k);
    const std::size_t r = ra_rows(a), c = ra_cols(a);
    AutoRealArray out;
    if (dir == 0) {
      if (r < 2 || !real_array_set_shape(&out, r - 1, c)) return false;
      for (std::size_t i = 0; i + 1 < r; ++i)
        for (std::size_t j = 0; j < c; ++j) ra_at(&out, i, j) = ra_at(a, i, j) - q->data[i] * ra_at(a, r - 1, j);
    } else {
      if (c < 2 || !real_array_set_shape(&out, r, c - 1)) return false;
      for (std::size_t i = 0; i < r; ++i)
        for (std::size_t j = 0; j + 1 < c; ++j) ra_at(&out, i, j) = ra_at(a, i, j) - ra_at(a, i, c - 1) * q->data[j];
    }
    destroy_real_matrix(a);
    if (!real_array_copy_matrix(&out, a) || !same_real_matrix_shape(&out, a)) return false;
  }
  return true;
}

// One reduction in a direction by Q(1, degree - 2).
bool reduce_direction(Piece& piece, int dir) {
  const int degree = (dir == 0 ? piece.rows() : piece.cols()) - 1;
  AutoRealArray q;
  double norm = 0;
  if (degree < 2 || !get_qsm_polynomial(degree - 2, 1, &q, &norm) || q.length != static_cast<std::size_t>(degree) + 1)
    return false;
  return reduce(piece, dir, &q);
}

struct Estimates {
  double eu, ev, euv;
  bool ok;
};

Estimates estimate(Piece& piece, const Run& run, const ParameterBox& ub, const ParameterBox& vb) {
  Estimates est{0, 0, 0, true};
  const int row = piece.rows() - 1, col = piece.cols() - 1;
  const bool need_u = row > run.target[0], need_v = col > run.target[1];
  double nu = 0, nv = 0;
  AutoRealArray q;
  if (need_u && (row < 2 || !get_qsm_polynomial(row - 2, 1, &q, &nu))) est.ok = false;
  if (need_v && (col < 2 || !get_qsm_polynomial(col - 2, 1, &q, &nv))) est.ok = false;
  if (!est.ok) return est;
  double su = 0, sv = 0, suv = 0;
  for (int k = 0; k < 3; ++k) {
    RealArray* a = piece.m(k);
    AutoRealArray r, c;
    real_array_set_length(&r, static_cast<std::size_t>(col) + 1);
    real_array_set_length(&c, static_cast<std::size_t>(row) + 1);
    for (int j = 0; j <= col; ++j) r.data[j] = ra_at(a, static_cast<std::size_t>(row), static_cast<std::size_t>(j));
    for (int i = 0; i <= row; ++i) c.data[i] = ra_at(a, static_cast<std::size_t>(i), static_cast<std::size_t>(col));
    const double fu = need_u ? bernstein_bound(&r) * nu : 0.0;
    const double fv = need_v ? bernstein_bound(&c) * nv : 0.0;
    const double fuv = nv * std::fabs(ra_at(a, static_cast<std::size_t>(row), static_cast<std::size_t>(col))) * nu +
                       fu + fv;
    su += fu * fu;
    sv += fv * fv;
    suv += fuv * fuv;
  }
  est.eu = std::sqrt(su);
  est.ev = std::sqrt(sv);
  est.euv = std::sqrt(suv);
  if (!(need_u && need_v)) est.euv = std::max({est.ev, est.eu, est.euv});
  if (tiny(ub) && need_u) est.eu = 0;
  if (tiny(vb) && need_v) est.ev = 0;
  return est;
}

int economize_piece(const Run& run, const PatchComponents* patch, const ParameterBox& ub, const ParameterBox& vb,
                    double e);

// Halves the piece in direction dir (after reducing in the other direction
// when that fits) and economizes both halves.
int split_piece(const Run& run, Piece& piece, const ParameterBox& ub, const ParameterBox& vb, double e,
                const Estimates& est, int dir) {
  const int other = 1 - dir;
  const ParameterBox& own = dir == 0 ? ub : vb;
  const int other_degree = (other == 0 ? piece.rows() : piece.cols()) - 1;
  const bool other_needed = other_degree > run.target[other];
  if (tiny(own)) {
    bool reduced = other_needed && reduce_direction(piece, other);
    const int own_degree = (dir == 0 ? piece.rows() : piece.cols()) - 1;
    if (!reduced && own_degree > run.target[dir]) reduced = reduce_direction(piece, dir);
    // Nothing left to reduce in a box that cannot be halved: give up.
    if (!reduced) return 0;
    return economize_piece(run, &piece.p, ub, vb, e);
  }
  const double e_other = other == 0 ? est.eu : est.ev;
  if (other_needed && e + e_other < run.tol) {
    if (!reduce_direction(piece, other)) return 0;
    e += e_other;
  }
  UtilTrap trap;
  auto compose = [&](double a, double b) {
    return util_trap_run(trap, [&] {
             for (int k = 0; k < 3; ++k) {
               if (dir == 0) {
                 poly2_affine_u(piece.m(k), a, b, piece.m(k), &trap);
               } else {
                 poly2_affine_v(piece.m(k), a, b, piece.m(k), &trap);
               }
             }
           }) == 0;
  };
  if (!compose(0, 0.5)) return 0;
  const int left = dir == 0 ? economize_piece(run, &piece.p, lower_half(ub), vb, e)
                            : economize_piece(run, &piece.p, ub, lower_half(vb), e);
  if (!left || !compose(1, 1)) return 0;
  return dir == 0 ? economize_piece(run, &piece.p, upper_half(ub), vb, e)
                  : economize_piece(run, &piece.p, ub, upper_half(vb), e);
}

bool split_in_v(Piece& piece, const Run& run, const ParameterBox& ub, const ParameterBox& vb, const Estimates& est) {
  const int row = piece.rows() - 1, col = piece.cols() - 1;
  if (tiny(ub)) return true;
  if (tiny(vb)) return false;
  if ((row >= col || row <= run.target[0]) && ((col < row && col > run.target[1]) || est.ev < est.eu)) return false;
  return true;
}

int economize_piece(const Run& run, const PatchComponents* patch, const ParameterBox& ub, const ParameterBox& vb,
                    double e) {
  Piece piece;
  if (!copy_piece(patch, piece)) return 0;
  const int limit = run.limit3 ? 3 : (piece.rows() - 1) + (piece.cols() - 1);
  for (int steps = 0;; ++steps) {
    const int row = piece.rows() - 1, col = piece.cols() - 1;
    const bool need_u = row > run.target[0], need_v = col > run.target[1];
    if (!need_u && !need_v) {
      const double u[2] = {ub.p0, ub.p1}, v[2] = {vb.p0, vb.p1};
      return run.callback(run.user, &piece.p, u, v, e) ? 1 : 0;
    }
    const Estimates est = estimate(piece, run, ub, vb);
    if (!est.ok) return 0;
    bool subdivide = e + est.euv >= run.tol && (!need_u || e + est.eu >= run.tol) &&
                     (!need_v || e + est.ev >= run.tol);
    if (!subdivide && steps == limit) subdivide = true;
    if (subdivide) return split_piece(run, piece, ub, vb, e, est, split_in_v(piece, run, ub, vb, est) ? 1 : 0);
    if (e + est.euv < run.tol && need_u && need_v) {
      if (!reduce_direction(piece, 0) || !reduce_direction(piece, 1)) return 0;
      e += est.euv;
      continue;
    }
    if (need_u && e + est.eu < run.tol) {
      if (!reduce_direction(piece, 0)) return 0;
      e += est.eu;
    } else if (need_v && e + est.ev < run.tol) {
      if (!reduce_direction(piece, 1)) return 0;
      e += est.ev;
    } else {
      return 0;
    }
  }
}

template <class T>
const T* value_of(int tag) {
  return std::get_if<T>(&econ_working_value(tag));
}

// Q(s, m) on [-1, 1] in closed form (s < 2 or m < 2).
bool closed_form_qsm(int m, int s, RealArray* out, double* norm) {
  if (s == 0) {
    if (m == 0) {
      if (!real_array_set_length(out, 1)) return false;
      out->data[0] = 1;
      *norm = 1;
      return true;
    }
    if (chebyshev_t_coefficients(m, out) != UTIL_OK) return false;
    const double lead = std::ldexp(1.0, m - 1);
    for (std::size_t i = 0; i < out->length; ++i) out->data[i] /= lead;
    *norm = 1 / lead;
    return true;
  }
  if (s == 1) {
    const int n = m + 2;
    const double c = std::cos(std::numbers::pi / (2 * n));
    if (chebyshev_t_coefficients(n, out) != UTIL_OK) return false;
    double ck = 1;
    for (int i = 0; i <= n; ++i, ck *= c) out->data[i] *= ck;
    const double lead = out->data[n];
    for (int i = 0; i <= n; ++i) out->data[i] /= lead;
    *norm = 1 / (std::ldexp(1.0, n - 1) * std::pow(c, n));
    return true;
  }
  // (x^2 - 1)^s, times x for m = 1.
  UtilTrap trap;
  const bool ok = util_trap_run(trap, [&] {
                    AutoRealArray base;
                    poly_init(&base, 3, &trap);
                    base.data[0] = -1;
                    base.data[2] = 1;
                    poly_init(out, 1, &trap);
                    out->data[0] = 1;
                    for (int i = 0; i < s; ++i) poly_multiply(out, &base, out, &trap);
                    if (m == 1) {
                      poly_resize_keep(out, out->length + 1, &trap);
                      for (std::size_t i = out->length - 1; i > 0; --i) out->data[i] = out->data[i - 1];
                      out->data[0] = 0;
                    }
                  }) == 0;
  if (!ok) return false;
  // The largest |(x^2 - 1)^s| on [-1, 1] is 1; with the factor x it is
  // reached at x^2 = 1 / (2s + 1).
  *norm = m == 0 ? 1.0 : std::sqrt(1.0 / (2 * s + 1)) * std::pow(2.0 * s / (2 * s + 1), s);
  return true;
}

// A whitespace-separated field of a table file; false at the end.
bool next_field(const std::string& text, std::size_t& pos, std::string_view& field) {
  auto space = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f'; };
  while (pos < text.size() && space(text[pos])) ++pos;
  if (pos >= text.size()) return false;
  const std::size_t start = pos;
  while (pos < text.size() && !space(text[pos])) ++pos;
  field = std::string_view(text).substr(start, pos - start);
  return true;
}

bool parse_int(std::string_view f, long long* v) {
  if (!f.empty() && f.front() == '+') f.remove_prefix(1);
  const auto r = std::from_chars(f.data(), f.data() + f.size(), *v);
  return r.ec == std::errc() && r.ptr == f.data() + f.size();
}

bool parse_double(std::string_view f, double* v) {
  if (!f.empty() && f.front() == '+') f.remove_prefix(1);
  const auto r = std::from_chars(f.data(), f.data() + f.size(), *v);
  return r.ec == std::errc() && r.ptr == f.data() + f.size();
}

}  // namespace

uint32_t parse_economize_options(std::span<const EconOption> options, bool* ok) {
  uint32_t mask = 0;
  for (const EconOption& o : options) {
    if (o.tag < 0 || o.tag >= kEconTags) continue;
    if (!econ_set_working_value(o.tag, o.value)) {
      if (ok) *ok = false;
      continue;
    }
    mask |= 1u << o.tag;
  }
  return mask;
}

int economize_patch(std::span<const EconOption> options) {
  bool ok = true;
  const uint32_t given = parse_economize_options(options, &ok);
  const uint32_t mask = econ_options_apply(given);
  if (!ok || (mask & 0x7F) != 0x7F) return 0;
  const PatchComponents* const* patch = value_of<const PatchComponents*>(0);
  const float* tol = value_of<float>(1);
  const int32_t* tu = value_of<int32_t>(2);
  const int32_t* tv = value_of<int32_t>(3);
  EconOutputCallback const* cb = value_of<EconOutputCallback>(6);
  if (!patch || !*patch || !tol || !tu || !tv || !cb || !*cb || *tu < 0 || *tv < 0) return 0;
  for (int k = 0; k < 3; ++k) {
    const RealArray* a = (*patch)->c[k];
    if (!a || !ra_rows(a) || !ra_cols(a) || !a->data || !same_real_matrix_shape(a, (*patch)->c[0])) return 0;
  }
  const EconValue* pre4 = econ_option_get(4);
  const EconValue* pre5 = econ_option_get(5);
  auto nonzero = [](const EconValue* v) {
    const int32_t* i = v ? std::get_if<int32_t>(v) : nullptr;
    return i && *i != 0;
  };
  void* const* user = value_of<void*>(7);
  Run run{*tol, {*tu, *tv}, *cb, user ? *user : nullptr, nonzero(pre4) || nonzero(pre5)};
  ParameterBox ub{0, 1, 0, 1}, vb{0, 1, 0, 1};
  const double* const* gu = value_of<const double*>(14);
  const double* const* gv = value_of<const double*>(15);
  if (gu && *gu) {
    ub.p0 = (*gu)[0];
    ub.p1 = (*gu)[1];
  }
  if (gv && *gv) {
    vb.p0 = (*gv)[0];
    vb.p1 = (*gv)[1];
  }
  return economize_piece(run, *patch, ub, vb, 0.0);
}

int get_qsm_polynomial(int m, int s, RealArray* out, double* norm) {
  if (m < 0 || s < 0 || !out || !norm) return 0;
  AutoRealArray q;
  double n = 0;
  if (!qsm_cache_find(s, m, &q, &n)) {
    if (s < 2 || m < 2) {
      if (!closed_form_qsm(m, s, &q, &n)) return 0;
    } else {
      const char* const* file = value_of<const char*>(9);
      const char* name = file && *file ? *file : "";
      if (!read_qsm_table_entry(s, m, name, &q, &n)) {
        std::fprintf(stderr, "?Unable to find Qsm(s:%d,m:%d) in %s\n", s, m, name);
        return 0;
      }
    }
    qsm_cache_add(n, &q, m, s);
  }
  UtilTrap trap;
  const bool ok = util_trap_run(trap, [&] {
                    poly_reparametrize(&q, econ_natural_interval(), econ_unit_interval(), out, &trap);
                    const double lead = out->data[out->length - 1];
                    n /= lead;
                    poly_normalize_last(out, out, &trap);
                  }) == 0;
  if (!ok) return 0;
  *norm = n;
  return 1;
}

int read_qsm_table_entry(int s, int m, const char* file_name, RealArray* out, double* norm) {
  if (s < 0 || m < 0 || !out || !norm || !file_name) return 0;
  const long long want = 2LL * s + m + 1;
  if (!real_array_set_length(out, static_cast<std::size_t>(want))) return 0;
  std::ifstream in(file_name, std::ios::binary);
  if (!in) return 0;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  std::size_t pos = 0;
  std::string_view f;
  for (;;) {
    long long es = 0, em = 0;
    double unused = 0, n = 0;
    if (!next_field(text, pos, f) || !parse_int(f, &es) || es < INT32_MIN || es > INT32_MAX) return 0;
    if (!next_field(text, pos, f) || !parse_int(f, &em) || em < INT32_MIN || em > INT32_MAX) return 0;
    if (!next_field(text, pos, f) || !parse_double(f, &unused)) return 0;
    if (!next_field(text, pos, f) || !parse_double(f, &n)) return 0;
    if (es > s) return 0;
    const long long count = 2 * es + em + 1;
    if (count < 0) return 0;
    if (es == s && em == m) {
      for (long long i = 0; i < want; ++i) {
        double v = 0;
        if (!next_field(text, pos, f) || !parse_double(f, &v)) return 0;
        out->data[i] = v;
      }
      *norm = n;
      return 1;
    }
    for (long long i = 0; i < count; ++i) {
      double v = 0;
      if (!next_field(text, pos, f) || !parse_double(f, &v)) return 0;
    }
  }
}
