#include "surfaces/kernel/bump_march.h"

#include <cmath>
#include <cstdio>

#include "surfaces/kernel/general_curve.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_vector.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_shared.h"

namespace {

constexpr int kVars = 6;
constexpr int kT = 4;  // 0-based variable of the curve parameter
constexpr double kExtension = 1000.0;
constexpr double kSmallTol = 1e-6;

BumpState& state() { return kernel_context().bump; }

// The columns [a b c] solved for (x, y, z) = rhs by Cramer's rule; zeros when
// the columns are dependent.
void solve3_cramer(const double* a, const double* b, const double* c, const double* rhs, double* out) {
  const double det = dvec3_triple(a, b, c);
  if (det == 0) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  out[0] = dvec3_triple(rhs, b, c) / det;
  out[1] = dvec3_triple(a, rhs, c) / det;
  out[2] = dvec3_triple(a, b, rhs) / det;
}

// Everything the system and the tangent need at x.
struct BumpPoint {
  SurfaceJet sa, sb;
  double c1[9], c2[9];  // point, first and second derivative
  double d[3];          // SA - C1
  double pc[3];         // P - C2
};

void evaluate(const double* x, int order, BumpPoint* q) {
  BumpState& st = state();
  const int surface_order = order + 1 > 3 ? 3 : order + 1;
  surface_jet(st.a, x[1], x[2], surface_order, &q->sa);
  surface_jet(st.b, x[3], x[4], surface_order, &q->sb);
  const int curve_order = order > 2 ? 2 : order;
  bezier_hodograph_eval(st.c1, curve_order, x[5], q->c1);
  bezier_hodograph_eval(st.c2, curve_order, x[5], q->c2);
  dvec3_sub(q->sa.at(0, 0), q->c1, q->d);
  dvec3_sub(st.p, q->c2, q->pc);
}

// order 0: F; 1: F, J; 2: F, J, H (zeroed first).
void bump_system(const double* x, double* f, double** j, double*** h) {
  const BumpState& st = state();
  const int order = h ? 2 : j ? 1 : 0;
  BumpPoint q;
  evaluate(x, order, &q);
  const double lambda = x[6];
  double rows[2], dj[2][2], dh[2][2][2];
  surface_foot_rows(q.sa, q.d, rows, j ? dj : nullptr, h ? dh : nullptr);
  f[1] = rows[0];
  f[2] = rows[1];
  for (int k = 0; k < 3; ++k) f[3 + k] = q.sb.at(0, 0)[k] - st.p[k] + lambda * q.pc[k];
  if (!j) return;
  const double* sau = q.sa.at(1, 0);
  const double* sav = q.sa.at(0, 1);
  const double* c1d = q.c1 + 3;
  const double* c2d = q.c2 + 3;
  for (int r = 1; r <= 5; ++r)
    for (int c = 1; c <= kVars; ++c) j[r][c] = 0.0;
  for (int p = 0; p < 2; ++p)
    for (int c = 0; c < 2; ++c) j[1 + p][1 + c] = dj[p][c];
  j[1][5] = -kvec3_dot(c1d, sau);
  j[2][5] = -kvec3_dot(c1d, sav);
  for (int k = 0; k < 3; ++k) {
    j[3 + k][3] = q.sb.at(1, 0)[k];
    j[3 + k][4] = q.sb.at(0, 1)[k];
    j[3 + k][5] = -lambda * c2d[k];
    j[3 + k][6] = q.pc[k];
  }
  if (!h) return;
  for (int r = 1; r <= 5; ++r)
    for (int a = 1; a <= kVars; ++a)
      for (int b = 1; b <= kVars; ++b) h[r][a][b] = 0.0;
  // d(Su)/du, d(Su)/dv; d(Sv)/du, d(Sv)/dv of A.
  const double* second[2][2] = {{q.sa.at(2, 0), q.sa.at(1, 1)}, {q.sa.at(1, 1), q.sa.at(0, 2)}};
  const double* first[2] = {sau, sav};
  for (int i = 0; i < 2; ++i) {
    double** hi = h[1 + i];
    for (int a = 0; a < 2; ++a) {
      for (int b = 0; b < 2; ++b) hi[1 + a][1 + b] = dh[i][a][b];
      hi[1 + a][5] = hi[5][1 + a] = -kvec3_dot(c1d, second[i][a]);
    }
    hi[5][5] = -kvec3_dot(q.c1 + 6, first[i]);
  }
  for (int k = 0; k < 3; ++k) {
    double** hk = h[3 + k];
    hk[3][3] = q.sb.at(2, 0)[k];
    hk[3][4] = hk[4][3] = q.sb.at(1, 1)[k];
    hk[4][4] = q.sb.at(0, 2)[k];
    hk[5][5] = -lambda * q.c2[6 + k];
    hk[5][6] = hk[6][5] = -c2d[k];
  }
}

// The surface's two parameter variables from variable first on.
void bump_surface_ranges(const KernelSurface* s, int first, double tol) {
  MarchEngine& e = march_engine();
  const bool extended = s == e.sxs_released_surface;
  for (int direction = 0; direction < 2; ++direction) {
    const int i = first + direction;
    const double* q = direction == 0 ? s->u_params : s->v_params;
    const int last = direction == 0 ? s->n : s->m;
    const bool closed = surface_closed_in(s, direction);
    const double widen = extended && !closed ? kExtension : 0.0;
    e.march_bounds[i] = {q[0] - widen, q[last] + widen, tol};
    e.march_var_flags[i] = kVarPatchBorders | kVarMarkCrossing | (closed ? kVarPeriodic : 0);
  }
}

// Puts the engine settings the march changes back however it ends.
class BumpSettings {
 public:
  BumpSettings()
      : window_(get_patch_window()),
        auto_peps_(march_get_auto_peps()),
        extended_(march_engine().sxs_released_surface) {}
  BumpSettings(const BumpSettings&) = delete;
  BumpSettings& operator=(const BumpSettings&) = delete;
  ~BumpSettings() {
    set_patch_window(window_);
    march_set_auto_peps(auto_peps_);
    march_engine().sxs_released_surface = extended_;
  }
  KernelSurface* extended() const { return extended_; }

 private:
  int window_;
  int auto_peps_;
  KernelSurface* extended_;
};

}  // namespace

void bump_tangent(const double* x, double* tangent) {
  BumpPoint q;
  evaluate(x, 1, &q);
  const double* sau = q.sa.at(1, 0);
  const double* sav = q.sa.at(0, 1);
  const double* c1d = q.c1 + 3;
  const double a11 = kvec3_dot(sau, sau) + kvec3_dot(q.d, q.sa.at(2, 0));
  const double a12 = kvec3_dot(sau, sav) + kvec3_dot(q.d, q.sa.at(1, 1));
  const double a22 = kvec3_dot(sav, sav) + kvec3_dot(q.d, q.sa.at(0, 2));
  const double b1 = kvec3_dot(c1d, sau), b2 = kvec3_dot(c1d, sav);
  const double det = a22 * a11 - a12 * a12;
  tangent[1] = det != 0 ? (a22 * b1 - a12 * b2) / det : 0.0;
  tangent[2] = det != 0 ? (b2 * a11 - b1 * a12) / det : 0.0;
  double rhs[3], out[3];
  dvec3_scale(x[6], q.c2 + 3, rhs);
  solve3_cramer(q.sb.at(1, 0), q.sb.at(0, 1), q.pc, rhs, out);
  tangent[3] = out[0];
  tangent[4] = out[1];
  tangent[5] = 1.0;
  tangent[6] = out[2];
}

void bump_residual(const double* x, double* f, void*) { bump_system(x, f, nullptr, nullptr); }

void bump_jacobian(const double* x, double* f, double** j, void*) { bump_system(x, f, j, nullptr); }

void bump_hessian(const double* x, double* f, double** j, double*** h, void*) { bump_system(x, f, j, h); }

void bump_init(void*) {
  MarchEngine& e = march_engine();
  const BumpState& st = state();
  bump_surface_ranges(st.a, 0, e.m_peps);
  bump_surface_ranges(st.b, 2, e.m_peps);
  e.march_bounds[kT] = {0.0, 1.0, std::fmin(e.march_bounds[0].tol, kSmallTol)};
  e.march_var_flags[kT] = 0;
  e.march_bounds[5] = {0.0, 1e8, std::fmin(e.march_bounds[3].tol, kSmallTol)};
  e.march_var_flags[5] = 0;
  march_enter_patch_window();
}

void bump_update_span(int variable, double value, int direction, void*) {
  if (variable < 0 || variable > 3) return;
  const BumpState& st = state();
  surface_update_span(variable < 2 ? st.a : st.b, variable % 2, variable, value, direction);
}

void bump_error(int code, void*) {
  std::printf("Bump march error. Code: %d\n", code);
  kernel_memory_error(19);
}

MarchCurve* bump_march(const BumpContext* context, MarchCurve** result_holder, double tol) {
  BumpState& st = state();
  st.context = context;
  st.b = context->first.surface;
  st.c2 = context->first.curve;
  st.a = context->second.surface;
  st.c1 = context->second.curve;
  dvec3_copy(context->p, st.p);

  double xs[kVars + 1] = {0, context->second.start[0], context->second.start[1], context->first.start[0],
                          context->first.start[1], 0.0, 1.0};
  double xe[kVars + 1] = {0, context->second.end[0], context->second.end[1], context->first.end[0],
                          context->first.end[1], 1.0, 1.0};
  double ts[kVars + 1] = {}, te[kVars + 1] = {};
  bump_tangent(xs, ts);
  bump_tangent(xe, te);
  TerminationPoint start, end;
  start.x = xs;
  start.tangent = ts;
  end.x = xe;
  end.tangent = te;

  BumpSettings settings;
  march_configure(kVars, kT);
  MarchEngine& e = march_engine();
  e.sxs_released_surface = settings.extended();
  march_set_tolerances_bump(tol, tol / 100);
  e.march_tolerance_set = march_set_tolerances_bump;
  e.march_eval_values = bump_residual;
  e.march_eval_jacobian = bump_jacobian;
  e.march_eval_hessian = bump_hessian;
  e.march_prepare = bump_init;
  e.march_report_error = bump_error;
  e.march_switch_border = bump_update_span;
  e.march_user = nullptr;

  MarchCurve* curve = nullptr;
  march_curve(1, &start, &end, &curve);
  *result_holder = curve;
  if (!curve) return nullptr;
  curve->m_eps = tol;
  st.last_curve = curve;
  return march_remove_duplicates(curve, kVars);
}
