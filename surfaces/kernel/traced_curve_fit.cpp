#include "surfaces/kernel/traced_curve_fit.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/march_problem.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/kernel/uv_bezier_fit.h"

namespace {

double g_run_tolerance_sq = 0.0;

constexpr double kTinySpace = 1e-15;  // squared length of a vanishing space tangent

[[noreturn]] void fit_error(int code) {
  std::printf("\nInput error of the fit. Code %d\n", code);
  kernel_memory_error(1);
}

// ---- Boundary data ----------------------------------------------------------

const double* net_point(const KernelSurface* s, int row, int col) {
  return s->net + 3 * (static_cast<std::size_t>(row) * static_cast<std::size_t>(3 * s->n + 1) +
                       static_cast<std::size_t>(col));
}

// The turn and the span-length change across a boundary of the net, over
// every line of the other direction: spans from index `before` to `end` and
// from `begin` to `after` (end and begin the same index inside the net, the
// last and the first across a seam).
void continuity_across(const KernelSurface* s, bool along_u, int before, int end, int begin, int after,
                       double* turn, double* stretch) {
  const int lines = along_u ? 3 * s->m + 1 : 3 * s->n + 1;
  auto point = [&](int l, int k) { return along_u ? net_point(s, l, k) : net_point(s, k, l); };
  *turn = 0;
  *stretch = 0;
  for (int l = 0; l < lines; ++l) {
    const double *a = point(l, before), *b = point(l, end), *b0 = point(l, begin), *d = point(l, after);
    const double p[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double q[3] = {d[0] - b0[0], d[1] - b0[1], d[2] - b0[2]};
    const double lp = std::hypot(p[0], p[1], p[2]), lq = std::hypot(q[0], q[1], q[2]);
    if (lp == 0 || lq == 0) continue;
    const double x[3] = {p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
    *turn = std::max(*turn, std::hypot(x[0], x[1], x[2]) / (lp * lq));
    *stretch = std::max(*stretch, std::fabs(lq - lp) / std::max(lp, lq));
  }
}

void fill_boundaries(const KernelSurface* s, bool along_u, double* first, double* second) {
  const int count = along_u ? s->n : s->m;
  const bool periodic = along_u ? (s->closed == 1 || s->closed == 3) : (s->closed == 2 || s->closed == 3);
  for (int i = 0; i < count; ++i) {
    first[i] = second[i] = 0;
    if (i == 0 && !periodic) continue;
    double turn = 0, stretch = 0;
    if (i == 0)
      continuity_across(s, along_u, 3 * count - 1, 3 * count, 0, 1, &turn, &stretch);
    else
      continuity_across(s, along_u, 3 * i - 1, 3 * i, 3 * i, 3 * i + 1, &turn, &stretch);
    first[i] = turn;
    second[i] = turn == 0 ? stretch : 1;
  }
}

// ---- Runs ---------------------------------------------------------------------

struct Direction {
  bool periodic = false;
  int count = 0;            // patches
  std::vector<long> bp;     // count + 1 breakpoints
  double start = 0, end = 0;  // the parameter range
};

struct Fit {
  KernelSurface* s = nullptr;
  KernelResultCurve* f = nullptr;
  int count = 0;
  double* own = nullptr;
  double* other = nullptr;  // null for one surface
  const double* space = nullptr;
  bool one_side = false;
  Direction dir[2];

  double* pt(int j) { return own + 6 * static_cast<std::size_t>(j); }
  // The checked (u, v) of point j.
  double* at(int j) {
    double* p = pt(j);
    for (int d = 0; d < 2; ++d)
      if (p[d] < dir[d].start || p[d] > dir[d].end) fit_error(d == 0 ? 100 : 101);
    return p;
  }
  bool periodic_any() const { return dir[0].periodic || dir[1].periodic; }
};

void setup_direction(Direction* d, int count, bool periodic) {
  d->periodic = periodic;
  d->count = count;
  d->bp.resize(static_cast<std::size_t>(count) + 1);
  for (int i = 0; i <= count; ++i) d->bp[static_cast<std::size_t>(i)] = i;
  if (!periodic) {
    d->bp.front() = -LONG_MAX;
    d->bp.back() = LONG_MAX;
  }
  d->start = periodic ? 0.0 : -HUGE_VAL;
  d->end = periodic ? static_cast<double>(count) : HUGE_VAL;
}

// Index of the first breakpoint at or above x.
int first_at_or_above(const Direction& d, double x) {
  const auto it = std::lower_bound(d.bp.begin(), d.bp.end(), x,
                                   [](long b, double v) { return static_cast<double>(b) < v; });
  return it == d.bp.end() ? d.count : static_cast<int>(it - d.bp.begin());
}
bool on_breakpoint(const Direction& d, double x) {
  return static_cast<double>(d.bp[static_cast<std::size_t>(first_at_or_above(d, x))]) == x;
}
double lo(const Direction& d, int i) { return static_cast<double>(d.bp[static_cast<std::size_t>(i)]); }
double hi(const Direction& d, int i) { return static_cast<double>(d.bp[static_cast<std::size_t>(i) + 1]); }

struct Run {
  int end = 0;
  int patch[2] = {0, 0};
};

// The patch interval of an open direction d (both first values on
// breakpoints), from the first later point whose value differs.
int open_interval(Fit& F, int i, int d) {
  const Direction& D = F.dir[d];
  const double a = F.pt(i)[d];
  const int j = first_at_or_above(D, a);
  for (int k = i + 1; k < F.count; ++k) {
    // Growth from the range end and a fall from its start come before the
    // range check of the point.
    const double b = F.pt(k)[d];
    if (D.periodic && b > a && a == D.end) fit_error(4);
    if (D.periodic && b < a && a == D.start) fit_error(5);
    F.at(k);
    if (b == a) continue;
    if (b > a) {
      if (D.periodic && a == D.start && b > lo(D, D.count - 1)) return D.count - 1;
      return std::min(j, D.count - 1);
    }
    if (D.periodic && j == D.count - 1) return b <= lo(D, 1) ? 0 : D.count - 2;
    return std::max(j - 1, 0);
  }
  return std::min(j, D.count - 1);
}

Run next_patch_run(Fit& F, int i) {
  if (i + 1 >= F.count) fit_error(1);
  double* a = F.at(i);
  double* b = F.at(i + 1);
  if (a[0] == b[0] && a[1] == b[1]) fit_error(1);
  Run r;
  for (int d = 0; d < 2; ++d) {
    const Direction& D = F.dir[d];
    const bool on_a = on_breakpoint(D, a[d]), on_b = on_breakpoint(D, b[d]);
    int low = 0;
    if (!on_a)
      low = first_at_or_above(D, a[d]) - 1;
    else if (!on_b)
      low = first_at_or_above(D, b[d]) - 1;
    else
      low = open_interval(F, i, d);
    low = std::clamp(low, 0, D.count - 1);
    if (D.periodic) {
      for (double* p : {a, b}) {
        if (low == D.count - 1 && p[d] == D.start) p[d] = D.end;
        if (low == 0 && p[d] == D.end) p[d] = D.start;
      }
    }
    if (a[d] < lo(D, low) || a[d] > hi(D, low) || b[d] < lo(D, low) || b[d] > hi(D, low))
      fit_error(d == 0 ? 2 : 3);
    r.patch[d] = low;
  }
  int p = i + 1;
  for (int k = p + 1; k < F.count; ++k) {
    double* q = F.at(k);
    const double* prev = F.pt(p);
    bool ends = false, joins_and_ends = false;
    for (int d = 0; d < 2 && !ends; ++d) {
      const Direction& D = F.dir[d];
      if (D.periodic && std::fabs(q[d] - prev[d]) > 1) {
        if (prev[d] == D.start || prev[d] == D.end) {
          ends = true;
        } else if (q[d] == D.start || q[d] == D.end) {
          q[d] = q[d] == D.start ? D.end : D.start;
          joins_and_ends = true;
        } else {
          fit_error(d == 0 ? 7 : 8);
        }
      }
    }
    if (ends) break;
    for (int d = 0; d < 2 && !ends; ++d) {
      const Direction& D = F.dir[d];
      const int low = r.patch[d];
      if (q[d] < lo(D, low)) {
        if (D.periodic && low == D.count - 1 && q[d] == D.start)
          q[d] = D.end;
        else
          ends = true;
      } else if (q[d] > hi(D, low)) {
        if (D.periodic && low == 0 && q[d] == D.end)
          q[d] = D.start;
        else
          ends = true;
      }
    }
    if (ends) break;
    p = k;
    if (joins_and_ends) break;
  }
  r.end = p;
  return r;
}

double squared(const double* v, int n) {
  double s = 0;
  for (int k = 0; k < n; ++k) s += v[k] * v[k];
  return s;
}

bool zero_tangent(const double* p) { return p && p[2] == 0 && p[3] == 0; }

// 3 times the longest span of the patch's control net along u or v.
double patch_speed(const KernelSurface* s, int iu, int iv) {
  double best = 0;
  for (int r = 0; r <= 3; ++r)
    for (int c = 0; c <= 3; ++c) {
      const double* p = net_point(s, 3 * iv + r, 3 * iu + c);
      if (c < 3) {
        const double* q = net_point(s, 3 * iv + r, 3 * iu + c + 1);
        const double d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
        best = std::max(best, squared(d, 3));
      }
      if (r < 3) {
        const double* q = net_point(s, 3 * iv + r + 1, 3 * iu + c);
        const double d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
        best = std::max(best, squared(d, 3));
      }
    }
  return 3 * std::sqrt(best);
}

void normalise_tangents(std::vector<double>& uv, int count) {
  for (int i = 0; i < count && !uv.empty(); ++i) {
    double* t = &uv[6 * static_cast<std::size_t>(i) + 2];
    const double len = std::hypot(t[0], t[1]);
    if (len < 1e-10) {
      t[0] = t[1] = 0;
    } else {
      t[0] /= len;
      t[1] /= len;
    }
  }
}

void free_chain_nodes(UvFitChain& c) {
  for (UvFitSegment* s = c.first; s;) {
    UvFitSegment* next = s == c.last ? nullptr : s->next;
    kernel_free(s);
    s = next;
  }
  c.first = c.last = nullptr;
}

void fit_curve(double tau, KernelSurface* s, KernelResultCurve* f, int side, bool one_side, bool prepared) {
  if (prepared)
    g_run_tolerance_sq = (tau / 100) * (tau / 100);
  else
    prepare_surface_for_fit(s, tau / 100);
  Fit F;
  F.s = s;
  F.f = f;
  F.count = f->count;
  F.one_side = one_side;
  if (F.count < 2 || f->uv[side].size() < 6 * static_cast<std::size_t>(F.count)) fit_error(1);
  if (one_side) {
    normalise_tangents(f->uv[0], F.count);
  } else if (side == 0) {
    normalise_tangents(f->uv[0], F.count);
    normalise_tangents(f->uv[1], F.count);
  }
  setup_direction(&F.dir[0], s->n, s->closed == 1 || s->closed == 3);
  setup_direction(&F.dir[1], s->m, s->closed == 2 || s->closed == 3);
  F.own = f->uv[side].data();
  F.other = one_side || f->uv[1 - side].empty() ? nullptr : f->uv[1 - side].data();
  F.space = f->space.data();

  // Seam fix at the ends.
  const int last = F.count - 1;
  for (int d = 0; d < 2; ++d) {
    const Direction& D = F.dir[d];
    if (!D.periodic) continue;
    for (auto [e, nb] : {std::pair{0, 1}, std::pair{last, last - 1}}) {
      double* pe = F.pt(e);
      const double* pn = F.pt(nb);
      if (std::fabs(pe[d] - pn[d]) > 1) pe[d] = pn[d] < pe[d] ? D.start : D.end;
    }
  }

  auto space_sq = [&](int j) { return squared(F.space + 6 * static_cast<std::size_t>(j) + 3, 3); };
  std::vector<std::vector<UvFitChain>> pieces(1);
  // A fit error frees the kernel chain whole, the chain nodes with it.
  int start = 0;
  {
    for (bool first = true;; first = false) {
      Run run = next_patch_run(F, start);
      int e = run.end;
      for (int j = start + 1; j <= e; ++j) {
        const bool other_zero = F.other && zero_tangent(F.other + 6 * static_cast<std::size_t>(j));
        if (zero_tangent(F.pt(j)) || other_zero || space_sq(j) < kTinySpace) {
          e = j;
          break;
        }
      }
      // e's outgoing tangent, put back after the fit: the next run leaves along it.
      const double e_out[2] = {F.pt(e)[2], F.pt(e)[3]};
      if (space_sq(start) < kTinySpace || zero_tangent(F.pt(start))) {
        F.pt(start)[2] = F.pt(start + 1)[2];
        F.pt(start)[3] = F.pt(start + 1)[3];
      }
      if (space_sq(e) < kTinySpace || (zero_tangent(F.pt(e)) && zero_tangent(F.pt(e) + 2))) {
        F.pt(e)[2] = F.pt(e - 1)[2];
        F.pt(e)[3] = F.pt(e - 1)[3];
      } else {
        F.pt(e)[2] = F.pt(e)[4];
        F.pt(e)[3] = F.pt(e)[5];
      }
      // A tangent still zero takes the chord; with no chord (a run ending where
      // it starts) the neighbour's tangent.
      for (int j : {start, e}) {
        if (!zero_tangent(F.pt(j))) continue;
        const double* a = F.pt(start);
        const double* b = F.pt(e);
        const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
        const double* nb = F.pt(j == start ? start + 1 : e - 1);
        F.pt(j)[2] = len > 0 ? (b[0] - a[0]) / len : nb[2];
        F.pt(j)[3] = len > 0 ? (b[1] - a[1]) / len : nb[3];
        if (zero_tangent(F.pt(j))) fit_error(1);
      }
      if (!first) {
        if (F.periodic_any()) pieces.emplace_back();
      }
      pieces.back().push_back(UvFitChain{{0, 0}, nullptr, nullptr, 0});
      const double speed = patch_speed(s, run.patch[0], run.patch[1]);
      const double sigma = speed > 0 ? tau / speed : tau;
      fit_uv_bezier_chain(s, sigma, sigma, F.own, start, e, 0, &pieces.back().back());
      F.pt(e)[2] = e_out[0];
      F.pt(e)[3] = e_out[1];
      start = e;
      if (e >= last) break;
    }
  }

  // Assemble: every segment four points; a piece starts at its offset.
  ResultUVCurve& out = f->fit[side];
  out.clear();
  for (auto& piece : pieces) {
    out.piece_offsets.push_back(static_cast<int>(out.points.size()));
    for (UvFitChain& c : piece) {
      double p0[2] = {c.start[0], c.start[1]};
      int k = 0;
      for (UvFitSegment* g = c.first; g && k < c.count; g = g->next, ++k) {
        out.points.insert(out.points.end(), {p0[0], p0[1], g->p[0][0], g->p[0][1], g->p[1][0], g->p[1][1],
                                             g->p[2][0], g->p[2][1]});
        p0[0] = g->p[2][0];
        p0[1] = g->p[2][1];
      }
      free_chain_nodes(c);
    }
  }
}

}  // namespace

double fit_run_tolerance_sq() { return g_run_tolerance_sq; }

void prepare_surface_for_fit(KernelSurface* s, double t) {
  g_run_tolerance_sq = t * t;
  for (int k = 0; k < 2; ++k) {
    if (!s->u_bound[k]) s->u_bound[k] = static_cast<double*>(kernel_calloc(static_cast<std::size_t>(s->n), sizeof(double)));
    if (!s->v_bound[k]) s->v_bound[k] = static_cast<double*>(kernel_calloc(static_cast<std::size_t>(s->m), sizeof(double)));
  }
  fill_boundaries(s, true, s->u_bound[0], s->u_bound[1]);
  fill_boundaries(s, false, s->v_bound[0], s->v_bound[1]);
}

void fit_traced_curve(double tolerance, KernelSurface* s, KernelResultCurve* curve, int side) {
  fit_curve(tolerance, s, curve, side, false, false);
}

void fit_prepared_traced_curve(double tolerance, KernelSurface* s, KernelResultCurve* curve, int side) {
  fit_curve(tolerance, s, curve, side, false, true);
}

void fit_traced_curve_one_side(double tolerance, KernelSurface* s, KernelResultCurve* curve, int side) {
  fit_curve(tolerance, s, curve, side, true, false);
}

void fit_prepared_traced_curve_one_side(double tolerance, KernelSurface* s, KernelResultCurve* curve, int side) {
  fit_curve(tolerance, s, curve, side, true, true);
}

namespace {

// Sizes the curve for the trace's positions on `surfaces` surfaces and takes
// its closed flag; a failure is the kernel error `code`.
void size_for_trace(KernelResultCurve* curve, const MarchCurve* trace, int surfaces, int code) {
  int count = 0;
  for (const MarchPosition* p = trace->first; p; p = p->next) ++count;
  if (!size_result_curve(curve, count, surfaces)) kernel_memory_error(code);
  curve->closed = trace->closed ? 1 : 0;
  curve->second_space = surfaces == 2;
}

}  // namespace

void traced_to_result_curve(KernelResultCurve* curve, const MarchCurve* trace) {
  size_for_trace(curve, trace, 1, 899);
  int i = 0;
  for (const MarchPosition* p = trace->first; p; p = p->next, ++i) {
    double* uv = curve->param(0, i);
    uv[0] = p->x[1], uv[1] = p->x[2];
    uv[2] = p->tangent_out[1], uv[3] = p->tangent_out[2];
    uv[4] = p->tangent_in[1], uv[5] = p->tangent_in[2];
    double* sp = curve->point(i);
    for (int k = 0; k < 3; ++k) {
      sp[k] = p->solver[6 + k];
      sp[3 + k] = uv[2] * p->solver[k] + uv[3] * p->solver[3 + k];
    }
  }
}

void traced_to_result_curve_pair(KernelResultCurve* curve, const MarchCurve* trace) {
  size_for_trace(curve, trace, 2, 2);
  int i = 0;
  for (const MarchPosition* p = trace->first; p; p = p->next, ++i) {
    for (int s = 0; s < 2; ++s) {
      double* uv = curve->param(s, i);
      const int k = 1 + 2 * s;
      uv[0] = p->x[k], uv[1] = p->x[k + 1];
      uv[2] = p->tangent_out[k], uv[3] = p->tangent_out[k + 1];
      uv[4] = p->tangent_in[k], uv[5] = p->tangent_in[k + 1];
    }
    double* sp = curve->point(i);
    for (int k = 0; k < 3; ++k) {
      sp[k] = p->solver[6 + k];
      sp[3 + k] = p->solver[15 + k];
    }
  }
}

void fit_noop(MarchCurve*) {}
