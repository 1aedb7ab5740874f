#include "surfaces/kernel/planar_sections.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "surfaces/kernel/driver_frame.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/march_problem.h"
#include "surfaces/kernel/polysolv.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/kernel/start_points.h"
#include "surfaces/kernel/traced_curve_fit.h"

namespace {

// Sub-patches are split while a closed contour may lie inside them, at most
// this many times.
constexpr int kSplitDepth = 5;

// The edge cubic problem: [0, 1], scale 2, half the tolerance, 1e-6, 2e-6, 1e-8.
struct EdgeProblem {
  double params[7] = {0, 1, 2, 0, 1e-6, 2e-6, 1e-8};
  double coefficients[4] = {};
  PolyRoot roots[3];
  PolyProblem problem;
  explicit EdgeProblem(double tolerance) {
    params[3] = tolerance / 2;
    problem.parameters = params;
    problem.degree = 3;
    problem.coefficients = coefficients;
    problem.roots = roots;
  }
  EdgeProblem(const EdgeProblem&) = delete;
  EdgeProblem& operator=(const EdgeProblem&) = delete;
};

// The levels a scan looks at: first to last, inclusive.
struct LevelWindow {
  SectionLevel* first = nullptr;
  SectionLevel* last = nullptr;
};

// Start points where the levels cross one cubic edge: z[0..3] its Bezier
// values, (u0, v0) its origin, direction 0 along u or 1 along v, length its
// parameter length.
int edge_roots(EdgeProblem& ep, const double z[4], const LevelWindow& w, double t, double u0, double v0,
               int direction, double length) {
  const double lo = std::min({z[0], z[1], z[2], z[3]}) - t;
  const double hi = std::max({z[0], z[1], z[2], z[3]}) + t;
  int found = 0;
  auto add = [&](SectionLevel* l, double s) {
    add_level_start_point(l, u0 + (direction == 0 ? s * length : 0.0), v0 + (direction == 1 ? s * length : 0.0));
    ++found;
  };
  for (SectionLevel* l = w.first; l; l = l == w.last ? nullptr : l->next) {
    if (l->level < lo || l->level > hi) continue;
    ep.coefficients[0] = 3 * (z[1] - z[2]) + z[3] - z[0];
    ep.coefficients[1] = 3 * (z[0] + z[2]) - 6 * z[1];
    ep.coefficients[2] = 3 * (z[1] - z[0]);
    ep.coefficients[3] = z[0] - l->level;
    POLYSOLV(&ep.problem);
    for (int k = 0; k < 3 && ep.roots[k].multiplicity != 0; ++k) {
      if (ep.roots[k].multiplicity == -1) {
        add(l, 0.0);
        add(l, 1.0);
        break;
      }
      add(l, ep.roots[k].value);
    }
  }
  return found;
}

// z of a bicubic (sub-)patch: z[r][k], r along v, k along u.
using ZNet = double[4][4];

// De Casteljau halves of one cubic.
void split_cubic(const double p[4], double left[4], double right[4]) {
  const double a = 0.5 * (p[0] + p[1]), b = 0.5 * (p[1] + p[2]), c = 0.5 * (p[2] + p[3]);
  const double d = 0.5 * (a + b), e = 0.5 * (b + c);
  const double m = 0.5 * (d + e);
  left[0] = p[0], left[1] = a, left[2] = d, left[3] = m;
  right[0] = m, right[1] = e, right[2] = c, right[3] = p[3];
}

// Halves along u (k) or v (r): low and high.
void split_net(const ZNet z, int along_v, ZNet low, ZNet high) {
  for (int i = 0; i < 4; ++i) {
    double p[4], l[4], h[4];
    for (int j = 0; j < 4; ++j) p[j] = along_v ? z[j][i] : z[i][j];
    split_cubic(p, l, h);
    for (int j = 0; j < 4; ++j) {
      (along_v ? low[j][i] : low[i][j]) = l[j];
      (along_v ? high[j][i] : high[i][j]) = h[j];
    }
  }
}

// Whether z may have an extremum inside: its u and v derivative nets both
// take both signs. A closed contour inside a patch surrounds one.
bool may_hold_closed_contour(const ZNet z) {
  bool pos_u = false, neg_u = false, pos_v = false, neg_v = false;
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 3; ++k) {
      const double du = z[r][k + 1] - z[r][k];
      const double dv = z[k + 1][r] - z[k][r];
      pos_u |= du > 0, neg_u |= du < 0;
      pos_v |= dv > 0, neg_v |= dv < 0;
    }
  return pos_u && neg_u && pos_v && neg_v;
}

bool some_level_within(const ZNet z, const LevelWindow& w, double t) {
  double lo = z[0][0], hi = z[0][0];
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) lo = std::min(lo, z[r][k]), hi = std::max(hi, z[r][k]);
  for (SectionLevel* l = w.first; l; l = l == w.last ? nullptr : l->next)
    if (l->level >= lo - t && l->level <= hi + t) return true;
  return false;
}

// Seeds on the lines that halve a (sub-)patch at (u0, v0) of side size while
// a closed contour may lie inside it, then in its quarters.
int seed_inside(EdgeProblem& ep, const ZNet z, const LevelWindow& w, double t, double u0, double v0, double size,
                int depth) {
  if (depth >= kSplitDepth || !some_level_within(z, w, t) || !may_hold_closed_contour(z)) return 0;
  ZNet left, right, quarter[4];
  split_net(z, 0, left, right);
  split_net(left, 1, quarter[0], quarter[2]);
  split_net(right, 1, quarter[1], quarter[3]);
  const double h = 0.5 * size;
  int found = 0;
  // The line u = u0 + h (the left quarters' right columns) and the line
  // v = v0 + h (the low quarters' top rows).
  for (int q = 0; q < 2; ++q) {
    const double* top = quarter[q][3];
    double column[4];
    for (int r = 0; r < 4; ++r) column[r] = quarter[2 * q][r][3];
    found += edge_roots(ep, column, w, t, u0 + h, v0 + q * h, 1, h);
    found += edge_roots(ep, top, w, t, u0 + q * h, v0 + h, 0, h);
  }
  for (int q = 0; q < 4; ++q)
    found += seed_inside(ep, quarter[q], w, t, u0 + (q % 2) * h, v0 + (q / 2) * h, h, depth + 1);
  return found;
}

// Finite and ascending.
bool ascending(const double* levels, int count) {
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(levels[i]) || (i > 0 && !(levels[i - 1] <= levels[i]))) return false;
  return true;
}

}  // namespace

SectionLevel* new_section_levels(const double* levels, int count) {
  if (!levels || count <= 0) return nullptr;
  SectionLevel* first = nullptr;
  SectionLevel* last = nullptr;
  for (int i = 0; i < count; ++i) {
    SectionLevel* l = new_section_level(levels[i]);
    if (!l) {
      free_section_levels(first);
      kernel_memory_error(899);
    }
    l->previous = last;
    (last ? last->next : first) = l;
    last = l;
  }
  return first;
}

void add_level_start_point(SectionLevel* level, double u, double v) {
  TerminationPoint* p = new_start_point();
  if (!p) return;
  double* block = start_point_block(p);
  // 1-based: x[1..2] = (u, v), tangent[1..2] = (0, 0).
  p->x = block;
  p->tangent = block + 2;
  p->x[1] = u;
  p->x[2] = v;
  p->solver_data[0] = p->solver_data[2] = u;
  p->solver_data[1] = p->solver_data[3] = v;
  p->go_on = 1;
  p->next = level->starts;
  level->starts = p;
}

void add_level_curve(PatchNet* net, SectionLevel* level, const MarchCurve* curve, double level_value) {
  if (!level->curves) {
    level->curves = new (std::nothrow) KernelResultList;
    if (!level->curves) kernel_memory_error(899);
    level->curves->surface1 = net;
    level->curves->tolerance = level_value;
  }
  KernelResultCurve* r = new_result_curve();
  if (!r) kernel_memory_error(899);
  level->curves->push_front(r);
  traced_to_result_curve(r, curve);
}

int seed_section_levels(KernelSurface* s, double b, double, SectionLevel* first) {
  const double t = std::min(b, 1e-6);
  if (!first) return 0;
  for (SectionLevel* l = first; l; l = l->next) {
    free_start_points(l->starts);
    l->starts = nullptr;
  }
  kernel_surface_bbox(s);
  double z_min = s->box[2], z_max = s->box[5];
  if (z_max - z_min < t) {
    z_min -= t;
    z_max += t;
  }
  LevelWindow w;
  for (w.first = first; w.first && w.first->level < z_min - t; w.first = w.first->next) {
  }
  if (!w.first) return 0;
  w.last = w.first;
  while (w.last->next && w.last->next->level < z_max + t) w.last = w.last->next;
  const double tq = t / 4;
  EdgeProblem ep(tq);
  const int row = 3 * s->n + 1;
  auto z_at = [&](int r, int k) { return s->net[3 * (static_cast<std::size_t>(r) * row + k) + 2]; };
  int found = 0;
  for (int i = 0; i < s->n; ++i)
    for (int j = 0; j < s->m; ++j) {
      double z[4];
      for (int e = 0; e < (i == s->n - 1 ? 2 : 1); ++e) {
        for (int q = 0; q < 4; ++q) z[q] = z_at(3 * j + q, 3 * (i + e));
        found += edge_roots(ep, z, w, tq, i + e, j, 1, 1.0);
      }
      for (int e = 0; e < (j == s->m - 1 ? 2 : 1); ++e) {
        for (int q = 0; q < 4; ++q) z[q] = z_at(3 * (j + e), 3 * i + q);
        found += edge_roots(ep, z, w, tq, i, j + e, 0, 1.0);
      }
      ZNet patch;
      for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) patch[r][k] = z_at(3 * j + r, 3 * i + k);
      found += seed_inside(ep, patch, w, tq, i, j, 1.0, 0);
    }
  return found;
}

int planar_intersection_core(PatchNet* net, double a, double b, double c, const double* levels, int count,
                             PlanarStepCallback callback, SectionLevel** out) {
  MarchEngine& e = march_engine();
  e.march_trace_file = stdout;
  close_surface_seams(net, b);
  KernelSurface* s = nullptr;
  new_kernel_surface(net, &s);
  e.sxs_surface_a = s;
  e.sxs_surface_b = nullptr;
  set_patch_window(0);
  e.m_peps = c;
  SectionLevel* list = new_section_levels(levels, count);
  *out = list;
  if (list) {
    seed_section_levels(s, b, c, list);
    planarsxs_run(list, s, net, a, b, c, callback);
    for (SectionLevel* l = list; l; l = l->next)
      for (KernelResultCurve* r = l->curves ? l->curves->first : nullptr; r; r = r->next)
        fit_traced_curve_one_side(a, s, r, 0);
  }
  free_kernel_surface(s);
  return 0;
}

int planar_intersection_driver(PatchNet* surface, double a, double b, double c, const double* levels, int count,
                               PlanarStepCallback callback, SectionLevel** out) {
  if (!levels || count <= 0 || !ascending(levels, count)) return -1;
  *out = nullptr;
  KernelDriverSetup setup;
  setup.error_line = "\n*** ERROR IN PLANAR INTERSECTION: %d\n";
  setup.max_step = 0.2;
  setup.on_error = [out] {
    free_section_levels(*out);
    *out = nullptr;
  };
  return run_kernel_driver(setup, [&] { planar_intersection_core(surface, a, b, c, levels, count, callback, out); });
}
