#include "surfaces/kernel/march_shared.h"

#include <cmath>
#include <cstdlib>

#include "surfaces/kernel/debug_draw.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_vector.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/newton_refine.h"

namespace {

constexpr double kStartTangent = 1e8;
constexpr double kCoincidence = 1e-5;

MarchClientState& state() { return kernel_context().march_client; }

void configure(int n, int pref, MarchSamePoint same) {
  MarchClientState& s = state();
  s.n = n;
  s.pref = pref;
  march_init(n);
  s.saved_mode = march_get_auto_peps();
  march_set_auto_peps(0);
  MarchEngine& e = march_engine();
  e.march_finish = march_leave_patch_window;
  e.march_start_tangent = march_start_direction;
  e.march_fill_position = march_output_none;
  e.march_same_point = same;
}

// Into [low, high] by whole periods; high itself stays.
double wrap_into(double a, double low, double high, double period) {
  if (a < low) {
    a = low + std::fmod(a - low, period);
    if (a < low) a += period;
  } else if (a > high) {
    a = low + std::fmod(a - low, period);
  }
  return a;
}

int same_point(const double* x, const double* y, int first_periodic) {
  const MarchEngine& e = march_engine();
  const int n = e.march_dimension;
  for (int i = 0; i < n; ++i) {
    const int flags = e.march_var_flags[i];
    double d;
    const RefineBound& b = e.march_bounds[i];
    const double period = b.high - b.low;
    if (i >= first_periodic && (flags & kVarPeriodic) && period > 0) {
      d = std::fabs(wrap_into(x[i + 1], b.low, b.high, period) - wrap_into(y[i + 1], b.low, b.high, period));
      d = std::fmin(d, period - d);
    } else {
      d = std::fabs(x[i + 1] - y[i + 1]);
    }
    const double tol = (flags & kVarPointTol) ? e.m_peps : e.m_eps;
    if (d > tol) return 0;
  }
  return 1;
}

// One of the first min(count, 4) variables is a whole number.
bool march_point_on_knot(const MarchPosition* p, int count) {
  const int k = count < 4 ? count : 4;
  for (int i = 1; i <= k; ++i)
    if (p->x[i] == std::trunc(p->x[i])) return true;
  return false;
}

bool march_points_coincide(const MarchPosition* a, const MarchPosition* b, int count) {
  double sum = 0.0;
  for (int i = 1; i <= count; ++i) sum += std::fabs(a->x[i] - b->x[i]);
  return sum <= kCoincidence;
}

void release_successor(MarchPosition* p) {
  MarchPosition* gone = p->next;
  p->next = gone->next;
  free_position_record(gone);
}

// Removes coincident positions strictly between p and q; the number removed.
int remove_duplicate_run(MarchPosition* p, MarchPosition* q, int count) {
  int length = 1;
  for (const MarchPosition* r = p; r != q; r = r->next) ++length;
  if (length < 3) return 0;
  int removed = 0;
  while (march_points_coincide(p, p->next, count)) {
    if (p->next == q) return removed;
    release_successor(p);
    ++removed;
  }
  MarchPosition* cur = p->next;
  while (cur != q && cur->next != q) {
    while (march_points_coincide(cur, cur->next, count)) {
      if (cur->next == q) return removed;
      release_successor(cur);
      ++removed;
    }
    if (cur->next == q) break;
    cur = cur->next;
  }
  if (length - removed > 2) {
    MarchPosition* before = p;
    while (before->next->next != q) before = before->next;
    if (march_points_coincide(before->next, q, count)) {
      release_successor(before);
      ++removed;
    }
  }
  return removed;
}

}  // namespace

void march_configure(int n, int pref) { configure(n, pref, march_same_point); }

void march_configure_open_first(int n, int pref) { configure(n, pref, march_same_point_open_first); }

void march_restore_mode() { march_set_auto_peps(state().saved_mode); }

void march_enter_patch_window() { state().saved_window = set_patch_window(1); }

void march_leave_patch_window(MarchCurve*, void*) { set_patch_window(state().saved_window); }

void march_start_direction(TerminationPoint* start, void*) {
  const MarchClientState& s = state();
  for (int i = 1; i <= s.n; ++i) start->tangent[i] = 0.0;
  start->tangent[s.pref + 1] = kStartTangent;
}

void march_output_none(MarchPosition*, const MarchPosition*, void*) {}

void surface_update_span(KernelSurface* s, int direction, int variable, double value, int step) {
  if (direction == 0)
    march_update_span(variable, value, step, s->n, s->u_params, &s->window_u);
  else
    march_update_span(variable, value, step, s->m, s->v_params, &s->window_v);
}

bool surface_closed_in(const KernelSurface* s, int direction) {
  return direction == 0 ? (s->closed == 1 || s->closed == 3) : (s->closed == 2 || s->closed == 3);
}

RefineBound surface_parameter_bound(const KernelSurface* s, int direction, double tol) {
  if (!surface_closed_in(s, direction)) return {-HUGE_VAL, HUGE_VAL, tol};
  const double* q = direction == 0 ? s->u_params : s->v_params;
  return {q[0], q[direction == 0 ? s->n : s->m], tol};
}

void surface_jet(const KernelSurface* s, double u, double v, int order, SurfaceJet* out) {
  out->order = order;
  INQ_SURF(s, u, v, order, out->d);
}

void surface_foot_rows(const SurfaceJet& s, const double* d, double* f, double (*j)[2], double (*h)[2][2]) {
  const double* su = s.at(1, 0);
  const double* sv = s.at(0, 1);
  f[0] = kvec3_dot(d, su);
  f[1] = kvec3_dot(d, sv);
  if (!j) return;
  const double* suu = s.at(2, 0);
  const double* suv = s.at(1, 1);
  const double* svv = s.at(0, 2);
  j[0][0] = kvec3_dot(su, su) + kvec3_dot(d, suu);
  j[0][1] = j[1][0] = kvec3_dot(su, sv) + kvec3_dot(d, suv);
  j[1][1] = kvec3_dot(sv, sv) + kvec3_dot(d, svv);
  if (!h) return;
  const double a = 3 * kvec3_dot(su, suu) + kvec3_dot(d, s.at(3, 0));
  const double b = 2 * kvec3_dot(su, suv) + kvec3_dot(sv, suu) + kvec3_dot(d, s.at(2, 1));
  const double c = 2 * kvec3_dot(sv, suv) + kvec3_dot(su, svv) + kvec3_dot(d, s.at(1, 2));
  const double e = 3 * kvec3_dot(sv, svv) + kvec3_dot(d, s.at(0, 3));
  h[0][0][0] = a;
  h[0][0][1] = h[0][1][0] = b;
  h[0][1][1] = c;
  h[1][0][0] = b;
  h[1][0][1] = h[1][1][0] = c;
  h[1][1][1] = e;
}

void march_update_span(int variable, double value, int direction, int count, const double* params,
                       int* current) {
  MarchEngine& e = march_engine();
  const bool periodic = (e.march_var_flags[variable] & kVarPeriodic) != 0;
  int c;
  if (direction == 0) {
    c = count - 1;
    for (int j = 1; j <= count; ++j)
      if (params[j] > value) {
        c = j - 1;
        break;
      }
    if (c >= count) c = count - 1;
  } else if (direction < 0) {
    c = *current - 1;
    if (c < 0) c = periodic ? count - 1 : 0;
  } else {
    c = *current + 1;
    if (c >= count) c = periodic ? 0 : count - 1;
  }
  *current = c;
  e.march_border_low = c == 0 ? e.march_bounds[variable].low : params[c];
  e.march_border_high = c == count - 1 ? e.march_bounds[variable].high : params[c + 1];
}

int march_same_point(const double* x, const double* y, void*) { return same_point(x, y, 0); }

int march_same_point_open_first(const double* x, const double* y, void*) { return same_point(x, y, 1); }

MarchCurve* march_remove_duplicates(MarchCurve* curve, int count) {
  if (!curve || !curve->first) return nullptr;
  int removed = 0;
  MarchPosition* p = curve->first;
  while (p != curve->last && p->next) {
    MarchPosition* q = p->next;
    while (q != curve->last && q->next && !march_point_on_knot(q, count)) q = q->next;
    removed += remove_duplicate_run(p, q, count);
    p = q;
  }
  curve->count -= removed;
  return curve;
}

int parameter_span(double p, int count) {
  const double f = std::floor(p);
  if (!(f > 0)) return 0;
  return f >= count ? count - 1 : static_cast<int>(f);
}

void window_surfaces_at(KernelSurface* a, KernelSurface* b, const double* x) {
  a->window_u = parameter_span(x[1], a->n);
  a->window_v = parameter_span(x[2], a->m);
  b->window_u = parameter_span(x[3], b->n);
  b->window_v = parameter_span(x[4], b->m);
}

void two_surface_update_span(KernelSurface* a, KernelSurface* b, int variable, double value, int direction) {
  if (variable < 0 || variable > 3) return;
  surface_update_span(variable < 2 ? a : b, variable % 2, variable, value, direction);
}

void two_surface_contacts(const KernelSurface* a, const KernelSurface* b, MarchPosition* position) {
  const int window = set_patch_window(0);
  INQ_SURF(a, position->x[1], position->x[2], 0, position->solver);
  INQ_SURF(b, position->x[3], position->x[4], 0, position->solver + 3);
  set_patch_window(window);
}

int surface_orientation_sign(const KernelSurface* s) { return s->side == 1 ? 1 : -1; }

void label_march_result(MarchCurve* curve, KernelSurface* a, KernelSurface* b, double value) {
  curve->solver_pointer[0] = a;
  curve->solver_pointer[1] = b;
  curve->solver_int[0] = surface_orientation_sign(a);
  curve->solver_int[1] = surface_orientation_sign(b);
  curve->m_eps = value;
}

MarchSettingsScope::MarchSettingsScope()
    : window_(get_patch_window()),
      auto_peps_(march_get_auto_peps()),
      max_step_(march_engine().march_max_step),
      curvature_(march_engine().store_curvature),
      step_factor_(march_engine().march_peps_factor) {}

MarchSettingsScope::~MarchSettingsScope() {
  set_patch_window(window_);
  march_set_auto_peps(auto_peps_);
  MarchEngine& e = march_engine();
  e.march_max_step = max_step_;
  march_store_curvature(curvature_);
  e.march_peps_factor = step_factor_;
}

double periodic_difference(double a, double b, double period) {
  const double d = a - b;
  const double plus = std::fabs(d + period), minus = std::fabs(d - period);
  if (std::fabs(d) < plus && std::fabs(d) < minus) return d;
  return plus < minus ? d + period : d - period;
}

void trace_march_step(const MarchPosition* previous, const MarchPosition* current) {
  if (!debug_draw_enabled()) return;
  const bool inserted = (current->flags & kPosInserted) != 0;
  if (previous && !inserted) {
    set_debug_draw_colour(3);
    debug_move_to(previous->solver);
    debug_line_to(current->solver);
    debug_move_to(previous->solver + 3);
    debug_line_to(current->solver + 3);
  }
  set_debug_draw_colour(inserted ? 6 : 5);
  debug_mark_point(current->solver);
  debug_mark_point(current->solver + 3);
}

void trace_ball_step(BallTrace* trace, const double* centre, const double* a, const double* b, bool mark) {
  static constexpr int kColours[3] = {24, 21, 26};
  const double* now[3] = {centre, a, b};
  for (int i = 0; i < 3; ++i) {
    set_debug_draw_colour(kColours[i]);
    if (mark) {
      debug_mark_point(now[i]);
    } else if (trace->have_previous) {
      debug_move_to(trace->previous[i]);
      debug_line_to(now[i]);
    }
  }
  if (mark) return;
  for (int i = 0; i < 3; ++i) dvec3_copy(now[i], trace->previous[i]);
  trace->have_previous = 1;
}

void set_trace_colours() {
  static constexpr int kStyles[4][4] = {{1, 21, 0, 22}, {1, 24, 0, 23}, {1, 22, 0, 26}, {1, 21, 0, 26}};
  MarchClientState& s = state();
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) s.trace_styles[i][k] = kStyles[i][k];
}

void bernstein3(double t, double* b) {
  const double r = 1 - t;
  b[0] = r * r * r;
  b[1] = 3 * t * r * r;
  b[2] = 3 * t * t * r;
  b[3] = t * t * t;
}

void bezier_cubic_point(const double* p0, const double* p1, const double* p2, const double* p3, const double* b,
                        double* out) {
  dvec3_lincomb4(b[0], p0, b[1], p1, b[2], p2, b[3], p3, out);
}

void trace_bezier_cubic(const double* p0, const double* p1, const double* p2, const double* p3, int style) {
  if (!debug_draw_enabled() || style < 0 || style > 3) return;
  const int* s = state().trace_styles[style];
  if (s[2] == 1) {
    set_debug_draw_colour(s[3]);
    debug_move_to(p0);
    debug_line_to(p1);
    debug_line_to(p2);
    debug_line_to(p3);
  }
  if (s[0] == 1) {
    set_debug_draw_colour(s[1]);
    debug_move_to(p0);
    for (int k = 1; k <= 10; ++k) {
      double b[4], q[3];
      bernstein3(k / 11.0, b);
      bezier_cubic_point(p0, p1, p2, p3, b, q);
      debug_line_to(q);
    }
    debug_line_to(p3);
  }
}
