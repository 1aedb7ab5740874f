#include "surfaces/kernel/rolling_ball.h"

#include <cmath>
#include <cstdio>

#include "surfaces/kernel/blend_sections.h"
#include "surfaces/kernel/debug_draw.h"
#include "surfaces/kernel/driver_frame.h"
#include "surfaces/kernel/intersection.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_vector.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/planar_vector.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/kernel/section_chain_fit.h"
#include "surfaces/kernel/vrb_end_point.h"

namespace {

constexpr int kVars = 7;
constexpr double kMaxStep = 0.05;
constexpr double kStartTangent = 1e8;

RollingBallState& state() { return kernel_context().rolling_ball; }

// F, and J and H when asked (zeroed first).
void ball_system(const double* x, double* f, double** j, double*** h) {
  RollingBallState& st = state();
  const int order = h ? 3 : j ? 2 : 1;
  SurfaceJet jet[2];
  surface_jet(st.a, x[1], x[2], order, &jet[0]);
  surface_jet(st.b, x[3], x[4], order, &jet[1]);
  const double* c = x + 5;
  double d[2][3], rows[2][2], dj[2][2][2], dh[2][2][2][2];
  for (int k = 0; k < 2; ++k) {
    dvec3_sub(jet[k].at(0, 0), c, d[k]);
    surface_foot_rows(jet[k], d[k], rows[k], j ? dj[k] : nullptr, h ? dh[k] : nullptr);
    f[1 + 2 * k] = rows[k][0];
    f[2 + 2 * k] = rows[k][1];
    f[5 + k] = (kvec3_dot(d[k], d[k]) - st.r2) / 2;
  }
  if (!j) return;
  for (int r = 1; r <= 6; ++r)
    for (int q = 1; q <= kVars; ++q) j[r][q] = 0.0;
  for (int k = 0; k < 2; ++k) {
    const int row = 1 + 2 * k, var = 1 + 2 * k, radius_row = 5 + k;
    const double* su = jet[k].at(1, 0);
    const double* sv = jet[k].at(0, 1);
    for (int p = 0; p < 2; ++p)
      for (int q = 0; q < 2; ++q) j[row + p][var + q] = dj[k][p][q];
    j[radius_row][var] = rows[k][0];
    j[radius_row][var + 1] = rows[k][1];
    for (int m = 0; m < 3; ++m) {
      j[row][5 + m] = -su[m];
      j[row + 1][5 + m] = -sv[m];
      j[radius_row][5 + m] = -d[k][m];
    }
  }
  if (!h) return;
  for (int r = 1; r <= 6; ++r)
    for (int p = 1; p <= kVars; ++p)
      for (int q = 1; q <= kVars; ++q) h[r][p][q] = 0.0;
  for (int k = 0; k < 2; ++k) {
    const int row = 1 + 2 * k, var = 1 + 2 * k, radius_row = 5 + k;
    // Second derivatives of Su and Sv by u and v: uu, uv; uv, vv.
    const double* second[2][2] = {{jet[k].at(2, 0), jet[k].at(1, 1)}, {jet[k].at(1, 1), jet[k].at(0, 2)}};
    const double* first[2] = {jet[k].at(1, 0), jet[k].at(0, 1)};
    for (int i = 0; i < 2; ++i)
      for (int p = 0; p < 2; ++p) {
        for (int q = 0; q < 2; ++q) {
          h[row + i][var + p][var + q] = dh[k][i][p][q];
          h[radius_row][var + p][var + q] = dj[k][p][q];
        }
        for (int m = 0; m < 3; ++m) {
          h[row + i][var + p][5 + m] = h[row + i][5 + m][var + p] = -second[i][p][m];
          if (i == 0) h[radius_row][var + p][5 + m] = h[radius_row][5 + m][var + p] = -first[p][m];
        }
      }
    for (int m = 0; m < 3; ++m) h[radius_row][5 + m][5 + m] = 1.0;
  }
  trace_ball_step(&st.trace, c, jet[0].at(0, 0), jet[1].at(0, 0), st.after_march != 0);
}

void no_start_direction(TerminationPoint*, void*) {}

}  // namespace

void rb_residual(const double* x, double* f, void*) { ball_system(x, f, nullptr, nullptr); }

void rb_jacobian(const double* x, double* f, double** j, void*) { ball_system(x, f, j, nullptr); }

void rb_hessian(const double* x, double* f, double** j, double*** h, void*) { ball_system(x, f, j, h); }

void rb_init(void*) {
  MarchEngine& e = march_engine();
  const RollingBallState& st = state();
  for (int i = 0; i < 4; ++i) {
    const KernelSurface* s = i < 2 ? st.a : st.b;
    const int direction = i % 2;
    e.march_var_flags[i] = kVarPatchBorders | kVarPointTol | kVarMarkCrossing |
                           (surface_closed_in(s, direction) ? kVarPeriodic : 0);
    e.march_bounds[i] = surface_parameter_bound(s, direction, 0.1 * e.m_peps);
  }
  for (int i = 4; i < kVars; ++i) {
    e.march_var_flags[i] = kVarNotLength;
    e.march_bounds[i] = {-HUGE_VAL, HUGE_VAL, e.m_eps};
  }
  state().saved_window = set_patch_window(1);
}

void rb_finish(MarchCurve*, void*) { set_patch_window(state().saved_window); }

void rb_update_span(int variable, double value, int direction, void*) {
  two_surface_update_span(state().a, state().b, variable, value, direction);
}

void rb_output(MarchPosition* position, const MarchPosition*, void*) {
  two_surface_contacts(state().a, state().b, position);
}

void rb_error(int code, void*) {
  std::printf("RB_MARCH_ERROR. CODE: %d\n", code);
  kernel_memory_error(27);
}

void RB_MARCH(KernelSurface* a, KernelSurface* b, TerminationPoint* start, TerminationPoint* ends, double m_eps,
              double m_peps, MarchCurve** out) {
  RollingBallState& st = state();
  MarchSettingsScope settings;
  st.a = a;
  st.b = b;
  const double* x = start->x;
  window_surfaces_at(a, b, x);
  set_patch_window(0);
  double p[3];
  INQ_SURF(a, x[1], x[2], 0, p);
  st.r2 = dvec3_dist2(p, x + 5);

  march_init(kVars);
  march_set_auto_peps(0);
  MarchEngine& e = march_engine();
  e.march_max_step = kMaxStep;
  march_tol_standard(m_eps, m_peps);
  e.march_tolerance_set = march_tol_standard;
  e.march_finish = rb_finish;
  e.march_start_tangent = no_start_direction;
  e.march_same_point = march_same_point;
  e.march_eval_values = rb_residual;
  e.march_eval_jacobian = rb_jacobian;
  e.march_eval_hessian = rb_hessian;
  e.march_prepare = rb_init;
  e.march_report_error = rb_error;
  e.march_switch_border = rb_update_span;
  e.march_fill_position = rb_output;
  // The callbacks read the module state; the user data is the stop test's.
  e.march_stop_test = st.stop_test;
  e.march_user = st.stop_user;

  st.after_march = 0;
  st.trace.have_previous = 0;
  MarchCurve* curve = nullptr;
  const int code = march_curve(1, start, ends, &curve);
  st.after_march = 1;
  if (!curve) kernel_memory_error(1);
  label_march_result(curve, a, b, m_eps);
  *out = curve;
  if (code == kStepAbort || e.step_flags == kStepAbort) {
    std::printf("RB_MARCH aborted\n");
    kernel_memory_error(1);
  }
}

namespace {

// The start or end of the march at one end record of the intersection.
struct BallEnd {
  double x[kVars + 1] = {};
  double t[kVars + 1] = {};
  TerminationPoint point;
  BallEnd(const VrbEndRecord& r, const double* direction) {
    for (int i = 0; i < 7; ++i) x[i + 1] = r.v[i];
    for (int i = 0; i < 3; ++i) t[5 + i] = kStartTangent * direction[i];
    point.x = x;
    point.tangent = t;
  }
};

void notice(const RollingBallRun* run, const char* stage) {
  if (run->stage_done) run->stage_done(stage, run->user);
}

void rolling_ball_core(PatchNet* net_a, PatchNet* net_b, RollingBallRun* run) {
  KernelResultList list;
  intersection_core(net_a, net_b, 0.01, 1e-5, 0, &list);
  notice(run, "intersect");
  const KernelResultCurve* c = list.first;
  if (!c || c->fit[0].segments() < 1 || c->fit[1].segments() < 1) {
    std::printf("Rolling ball: no intersection curve\n");
    kernel_memory_error(1);
  }
  KernelSurface* a = nullptr;
  KernelSurface* b = nullptr;
  new_kernel_surface(net_a, &a);
  new_kernel_surface(net_b, &b);
  a->side = run->side_a;
  b->side = run->side_b;
  UvBezierChain chains[2] = {{c->fit[0].segments(), const_cast<double*>(c->fit[0].points.data())},
                             {c->fit[1].segments(), const_cast<double*>(c->fit[1].points.data())}};
  const double r = run->radius;
  const double tol = std::fmin(r / 1000, 0.001);
  VrbEndRecord first{}, last{}, unused{};
  double dir_first[3], dir_last[3];
  VRB_END_POINT(a, b, chains, tol, 0.0, r, r, &first, &unused, dir_first);
  VRB_END_POINT(a, b, chains, tol, chains[0].n, r, r, &last, &unused, dir_last);
  BallEnd start(first, dir_first), end(last, dir_last);
  // An aborted march's positions go with the driver's chain.
  MarchCurve* curve = nullptr;
  RB_MARCH(a, b, &start.point, &end.point, tol / 5, 1e-5 / 5, &curve);
  if (curve->count < 2) {
    std::printf("Rolling ball: empty march\n");
    kernel_memory_error(1);
  }
  for (const MarchPosition* p = curve->first; p; p = p->next) {
    RollingBallPoint q;
    dvec3_copy(p->x + 5, q.centre);
    dvec3_copy(p->solver, q.contact_a);
    dvec3_copy(p->solver + 3, q.contact_b);
    run->points.push_back(q);
  }
  run->value = curve->m_eps;
  notice(run, "march");
  // The fit traces further positions: the engine's workspace stays till then.
  int cells = 0;
  BlendSection* sections = nullptr;
  PatchCell* first_cell = nullptr;
  blend_sections_run(curve, curve->first, curve->last, &cells, &sections, nullptr, &first_cell, nullptr);
  march_free_workspace();
  PatchNet net;
  patch_cells_to_net(cells, first_cell, &net);
  run->cells = cells;
  run->net.assign(net.net, net.net + 3 * 4 * (3 * static_cast<std::size_t>(cells) + 1));
  kernel_free(net.net);
  free_patch_cells(first_cell);
  free_march_curve(curve);
  notice(run, "fit");
  free_kernel_surface(a);
  free_kernel_surface(b);
}

}  // namespace

int rolling_ball_driver(PatchNet* a, PatchNet* b, RollingBallRun* run) {
  run->points.clear();
  KernelDriverSetup setup;
  setup.error_line = "\n*** ERROR IN BLENDING: %d\n";
  setup.on_error = [run] {
    run->points.clear();
    run->value = 0.0;
    run->cells = 0;
    run->net.clear();
  };
  return run_kernel_driver(setup, [&] { rolling_ball_core(a, b, run); });
}
