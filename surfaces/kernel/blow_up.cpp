#include "surfaces/kernel/blow_up.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_uvcurve.h"
#include "surfaces/kernel/kernel_vector.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_shared.h"
#include "surfaces/kernel/sxs.h"

namespace {

BlendState& blend() { return kernel_context().blend; }
MarchEngine& engine() { return march_engine(); }
KernelSurface* surface_a() { return engine().sxs_surface_a; }
KernelSurface* surface_b() { return engine().sxs_surface_b; }

std::FILE* trace_out() { return engine().march_trace_file ? engine().march_trace_file : stdout; }

// An offset surface's point, derivatives and unit normal with its
// derivatives at (u, v) for the offset distance d.
struct Jet {
  double p[3], u[3], v[3], uu[3], uv[3], vv[3], n[3], nu[3], nv[3];
};

void unit_or_zero(const double* v, double* out, double floor) {
  const double len = kvec3_length(v);
  for (int k = 0; k < 3; ++k) out[k] = len > floor ? v[k] / len : 0.0;
}

void jet1(KernelSurface* s, double u, double v, double d, Jet* j) {
  s->offset = d;
  offset_surface_d1(s, u, v, j->p, j->u, j->v);
  if (d != 0) {
    for (int k = 0; k < 3; ++k) j->n[k] = offset_normal()[k];
  } else {
    double n[3];
    kvec3_cross(n, j->u, j->v);
    unit_or_zero(n, j->n, 1e-8);
  }
}

void jet2(KernelSurface* s, double u, double v, double d, Jet* j) {
  s->offset = d;
  offset_surface_d2(s, u, v, j->p, j->u, j->v, j->uu, j->uv, j->vv);
  if (d != 0) {
    for (int k = 0; k < 3; ++k) {
      j->n[k] = offset_normal()[k];
      j->nu[k] = offset_normal_du()[k];
      j->nv[k] = offset_normal_dv()[k];
    }
    return;
  }
  double n[3], a[3], b[3], nu[3], nv[3];
  kvec3_cross(n, j->u, j->v);
  kvec3_cross(a, j->uu, j->v);
  kvec3_cross(b, j->u, j->uv);
  kvec3_add(nu, a, b);
  kvec3_cross(a, j->uv, j->v);
  kvec3_cross(b, j->u, j->vv);
  kvec3_add(nv, a, b);
  const double len = kvec3_length(n);
  for (int k = 0; k < 3; ++k) j->n[k] = j->nu[k] = j->nv[k] = 0;
  if (!(len > 1e-16)) return;
  const double l3 = len * len * len;
  const double du = kvec3_dot(n, nu), dv = kvec3_dot(n, nv);
  for (int k = 0; k < 3; ++k) {
    j->n[k] = n[k] / len;
    j->nu[k] = nu[k] / len - du * n[k] / l3;
    j->nv[k] = nv[k] / len - dv * n[k] / l3;
  }
}

// The offset point by its own normal (the value evaluators).
void offset_point(KernelSurface* s, double u, double v, double d, double out[3]) {
  s->offset = d;
  if (d == 0) {
    INQ_SURF(s, u, v, 0, out);
    return;
  }
  double e[12], n[3];
  INQ_SURF(s, u, v, 1, e);
  kvec3_cross(n, e + 6, e + 3);
  const double len = kvec3_length(n);
  for (int k = 0; k < 3; ++k) out[k] = e[k] + (len > 1e-16 ? d / len * n[k] : 0.0);
}

void clear_hessian(double*** h, int rows, int n) {
  for (int e = 1; e <= rows; ++e)
    for (int i = 1; i <= n; ++i)
      for (int k = 1; k <= n; ++k) h[e][i][k] = 0;
}

void dump(int n, const double* f, double** j, double*** h) {
  if (!blend().blow_up_dump) return;
  print_funval(n, f);
  if (j) print_jacobi(n, j);
  if (h) print_hesse(n, h);
}

// The edge point c(s) with its derivatives by s.
struct EdgePoint {
  double uv[2], d1[2], d2[2];
};
EdgePoint edge_point(double s, int order) {
  double out[9] = {};
  INQ_UVCURVE(blend().bet_edge_curve, s, order, out);
  return EdgePoint{{out[0], out[1]}, {out[3], out[4]}, {out[6], out[7]}};
}

void prepare_common(int n) {
  MarchEngine& e = engine();
  for (int k = 0; k < n; ++k) e.march_bounds[k].tol = 0.1 * e.m_peps;
  march_set_max_halvings(0);
  blend().blow_up_saved_window = set_patch_window(1);
}

void finish_common(MarchCurve*, void*) { set_patch_window(blend().blow_up_saved_window); }

// Sets a variable's bound and its flags; periodic by the surface's closed code.
void surface_variable(int k, const KernelSurface* s, int direction) {
  MarchEngine& e = engine();
  e.march_bounds[k] = RefineBound{direction == 0 ? s->u_params[0] : s->v_params[0],
                                  direction == 0 ? s->u_params[s->n] : s->v_params[s->m], 0};
  e.march_var_flags[k] = kVarPatchBorders;
  if (s->closed == 3 || s->closed == direction + 1) e.march_var_flags[k] |= kVarPeriodic;
}

void radius_variable(int k) {
  MarchEngine& e = engine();
  e.march_bounds[k] = RefineBound{0, e.sxs_blend_radius, 0};
  e.march_var_flags[k] = blend().blow_up_radius_steps > 0 ? kVarPatchBorders : 0;
}

void radius_border(double w, int direction) {
  MarchEngine& e = engine();
  const double T = e.sxs_blend_radius;
  const int N = blend().blow_up_radius_steps;
  if (N <= 0) {
    e.march_border_low = 0;
    e.march_border_high = T;
    return;
  }
  w = std::clamp(w, 0.0, T);
  const double h = T / N;
  int i = static_cast<int>(w / h + 0.1);
  if (i >= N) i = N - 1;
  if (direction < 0) {
    std::fprintf(trace_out(), "Offset decremented meanwhile blow-up!!!\n");
    if (i > 0) --i;
  }
  e.march_border_low = i * h;
  e.march_border_high = i == N - 1 ? T : i * h + h;
}

void surface_border(KernelSurface* s, int variable, int direction_uv, double w, int direction) {
  if (direction_uv == 0)
    march_update_span(variable, w, direction, s->n, s->u_params, &s->window_u);
  else
    march_update_span(variable, w, direction, s->m, s->v_params, &s->window_v);
}

// The step rule of both systems: a shrinking radius stops the march; each
// unknown moving forward limits the step to its largest move.
void limit_step(const double* t, int n, double h, double* step) {
  const MarchEngine& e = engine();
  if (t[n] < 0) {
    *step = 0;
    return;
  }
  double limit = h;
  for (int i = 1; i <= n; ++i)
    if (t[i] > 1e-8) limit = std::min(limit, std::fabs((i < n ? e.march_max_step : e.sxs_blend_radius) / t[i]));
  if (limit > e.m_peps) *step = limit;
}

void fill_common(MarchPosition* p, const MarchPosition* previous, double ua, double va, double u2, double v2,
                 double t) {
  KernelSurface* a = surface_a();
  KernelSurface* b = surface_b();
  const int window = set_patch_window(0);
  const double da = a->offset, db = b->offset;
  a->offset = b->offset = 0;
  INQ_SURF(a, ua, va, 0, p->solver);
  INQ_SURF(b, u2, v2, 0, p->solver + 3);
  for (int k = 0; k < 3; ++k) p->solver[6 + k] = p->solver[k];
  p->offset = t;
  p->m_peps = engine().m_peps;
  a->offset = da;
  b->offset = db;
  set_patch_window(window);
  sxs_draw_step(previous, p);
}

void install_common() {
  MarchEngine& e = engine();
  e.march_same_point = bup_same_point;
  e.march_user = nullptr;
}

}  // namespace

void print_funval(int n, const double* f) {
  std::FILE* o = trace_out();
  std::fprintf(o, "FUNVAL: ");
  for (int i = 1; i <= n - 1; ++i) std::fprintf(o, "%7le%1c", f[i], i < n - 1 ? ',' : '\n');
}

void print_jacobi(int n, double* const* j) {
  std::FILE* o = trace_out();
  std::fprintf(o, "JACOBI:\n");
  for (int i = 1; i <= n - 1; ++i) {
    std::fprintf(o, "   [%1d] ", i);
    for (int k = 1; k <= n; ++k) std::fprintf(o, "%7le%1c", j[i][k], k < n ? ',' : '\n');
  }
}

void print_hesse(int n, double** const* h) {
  std::FILE* o = trace_out();
  std::fprintf(o, "HESSE:\n");
  for (int i = 1; i <= n - 1; ++i)
    for (int j = 1; j <= n; ++j) {
      std::fprintf(o, "[%1d][%1d] ", i, j);
      for (int k = 1; k <= n; ++k) std::fprintf(o, "%7le%1c", h[i][j][k], k < n ? ',' : '\n');
    }
}

void bup_eval_values(const double* x, double* f, void*) {
  const BlendState& st = blend();
  double oa[3], ob[3];
  offset_point(surface_a(), x[1], x[2], x[5] * st.blend_side_a, oa);
  offset_point(surface_b(), x[3], x[4], x[5] * st.blend_side_b, ob);
  double c[3];
  for (int k = 0; k < 3; ++k) {
    f[1 + k] = oa[k] - ob[k];
    c[k] = oa[k] - st.blow_up_plane_point[k];
  }
  f[4] = kvec3_dot(c, st.blow_up_plane_normal);
  dump(5, f, nullptr, nullptr);
}

namespace {

// F and J of BUP from the two jets.
void bup_rows(const Jet& a, const Jet& b, double* f, double** j) {
  const BlendState& st = blend();
  const double* D = st.blow_up_plane_normal;
  double c[3];
  for (int k = 0; k < 3; ++k) {
    f[1 + k] = a.p[k] - b.p[k];
    c[k] = a.p[k] - st.blow_up_plane_point[k];
    j[1 + k][1] = a.u[k];
    j[1 + k][2] = a.v[k];
    j[1 + k][3] = -b.u[k];
    j[1 + k][4] = -b.v[k];
    j[1 + k][5] = st.blend_side_a * a.n[k] - st.blend_side_b * b.n[k];
  }
  f[4] = kvec3_dot(c, D);
  j[4][1] = kvec3_dot(a.u, D);
  j[4][2] = kvec3_dot(a.v, D);
  j[4][3] = j[4][4] = 0;
  j[4][5] = st.blend_side_a * kvec3_dot(a.n, D);
}

}  // namespace

void bup_eval_jacobian(const double* x, double* f, double** j, void*) {
  const BlendState& st = blend();
  Jet a, b;
  jet1(surface_a(), x[1], x[2], x[5] * st.blend_side_a, &a);
  jet1(surface_b(), x[3], x[4], x[5] * st.blend_side_b, &b);
  bup_rows(a, b, f, j);
  dump(5, f, j, nullptr);
}

void bup_eval_hessian(const double* x, double* f, double** j, double*** h, void*) {
  const BlendState& st = blend();
  const double sa = st.blend_side_a, sb = st.blend_side_b;
  const double* D = st.blow_up_plane_normal;
  Jet a, b;
  jet2(surface_a(), x[1], x[2], x[5] * sa, &a);
  jet2(surface_b(), x[3], x[4], x[5] * sb, &b);
  bup_rows(a, b, f, j);
  clear_hessian(h, 4, 5);
  for (int k = 0; k < 3; ++k) {
    double** H = h[1 + k];
    H[1][1] = a.uu[k];
    H[1][2] = H[2][1] = a.uv[k];
    H[2][2] = a.vv[k];
    H[1][5] = H[5][1] = sa * a.nu[k];
    H[2][5] = H[5][2] = sa * a.nv[k];
    H[3][3] = -b.uu[k];
    H[3][4] = H[4][3] = -b.uv[k];
    H[4][4] = -b.vv[k];
    H[3][5] = H[5][3] = -sb * b.nu[k];
    H[4][5] = H[5][4] = -sb * b.nv[k];
  }
  double** H = h[4];
  H[1][1] = kvec3_dot(a.uu, D);
  H[1][2] = H[2][1] = kvec3_dot(a.uv, D);
  H[2][2] = kvec3_dot(a.vv, D);
  H[1][5] = H[5][1] = sa * kvec3_dot(a.nu, D);
  H[2][5] = H[5][2] = sa * kvec3_dot(a.nv, D);
  dump(5, f, j, h);
}

void bup_prepare(void*) {
  MarchEngine& e = engine();
  KernelSurface* a = surface_a();
  KernelSurface* b = surface_b();
  surface_variable(0, a, 0);
  surface_variable(1, a, 1);
  surface_variable(2, b, 0);
  surface_variable(3, b, 1);
  radius_variable(4);
  for (int k = 0; k < 4; ++k) {
    const KernelSurface* s = k < 2 ? a : b;
    if (e.sxs_released_surface == s && !(e.march_var_flags[k] & kVarPeriodic)) {
      e.march_bounds[k].low -= 1000;
      e.march_bounds[k].high += 1000;
    }
  }
  prepare_common(5);
}

void bup_finish(MarchCurve* curve, void* user) { finish_common(curve, user); }

void bup_report_error(int code, void*) { std::fprintf(trace_out(), "BUP_ERROR %d\n", code); }

void bup_switch_border(int k, double w, int direction, void* user) {
  if (k == 4) {
    radius_border(w, direction);
  } else if (k >= 0 && k < 4) {
    surface_border(k < 2 ? surface_a() : surface_b(), k, k % 2, w, direction);
  } else {
    bup_report_error(1, user);
  }
}

int bup_same_point(const double* x, const double* y, void*) {
  const MarchEngine& e = engine();
  double sum = 0;
  for (int i = 1; i <= e.march_dimension; ++i) sum += (x[i] - y[i]) * (x[i] - y[i]);
  return e.march_chord_peps > sum;
}

void bup_fill_position(MarchPosition* p, const MarchPosition* previous, void*) {
  fill_common(p, previous, p->x[1], p->x[2], p->x[3], p->x[4], p->x[5]);
}

void bup_start_tangent(TerminationPoint* start, void*) {
  if (start->sing_class != 0) return;
  const BlendState& st = blend();
  double ea[12], eb[12], ma[3], mb[3];
  INQ_SURF(surface_a(), start->x[1], start->x[2], 1, ea);
  INQ_SURF(surface_b(), start->x[3], start->x[4], 1, eb);
  const double* au = ea + 6;
  const double* av = ea + 3;
  const double* bu = eb + 6;
  const double* bv = eb + 3;
  kvec3_cross(ma, au, av);
  kvec3_cross(mb, bu, bv);
  kvec3_scale(ma, ma, st.blend_side_a);
  kvec3_scale(mb, mb, st.blend_side_b);
  unit_or_zero(ma, ma, 1e-8);
  unit_or_zero(mb, mb, 1e-8);
  double t1, t2;
  if (solve_tangent_coefficients(mb, au, av, &t1, &t2) == 0) start->tangent[1] = t1, start->tangent[2] = t2;
  if (solve_tangent_coefficients(ma, bu, bv, &t1, &t2) == 0) start->tangent[3] = t1, start->tangent[4] = t2;
  start->tangent[5] = 1;
}

void bup_step_hook(const MarchPosition*, const double*, const double* t, const double*, double h, double* step,
                   void*) {
  limit_step(t, 5, h, step);
}

void bup_adjust_position(double* x, void*) {
  BlendState& st = blend();
  if (st.blow_up_mode == 2) return;
  KernelSurface* a = surface_a();
  KernelSurface* b = surface_b();
  double pa[3], au[3], av[3], pb[3], bu[3], bv[3], na[3], nb[3], w[3];
  offset_surface_d1(a, x[1], x[2], pa, au, av);
  offset_surface_d1(b, x[3], x[4], pb, bu, bv);
  kvec3_cross(na, au, av);
  kvec3_cross(nb, bu, bv);
  unit_or_zero(na, na, 1e-8);
  unit_or_zero(nb, nb, 1e-8);
  kvec3_cross(w, na, nb);
  if (kvec3_length(w) > 0.01)
    for (int k = 0; k < 3; ++k) {
      st.blow_up_plane_point[k] = pa[k];
      st.blow_up_plane_normal[k] = w[k];
    }
}

void bet_eval_values(const double* x, double* f, void*) {
  const BlendState& st = blend();
  const EdgePoint c = edge_point(x[1], 0);
  double oa[3], ob[3];
  offset_point(surface_a(), c.uv[0], c.uv[1], x[4] * st.blend_side_a, oa);
  offset_point(surface_b(), x[2], x[3], x[4] * st.blend_side_b, ob);
  for (int k = 0; k < 3; ++k) f[1 + k] = oa[k] - ob[k];
  dump(4, f, nullptr, nullptr);
}

namespace {

void bet_rows(const EdgePoint& c, const Jet& a, const Jet& b, double* f, double** j) {
  const BlendState& st = blend();
  for (int k = 0; k < 3; ++k) {
    f[1 + k] = a.p[k] - b.p[k];
    j[1 + k][1] = c.d1[0] * a.u[k] + c.d1[1] * a.v[k];
    j[1 + k][2] = -b.u[k];
    j[1 + k][3] = -b.v[k];
    j[1 + k][4] = st.blend_side_a * a.n[k] - st.blend_side_b * b.n[k];
  }
}

}  // namespace

void bet_eval_jacobian(const double* x, double* f, double** j, void*) {
  const BlendState& st = blend();
  const EdgePoint c = edge_point(x[1], 1);
  Jet a, b;
  jet1(surface_a(), c.uv[0], c.uv[1], x[4] * st.blend_side_a, &a);
  jet1(surface_b(), x[2], x[3], x[4] * st.blend_side_b, &b);
  bet_rows(c, a, b, f, j);
  dump(4, f, j, nullptr);
}

void bet_eval_hessian(const double* x, double* f, double** j, double*** h, void*) {
  const BlendState& st = blend();
  const double sa = st.blend_side_a, sb = st.blend_side_b;
  const EdgePoint c = edge_point(x[1], 2);
  Jet a, b;
  jet2(surface_a(), c.uv[0], c.uv[1], x[4] * sa, &a);
  jet2(surface_b(), x[2], x[3], x[4] * sb, &b);
  bet_rows(c, a, b, f, j);
  clear_hessian(h, 3, 4);
  const double u1 = c.d1[0], v1 = c.d1[1];
  for (int k = 0; k < 3; ++k) {
    double** H = h[1 + k];
    H[1][1] = u1 * u1 * a.uu[k] + 2 * u1 * v1 * a.uv[k] + v1 * v1 * a.vv[k] + c.d2[0] * a.u[k] + c.d2[1] * a.v[k];
    H[1][4] = H[4][1] = sa * (u1 * a.nu[k] + v1 * a.nv[k]);
    H[2][2] = -b.uu[k];
    H[2][3] = H[3][2] = -b.uv[k];
    H[3][3] = -b.vv[k];
    H[2][4] = H[4][2] = -sb * b.nu[k];
    H[3][4] = H[4][3] = -sb * b.nv[k];
  }
  dump(4, f, j, h);
}

void bet_prepare(void*) {
  MarchEngine& e = engine();
  const KernelUVCurve* c = blend().bet_edge_curve;
  KernelSurface* b = surface_b();
  e.march_bounds[0] = RefineBound{c->params[0], c->params[c->n], 0};
  e.march_var_flags[0] = kVarPatchBorders;
  for (int d = 0; d < 2; ++d) {
    surface_variable(1 + d, b, d);
    if (!(e.march_var_flags[1 + d] & kVarPeriodic)) e.march_bounds[1 + d] = RefineBound{-1000, 1000, 0};
  }
  radius_variable(3);
  prepare_common(4);
}

void bet_report_error(int code, void*) { std::fprintf(trace_out(), "BET_ERROR %d\n", code); }

void bet_switch_border(int k, double w, int direction, void* user) {
  if (k == 0) {
    KernelUVCurve* c = blend().bet_edge_curve;
    march_update_span(0, w, direction, c->n, c->params, &c->window_segment);
  } else if (k == 1 || k == 2) {
    surface_border(surface_b(), k, k - 1, w, direction);
  } else if (k == 3) {
    radius_border(w, direction);
  } else {
    bet_report_error(1, user);
  }
}

void bet_fill_position(MarchPosition* p, const MarchPosition* previous, void*) {
  const EdgePoint c = edge_point(p->x[1], 0);
  fill_common(p, previous, c.uv[0], c.uv[1], p->x[2], p->x[3], p->x[4]);
}

void bet_start_tangent(TerminationPoint* start, void*) {
  const BlendState& st = blend();
  start->tangent[1] = st.bet_curve_high - st.bet_curve_low;
  start->tangent[2] = 0;
  start->tangent[3] = 0;
  start->tangent[4] = 1e10;
}

void bet_step_hook(const MarchPosition*, const double*, const double* t, const double*, double h, double* step,
                   void*) {
  const MarchEngine& e = engine();
  if (t[4] < 0) {
    *step = 0;
    return;
  }
  double limit = h;
  for (int i = 1; i <= 4; ++i)
    if (std::fabs(t[i]) > 1e-8) limit = std::min(limit, std::fabs((i < 4 ? e.march_max_step : e.sxs_blend_radius) / t[i]));
  if (limit > e.m_peps) *step = limit;
}

void install_bup_problem() {
  MarchEngine& e = engine();
  blend().bet_edge_curve = nullptr;
  e.march_eval_values = bup_eval_values;
  e.march_eval_jacobian = bup_eval_jacobian;
  e.march_eval_hessian = bup_eval_hessian;
  e.march_prepare = bup_prepare;
  e.march_finish = bup_finish;
  e.march_report_error = bup_report_error;
  e.march_switch_border = bup_switch_border;
  e.march_fill_position = bup_fill_position;
  e.march_start_tangent = bup_start_tangent;
  install_common();
  march_init(5);
  e.march_step_hook = bup_step_hook;
  e.march_adjust_position = bup_adjust_position;
  march_scale_peps_factor(25);
  march_scale_eps_factor(25);
}

void install_bet_problem(KernelUVCurve* curve, double low, double high, int side_a_positive, int side_b_positive) {
  MarchEngine& e = engine();
  BlendState& st = blend();
  st.bet_edge_curve = curve;
  st.bet_curve_low = low;
  st.bet_curve_high = high;
  st.blend_side_a = side_a_positive ? 1.0 : -1.0;
  st.blend_side_b = side_b_positive ? 1.0 : -1.0;
  e.march_eval_values = bet_eval_values;
  e.march_eval_jacobian = bet_eval_jacobian;
  e.march_eval_hessian = bet_eval_hessian;
  e.march_prepare = bet_prepare;
  e.march_finish = finish_common;
  e.march_report_error = bet_report_error;
  e.march_switch_border = bet_switch_border;
  e.march_fill_position = bet_fill_position;
  e.march_start_tangent = bet_start_tangent;
  install_common();
  march_init(4);
  e.march_step_hook = bet_step_hook;
  march_scale_peps_factor(25);
  march_scale_eps_factor(25);
}

void end_blow_up() {
  march_free_workspace();
  march_scale_peps_factor(0.04);
  march_scale_eps_factor(0.04);
}

int snap_blow_up_point(double* x, int na, int ma, int nb, int mb) {
  const double limit[4] = {double(na), double(ma), double(nb), double(mb)};
  const double peps = engine().m_peps;
  int inside = 1;
  for (int i = 0; i < 4; ++i) {
    double& v = x[i + 1];
    if (std::fabs(v) < peps)
      v = 0;
    else if (std::fabs(v - limit[i]) < peps)
      v = limit[i];
    if (v < 0 || v > limit[i]) inside = 0;
  }
  return inside;
}

int blow_up_start(KernelSurface* a, KernelSurface* b, TerminationPoint* start, double radius, int mode) {
  MarchEngine& e = engine();
  BlendState& st = blend();
  e.sxs_surface_a = a;
  e.sxs_surface_b = b;
  st.blow_up_mode = mode;
  if (mode == 1 && !st.bet_edge_curve) return 0;
  double* x = start->x;
  std::FILE* o = trace_out();
  if (st.blow_up_trace) std::fprintf(o, "Blow-up from (%7le,%7le,%7le,%7le)\n", x[1], x[2], x[3], x[4]);
  if (radius <= 0) {
    if (st.blow_up_trace) std::fprintf(o, "Radius too small (%7le)\n", radius);
    return 0;
  }
  bool singular = false;
  if (mode == 1) {
    x[4] = 0;
  } else {
    x[5] = 0;
    start->tangent[5] = radius;
    if (start->sing_class == 0) {
      double pa[3], au[3], av[3], pb[3], bu[3], bv[3], na[3], nb[3], d[3];
      offset_surface_d1(a, x[1], x[2], pa, au, av);
      offset_surface_d1(b, x[3], x[4], pb, bu, bv);
      kvec3_cross(na, au, av);
      kvec3_cross(nb, bu, bv);
      unit_or_zero(na, na, 1e-8);
      unit_or_zero(nb, nb, 1e-8);
      kvec3_cross(d, na, nb);
      if (kvec3_length(d) < 1e-16) singular = true;
      for (int k = 0; k < 3; ++k) st.blow_up_plane_point[k] = pa[k], st.blow_up_plane_normal[k] = d[k];
    } else if (start->sing_class == 2) {
      double f[4], rows[4][5] = {};
      double* j[4] = {nullptr, rows[1], rows[2], rows[3]};
      sxs_eval_jacobian(x, f, j, nullptr);
      double d[3];
      for (int k = 0; k < 3; ++k) d[k] = rows[1 + k][1] * start->tangent[1] + rows[1 + k][2] * start->tangent[2];
      unit_or_zero(d, st.blow_up_plane_normal, 1e-8);
      INQ_SURF(a, x[1], x[2], 0, st.blow_up_plane_point);
    } else {
      singular = true;
    }
  }
  if (singular) {
    if (st.blow_up_trace) {
      std::fprintf(o, "        startpoint is singular ? (%d)\n", start->sing_class);
      std::fprintf(o, "        aborted\n");
    }
    return 0;
  }
  e.sxs_blend_radius = radius;
  e.sxs_blend_mode = 1;
  MarchCurve* curve = nullptr;
  march_curve(1, start, nullptr, &curve);
  e.sxs_blend_mode = 0;
  const MarchPosition* last = curve ? curve->last : nullptr;
  int outcome = 0;
  if (last && std::fabs(last->offset - radius) < e.m_eps) {
    if (st.blow_up_trace) std::fprintf(o, "        successful (%7le)\n", last->offset);
    for (int i = 1; i <= 4; ++i) x[i] = last->x[i];
    snap_blow_up_point(x, a->n, a->m, b->n, b->m);
    outcome = 1;
  } else if (st.blow_up_trace) {
    std::fprintf(o, "        failed     (%7le)\n", last ? last->offset : 0.0);
  }
  if (curve) free_march_curve(curve);
  return outcome;
}
