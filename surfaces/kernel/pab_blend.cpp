#include "surfaces/kernel/pab_blend.h"

#include <cmath>
#include <cstdio>

#include "surfaces/kernel/blend_core.h"
#include "surfaces/kernel/blend_sections.h"
#include "surfaces/kernel/blend_types.h"
#include "surfaces/kernel/curve_blend_frame.h"
#include "surfaces/kernel/curve_on_surface.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_uvcurve.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_problem.h"
#include "surfaces/kernel/march_shared.h"
#include "surfaces/kernel/section_chain_fit.h"

namespace {

constexpr double kWeights[7] = {0, 1, 1, 1, 1, 1, 10};
constexpr double kTwoThirds = 2.0 / 3.0;

struct PabState {
  const CurveOnSurface* r[2] = {nullptr, nullptr};
  MarchCurve* traced = nullptr;
};

PabState& pab() {
  static thread_local PabState state;
  return state;
}

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// C, C', C'' and N, N', N'' of a record at s.
struct Ccrv {
  double c[9], n[9];
  double u, v;
};

Ccrv ccrv(const CurveOnSurface* r, double s, int k) {
  Ccrv out{};
  INQ_CCRV(r, s, k, out.c, out.n, &out.u, &out.v);
  return out;
}

void residuals(const Ccrv& a, const Ccrv& b, const double* x, double* f) {
  const double* m = x + 1;
  const double d1[3] = {a.c[0] - m[0], a.c[1] - m[1], a.c[2] - m[2]};
  const double d2[3] = {b.c[0] - m[0], b.c[1] - m[1], b.c[2] - m[2]};
  f[1] = dot(d1, a.n);
  f[2] = dot(d2, b.n);
  for (int k = 0; k < 3; ++k) f[3 + k] = 8 * m[k] - 4 * (a.c[k] + b.c[k]) + x[6] * a.n[k] + x[7] * b.n[k];
  f[6] = x[4] - x[5];
  for (int i = 1; i <= 6; ++i) f[i] *= kWeights[i];
}

void pab_values(const double* x, double* f, void*) {
  const PabState& st = pab();
  residuals(ccrv(st.r[0], x[4], 0), ccrv(st.r[1], x[5], 0), x, f);
}

void jacobian(const Ccrv& a, const Ccrv& b, const double* x, double** j) {
  const double* m = x + 1;
  for (int i = 1; i <= 6; ++i)
    for (int c = 1; c <= 7; ++c) j[i][c] = 0.0;
  const double d1[3] = {a.c[0] - m[0], a.c[1] - m[1], a.c[2] - m[2]};
  const double d2[3] = {b.c[0] - m[0], b.c[1] - m[1], b.c[2] - m[2]};
  for (int k = 0; k < 3; ++k) {
    j[1][1 + k] = -a.n[k];
    j[2][1 + k] = -b.n[k];
    j[3 + k][1 + k] = 8;
    j[3 + k][4] = -4 * a.c[3 + k] + x[6] * a.n[3 + k];
    j[3 + k][5] = -4 * b.c[3 + k] + x[7] * b.n[3 + k];
    j[3 + k][6] = a.n[k];
    j[3 + k][7] = b.n[k];
  }
  j[1][4] = dot(a.c + 3, a.n) + dot(d1, a.n + 3);
  j[2][5] = dot(b.c + 3, b.n) + dot(d2, b.n + 3);
  j[6][4] = 1;
  j[6][5] = -1;
  for (int i = 1; i <= 6; ++i)
    for (int c = 1; c <= 7; ++c) j[i][c] *= kWeights[i];
}

void pab_jacobian(const double* x, double* f, double** j, void*) {
  const PabState& st = pab();
  const Ccrv a = ccrv(st.r[0], x[4], 1), b = ccrv(st.r[1], x[5], 1);
  residuals(a, b, x, f);
  jacobian(a, b, x, j);
}

void pab_hessian(const double* x, double* f, double** j, double*** h, void*) {
  const PabState& st = pab();
  const Ccrv a = ccrv(st.r[0], x[4], 2), b = ccrv(st.r[1], x[5], 2);
  residuals(a, b, x, f);
  jacobian(a, b, x, j);
  for (int i = 1; i <= 6; ++i)
    for (int p = 1; p <= 7; ++p)
      for (int q = 1; q <= 7; ++q) h[i][p][q] = 0.0;
  const double* m = x + 1;
  const double d1[3] = {a.c[0] - m[0], a.c[1] - m[1], a.c[2] - m[2]};
  const double d2[3] = {b.c[0] - m[0], b.c[1] - m[1], b.c[2] - m[2]};
  for (int k = 0; k < 3; ++k) {
    h[1][1 + k][4] = h[1][4][1 + k] = -a.n[3 + k];
    h[2][1 + k][5] = h[2][5][1 + k] = -b.n[3 + k];
    h[3 + k][4][4] = -4 * a.c[6 + k] + x[6] * a.n[6 + k];
    h[3 + k][4][6] = h[3 + k][6][4] = a.n[3 + k];
    h[3 + k][5][5] = -4 * b.c[6 + k] + x[7] * b.n[6 + k];
    h[3 + k][5][7] = h[3 + k][7][5] = b.n[3 + k];
  }
  h[1][4][4] = dot(a.c + 6, a.n) + 2 * dot(a.c + 3, a.n + 3) + dot(d1, a.n + 6);
  h[2][5][5] = dot(b.c + 6, b.n) + 2 * dot(b.c + 3, b.n + 3) + dot(d2, b.n + 6);
  for (int i = 1; i <= 6; ++i)
    for (int p = 1; p <= 7; ++p)
      for (int q = 1; q <= 7; ++q) h[i][p][q] *= kWeights[i];
}

void pab_prepare(void*) {
  MarchEngine& e = march_engine();
  const PabState& st = pab();
  for (int i = 0; i < 7; ++i) {
    const bool free = i < 3 || i >= 5;
    e.march_bounds[i] = free ? RefineBound{-HUGE_VAL, HUGE_VAL, i < 3 ? e.m_eps / 2 : e.m_peps}
                             : RefineBound{0.0, 1.0, e.m_peps};
    e.march_var_flags[i] = free ? kVarNotLength : kVarPointTol | (st.r[i - 3]->closed ? kVarPeriodic : 0);
  }
}

void pab_switch_border(int variable, double, int, void*) {
  const RefineBound& b = march_engine().march_bounds[variable];
  march_engine().march_border_low = b.low;
  march_engine().march_border_high = b.high;
}

void pab_report_error(int code, void*) {
  std::printf("PAB_MARCH_ERROR. CODE: %d\n", code);
  std::fflush(stdout);
  kernel_memory_error(26);
}

void pab_start_tangent(TerminationPoint* t, void*) {
  for (int i = 1; i <= 7; ++i) t->tangent[i] = i == 4 ? 1e8 : 0.0;
}

void pab_fill(MarchPosition* p, BlendSection* s, void*) {
  const PabState& st = pab();
  s->position = p;
  const Ccrv a = ccrv(st.r[0], p->x[4], 1), b = ccrv(st.r[1], p->x[5], 1);
  const double* m = p->x + 1;
  const double* t = p->tangent_out;
  const double w = 1 - kTwoThirds;
  for (int k = 0; k < 3; ++k) {
    s->row[0][k] = a.c[k];
    s->row[1][k] = kTwoThirds * m[k] + w * a.c[k];
    s->row[2][k] = kTwoThirds * m[k] + w * b.c[k];
    s->row[3][k] = b.c[k];
    s->row_tangent[0][k] = t[4] * a.c[3 + k];
    s->row_tangent[3][k] = t[5] * b.c[3 + k];
    s->row_tangent[1][k] = kTwoThirds * t[1 + k] + w * t[4] * a.c[3 + k];
    s->row_tangent[2][k] = kTwoThirds * t[1 + k] + w * t[5] * b.c[3 + k];
    s->side_normal[0][k] = a.n[k];
    s->side_normal[1][k] = b.n[k];
  }
  s->filler_data[0] = a.u;
  s->filler_data[1] = a.v;
  s->filler_data[2] = b.u;
  s->filler_data[3] = b.v;
}

void pab_refresh(BlendSection*, BlendSection*, void*) {}
void pab_insert(BlendSection* s, void*) { InPos(s->position, pab().traced); }
double pab_gap(void*) { return 25 * patch_fit_tolerance2(); }
int pab_count(void*) { return 7; }

}  // namespace

void pab_initial_point(const CurveOnSurface* r1, const CurveOnSurface* r2, double x, double* out) {
  const int window = set_patch_window(0);
  const Ccrv a = ccrv(r1, x, 0), b = ccrv(r2, x, 0);
  set_patch_window(window);
  const double d[3] = {b.c[0] - a.c[0], b.c[1] - a.c[1], b.c[2] - a.c[2]};
  const double c = dot(a.n, b.n), r = dot(a.n, d), s = dot(b.n, d);
  const double q = 1 - c * c;
  if (!(std::fabs(q) > 1e-14)) kernel_memory_error(1);
  const double A = 4 * (c * s + r) / q;
  const double B = -4 * (c * r + s) / q;
  for (int k = 0; k < 3; ++k) out[k] = (a.c[k] + b.c[k]) / 2 - (A * a.n[k] + B * b.n[k]) / 8;
  out[3] = out[4] = x;
  out[5] = A;
  out[6] = B;
}

void pab_residuals(const CurveOnSurface* r1, const CurveOnSurface* r2, const double* x, double* f) {
  residuals(ccrv(r1, x[4], 0), ccrv(r2, x[5], 0), x, f);
}

void PAB_MARCH(const CurveOnSurface* r1, const CurveOnSurface* r2, const double* start, const double* end, double d,
               MarchCurve** out) {
  PabState& st = pab();
  st.r[0] = r1;
  st.r[1] = r2;
  double xs[8] = {0}, xe[8] = {0}, ts[8] = {0}, te[8] = {0};
  for (int i = 0; i < 7; ++i) {
    xs[1 + i] = start[i];
    xe[1 + i] = end[i];
  }
  TerminationPoint first, last;
  first.x = xs;
  first.tangent = ts;
  last.x = xe;
  last.tangent = te;
  pab_start_tangent(&first, nullptr);
  pab_start_tangent(&last, nullptr);
  MarchCurve* curve = nullptr;
  int code = 0;
  {
    MarchSettingsScope settings;
    march_scale_peps_factor(10);
    march_configure(7, 3);
    march_set_auto_peps(0);
    march_tol_pab(d, d / 50);
    MarchEngine& e = march_engine();
    e.march_tolerance_set = march_tol_pab;
    e.march_eval_values = pab_values;
    e.march_eval_jacobian = pab_jacobian;
    e.march_eval_hessian = pab_hessian;
    e.march_prepare = pab_prepare;
    e.march_report_error = pab_report_error;
    e.march_switch_border = pab_switch_border;
    e.march_start_tangent = pab_start_tangent;
    e.march_fill_position = march_output_none;
    e.march_user = nullptr;
    const int window = set_patch_window(0);
    code = march_curve(1, &first, &last, &curve);
    if (curve) curve = march_remove_duplicates(curve, 5);
    set_patch_window(window);
    march_scale_peps_factor(0.1);
    march_restore_mode();
  }
  if (curve) {
    curve->solver_pointer[0] = r1->surface;
    curve->solver_pointer[1] = r2->surface;
    curve->solver_int[0] = r1->surface->side;
    curve->solver_int[1] = r2->surface->side;
    curve->m_eps = d;
  }
  if (code == kStepAbort) {
    std::printf("PAB_MARCH aborted with code: %d\n", code);
    std::fflush(stdout);
    kernel_memory_error(26);
  }
  *out = curve;
}

int pab_blend(KernelSurface* s1, KernelUVCurve* c1, double a1, double b1, int reverse1, int other1,
              KernelSurface* s2, KernelUVCurve* c2, double a2, double b2, int reverse2, int other2, double d,
              PatchNet* out) {
  set_curve_closed_flag(s1, c1, d);
  set_curve_closed_flag(s2, c2, d);
  CurveOnSurface r1, r2;
  make_curve_on_surface(s1, c1, &r1, a1, b1, reverse1, other1);
  make_curve_on_surface(s2, c2, &r2, a2, b2, reverse2, other2);
  double start[7], end[7];
  pab_initial_point(&r1, &r2, 0.0, start);
  pab_initial_point(&r1, &r2, 1.0, end);
  MarchCurve* traced = nullptr;
  PAB_MARCH(&r1, &r2, start, end, d, &traced);
  if (!traced || traced->count == 0) {
    std::printf("Null segment after PAB MARCH\n");
    std::fflush(stdout);
    kernel_memory_error(1);
  }
  pab().traced = traced;
  set_segment_tolerances(traced->m_eps, 10 * traced->m_eps);
  set_segment_hook(nullptr);
  SectionHooks hooks;
  hooks.count = pab_count;
  hooks.gap = pab_gap;
  hooks.fill = pab_fill;
  hooks.refill = pab_refresh;
  hooks.insert = pab_insert;
  const SectionHooks previous = set_section_hooks(hooks);
  int count = 0;
  BlendSection* sections = nullptr;
  BlendSection* last_section = nullptr;
  PatchCell* patches = nullptr;
  PatchCell* last_patch = nullptr;
  try {
    build_section_chain(0, traced->first, traced->last, &count, &sections, &last_section, &patches, &last_patch);
  } catch (...) {
    set_section_hooks(previous);
    pab().traced = nullptr;
    throw;
  }
  set_section_hooks(previous);
  pab().traced = nullptr;
  finish_curve_blend_net(traced, count, patches, out);
  free_curve_on_surface(&r1);
  free_curve_on_surface(&r2);
  return 0;
}

int pab_blend_driver(PatchNet* s1, int side1, const UVCurveDesc* c1, double a1, double b1, int reverse1, int other1,
                     PatchNet* s2, int side2, const UVCurveDesc* c2, double a2, double b2, int reverse2, int other2,
                     double tolerance, PatchNet* out) {
  const int code = run_curve_blend_driver("\n*** ERROR IN BLENDING: %d\n", {{s1, side1}, {s2, side2}},
                                          {{c1, 0}, {c2, 1}}, tolerance,
                                          [&](KernelSurface* const* s, KernelUVCurve* const* c) {
                                            pab_blend(s[0], c[0], a1, b1, reverse1, other1, s[1], c[1], a2, b2,
                                                      reverse2, other2, tolerance, out);
                                          });
  if (code != 0) {
    out->net = nullptr;
    out->n = out->m = 0;
  }
  return code;
}
