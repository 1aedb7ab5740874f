#include "surfaces/kernel/spine_section_march.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "surfaces/kernel/debug_draw.h"
#include "surfaces/kernel/dense_linear.h"
#include "surfaces/kernel/fan_termination.h"
#include "surfaces/kernel/general_curve.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_uvcurve.h"
#include "surfaces/kernel/kernel_vector.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_shared.h"
#include "surfaces/kernel/spine_curve.h"

namespace {

constexpr int kVars = 3;
constexpr double kStartTangent = 1e10;
constexpr double kStepFactor = 10.0;

SccbState& state() { return kernel_context().sccb; }

// The surface point along the curve at t and its first and second
// derivatives by t (up to order).
void curve_point(KernelSurface* s, const KernelUVCurve* c, double t, int order, double out[3][3]) {
  set_patch_from_segment(c, s);
  double uv[9];
  INQ_UVCURVE(c, t, std::max(order, 1), uv);
  SurfaceJet jet;
  surface_jet(s, uv[0], uv[1], std::max(order, 1), &jet);
  dvec3_copy(jet.at(0, 0), out[0]);
  const double du = uv[3], dv = uv[4];
  for (int m = 0; m < 3 && order >= 1; ++m) out[1][m] = du * jet.at(1, 0)[m] + dv * jet.at(0, 1)[m];
  for (int m = 0; m < 3 && order >= 2; ++m)
    out[2][m] = du * du * jet.at(2, 0)[m] + 2 * du * dv * jet.at(1, 1)[m] + dv * dv * jet.at(0, 2)[m] +
                uv[6] * jet.at(1, 0)[m] + uv[7] * jet.at(0, 1)[m];
}

void trace_curve_points(SccbState& st, const double* a, const double* b) {
  static constexpr int kColours[2] = {26, 23};
  const double* now[2] = {a, b};
  for (int k = 0; k < 2; ++k) {
    set_debug_draw_colour(kColours[k]);
    if (st.after_march) {
      debug_mark_point(now[k]);
      continue;
    }
    if (st.tracing[k] == 2) {
      debug_move_to(st.previous[k]);
      debug_line_to(now[k]);
    }
    if (st.tracing[k]) st.tracing[k] = 2;
    dvec3_copy(now[k], st.previous[k]);
  }
}

// F[1..2] at (s, t1, t2), and J and H when asked.
void sccb_system(const double* x, double* f, double** j, double*** h) {
  SccbState& st = state();
  const int order = h ? 2 : j ? 1 : 0;
  double C[4][3];
  inquire_spine(st.spine, x[1], order + 1, &C[0][0]);
  double P[2][3][3];
  curve_point(st.a, st.curve1, x[2], order, P[0]);
  curve_point(st.b, st.curve2, x[3], order, P[1]);
  const double cc = kvec3_dot(C[0], C[1]);
  for (int k = 0; k < 2; ++k) f[1 + k] = cc - kvec3_dot(P[k][0], C[1]);
  if (!j) return;
  const double base = kvec3_dot(C[1], C[1]) + kvec3_dot(C[0], C[2]);
  for (int k = 0; k < 2; ++k) {
    j[1 + k][1] = base - kvec3_dot(P[k][0], C[2]);
    j[1 + k][2 + k] = -kvec3_dot(P[k][1], C[1]);
    j[1 + k][3 - k] = 0.0;
  }
  if (!h) return;
  const double base3 = 3 * kvec3_dot(C[1], C[2]) + kvec3_dot(C[0], C[3]);
  for (int k = 0; k < 2; ++k) {
    double*const* hk = h[1 + k];
    for (int p = 1; p <= kVars; ++p)
      for (int q = 1; q <= kVars; ++q) hk[p][q] = 0.0;
    const int v = 2 + k;
    hk[1][1] = base3 - kvec3_dot(P[k][0], C[3]);
    hk[1][v] = hk[v][1] = -kvec3_dot(P[k][1], C[2]);
    hk[v][v] = -kvec3_dot(P[k][2], C[1]);
  }
  if (debug_draw_enabled()) trace_curve_points(st, P[0][0], P[1][0]);
}

void release_spine_cache(SpineCurve* spine) {
  free_bezier_deriv_table(spine->cache);
  spine->cache = nullptr;
  spine->cached_seg = -1;
}

}  // namespace

void set_patch_from_segment(const KernelUVCurve* curve, KernelSurface* surface) {
  const int k = std::clamp(curve->window_segment, 0, curve->n - 1);
  const double* p = curve->points + 8 * k;
  surface->window_u = parameter_span((p[0] + p[6]) / 2, surface->n);
  surface->window_v = parameter_span((p[1] + p[7]) / 2, surface->m);
}

void sccb_residual(const double* x, double* f, void*) { sccb_system(x, f, nullptr, nullptr); }

void sccb_jacobian(const double* x, double* f, double** j, void*) { sccb_system(x, f, j, nullptr); }

void sccb_hessian(const double* x, double* f, double** j, double*** h, void*) { sccb_system(x, f, j, h); }

void sccb_init(void*) {
  MarchEngine& e = march_engine();
  const SccbState& st = state();
  const int closed[kVars] = {st.spine->closed, st.curve1->closed, st.curve2->closed};
  const double tol = e.m_peps / 100;
  e.march_bounds[0] = {0.0, static_cast<double>(st.spine->nseg), tol};
  e.march_bounds[1] = {st.curve1->params[0], st.curve1->params[st.curve1->n], tol};
  e.march_bounds[2] = {st.curve2->params[0], st.curve2->params[st.curve2->n], tol};
  for (int i = 0; i < kVars; ++i)
    e.march_var_flags[i] = kVarPatchBorders | kVarPointTol | kVarMarkCrossing | (closed[i] ? kVarPeriodic : 0);
  march_enter_patch_window();
}

void sccb_set_cursegm(int variable, double value, int direction, void*) {
  SccbState& st = state();
  switch (variable) {
    case 0:
      march_update_span(variable, value, direction, st.spine->nseg, st.spine->breaks, &st.spine->cur_seg);
      break;
    case 1:
      march_update_span(variable, value, direction, st.curve1->n, st.curve1->params, &st.curve1->window_segment);
      break;
    case 2:
      march_update_span(variable, value, direction, st.curve2->n, st.curve2->params, &st.curve2->window_segment);
      break;
    default:
      break;
  }
}

void sccb_error(int code, void*) {
  std::printf("SCCB_MARCH_ERROR. CODE: %d\n", code);
  kernel_memory_error(25);
}

int SCCB_MARCH(KernelUVCurve* curve1, KernelUVCurve* curve2, SpineCurve* spine, const double* start,
               const double* end, double tol, MarchCurve** result_out) {
  SccbState& st = state();
  st.curve1 = curve1;
  st.curve2 = curve2;
  st.a = curve1->surface;
  st.b = curve2->surface;
  st.spine = spine;
  st.tracing[0] = st.tracing[1] = 1;
  const double uv[5] = {0, start[0], start[1], start[2], start[3]};
  window_surfaces_at(st.a, st.b, uv);
  curve1->window_segment = parameter_span(start[8], curve1->n);
  curve2->window_segment = parameter_span(start[9], curve2->n);
  spine->cur_seg = parameter_span(start[7], spine->nseg);

  double xs[kVars + 1] = {0, start[7], start[8], start[9]};
  double xe[kVars + 1] = {0, end[7], end[8], end[9]};
  double tangent[2][kVars + 1] = {{0, kStartTangent, 0, 0}, {0, kStartTangent, 0, 0}};
  TerminationPoint first, last;
  first.x = xs;
  first.tangent = tangent[0];
  last.x = xe;
  last.tangent = tangent[1];

  MarchCurve* curve = nullptr;
  int code = 0;
  {
    MarchSettingsScope settings;
    march_scale_peps_factor(kStepFactor);
    march_configure_open_first(kVars, 0);
    march_set_tolerances_sccb(tol, tol / 100);
    MarchEngine& e = march_engine();
    e.march_tolerance_set = march_set_tolerances_sccb;
    e.march_eval_values = sccb_residual;
    e.march_eval_jacobian = sccb_jacobian;
    e.march_eval_hessian = sccb_hessian;
    e.march_prepare = sccb_init;
    e.march_report_error = sccb_error;
    e.march_switch_border = sccb_set_cursegm;
    e.march_fill_position = march_output_none;
    e.march_user = nullptr;
    st.after_march = 0;
    set_patch_window(1);
    // The spine's table is released after the march. After an error exit
    // it went with the driver's chain, and so may have the spine record
    // itself: it is not touched then.
    struct CacheRelease {
      SpineCurve* spine;
      int exceptions = std::uncaught_exceptions();
      ~CacheRelease() {
        if (std::uncaught_exceptions() <= exceptions) release_spine_cache(spine);
      }
    } release{spine};
    code = march_curve(1, &first, &last, &curve);
    st.after_march = 1;
    march_restore_mode();
  }
  st.tracing[0] = st.tracing[1] = 0;
  if (!curve) kernel_memory_error(1);
  label_march_result(curve, st.a, st.b, tol);
  for (MarchPosition* p = curve->first; p; p = p->next) p->flags = 0;
  *result_out = curve;
  return code == kStepAbort ? kStepAbort : 0;
}

void surface_point_normal(const KernelSurface* surface, double u, double v, double* point_out, double* normal_out) {
  double d[9];
  INQ_SURF(surface, u, v, 1, d);
  dvec3_copy(d, point_out);
  kvec3_cross(normal_out, d + 6, d + 3);
  kvec3_normalize(normal_out, normal_out);
  if (surface_orientation_sign(surface) < 0) kvec3_scale(normal_out, normal_out, -1.0);
}

void solve3_lu(const double* row1, const double* row2, const double* row3, double b1, double b2, double b3,
               double* x_out) {
  double m[4][4] = {};
  const double* rows[3] = {row1, row2, row3};
  double largest = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) {
      m[i + 1][k + 1] = rows[i][k];
      largest = std::max(largest, std::fabs(rows[i][k]));
    }
  double* a[4] = {nullptr, m[1], m[2], m[3]};
  int indx[4] = {};
  double parity = 0.0;
  double b[4] = {0, b1, b2, b3};
  LuWorkspace* ws = nullptr;
  ludcmp(3, 1, &ws);
  const double det = lu_decompose(a, 3, indx, &parity, ws);
  ludcmp(3, 0, &ws);
  bool singular = !(det > 0) || !(largest > 0);
  for (int i = 1; i <= 3; ++i) singular = singular || !(std::fabs(m[i][i]) > 1e-12 * largest);
  if (singular) kernel_memory_error(1);
  lu_back_substitute(a, 3, indx, b);
  for (int i = 0; i < 3; ++i) x_out[i] = b[i + 1];
}

int compute_pars(KernelSurface* surface, KernelUVCurve* curve, const double* P, const double* T, double* t_out,
                 double* u_out, double* v_out) {
  const SccbState& st = state();
  PatchWindowOff window;
  const double d0 = kvec3_dot(P, T);
  const double eps = st.tol * st.tol * 1e-7, tol = st.tol / 1000;
  auto sample = [&](double t, double* uv, double* g) {
    double c[3], s[3];
    INQ_UVCURVE(curve, t, 0, c);
    INQ_SURF(surface, c[0], c[1], 0, s);
    uv[0] = c[0];
    uv[1] = c[1];
    *g = kvec3_dot(s, T) - d0;
  };
  auto solve = [&](double t, const double* uv, double* root) {
    const int code = solve_plane_curve(surface, curve, eps, tol, P, T, t, uv[0], uv[1], root, root + 1, root + 2);
    if (code) std::printf("compute_pars failed\n");
    return code;
  };
  double uv[2], g = 0;
  sample(0.0, uv, &g);
  double best[3] = {0.0, uv[0], uv[1]}, best_g = std::fabs(g);
  double kept[3] = {}, kept_dist = HUGE_VAL;
  bool crossed = false;
  const int samples = static_cast<int>(std::lround(4 * curve->params[curve->n]));
  for (int i = 1; i <= samples; ++i) {
    const double t = i * 0.25, g_prev = g;
    sample(t, uv, &g);
    if (std::fabs(g) < best_g) {
      best_g = std::fabs(g);
      best[0] = t;
      best[1] = uv[0];
      best[2] = uv[1];
    }
    if (!((g < 0 && g_prev > 0) || (g > 0 && g_prev < 0) || (g == 0 && g_prev != 0))) continue;
    crossed = true;
    double root[3];
    if (const int code = solve(t, uv, root)) return code;
    double s[3];
    INQ_SURF(surface, root[1], root[2], 0, s);
    const double dist = dvec3_dist2(s, P);
    if (dist < kept_dist) {
      kept_dist = dist;
      std::copy(root, root + 3, kept);
    }
  }
  if (!crossed)
    if (const int code = solve(best[0], best + 1, kept)) return code;
  *t_out = kept[0];
  *u_out = kept[1];
  *v_out = kept[2];
  return 0;
}

void sccb_end_point(KernelUVCurve* curve1, KernelUVCurve* curve2, KernelUVCurve* spine_uvcurve, double a,
                    SccbEndPoint* out, double tol) {
  state().tol = tol;
  out->a = a;
  double P[3], T[3];
  {
    PatchWindowOff window;
    double c[6];
    INQ_UVCURVE(spine_uvcurve, a, 1, c);
    SurfaceJet jet;
    surface_jet(spine_uvcurve->surface, c[0], c[1], 1, &jet);
    dvec3_copy(jet.at(0, 0), P);
    for (int m = 0; m < 3; ++m) T[m] = c[3] * jet.at(1, 0)[m] + c[4] * jet.at(0, 1)[m];
    kvec3_normalize(T, T);
    out->spine_u = c[0];
    out->spine_v = c[1];
  }
  double pa[3], na[3], pb[3], nb[3];
  if (compute_pars(curve1->surface, curve1, P, T, &out->t1, &out->u1, &out->v1)) {
    std::printf("sccb_end_point failed\n");
    kernel_memory_error(1);
  }
  surface_point_normal(curve1->surface, out->u1, out->v1, pa, na);
  if (compute_pars(curve2->surface, curve2, P, T, &out->t2, &out->u2, &out->v2)) {
    std::printf("sccb_end_point failed\n");
    kernel_memory_error(1);
  }
  surface_point_normal(curve2->surface, out->u2, out->v2, pb, nb);
  solve3_lu(na, nb, T, kvec3_dot(pa, na), kvec3_dot(pb, nb), kvec3_dot(P, T), out->X);
}
