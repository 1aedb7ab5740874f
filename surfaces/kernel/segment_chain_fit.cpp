#include "surfaces/kernel/segment_chain_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "surfaces/kernel/general_curve.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_problem.h"

namespace {

SegmentFitState& state() { return kernel_context().segment_fit; }

double dot(const double* a, const double* b, int dim) {
  double s = 0;
  for (int c = 0; c < dim; ++c) s += a[c] * b[c];
  return s;
}

double* cell_buffer(int dim) { return static_cast<double*>(kernel_calloc(4 * dim, sizeof(double))); }

FitPoint* step_on(FitPoint* p, int steps) {
  for (int i = 0; i < steps && p->next; ++i) p = p->next;
  return p;
}

// The run a..b with its end products, parameters and point products.
struct RunData {
  std::vector<FitPoint*> points;
  std::vector<double> param, qt0, qt1;
  std::vector<std::array<double, 4>> basis;
  FitRun run{};
};

void setup_run(FitPoint* a, FitPoint* b, int dim, RunData& r) {
  for (FitPoint* p = a;; p = p->next) {
    r.points.push_back(p);
    if (p == b) break;
  }
  const int k = static_cast<int>(r.points.size());
  r.param.assign(k, 0.0);
  r.qt0.resize(k);
  r.qt1.resize(k);
  r.basis.assign(k, {});
  const double* t0 = a->tangent;
  const double* t1 = b->tangent;
  for (int i = 0; i < k; ++i) {
    const double* q = r.points[i]->point;
    if (i > 0) {
      double d2 = 0;
      for (int c = 0; c < dim; ++c) {
        const double d = q[c] - r.points[i - 1]->point[c];
        d2 += d * d;
      }
      r.param[i] = r.param[i - 1] + std::sqrt(d2);
    }
    r.qt0[i] = dot(q, t0, dim);
    r.qt1[i] = dot(q, t1, dim);
  }
  const double total = r.param[k - 1];
  for (double& t : r.param) t = total > 0 ? t / total : 0.0;
  FitRun& run = r.run;
  run.t0t1 = dot(t0, t1, dim);
  run.p0t0 = dot(a->point, t0, dim);
  run.p0t1 = dot(a->point, t1, dim);
  run.p1t0 = dot(b->point, t0, dim);
  run.p1t1 = dot(b->point, t1, dim);
  run.param = r.param.data();
  run.qt0 = r.qt0.data();
  run.qt1 = r.qt1.data();
  run.basis = reinterpret_cast<double(*)[4]>(r.basis.data());
  run.k = k;
}

// h00 P0 + h01 P1 + h10 alpha T0 + h11 beta T1 - Q.
void deviation(const double* h, const FitPoint* a, const FitPoint* b, double alpha, double beta,
               const double* q, int dim, double* e) {
  for (int c = 0; c < dim; ++c)
    e[c] = h[0] * a->point[c] + h[1] * b->point[c] + h[2] * alpha * a->tangent[c] +
           h[3] * beta * b->tangent[c] - q[c];
}

[[noreturn]] void least_square_failed(double det) {
  std::fprintf(stderr, "least_square_fit error: denominator is: %lf\n", det);
  kernel_memory_error(4);
}

// The hooks of a march result: InPos traces the inserted position.
double march_tolerance(void* user) { return static_cast<MarchCurve*>(user)->m_eps; }
void march_insert(FitPoint* point, void* user) {
  InPos(static_cast<MarchPosition*>(point->source), static_cast<MarchCurve*>(user));
}
void* march_source(void* source, void*) { return static_cast<MarchPosition*>(source)->next; }

int sxs_dim(void*) { return 3; }
void sxs_fill(FitPoint* point, void*) {
  const auto* p = static_cast<const MarchPosition*>(point->source);
  for (int c = 0; c < 3; ++c) {
    point->point[c] = p->solver[6 + c];
    point->tangent[c] = p->solver[15 + c];
  }
}

}  // namespace

void set_fit_hooks(const FitHooks& hooks) { state().hooks = hooks; }

void fit_install_sxs_hooks() {
  FitHooks& h = state().hooks;
  h.dim = sxs_dim;
  h.fill = sxs_fill;
}

FitPoint* new_fit_point(FitPoint* after, int dim, void* source) {
  auto* p = static_cast<FitPoint*>(kernel_calloc(1, sizeof(FitPoint)));
  p->point = static_cast<double*>(kernel_calloc(dim, sizeof(double)));
  p->tangent = static_cast<double*>(kernel_calloc(dim, sizeof(double)));
  p->dim = dim;
  p->source = source;
  if (after) {
    p->next = after->next;
    after->next = p;
  }
  return p;
}

void free_fit_points(FitPoint* first) {
  while (first) {
    FitPoint* next = first->next;
    kernel_free(first->point);
    kernel_free(first->tangent);
    kernel_free(first);
    first = next;
  }
}

void free_seg_cells(SegCell* cells) {
  while (cells) {
    SegCell* next = cells->next;
    kernel_free(cells->ctrl);
    kernel_free(cells);
    cells = next;
  }
}

void insert_fit_point(FitPoint* p) {
  SegmentFitState& s = state();
  // A gap that never fits (a jump in the chain) would take points for ever.
  if (p->inserts >= kFitMaxInserts) {
    std::fprintf(stderr, "fit_segment_chain error: too many insertions\n");
    kernel_memory_error(1);
  }
  ++p->inserts;
  s.hooks.insert(p, s.hooks.user);
  FitPoint* n = new_fit_point(p, s.dim, s.hooks.source(p->source, s.hooks.user));
  n->inserts = p->inserts;
  s.hooks.fill(n, s.hooks.user);
}

void append_seg_cell(double** cell_buffer_link) {
  SegmentFitState& s = state();
  auto* cell = static_cast<SegCell*>(kernel_calloc(1, sizeof(SegCell)));
  cell->ctrl = *cell_buffer_link;
  *cell_buffer_link = cell_buffer(s.dim);
  if (s.tail)
    s.tail->next = cell;
  else
    s.head = cell;
  s.tail = cell;
}

void least_square_fit(FitRun* run, double* alpha, double* beta) {
  double a = 0, c = 0, s1011 = 0, s0010 = 0, s0110 = 0, s0011 = 0, s0111 = 0, q0 = 0, q1 = 0;
  for (int i = 0; i < run->k; ++i) {
    const double t = run->param[i];
    double* h = run->basis[i];
    h[1] = t * t * (3 - 2 * t);
    h[0] = 1 - h[1];
    h[2] = t * (1 - t) * (1 - t);
    h[3] = t * t * (t - 1);
    a += h[2] * h[2];
    c += h[3] * h[3];
    s1011 += h[2] * h[3];
    s0010 += h[0] * h[2];
    s0110 += h[1] * h[2];
    s0011 += h[0] * h[3];
    s0111 += h[1] * h[3];
    q0 += run->qt0[i] * h[2];
    q1 += run->qt1[i] * h[3];
  }
  const double b = run->t0t1 * s1011;
  const double det = a * c - b * b;
  const double r1 = q0 - (run->p0t0 * s0010 + run->p1t0 * s0110);
  const double r2 = q1 - (run->p0t1 * s0011 + run->p1t1 * s0111);
  if (det <= 0) least_square_failed(det);
  const double na = c * r1 - b * r2, nb = a * r2 - b * r1;
  if (1e-10 * std::fabs(na) > det || 1e-10 * std::fabs(nb) > det) least_square_failed(det);
  *alpha = na / det;
  *beta = nb / det;
}

int try_segment_fit(FitPoint* a, FitPoint* b, double* cell) {
  const int dim = state().dim;
  const double tol2 = state().tol2;
  RunData r;
  setup_run(a, b, dim, r);
  FitRun& run = r.run;
  double alpha, beta;
  least_square_fit(&run, &alpha, &beta);
  std::vector<double> e(dim), d(dim);
  for (int iter = 0; iter <= 8; ++iter) {
    for (int i = 1; i < run.k - 1; ++i) {
      const double t = run.param[i];
      deviation(run.basis[i], a, b, alpha, beta, r.points[i]->point, dim, e.data());
      const double g00 = 6 * t * (t - 1), g01 = 6 * t * (1 - t), g10 = 1 - 4 * t + 3 * t * t,
                   g11 = t * (3 * t - 2);
      for (int c = 0; c < dim; ++c)
        d[c] = g00 * a->point[c] + g01 * b->point[c] + g10 * alpha * a->tangent[c] + g11 * beta * b->tangent[c];
      const double dd = dot(d.data(), d.data(), dim);
      if (dd > 0) run.param[i] = t - dot(d.data(), e.data(), dim) / dd;
    }
    least_square_fit(&run, &alpha, &beta);
    double worst = 0;
    for (int i = 1; i < run.k - 1; ++i) {
      deviation(run.basis[i], a, b, alpha, beta, r.points[i]->point, dim, e.data());
      worst = std::max(worst, dot(e.data(), e.data(), dim));
    }
    if (worst <= tol2) {
      for (int c = 0; c < dim; ++c) {
        cell[c] = a->point[c];
        cell[dim + c] = a->point[c] + alpha / 3 * a->tangent[c];
        cell[2 * dim + c] = b->point[c] - beta / 3 * b->tangent[c];
        cell[3 * dim + c] = b->point[c];
      }
      return 1;
    }
  }
  return 0;
}

SegCell* fit_segment_chain(FitPoint* first) {
  SegmentFitState& s = state();
  const double tol = s.hooks.tolerance(s.hooks.user);
  s.tol2 = tol * tol;
  s.dim = s.hooks.dim(s.hooks.user);
  s.head = s.tail = nullptr;
  int count = 0;
  for (FitPoint* p = first; p; p = p->next, ++count) s.hooks.fill(p, s.hooks.user);
  if (count < 3) {
    std::fprintf(stderr, "fit_segment_chain error: short curve\n");
    kernel_memory_error(1);
  }
  double* current = cell_buffer(s.dim);
  double* best = cell_buffer(s.dim);
  FitPoint* start = first;
  while (start->next) {
    int good = 0, probe_steps = 3;
    FitPoint* probe;
    FitPoint* succ = start->next;
    if (!succ->next) {
      insert_fit_point(start);
      insert_fit_point(start->next);
      insert_fit_point(start);
      probe = succ;
    } else if (!succ->next->next) {
      FitPoint* last = succ->next;
      insert_fit_point(succ);
      insert_fit_point(start);
      probe = last;
    } else {
      probe = step_on(start, 3);
    }
    FitPoint* remembered = nullptr;
    while (try_segment_fit(start, probe, current)) {
      good = probe_steps;
      remembered = probe;
      if (!probe->next) {
        append_seg_cell(&current);
        kernel_free(current);
        kernel_free(best);
        SegCell* head = s.head;
        s.head = s.tail = nullptr;
        return head;
      }
      std::swap(current, best);
      probe = probe->next;
      ++probe_steps;
      for (int i = 0; i < good && probe->next; ++i, ++probe_steps) probe = probe->next;
    }
    if (good == 0) {
      FitPoint* p1 = start->next;
      FitPoint* p2 = p1->next;
      insert_fit_point(p2);
      insert_fit_point(p1);
      insert_fit_point(start);
      continue;
    }
    std::swap(current, best);
    for (;;) {
      const int mid = (good + probe_steps) / 2;
      if (mid == good) break;
      FitPoint* trial = step_on(remembered, mid - good);
      if (try_segment_fit(start, trial, best)) {
        remembered = trial;
        good = mid;
        std::swap(current, best);
      } else {
        probe_steps = mid;
      }
    }
    append_seg_cell(&current);
    start = remembered;
  }
  kernel_free(current);
  kernel_free(best);
  SegCell* head = s.head;
  s.head = s.tail = nullptr;
  return head;
}

GeneralCurve* segcell2scurve(SegCell* cells) {
  const SegmentFitState& s = state();
  if (s.dim != 3) {
    std::fprintf(stderr, "segcell2scurve error: dimension is: %d\n", s.dim);
    kernel_memory_error(1);
  }
  int c = 0;
  for (SegCell* p = cells; p; p = p->next) ++c;
  GeneralCurve* g = new_gcurve(0, 3, c, 3 * c + 1, false);
  double* out = g->points;
  for (int c0 = 0; c0 < 3; ++c0) out[c0] = cells->ctrl[c0];
  int k = 1;
  for (SegCell* p = cells; p; p = p->next)
    for (int j = 1; j <= 3; ++j, ++k)
      for (int c0 = 0; c0 < 3; ++c0) out[3 * k + c0] = p->ctrl[3 * j + c0];
  const int n = 3 * c;
  double gap[3], end[3], start[3];
  for (int c0 = 0; c0 < 3; ++c0) {
    gap[c0] = out[3 * n + c0] - out[c0];
    end[c0] = out[3 * n + c0] - out[3 * (n - 1) + c0];
    start[c0] = out[3 + c0] - out[c0];
  }
  const double ss = dot(start, start, 3);
  const double f = ss > 0 ? dot(end, start, 3) / ss : 0.0;
  double off[3];
  for (int c0 = 0; c0 < 3; ++c0) off[c0] = end[c0] - f * start[c0];
  g->closed = dot(gap, gap, 3) < s.tol2 / 100 && dot(off, off, 3) < s.tol2 / 100 ? 1 : 0;
  return g;
}

GeneralCurve* fit_march_to_gcurve(MarchCurve* result) {
  SegmentFitState& s = state();
  s.hooks.insert = march_insert;
  s.hooks.source = march_source;
  s.hooks.tolerance = march_tolerance;
  s.hooks.user = result;
  const int dim = s.hooks.dim(result);
  FitPoint* first = nullptr;
  FitPoint* last = nullptr;
  for (MarchPosition* p = result->first; p; p = p->next) {
    last = new_fit_point(last, dim, p);
    if (!first) first = last;
  }
  SegCell* cells = fit_segment_chain(first);
  free_fit_points(first);
  GeneralCurve* g = segcell2scurve(cells);
  free_seg_cells(cells);
  g->degree = 3;
  return g;
}

GeneralCurve* gcurve_from_march(MarchCurve* result) {
  GeneralCurve* g = fit_march_to_gcurve(result);
  gcurve_parametrise(g);
  return g;
}
