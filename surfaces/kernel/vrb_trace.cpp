#include "surfaces/kernel/vrb_trace.h"

#include <cmath>
#include <cstdio>

#include "surfaces/kernel/corner_check.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_problem.h"
#include "surfaces/kernel/sxs.h"

namespace {

[[noreturn]] void trace_error(const char* message) {
  std::fputs(message, stdout);
  std::fflush(stdout);
  kernel_memory_error(1);
}

double side_sign(const KernelSurface* s) { return s->side == 1 ? 1.0 : -1.0; }

void project_pair(const double* t, const double* su, const double* sv, double* out) {
  double a = t[0] * su[0] + t[1] * su[1] + t[2] * su[2];
  double b = t[0] * sv[0] + t[1] * sv[1] + t[2] * sv[2];
  const double n = std::sqrt(a * a + b * b);
  const double scale = n > 0.001 ? 1.0 / n : 1.0;
  a *= scale;
  b *= scale;
  out[0] = std::fabs(a) < 0.01 ? 0.0 : a;
  out[1] = std::fabs(b) < 0.01 ? 0.0 : b;
}

}  // namespace

void rball_start_tangent(KernelSurface* a, KernelSurface* b, TerminationPoint* point, const double* tangent) {
  double p[3], su[3], sv[3];
  offset_surface_d1(a, point->x[1], point->x[2], p, su, sv);
  project_pair(tangent, su, sv, point->tangent + 1);
  offset_surface_d1(b, point->x[3], point->x[4], p, su, sv);
  project_pair(tangent, su, sv, point->tangent + 3);
}

void rball_start_tangent_hook(TerminationPoint*, void*) {}

void densify_trace(MarchCurve* curve, void (*insert)(MarchPosition* p, MarchCurve* c)) {
  while (curve->count < 10) {
    const int before = curve->count;
    for (MarchPosition* p = curve->first; p && p->next;) {
      MarchPosition* successor = p->next;
      insert(p, curve);
      // Past the inserted position (none: its successor as it was).
      p = p->next != successor ? p->next->next : successor;
    }
    int count = 0;
    for (const MarchPosition* p = curve->first; p; p = p->next) ++count;
    curve->count = count;
    if (count == before) break;
  }
}

int VRBRB_MARCH2(KernelSurface* a, KernelSurface* b, const double* start_block, const double* end_block,
                 const double* start_tangent, const double* end_tangent, double tolerance, double m_eps,
                 double radius, MarchCurve** out) {
  double start_x[5] = {0, start_block[0], start_block[1], start_block[2], start_block[3]};
  double end_x[5] = {0, end_block[0], end_block[1], end_block[2], end_block[3]};
  double start_t[5] = {};
  double end_t[5] = {};
  TerminationPoint start{}, end{};
  start.x = start_x;
  start.tangent = start_t;
  end.x = end_x;
  end.tangent = end_t;
  double gap = 0.0;
  for (int i = 0; i < 4; ++i) gap = std::fmax(gap, std::fabs(start_block[i] - end_block[i]));
  const bool with_end = gap >= 1e-5;

  MarchEngine& e = march_engine();
  e.sxs_blend_mode = 1;
  e.sxs_blend_radius = radius;
  march_init(4);
  a->offset = side_sign(a) * radius;
  b->offset = side_sign(b) * radius;
  march_tol_blend(tolerance, m_eps);
  march_set_auto_peps(1);
  e.march_tolerance_set = march_tol_blend;
  e.march_prepare = sxs_prepare;
  e.march_finish = sxs_finish;
  e.march_report_error = sxs_report_error;
  e.march_start_tangent = rball_start_tangent_hook;
  e.march_switch_border = sxs_switch_border;
  e.march_same_point = sxs_same_point;
  e.march_fill_position = sxs_store_position;
  e.march_eval_hessian = sxs_eval_hessian;
  e.march_eval_jacobian = sxs_eval_jacobian;
  e.march_eval_values = sxs_eval_values;
  e.march_user = nullptr;
  e.march_corner_check_step = march_corner_check_step;
  march_enable_corner_check();
  set_patch_window(0);
  e.sxs_released_surface = nullptr;
  e.sxs_surface_a = a;
  e.sxs_surface_b = b;
  rball_start_tangent(a, b, &start, start_tangent);
  rball_start_tangent(a, b, &end, end_tangent);
  set_patch_window(1);
  MarchCurve* trace = nullptr;
  march_curve(1, &start, with_end ? &end : nullptr, &trace);
  if (!trace || trace->count == 0) trace_error("--  RBALL March error !\n");
  trace->m_eps = tolerance;
  trace->solver_pointer[0] = a;
  trace->solver_pointer[1] = b;
  if (trace->count == 2) trace_error("--  RBALL March error, startpoint coincidence !\n");
  densify_trace(trace, InPos);
  march_free_workspace();
  trace->solver_pointer[0] = a;
  trace->solver_pointer[1] = b;
  *out = trace;
  return 0;
}
