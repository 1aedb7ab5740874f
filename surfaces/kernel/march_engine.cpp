#include "surfaces/kernel/march_engine.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/march_internal.h"
#include "surfaces/kernel/numeric_arrays.h"

namespace {

constexpr int kStopFlags = 0x1d000000;  // termination, closed, global border, singular

std::size_t position_header() { return (sizeof(MarchPosition) + 15) & ~std::size_t{15}; }

void swap_tangents_negated(MarchPosition* p, int n) {
  for (int i = 1; i <= n; ++i) {
    const double out = p->tangent_out[i];
    p->tangent_out[i] = -p->tangent_in[i];
    p->tangent_in[i] = -out;
  }
}

bool periodic_equal(const MarchEngine& e, int i, double a, double b) {
  if (a == b) return true;
  if (!(e.march_var_flags[i - 1] & kVarPeriodic)) return false;
  const RefineBound& bd = e.march_bounds1[i];
  return (a == bd.low && b == bd.high) || (a == bd.high && b == bd.low);
}

void trace_termination(const TerminationPoint* tp, int n) {
  std::FILE* out = stdout;
  std::fprintf(out, "Termp (%p) : ", static_cast<const void*>(tp));
  for (int i = 1; i <= n; ++i) std::fprintf(out, "%14.10lf ", tp->x[i]);
  std::fprintf(out, " Go %d  Used %d  Sing %d\n", tp->go_on, tp->used, tp->sing_class);
}

// Puts a termination point's coordinates onto close bounds of patch variables.
void snap_termination(MarchEngine& e, TerminationPoint* tp) {
  const int n = e.march_dimension;
  for (int i = 1; i <= n; ++i) {
    if (!(e.march_var_flags[i - 1] & kVarPatchBorders)) continue;
    const RefineBound& b = e.march_bounds1[i];
    if (std::fabs(tp->x[i] - b.low) <= b.tol)
      tp->x[i] = b.low;
    else if (std::fabs(tp->x[i] - b.high) <= b.tol)
      tp->x[i] = b.high;
  }
  if (e.march_trace & 0x8) trace_termination(tp, n);
}

// The end point conditions of one march: their records and storage vectors,
// each in one block of the current chain (a kernel error frees them with
// it), and how many were handed out. The storage is zeroed; a record is made
// whole as it is handed out.
struct EndpointConditions {
  EndCondition* records = nullptr;
  double* storage = nullptr;
  std::size_t given = 0;

  EndpointConditions(std::size_t points, int n) {
    if (points > kKernelMaxBlock / sizeof(EndCondition)) kernel_memory_error(2);
    records = static_cast<EndCondition*>(kernel_alloc(points * sizeof(EndCondition)));
    storage = static_cast<double*>(kernel_calloc(points * (static_cast<std::size_t>(n) + 1), sizeof(double)));
  }
  EndpointConditions(const EndpointConditions&) = delete;
  EndpointConditions& operator=(const EndpointConditions&) = delete;
  void release() {
    kernel_free(storage);
    kernel_free(records);
  }
};

EndCondition* new_endpoint_condition(MarchEngine& e, TerminationPoint* tp, EndpointConditions* made) {
  const int n = e.march_dimension;
  const std::size_t k = made->given++;
  auto* c = new (made->records + k) EndCondition{};
  c->storage = made->storage + k * (static_cast<std::size_t>(n) + 1);
  c->kind = -kCondEndPoint;
  c->termination = tp;
  c->coords = tp->x;
  c->parameter = -HUGE_VAL;
  c->detect_tol = e.march_end_radius * e.march_end_radius;
  c->refine_tol = e.march_refine_floor;
  c->sv_tol = e.march_cond_tol;
  return c;
}

void init_border_condition(MarchEngine& e, EndCondition* c, int i, double side, double value) {
  double* storage = c->storage;
  *c = EndCondition{};
  c->storage = storage;
  c->kind = kCondBorder;
  c->variable = i + 1;
  c->side = side;
  c->value = value;
  c->flag_word = &e.march_var_flags[i];
  c->parameter = -HUGE_VAL;
  c->detect_tol = e.march_border_tol * e.march_border_tol;
  c->refine_tol = e.march_refine_floor;
  c->sv_tol = e.march_cond_tol;
}

// Appends (or merges) a position at the current point with flags a.
void append_position(MarchEngine& e, int a) {
  const int n = e.march_dimension;
  const double* x = e.current->x;
  const double* t = e.current->tangent_out;
  MarchPosition* last = e.last;
  bool merged = false;
  if (last && (e.near_start || !(a & kStopFlags)) && e.march_same_point &&
      e.march_same_point(last->x, x, e.march_user)) {
    bool equal = true, whole_differs = false;
    for (int i = 1; i <= n; ++i) {
      if (x[i] != last->x[i]) {
        equal = false;
        if (x[i] == std::floor(x[i])) whole_differs = true;
      }
    }
    if (equal) {
      merged = true;
    } else if (!(a & kPosBorderCrossed)) {
      march_copy(n, t, last->tangent_out);
      merged = true;
    } else if (e.near_start && !whole_differs) {
      merged = true;
    }
    if (merged) last->flags |= a;
  }
  if (!merged) {
    MarchPosition* p = march_position_at(x, t, a);
    if (e.march_fill_position) e.march_fill_position(p, last, e.march_user);
    ++e.count;
    ++e.direction_count;
    if (!e.backward) {
      if (last)
        last->next = p;
      else
        e.first = p;
    } else {
      p->next = e.first;
      e.first = p;
    }
    e.last = p;
    if (e.march_trace & 0x2) {
      std::fprintf(stdout, "APPEND NEWPOS %08x ", static_cast<unsigned>(a));
      march_print_point(x);
    }
  }
  double d2 = 0;
  for (int i = 1; i <= n; ++i) d2 += (x[i] - e.start->x[i]) * (x[i] - e.start->x[i]);
  if (d2 > e.march_end_radius * e.march_end_radius) e.near_start = 0;
}

// Step length at the current point (0 when below m_peps).
double step_length(MarchEngine& e) {
  const int n = e.march_dimension;
  const ChordRecord chord{e.chord[0], e.chord[1]};
  double len = 0;
  reg_stepzize(e.hessian, &chord, e.w, &len, e.predictor_ws);
  e.unclamped_step = len;
  const double* t = e.current->tangent_out;
  for (int i = 1; i <= n; ++i) {
    if (e.march_var_flags[i - 1] & kVarNotLength) continue;
    if (std::fabs(len * t[i]) > 0.8 * e.march_max_step) len = 0.8 * e.march_max_step / std::fabs(t[i]);
  }
  if (len < e.m_peps) len = 0;
  return len;
}

// Undoes the border switches of the step's record.
void undo_switches(MarchEngine& e) {
  const int n = e.march_dimension;
  for (int i = 0; i < n && i < 32; ++i) {
    const unsigned bits = static_cast<unsigned>(e.border_record >> (2 * i)) & 3u;
    if (!bits) continue;
    if (bits & 1) e.march_switch_border(i, e.lower_border[i].value, -1, e.march_user);
    if (bits & 2) e.march_switch_border(i, e.upper_border[i].value, +1, e.march_user);
    e.lower_border[i].value = e.march_border_low;
    e.upper_border[i].value = e.march_border_high;
  }
  e.border_record = 0;
}

void begin_direction(MarchEngine& e) {
  const int n = e.march_dimension;
  double* x = e.current->x;
  march_copy(n, e.start->x, x);
  for (int i = 0; i < n; ++i) {
    if (!(e.march_var_flags[i] & kVarPatchBorders) || !e.march_switch_border) continue;
    e.march_switch_border(i, x[i + 1], 0, e.march_user);
    e.lower_border[i].value = e.march_border_low;
    e.upper_border[i].value = e.march_border_high;
  }
  if (e.march_trace & 0x20) {
    std::fprintf(march_out(), "Marching %s from ", e.backward ? "back" : "forw");
    march_print_point(x);
  }
  march_eval_all(x);
  if (e.march_auto_peps) march_estimate_peps(nullptr);
}

// One direction; the step flags it ended with (kStepAbort: abort).
int march_direction(MarchEngine& e, int mode) {
  const int n = e.march_dimension;
  double* x = e.current->x;
  double* t = e.current->tangent_out;
  begin_direction(e);
  if (e.start->sing_class) {
    if (e.march_trace) std::fprintf(march_out(), "Startpoint is singular: %d\nMarching aborted\n", e.start->sing_class);
    return kStepAbort;
  }
  if (march_tangent(t) != 0) {
    if (e.march_trace) {
      std::fprintf(march_out(), "Unexpected singularity at startpoint ");
      march_print_point(x);
      std::fprintf(march_out(), "Marching aborted\n");
    }
    return kStepAbort;
  }
  if (!e.backward) {
    if (e.march_start_tangent) e.march_start_tangent(e.start, e.march_user);
    if (mode == -1 && e.start->tangent)
      for (int i = 1; i <= n; ++i) e.start->tangent[i] = -e.start->tangent[i];
  } else {
    e.direction_count = 0;
  }
  if (e.start->tangent) orient_tangent(n, e.start->tangent, t, 0.99);
  if (!e.backward) append_position(e, kPosTermination);

  march_copy(n, x, e.accepted);
  e.border_record = 0;
  e.step_flags = 0;
  e.near_start = 1;
  while (e.step_flags == 0) {
    if (e.march_auto_peps) march_estimate_peps(nullptr);
    double len = step_length(e);
    if (len <= 0) {
      if (e.march_trace) {
        std::fprintf(march_out(), "Steplen (%8.5lf) error\n", len);
        march_print_point(e.last->x);
      }
      ANAL_SING(e.last->x, e.located, e.work);
      if (e.march_trace) std::fprintf(march_out(), "Marching aborted\n");
      march_report(12);
      return kStepAbort;
    }
    if (e.march_step_hook) {
      e.march_step_hook(e.last, x, t, e.w, e.unclamped_step, &len, e.march_user);
      if (len == 0) {
        if (e.march_trace) std::fprintf(march_out(), "Marching aborted because of an external condition\n");
        return kStepAbort;
      }
    }
    int halvings = 0;
    int flags = 0;
    for (;;) {
      e.step = len;
      CorrectorOptions options;
      options.user = e.march_user;
      double residual = 0;
      const int r = solve_corrector(n, e.accepted, t, e.w, len, 0, e.march_eval_values, e.march_eval_jacobian,
                                    e.march_bounds1, e.march_refine_tol, e.march_sv_tol, &options, x, &residual,
                                    e.corrector_ws);
      if ((std::abs(r) & 8) || (std::abs(r) & 0x200)) {
        if (e.march_trace) std::fprintf(march_out(), "CORRECTOR FAILED (%d)\n", r);
        return kStepAbort;
      }
      e.border_record = 0;
      flags = check_step();
      if (e.border_record && e.march_corner_check && e.march_corner_check_step)
        e.march_corner_check_step(e.border_record, e.march_user);
      if (!(flags & kStepHalve)) break;
      if (++halvings > e.march_max_halvings) {
        if (e.march_trace) std::fprintf(march_out(), "TOO MANY HALVES (%d) \n", 12);
        return kStepAbort;
      }
      len /= 2;
      if (!(len > e.m_peps)) {
        if (e.march_trace) std::fprintf(march_out(), "STEPLEN (%10.7lf) TOO SMALL\n", len);
        return kStepAbort;
      }
      march_copy(n, e.last->x, x);
      march_copy(n, e.last->x, e.accepted);
      march_copy(n, e.last->tangent_out, t);
      undo_switches(e);
    }
    if (halvings > 1 && e.march_trace) std::fprintf(march_out(), "Stepsize has been halved %d times\n", halvings);

    int a = 0;
    if (flags & kStepClosed) a |= kPosClosed | kPosTermination;
    if (flags & kStepEndPoint) a |= kPosTermination;
    if (flags & kStepGlobal) a |= kPosGlobalBorder;
    if (flags & kStepSingular) a |= kPosSingular;
    if (flags & kStepBorder) {
      a |= kPosBorderCrossed;
      if (flags & kStepMarked) a |= kPosMarkedCrossing;
    }
    flags &= ~kStepMarked;
    append_position(e, a);
    if (!e.backward && e.near_start && e.direction_count > 50) {
      if (e.march_trace) std::fprintf(march_out(), "Marching aborted\n");
      return kStepAbort;
    }
    if (e.march_stop_test && e.march_stop_test(e.last, e.march_user)) return kStepAbort;
    const bool crossed = flags & kStepBorder;
    flags &= ~kStepBorder;
    e.step_flags = flags;
    if (flags) break;

    march_copy(n, e.accepted, x);
    if (crossed) {
      if (e.march_adjust_position) e.march_adjust_position(x, e.march_user);
      march_eval_all(x);
      unsigned char cls = 0;
      if (march_tangent(t) != 0) {
        cls = ANAL_SING(e.accepted, e.accepted, t);
        march_copy(n, e.accepted, x);
        if (cls) e.last->flags |= kPosSingular;
      }
      const int k = e.crossing_variable + 1;
      if (k >= 1 && k <= n) {
        const double product = e.last->tangent_out[k] * t[k];
        if (std::fabs(product) < e.march_sv_tol * e.march_sv_tol)
          orient_tangent(n, e.last->tangent_out, t, e.march_turn_tol);
        else if (product < 0)
          for (int i = 1; i <= n; ++i) t[i] = -t[i];
      }
      march_copy(n, t, e.last->tangent_out);
      if (cls == kSingTouchingCurve) {
        e.step_flags = kStepSingular;
      } else if (cls) {
        if (e.march_trace) std::fprintf(march_out(), "Marching aborted (singularity=%d)\n", cls);
        march_report(10);
        return kStepAbort;
      }
    }
  }
  return e.step_flags;
}

void release_positions(MarchPosition* p) {
  while (p) {
    MarchPosition* next = p->next;
    free_position_record(p);
    p = next;
  }
}

void print_position_list(const MarchEngine& e) {
  std::FILE* out = march_out();
  const int n = e.march_dimension;
  std::fprintf(out, "cursegm:\n");
  int index = 0;
  for (const MarchPosition* p = e.first; p; p = p->next, ++index) {
    if (out == stdout) {
      std::fprintf(out, "%2d:", index);
      for (int i = 1; i <= n; ++i) std::fprintf(out, "%12.7lf", p->x[i]);
      std::fprintf(out, "\n");
      continue;
    }
    std::fprintf(out, "%3d: %08x ", index, static_cast<unsigned>(p->flags));
    const int m = std::min(n, 4);
    for (int i = 1; i <= m; ++i) std::fprintf(out, "%9.6lf%c", p->x[i], i < m ? ',' : ' ');
    std::fprintf(out, "| ");
    for (int i = 1; i <= m; ++i) std::fprintf(out, "%8.4lf%c", p->tangent_out[i], i < m ? ',' : ' ');
    std::fprintf(out, "| ");
    for (int i = 1; i <= m; ++i) std::fprintf(out, "%8.4lf%c", p->tangent_in[i], i < m ? ',' : ' ');
    std::fprintf(out, "\n");
  }
}

}  // namespace

std::FILE* march_out() {
  std::FILE* f = march_engine().march_trace_file;
  return f ? f : stdout;
}

void march_eval_all(const double* x) {
  MarchEngine& e = march_engine();
  e.march_eval_hessian(x, e.f, e.jacobian, e.hessian, e.march_user);
}

int march_tangent(double* t) {
  MarchEngine& e = march_engine();
  double second = 0;
  e.singular = predictor_tangent(e.march_dimension, e.jacobian, e.march_sv_tol, t, &second, e.predictor_ws);
  return e.singular;
}

void march_report(int code) {
  MarchEngine& e = march_engine();
  if (e.march_report_error) e.march_report_error(code, e.march_user);
}

void march_print_point(const double* x) { march_print_vector(x); }

void march_curvature(double* w) {
  MarchEngine& e = march_engine();
  const int n = e.march_dimension;
  if (e.predictor_ws->state != 1) {
    for (int i = 1; i <= n; ++i) w[i] = 0;
    return;
  }
  const ChordRecord chord{e.chord[0], e.chord[1]};
  double step = 0;
  reg_stepzize(e.hessian, &chord, w, &step, e.predictor_ws);
}

MarchPosition* march_position_at(const double* x, const double* t, int flags) {
  const MarchEngine& e = march_engine();
  const int n = e.march_dimension;
  MarchPosition* p = march_new_position(n);
  march_copy(n, x, p->x);
  march_copy(n, t, p->tangent_out);
  march_copy(n, t, p->tangent_in);
  if (p->curvature_out) {
    march_curvature(p->curvature_out);
    march_copy(n, p->curvature_out, p->curvature_in);
  }
  p->flags = flags;
  p->m_peps = e.m_peps;
  return p;
}

void march_copy(int n, const double* src, double* dst) {
  for (int i = 1; i <= n; ++i) dst[i] = src[i];
}

void march_print_vector(const double* x) {
  std::FILE* out = march_out();
  const int n = march_engine().march_dimension;
  std::fprintf(out, "(");
  for (int i = 1; i <= n; ++i) std::fprintf(out, "%7le%1c", x[i], i < n ? ',' : ')');
  std::fprintf(out, "\n");
}

MarchPosition* march_new_position(int n) {
  const int arrays = march_engine().store_curvature ? 5 : 3;
  const std::size_t stride = static_cast<std::size_t>(n) + 1;
  auto* block = static_cast<unsigned char*>(
      kernel_calloc(position_header() + arrays * stride * sizeof(double), 1));
  auto* p = new (block) MarchPosition{};
  auto* data = reinterpret_cast<double*>(block + position_header());
  p->n = n;
  p->x = data;
  p->tangent_out = data + stride;
  p->tangent_in = data + 2 * stride;
  if (arrays == 5) {
    p->curvature_out = data + 3 * stride;
    p->curvature_in = data + 4 * stride;
  }
  return p;
}

int free_position_record(MarchPosition* position) {
  if (position) kernel_free(position);
  return 0;
}

void free_march_curve(MarchCurve* curve) {
  if (!curve) return;
  release_positions(curve->first);
  kernel_free(curve);
}

void copy_march_curve(const MarchCurve* curve, MarchCurve** out) {
  auto* copy = new (kernel_calloc(1, sizeof(MarchCurve))) MarchCurve(*curve);
  copy->first = copy->last = nullptr;
  copy->reserved = 0;
  MarchPosition* tail = nullptr;
  for (const MarchPosition* p = curve->first; p; p = p->next) {
    MarchPosition* q = march_new_position(4);
    const int m = std::min(p->n, 4);
    for (int i = 1; i <= m; ++i) {
      q->x[i] = p->x[i];
      q->tangent_out[i] = p->tangent_out[i];
      q->tangent_in[i] = p->tangent_in[i];
    }
    q->offset = p->offset;
    q->m_peps = p->m_peps;
    q->flags = p->flags;
    std::copy(p->solver, p->solver + 18, q->solver);
    if (tail)
      tail->next = q;
    else
      copy->first = q;
    tail = q;
  }
  copy->last = tail;
  *out = copy;
}

void march_push_condition(EndCondition* condition) {
  MarchEngine& e = march_engine();
  // A condition from elsewhere: the index no longer holds them all.
  if (e.endpoint_index && !e.endpoint_index->holds(condition)) e.endpoint_index = nullptr;
  end_condition_push(&e.conditions, condition);
}

int march_last_point(double* x) {
  MarchEngine& e = march_engine();
  if (!e.last) return -1;
  march_copy(e.march_dimension, e.last->x, x);
  return e.count - 1;
}

int march_result_info(int* variable, double* x) {
  MarchEngine& e = march_engine();
  if (!e.initialised) return 0;
  if (variable) *variable = e.ending_variable;
  if (x) march_copy(e.march_dimension, e.current->x, x);
  return e.step_flags;
}

int march_refine_point(const double* x, double* xout) {
  MarchEngine& e = march_engine();
  const int n = e.march_dimension;
  if (e.march_auto_peps) {
    e.march_eval_jacobian(x, e.f, e.jacobian, e.march_user);
    march_estimate_peps(nullptr);
  }
  RefineControl control;
  control.user = e.march_user;
  double residual = 0;
  return solve_refine(n, n - 1, x, e.march_eval_values, e.march_eval_jacobian, e.march_bounds1, e.march_refine_tol,
                      e.march_sv_tol, &control, xout, &residual, &e.refine_ws);
}

double march_estimate_peps(double* const* jacobian) {
  MarchEngine& e = march_engine();
  const int n = e.march_dimension;
  double* const* j = jacobian ? jacobian : e.jacobian;
  double a = 0;
  for (int r = 1; r < n; ++r)
    for (int i = 1; i <= n; ++i)
      if (!(e.march_var_flags[i - 1] & kVarNotLength)) a = std::max(a, std::fabs(j[r][i]));
  const double estimate = a > 1e-8 ? e.m_eps / a : a;
  const double ratio = estimate / e.march_requested_peps;
  if (ratio > 0.5 && ratio < 2) return e.m_peps;
  if (e.march_tolerance_set) e.march_tolerance_set(e.m_eps, estimate);
  for (int i = 0; i < n; ++i)
    if (!(e.march_var_flags[i] & kVarNotLength)) e.march_bounds[i].tol = 0.1 * e.m_peps;
  e.chord[0] = e.march_chord_tol;
  e.chord[1] = 0;
  for (EndCondition* c = e.conditions; c; c = c->next) {
    if (std::abs(c->kind) == kCondEndPoint) c->detect_tol = e.march_end_radius * e.march_end_radius;
    if (std::abs(c->kind) == kCondBorder) c->detect_tol = e.march_border_tol * e.march_border_tol;
  }
  if (e.endpoint_index)
    e.endpoint_index->t_max = std::max(e.endpoint_index->t_max, e.march_end_radius * e.march_end_radius);
  if (e.trace_peps) std::fprintf(stdout, "Estimated m_peps=%10.7lf\n", e.m_peps);
  return e.m_peps;
}

int march_curve(int mode, TerminationPoint* start, TerminationPoint* others, MarchCurve** out) {
  MarchEngine& e = march_engine();
  if (!e.initialised) {
    std::fprintf(march_out(), "Marching was not initialized !\n");
    march_report(1);
    return 16;
  }
  const int n = e.march_dimension;
  if (e.march_trace)
    std::fprintf(stdout, "Starting March (m_eps=%12.8lf, m_peps=%12.8lf\n", e.m_eps, e.m_peps);
  e.chord[0] = e.march_chord_tol;
  e.chord[1] = 0;
  e.start = start;
  e.first = e.last = e.forward_last = e.old_first = nullptr;
  e.count = 0;
  e.direction_count = 0;
  e.backward = 0;
  e.step_flags = 0;
  e.ending_variable = e.crossing_variable = -1;
  std::fill_n(e.march_var_flags, n, 0);
  if (e.march_prepare) e.march_prepare(e.march_user);
  snap_termination(e, start);
  for (TerminationPoint* tp = others; tp; tp = tp->next) snap_termination(e, tp);

  std::size_t points = 1;
  for (TerminationPoint* tp = others; tp; tp = tp->next) ++points;
  EndpointConditions made(points, n);
  e.conditions = nullptr;
  for (int i = 0; i < n; ++i) {
    init_border_condition(e, &e.lower_border[i], i, -1, e.march_bounds[i].low);
    init_border_condition(e, &e.upper_border[i], i, +1, e.march_bounds[i].high);
    march_push_condition(&e.lower_border[i]);
    march_push_condition(&e.upper_border[i]);
  }
  march_push_condition(new_endpoint_condition(e, start, &made));
  for (TerminationPoint* tp = others; tp; tp = tp->next) march_push_condition(new_endpoint_condition(e, tp, &made));
  // The index of the end points for the step checks, dropped however the
  // march ends.
  EndPointIndex index(made.records, made.given);
  for (int i = 0; i < n; ++i) {
    index.add_other(&e.lower_border[i]);
    index.add_other(&e.upper_border[i]);
  }
  struct IndexInUse {
    MarchEngine& e;
    ~IndexInUse() { e.endpoint_index = nullptr; }
  } in_use{e};
  if (n >= 2) e.endpoint_index = &index;

  int flags = march_direction(e, mode);
  if (flags != kStepAbort && mode == 0 && !(flags & kStepClosed)) {
    e.forward_last = e.last;
    e.old_first = e.first;
    e.backward = 1;
    e.last = e.first;
    swap_tangents_negated(e.first, n);
    if (start->tangent)
      for (int i = 1; i <= n; ++i) start->tangent[i] = -start->tangent[i];
    e.march_requested_peps = 1e10;
    e.step_flags = 0;
    flags = march_direction(e, mode);
  }
  if (flags == kStepAbort) {
    e.step_flags = kStepAbort;
    e.count = 0;
  }

  // Finish.
  e.conditions = nullptr;
  e.endpoint_index = nullptr;
  made.release();
  start->used = 1;
  auto* curve = new (kernel_calloc(1, sizeof(MarchCurve))) MarchCurve{};
  if (e.count < 2) {
    release_positions(e.first);
    e.first = e.last = nullptr;
    e.count = 0;
  } else {
    if (e.old_first) {
      for (MarchPosition* p = e.first; p; p = p->next) {
        swap_tangents_negated(p, n);
        if (p->curvature_out) std::swap(p->curvature_out, p->curvature_in);
        if (p == e.old_first) break;
      }
      e.last = e.forward_last;
    }
    curve->closed = (e.step_flags & kStepClosed) ? 1 : 0;
    bool differ = false;
    for (int i = 1; i <= n; ++i)
      if (!periodic_equal(e, i, e.first->x[i], e.last->x[i])) differ = true;
    if (curve->closed && differ) {
      MarchPosition* copy = march_new_position(n);
      const MarchPosition* f = e.first;
      march_copy(n, f->x, copy->x);
      march_copy(n, f->tangent_out, copy->tangent_out);
      march_copy(n, f->tangent_in, copy->tangent_in);
      if (copy->curvature_out && f->curvature_out) {
        march_copy(n, f->curvature_out, copy->curvature_out);
        march_copy(n, f->curvature_in, copy->curvature_in);
      }
      copy->flags = f->flags;
      copy->m_peps = f->m_peps;
      if (e.march_fill_position) e.march_fill_position(copy, e.last, e.march_user);
      e.last->next = copy;
      e.last = copy;
      ++e.count;
    } else if (!curve->closed && (e.step_flags & kStepSingular)) {
      bool near = true;
      for (int i = 1; i <= n; ++i)
        if (std::fabs(e.first->x[i] - e.last->x[i]) > e.m_peps) near = false;
      if (near) curve->closed = 1;
    }
  }
  curve->count = e.count;
  curve->first = e.first;
  curve->last = e.last;
  if (e.march_finish) e.march_finish(curve, e.march_user);
  if (e.march_trace & 0x9) {
    std::fprintf(stdout, "At the end of marching:\n");
    int index = 0;
    for (TerminationPoint* tp = start; tp; tp = tp == start ? others : tp->next, ++index)
      std::fprintf(stdout, "%2d: %4s %4s \n", index, tp->used ? "used" : "", tp->go_on ? "goon" : "");
  }
  *out = curve;
  if (e.count > 0) {
    if (e.trace_positions) print_position_list(e);
    if (e.march_trace & 0x80)
      std::fprintf(stdout, "Marching ended normally mcrv=%p pcno=%d\n", static_cast<void*>(curve), e.count);
    return e.step_flags;
  }
  if (e.march_trace) std::fprintf(stdout, "Null segment after marching\n");
  return -1;
}
