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
  MarchPosition* position = march_new_position(n);
  march_copy(n, x, position->x);
  march_copy(n, t, position->tangent_out);
  march_copy(n, t, position->tangent_in);
  if (position->curvature_out) {
    march_curvature(position->curvature_out);
    march_copy(n, position->curvature_out, position->curvature_in);
  }
  position->flags = kPosInserted;
  position->m_peps = e.m_peps;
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
