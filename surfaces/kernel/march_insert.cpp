#include <algorithm>
#include <cmath>

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_internal.h"

namespace {

[[noreturn]] void inpos_failed(const char* text) {
  std::fprintf(march_out(), "%s", text);
  march_report(15);
  kernel_memory_error(15);
}

// The equations plus (x - m).d = 0.
struct Hyperplane {
  int n;
  const double* mid;
  const double* direction;
  MarchEngine* engine;
};

double plane_value(const Hyperplane* h, const double* x) {
  double s = 0;
  for (int i = 1; i <= h->n; ++i) s += (x[i] - h->mid[i]) * h->direction[i];
  return s;
}

void plane_values(const double* x, double* f, void* user) {
  auto* h = static_cast<Hyperplane*>(user);
  h->engine->march_eval_values(x, f, h->engine->march_user);
  f[h->n] = plane_value(h, x);
}

void plane_jacobian(const double* x, double* f, double** j, void* user) {
  auto* h = static_cast<Hyperplane*>(user);
  h->engine->march_eval_jacobian(x, f, j, h->engine->march_user);
  f[h->n] = plane_value(h, x);
  for (int i = 1; i <= h->n; ++i) j[h->n][i] = h->direction[i];
}

void print_labelled(const char* label, const double* x) {
  std::fprintf(march_out(), "%s", label);
  march_print_vector(x);
}

}  // namespace

void InPos(MarchPosition* p, MarchCurve* c) {
  if (!p) inpos_failed("InPos failed (pos==NULL)!\n");
  MarchPosition* q = p->next;
  if (!q) inpos_failed("InPos failed (next==NULL)!\n");
  MarchEngine& e = march_engine();
  if (!e.initialised) {
    std::fprintf(march_out(), "Marching was not initialized !\n");
    inpos_failed("InPos failed (pos==NULL)!\n");
  }
  const int n = e.march_dimension;
  march_tol_inpos(c->m_eps, p->m_peps);
  double* mid = e.insert_mid;
  double* d = e.insert_direction;
  double* x = e.secondary;
  double* t = e.work;
  for (int i = 1; i <= n; ++i) {
    mid[i] = (p->x[i] + q->x[i]) / 2;
    d[i] = q->x[i] - p->x[i];
    const RefineBound& b = e.march_bounds1[i];
    const double period = b.high - b.low;
    if ((e.march_var_flags[i - 1] & kVarPeriodic) && std::fabs(d[i]) > period - std::fabs(d[i])) {
      mid[i] += period / 2;
      if (mid[i] > b.high) mid[i] -= period;
      d[i] = d[i] > 0 ? d[i] - period : d[i] + period;
    }
    e.var_marks[i - 1] = std::fabs(d[i]) < e.m_peps ? 1 : 0;
    if ((e.march_var_flags[i - 1] & kVarPatchBorders) && e.march_switch_border)
      e.march_switch_border(i - 1, mid[i], 0, e.march_user);
  }
  if (e.march_auto_peps) {
    e.march_eval_jacobian(mid, e.f, e.jacobian, e.march_user);
    march_estimate_peps(nullptr);
  }
  int result = 0;
  double residual = 0;
  if (e.march_inpos_method == 1) {
    double length = 0;
    for (int i = 1; i <= n; ++i) length += d[i] * d[i];
    length = std::sqrt(length);
    if (length < e.machine_eps) inpos_failed("InPos failed (small distance)!\n");
    for (int i = 1; i <= n; ++i) d[i] /= length;
    if (e.trace_inpos) {
      double cp = 0, cq = 0;
      for (int i = 1; i <= n; ++i) {
        cp += p->tangent_out[i] * d[i];
        cq += q->tangent_out[i] * d[i];
      }
      std::fprintf(march_out(), "Cos prev-mid=%8.5lf,  mid-next=%8.5lf\n", cp, cq);
    }
    Hyperplane plane{n, mid, d, &e};
    RefineControl control;
    control.user = &plane;
    result = solve_refine(n, n, mid, plane_values, plane_jacobian, e.march_bounds1, e.march_refine_tol, e.march_sv_tol,
                          &control, x, &residual, &e.refine_ws);
    if (result >= 0) {
      for (int i = 1; i <= n; ++i) {
        if ((e.march_var_flags[i - 1] & kVarPatchBorders) && e.var_marks[i - 1]) {
          x[i] = mid[i];
          if (e.march_trace) std::fprintf(stdout, "*** InPos csalas  ");
        }
      }
    }
  } else {
    DistminOptions options;
    options.user = e.march_user;
    result = solve_distmin(n, n - 1, mid, e.march_eval_values, e.march_eval_jacobian, e.march_bounds1,
                           e.march_refine_tol, &options, x, &residual, e.distmin_ws);
  }
  if (result < 0) inpos_failed("InPos failed (distmin/refine_sol error)!\n");
  march_eval_all(x);
  if (march_tangent(t) != 0) inpos_failed("InPos failed (predictor error)!\n");
  if (orient_tangent(n, p->tangent_out, t, e.march_turn_tol) == 0) {
    std::fprintf(march_out(), "InPos failed (tangturn error)!\n");
    print_labelled("  prev: ", p->x);
    print_labelled("   new: ", x);
    print_labelled("  next: ", q->x);
    print_labelled("\nprevder:", p->tangent_out);
    print_labelled("   der: ", t);
    march_report(15);
    kernel_memory_error(15);
  }
  MarchPosition* position = march_position_at(x, t, kPosInserted);
  if (e.march_fill_position) e.march_fill_position(position, p, e.march_user);
  position->next = q;
  p->next = position;
  ++c->count;
  e.last = position;
  if (e.trace_inpos) {
    print_labelled("  prev: ", p->x);
    print_labelled("   new: ", x);
    print_labelled("  next: ", q->x);
  }
}

namespace {

// The patch border strictly between a and b in patch variable i (0-based),
// taken from the window of their middle; false when they share a window.
bool border_between(MarchEngine& e, int i, double a, double b, double* border) {
  e.march_switch_border(i, (a + b) / 2, 0, e.march_user);
  const double low = e.march_border_low, high = e.march_border_high;
  const double lo = std::min(a, b), hi = std::max(a, b);
  if (hi > high && lo < high) {
    *border = high;
    return true;
  }
  if (lo < low && hi > low) {
    *border = low;
    return true;
  }
  return false;
}

// Inserts after p a position on the curve with variable v (1-based) at border.
void insert_on_border(MarchEngine& e, MarchPosition* p, MarchCurve* c, int v, double border) {
  const int n = e.march_dimension;
  MarchPosition* q = p->next;
  double* mid = e.insert_mid;
  double* d = e.insert_direction;
  double* x = e.secondary;
  double* t = e.work;
  const double f = (border - p->x[v]) / (q->x[v] - p->x[v]);
  for (int i = 1; i <= n; ++i) {
    mid[i] = p->x[i] + f * (q->x[i] - p->x[i]);
    d[i] = i == v ? 1.0 : 0.0;
  }
  mid[v] = border;
  for (int i = 1; i <= n; ++i)
    if ((e.march_var_flags[i - 1] & kVarPatchBorders) && e.march_switch_border)
      e.march_switch_border(i - 1, mid[i], 0, e.march_user);
  Hyperplane plane{n, mid, d, &e};
  RefineControl control;
  control.user = &plane;
  double residual = 0;
  if (solve_refine(n, n, mid, plane_values, plane_jacobian, e.march_bounds1, e.march_refine_tol, e.march_sv_tol,
                   &control, x, &residual, &e.refine_ws) < 0)
    inpos_failed("InPos failed (distmin/refine_sol error)!\n");
  x[v] = border;
  march_eval_all(x);
  if (march_tangent(t) != 0 || orient_tangent(n, p->tangent_out, t, e.march_turn_tol) == 0) {
    // Next to a singular point: the chord's direction.
    double len = 0;
    for (int i = 1; i <= n; ++i) len += (q->x[i] - p->x[i]) * (q->x[i] - p->x[i]);
    len = std::sqrt(len);
    for (int i = 1; i <= n; ++i) t[i] = (q->x[i] - p->x[i]) / len;
  }
  MarchPosition* position = march_position_at(x, t, kPosInserted | kPosBorderCrossed);
  if (e.march_fill_position) e.march_fill_position(position, p, e.march_user);
  position->next = q;
  p->next = position;
  if (c->last == p) c->last = position;
  ++c->count;
}

}  // namespace

void march_border_positions(MarchCurve* c) {
  MarchEngine& e = march_engine();
  if (!e.initialised || !e.march_switch_border || !c) return;
  const int n = e.march_dimension;
  int guard = 0;
  for (MarchPosition* p = c->first; p && p->next;) {
    MarchPosition* q = p->next;
    bool inserted = false;
    for (int v = 1; v <= n && !inserted; ++v) {
      if (!(e.march_var_flags[v - 1] & kVarPatchBorders)) continue;
      const RefineBound& b = e.march_bounds1[v];
      const double step = std::fabs(q->x[v] - p->x[v]);
      if ((e.march_var_flags[v - 1] & kVarPeriodic) && step > (b.high - b.low) - step) continue;
      double border = 0;
      if (border_between(e, v - 1, p->x[v], q->x[v], &border)) {
        insert_on_border(e, p, c, v, border);
        inserted = true;
      }
    }
    // After an insertion the pair (p, new position) is checked again.
    if (!inserted || ++guard > 2 * n) {
      p = q;
      guard = 0;
    }
  }
}
