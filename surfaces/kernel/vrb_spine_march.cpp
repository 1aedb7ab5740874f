#include "surfaces/kernel/vrb_spine_march.h"

#include <cmath>
#include <cstdio>

#include "surfaces/kernel/blend_bridge.h"
#include "surfaces/kernel/blend_sections.h"
#include "surfaces/kernel/blend_types.h"
#include "surfaces/kernel/dcurve.h"
#include "surfaces/kernel/debug_draw.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_vector.h"
#include "surfaces/kernel/march_engine.h"

namespace {

constexpr int kVars = 9;
constexpr int kT = 8;          // 1-based index of t
constexpr double kTangent = 1000.0;

VrbSpineState& state() { return kernel_context().vrb_spine; }

// F[1..8] at x, and J and H when asked (zeroed first). With has_t, x has
// nine variables and t is x[8]; else eight, t is the given one and lambda
// is x[8].
void spine_system(KernelSurface* sa, KernelSurface* sb, const DCurve* dcurve, const double* x, double t, bool has_t,
                  double* f, double** j, double*** h) {
  const int order = h ? 3 : j ? 2 : 1;
  const int n = has_t ? kVars : kVars - 1;
  const int lam = n;
  const double lambda = x[lam];
  if (has_t) t = x[kT];
  SurfaceJet jet[2];
  surface_jet(sa, x[1], x[2], order, &jet[0]);
  surface_jet(sb, x[3], x[4], order, &jet[1]);
  double dc[9];
  D_CURVE(dcurve, t, order - 1, dc);
  const double* c = x + 5;
  const double* pa = jet[0].at(0, 0);
  const double* pb = jet[1].at(0, 0);
  double d[2][3], rows[2][2], dj[2][2][2], dh[2][2][2][2];
  for (int k = 0; k < 2; ++k) {
    dvec3_sub(jet[k].at(0, 0), c, d[k]);
    surface_foot_rows(jet[k], d[k], rows[k], j ? dj[k] : nullptr, h ? dh[k] : nullptr);
    f[1 + 2 * k] = rows[k][0];
    f[2 + 2 * k] = rows[k][1];
  }
  f[5] = (kvec3_dot(d[0], d[0]) - kvec3_dot(d[1], d[1])) / 2;
  for (int m = 0; m < 3; ++m) f[6 + m] = dc[m] - c[m] + lambda * (pa[m] - pb[m]);
  if (!j) return;
  for (int r = 1; r <= 8; ++r)
    for (int q = 1; q <= n; ++q) j[r][q] = 0.0;
  for (int k = 0; k < 2; ++k) {
    const int row = 1 + 2 * k, var = 1 + 2 * k;
    const double sign = k ? -1.0 : 1.0;
    const double* first[2] = {jet[k].at(1, 0), jet[k].at(0, 1)};
    for (int p = 0; p < 2; ++p) {
      for (int q = 0; q < 2; ++q) j[row + p][var + q] = dj[k][p][q];
      j[5][var + p] = sign * rows[k][p];
      for (int m = 0; m < 3; ++m) {
        j[row + p][5 + m] = -first[p][m];
        j[6 + m][var + p] = sign * lambda * first[p][m];
      }
    }
  }
  for (int m = 0; m < 3; ++m) {
    j[5][5 + m] = pb[m] - pa[m];
    j[6 + m][5 + m] = -1.0;
    j[6 + m][lam] = pa[m] - pb[m];
    if (has_t) j[6 + m][kT] = dc[3 + m];
  }
  if (!h) return;
  for (int r = 1; r <= 8; ++r)
    for (int p = 1; p <= n; ++p)
      for (int q = 1; q <= n; ++q) h[r][p][q] = 0.0;
  for (int k = 0; k < 2; ++k) {
    const int row = 1 + 2 * k, var = 1 + 2 * k;
    const double sign = k ? -1.0 : 1.0;
    const double* first[2] = {jet[k].at(1, 0), jet[k].at(0, 1)};
    const double* second[2][2] = {{jet[k].at(2, 0), jet[k].at(1, 1)}, {jet[k].at(1, 1), jet[k].at(0, 2)}};
    for (int p = 0; p < 2; ++p) {
      for (int q = 0; q < 2; ++q) {
        for (int i = 0; i < 2; ++i) h[row + i][var + p][var + q] = dh[k][i][p][q];
        h[5][var + p][var + q] = sign * dj[k][p][q];
        for (int m = 0; m < 3; ++m) h[6 + m][var + p][var + q] = sign * lambda * second[p][q][m];
      }
      for (int m = 0; m < 3; ++m) {
        for (int i = 0; i < 2; ++i) h[row + i][var + p][5 + m] = h[row + i][5 + m][var + p] = -second[i][p][m];
        h[5][var + p][5 + m] = h[5][5 + m][var + p] = -sign * first[p][m];
        h[6 + m][var + p][lam] = h[6 + m][lam][var + p] = sign * first[p][m];
      }
    }
  }
  if (has_t)
    for (int m = 0; m < 3; ++m) h[6 + m][kT][kT] = dc[6 + m];
}

// A start or end of the march: ball, t and lambda 0, tangent along t.
struct SpineEnd {
  double x[kVars + 1] = {};
  double t[kVars + 1] = {};
  TerminationPoint point;
  SpineEnd(const double* ball, double spine_t) {
    for (int i = 1; i <= 7; ++i) x[i] = ball[i];
    x[kT] = spine_t;
    t[kT] = kTangent;
    point.x = x;
    point.tangent = t;
  }
};

void reset_lists(BlendSection** sections, BlendSection** last_section, int* count, PatchCell** first,
                 PatchCell** last) {
  *sections = nullptr;
  *last_section = nullptr;
  *count = 0;
  *first = nullptr;
  *last = nullptr;
}

void require_positions(const MarchCurve* curve) {
  if (!curve || curve->count < 1 || !curve->first) kernel_memory_error(1);
}

}  // namespace

void spine_residuals(const double* x, double* f, void*) {
  const VrbSpineState& st = state();
  spine_system(st.a, st.b, st.dcurve, x, 0.0, true, f, nullptr, nullptr);
}

void spine_jacobian(const double* x, double* f, double** j, void*) {
  const VrbSpineState& st = state();
  spine_system(st.a, st.b, st.dcurve, x, 0.0, true, f, j, nullptr);
}

void spine_hessian(const double* x, double* f, double** j, double*** h, void*) {
  VrbSpineState& st = state();
  spine_system(st.a, st.b, st.dcurve, x, 0.0, true, f, j, h);
  if (!debug_draw_enabled()) return;
  double pa[3], pb[3];
  INQ_SURF(st.a, x[1], x[2], 0, pa);
  INQ_SURF(st.b, x[3], x[4], 0, pb);
  trace_ball_step(&st.trace, x + 5, pa, pb, st.after_march != 0);
}

void spine_start(void*) {
  MarchEngine& e = march_engine();
  VrbSpineState& st = state();
  for (int i = 0; i < 4; ++i) {
    const KernelSurface* s = i < 2 ? st.a : st.b;
    const int direction = i % 2;
    e.march_var_flags[i] =
        kVarPatchBorders | kVarMarkCrossing | (surface_closed_in(s, direction) ? kVarPeriodic : 0);
    e.march_bounds[i] = surface_parameter_bound(s, direction, 0.02 * e.m_peps);
  }
  for (int i = 4; i < kVars; ++i) {
    e.march_var_flags[i] = kVarNotLength;
    e.march_bounds[i] = {-HUGE_VAL, HUGE_VAL, i < 7 ? 0.1 * e.m_eps : 0.1 * e.m_peps};
  }
  e.march_bounds[kT - 1] = {st.t_lo, st.t_hi, 0.1 * e.m_peps};
  st.saved_window = set_patch_window(1);
}

void spine_finish(MarchCurve*, void*) { set_patch_window(state().saved_window); }

void spine_start_direction(TerminationPoint*, void*) {}

int spine_same_point(const double* x, const double* y, void* user) { return march_same_point(x, y, user); }

void spine_update_span(int variable, double value, int direction, void*) {
  two_surface_update_span(state().a, state().b, variable, value, direction);
}

void spine_output(MarchPosition* position, const MarchPosition*, void*) {
  two_surface_contacts(state().a, state().b, position);
}

void spine_error(int code, void*) {
  std::printf("SPINE_MARCH_ERROR. CODE: %d\n", code);
  kernel_memory_error(27);
}

void set_spine_range(double t_lo, double t_hi) {
  state().t_lo = t_lo;
  state().t_hi = t_hi;
}

void set_section_frame(KernelSurface* a, KernelSurface* b, const DCurve* dcurve, double t0) {
  VrbSpineState& st = state();
  st.frame_a = a;
  st.frame_b = b;
  st.frame_dcurve = dcurve;
  st.frame_t = t0;
}

void section_residuals(const double* x, double* f, void*) {
  const VrbSpineState& st = state();
  spine_system(st.frame_a, st.frame_b, st.frame_dcurve, x, st.frame_t, false, f, nullptr, nullptr);
}

void section_jacobian(const double* x, double* f, double** j, void*) {
  const VrbSpineState& st = state();
  spine_system(st.frame_a, st.frame_b, st.frame_dcurve, x, st.frame_t, false, f, j, nullptr);
}

void VRB_SPINE_MARCH(KernelSurface* a, KernelSurface* b, const DCurve* dcurve, TerminationPoint* start,
                     TerminationPoint* ends, double m_eps, double m_peps, MarchCurve** out) {
  VrbSpineState& st = state();
  MarchSettingsScope settings;
  *out = nullptr;
  st.a = a;
  st.b = b;
  st.dcurve = dcurve;
  window_surfaces_at(a, b, start->x);
  march_init(kVars);
  march_set_auto_peps(0);
  march_set_tolerances_spine(m_eps, m_peps);
  MarchEngine& e = march_engine();
  e.march_tolerance_set = march_set_tolerances_spine;
  e.march_eval_values = spine_residuals;
  e.march_eval_jacobian = spine_jacobian;
  e.march_eval_hessian = spine_hessian;
  e.march_prepare = spine_start;
  e.march_finish = spine_finish;
  e.march_report_error = spine_error;
  e.march_switch_border = spine_update_span;
  e.march_fill_position = spine_output;
  e.march_start_tangent = spine_start_direction;
  e.march_same_point = spine_same_point;
  // The callbacks read the module state; the user data is the stop test's.
  e.march_stop_test = st.stop_test;
  e.march_user = st.stop_user;

  st.trace.have_previous = 0;
  st.after_march = 0;
  if (st.blend_kind == 5) march_store_curvature(1);
  MarchCurve* curve = nullptr;
  const int code = march_curve(1, start, ends, &curve);
  st.after_march = 1;
  if (code == kStepAbort || e.step_flags == kStepAbort) {
    std::printf("VRB_SPINE_MARCH aborted\n");
    kernel_memory_error(1);
  }
  if (!curve) kernel_memory_error(1);
  label_march_result(curve, a, b, m_eps);
  *out = curve;
}

int vrb_march_section_spine(KernelSurface* a, KernelSurface* b, const MarchPosition* first,
                            const MarchPosition* last, double eps, double peps, VrbSegment* section) {
  SpineEnd start(first->x, 0.0), end(last->x, 1.0);
  trace_dcurve(&section->spine, 0.0, 1.0, 22);
  set_spine_range(0.0, 1.0);
  section->final_trace = nullptr;
  VRB_SPINE_MARCH(a, b, &section->spine, &start.point, &end.point, eps, peps, &section->final_trace);
  MarchCurve* result = section->final_trace;
  require_positions(result);
  reset_lists(&section->sections, &section->last_section, &section->count, &section->first_patch,
              &section->last_patch);
  blend_sections_run(result, result->first, result->last, &section->count, &section->sections,
                       &section->last_section, &section->first_patch, &section->last_patch);
  march_free_workspace();
  return 1;
}

int vrb_march_piece_spines(KernelSurface* a, KernelSurface* b, const MarchPosition*, const MarchPosition*,
                           double eps, double peps, VrbSegment* section, int sign_a, int sign_b) {
  BlendSpecialPoint* head = section->special_points;
  if (!head) kernel_memory_error(1);
  {
    MarchSettingsScope settings;
    march_engine().march_max_step = 0.05;
    BlendSpecialPoint* piece = head;
    do {
      const BlendSpecialPoint* next = piece->next;
      double ball[2][8];
      const double* block[2] = {piece->block_a, next->block_b};
      for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < 4; ++i) ball[k][1 + i] = block[k][i];
        D_CURVE(&section->spine, block[k][7], 0, ball[k] + 5);
      }
      const double t_start = piece->block_a[7], t_end = next->block_b[7];
      SpineEnd start(ball[0], t_start), end(ball[1], t_end);
      trace_dcurve(&section->spine, 0.0, 1.0, 22);
      set_spine_range(t_start, t_end);
      piece->piece_trace = nullptr;
      VRB_SPINE_MARCH(a, b, &section->spine, &start.point, &end.point, 0.2 * eps, 0.2 * peps,
                      &piece->piece_trace);
      MarchCurve* result = piece->piece_trace;
      result->m_eps *= 20;
      require_positions(result);
      reset_lists(&piece->sections, &piece->last_section, &piece->count, &piece->first_patch, &piece->last_patch);
      blend_sections_run(result, result->first, result->last, &piece->count, &piece->sections,
                           &piece->last_section, &piece->first_patch, &piece->last_patch);
      piece = piece->next;
    } while (piece != head);
  }
  set_patch_window(0);
  BlendSpecialPoint* piece = head;
  do {
    if (piece->kind != kSpecialSegmentEnd) bridge_section_gap(piece, sign_a, sign_b);
    piece = piece->next;
  } while (piece != head);

  // Chain the pieces into the segment; their slots are cleared.
  piece = head;
  BlendSpecialPoint* previous = nullptr;
  do {
    if (!previous) {
      section->count = piece->count;
      section->first_patch = piece->first_patch;
      section->last_patch = piece->last_patch;
      section->final_trace = piece->piece_trace;
      section->sections = piece->sections;
    } else {
      section->count += piece->count;
      if (piece->first_patch) {
        if (section->last_patch)
          section->last_patch->next = piece->first_patch;
        else
          section->first_patch = piece->first_patch;
        section->last_patch = piece->last_patch;
      }
      if (previous->last_section)
        previous->last_section->next = piece->sections;
      else if (!section->sections)
        section->sections = piece->sections;
      section->final_trace->count += piece->piece_trace->count;
    }
    section->last_section = piece->last_section;
    previous = piece;
    piece = piece->next;
  } while (piece != head);
  piece = head;
  do {
    piece->piece_trace = nullptr;
    reset_lists(&piece->sections, &piece->last_section, &piece->count, &piece->first_patch, &piece->last_patch);
    piece = piece->next;
  } while (piece != head);
  march_free_workspace();
  return 1;
}
