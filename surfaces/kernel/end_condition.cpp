#include "surfaces/kernel/end_condition.h"

#include <algorithm>
#include <cmath>

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/numeric_arrays.h"

namespace {

// The equations with one variable held at a border value.
struct HeldSystem {
  int n;
  int held;
  double value;
  RefineFunction values;
  RefineJacobian jac;
  void* user;
  CheckmarchWorkspace* ws;
};

void expand(const HeldSystem* s, const double* y) {
  double* x = s->ws->x;
  for (int i = 1, k = 1; i <= s->n; ++i) x[i] = i == s->held ? s->value : y[k++];
}

void held_values(const double* y, double* f, void* user) {
  auto* s = static_cast<HeldSystem*>(user);
  expand(s, y);
  s->values(s->ws->x, f, s->user);
}

void held_jacobian(const double* y, double* f, double** j, void* user) {
  auto* s = static_cast<HeldSystem*>(user);
  expand(s, y);
  s->jac(s->ws->x, f, s->ws->j, s->user);
  for (int r = 1; r < s->n; ++r)
    for (int i = 1, k = 1; i <= s->n; ++i)
      if (i != s->held) j[r][k++] = s->ws->j[r][i];
}

double parameter_of(int n, const StepPoint* from, const StepPoint* to, const double* point, double l2) {
  if (l2 == 0) return 0;
  double d = 0;
  for (int i = 1; i <= n; ++i) d += (to->x[i] - from->x[i]) * (point[i] - from->x[i]);
  return d / std::sqrt(l2);
}

void insert_sorted(EndCondition** result, EndCondition* c) {
  EndCondition* prev = nullptr;
  EndCondition* at = *result;
  while (at && at->parameter < c->parameter) {
    prev = at;
    at = at->next;
  }
  c->previous = prev;
  c->next = at;
  if (at) at->previous = c;
  if (prev)
    prev->next = c;
  else
    *result = c;
}

// Locates a border condition; false when the refinement failed.
bool locate_border(int n, EndCondition* c, const StepPoint* from, const StepPoint* to, RefineFunction values,
                   RefineJacobian jac, const RefineBound* bounds, const CheckmarchOptions* options,
                   CheckmarchWorkspace* ws) {
  const int v = c->variable;
  const double d = to->x[v] - c->value;
  const double e = from->x[v] - c->value;
  const double p = std::fabs(d) + std::fabs(e);
  const double t = c->detect_tol;
  double wf = 0.5, wt = 0.5;
  if (p * p >= t) {
    if (e * e < t) {
      wf = 1;
      wt = 0;
    } else if (d * d < t) {
      wf = 0;
      wt = 1;
    } else {
      wf = std::fabs(d) / p;
      wt = std::fabs(e) / p;
    }
  }
  double* point = c->storage;
  if (n == 1) {
    point[1] = c->value;
    c->point = point;
    c->result = 0;
    c->residual = 0;
    return true;
  }
  for (int i = 1, k = 1; i <= n; ++i) {
    if (i == v) continue;
    ws->y[k] = wf * from->x[i] + wt * to->x[i];
    ws->bounds[k] = bounds ? bounds[i] : RefineBound{-HUGE_VAL, HUGE_VAL, HUGE_VAL};
    ++k;
  }
  HeldSystem system{n, v, c->value, values, jac, options ? options->user : nullptr, ws};
  RefineControl control;
  control.max_iterations = options ? options->max_iterations : 100;
  control.det_floor = 0.01;
  control.user = &system;
  double residual = 0;
  const int r = solve_refine(n - 1, n - 1, ws->y, held_values, held_jacobian, ws->bounds, c->refine_tol, c->sv_tol,
                             &control, ws->z, &residual, &ws->refine);
  if (std::abs(r) & 8) return false;
  for (int i = 1, k = 1; i <= n; ++i) point[i] = i == v ? c->value : ws->z[k++];
  c->point = point;
  c->result = r;
  c->residual = residual;
  return true;
}

}  // namespace

void end_condition_unlink(EndCondition** list, EndCondition* c) {
  if (c->previous)
    c->previous->next = c->next;
  else if (*list == c)
    *list = c->next;
  if (c->next) c->next->previous = c->previous;
  c->next = c->previous = nullptr;
  c->owner = nullptr;
}

void end_condition_push(EndCondition** list, EndCondition* c) {
  c->previous = nullptr;
  c->next = *list;
  c->owner = list;
  c->order = *list ? (*list)->order - 1 : 0;
  if (*list) (*list)->previous = c;
  *list = c;
}

int checkmarch(int n, int b, int c, int flag, CheckmarchWorkspace** ws) {
  auto release = [](CheckmarchWorkspace* w) {
    if (w->refine) refine_sol(w->b, w->c, 0, &w->refine);
    free_dmatrix(w->j, 1, w->n, 1, w->n);
    free_dvector(w->x, 1, w->n);
    free_dvector(w->z, 1, w->b);
    free_dvector(w->y, 1, w->b);
    if (w->bounds) RELMEM(&kernel_context().numeric_chain, w->bounds);
    RELMEM(&kernel_context().numeric_chain, w);
  };
  if (!flag) {
    if (*ws) release(*ws);
    *ws = nullptr;
    return 0;
  }
  const int vars = b < n ? 2 * n - 1 : b + n;
  const int eqs = c < vars ? vars : c;
  if (*ws) {
    if ((*ws)->n != n || (*ws)->b < vars || (*ws)->c < eqs) numerical_error("Incompatible dimensions in checkmarch");
    return n;
  }
  if (n < 1) numerical_error("Incompatible dimensions in checkmarch");
  auto* w = static_cast<CheckmarchWorkspace*>(numeric_record(sizeof(CheckmarchWorkspace)));
  try {
    w->n = n;
    w->b = vars;
    w->c = eqs;
    void* bounds = GIVMEM(&kernel_context().numeric_chain, (static_cast<std::size_t>(vars) + 1) * sizeof(RefineBound));
    if (!bounds) numerical_error("allocation failure in dvector()");
    w->bounds = static_cast<RefineBound*>(bounds);
    w->y = dvector(1, vars);
    w->z = dvector(1, vars);
    w->x = dvector(1, n);
    w->j = dmatrix(1, n, 1, n);
    refine_sol(vars, eqs, 1, &w->refine);
  } catch (...) {
    release(w);
    throw;
  }
  *ws = w;
  return n;
}

EndPointIndex::EndPointIndex(EndCondition* first, std::size_t count) : first_(first), count_(count) {
  by_first_.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    EndCondition& c = first[k];
    if (!std::isfinite(c.coords[1]) || !std::isfinite(c.coords[2])) usable_ = false;
    t_max = std::max(t_max, c.detect_tol);
    by_first_.emplace_back(c.coords[1], &c);
  }
  if (usable_)
    std::sort(by_first_.begin(), by_first_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
}

bool EndPointIndex::near(EndCondition* const* list, const double* x, double reach2,
                         std::vector<EndCondition*>* out) const {
  if (!usable_ || !std::isfinite(x[1]) || !std::isfinite(x[2]) || !std::isfinite(reach2)) return false;
  out->clear();
  // A wider range along coordinate 1 than the test asks for.
  const double r = 1.001 * std::sqrt(reach2) + 1e-300;
  auto it = std::lower_bound(by_first_.begin(), by_first_.end(), x[1] - r,
                             [](const auto& c, double v) { return c.first < v; });
  for (; it != by_first_.end() && it->first <= x[1] + r; ++it) {
    EndCondition* c = it->second;
    const double* p = c->coords;
    if (c->owner == list && (p[1] - x[1]) * (p[1] - x[1]) <= reach2 && (p[2] - x[2]) * (p[2] - x[2]) <= reach2)
      out->push_back(c);
  }
  std::sort(out->begin(), out->end(), [](const EndCondition* a, const EndCondition* b) { return a->order < b->order; });
  return true;
}

void EndPointIndex::add_other(EndCondition* c) { others_.push_back(c); }

bool EndPointIndex::holds(const EndCondition* c) const {
  return (c >= first_ && c < first_ + count_) || std::find(others_.begin(), others_.end(), c) != others_.end();
}

bool EndPointIndex::others(EndCondition* const* list, std::vector<EndCondition*>* out) const {
  out->clear();
  for (EndCondition* c : others_)
    if (c->owner == list) out->push_back(c);
  std::sort(out->begin(), out->end(), [](const EndCondition* a, const EndCondition* b) { return a->order < b->order; });
  return true;
}

EndCondition* checkmarch_body(int n, int /*b*/, int /*c*/, const StepPoint* from, const StepPoint* to,
                              EndCondition** list, RefineFunction values, RefineJacobian jac,
                              const RefineBound* bounds, const CheckmarchOptions* options, CheckmarchWorkspace* ws,
                              const EndPointIndex* index) {
  if (!ws || ws->n != n) numerical_error("Incompatible dimensions in checkmarch");
  double l2 = 0;
  for (int i = 1; i <= n; ++i) l2 += (to->x[i] - from->x[i]) * (to->x[i] - from->x[i]);
  EndCondition* result = nullptr;

  // With an index, its BORDER conditions in the list, in the list's order.
  std::vector<EndCondition*> borders;
  borders.reserve(16);
  const bool borders_indexed = index && index->others(list, &borders);
  std::size_t k_border = 0;
  for (EndCondition* c = borders_indexed ? (borders.empty() ? nullptr : borders[0]) : *list; c;) {
    EndCondition* next = borders_indexed ? (++k_border < borders.size() ? borders[k_border] : nullptr) : c->next;
    if (std::abs(c->kind) == kCondBorder) {
      const int v = c->variable;
      const double d = to->x[v] - c->value;
      const double e = from->x[v] - c->value;
      const double t = c->detect_tol;
      const bool met = d * d >= t && d * c->side >= 0 && (d * e < 0 || e * e < t);
      if (met && (c->kind < 0 || locate_border(n, c, from, to, values, jac, bounds, options, ws))) {
        if (c->kind < 0) {
          c->point = nullptr;
          c->parameter = 0;
        } else {
          c->parameter = parameter_of(n, from, to, c->point, l2);
        }
        end_condition_unlink(list, c);
        insert_sorted(&result, c);
      }
    }
    c = next;
  }

  // An ENDPNT condition is looked at further only with its first two
  // coordinate terms within the reach of its own detection tolerance, at most
  // the index's t_max: the index gives those of the list in its order.
  std::vector<EndCondition*> near;
  near.reserve(16);
  const bool indexed =
      index && n >= 2 && index->near(list, from->x, 1.000001 * (3 * index->t_max + 2 * l2), &near);
  std::size_t k_near = 0;
  for (EndCondition* c = indexed ? (near.empty() ? nullptr : near[0]) : *list; c;) {
    EndCondition* next = indexed ? (++k_near < near.size() ? near[k_near] : nullptr) : c->next;
    if (std::abs(c->kind) == kCondEndPoint) {
      const double* p = c->coords;
      const double t = c->detect_tol;
      // A point met lies within sqrt(t) of the segment reached out by
      // sqrt(t): e below t + (sqrt(l2) + sqrt(t))^2 <= 3 t + 2 l2, and so is
      // its first term.
      const double reach2 = 1.000001 * (3 * t + 2 * l2);
      const double e1 = (p[1] - from->x[1]) * (p[1] - from->x[1]);
      if (e1 > reach2) {
        c = next;
        continue;
      }
      double e = e1;
      for (int i = 2; i <= n; ++i) e += (p[i] - from->x[i]) * (p[i] - from->x[i]);
      if (e > reach2) {
        c = next;
        continue;
      }
      double d = 0;
      for (int i = 1; i <= n; ++i) d += (p[i] - from->x[i]) * (to->x[i] - from->x[i]);
      const double k = l2 > 0 ? d * d / l2 : 0.0;
      const double reach = std::sqrt(l2) + std::sqrt(t);
      const bool met = t > e - k && ((d <= 0 && t > k) || (d > 0 && reach * reach > k));
      if (met) {
        const EndCondition* same = nullptr;
        for (const EndCondition* f = result; f && !same; f = f->next) {
          if (!f->point) continue;
          double dist = 0;
          for (int i = 1; i <= n; ++i) dist += (f->point[i] - p[i]) * (f->point[i] - p[i]);
          if (dist < c->refine_tol) same = f;
        }
        if (same) {
          for (int i = 1; i <= n; ++i) c->storage[i] = same->point[i];
          c->point = c->storage;
          c->parameter = same->parameter;
          c->residual = same->residual;
        } else {
          c->point = nullptr;
          c->parameter = d < 0 ? -std::sqrt(k) : std::sqrt(k);
          c->residual = t;
        }
        if (l2 > c->refine_tol && c->parameter * c->parameter < c->refine_tol) {
          c->point = nullptr;
        } else {
          end_condition_unlink(list, c);
          insert_sorted(&result, c);
        }
      }
    }
    c = next;
  }
  return result;
}
