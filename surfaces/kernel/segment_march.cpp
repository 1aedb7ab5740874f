#include "surfaces/kernel/segment_march.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_uvcurve.h"
#include "surfaces/kernel/kernel_vector.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_problem.h"
#include "surfaces/kernel/march_shared.h"

namespace {

constexpr double kSplitTol = 1e-8;
constexpr double kSegmentMaxStep = 0.05;

SegmentMarchState& state() { return kernel_context().segment_march; }

bool whole(double v) { return std::ceil(v) == v; }

void segm_residual(const double* x, double* f, void*) {
  double c[1];
  inquire_mcrv2(x[2], 0, c);
  f[1] = x[1] - c[0];
}

void segm_jacobian(const double* x, double* f, double** j, void*) {
  double c[2];
  inquire_mcrv2(x[2], 1, c);
  f[1] = x[1] - c[0];
  j[1][1] = 1;
  j[1][2] = -c[1];
}

void segm_hessian(const double* x, double* f, double** j, double*** h, void*) {
  double c[3];
  inquire_mcrv2(x[2], 2, c);
  f[1] = x[1] - c[0];
  j[1][1] = 1;
  j[1][2] = -c[1];
  h[1][1][1] = h[1][1][2] = h[1][2][1] = 0;
  h[1][2][2] = -c[2];
}

void segm_init(void*) {
  MarchEngine& e = march_engine();
  const double tol = e.m_eps / 2;
  e.march_bounds[0] = RefineBound{-HUGE_VAL, HUGE_VAL, tol};
  e.march_bounds[1] = RefineBound{0.0, static_cast<double>(state().curve->n), tol};
  e.march_var_flags[0] = kVarPatchBorders;
  e.march_var_flags[1] = kVarPatchBorders;
}

void segm_error(int code, void*) {
  std::printf("SEGMENT_MARCH_ERROR. CODE: %d\n", code);
  kernel_memory_error(999);
}

void segm_update_span(int variable, double value, int direction, void*) {
  MarchEngine& e = march_engine();
  double low = std::floor(value);
  if (direction == -1) low -= 1;
  if (variable == 1) {
    const double n = state().curve->n;
    if (low < 0) low = 0;
    if (low > n - 1) low = n - 1;
    const_cast<KernelUVCurve*>(state().curve)->window_segment = static_cast<int>(low);
  }
  e.march_border_low = low;
  e.march_border_high = low + 1;
}

void segm_start_direction(TerminationPoint* start, void*) {
  start->tangent[1] = state().direction[0];
  start->tangent[2] = state().direction[1];
}

void segm_finish(MarchCurve*, void*) {}

// Exactly sorted split parameters without whole numbers and without the later
// of two neighbours closer than kSplitTol.
void prune_split_params(std::vector<double>& v) {
  v.erase(std::remove_if(v.begin(), v.end(), whole), v.end());
  if (v.size() == 1 && v[0] - std::floor(v[0]) < kSplitTol) v.clear();
  std::vector<double> kept;
  for (double p : v)
    if (kept.empty() || !(p - kept.back() < kSplitTol)) kept.push_back(p);
  v.swap(kept);
}

// The engine, its mode and largest step are put back on every way out.
struct SegmentEngineGuard {
  SegmentEngineGuard() : max_step(march_engine().march_max_step) {}
  ~SegmentEngineGuard() {
    if (configured && !released) {
      march_abandon();
      march_restore_mode();
    }
    march_engine().march_max_step = max_step;
    state() = SegmentMarchState{};
  }
  SegmentEngineGuard(const SegmentEngineGuard&) = delete;
  SegmentEngineGuard& operator=(const SegmentEngineGuard&) = delete;
  void release() {
    march_restore_mode();
    march_free_workspace();
    released = true;
  }
  double max_step;
  bool configured = false;
  bool released = false;
};

}  // namespace

void inquire_mcrv2(double t, int order, double* values) {
  if (order > 3) {
    std::printf("inquire_mcrv2 WARNING: order is too high (%d)\n", order);
    order = 3;
  }
  const SegmentMarchState& st = state();
  const KernelUVCurve* c = st.curve;
  const int n = c->n;
  // A whole t belongs to the segment before it; t <= 0 (or NaN) to the
  // first, t >= n to the last.
  int i;
  if (!(t > 0))
    i = 0;
  else if (t >= n)
    i = n - 1;
  else
    i = static_cast<int>(t) - (whole(t) ? 1 : 0);
  const double s = t - i;
  const double r = 1 - s;
  const double w[4][4] = {{r * r * r, 3 * s * r * r, 3 * s * s * r, s * s * s},
                          {-3 * r * r, r * (3 - 9 * s), 6 * s - 9 * s * s, 3 * s * s},
                          {6 * r, 18 * s - 12, 6 - 18 * s, 6 * s},
                          {-6, 18, -18, 6}};
  const double* p = c->points + 8 * i + st.coordinate;
  for (int l = 0; l <= order; ++l) {
    values[l] = 0;
    for (int k = 0; k < 4; ++k) values[l] += w[l][k] * p[2 * k];
  }
}

void set_uvcurve_closed_flag(const KernelSurface* surface, KernelUVCurve* curve, double tol) {
  double a[9], b[9], pa[3], pb[3];
  INQ_UVCURVE(curve, curve->params[0], 0, a);
  INQ_UVCURVE(curve, curve->params[curve->n], 0, b);
  INQ_SURF(surface, a[0], a[1], 0, pa);
  INQ_SURF(surface, b[0], b[1], 0, pb);
  curve->closed = dvec3_dist2(pa, pb) < tol / 10 ? 1 : 0;
}

void split_bezier2(double* work, double t) {
  t = std::fmod(t, 1.0);
  double* q = work + 8;
  double p[4][2];
  std::memcpy(p, q, sizeof p);
  double l[4][2], rr[4][2];
  for (int k = 0; k < 2; ++k) {
    const double a = p[0][k] + t * (p[1][k] - p[0][k]);
    const double b = p[1][k] + t * (p[2][k] - p[1][k]);
    const double c = p[2][k] + t * (p[3][k] - p[2][k]);
    const double ab = a + t * (b - a);
    const double bc = b + t * (c - b);
    const double m = ab + t * (bc - ab);
    l[0][k] = p[0][k];
    l[1][k] = a;
    l[2][k] = ab;
    l[3][k] = m;
    rr[0][k] = m;
    rr[1][k] = bc;
    rr[2][k] = c;
    rr[3][k] = p[3][k];
  }
  std::memcpy(work, l, sizeof l);
  std::memcpy(q, rr, sizeof rr);
}

void subdivide(const double* segment, double* out, double* local_params, int index, int count) {
  double work[16];
  std::memcpy(work + 8, segment, 8 * sizeof(double));
  for (int k = count; k >= 1; --k) {
    const double l0 = local_params[0];
    split_bezier2(work, l0);
    std::memcpy(out + 8 * index, work, 8 * sizeof(double));
    ++index;
    for (int i = 1; i < k; ++i) local_params[i - 1] = (local_params[i] - l0) / (1 - l0);
  }
  std::memcpy(out + 8 * index, work + 8, 8 * sizeof(double));
}

KernelUVCurve* recompute_curve(const KernelUVCurve* curve, int count, const double* split_params,
                               double* start_param, double* end_param) {
  const int n = curve->n;
  const int m = n + count;
  auto* c = static_cast<KernelUVCurve*>(kernel_calloc(1, sizeof(KernelUVCurve)));
  *c = KernelUVCurve{};
  c->kind = 0;
  c->n = m;
  c->window_segment = curve->window_segment;
  c->closed = curve->closed;
  c->order = curve->order;
  c->reserved1 = curve->reserved1;
  c->reserved2 = curve->reserved2;
  c->surface = curve->surface;
  c->pieces = curve->pieces;
  if (curve->pieces > 0 && curve->piece_offsets) {
    c->piece_offsets = static_cast<int*>(kernel_alloc(sizeof(int) * static_cast<std::size_t>(curve->pieces)));
    std::memcpy(c->piece_offsets, curve->piece_offsets, sizeof(int) * static_cast<std::size_t>(curve->pieces));
  }
  c->params = static_cast<double*>(kernel_alloc(sizeof(double) * (static_cast<std::size_t>(m) + 1)));
  for (int k = 0; k <= m; ++k) c->params[k] = k;
  c->points = static_cast<double*>(kernel_alloc(sizeof(double) * 8 * static_cast<std::size_t>(m)));

  // Old parameter of each new breakpoint.
  std::vector<double> old(split_params, split_params + count);
  for (int k = 0; k <= n; ++k) old.push_back(k);
  std::sort(old.begin(), old.end());
  auto map = [&](double p) {
    int k = static_cast<int>(std::upper_bound(old.begin(), old.end(), p) - old.begin()) - 1;
    if (k >= m) return static_cast<double>(m);
    if (k < 0) k = 0;
    return k + (p - old[k]) / (old[k + 1] - old[k]);
  };
  *start_param = map(*start_param);
  *end_param = map(*end_param);

  int cursor = 0, cuts = 0;
  std::vector<double> locals;
  std::vector<int> new_start(static_cast<std::size_t>(n) + 1, m);
  for (int j = 0; j < n; ++j) {
    new_start[j] = j + cuts;
    locals.clear();
    while (cursor < count && std::floor(split_params[cursor]) == j) locals.push_back(split_params[cursor++] - j);
    const double* seg = curve->points + 8 * j;
    if (locals.empty()) {
      std::memcpy(c->points + 8 * (j + cuts), seg, 8 * sizeof(double));
    } else {
      subdivide(seg, c->points, locals.data(), j + cuts, static_cast<int>(locals.size()));
      cuts += static_cast<int>(locals.size());
    }
  }
  // Pieces start on segments: their offsets follow the segments' new places.
  for (int i = 0; i < c->pieces && c->piece_offsets; ++i) {
    const int o = c->piece_offsets[i];
    if (o >= 0 && o % 8 == 0 && o / 8 <= n) c->piece_offsets[i] = 8 * new_start[o / 8];
  }
  return c;
}

void SEGMENT_MARCH(const KernelUVCurve* curve, const double* start, const double* end, double tol,
                   MarchCurve** result_out) {
  SegmentMarchState& st = state();
  st.curve = curve;
  double dc[2];
  inquire_mcrv2(start[1], 1, dc);
  st.direction[0] = dc[1] / 10;
  st.direction[1] = (end[1] - start[1]) / 10;

  MarchEngine& e = march_engine();
  e.march_eval_values = segm_residual;
  e.march_eval_jacobian = segm_jacobian;
  e.march_eval_hessian = segm_hessian;
  e.march_prepare = segm_init;
  e.march_report_error = segm_error;
  e.march_switch_border = segm_update_span;
  e.march_same_point = march_same_point;
  e.march_start_tangent = segm_start_direction;
  e.march_finish = segm_finish;
  e.march_fill_position = march_output_none;
  e.march_user = nullptr;
  march_set_tolerances_segment(tol, tol / 100);
  e.march_tolerance_set = march_set_tolerances_segment;

  double x0[3] = {0, start[0], start[1]}, t0[3] = {0, 0, 0};
  double x1[3] = {0, end[0], end[1]}, t1[3] = {0, 0, 0};
  TerminationPoint from, to;
  from.x = x0;
  from.tangent = t0;
  to.x = x1;
  to.tangent = t1;
  segm_start_direction(&from, nullptr);
  segm_start_direction(&to, nullptr);
  MarchCurve* result = nullptr;
  const int code = march_curve(1, &from, &to, &result);
  if (result) march_remove_duplicates(result, 2);
  *result_out = result;
  if (code == kStepAbort) {
    std::printf("SEGMENT_MARCH aborted with code: %d\n", code);
    kernel_memory_error(999);
  }
}

KernelUVCurve* segment_march(KernelSurface* surface, KernelUVCurve* curve, double* start_param,
                             double* end_param, double tol) {
  SegmentEngineGuard guard;
  SegmentMarchState& st = state();
  st.curve = curve;
  set_uvcurve_closed_flag(surface, curve, tol);
  march_configure(2, 1);
  guard.configured = true;
  march_engine().march_max_step = kSegmentMaxStep;
  MarchCurve* results[2] = {nullptr, nullptr};
  for (int k = 0; k < 2; ++k) {
    st.coordinate = k;
    double c0, c1;
    inquire_mcrv2(*start_param, 0, &c0);
    inquire_mcrv2(*end_param, 0, &c1);
    const double from[2] = {c0, *start_param}, to[2] = {c1, *end_param};
    SEGMENT_MARCH(curve, from, to, tol / 10, &results[k]);
  }
  guard.release();

  std::vector<double> split;
  for (MarchCurve* r : results)
    for (MarchPosition* p = r ? r->first : nullptr; p; p = p->next)
      if (whole(p->x[1])) split.push_back(p->x[2]);
  std::sort(split.begin(), split.end());
  prune_split_params(split);

  KernelUVCurve* out = curve;
  if (!split.empty())
    out = recompute_curve(curve, static_cast<int>(split.size()), split.data(), start_param, end_param);
  for (MarchCurve* r : results)
    if (r) free_march_curve(r);
  return out;
}

void free_marched_uvcurve(const KernelUVCurve* input_curve, KernelUVCurve** curve_link) {
  KernelUVCurve* c = *curve_link;
  if (!c || c == input_curve) return;
  kernel_free(c->points);
  kernel_free(c->params);
  if (c->piece_offsets) kernel_free(c->piece_offsets);
  kernel_free(c);
  *curve_link = nullptr;
}
