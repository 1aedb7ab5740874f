#include "surfaces/kernel/center_curve.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "surfaces/kernel/blend_core.h"
#include "surfaces/kernel/blend_sections.h"
#include "surfaces/kernel/blend_types.h"
#include "surfaces/kernel/curve_blend_frame.h"
#include "surfaces/kernel/fan_termination.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_uvcurve.h"
#include "surfaces/kernel/kernel_vector.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_problem.h"
#include "surfaces/kernel/march_shared.h"

namespace {

constexpr int kVars = 9;
constexpr int kDriving = 7;  // s1, 0-based
constexpr double kClosedGap2 = 1e-6;
constexpr double kWrapGap2 = 1e-16;

CenterCurveState& state() { return kernel_context().center_curve; }

double period_of(const KernelSurface* s, int direction) {
  return direction == 0 ? s->u_params[s->n] - s->u_params[0] : s->v_params[s->m] - s->v_params[0];
}

// c - x, the short way round in a periodic direction of s.
double parameter_gap(const KernelSurface* s, int direction, double c, double x) {
  return surface_closed_in(s, direction) ? periodic_difference(c, x, period_of(s, direction)) : c - x;
}

// Into [low, high] by whole periods.
double wrap_into_range(double a, double low, double high) {
  const double period = high - low;
  if (!(period > 0) || (a >= low && a <= high)) return a;
  a = low + std::fmod(a - low, period);
  return a < low ? a + period : a;
}

// The squared distance of the curve's ends on s.
double ends_gap2(const KernelSurface* s, const KernelUVCurve* c) {
  PatchWindowOff off;
  double a[3], b[3], pa[3], pb[3];
  INQ_UVCURVE(c, c->params[0], 0, a);
  INQ_UVCURVE(c, c->params[c->n], 0, b);
  INQ_SURF(s, a[0], a[1], 0, pa);
  INQ_SURF(s, b[0], b[1], 0, pb);
  return dvec3_dist2(pa, pb);
}

// F, and J and H when asked.
void center_system(const double* x, double* f, double** j, double*** h) {
  const CenterCurveState& st = state();
  const KernelSurface* surface[2] = {st.s1, st.s2};
  const KernelUVCurve* curve[2] = {st.curve1, st.curve2};
  const int order = h ? 3 : j ? 2 : 1;
  const double* p = x + 5;
  SurfaceJet jet[2];
  double rows[2][2], dj[2][2][2], dh[2][2][2][2], c[2][9];
  for (int k = 0; k < 2; ++k) {
    surface_jet(surface[k], x[1 + 2 * k], x[2 + 2 * k], order, &jet[k]);
    double d[3];
    dvec3_sub(jet[k].at(0, 0), p, d);
    surface_foot_rows(jet[k], d, rows[k], j ? dj[k] : nullptr, h ? dh[k] : nullptr);
    f[1 + 2 * k] = rows[k][0];
    f[2 + 2 * k] = rows[k][1];
    INQ_UVCURVE(curve[k], x[8 + k], order - 1, c[k]);
    f[5 + 2 * k] = parameter_gap(surface[k], 0, c[k][0], x[1 + 2 * k]);
    f[6 + 2 * k] = parameter_gap(surface[k], 1, c[k][1], x[2 + 2 * k]);
  }
  if (!j) return;
  for (int r = 1; r < kVars; ++r)
    for (int q = 1; q <= kVars; ++q) j[r][q] = 0.0;
  for (int k = 0; k < 2; ++k) {
    const int row = 1 + 2 * k, var = 1 + 2 * k;
    const double* first[2] = {jet[k].at(1, 0), jet[k].at(0, 1)};
    for (int a = 0; a < 2; ++a) {
      for (int b = 0; b < 2; ++b) j[row + a][var + b] = dj[k][a][b];
      for (int m = 0; m < 3; ++m) j[row + a][5 + m] = -first[a][m];
      j[5 + 2 * k + a][var + a] = -1.0;
      j[5 + 2 * k + a][8 + k] = c[k][3 + a];
    }
  }
  if (!h) return;
  for (int r = 1; r < kVars; ++r)
    for (int a = 1; a <= kVars; ++a)
      for (int b = 1; b <= kVars; ++b) h[r][a][b] = 0.0;
  for (int k = 0; k < 2; ++k) {
    const int row = 1 + 2 * k, var = 1 + 2 * k;
    // d/du and d/dv of Su (uu, uv) and of Sv (uv, vv).
    const double* second[2][2] = {{jet[k].at(2, 0), jet[k].at(1, 1)}, {jet[k].at(1, 1), jet[k].at(0, 2)}};
    for (int i = 0; i < 2; ++i)
      for (int a = 0; a < 2; ++a) {
        for (int b = 0; b < 2; ++b) h[row + i][var + a][var + b] = dh[k][i][a][b];
        for (int m = 0; m < 3; ++m) h[row + i][var + a][5 + m] = h[row + i][5 + m][var + a] = -second[i][a][m];
      }
    h[5 + 2 * k][8 + k][8 + k] = c[k][6];
    h[6 + 2 * k][8 + k][8 + k] = c[k][7];
  }
}

void center_eval_jacobian(const double* x, double* f, double** j, void*) { center_system(x, f, j, nullptr); }

void center_eval_hessian(const double* x, double* f, double** j, double*** h, void*) { center_system(x, f, j, h); }

void center_prepare(void*) {
  MarchEngine& e = march_engine();
  CenterCurveState& st = state();
  const KernelSurface* surface[2] = {st.s1, st.s2};
  KernelUVCurve* curve[2] = {st.curve1, st.curve2};
  for (int k = 0; k < 2; ++k) {
    for (int d = 0; d < 2; ++d) {
      const int i = 2 * k + d;
      const KernelSurface* s = surface[k];
      const double* q = d == 0 ? s->u_params : s->v_params;
      e.march_var_flags[i] = kVarPatchBorders | kVarPointTol | kVarMarkCrossing |
                             (surface_closed_in(s, d) ? kVarPeriodic : 0);
      e.march_bounds[i] = {q[0], q[d == 0 ? s->n : s->m], e.m_peps};
    }
    KernelUVCurve* c = curve[k];
    const bool closed = ends_gap2(surface[k], c) < kClosedGap2;
    if (closed) c->closed = 1;
    e.march_var_flags[7 + k] = kVarPatchBorders | kVarPointTol | (closed ? kVarPeriodic : 0);
    e.march_bounds[7 + k] = {c->params[0], c->params[c->n], e.m_peps};
  }
  for (int i = 4; i < 7; ++i) {
    e.march_var_flags[i] = kVarNotLength;
    e.march_bounds[i] = {-HUGE_VAL, HUGE_VAL, e.m_eps};
  }
  march_enter_patch_window();
}

void center_report_error(int, void*) { kernel_memory_error(23); }

void center_switch_border(int variable, double value, int direction, void*) {
  CenterCurveState& st = state();
  if (variable < 4) {
    two_surface_update_span(st.s1, st.s2, variable, value, direction);
  } else if (variable == 7 || variable == 8) {
    KernelUVCurve* c = variable == 7 ? st.curve1 : st.curve2;
    march_update_span(variable, value, direction, c->n, c->params, &c->window_segment);
  }
}

void center_fill_position(MarchPosition* position, const MarchPosition* previous, void*) {
  const CenterCurveState& st = state();
  two_surface_contacts(st.s1, st.s2, position);
  trace_march_step(previous, position);
}

// Sets the blend kind and the section kind to 1 for a scope; 0 after it.
class CentreSectionKind {
 public:
  CentreSectionKind() {
    kernel_context().blend.blend_kind = 1;
    set_section_kind(1);
  }
  CentreSectionKind(const CentreSectionKind&) = delete;
  CentreSectionKind& operator=(const CentreSectionKind&) = delete;
  ~CentreSectionKind() {
    kernel_context().blend.blend_kind = 0;
    set_section_kind(0);
  }
};

}  // namespace

void center_eval_values(const double* x, double* f, void*) { center_system(x, f, nullptr, nullptr); }

int center_curve2_closed() {
  const CenterCurveState& st = state();
  return ends_gap2(st.s2, st.curve2) < kClosedGap2 ? 1 : 0;
}

void wrap_surface_params(const KernelSurface* s, double* uv) {
  if (surface_closed_in(s, 0)) uv[0] = wrap_into_range(uv[0], s->u_params[0], s->u_params[s->n]);
  if (surface_closed_in(s, 1)) uv[1] = wrap_into_range(uv[1], s->v_params[0], s->v_params[s->m]);
}

void wrap_curve_param(const KernelSurface* s, const KernelUVCurve* c, double* t) {
  if (ends_gap2(s, c) < kWrapGap2) *t = wrap_into_range(*t, c->params[0], c->params[c->n]);
}

int center_initial_point(double s, TerminationPoint* t, double* x, double* tangent) {
  CenterCurveState& st = state();
  t->x = x;
  t->tangent = tangent;
  t->next = nullptr;
  t->sing_class = 0;
  t->used = 0;
  t->go_on = 0;
  PatchWindowOff off;
  double c[3];
  INQ_UVCURVE(st.curve1, s, 0, c);
  SurfaceJet jet;
  surface_jet(st.s1, c[0], c[1], 1, &jet);
  double n[3];
  dvec3_cross(jet.at(1, 0), jet.at(0, 1), n);
  const double length = dvec3_length(n);
  // No normal line to start from.
  if (!(length > 0)) kernel_memory_error(1);
  dvec3_scale(surface_orientation_sign(st.s1) / length, n, n);
  x[1] = c[0];
  x[2] = c[1];
  if (st.have_first && st.first_uv[0] == c[0] && st.first_uv[1] == c[1]) {
    std::copy(st.first_x, st.first_x + kVars + 1, x);
    std::copy(st.first_tangent, st.first_tangent + kVars + 1, tangent);
    return 0;
  }
  x[8] = s;
  double found[kVars];
  if (fan_termination_point(st.s2, st.s1, st.curve2, jet.at(0, 0), n, found)) {
    std::printf("Initial point not found!\n");
    std::fflush(stdout);
    return 1;
  }
  x[3] = found[2];
  x[4] = found[3];
  for (int i = 0; i < 3; ++i) x[5 + i] = found[4 + i];
  x[9] = found[8];
  for (int i = 1; i <= kVars; ++i) tangent[i] = i == kDriving + 1 ? 1.0 : 0.0;
  wrap_surface_params(st.s1, x + 1);
  wrap_surface_params(st.s2, x + 3);
  wrap_curve_param(st.s1, st.curve1, x + 8);
  wrap_curve_param(st.s2, st.curve2, x + 9);
  if (!st.have_first) {
    st.have_first = true;
    st.first_uv[0] = c[0];
    st.first_uv[1] = c[1];
    std::copy(x, x + kVars + 1, st.first_x);
    std::copy(tangent, tangent + kVars + 1, st.first_tangent);
  }
  return 0;
}

int center_curve_march(double a, double b, double c, MarchCurve** out) {
  CenterCurveState& st = state();
  *out = nullptr;
  double xa[kVars + 1] = {}, ta[kVars + 1] = {}, xb[kVars + 1] = {}, tb[kVars + 1] = {};
  TerminationPoint first, second;
  if (center_initial_point(a, &first, xa, ta) || center_initial_point(b, &second, xb, tb)) return 1;
  const bool open_end = center_curve2_closed() != 0;
  MarchCurve* curve = nullptr;
  int code = 0;
  {
    MarchSettingsScope settings;
    march_scale_peps_factor(10);
    march_set_auto_peps(0);
    march_configure(kVars, kDriving);
    march_tol_standard(c, std::max(c / 50, 1e-4));
    MarchEngine& e = march_engine();
    e.march_tolerance_set = march_tol_standard;
    e.march_eval_values = center_eval_values;
    e.march_eval_jacobian = center_eval_jacobian;
    e.march_eval_hessian = center_eval_hessian;
    e.march_prepare = center_prepare;
    e.march_report_error = center_report_error;
    e.march_switch_border = center_switch_border;
    e.march_fill_position = center_fill_position;
    e.march_user = nullptr;
    window_surfaces_at(st.s1, st.s2, xa);
    st.curve1->window_segment = parameter_span(xa[8], st.curve1->n);
    st.curve2->window_segment = parameter_span(xa[9], st.curve2->n);
    code = march_curve(1, &first, open_end ? nullptr : &second, &curve);
    march_restore_mode();
  }
  if (curve && curve->count > 0) curve = march_remove_duplicates(curve, kVars);
  if (code < 0 || !curve || curve->count == 0) {
    if (curve) free_march_curve(curve);
    return 1;
  }
  *out = curve;
  return 0;
}

int trace_center_curve(KernelSurface* s1, KernelSurface* s2, KernelUVCurve* curve1, KernelUVCurve* curve2, double a,
                       double b, double c, MarchCurve** out) {
  CenterCurveState& st = state();
  st = CenterCurveState{};
  st.s1 = s1;
  st.s2 = s2;
  st.curve1 = curve1;
  st.curve2 = curve2;
  const int code = center_curve_march(a, b, c, out);
  if (code == 0) label_march_result(*out, s1, s2, c);
  return code;
}

int curve_blend_core(KernelSurface* s1, int side1, KernelUVCurve* curve1, KernelSurface* s2, int side2,
                     KernelUVCurve* curve2, double start, double end, double tolerance, PatchNet* out) {
  s1->side = side1;
  s2->side = side2;
  const double first = curve1->params[0], length = curve1->params[curve1->n] - first;
  MarchCurve* traced = nullptr;
  if (trace_center_curve(s1, s2, curve1, curve2, first + start * length, first + end * length,
                         std::sqrt(tolerance), &traced) != 0)
    return 1;
  if (!traced || traced->count == 0) kernel_memory_error(1);
  int count = 0;
  BlendSection* sections = nullptr;
  PatchCell* patches = nullptr;
  {
    CentreSectionKind kind;
    blend_sections_run(traced, traced->first, traced->last, &count, &sections, nullptr, &patches, nullptr);
  }
  finish_curve_blend_net(traced, count, patches, out);
  return 0;
}

int curve_blend_driver(PatchNet* s1, int side1, const UVCurveDesc* c1, PatchNet* s2, int side2,
                       const UVCurveDesc* c2, double start, double end, double tolerance, PatchNet* out) {
  int result = 0;
  const int code = run_curve_blend_driver("\n*** ERROR IN BLENDING: %d\n", {{s1, side1}, {s2, side2}},
                                          {{c1, 0}, {c2, 1}}, tolerance,
                                          [&](KernelSurface* const* s, KernelUVCurve* const* c) {
                                            result = curve_blend_core(s[0], side1, c[0], s[1], side2, c[1], start,
                                                                      end, tolerance, out);
                                          });
  if (code != 0 || result != 0) {
    out->net = nullptr;
    out->n = out->m = 0;
  }
  return code != 0 ? code : result;
}
