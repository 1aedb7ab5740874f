#include "surfaces/kernel/kernel_surface.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_vector.h"

namespace {

// The evaluation state kept in the kernel context.
struct EvalState {
  int& window;
  double* normal;
  double* normal_du;
  double* normal_dv;
};

EvalState state() {
  KernelContext& k = kernel_context();
  return {k.patch_window, k.offset_normal[0], k.offset_normal[1], k.offset_normal[2]};
}

// count * size bytes, kernel error 1 when it does not fit a size_t.
size_t checked_bytes(size_t count, size_t size) {
  if (size != 0 && count > std::numeric_limits<size_t>::max() / size) kernel_memory_error(1);
  return count * size;
}

double* alloc_doubles(size_t count) {
  return static_cast<double*>(kernel_alloc(checked_bytes(count, sizeof(double))));
}

// Patch index and local parameter along one direction of n patches.
void locate(double u, int n, bool periodic, int* index, double* local) {
  if (periodic) {
    const double f = std::floor(u);
    double r = std::fmod(f, static_cast<double>(n));
    if (r < 0) r += n;
    int i = (r >= 0 && r < n) ? static_cast<int>(r) : 0;  // NaN lands on 0
    *index = i;
    *local = u - f;
    return;
  }
  if (!(u >= 0)) {  // below 0, or NaN
    *index = 0;
    *local = u;
  } else if (u > n - 1) {
    *index = n - 1;
    *local = u - (n - 1);
  } else {
    const int i = static_cast<int>(u);
    *index = i;
    *local = u - i;
  }
}

int clamp_index(int i, int n) { return i < 0 ? 0 : (i >= n ? n - 1 : i); }

// Polynomial of Count coefficients, highest power first, or its derivative.
template <int Count, bool Derivative>
inline double horner(const double* c, double x) {
  if constexpr (!Derivative) {
    double r = c[0];
    for (int k = 1; k < Count; ++k) r = r * x + c[k];
    return r;
  } else {
    double r = 0.0;
    for (int k = 0; k < Count - 1; ++k) r = r * x + c[k] * (Count - 1 - k);
    return r;
  }
}

// One block: Cols coefficients in s per row, Rows rows in t.
template <int Cols, int Rows, bool Ds, bool Dt>
inline double eval_block(const double* blk, ptrdiff_t stride, double s, double t) {
  double row_values[Rows];
  for (int r = 0; r < Rows; ++r) row_values[r] = horner<Cols, Ds>(blk + r * stride, s);
  return horner<Rows, Dt>(row_values, t);
}

struct EntryRule {
  int a, b;      // derivative orders in u and v
  int array;     // coefficient array
  int cols, rows;
  bool ds, dt;   // one more derivative taken while evaluating
};

// Entries with a + b <= 3 in the order of their total order.
constexpr EntryRule kEntries[] = {
    {0, 0, 0, 4, 4, false, false}, {1, 0, 1, 3, 4, false, false},
    {0, 1, 2, 4, 3, false, false}, {2, 0, 3, 2, 4, false, false},
    {1, 1, 4, 3, 3, false, false}, {0, 2, 5, 4, 2, false, false},
    {3, 0, 3, 2, 4, true, false},  {2, 1, 3, 2, 4, false, true},
    {1, 2, 5, 4, 2, true, false},  {0, 3, 5, 4, 2, false, true},
};
constexpr int kEntriesOfOrder[4] = {1, 3, 6, 10};

// Entry E of the table at one patch: Layers coordinate layers, `layer`
// doubles apart, into out[0 .. Layers - 1].
template <size_t E, int Layers>
inline void eval_entry(double* const* coef, size_t base, size_t layer, ptrdiff_t stride, double s, double t,
                       double* out) {
  constexpr EntryRule r = kEntries[E];
  const double* blk = coef[r.array] + base;
  // Into a local first: out may not alias the coefficients.
  double v[Layers];
  for (int x = 0; x < Layers; ++x) v[x] = eval_block<r.cols, r.rows, r.ds, r.dt>(blk + x * layer, stride, s, t);
  for (int x = 0; x < Layers; ++x) out[x] = v[x];
}

// The entries of the orders up to C, entry [a][b] at out + Layers ((C + 1) a + b).
template <int C, int Layers, size_t... E>
inline void eval_entries(std::index_sequence<E...>, double* const* coef, size_t base, size_t layer,
                         ptrdiff_t stride, double s, double t, double* out) {
  (eval_entry<E, Layers>(coef, base, layer, stride, s, t, out + Layers * ((C + 1) * kEntries[E].a + kEntries[E].b)),
   ...);
}

// The entries of the orders up to c (0 .. 3).
template <int Layers>
inline void eval_orders(int c, double* const* coef, size_t base, size_t layer, ptrdiff_t stride, double s,
                        double t, double* out) {
  switch (c) {
    case 0:
      eval_entries<0, Layers>(std::make_index_sequence<kEntriesOfOrder[0]>(), coef, base, layer, stride, s, t, out);
      break;
    case 1:
      eval_entries<1, Layers>(std::make_index_sequence<kEntriesOfOrder[1]>(), coef, base, layer, stride, s, t, out);
      break;
    case 2:
      eval_entries<2, Layers>(std::make_index_sequence<kEntriesOfOrder[2]>(), coef, base, layer, stride, s, t, out);
      break;
    default:
      eval_entries<3, Layers>(std::make_index_sequence<kEntriesOfOrder[3]>(), coef, base, layer, stride, s, t, out);
      break;
  }
}

// One coordinate of the point from its 16 coefficients of point_rows: the
// rows' polynomials in s side by side, then the one in t (eval_block's
// operations in its order).
[[gnu::always_inline]] inline double point_of_rows(const double* q, double s, double t) {
  double r0 = q[0], r1 = q[1], r2 = q[2], r3 = q[3];
  r0 = r0 * s + q[4];
  r1 = r1 * s + q[5];
  r2 = r2 * s + q[6];
  r3 = r3 * s + q[7];
  r0 = r0 * s + q[8];
  r1 = r1 * s + q[9];
  r2 = r2 * s + q[10];
  r3 = r3 * s + q[11];
  r0 = r0 * s + q[12];
  r1 = r1 * s + q[13];
  r2 = r2 * s + q[14];
  r3 = r3 * s + q[15];
  return ((r0 * t + r1) * t + r2) * t + r3;
}

int clamp_order(int c, const char* who) {
  if (c > 3) {
    std::printf("%s WARNING: order is too high (%d)\n", who, c);
    std::fflush(stdout);
    return 3;
  }
  return c < 0 ? -1 : c;
}

// Patch and local parameters of an evaluation.
[[gnu::always_inline]] inline void select_patch(const KernelSurface* s, double u, double v, int* i, int* j, double* su,
                  double* tv, int window = state().window) {
  if (window) {
    *i = clamp_index(s->window_u, s->n);
    *j = clamp_index(s->window_v, s->m);
    *su = u - *i;
    *tv = v - *j;
    return;
  }
  locate(u, s->n, s->closed == 1, i, su);
  locate(v, s->m, s->closed == 2, j, tv);
}

void cross(double out[3], const double a[3], const double b[3]) { kvec3_cross(out, a, b); }

}  // namespace

void cross_normal_partials(const double* d, int k, double out[6][3]) {
  const int c = k + 1;
  auto in = [&](int a, int b) { return d + 3 * ((c + 1) * a + b); };
  const double *Su = in(1, 0), *Sv = in(0, 1);
  cross(out[0], Su, Sv);
  if (k < 1) return;
  const double *Suu = in(2, 0), *Suv = in(1, 1), *Svv = in(0, 2);
  double a[3], b[3], w[3];
  cross(a, Suu, Sv);
  cross(b, Su, Suv);
  kvec3_add(out[1], a, b);
  cross(a, Suv, Sv);
  cross(b, Su, Svv);
  kvec3_add(out[2], a, b);
  if (k < 2) return;
  const double *Suuu = in(3, 0), *Suuv = in(2, 1), *Suvv = in(1, 2), *Svvv = in(0, 3);
  // Each a sum P x Sv + c Q x R + Su x T.
  const double* terms[3][4] = {
      {Suuu, Suu, Suv, Suuv}, {Suuv, Suu, Svv, Suvv}, {Suvv, Suv, Svv, Svvv}};
  const double twice[3] = {2, 1, 2};
  for (int e = 0; e < 3; ++e) {
    cross(a, terms[e][0], Sv);
    cross(b, terms[e][1], terms[e][2]);
    cross(w, Su, terms[e][3]);
    for (int x = 0; x < 3; ++x) out[3 + e][x] = a[x] + twice[e] * b[x] + w[x];
  }
}

int set_patch_window(int on) {
  const int old = state().window;
  state().window = on;
  return old;
}

int get_patch_window() { return state().window; }

const double* offset_normal() { return state().normal; }
const double* offset_normal_du() { return state().normal_du; }
const double* offset_normal_dv() { return state().normal_dv; }

KernelSurface* new_kernel_surface(const PatchNet* net, KernelSurface** out) {
  if (!net || net->n < 1 || net->m < 1 || !net->net) kernel_memory_error(1);
  auto* s = static_cast<KernelSurface*>(kernel_alloc(sizeof(KernelSurface)));
  new (s) KernelSurface{};
  s->n = net->n;
  s->m = net->m;
  s->net = net->net;
  s->u_params = alloc_doubles(static_cast<size_t>(s->n) + 1);
  s->v_params = alloc_doubles(static_cast<size_t>(s->m) + 1);
  for (int i = 0; i <= s->n; ++i) s->u_params[i] = i;
  for (int j = 0; j <= s->m; ++j) s->v_params[j] = j;
  s->closed = (net->closed >= 1 && net->closed <= 3) ? net->closed : 0;
  const size_t per_array =
      checked_bytes(checked_bytes(static_cast<size_t>(s->n), static_cast<size_t>(s->m)), 48);
  double* block = alloc_doubles(checked_bytes(per_array, 7));
  for (int k = 0; k < 6; ++k) s->coef[k] = block + k * per_array;
  s->point_rows = block + 6 * per_array;
  bezier_net_to_power_basis(s);
  kernel_surface_bbox(s);
  if (out) *out = s;
  return s;
}

int free_kernel_surface(KernelSurface* s) {
  if (!s) return 0;
  kernel_free(s->u_params);
  kernel_free(s->v_params);
  for (double* b : s->u_bound)
    if (b) kernel_free(b);
  for (double* b : s->v_bound)
    if (b) kernel_free(b);
  kernel_free(s->coef[0]);
  return kernel_free(s);
}

void bezier_net_to_power_basis(KernelSurface* s) {
  static constexpr double M[4][4] = {
      {-1, 3, -3, 1}, {3, -6, 3, 0}, {-3, 3, 0, 0}, {1, 0, 0, 0}};
  const size_t n = static_cast<size_t>(s->n);
  const size_t m = static_cast<size_t>(s->m);
  const size_t row_points = 3 * n + 1;
  const size_t layer = 16 * n * m;
  const size_t stride = 4 * n;
  for (size_t k = 0; k < 6; ++k) std::memset(s->coef[k], 0, 3 * layer * sizeof(double));
  for (size_t j = 0; j < m; ++j) {
    for (size_t i = 0; i < n; ++i) {
      for (size_t x = 0; x < 3; ++x) {
        double B[4][4], T[4][4], P[4][4];
        for (size_t r = 0; r < 4; ++r)
          for (size_t c = 0; c < 4; ++c) B[r][c] = s->net[3 * ((3 * j + r) * row_points + 3 * i + c) + x];
        for (int r = 0; r < 4; ++r)
          for (int c = 0; c < 4; ++c) {
            double acc = 0;
            for (int k = 0; k < 4; ++k) acc += M[r][k] * B[k][c];
            T[r][c] = acc;
          }
        for (int r = 0; r < 4; ++r)
          for (int c = 0; c < 4; ++c) {
            double acc = 0;
            for (int k = 0; k < 4; ++k) acc += T[r][k] * M[c][k];
            P[r][c] = acc;
          }
        double Du[4][4] = {}, Dv[4][4] = {}, Duu[4][4] = {}, Duv[4][4] = {}, Dvv[4][4] = {};
        for (int r = 0; r < 4; ++r) {
          Du[r][0] = 3 * P[r][0];
          Du[r][1] = 2 * P[r][1];
          Du[r][2] = P[r][2];
          Duu[r][0] = 2 * Du[r][0];
          Duu[r][1] = Du[r][1];
        }
        for (int c = 0; c < 4; ++c) {
          Dv[0][c] = 3 * P[0][c];
          Dv[1][c] = 2 * P[1][c];
          Dv[2][c] = P[2][c];
          Duv[0][c] = 3 * Du[0][c];
          Duv[1][c] = 2 * Du[1][c];
          Duv[2][c] = Du[2][c];
          Dvv[0][c] = 2 * Dv[0][c];
          Dvv[1][c] = Dv[1][c];
        }
        const double (*blocks[6])[4] = {P, Du, Dv, Duu, Duv, Dvv};
        const size_t base = x * layer + 16 * n * j + 4 * i;
        for (size_t k = 0; k < 6; ++k)
          for (size_t r = 0; r < 4; ++r)
            for (size_t c = 0; c < 4; ++c) s->coef[k][base + r * stride + c] = blocks[k][r][c];
        if (s->point_rows) {
          double* q = s->point_rows + 48 * (n * j + i) + 16 * x;
          for (size_t r = 0; r < 4; ++r)
            for (size_t c = 0; c < 4; ++c) q[4 * c + r] = P[r][c];
        }
      }
    }
  }
}

void kernel_surface_bbox(KernelSurface* s) {
  double lo[3] = {1e10, 1e10, 1e10}, hi[3] = {-1e10, -1e10, -1e10};
  const size_t count = (3 * static_cast<size_t>(s->n) + 1) * (3 * static_cast<size_t>(s->m) + 1);
  for (size_t p = 0; p < count; ++p)
    for (int x = 0; x < 3; ++x) {
      const double w = s->net[3 * p + x];
      if (w < lo[x]) lo[x] = w;
      if (w > hi[x]) hi[x] = w;
    }
  for (int x = 0; x < 3; ++x) {
    s->box[x] = lo[x];
    s->box[3 + x] = hi[x];
  }
}

void INQ_SURF(const KernelSurface* s, double u, double v, int c, double* out) {
  c = clamp_order(c, "INQ_SURF");
  if (c < 0) return;
  const int entries = kEntriesOfOrder[c];
  const int window = kernel_context().patch_window;
  if (!window && (u < -9.9e8 || u > 9.9e8 || v < -9.9e8 || v > 9.9e8)) {
    for (int e = 0; e < entries; ++e) {
      const double w = (e == 0) ? 1e22 : 1e-12;
      double* o = out + 3 * ((c + 1) * kEntries[e].a + kEntries[e].b);
      o[0] = o[1] = o[2] = w;
    }
    return;
  }
  int i, j;
  double su, tv;
  select_patch(s, u, v, &i, &j, &su, &tv, window);
  const size_t n = static_cast<size_t>(s->n);
  if (c == 0 && s->point_rows) {
    // The rows' polynomials in s side by side, then the one in t: the
    // operations of eval_block's, in its order.
    const double* q = s->point_rows + 48 * (n * static_cast<size_t>(j) + static_cast<size_t>(i));
    out[0] = point_of_rows(q, su, tv);
    out[1] = point_of_rows(q + 16, su, tv);
    out[2] = point_of_rows(q + 32, su, tv);
    return;
  }
  const size_t layer = 16 * n * static_cast<size_t>(s->m);
  const size_t base = 16 * n * static_cast<size_t>(j) + 4 * static_cast<size_t>(i);
  const ptrdiff_t stride = static_cast<ptrdiff_t>(4 * n);
  eval_orders<3>(c, s->coef, base, layer, stride, su, tv, out);
}

void INQ_SURF_SCALAR(const KernelSurface* s, double u, double v, int c, double* out) {
  c = clamp_order(c, "INQ_SURF");
  if (c < 0) return;
  int i, j;
  double su, tv;
  select_patch(s, u, v, &i, &j, &su, &tv);
  const size_t n = static_cast<size_t>(s->n);
  const size_t layer = 16 * n * static_cast<size_t>(s->m);
  const size_t base = 2 * layer + 16 * n * static_cast<size_t>(j) + 4 * static_cast<size_t>(i);
  const ptrdiff_t stride = static_cast<ptrdiff_t>(4 * n);
  eval_orders<1>(c, s->coef, base, layer, stride, su, tv, out);
}

void SurfaceULine::start(const KernelSurface* s, double u) {
  s_ = s;
  u_ = u;
  own_way_ = kernel_context().patch_window || u < -9.9e8 || u > 9.9e8;
  locate(u, s->n, s->closed == 1, &i_, &su_);
  rows_of_[0] = rows_of_[1] = -1;
  next_ = 0;
}

void SurfaceULine::point(double v, double out[3]) {
  // INQ_SURF's own way where the window is on or a parameter out of range.
  if (own_way_ || v < -9.9e8 || v > 9.9e8) {
    INQ_SURF(s_, u_, v, 0, out);
    return;
  }
  int j;
  double tv;
  locate(v, s_->m, s_->closed == 2, &j, &tv);
  int k = rows_of_[0] == j ? 0 : rows_of_[1] == j ? 1 : -1;
  if (k < 0) {
    k = next_;
    next_ = 1 - next_;
    rows_of_[k] = j;
    const size_t n = static_cast<size_t>(s_->n);
    const size_t layer = 16 * n * static_cast<size_t>(s_->m);
    const size_t base = 16 * n * static_cast<size_t>(j) + 4 * static_cast<size_t>(i_);
    const ptrdiff_t stride = static_cast<ptrdiff_t>(4 * n);
    const double* blk = s_->coef[0] + base;
    for (int x = 0; x < 3; ++x)
      for (int r = 0; r < 4; ++r) rows_[k][x][r] = horner<4, false>(blk + x * layer + r * stride, su_);
  }
  for (int x = 0; x < 3; ++x) out[x] = horner<4, false>(rows_[k][x], tv);
}

void offset_surface_d1(const KernelSurface* s, double u, double v, double p[3], double su[3],
                       double sv[3]) {
  EvalState st = state();
  std::memset(st.normal, 0, 3 * sizeof(double));
  const double d = s->offset;
  if (d == 0.0) {
    double e[12];
    INQ_SURF(s, u, v, 1, e);
    std::memcpy(p, e, 3 * sizeof(double));
    std::memcpy(su, e + 6, 3 * sizeof(double));
    std::memcpy(sv, e + 3, 3 * sizeof(double));
    return;
  }
  double e[27], M[6][3];
  INQ_SURF(s, u, v, 2, e);
  const double* P = e;
  const double* Sv = e + 3;
  const double* Su = e + 9;
  cross_normal_partials(e, 1, M);
  const double *N = M[0], *Nu = M[1], *Nv = M[2];
  const double L = std::hypot(std::hypot(N[0], N[1]), N[2]);
  if (!(L * L / std::fabs(d) > 0.0)) {
    for (int x = 0; x < 3; ++x) {
      p[x] = P[x];
      su[x] = Su[x];
      sv[x] = Sv[x];
    }
    return;
  }
  const double tu = kvec3_dot(N, Nu) / L;
  const double tv = kvec3_dot(N, Nv) / L;
  for (int x = 0; x < 3; ++x) {
    const double nx = N[x] / L;
    const double nu = (L * Nu[x] - tu * N[x]) / (L * L);
    const double nv = (L * Nv[x] - tv * N[x]) / (L * L);
    st.normal[x] = nx;
    p[x] = P[x] + d * nx;
    su[x] = Su[x] + d * nu;
    sv[x] = Sv[x] + d * nv;
  }
}

void offset_surface_d2(const KernelSurface* s, double u, double v, double p[3], double su[3],
                       double sv[3], double suu[3], double suv[3], double svv[3]) {
  EvalState st = state();
  std::memset(st.normal, 0, 3 * sizeof(double));
  std::memset(st.normal_du, 0, 3 * sizeof(double));
  std::memset(st.normal_dv, 0, 3 * sizeof(double));
  const double d = s->offset;
  double e[48];
  const int c = (d == 0.0) ? 2 : 3;
  INQ_SURF(s, u, v, c, e);
  auto at = [&](int a, int b) { return e + 3 * ((c + 1) * a + b); };
  const double* P = at(0, 0);
  const double* Su = at(1, 0);
  const double* Sv = at(0, 1);
  const double* Suu = at(2, 0);
  const double* Suv = at(1, 1);
  const double* Svv = at(0, 2);
  auto base = [&] {
    for (int x = 0; x < 3; ++x) {
      p[x] = P[x];
      su[x] = Su[x];
      sv[x] = Sv[x];
      suu[x] = Suu[x];
      suv[x] = Suv[x];
      svv[x] = Svv[x];
    }
  };
  if (d == 0.0) {
    base();
    return;
  }
  double M[6][3];
  cross_normal_partials(e, 2, M);
  const double *N = M[0], *Nu = M[1], *Nv = M[2], *Nuu = M[3], *Nuv = M[4], *Nvv = M[5];
  const double L = std::hypot(std::hypot(N[0], N[1]), N[2]);
  if (!(L * L * L / std::fabs(d) > 0.0)) {
    base();
    return;
  }
  const double tu = kvec3_dot(N, Nu) / L;
  const double tv = kvec3_dot(N, Nv) / L;
  const double Luu = (kvec3_dot(Nu, Nu) + kvec3_dot(N, Nuu) - tu * tu) / L;
  const double Luv = (kvec3_dot(Nu, Nv) + kvec3_dot(N, Nuv) - tu * tv) / L;
  const double Lvv = (kvec3_dot(Nv, Nv) + kvec3_dot(N, Nvv) - tv * tv) / L;
  const double L2 = L * L, L3 = L2 * L;
  for (int x = 0; x < 3; ++x) {
    const double nx = N[x] / L;
    const double nu = (L * Nu[x] - tu * N[x]) / L2;
    const double nv = (L * Nv[x] - tv * N[x]) / L2;
    const double nuu = Nuu[x] / L - 2 * tu * Nu[x] / L2 + (2 * tu * tu - L * Luu) * N[x] / L3;
    const double nuv = Nuv[x] / L - tv * Nu[x] / L2 - tu * Nv[x] / L2 +
                       (2 * tu * tv - L * Luv) * N[x] / L3;
    const double nvv = Nvv[x] / L - 2 * tv * Nv[x] / L2 + (2 * tv * tv - L * Lvv) * N[x] / L3;
    st.normal[x] = nx;
    st.normal_du[x] = nu;
    st.normal_dv[x] = nv;
    p[x] = P[x] + d * nx;
    su[x] = Su[x] + d * nu;
    sv[x] = Sv[x] + d * nv;
    suu[x] = Suu[x] + d * nuu;
    suv[x] = Suv[x] + d * nuv;
    svv[x] = Svv[x] + d * nvv;
  }
}

void transform_kernel_surface(KernelSurface* s, const double m[16]) {
  const size_t count = (3 * static_cast<size_t>(s->n) + 1) * (3 * static_cast<size_t>(s->m) + 1);
  for (size_t p = 0; p < count; ++p) {
    double q[3];
    kmat4_transform_point(q, m, s->net + 3 * p);
    dvec3_assign(s->net + 3 * p, q);
  }
}

void set_closed_from_net(KernelSurface* s, double tol) {
  const size_t n = static_cast<size_t>(s->n), m = static_cast<size_t>(s->m);
  const size_t row_points = 3 * n + 1;
  const double t2 = tol * tol;
  auto point = [&](size_t row, size_t k) { return s->net + 3 * (row * row_points + k); };
  auto match = [&](const double* a, const double* b) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz < t2;
  };
  bool cu = true, cv = true;
  for (size_t r = 0; r <= 3 * m && cu; r += 3) cu = match(point(r, 0), point(r, 3 * n));
  for (size_t k = 0; k <= 3 * n && cv; k += 3) cv = match(point(0, k), point(3 * m, k));
  s->closed = (cu && cv) ? 3 : cu ? 1 : cv ? 2 : 0;
}

PatchNet* surface_to_patch_net(const KernelSurface* s, PatchNet** out) {
  auto* p = static_cast<PatchNet*>(kernel_alloc(sizeof(PatchNet)));
  new (p) PatchNet{};
  p->n = s->n;
  p->m = s->m;
  p->net = s->net;
  p->closed = (s->closed == 1) ? 1 : (s->closed == 2) ? 2 : 0;
  if (out) *out = p;
  return p;
}

void free_patch_net(PatchNet* net) {
  if (net) kernel_free(net);
}
