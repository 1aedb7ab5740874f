// Patch approximation by boundary fitting and orthogonal correction.
#include "util/approx.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "util/orthog.h"
#include "util/poly.h"
#include "util/poly2.h"
#include "util/surfcurv.h"
#include "util/utilmem.h"

namespace {

constexpr double kSmall = 1.1920929e-7;
constexpr double kTinyInterval = 2.22e-14;
constexpr double kZeroWeight = 2.220446049250313e-16;

bool present(const RealArray* p) { return p && p->data && p->length && (p->rows == 0 || ra_cols(p)); }
bool present_matrix(const RealArray* m) { return m && m->data && ra_rows(m) && ra_cols(m); }

// Runs raising polynomial work; false when it raised.
template <class F>
bool no_raise(F&& f) {
  UtilTrap trap;
  return util_trap_run(trap, [&] { f(&trap); }) == 0;
}

// Row k of the orthonormal basis as a polynomial.
void basis_row(const RealArray* basis, std::size_t k, RealArray* out) {
  const std::size_t cols = ra_cols(basis);
  real_array_set_length(out, cols);
  for (std::size_t j = 0; j < cols; ++j) out->data[j] = ra_at(basis, k, j);
}

// ---- one least-squares fit of a curve -----------------------------------------

// A curve given either by polynomials (x, y, z, w) or by an evaluator, on
// [0, 1] after an affine change t -> a + b·t of the original parameter.
struct CurveSource {
  RealArray* const* polys = nullptr;  // x, y, z, w
  BoundaryEvaluator evaluator = nullptr;
  void* data = nullptr;
  double a = 0, b = 1;

  bool rational() const { return polys && present(polys[3]); }
  double value(int i, double t) const {
    if (evaluator) return evaluator(data, i, a + b * t);
    double v = present(polys[i]) ? poly_eval(polys[i], t) : 0.0;
    if (rational()) {
      const double w = poly_eval(polys[3], t);
      if (w != 0) v /= w;
    }
    return v;
  }
};

struct ResidualIntegrand {
  const CurveSource* source;
  int coordinate;
  double p0, p1;
  const RealArray* phi;  // null: the residual squared
};

double residual_at(const ResidualIntegrand* r, double t) {
  if (t < kSmall || t > 1 - kSmall) return 0;
  return r->source->value(r->coordinate, t) - (r->p0 + t * (r->p1 - r->p0));
}

double residual_integrand(void* data, double t) {
  const auto* r = static_cast<const ResidualIntegrand*>(data);
  const double v = residual_at(r, t);
  return r->phi ? v * poly_eval(r->phi, t) : v * v;
}

// Fits every coordinate: out_i = Σ a_ik φ_k + chord (or the unchanged
// polynomial). Answers the summed error, or NaN when the work failed.
double fit_once(const CurveSource& src, int n, const RealArray* basis, RealArray out[3], double p0[3], double p1[3]) {
  for (int i = 0; i < 3; ++i) {
    p0[i] = src.value(i, 0);
    p1[i] = src.value(i, 1);
  }
  const std::size_t rows = basis ? ra_rows(basis) : 0;
  double total = 0;
  bool ok = true;
  for (int i = 0; i < 3 && ok; ++i) {
    ok = no_raise([&](UtilTrap* trap) {
      // Polynomial coordinates already within the degree stay as they are.
      if (src.polys && !src.rational()) {
        const RealArray* c = src.polys[i];
        if (!present(c) || poly_degree(c, trap) <= static_cast<std::size_t>(n)) {
          if (present(c)) {
            poly_copy(c, &out[i], trap);
          } else {
            poly_init(&out[i], 1, trap);
          }
          return;
        }
      }
      AutoRealArray chord, fitted, phi;
      poly_init(&chord, 2, trap);
      chord.data[0] = p0[i];
      chord.data[1] = p1[i] - p0[i];
      poly_init(&fitted, static_cast<std::size_t>(std::max(n, 1)) + 1, trap);
      double sum_a2 = 0, square = 0;
      if (src.polys && !src.rational()) {
        AutoRealArray r, prod;
        poly_subtract(src.polys[i], &chord, &r, trap);
        poly_multiply(&r, &r, &prod, trap);
        square = poly_integral(&prod, 0, 1);
        for (std::size_t k = 0; k < rows; ++k) {
          basis_row(basis, k, &phi);
          poly_multiply(&r, &phi, &prod, trap);
          const double a = poly_integral(&prod, 0, 1);
          sum_a2 += a * a;
          for (std::size_t j = 0; j < phi.length && j < fitted.length; ++j) fitted.data[j] += a * phi.data[j];
        }
      } else {
        ResidualIntegrand integrand{&src, i, p0[i], p1[i], nullptr};
        square = romberg_integrate(residual_integrand, &integrand, 0, 1);
        for (std::size_t k = 0; k < rows; ++k) {
          basis_row(basis, k, &phi);
          integrand.phi = &phi;
          const double a = romberg_integrate(residual_integrand, &integrand, 0, 1);
          sum_a2 += a * a;
          for (std::size_t j = 0; j < phi.length && j < fitted.length; ++j) fitted.data[j] += a * phi.data[j];
        }
      }
      fitted.data[0] += p0[i];
      fitted.data[1] += p1[i] - p0[i];
      poly_copy(&fitted, &out[i], trap);
      total += std::sqrt(std::fabs(square - sum_a2));
    });
  }
  return ok ? total : std::nan("");
}

struct BoundaryBasis {
  AutoRealArray rows;
  bool ready = false;
  bool get(int n) {
    if (n < 2) return true;
    ready = orthonormal_basis(n, &rows) == UTIL_OK;
    return ready;
  }
  const RealArray* basis(int n) const { return n >= 2 && ready ? &rows : nullptr; }
};

int fit_boundary(const CurveSource& src, const double interval[2], double tolerance, int degree,
                 const RealArray* basis, double enclosing, BoundaryFitCallback callback, void* user) {
  AutoRealArray out[3];
  double p0[3], p1[3];
  const double e = fit_once(src, degree, basis, out, p0, p1);
  if (std::isnan(e)) return 0;
  RealArray* curves[3] = {&out[0], &out[1], &out[2]};
  auto answer = [](int r) { return r < 0 ? -1 : (r ? 1 : 0); };
  if (e >= enclosing || e <= tolerance) return answer(callback(APPROX_PIECE, user, interval, curves, e));
  if (src.evaluator) {
    double d2 = 0;
    for (int i = 0; i < 3; ++i) d2 += (p1[i] - p0[i]) * (p1[i] - p0[i]);
    const int small = callback(APPROX_SMALL_END, user, interval, curves, d2);
    if (small < 0) return -1;
    if (small) return answer(callback(APPROX_PIECE, user, interval, curves, e));
  }
  const int allow = callback(APPROX_SPLIT, user, interval, curves, e);
  if (allow <= 0) return allow < 0 ? -1 : 0;
  const double mid = 0.5 * (interval[0] + interval[1]);
  const double first_interval[2] = {interval[0], mid}, second_interval[2] = {mid, interval[1]};
  for (int half = 0; half < 2; ++half) {
    CurveSource part = src;
    AutoRealArray polys[4];
    RealArray* ptrs[4] = {&polys[0], &polys[1], &polys[2], &polys[3]};
    if (src.polys) {
      const bool ok = no_raise([&](UtilTrap* trap) {
        for (int i = 0; i < 4; ++i)
          if (present(src.polys[i])) poly_compose_affine(src.polys[i], 0.5 * half, 0.5, &polys[i], trap);
      });
      if (!ok) return 0;
      part.polys = ptrs;
    } else {
      part.a = src.a + src.b * 0.5 * half;
      part.b = src.b * 0.5;
    }
    const int r = fit_boundary(part, half ? second_interval : first_interval, tolerance, degree, basis, e, callback,
                               user);
    if (r != 1) return r;
  }
  return 1;
}

// ---- pieces ----------------------------------------------------------------

struct FitContext {
  double tolerance;
  int n;
  ApproxCallback callback;
  void* user;
  const double* offset;
  AutoRealArray basis;  // (n - 1) x (n + 1), empty for n < 2
  BreakpointVector* breaks[2];
  int level_limit;
  bool level_set;
};

struct ErrorRecord {
  int stage;
  double error;
};

struct FitPiece {
  AutoRealArray m[4];
  AutoRealArray edge[3][4];
  bool fitted[4] = {false, false, false, false};
  double range[2][2];   // u, v global intervals
  double map[2][2];     // per direction (offset, scale)
  double tolerance;
  int split_direction;  // 0 v, 1 u
  int level;
  ErrorRecord record;
};

// The piece's source as a patch record for evaluation and normals.
struct SourceView {
  PatchComponents surface;
  PatchComponents derivative[2];
  DerivativePair pair;
  explicit SourceView(FitPiece& piece) {
    surface.derived_from = nullptr;
    for (int i = 0; i < 4; ++i) {
      surface.own[i] = RealArray{};
      surface.c[i] = &piece.m[i];
    }
    init_patch_components(&pair.d[0]);
    init_patch_components(&pair.d[1]);
  }
  ~SourceView() {
    free_patch_components(&pair.d[0]);
    free_patch_components(&pair.d[1]);
  }
  SourceView(const SourceView&) = delete;
  SourceView& operator=(const SourceView&) = delete;
  bool derive() {
    if (!no_raise([&](UtilTrap* trap) { surface_derivative_patches(&surface, &pair.d[0], &pair.d[1], trap); }))
      return false;
    // A weight derivative that is zero everywhere is dropped.
    for (auto& d : pair.d)
      if (present_matrix(d.c[3]) && std::all_of(d.c[3]->data, d.c[3]->data + ra_count(d.c[3]),
                                               [](double x) { return std::fabs(x) <= kZeroWeight; }))
        destroy_real_matrix(d.c[3]);
    return true;
  }
  // The surface point (x, y, z) at (u, v), moved by d along the normal.
  void point(double u, double v, const double* offset, double out[3]) {
    double p[4];
    evaluate_rational_patch(&surface, u, v, p);
    for (int i = 0; i < 3; ++i) out[i] = p[i];
    if (!offset) return;
    double n[3];
    if (robust_surface_normal(&pair, u, v, n))
      for (int i = 0; i < 3; ++i) out[i] += *offset * n[i];
  }
};

bool too_small(const FitPiece& p) {
  return p.range[0][1] - p.range[0][0] <= kTinyInterval || p.range[1][1] - p.range[1][0] <= kTinyInterval ||
         p.map[0][1] * p.map[1][1] < 0.001;
}

struct EdgeFit {
  FitPiece* piece;
  int edge;
  double error;
  const double* offset;
};

int edge_callback(int type, void* user, const double*, RealArray* const curves[3], double value) {
  auto* fit = static_cast<EdgeFit*>(user);
  fit->error = value;
  if (type == APPROX_PIECE) {
    for (int i = 0; i < 3; ++i)
      if (!real_array_copy_vector(curves[i], &fit->piece->edge[i][fit->edge])) return -1;
    return 1;
  }
  // An offset edge whose ends lie within half the offset distance passes.
  if (type == APPROX_SMALL_END) return fit->offset && value < 0.25 * *fit->offset * *fit->offset ? 1 : 0;
  return 0;
}

struct OffsetEdge {
  SourceView* view;
  const double* offset;
  int edge;
};

double offset_edge_value(void* data, int coordinate, double t) {
  auto* e = static_cast<OffsetEdge*>(data);
  const double u = e->edge == 2 ? 0.0 : e->edge == 3 ? 1.0 : t;
  const double v = e->edge == 0 ? 0.0 : e->edge == 1 ? 1.0 : t;
  double p[3];
  e->view->point(u, v, e->offset, p);
  return p[coordinate];
}

int fit_piece(FitContext& ctx, FitPiece& piece);

// Halves piece along direction dir (0 u, 1 v) and fits both halves.
int split_piece(FitContext& ctx, FitPiece& piece, int dir) {
  const double mid = 0.5 * (piece.range[dir][0] + piece.range[dir][1]);
  // Edges that run along dir: in u edges 0 and 1, in v edges 2 and 3; the
  // edge at the far end across dir is 3 (u) or 1 (v), at the start 2 or 0.
  const int along[2] = {dir == 0 ? 0 : 2, dir == 0 ? 1 : 3};
  const int start_edge = dir == 0 ? 2 : 0, far_edge = dir == 0 ? 3 : 1;
  for (int half = 0; half < 2; ++half) {
    FitPiece child;
    const double a = 0.5 * half;
    const bool ok = no_raise([&](UtilTrap* trap) {
      for (int i = 0; i < 4; ++i) {
        if (!present_matrix(&piece.m[i])) continue;
        if (dir == 0) {
          poly2_affine_u(&piece.m[i], a, 0.5, &child.m[i], trap);
        } else {
          poly2_affine_v(&piece.m[i], a, 0.5, &child.m[i], trap);
        }
      }
      for (int i = 0; i < 3; ++i)
        for (int e : along)
          if (piece.fitted[e]) poly_compose_affine(&piece.edge[i][e], a, 0.5, &child.edge[i][e], trap);
      const int kept = half ? far_edge : start_edge;
      if (piece.fitted[kept])
        for (int i = 0; i < 3; ++i) poly_copy(&piece.edge[i][kept], &child.edge[i][kept], trap);
    });
    if (!ok) return 0;
    for (int e : along) child.fitted[e] = piece.fitted[e];
    child.fitted[half ? far_edge : start_edge] = piece.fitted[half ? far_edge : start_edge];
    std::memcpy(child.range, piece.range, sizeof child.range);
    std::memcpy(child.map, piece.map, sizeof child.map);
    child.range[dir][half ? 0 : 1] = mid;
    child.map[dir][1] = 0.5 * piece.map[dir][1];
    child.map[dir][0] = piece.map[dir][0] + a * piece.map[dir][1];
    child.tolerance = piece.tolerance;
    if (ctx.offset && child.map[dir][1] < 0.0005) child.tolerance = DBL_MAX;
    child.split_direction = dir == 0 ? 1 : 0;
    child.level = piece.level + 1;
    child.record = piece.record;
    if (fit_piece(ctx, child) != 1) return 0;
  }
  ParameterValue p{PARAMETER_GLOBAL, 0, 0, mid};
  bool inside = false;
  const BreakpointVector* bv = ctx.breaks[dir];
  for (int i = 1; i <= bv->count; ++i)
    if (bv->values[i] == mid) inside = true;
  if (!inside && insert_breakpoint(ctx.breaks[dir], &p) != UTIL_OK) return 0;
  return 1;
}

// A breakpoint strictly inside the piece's interval of a direction.
bool breakpoint_inside(const FitContext& ctx, const FitPiece& piece, int dir) {
  const BreakpointVector* bv = ctx.breaks[dir];
  for (int i = 1; i <= bv->count; ++i)
    if (bv->values[i] > piece.range[dir][0] && bv->values[i] < piece.range[dir][1]) return true;
  return false;
}

// Fits the four edges: 1 done, 0 failed, 2 the piece was split (result in *split_result).
int fit_edges(FitContext& ctx, FitPiece& piece, SourceView& view, int* split_result) {
  bool point_edge[4] = {false, false, false, false};
  for (int k = 0; k < 4; ++k) {
    const bool small = too_small(piece);
    const double tol = small ? DBL_MAX : piece.tolerance;
    if (k > piece.record.stage) {
      piece.record.stage = k;
      piece.record.error = DBL_MAX;
    }
    if (piece.fitted[k]) continue;
    AutoRealArray curve[4];
    int top = 0;
    const bool ok = no_raise([&](UtilTrap* trap) {
      for (int i = 0; i < 4; ++i) {
        if (!present_matrix(&piece.m[i])) continue;
        if (k < 2) {
          poly2_substitute_v(&piece.m[i], k == 0 ? 0.0 : 1.0, &curve[i], trap);
        } else {
          poly2_substitute_u(&piece.m[i], k == 2 ? 0.0 : 1.0, &curve[i], trap);
        }
        if (ctx.offset) {
          const double limit = kSmall * poly_max_abs(&curve[i]);
          for (std::size_t j = 0; j < curve[i].length; ++j)
            if (std::fabs(curve[i].data[j]) < limit) curve[i].data[j] = 0;
        }
        if (i < 3) top = std::max(top, static_cast<int>(poly_degree(&curve[i], trap)));
      }
    });
    if (!ok) return 0;
    if (ctx.offset && top == 0) {
      point_edge[k] = true;
      continue;
    }
    EdgeFit fit{&piece, k, 0, ctx.offset};
    const double interval[2] = {0, 1};
    CurveSource src;
    OffsetEdge offset_edge{&view, ctx.offset, k};
    RealArray* polys[4] = {&curve[0], &curve[1], &curve[2], &curve[3]};
    int degree = ctx.n;
    if (ctx.offset) {
      src.evaluator = offset_edge_value;
      src.data = &offset_edge;
    } else {
      src.polys = polys;
      if (!present(&curve[3]) && top < degree) degree = top;
    }
    const RealArray* basis = degree >= 2 ? &ctx.basis : nullptr;
    AutoRealArray lower;
    if (degree >= 2 && degree < ctx.n) {
      if (orthonormal_basis(degree, &lower) != UTIL_OK) return 0;
      basis = &lower;
    }
    const double edge_tol = tol == DBL_MAX ? DBL_MAX : 0.5 * tol;
    const int r = fit_boundary(src, interval, edge_tol, degree, basis, DBL_MAX, edge_callback, &fit);
    if (r < 0) return 0;
    if (r == 1) {
      for (int i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < piece.edge[i][k].length; ++j)
          if (std::fabs(piece.edge[i][k].data[j]) < kSmall) piece.edge[i][k].data[j] = 0;
      piece.fitted[k] = true;
      continue;
    }
    // Not within the tolerance.
    if (piece.record.error < fit.error) {
      // Worse than an earlier attempt at this stage: keep the plain fit.
      AutoRealArray out[3];
      double p0[3], p1[3];
      if (std::isnan(fit_once(src, degree, basis, out, p0, p1))) return 0;
      for (int i = 0; i < 3; ++i)
        if (!real_array_copy_vector(&out[i], &piece.edge[i][k])) return 0;
      piece.fitted[k] = true;
      continue;
    }
    piece.record.error = fit.error;
    if (std::isnan(fit.error)) return 0;
    *split_result = split_piece(ctx, piece, k < 2 ? 0 : 1);
    return 2;
  }
  // Point edges take the corner from a neighbouring fitted edge.
  static const int source_edge[4][2] = {{2, 3}, {2, 3}, {0, 1}, {0, 1}};
  static const double source_t[4] = {0, 1, 0, 1};
  for (int k = 0; k < 4; ++k) {
    if (!point_edge[k]) continue;
    int from = -1;
    for (int s : source_edge[k])
      if (piece.fitted[s] && !point_edge[s]) {
        from = s;
        break;
      }
    double p[3];
    if (from >= 0) {
      for (int i = 0; i < 3; ++i) p[i] = poly_eval(&piece.edge[i][from], source_t[k]);
    } else {
      view.point(k == 3 ? 1.0 : 0.0, k == 1 ? 1.0 : 0.0, ctx.offset, p);
    }
    for (int i = 0; i < 3; ++i) {
      if (!real_array_set_length(&piece.edge[i][k], 1)) return 0;
      piece.edge[i][k].data[0] = p[i];
    }
    piece.fitted[k] = true;
  }
  return 1;
}

// The Coons patch of the four edges of coordinate i as an (n+1)x(n+1) matrix.
bool coons_matrix(const FitPiece& piece, int i, std::size_t size, RealArray* out) {
  if (!real_array_set_shape(out, size, size)) return false;
  const RealArray* e = piece.edge[i];
  auto add = [&](std::size_t r, std::size_t c, double v) {
    if (r < size && c < size) ra_at(out, r, c) += v;
  };
  // e0(u)(1 - v) + e1(u) v
  for (std::size_t k = 0; k < e[0].length; ++k) {
    add(k, 0, e[0].data[k]);
    add(k, 1, -e[0].data[k]);
  }
  for (std::size_t k = 0; k < e[1].length; ++k) add(k, 1, e[1].data[k]);
  // e2(v)(1 - u) + e3(v) u
  for (std::size_t k = 0; k < e[2].length; ++k) {
    add(0, k, e[2].data[k]);
    add(1, k, -e[2].data[k]);
  }
  for (std::size_t k = 0; k < e[3].length; ++k) add(1, k, e[3].data[k]);
  const double c00 = poly_eval(&e[0], 0), c01 = poly_eval(&e[1], 0), c11 = poly_eval(&e[1], 1),
               c10 = poly_eval(&e[3], 0);
  // - (1-u)(1-v) C00 - (1-u) v C01 - u (1-v) C10 - u v C11
  add(0, 0, -c00);
  add(1, 0, c00 - c10);
  add(0, 1, c00 - c01);
  add(1, 1, -c00 + c01 + c10 - c11);
  return true;
}

struct InteriorIntegrand {
  SourceView* view;
  const double* offset;
  const RealArray* coons;  // of the coordinate
  int coordinate;
  const RealArray* phi;    // null: residual squared
  const RealArray* psi;
  const RealArray* residual;  // polynomial residual, or null
};

double interior_value(void* data, const double* p) {
  auto* it = static_cast<const InteriorIntegrand*>(data);
  const double u = p[1], v = p[2];
  double r;
  if (it->residual) {
    r = poly2_eval(it->residual, u, v);
  } else {
    double s[3];
    it->view->point(u, v, it->offset, s);
    r = s[it->coordinate] - poly2_eval(it->coons, u, v);
  }
  if (!it->phi) return r * r;
  return r * poly_eval(it->phi, u) * poly_eval(it->psi, v);
}

bool integrate(InteriorIntegrand& it, double tolerance, double* value) {
  static const double unit[5] = {0, 0, 0, 1, 1};
  double variance = 0;
  // Restarted sampling: every fit of the same piece repeats exactly.
  sobol_reset();
  reset_miser_generator();
  if (!miser_integrate(interior_value, &it, unit, 2, 30, 0, value, &variance)) return false;
  if (variance > tolerance) {
    sobol_reset();
    reset_miser_generator();
    if (!miser_integrate(interior_value, &it, unit, 2, 60, 0, value, &variance)) return false;
  }
  return true;
}

int fit_interior(FitContext& ctx, FitPiece& piece, SourceView& view) {
  const std::size_t size = static_cast<std::size_t>(ctx.n) + 1;
  const std::size_t nb = ctx.n >= 2 ? ra_rows(&ctx.basis) : 0;
  AutoRealArray coons[3], coef[3], residual[3];
  const bool polynomial = !ctx.offset && !present_matrix(&piece.m[3]);
  double error = 0;
  AutoRealArray phi, psi;
  for (int i = 0; i < 3; ++i) {
    if (!coons_matrix(piece, i, size, &coons[i])) return 0;
    if (nb && !real_array_set_shape(&coef[i], nb, nb)) return 0;
    if (polynomial) {
      // S - K exactly, in the larger of the two shapes.
      const RealArray* s = &piece.m[i];
      const std::size_t r = std::max(ra_rows(s), size), c = std::max(ra_cols(s), size);
      if (!real_array_set_shape(&residual[i], r, c)) return 0;
      for (std::size_t a = 0; a < ra_rows(s); ++a)
        for (std::size_t b = 0; b < ra_cols(s); ++b) ra_at(&residual[i], a, b) = ra_at(s, a, b);
      for (std::size_t a = 0; a < size; ++a)
        for (std::size_t b = 0; b < size; ++b) ra_at(&residual[i], a, b) -= ra_at(&coons[i], a, b);
      if (std::all_of(residual[i].data, residual[i].data + ra_count(&residual[i]), [](double x) { return x == 0; }))
        continue;  // the Coons patch is the source: nothing to add
    }
    InteriorIntegrand it{&view, ctx.offset, &coons[i], i, nullptr, nullptr, polynomial ? &residual[i] : nullptr};
    double square = 0, sum = 0;
    if (!integrate(it, piece.tolerance, &square)) return 0;
    for (std::size_t k = 0; k < nb; ++k)
      for (std::size_t l = 0; l < nb; ++l) {
        basis_row(&ctx.basis, k, &phi);
        basis_row(&ctx.basis, l, &psi);
        it.phi = &phi;
        it.psi = &psi;
        double c = 0;
        if (!integrate(it, piece.tolerance, &c)) return 0;
        ra_at(&coef[i], k, l) = c;
        sum += c * c;
      }
    error += std::sqrt(std::fabs(square - sum));
  }
  if (!ctx.level_set) {
    ctx.level_set = true;
    const double q = std::log(piece.tolerance / error);
    ctx.level_limit = std::isfinite(q) ? static_cast<int>(std::min(10.0, std::floor(2 * std::fabs(q + 0.5)))) : 10;
  }
  double value;
  if (error <= piece.tolerance) {
    value = error;
  } else if (piece.record.stage < 6) {
    piece.record.stage = 6;
    piece.record.error = error;
    value = DBL_MAX;
  } else if (error > piece.record.error) {
    value = piece.tolerance;
  } else {
    piece.record.error = error;
    value = DBL_MAX;
  }
  if (std::isnan(error)) return 0;
  if (!(value <= piece.tolerance || too_small(piece) || piece.level > ctx.level_limit)) {
    const int allow = ctx.callback(APPROX_SPLIT, ctx.user, nullptr, value);
    if (!allow) return 0;
    int dir = piece.split_direction == 0 ? 0 : 1;  // the other direction: last v -> u
    if (piece.range[dir][1] - piece.range[dir][0] <= kTinyInterval) dir = 1 - dir;
    return split_piece(ctx, piece, dir);
  }
  // Accept: K plus the correction.
  ApproxPatch out;
  approx_patch_init(&out);
  int result = 0;
  const bool ok = no_raise([&](UtilTrap* trap) {
    for (int i = 0; i < 3; ++i) {
      real_array_copy_matrix(&coons[i], &out.m[i]);
      if (!same_real_matrix_shape(&coons[i], &out.m[i])) util_raise(trap, REAL_ARRAY_NO_MEMORY);
      for (std::size_t k = 0; k < nb; ++k)
        for (std::size_t l = 0; l < nb; ++l) {
          const double c = ra_at(&coef[i], k, l);
          if (c == 0) continue;
          for (std::size_t a = 0; a < size; ++a)
            for (std::size_t b = 0; b < size; ++b)
              ra_at(&out.m[i], a, b) += c * ra_at(&ctx.basis, k, a) * ra_at(&ctx.basis, l, b);
        }
      for (int e = 0; e < 4; ++e) poly_copy(&piece.edge[i][e], &out.edge[i][e], trap);
    }
  });
  if (ok) {
    std::memcpy(out.u, piece.range[0], sizeof out.u);
    std::memcpy(out.v, piece.range[1], sizeof out.v);
    std::memcpy(out.map, piece.map, sizeof out.map);
    result = ctx.callback(APPROX_PIECE, ctx.user, &out, value) ? 1 : 0;
  }
  approx_patch_free(&out);
  return result;
}

int fit_piece(FitContext& ctx, FitPiece& piece) {
  if (breakpoint_inside(ctx, piece, 0)) return split_piece(ctx, piece, 0);
  if (breakpoint_inside(ctx, piece, 1)) return split_piece(ctx, piece, 1);
  SourceView view(piece);
  if (ctx.offset && !view.derive()) return 0;
  int split_result = 0;
  const int edges = fit_edges(ctx, piece, view, &split_result);
  if (edges == 2) return split_result;
  if (edges != 1) return 0;
  return fit_interior(ctx, piece, view);
}

}  // namespace

// ---- patch records ---------------------------------------------------------

void approx_patch_init(ApproxPatch* patch) {
  for (RealArray& m : patch->m) m = RealArray{};
  for (auto& coordinate : patch->edge)
    for (RealArray& e : coordinate) e = RealArray{};
  patch->u[0] = patch->v[0] = 0;
  patch->u[1] = patch->v[1] = 1;
  patch->map[0][0] = patch->map[1][0] = 0;
  patch->map[0][1] = patch->map[1][1] = 1;
}

void approx_patch_free(ApproxPatch* patch) {
  for (RealArray& m : patch->m) destroy_real_matrix(&m);
  for (auto& coordinate : patch->edge)
    for (RealArray& e : coordinate) destroy_real_vector(&e);
  approx_patch_init(patch);
}

void approx_patch_copy(const ApproxPatch* source, ApproxPatch* target) {
  for (int i = 0; i < 4; ++i)
    if (!present_matrix(&target->m[i]) && present_matrix(&source->m[i])) real_array_copy_matrix(&source->m[i], &target->m[i]);
  for (int i = 0; i < 3; ++i)
    for (int e = 0; e < 4; ++e)
      if (!present(&target->edge[i][e]) && present(&source->edge[i][e]))
        real_array_copy_vector(&source->edge[i][e], &target->edge[i][e]);
  std::memcpy(target->u, source->u, sizeof target->u);
  std::memcpy(target->v, source->v, sizeof target->v);
  std::memcpy(target->map, source->map, sizeof target->map);
}

void compose_interval_map(const double a[2], const double b[2], double map[2]) {
  const double s = (b[1] - b[0]) / (a[1] - a[0]);
  const double c = b[0] - s * a[0];
  map[0] += map[1] * c;
  map[1] *= s;
}

// ---- boundary fits ---------------------------------------------------------

int fit_boundary_polynomial(RealArray* const curve[4], const double interval[2], double tolerance, int degree,
                            BoundaryFitCallback callback, void* user) {
  if (!curve || !callback || degree < 1) return 0;
  BoundaryBasis basis;
  if (!basis.get(degree)) return 0;
  CurveSource src;
  RealArray empty{};
  RealArray* polys[4] = {curve[0], curve[1], curve[2], curve[3] ? curve[3] : &empty};
  src.polys = polys;
  return fit_boundary(src, interval, tolerance, degree, basis.basis(degree), DBL_MAX, callback, user);
}

int fit_boundary_function(BoundaryEvaluator evaluator, void* data, const double interval[2], double tolerance,
                          int degree, BoundaryFitCallback callback, void* user) {
  if (!evaluator || !callback || degree < 1) return 0;
  BoundaryBasis basis;
  if (!basis.get(degree)) return 0;
  CurveSource src;
  src.evaluator = evaluator;
  src.data = data;
  return fit_boundary(src, interval, tolerance, degree, basis.basis(degree), DBL_MAX, callback, user);
}

// ---- approximate_patch -----------------------------------------------------

int approximate_patch(const ApproxPatch* patch, double offset, double tolerance, int degree, ApproxCallback callback,
                      void* user, ApproxSplitLines* lines) {
  if (lines) lines->u = lines->v = nullptr;
  if (!patch || !callback || degree < 1 || !present_matrix(&patch->m[0])) return 0;
  FitContext ctx{};
  ctx.tolerance = tolerance;
  ctx.n = degree;
  ctx.callback = callback;
  ctx.user = user;
  ctx.offset = offset != 0 ? &offset : nullptr;
  orthonormal_table_init();
  if (degree >= 2 && orthonormal_basis(degree, &ctx.basis) != UTIL_OK) return 0;
  int result = 0;
  for (int d = 0; d < 2; ++d) {
    const double* r = d == 0 ? patch->u : patch->v;
    ctx.breaks[d] = new_breakpoint_vector(2, 0);
    if (ctx.breaks[d]) {
      ctx.breaks[d]->kind = BREAKPOINTS_EXPLICIT;
      ctx.breaks[d]->values[1] = r[0];
      ctx.breaks[d]->values[2] = r[1];
    }
  }
  if (ctx.breaks[0] && ctx.breaks[1]) {
    FitPiece first;
    bool ok = true;
    for (int i = 0; i < 4 && ok; ++i)
      if (present_matrix(&patch->m[i]))
        ok = real_array_copy_matrix(&patch->m[i], &first.m[i]) && same_real_matrix_shape(&patch->m[i], &first.m[i]);
    std::memcpy(first.range[0], patch->u, sizeof first.range[0]);
    std::memcpy(first.range[1], patch->v, sizeof first.range[1]);
    first.map[0][0] = first.map[1][0] = 0;
    first.map[0][1] = first.map[1][1] = 1;
    first.tolerance = tolerance;
    first.split_direction = 0;
    first.level = 0;
    first.record = {0, DBL_MAX};
    // Edges the caller gives (shared with a neighbour) are kept as fitted.
    for (int k = 0; k < 4 && ok; ++k) {
      bool given = true;
      for (int i = 0; i < 3; ++i) given = given && present(&patch->edge[i][k]) && patch->edge[i][k].length <= static_cast<std::size_t>(degree) + 1;
      if (!given) continue;
      for (int i = 0; i < 3 && ok; ++i) ok = real_array_copy_vector(&patch->edge[i][k], &first.edge[i][k]) != nullptr;
      first.fitted[k] = true;
    }
    if (ok) result = fit_piece(ctx, first);
  }
  if (lines && result) {
    lines->u = ctx.breaks[0];
    lines->v = ctx.breaks[1];
  } else {
    free_breakpoint_vector(ctx.breaks[0]);
    free_breakpoint_vector(ctx.breaks[1]);
  }
  return result;
}
