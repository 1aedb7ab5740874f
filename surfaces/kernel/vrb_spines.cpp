#include "surfaces/kernel/vrb_spines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "surfaces/kernel/blend_types.h"
#include "surfaces/kernel/dcurve.h"
#include "surfaces/kernel/end_tangent_fit.h"
#include "surfaces/kernel/kernel_bspline.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/march_problem.h"
#include "surfaces/kernel/newton_refine.h"
#include "surfaces/kernel/vrb_records.h"
#include "surfaces/kernel/vrb_spine_march.h"

namespace {

double side_sign(const KernelSurface* s) { return s->side == 1 ? 1.0 : -1.0; }

void normalise(double* v) {
  const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 0)
    for (int i = 0; i < 3; ++i) v[i] /= l;
}

double dist(const double* a, const double* b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

[[noreturn]] void fail(const char* message) {
  std::fputs(message, stdout);
  std::fflush(stdout);
  kernel_memory_error(1);
}

// The tangent of the trace at p in 3D (the first surface's offset at side x r).
void trace_tangent(KernelSurface* a, const MarchPosition* p, double r, double* t) {
  a->offset = side_sign(a) * r;
  double q[3], su[3], sv[3];
  offset_surface_d1(a, p->x[1], p->x[2], q, su, sv);
  for (int i = 0; i < 3; ++i) t[i] = p->tangent_out[1] * su[i] + p->tangent_out[2] * sv[i];
  normalise(t);
}

MarchCurve* start_trace(const VrbSegment* s) { return s->direction == 1 ? s->small_trace : s->large_trace; }
MarchCurve* end_trace(const VrbSegment* s) { return s->direction == 0 ? s->small_trace : s->large_trace; }
KernelBSplineCurve* start_spine(const VrbSegment* s) { return s->direction == 1 ? s->small_spine : s->large_spine; }
KernelBSplineCurve* end_spine(const VrbSegment* s) { return s->direction == 1 ? s->large_spine : s->small_spine; }

// The knot walk: calls place(i) for every knot at candidate i while i < end.
template <class F>
int knot_walk(int n, const double* p, int run, int end, F place) {
  int j = 0;
  bool pending = false;
  int count = 0;
  for (int i = 1; i < end; ++i) {
    const double c_prev = dist(p + 3 * (i - 1), p + 3 * i);
    const double c_cur = dist(p + 3 * i, p + 3 * (i + 1));
    const double c_next = dist(p + 3 * (i + 1), p + 3 * (i + 2));
    const double r3 = c_prev / (c_cur + c_next);
    const double r4 = (c_prev / c_cur) * (c_prev / c_next);
    const bool irregular = r3 < 0.25 || r3 > 4 || r4 < 0.05 || r4 > 20;
    bool knot = false;
    if (irregular) {
      if (j > 4) {
        knot = true;
      } else {
        pending = true;
        ++j;
      }
    } else if (j == run - 1) {
      knot = true;
    } else if (pending && j > 4) {
      knot = true;
      pending = false;
    } else {
      ++j;
    }
    if (knot) {
      j = 0;
      if (!place(i)) break;
      ++count;
    }
  }
  (void)n;
  return j == 0 && count > 0 ? count - 1 : count;
}

double* knot_vector(int m, const double* inner) {
  auto* k = static_cast<double*>(kernel_alloc(sizeof(double) * static_cast<std::size_t>(m + 8)));
  for (int i = 0; i < 4; ++i) {
    k[i] = 0.0;
    k[m + 4 + i] = 1.0;
  }
  for (int i = 0; i < m; ++i) k[4 + i] = inner[i];
  return k;
}

double polyline_length(const double* p, int n) {
  double l = 0;
  for (int i = 0; i + 1 < n; ++i) l += dist(p + 3 * i, p + 3 * (i + 1));
  return l;
}

}  // namespace

void vrb_ball_centre(KernelSurface* a, const MarchPosition* p, double r, double* out) {
  const double s = side_sign(a);
  a->offset = s * r;
  double d[12];
  INQ_SURF(a, p->x[1], p->x[2], 1, d);
  const double* su = d + 6;
  const double* sv = d + 3;
  const double n[3] = {su[1] * sv[2] - su[2] * sv[1], su[2] * sv[0] - su[0] * sv[2], su[0] * sv[1] - su[1] * sv[0]};
  const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (int i = 0; i < 3; ++i) out[i] = d[i] + (l > 1e-16 ? s * r / l * n[i] : 0.0);
}

int fill_rball_spines(KernelSurface* a, VrbSegment* s) {
  const double r_start = s->direction == 1 ? s->d[2] : s->d[3];
  const double r_end = s->direction == 0 ? s->d[2] : s->d[3];
  double t[3];
  trace_tangent(a, start_trace(s)->first, r_start, t);
  if (s->previous) {
    for (int i = 0; i < 3; ++i) t[i] += s->previous->d[7 + i];
    normalise(t);
  }
  std::memcpy(s->d + 4, t, sizeof t);
  trace_tangent(a, end_trace(s)->last, r_end, t);
  if (s->next) {
    for (int i = 0; i < 3; ++i) t[i] += s->next->d[4 + i];
    normalise(t);
  }
  std::memcpy(s->d + 7, t, sizeof t);
  const int n = vrb_weight_count(s);
  s->radius_weights = static_cast<double*>(GIVMEM(kernel_context().current_chain, sizeof(double) * static_cast<std::size_t>(n)));
  if (!s->radius_weights) fail("Memory allocation error in fill_rball_spines  0 !\n");
  for (int i = 0; i < n; ++i) s->radius_weights[i] = 1.0 - static_cast<double>(i) / (n - 1);
  s->radius_weights[n - 1] = 0.0;
  return 0;
}

int count_spine_knots(int n, const double* points, int run) {
  return knot_walk(n, points, run, n - 2, [](int) { return true; });
}

int place_spine_knots(double* knots, int count, double total, const double* points, int n, int run) {
  int written = 0;
  double arc = 0.0;
  int arc_to = 0;  // arc is the length from p[0] to p[arc_to]
  knot_walk(n, points, run, n - 3, [&](int i) {
    if (written >= count) return false;
    while (arc_to < i + 1) {
      arc += dist(points + 3 * arc_to, points + 3 * (arc_to + 1));
      ++arc_to;
    }
    knots[written++] = arc / total;
    return true;
  });
  return written;
}

void print_fit_progress(int fit, int insertion, int limit) {
  std::FILE* log = kernel_context().log_stream;
  if (!log) return;
  std::fprintf(log, "\r LQ session %d  :  %d of %d \r", fit, insertion, limit);
  std::fflush(log);
}

KernelBSplineCurve* fit_spine_points(int fit, const double* points, int n, const double* t0, const double* t1,
                                     double threshold, int limit, double* params) {
  const double total = polyline_length(points, n);
  int m = count_spine_knots(n, points, 10);
  // Room for the insertions.
  auto* inner = static_cast<double*>(kernel_alloc(sizeof(double) * static_cast<std::size_t>(m + limit + 1)));
  m = total > 0 ? place_spine_knots(inner, m, total, points, n, 10) : 0;
  // A clamped vector needs inner knots strictly inside (0, 1).
  int kept = 0;
  for (int i = 0; i < m; ++i)
    if (inner[i] > 0.0 && inner[i] < 1.0 && (kept == 0 || inner[i] > inner[kept - 1])) inner[kept++] = inner[i];
  m = kept;
  print_fit_progress(fit, 0, limit);
  double e = 0.0, te = 0.0;
  KernelBSplineCurve* curve = fit_bspline_end_tangents(m + 3, knot_vector(m, inner), n, points, t0, t1, &e, &te, params);
  if (!curve) kernel_memory_error(1);
  for (int insertion = 1; insertion <= limit && e > threshold; ++insertion) {
    // The span holding t_E is halved.
    int k = 0;
    while (k < m && te > inner[k]) ++k;
    const double lo = k > 0 ? inner[k - 1] : 0.0;
    const double hi = k < m ? inner[k] : 1.0;
    for (int i = m; i > k; --i) inner[i] = inner[i - 1];
    inner[k] = (lo + hi) / 2;
    ++m;
    free_kernel_bspline_curve(curve);
    print_fit_progress(fit, insertion, limit);
    curve = fit_bspline_end_tangents(m + 3, knot_vector(m, inner), n, points, t0, t1, &e, &te, params);
    if (!curve) kernel_memory_error(1);
  }
  kernel_free(inner);
  return curve;
}

int fit_segment_spines(KernelSurface* a, VrbSegment* s, double* buffer, double tolerance) {
  for (int fit = 0; fit < 2; ++fit) {
    MarchCurve* trace = fit == 0 ? s->small_trace : s->large_trace;
    const double r = s->d[2 + fit];
    int n = 0;
    for (MarchPosition* p = trace->first; p; p = p->next) vrb_ball_centre(a, p, r, buffer + 3 * n++);
    auto* params = static_cast<double*>(kernel_alloc(sizeof(double) * static_cast<std::size_t>(n)));
    const double length = polyline_length(buffer, n);
    s->d[22 + fit] = length;
    double arc = 0.0;
    params[0] = 0.0;
    for (int i = 1; i < n; ++i) {
      arc += dist(buffer + 3 * (i - 1), buffer + 3 * i);
      params[i] = length > 0 ? arc / length : 0.0;
    }
    params[n - 1] = 1.0;
    KernelBSplineCurve* spine = fit_spine_points(fit, buffer, n, s->d + 4, s->d + 7, 15 * tolerance, 14, params);
    (fit == 0 ? s->small_spine : s->large_spine) = spine;
    (fit == 0 ? s->small_chord_params : s->large_chord_params) = params;
    if (fit == 1 && s->special_points) {
      // The cut positions' parameters and their places on the large-radius fit.
      BlendSpecialPoint* e = s->special_points;
      do {
        int index = 0;
        for (MarchPosition* p = trace->first; p; p = p->next, ++index) {
          if (p == e->first_position) {
            e->first_spine = params[index];
            std::memcpy(e->first_params, p->x + 1, 4 * sizeof(double));
          }
          if (p == e->second_position) {
            e->second_spine = params[index];
            std::memcpy(e->second_params, p->x + 1, 4 * sizeof(double));
          }
        }
        e = e->next;
      } while (e != s->special_points);
    }
  }
  s->d[24] = (s->d[22] + s->d[23]) / 2;
  if (s->special_points) {
    BlendSpecialPoint* e = s->special_points;
    do {
      std::memcpy(e->small_first_params, find_position_at_parameter(e->first_spine, s->small_chord_params, s)->x + 1,
                  4 * sizeof(double));
      std::memcpy(e->small_second_params,
                  find_position_at_parameter(e->second_spine, s->small_chord_params, s)->x + 1, 4 * sizeof(double));
      e = e->next;
    } while (e != s->special_points);
  }
  return 0;
}

MarchPosition* find_position_at_parameter(double value, const double* params, VrbSegment* s) {
  MarchPosition* best = s->small_trace->first;
  double best_d = INFINITY;
  int i = 0;
  for (MarchPosition* p = s->small_trace->first; p; p = p->next, ++i) {
    const double d = std::fabs(params[i] - value);
    if (d < best_d) {
      best_d = d;
      best = p;
    }
  }
  return best;
}

void radius_weight_at(const VrbSegment* s, double t, double* w, double* w1) {
  const int n = vrb_weight_count(s);
  t = std::clamp(t, 0.0, 1.0);
  double value;
  if (t <= 0.0) {
    value = s->radius_weights[0];
  } else if (t >= 1.0) {
    value = s->radius_weights[n - 1];
  } else {
    const double b = (n - 1) * t;
    const int i = std::min(static_cast<int>(b), n - 2);
    const double f = b - i;
    value = f * s->radius_weights[i + 1] + (1 - f) * s->radius_weights[i];
  }
  *w = value;
  *w1 = 1.0 - value;
}

void blended_spine_point(VrbSegment* s, double t, double* out) {
  double w, w1;
  radius_weight_at(s, t, &w, &w1);
  KernelBSplineCurve* a = start_spine(s);
  KernelBSplineCurve* b = end_spine(s);
  eval_kernel_bspline_curve(a, t, 0);
  double p[3];
  std::memcpy(p, a->result, sizeof p);
  eval_kernel_bspline_curve(b, t, 0);
  for (int i = 0; i < 3; ++i) out[i] = w * p[i] + w1 * b->result[i];
}

void segment_spine_end_tangents(VrbSegment* s) {
  const int ns = s->small_trace->count, nl = s->large_trace->count;
  const double* cs = s->small_chord_params;
  const double* cl = s->large_chord_params;
  const double t1 = std::max(std::min(cs[1], cl[1]), 1e-5);
  int k = ns - 2;
  while (k > 0 && cs[k] >= 1.0) --k;
  double t2 = cs[k];
  if (cl[nl - 2] != 1.0 && cl[nl - 2] > t2) t2 = cl[nl - 2];
  double b0[3], b1[3], b2[3], b3[3];
  blended_spine_point(s, 0.0, b0);
  blended_spine_point(s, t1, b1);
  blended_spine_point(s, t2, b2);
  blended_spine_point(s, 1.0, b3);
  for (int i = 0; i < 3; ++i) {
    s->d[10 + i] = b1[i] - b0[i];
    s->d[13 + i] = b3[i] - b2[i];
  }
  normalise(s->d + 10);
  normalise(s->d + 13);
}

void smooth_segment_tangents(VrbSegment* s) {
  if (!s->previous) std::memcpy(s->d + 16, s->d + 10, 3 * sizeof(double));
  if (s->next) {
    if (s->next->direction == s->direction) {
      for (int i = 0; i < 3; ++i) s->d[19 + i] = s->d[13 + i] + s->next->d[10 + i];
    } else {
      KernelBSplineCurve* spine = end_spine(s);
      eval_kernel_bspline_curve(spine, 1.0, 1);
      std::memcpy(s->d + 19, spine->result + 3, 3 * sizeof(double));
    }
    normalise(s->d + 19);
    std::memcpy(s->next->d + 16, s->d + 19, 3 * sizeof(double));
  } else {
    std::memcpy(s->d + 19, s->d + 13, 3 * sizeof(double));
  }
}

int buildDCURVE_rball_spined(VrbSegment* s, double* buffer, double tolerance) {
  const int ns = s->small_trace->count, nl = s->large_trace->count;
  const bool large_primary = s->large_chord_params[1] <= s->small_chord_params[1];
  const double* primary = large_primary ? s->large_chord_params : s->small_chord_params;
  const double* secondary = large_primary ? s->small_chord_params : s->large_chord_params;
  const int np = large_primary ? nl : ns, nsec = large_primary ? ns : nl;
  int n = 0;
  blended_spine_point(s, 0.0, buffer);
  n = 1;
  int ip = 0, is = 0;
  while (ip < np - 1) {
    const double next = primary[ip + 1];
    int i = 0;
    while (is + 1 + i < nsec && secondary[is + 1 + i] < next) ++i;
    if (i < 2) {
      ++ip;
      is += i;
      blended_spine_point(s, next, buffer + 3 * n++);
    } else {
      for (int k = 0; k < i - 1; ++k) {
        ++is;
        blended_spine_point(s, secondary[is], buffer + 3 * n++);
      }
    }
  }
  auto* params = static_cast<double*>(kernel_alloc(sizeof(double) * static_cast<std::size_t>(n)));
  KernelBSplineCurve* fit = fit_spine_points(2, buffer, n, s->d + 16, s->d + 19, 40 * tolerance, 8, params);
  kernel_free(params);
  s->spine.kind = 2;
  s->spine.s1 = SCurveRef{0, kSCurveBSpline, fit};
  s->spine.s2 = SCurveRef{};
  free_kernel_bspline_curve(s->small_spine);
  free_kernel_bspline_curve(s->large_spine);
  s->small_spine = s->large_spine = nullptr;
  kernel_free(s->small_chord_params);
  kernel_free(s->large_chord_params);
  s->small_chord_params = s->large_chord_params = nullptr;
  return 0;
}

void refine_segment_special_points(KernelSurface* a, KernelSurface* b, VrbSegment* s) {
  RefineWorkspace* ws = nullptr;
  refine_sol(8, 8, 1, &ws);
  auto range = [](const KernelSurface* surface, int dir, double tol) {
    const bool closed = dir == 0 ? (surface->closed == 1 || surface->closed == 3)
                                 : (surface->closed == 2 || surface->closed == 3);
    if (!closed) return RefineBound{-1e10, 1e10, tol};
    return dir == 0 ? RefineBound{surface->u_params[0], surface->u_params[surface->n], tol}
                    : RefineBound{surface->v_params[0], surface->v_params[surface->m], tol};
  };
  const RefineBound bounds[9] = {{0, 0, 0},          range(a, 0, 1e-6),  range(a, 1, 1e-6),
                                 range(b, 0, 1e-6),  range(b, 1, 1e-6),  {-1e10, 1e10, 0.001},
                                 {-1e10, 1e10, 0.001}, {-1e10, 1e10, 0.001}, {-1e10, 1e10, 1e-5}};
  BlendSpecialPoint* head = s->special_points;
  BlendSpecialPoint* e = head;
  try {
    while (e) {
      for (int which = 0; which < 2; ++which) {
        const double t = which == 0 ? e->first_spine : e->second_spine;
        double w, w1;
        radius_weight_at(s, t, &w, &w1);
        const double* small = which == 0 ? e->small_first_params : e->small_second_params;
        const double* large = which == 0 ? e->first_params : e->second_params;
        const double* start = s->direction == 1 ? small : large;
        const double* end = s->direction == 1 ? large : small;
        double x[9] = {};
        for (int i = 0; i < 4; ++i) x[1 + i] = w * start[i] + w1 * end[i];
        D_CURVE(&s->spine, t, 0, x + 5);
        set_patch_window(0);
        set_section_frame(a, b, &s->spine, t);
        double residual = 0.0;
        for (int k = 0; k < 4; ++k)
          solve_refine(8, 8, x, section_residuals, section_jacobian, bounds, 1e-10, 0.005, nullptr, x, &residual, &ws);
        double* block = which == 0 ? e->block_b : e->block_a;
        for (int i = 0; i < 7; ++i) block[i] = x[1 + i];
        block[7] = t;
        block[8] = x[8];
      }
      e = e->next == head ? nullptr : e->next;
    }
  } catch (...) {
    refine_sol(8, 8, 0, &ws);
    throw;
  }
  refine_sol(8, 8, 0, &ws);
  kernel_free(s->radius_weights);
  s->radius_weights = nullptr;
}
