#include "surfaces/kernel/vrb_end_point.h"

#include <cmath>
#include <cstdio>

#include "surfaces/kernel/curve_on_surface.h"
#include "surfaces/kernel/debug_draw.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_vector.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_shared.h"
#include "surfaces/kernel/newton_refine.h"
#include "surfaces/kernel/planar_vector.h"

namespace {

constexpr int kVars = 5;
constexpr int kRadiusVar = 4;
constexpr double kStepFloor = 1e-5;
constexpr double kMaxStep = 0.1;
constexpr double kParamTol = 1e-6;
constexpr double kRadiusTol = 1e-7;
constexpr double kProjectTol = 0.001;
constexpr double kProjectSv = 0.0001;
constexpr double kMoveTangent = 100.0;

VrbEndState& state() { return kernel_context().vrb_end; }

// Entry d^(a+b)S / du^a dv^b of INQ_SURF output of order c.
const double* at(const double* d, int c, int a, int b) { return d + 3 * ((c + 1) * a + b); }

// INQ_SURF of order k + 1 into d (16 entries) and the oriented unit normal
// with its derivatives up to order k into n (laid out as order k).
void surface_with_normal(const KernelSurface* s, double u, double v, int k, double* d, double* n) {
  INQ_SURF(s, u, v, k + 1, d);
  surface_normal_derivatives(s->side, k, d, n);
}

const KernelSurface* surface_of(int variable) { return variable < 2 ? state().a : state().b; }

// Both first-order systems: F, and J when j is not null.
void end_system(const double* x, double* f, double** j) {
  const VrbEndState& st = state();
  const int order = j ? 1 : 0;
  double da[48], na[48], db[48], nb[48];
  surface_with_normal(st.a, x[1], x[2], order, da, na);
  surface_with_normal(st.b, x[3], x[4], order, db, nb);
  const double r = x[5];
  double centre[3];
  for (int k = 0; k < 3; ++k) {
    centre[k] = da[k] + r * na[k];
    f[k + 1] = centre[k] - db[k] - r * nb[k];
  }
  f[4] = kvec3_dot(centre, st.plane_normal) - st.plane_offset;
  if (!j) return;
  double au[3], av[3];
  for (int k = 0; k < 3; ++k) {
    au[k] = at(da, 2, 1, 0)[k] + r * at(na, 1, 1, 0)[k];
    av[k] = at(da, 2, 0, 1)[k] + r * at(na, 1, 0, 1)[k];
    j[k + 1][1] = au[k];
    j[k + 1][2] = av[k];
    j[k + 1][3] = -(at(db, 2, 1, 0)[k] + r * at(nb, 1, 1, 0)[k]);
    j[k + 1][4] = -(at(db, 2, 0, 1)[k] + r * at(nb, 1, 0, 1)[k]);
    j[k + 1][5] = na[k] - nb[k];
  }
  j[4][1] = kvec3_dot(au, st.plane_normal);
  j[4][2] = kvec3_dot(av, st.plane_normal);
  j[4][3] = 0.0;
  j[4][4] = 0.0;
  j[4][5] = kvec3_dot(na, st.plane_normal);
}

void fill_record(const double* x, VrbEndRecord* out) {
  for (int i = 0; i < 4; ++i) out->v[i] = x[i + 1];
  const double r = x[5];
  double d[48], n[48];
  surface_with_normal(state().a, x[1], x[2], 0, d, n);
  for (int k = 0; k < 3; ++k) out->v[4 + k] = d[k] + r * n[k];
  out->v[7] = r * r;
}

void wrap_record(const KernelSurface* a, const KernelSurface* b, VrbEndRecord* rec) {
  wrap_periodic_uv(a, rec->v);
  wrap_periodic_uv(b, rec->v + 2);
}

// Configures the engine for the end system from the state's surfaces.
void configure(double eps, MarchPrepare start_up) {
  const double step = std::fmax(eps / 100, kStepFloor);
  march_configure(kVars, kRadiusVar);
  MarchEngine& e = march_engine();
  e.march_max_step = kMaxStep;
  march_tol_blend(eps, step);
  e.march_tolerance_set = march_tol_blend;
  e.march_eval_values = vrb_end_residuals;
  e.march_eval_jacobian = vrb_end_jacobian;
  e.march_eval_hessian = vrb_end_hessian;
  e.march_prepare = start_up;
  e.march_report_error = vrb_end_error;
  e.march_switch_border = vrb_end_update_span;
  e.march_fill_position = vrb_end_output;
  e.march_user = nullptr;
}

// One march to the radius bound; the last position's variables into x
// (1..5) and its tangent into t. Other end codes print message and raise 1.
void march_to_bound(int mode, double* x, double* t, const char* message) {
  TerminationPoint start;
  start.x = x;
  start.tangent = t;
  MarchCurve* curve = nullptr;
  state().trace.have_previous = 0;
  const int code = march_curve(mode, &start, nullptr, &curve);
  if (code != kStepGlobal) {
    if (curve) free_march_curve(curve);
    std::printf(message, code);
    std::printf("\n");
    kernel_memory_error(1);
  }
  for (int i = 1; i <= kVars; ++i) {
    x[i] = curve->last->x[i];
    t[i] = curve->last->tangent_out[i];
  }
  free_march_curve(curve);
}

// Runs body with the engine configured; the engine's workspaces, the patch
// window, the mode and the largest step are put back on every way out.
template <class F>
void with_engine(F body) {
  const int window = get_patch_window();
  const double max_step = march_engine().march_max_step;
  try {
    body();
  } catch (...) {
    march_abandon();
    set_patch_window(window);
    march_restore_mode();
    march_engine().march_max_step = max_step;
    throw;
  }
  march_restore_mode();
  march_free_workspace();
  march_engine().march_max_step = max_step;
}

void inv_pos_residuals(const double* x, double* f, void*) {
  const VrbEndState& st = state();
  double p[3];
  INQ_SURF(st.b, x[1], x[2], 0, p);
  for (int k = 0; k < 3; ++k) f[k + 1] = p[k] - st.plane_point[k];
}

void inv_pos_jacobian(const double* x, double* f, double** j, void*) {
  const VrbEndState& st = state();
  double d[12];
  INQ_SURF(st.b, x[1], x[2], 1, d);
  for (int k = 0; k < 3; ++k) {
    f[k + 1] = d[k] - st.plane_point[k];
    j[k + 1][1] = d[6 + k];
    j[k + 1][2] = d[3 + k];
  }
}

// Newton refinement of S(u, v) = p from (us, vs) into uv; the solver's code.
int inv_pos_refine(const double* p, const KernelSurface* s, double us, double vs, double* uv) {
  VrbEndState& st = state();
  KernelSurface* saved = st.b;
  double saved_point[3];
  dvec3_copy(st.plane_point, saved_point);
  st.b = const_cast<KernelSurface*>(s);
  dvec3_copy(p, st.plane_point);
  RefineBound bounds[3] = {{0, 0, 0}, surface_parameter_bound(s, 0, kProjectTol), surface_parameter_bound(s, 1, kProjectTol)};
  const double x[3] = {0, us, vs};
  double out[3] = {0, us, vs};
  double residual = 0.0;
  RefineWorkspace* ws = nullptr;
  refine_sol(2, 3, 1, &ws);
  int code;
  try {
    code = solve_refine(2, 3, x, inv_pos_residuals, inv_pos_jacobian, bounds, kProjectTol, kProjectSv, nullptr,
                        out, &residual, &ws);
  } catch (...) {
    refine_sol(2, 3, 0, &ws);
    st.b = saved;
    dvec3_copy(saved_point, st.plane_point);
    throw;
  }
  refine_sol(2, 3, 0, &ws);
  st.b = saved;
  dvec3_copy(saved_point, st.plane_point);
  uv[0] = out[1];
  uv[1] = out[2];
  return code;
}

}  // namespace

void chain_point_tangent(const KernelSurface* s, const UvBezierChain* chain, double t, double* uv, double* p,
                         double* tangent) {
  double du, dv;
  uv_chain_point_deriv(chain, t, &uv[0], &uv[1], &du, &dv);
  double d[12];
  INQ_SURF(s, uv[0], uv[1], 1, d);
  dvec3_copy(d, p);
  dvec3_lincomb2(du, d + 6, dv, d + 3, tangent);
  dvec3_normalize(tangent);
}

void wrap_periodic_uv(const KernelSurface* s, double* uv) {
  const double period[2] = {static_cast<double>(s->n), static_cast<double>(s->m)};
  for (int i = 0; i < 2; ++i) {
    if (!surface_closed_in(s, i) || period[i] <= 0) continue;
    double& w = uv[i];
    if (w < 0) {
      w = std::fmod(w, period[i]);
      if (w < 0) w += period[i];
    } else if (w > period[i]) {
      w = std::fmod(w, period[i]);
      if (w == 0) w = period[i];
    }
  }
}

int inv_pos_surf(const double* p, const KernelSurface* s, const UvBezierChain* chain, double* uv) {
  double best = HUGE_VAL, us = 0.0, vs = 0.0;
  for (int k = 0; k < chain->n; ++k) {
    const double* c = chain->points + 8 * k;
    double q[3];
    INQ_SURF(s, c[0], c[1], 0, q);
    const double d2 = dvec3_dist2(q, p);
    if (d2 < best) {
      best = d2;
      us = c[0];
      vs = c[1];
    }
  }
  return inv_pos_refine(p, s, us, vs, uv);
}

int inv_pos_failed(int code) { return code < 0 || ((code & 1) && code != 771); }

void vrb_end_residuals(const double* x, double* f, void*) { end_system(x, f, nullptr); }

void vrb_end_jacobian(const double* x, double* f, double** j, void*) { end_system(x, f, j); }

void vrb_end_hessian(const double* x, double* f, double** j, double*** h, void*) {
  VrbEndState& st = state();
  end_system(x, f, j);
  double da[48], na[48], db[48], nb[48];
  surface_with_normal(st.a, x[1], x[2], 2, da, na);
  surface_with_normal(st.b, x[3], x[4], 2, db, nb);
  const double r = x[5];
  for (int i = 1; i <= 4; ++i)
    for (int p = 1; p <= kVars; ++p)
      for (int q = 1; q <= kVars; ++q) h[i][p][q] = 0.0;
  double a2[3][3], a1[2][3];  // uu, uv, vv; u, v (of the centre seen from A)
  for (int k = 0; k < 3; ++k) {
    a2[0][k] = at(da, 3, 2, 0)[k] + r * at(na, 2, 2, 0)[k];
    a2[1][k] = at(da, 3, 1, 1)[k] + r * at(na, 2, 1, 1)[k];
    a2[2][k] = at(da, 3, 0, 2)[k] + r * at(na, 2, 0, 2)[k];
    a1[0][k] = at(na, 2, 1, 0)[k];
    a1[1][k] = at(na, 2, 0, 1)[k];
    double** hk = h[k + 1];
    hk[1][1] = a2[0][k];
    hk[1][2] = hk[2][1] = a2[1][k];
    hk[2][2] = a2[2][k];
    hk[1][5] = hk[5][1] = a1[0][k];
    hk[2][5] = hk[5][2] = a1[1][k];
    hk[3][3] = -(at(db, 3, 2, 0)[k] + r * at(nb, 2, 2, 0)[k]);
    hk[3][4] = hk[4][3] = -(at(db, 3, 1, 1)[k] + r * at(nb, 2, 1, 1)[k]);
    hk[4][4] = -(at(db, 3, 0, 2)[k] + r * at(nb, 2, 0, 2)[k]);
    hk[3][5] = hk[5][3] = -at(nb, 2, 1, 0)[k];
    hk[4][5] = hk[5][4] = -at(nb, 2, 0, 1)[k];
  }
  double** h4 = h[4];
  h4[1][1] = kvec3_dot(a2[0], st.plane_normal);
  h4[1][2] = h4[2][1] = kvec3_dot(a2[1], st.plane_normal);
  h4[2][2] = kvec3_dot(a2[2], st.plane_normal);
  h4[1][5] = h4[5][1] = kvec3_dot(a1[0], st.plane_normal);
  h4[2][5] = h4[5][2] = kvec3_dot(a1[1], st.plane_normal);
  double centre[3];
  for (int k = 0; k < 3; ++k) centre[k] = da[k] + r * na[k];
  trace_ball_step(&st.trace, centre, da, db, false);
}

void vrb_end_start_up(void*) {
  MarchEngine& e = march_engine();
  for (int i = 0; i < 4; ++i) {
    const KernelSurface* s = surface_of(i);
    e.march_var_flags[i] = kVarPatchBorders | kVarMarkCrossing | (surface_closed_in(s, i % 2) ? kVarPeriodic : 0);
    e.march_bounds[i] = surface_parameter_bound(s, i % 2, kParamTol);
  }
  e.march_var_flags[kRadiusVar] = 0;
  e.march_bounds[kRadiusVar] = {0.0, state().target, kRadiusTol};
  march_enter_patch_window();
}

void vrb_end_start_down(void*) {
  MarchEngine& e = march_engine();
  const double tol = e.m_peps / 10;
  for (int i = 0; i < 4; ++i) {
    const KernelSurface* s = surface_of(i);
    e.march_var_flags[i] =
        kVarPatchBorders | kVarPointTol | kVarMarkCrossing | (surface_closed_in(s, i % 2) ? kVarPeriodic : 0);
    e.march_bounds[i] = surface_parameter_bound(s, i % 2, tol);
  }
  e.march_var_flags[kRadiusVar] = 0;
  e.march_bounds[kRadiusVar] = {state().target, HUGE_VAL, tol};
  march_enter_patch_window();
}

void vrb_end_update_span(int variable, double value, int direction, void*) {
  if (variable < 0 || variable > 3) return;
  surface_update_span(variable < 2 ? state().a : state().b, variable % 2, variable, value, direction);
}

void vrb_end_output(MarchPosition*, const MarchPosition*, void*) {}

void vrb_end_error(int code, void*) {
  std::printf("VRB_END_MARCH_ERROR. CODE: %d\n", code);
  kernel_memory_error(24);
}

void VRB_END_POINT(KernelSurface* a, KernelSurface* b, const UvBezierChain* chains, double eps, double bpar,
                   double r1, double r2, VrbEndRecord* end1, VrbEndRecord* end2, double* direction) {
  VrbEndState& st = state();
  st.a = a;
  st.b = b;
  const UvBezierChain* on_a = &chains[0];
  const UvBezierChain* on_b = &chains[1];
  const double b2 = bpar > 0.1 ? bpar - 0.1 : bpar + 0.1;
  double uv2[2], p2[3], t2[3], uva[2], p[3];
  chain_point_tangent(a, on_a, b2, uv2, p2, t2);
  chain_point_tangent(a, on_a, bpar, uva, p, st.plane_normal);
  dvec3_copy(p, st.plane_point);
  st.plane_offset = kvec3_dot(p, st.plane_normal);
  if (bpar < b2)
    dvec3_sub(p2, p, direction);
  else
    dvec3_sub(p, p2, direction);
  dvec3_normalize(direction);
  wrap_periodic_uv(a, uva);
  double uvb[2];
  if (bpar == 0) {
    uv_chain_point(on_b, 0, &uvb[0], &uvb[1]);
  } else if (bpar == static_cast<double>(on_a->n)) {
    uv_chain_point(on_b, on_b->n, &uvb[0], &uvb[1]);
  } else {
    if (inv_pos_failed(inv_pos_surf(p, b, on_b, uvb))) {
      std::printf("VRB_END_POINT error. inv_pos_surf failed\n");
      kernel_memory_error(1);
    }
    wrap_periodic_uv(b, uvb);
  }
  double x[kVars + 1] = {0, uva[0], uva[1], uvb[0], uvb[1], 0.0};
  double t[kVars + 1] = {0, 0, 0, 0, 0, 1e8};
  with_engine([&] {
    configure(eps, vrb_end_start_up);
    st.target = r1;
    march_to_bound(1, x, t, "VRB_END_POINT error. First March return code: %d");
    fill_record(x, end1);
    if (r2 == r1) {
      *end2 = *end1;
      return;
    }
    st.target = r2;
    wrap_record(a, b, end1);
    // The engine's workspace stays; the start-up callback reads the new target.
    march_to_bound(1, x, t, "VRB_END_POINT error. Second March return code: %d");
    fill_record(x, end2);
    wrap_record(a, b, end2);
  });
}

void vrb_end_point_to_radius(KernelSurface* a, KernelSurface* b, double eps, double r_target,
                             const VrbEndRecord* from, VrbEndRecord* to) {
  VrbEndState& st = state();
  st.a = a;
  st.b = b;
  const double r0 = std::sqrt(from->v[7]);
  const bool up = r_target > r0;
  double x[kVars + 1] = {0, from->v[0], from->v[1], from->v[2], from->v[3], r0};
  double t[kVars + 1] = {0, 0, 0, 0, 0, up ? kMoveTangent : -kMoveTangent};
  with_engine([&] {
    configure(eps, up ? vrb_end_start_up : vrb_end_start_down);
    st.target = r_target;
    march_to_bound(up ? 1 : -1, x, t, "VRB_END_POINT error. First March return code: %d");
    fill_record(x, to);
    wrap_record(a, b, to);
  });
}
