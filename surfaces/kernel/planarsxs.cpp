#include "surfaces/kernel/planarsxs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "surfaces/kernel/debug_draw.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_vector.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_shared.h"
#include "surfaces/kernel/planar_sections.h"
#include "surfaces/kernel/result_curves.h"

namespace {

constexpr double kBoundTol = 1e-5;
constexpr double kSamePointFactor = 0.001;
constexpr double kTangentScale = 10.0;
constexpr double kSlopeFloor = 1e-5;
constexpr double kStepFactor = 0.9;
constexpr double kChordFactor = 8.0;
constexpr double kStepCap = 0.2;
constexpr double kDegenerate = 1e-8;
constexpr double kNormalFloor = 0.001;
constexpr double kFlatLimit = 0.002;

MarchEngine& engine() { return march_engine(); }

const KernelSurface* surface() { return engine().sxs_surface_a; }

double parameter_distance2(const double* x, const double* y) {
  const MarchEngine& e = engine();
  double sum = 0.0;
  for (int i = 0; i < 2; ++i) {
    double d = std::fabs(x[i + 1] - y[i + 1]);
    if (e.march_var_flags && (e.march_var_flags[i] & kVarPeriodic)) {
      const int count = i == 0 ? surface()->n : surface()->m;
      if (d > 0.5 * count) d -= count;
    }
    sum += d * d;
  }
  return sum;
}

// Su and Sv at (u, v) with the patch window off.
void first_derivatives(const KernelSurface* s, double u, double v, double su[3], double sv[3]) {
  const int window = set_patch_window(0);
  double e[12];
  INQ_SURF(s, u, v, 1, e);
  set_patch_window(window);
  for (int k = 0; k < 3; ++k) {
    sv[k] = e[3 + k];
    su[k] = e[6 + k];
  }
}

void install() {
  MarchEngine& e = engine();
  e.march_eval_values = planarsxs_eval_values;
  e.march_eval_jacobian = planarsxs_eval_jacobian;
  e.march_eval_hessian = planarsxs_eval_hessian;
  e.march_prepare = planarsxs_prepare;
  e.march_finish = planarsxs_finish;
  e.march_report_error = planarsxs_report_error;
  e.march_same_point = planarsxs_same_point;
  e.march_fill_position = planarsxs_store_position;
  e.march_start_tangent = planarsxs_start_tangent;
  e.march_switch_border = planarsxs_switch_border;
  e.march_tolerance_set = march_tol_planar;
  e.march_user = nullptr;
}

// Unlinks and frees the points of the list for which drop holds.
TerminationPoint* remove_points(TerminationPoint* list, const std::vector<TerminationPoint*>& drop) {
  TerminationPoint** link = &list;
  while (*link) {
    TerminationPoint* p = *link;
    if (std::find(drop.begin(), drop.end(), p) != drop.end()) {
      *link = p->next;
      free_start_point(p);
    } else {
      link = &p->next;
    }
  }
  return list;
}

}  // namespace

PlanarSxsState& planarsxs_state() {
  static PlanarSxsState state;
  return state;
}

void planarsxs_eval_values(const double* x, double* f, void*) {
  double z[1];
  INQ_SURF_SCALAR(planarsxs_state().surface, x[1], x[2], 0, z);
  f[1] = z[0] - planarsxs_state().level;
}

void planarsxs_eval_jacobian(const double* x, double* f, double** j, void*) {
  double z[4];
  INQ_SURF_SCALAR(planarsxs_state().surface, x[1], x[2], 1, z);
  f[1] = z[0] - planarsxs_state().level;
  j[1][1] = z[2];
  j[1][2] = z[1];
}

void planarsxs_eval_hessian(const double* x, double* f, double** j, double*** h, void*) {
  double z[9];
  INQ_SURF_SCALAR(planarsxs_state().surface, x[1], x[2], 2, z);
  f[1] = z[0] - planarsxs_state().level;
  j[1][1] = z[3];
  j[1][2] = z[1];
  h[1][1][1] = z[6];
  h[1][1][2] = h[1][2][1] = z[4];
  h[1][2][2] = z[2];
}

void planarsxs_prepare(void*) {
  MarchEngine& e = engine();
  const KernelSurface* s = surface();
  e.march_bounds[0] = RefineBound{s->u_params[0], s->u_params[s->n], kBoundTol};
  e.march_bounds[1] = RefineBound{s->v_params[0], s->v_params[s->m], kBoundTol};
  e.march_var_flags[0] = kVarPatchBorders;
  e.march_var_flags[1] = kVarPatchBorders;
}

void planarsxs_finish(MarchCurve*, void*) {}

void planarsxs_report_error(int code, void*) {
  std::FILE* f = engine().march_trace_file ? engine().march_trace_file : stdout;
  std::fprintf(f, "PLANARSXS_ERROR %d\n", code);
  std::fflush(f);
  kernel_memory_error(code);
}

int planarsxs_same_point(const double* x, const double* y, void*) {
  return parameter_distance2(x, y) < kSamePointFactor * engine().m_peps;
}

int planarsxs_same_start_point(const double* x, const double* y) {
  return parameter_distance2(x, y) < 10 * kSamePointFactor * engine().m_peps;
}

void planarsxs_store_position(MarchPosition* position, const MarchPosition* previous, void*) {
  const int window = set_patch_window(0);
  double e[30];
  INQ_SURF(planarsxs_state().surface, position->x[1], position->x[2], 2, e);
  set_patch_window(window);
  // INQ_SURF order 2: S at 0, Sv 3, Svv 6, Su 9, Suv 12, Suu 18.
  double* d = position->solver;
  const int from[6] = {9, 3, 0, 18, 6, 12};
  for (int k = 0; k < 6; ++k)
    for (int c = 0; c < 3; ++c) d[3 * k + c] = e[from[k] + c];
  position->m_peps = engine().m_peps;
  if (previous && planarsxs_state().step_callback)
    planarsxs_state().step_callback(previous->solver + 6, position->solver + 6);
}

void planarsxs_start_tangent(TerminationPoint* start, void*) {
  double su[3], sv[3];
  first_derivatives(planarsxs_state().surface, start->x[1], start->x[2], su, sv);
  const double zu = su[2], zv = sv[2];
  double du, dv;
  if (std::fabs(zu) > kSlopeFloor) {
    const double d = -zv / zu;
    du = std::fabs(d) < kTangentScale ? kTangentScale * d : kTangentScale;
    dv = std::fabs(d) < kTangentScale ? kTangentScale : kTangentScale / d;
  } else if (std::fabs(zv) > kSlopeFloor) {
    const double d = -zu / zv;
    du = std::fabs(d) < kTangentScale ? kTangentScale : kTangentScale / d;
    dv = std::fabs(d) < kTangentScale ? kTangentScale * d : kTangentScale;
  } else {
    du = kTangentScale;
    dv = zu * zv < 0 ? kTangentScale : -kTangentScale;
  }
  start->tangent[1] = du;
  start->tangent[2] = dv;
}

void planarsxs_switch_border(int i, double value, int direction, void*) {
  KernelSurface* s = engine().sxs_surface_a;
  if (i == 0)
    march_update_span(0, value, direction, s->n, s->u_params, &s->window_u);
  else
    march_update_span(1, value, direction, s->m, s->v_params, &s->window_v);
}

void planarsxs_step_limit(const MarchPosition* last, const double* /*x*/, const double* t, const double* s,
                          double /*unclamped*/, double* step, void*) {
  const double* d = last->solver;
  const double* su = d;
  const double* sv = d + 3;
  const double* suu = d + 9;
  const double* svv = d + 12;
  const double* suv = d + 15;
  double c1[3], c2[3];
  for (int k = 0; k < 3; ++k) {
    c1[k] = t[1] * su[k] + t[2] * sv[k];
    c2[k] = t[1] * t[1] * suu[k] + 2 * t[1] * t[2] * suv[k] + t[2] * t[2] * svv[k] + s[1] * su[k] + s[2] * sv[k];
  }
  const double r = planarsxs_state().chord_tolerance;
  double cross[3];
  kvec3_cross(cross, c1, c2);
  const double c2sq = kvec3_dot(c2, c2);
  double limit;
  if (kvec3_dot(cross, cross) < kDegenerate) {
    limit = c2sq > kDegenerate ? kStepFactor * std::sqrt(kChordFactor * r / std::sqrt(c2sq)) : *step;
  } else {
    const double c12 = kvec3_dot(c1, c2);
    const double k = std::sqrt(c2sq - c12 * c12 / kvec3_dot(c1, c1));
    limit = kStepFactor * std::sqrt(kChordFactor * r / k);
  }
  *step = std::min(*step, std::min(limit, kStepCap));
}

void planarsxs_classify_start_point(KernelSurface* s, TerminationPoint* start) {
  double su[3], sv[3], n[3];
  first_derivatives(s, start->x[1], start->x[2], su, sv);
  kvec3_cross(n, su, sv);
  const double len = kvec3_length(n);
  if (len > kNormalFloor) {
    if (std::fabs(1 - n[2] / len) < kFlatLimit) start->sing_class = 2;
  } else {
    start->sing_class = 1;
  }
}

TerminationPoint* singular_start_points_last(TerminationPoint* list) {
  TerminationPoint* regular = nullptr;
  TerminationPoint** regular_end = &regular;
  TerminationPoint* singular = nullptr;
  TerminationPoint** singular_end = &singular;
  for (TerminationPoint* p = list; p;) {
    TerminationPoint* next = p->next;
    p->next = nullptr;
    TerminationPoint*** end = p->sing_class != 0 ? &singular_end : &regular_end;
    **end = p;
    *end = &p->next;
    p = next;
  }
  *regular_end = singular;
  return regular;
}

void planarsxs_draw_step(const double* previous, const double* point) {
  if (!previous) return;
  set_debug_draw_colour(3);
  debug_move_to(previous);
  debug_line_to(point);
}

void planarsxs_curve_done(MarchCurve*) {}

int planarsxs_run(SectionLevel* first, KernelSurface* s, PatchNet* net, double a, double b, double c,
                  PlanarStepCallback) {
  MarchEngine& e = engine();
  PlanarSxsState& state = planarsxs_state();
  const int window = get_patch_window();
  install();
  state.surface = s;
  state.chord_tolerance = std::max(a, b);
  state.step_callback = planarsxs_draw_step;
  e.sxs_surface_a = s;
  e.sxs_surface_b = nullptr;
  march_init(2);
  planarsxs_prepare(nullptr);
  e.march_step_hook = planarsxs_step_limit;
  for (SectionLevel* l = first; l; l = l->next) {
    std::vector<TerminationPoint*> omitted;
    for (TerminationPoint* p = l->starts; p; p = p->next)
      for (TerminationPoint* q = l->starts; q != p; q = q->next)
        if (planarsxs_same_start_point(q->x, p->x)) {
          omitted.push_back(p);
          break;
        }
    for (TerminationPoint* p = l->starts; p; p = p->next) planarsxs_classify_start_point(s, p);
    l->starts = remove_points(l->starts, omitted);
  }
  march_set_auto_peps(0);
  for (SectionLevel* l = first; l; l = l->next) {
    if (!l->starts) continue;
    state.level = l->level;
    l->starts = singular_start_points_last(l->starts);
    e.sxs_surface_a = s;
    while (l->starts) {
      TerminationPoint* head = l->starts;
      set_patch_window(0);
      march_tol_planar(b, c);
      planarsxs_start_tangent(head, nullptr);
      planarsxs_switch_border(0, head->x[1], 0, nullptr);
      planarsxs_switch_border(1, head->x[2], 0, nullptr);
      set_patch_window(1);
      MarchCurve* curve = nullptr;
      march_curve(0, head, head->next, &curve);
      set_patch_window(0);
      if (curve) {
        planarsxs_curve_done(curve);
        if (curve->count > 0) {
          march_border_positions(curve);
          add_level_curve(net, l, curve, l->level);
        }
        free_march_curve(curve);
      }
      // The first later start point that no march reached becomes the head.
      TerminationPoint* next = head->next;
      while (next && next->used) next = next->next;
      if (!next) break;
      TerminationPoint** link = &l->starts;
      while (*link != next) link = &(*link)->next;
      *link = next->next;
      next->next = l->starts;
      l->starts = next;
    }
    free_start_points(l->starts);
    l->starts = nullptr;
  }
  march_free_workspace();
  set_patch_window(0);
  return window;
}
