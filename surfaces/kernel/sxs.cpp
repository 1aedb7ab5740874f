#include "surfaces/kernel/sxs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "surfaces/kernel/corner_check.h"
#include "surfaces/kernel/debug_draw.h"
#include "surfaces/kernel/general_curve.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_vector.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_shared.h"
#include "surfaces/kernel/numeric_arrays.h"
#include "surfaces/kernel/segment_chain_fit.h"

namespace {

constexpr double kNormalFloor = 1e-16;
constexpr double kSamePointFactor = 0.005;
constexpr double kSnapFactor = 0.001;
constexpr double kReleasedWidening = 1000.0;

MarchEngine& engine() { return march_engine(); }

KernelSurface* surface_of(int i) { return i < 2 ? engine().sxs_surface_a : engine().sxs_surface_b; }

// Patch count and patch parameters of variable i's direction.
int patch_count(int i) {
  const KernelSurface* s = surface_of(i);
  return i % 2 == 0 ? s->n : s->m;
}

const double* patch_params(int i) {
  const KernelSurface* s = surface_of(i);
  return i % 2 == 0 ? s->u_params : s->v_params;
}

// Variable i's whole parameter range.
RefineBound full_range(int i, double tol) {
  return {patch_params(i)[0], patch_params(i)[patch_count(i)], tol};
}

bool periodic(const KernelSurface* s, int i) {
  return i % 2 == 0 ? (s->closed == 1 || s->closed == 3) : (s->closed == 2 || s->closed == 3);
}

// Unit first derivatives and unit normal of s at (u, v), offset left aside.
void unit_frame(const KernelSurface* s, double u, double v, double du[3], double dv[3], double n[3]) {
  double e[12];
  INQ_SURF(s, u, v, 1, e);
  kvec3_normalize(du, e + 6);
  kvec3_normalize(dv, e + 3);
  double c[3];
  kvec3_cross(c, du, dv);
  kvec3_normalize(n, c);
}

// Sum of squared parameter differences, periodic variables wrapped.
double parameter_distance2(const double* x, const double* y) {
  const MarchEngine& e = engine();
  double sum = 0.0;
  for (int i = 0; i < 4; ++i) {
    double d = std::fabs(x[i + 1] - y[i + 1]);
    if (e.march_var_flags[i] & kVarPeriodic) {
      const int count = patch_count(i);
      if (d > 0.5 * count) d -= count;
    }
    sum += d * d;
  }
  return sum;
}

// Base point, unit normal and the raw derivatives of s at (u, v).
void base_point(KernelSurface* s, double u, double v, double p[3], double su[3], double sv[3],
                double n[3]) {
  double e[12];
  INQ_SURF(s, u, v, 1, e);
  for (int k = 0; k < 3; ++k) {
    p[k] = e[k];
    sv[k] = e[3 + k];
    su[k] = e[6 + k];
  }
  kvec3_cross(n, su, sv);
  const double len = kvec3_length(n);
  if (len > kNormalFloor)
    kvec3_scale(n, n, 1.0 / len);
  else
    n[0] = n[1] = n[2] = 0.0;
}

}  // namespace

void sxs_offset_point(const KernelSurface* s, double u, double v, double p[3]) {
  if (s->offset == 0.0) {
    INQ_SURF(s, u, v, 0, p);
    return;
  }
  double e[12];
  INQ_SURF(s, u, v, 1, e);
  double n[3];
  kvec3_cross(n, e + 6, e + 3);
  const double len = kvec3_length(n);
  for (int k = 0; k < 3; ++k) p[k] = e[k];
  if (len > kNormalFloor)
    for (int k = 0; k < 3; ++k) p[k] += s->offset / len * n[k];
}

void sxs_eval_values(const double* x, double* f, void*) {
  double pa[3], pb[3];
  sxs_offset_point(engine().sxs_surface_a, x[1], x[2], pa);
  sxs_offset_point(engine().sxs_surface_b, x[3], x[4], pb);
  for (int k = 0; k < 3; ++k) f[k + 1] = pa[k] - pb[k];
}

void sxs_eval_jacobian(const double* x, double* f, double** j, void*) {
  double pa[3], au[3], av[3], pb[3], bu[3], bv[3];
  offset_surface_d1(engine().sxs_surface_a, x[1], x[2], pa, au, av);
  offset_surface_d1(engine().sxs_surface_b, x[3], x[4], pb, bu, bv);
  for (int k = 0; k < 3; ++k) {
    f[k + 1] = pa[k] - pb[k];
    j[k + 1][1] = au[k];
    j[k + 1][2] = av[k];
    j[k + 1][3] = -bu[k];
    j[k + 1][4] = -bv[k];
  }
}

void sxs_eval_hessian(const double* x, double* f, double** j, double*** h, void*) {
  double a[6][3], b[6][3];  // point, u, v, uu, uv, vv
  offset_surface_d2(engine().sxs_surface_a, x[1], x[2], a[0], a[1], a[2], a[3], a[4], a[5]);
  offset_surface_d2(engine().sxs_surface_b, x[3], x[4], b[0], b[1], b[2], b[3], b[4], b[5]);
  for (int k = 0; k < 3; ++k) {
    f[k + 1] = a[0][k] - b[0][k];
    j[k + 1][1] = a[1][k];
    j[k + 1][2] = a[2][k];
    j[k + 1][3] = -b[1][k];
    j[k + 1][4] = -b[2][k];
    double** hk = h[k + 1];
    for (int r = 1; r <= 4; ++r)
      for (int c = 1; c <= 4; ++c) hk[r][c] = 0.0;
    hk[1][1] = a[3][k];
    hk[1][2] = hk[2][1] = a[4][k];
    hk[2][2] = a[5][k];
    hk[3][3] = -b[3][k];
    hk[3][4] = hk[4][3] = -b[4][k];
    hk[4][4] = -b[5][k];
  }
}

void sxs_prepare(void*) {
  MarchEngine& e = engine();
  for (int i = 0; i < 4; ++i) {
    const KernelSurface* s = surface_of(i);
    RefineBound& b = e.march_bounds[i];
    b = full_range(i, e.m_peps);
    const bool wraps = periodic(s, i);
    e.march_var_flags[i] = kVarPatchBorders | kVarMarkCrossing | (wraps ? kVarPeriodic : 0);
    if (s == e.sxs_released_surface && !wraps) {
      b.low -= kReleasedWidening;
      b.high += kReleasedWidening;
    }
    if (!(e.march_var_flags[i] & kVarNotLength)) b.tol = kSnapFactor * e.m_peps * 100;
  }
  e.sxs_saved_window = set_patch_window(1);
}

void sxs_finish(MarchCurve*, void*) { set_patch_window(engine().sxs_saved_window); }

void sxs_report_error(int code, void*) {
  std::FILE* f = engine().march_trace_file ? engine().march_trace_file : stdout;
  std::fprintf(f, "SXS_ERROR %d\n", code);
}

int sxs_same_point(const double* x, const double* y, void*) {
  return parameter_distance2(x, y) < kSamePointFactor * engine().m_peps;
}

int sxs_same_start_point(const double* x, const double* y) {
  return parameter_distance2(x, y) < 10 * kSamePointFactor * engine().m_peps;
}

void sxs_mark_repeated_starts(TerminationPoint* first) {
  std::vector<TerminationPoint*> points;
  for (TerminationPoint* p = first; p; p = p->next) points.push_back(p);
  const double threshold = 10 * kSamePointFactor * engine().m_peps;
  if (!(threshold > 0)) return;  // no squared distance lies below it
  auto all_pairs = [&] {
    for (std::size_t q = 1; q < points.size(); ++q)
      for (std::size_t p = 0; p < q && !points[q]->used; ++p)
        if (sxs_same_start_point(points[p]->x, points[q]->x)) points[q]->used = 1;
  };
  // Two variables that do not wrap index a grid of cells twice as wide as
  // the largest difference of a same pair, so such a pair lies in
  // neighbouring cells.
  int dims[2], count = 0;
  for (int i = 0; i < 4 && count < 2; ++i)
    if (!(engine().march_var_flags[i] & kVarPeriodic)) dims[count++] = i + 1;
  if (count == 0) return all_pairs();
  if (count == 1) dims[1] = dims[0];
  const double cell = 2 * std::sqrt(threshold);
  struct Entry {
    double cx, cy;
    std::size_t index;
  };
  std::vector<Entry> grid(points.size());
  for (std::size_t k = 0; k < points.size(); ++k) {
    const double x = points[k]->x[dims[0]], y = points[k]->x[dims[1]];
    if (!(std::fabs(x) < 1e12 && std::fabs(y) < 1e12)) return all_pairs();
    grid[k] = {std::floor(x / cell), std::floor(y / cell), k};
  }
  auto before = [](const Entry& a, const Entry& b) {
    if (a.cx != b.cx) return a.cx < b.cx;
    if (a.cy != b.cy) return a.cy < b.cy;
    return a.index < b.index;
  };
  std::vector<Entry> sorted = grid;
  std::sort(sorted.begin(), sorted.end(), before);
  // The three cells of a column of neighbours follow each other in the
  // sorted list.
  for (std::size_t q = 1; q < points.size(); ++q) {
    for (int dx = -1; dx <= 1 && !points[q]->used; ++dx) {
      const double cy[3] = {grid[q].cy - 1, grid[q].cy, grid[q].cy + 1};
      const Entry from{grid[q].cx + dx, cy[0], 0};
      for (auto it = std::lower_bound(sorted.begin(), sorted.end(), from, before);
           it != sorted.end() && it->cx == from.cx && it->cy <= cy[2]; ++it)
        if ((it->cy == cy[0] || it->cy == cy[1] || it->cy == cy[2]) && it->index < q &&
            sxs_same_start_point(points[it->index]->x, points[q]->x)) {
          points[q]->used = 1;
          break;
        }
    }
  }
}

void sxs_switch_border(int i, double value, int direction, void*) {
  KernelSurface* s = surface_of(i);
  int* current = i % 2 == 0 ? &s->window_u : &s->window_v;
  march_update_span(i, value, direction, patch_count(i), patch_params(i), current);
}

void sxs_start_tangent(TerminationPoint* start, void*) {
  if (start->sing_class != 0) return;
  const MarchEngine& e = engine();
  const double* x = start->x;
  double a1[3], a2[3], na[3], b1[3], b2[3], nb[3], t[3];
  unit_frame(e.sxs_surface_a, x[1], x[2], a1, a2, na);
  unit_frame(e.sxs_surface_b, x[3], x[4], b1, b2, nb);
  kvec3_cross(t, na, nb);
  double c1, c2;
  if (solve_tangent_coefficients(t, a1, a2, &c1, &c2) == 0) {
    start->tangent[1] = c1;
    start->tangent[2] = c2;
  }
  if (solve_tangent_coefficients(t, b1, b2, &c1, &c2) == 0) {
    start->tangent[3] = c1;
    start->tangent[4] = c2;
  }
}

void sxs_store_position(MarchPosition* position, const MarchPosition* previous, void*) {
  MarchEngine& e = engine();
  const int window = set_patch_window(0);
  KernelSurface* a = e.sxs_surface_a;
  KernelSurface* b = e.sxs_surface_b;
  const double offset_a = a->offset, offset_b = b->offset;
  a->offset = 0.0;
  b->offset = 0.0;
  const double* x = position->x;
  double* d = position->solver;
  double su[3], sv[3];
  base_point(a, x[1], x[2], d, su, sv, d + 9);
  for (int k = 0; k < 3; ++k) d[6 + k] = d[k];
  if (e.sxs_blend_mode)
    for (int k = 0; k < 3; ++k) d[6 + k] += offset_a * d[9 + k];
  const double* t = position->tangent_out;
  double tangent[3];
  for (int k = 0; k < 3; ++k) tangent[k] = su[k] * t[1] + sv[k] * t[2];
  const double len = kvec3_length(tangent);
  for (int k = 0; k < 3; ++k) d[15 + k] = len > 0 ? tangent[k] / len : 0.0;
  base_point(b, x[3], x[4], d + 3, su, sv, d + 12);
  position->offset = e.sxs_blend_mode ? e.sxs_blend_radius : 0.0;
  position->m_peps = e.m_peps;
  a->offset = offset_a;
  b->offset = offset_b;
  set_patch_window(window);
  sxs_draw_step(previous, position);
}

void sxs_draw_step(const MarchPosition* previous, const MarchPosition* position) {
  const bool inserted = (position->flags & kPosInserted) != 0;
  if (previous && !inserted) {
    set_debug_draw_colour(3);
    debug_move_to(previous->solver + 6);
    debug_line_to(position->solver + 6);
  }
  const int colour = inserted ? 6 : 5;
  set_debug_draw_colour(colour);
  if (engine().sxs_blend_mode) {
    debug_mark_point(position->solver);
    debug_mark_point(position->solver + 3);
  } else {
    debug_mark_point(position->solver + 6);
  }
  set_debug_draw_colour(colour);
  debug_draw_begin(colour);
  debug_draw_select(colour);
  debug_draw_label(position->solver + 6, colour);
  debug_draw_end(0);
}

void sxs_install() {
  MarchEngine& e = engine();
  e.march_eval_values = sxs_eval_values;
  e.march_eval_jacobian = sxs_eval_jacobian;
  e.march_eval_hessian = sxs_eval_hessian;
  e.march_prepare = sxs_prepare;
  e.march_finish = sxs_finish;
  e.march_report_error = sxs_report_error;
  e.march_same_point = sxs_same_point;
  e.march_fill_position = sxs_store_position;
  e.march_start_tangent = sxs_start_tangent;
  e.march_switch_border = sxs_switch_border;
  e.march_corner_check_step = march_corner_check_step;
  e.march_user = nullptr;
}

int sxs_march(KernelSurface* a, KernelSurface* b, int mode, TerminationPoint* start,
              TerminationPoint* others, MarchCurve** out) {
  MarchEngine& e = engine();
  e.sxs_surface_a = a;
  e.sxs_surface_b = b;
  e.sxs_blend_radius = 0.0;
  e.sxs_blend_mode = 0;
  sxs_install();
  const int window = get_patch_window();
  march_init(4);
  int result;
  try {
    result = march_curve(mode, start, others, out);
  } catch (...) {
    march_abandon();
    set_patch_window(window);
    throw;
  }
  // The traced curve gets its surfaces and the march's m_eps (the tolerance
  // of InPos and of the fits).
  if (result != 16 && *out) {
    (*out)->solver_pointer[0] = a;
    (*out)->solver_pointer[1] = b;
    (*out)->m_eps = e.m_eps;
  }
  march_free_workspace();
  return result;
}

int sxs_march_from(KernelSurface* a, KernelSurface* b, int mode, const double x[4], MarchCurve** out) {
  double start_x[5] = {0, x[0], x[1], x[2], x[3]}, tangent[5] = {};
  engine().sxs_surface_a = a;
  engine().sxs_surface_b = b;
  sxs_refine_point(start_x);
  TerminationPoint start;
  start.x = start_x;
  start.tangent = tangent;
  return sxs_march(a, b, mode, &start, nullptr, out);
}

GeneralCurve* sxs_gcurve_from_march(MarchCurve* curve) {
  MarchEngine& e = engine();
  fit_install_sxs_hooks();
  if (e.initialised) return gcurve_from_march(curve);
  // As sxs_march set it up: the curve's surfaces, no radius, nothing released.
  e.sxs_surface_a = static_cast<KernelSurface*>(curve->solver_pointer[0]);
  e.sxs_surface_b = static_cast<KernelSurface*>(curve->solver_pointer[1]);
  e.sxs_blend_radius = 0.0;
  e.sxs_blend_mode = 0;
  e.sxs_released_surface = nullptr;
  const int window = get_patch_window();
  GeneralCurve* g;
  try {
    sxs_reinstall();
    g = gcurve_from_march(curve);
  } catch (...) {
    march_abandon();
    set_patch_window(window);
    throw;
  }
  march_free_workspace();
  set_patch_window(window);
  return g;
}

void sxs_intersection_tolerances(double step_tol, double accuracy) {
  MarchEngine& e = engine();
  e.march_max_step = 0.1;
  e.m_peps = accuracy;
  march_tol_intersection(step_tol, accuracy);
  e.march_tolerance_set = march_tol_intersection;
  march_set_auto_peps(1);
}

void sxs_reinstall() {
  MarchEngine& e = engine();
  KernelSurface* released = e.sxs_released_surface;
  sxs_install();
  march_init(4);
  e.sxs_released_surface = released;
  sxs_prepare(nullptr);
  set_patch_window(0);
}

void sxs_setup_refinement(KernelSurface* a, KernelSurface* b) {
  MarchEngine& e = engine();
  e.sxs_surface_a = a;
  e.sxs_surface_b = b;
  march_init(4);
  for (int i = 0; i < 4; ++i) {
    e.march_bounds[i] = full_range(i, e.m_peps);
    e.march_var_flags[i] = periodic(surface_of(i), i) ? kVarPeriodic : 0;
  }
  e.march_eval_values = sxs_eval_values;
  e.march_eval_jacobian = sxs_eval_jacobian;
  e.march_eval_hessian = sxs_eval_hessian;
  e.march_report_error = sxs_report_error;
  e.sxs_refine_jacobian = dmatrix(1, 3, 1, 4);
}

int sxs_refine_point(double* x) {
  RefineBound bounds[5] = {};
  for (int i = 0; i < 4; ++i) bounds[i + 1] = full_range(i, 1e-12);
  RefineWorkspace* ws = nullptr;
  RefineControl control;
  double residual = 0;
  int r;
  try {
    r = solve_refine(4, 3, x, sxs_eval_values, sxs_eval_jacobian, bounds, 1e-24, march_sv_default,
                     &control, x, &residual, &ws);
  } catch (...) {
    refine_sol(0, 0, 0, &ws);
    throw;
  }
  refine_sol(0, 0, 0, &ws);
  return r;
}

int solve_tangent_coefficients(const double t[3], const double a[3], const double b[3], double* out1,
                               double* out2) {
  const double A = kvec3_dot(a, a), B = kvec3_dot(a, b), C = kvec3_dot(b, b);
  const double ta = kvec3_dot(t, a), tb = kvec3_dot(t, b);
  const double D = A * C - B * B;
  const double p = C * ta - B * tb;
  const double q = A * tb - B * ta;
  if (!(std::fabs(D) * 1e12 > std::fabs(p))) return 1;
  *out1 = p / D;
  if (!(std::fabs(D) * 1e12 > std::fabs(q))) return 1;
  *out2 = q / D;
  return 0;
}

int sxs_unit_normal(double u, double v, int which, double out[3]) {
  KernelSurface* s = which == 1 ? engine().sxs_surface_a : engine().sxs_surface_b;
  const double saved = s->offset;
  s->offset = 0.0;
  double p[3], su[3], sv[3];
  base_point(s, u, v, p, su, sv, out);
  s->offset = saved;
  return 1;
}
