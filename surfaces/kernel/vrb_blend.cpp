#include "surfaces/kernel/vrb_blend.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "surfaces/kernel/blend_core.h"
#include "surfaces/kernel/blend_sections.h"
#include "surfaces/kernel/blend_surface.h"
#include "surfaces/kernel/blend_types.h"
#include "surfaces/kernel/driver_frame.h"
#include "surfaces/kernel/kernel_bspline.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_problem.h"
#include "surfaces/kernel/numeric_arrays.h"
#include "surfaces/kernel/planar_vector.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/kernel/start_points.h"
#include "surfaces/kernel/surface_curvature.h"
#include "surfaces/kernel/traced_curve_fit.h"
#include "surfaces/kernel/vrb_bridges.h"
#include "surfaces/kernel/vrb_end_point.h"
#include "surfaces/kernel/vrb_records.h"
#include "surfaces/kernel/vrb_spine_march.h"
#include "surfaces/kernel/vrb_spines.h"
#include "surfaces/kernel/vrb_trace.h"

namespace {

[[noreturn]] void fail(const char* message) {
  std::fputs(message, stdout);
  std::fflush(stdout);
  kernel_memory_error(1);
}

void* vrb_alloc(std::size_t bytes, const char* message) {
  void* p = GIVMEM(kernel_context().current_chain, bytes);
  if (!p) fail(message);
  std::memset(p, 0, bytes);
  return p;
}

UvBezierChain chain_of(const KernelResultCurve* c, int side) {
  UvBezierChain chain;
  chain.n = c->fit[side].segments();
  chain.points = const_cast<double*>(c->fit[side].points.data());
  return chain;
}

void copy_block(const VrbEndRecord& r, double* block) { std::memcpy(block, r.v, 8 * sizeof(double)); }
VrbEndRecord record_of(const double* block) {
  VrbEndRecord r;
  std::memcpy(r.v, block, 8 * sizeof(double));
  return r;
}

// The start blocks of segment i > 0 from the previous segment's end blocks,
// the missing one by the radius change.
void take_over_start(KernelSurface* a, KernelSurface* b, VrbSegmentSet* set, int i, double tol) {
  VrbSegment& s = set->segments[i];
  const VrbSegment& p = set->segments[i - 1];
  if (p.d[3] == s.d[2]) std::memcpy(s.small_start, p.large_end, sizeof s.small_start);
  if (p.d[2] == s.d[3]) std::memcpy(s.large_start, p.small_end, sizeof s.large_start);
  if (p.d[3] == s.d[3]) std::memcpy(s.large_start, p.large_end, sizeof s.large_start);
  if (p.d[2] == s.d[2]) std::memcpy(s.small_start, p.small_end, sizeof s.small_start);
  std::memcpy(s.d + 4, p.d + 7, 3 * sizeof(double));
  VrbEndRecord to;
  if (s.direction == 2) {
    std::memcpy(s.large_start, s.small_start, sizeof s.large_start);
  } else if (s.direction == 1) {
    const VrbEndRecord from = record_of(s.small_start);
    vrb_end_point_to_radius(a, b, tol, s.d[3], &from, &to);
    copy_block(to, s.large_start);
  } else {
    const VrbEndRecord from = record_of(s.large_start);
    vrb_end_point_to_radius(a, b, tol, s.d[2], &from, &to);
    copy_block(to, s.small_start);
  }
}

void end_points(KernelSurface* a, KernelSurface* b, const UvBezierChain* chains, VrbSegmentSet* set, double tol) {
  for (int i = 0; i < set->segment_count; ++i) {
    VrbSegment& s = set->segments[i];
    VrbEndRecord r1, r2;
    if (i == 0) {
      VRB_END_POINT(a, b, chains, tol / 2, s.d[0], s.d[2], s.d[3], &r1, &r2, s.d + 4);
      copy_block(r1, s.small_start);
      copy_block(r2, s.large_start);
    }
    if (i > 0) take_over_start(a, b, set, i, tol);
    // After the start: the radius change moves in the end plane of the
    // last end point, this segment's start.
    VRB_END_POINT(a, b, chains, tol / 2, s.d[1], s.d[2], s.d[3], &r1, &r2, s.d + 7);
    copy_block(r1, s.small_end);
    copy_block(r2, s.large_end);
  }
}

// The final trace of every segment from its start point to its end point
// over the pieces between the special points of its ring.
void final_traces(KernelSurface* a, KernelSurface* b, VrbSegmentSet* set, double tol, double eps) {
  const int sign_a = a->side == 1 ? 1 : -1;
  const int sign_b = b->side == 1 ? 1 : -1;
  kernel_context().blend.blend_kind = 5;
  march_engine().march_max_step = 0.05;
  for (int i = 0; i < set->segment_count; ++i) {
    VrbSegment& s = set->segments[i];
    MarchCurve* start_trace = s.direction == 1 ? s.small_trace : s.large_trace;
    MarchCurve* end_trace = s.direction == 1 ? s.large_trace : s.small_trace;
    MarchPosition* start = start_trace->first;
    start_trace->first = start->next;
    MarchPosition* end = end_trace->last;
    MarchPosition* before_end = end_trace->first;
    while (before_end && before_end->next != end) before_end = before_end->next;
    if (before_end) before_end->next = nullptr;
    end_trace->last = before_end;
    if (end_trace->first == end) end_trace->first = nullptr;
    --start_trace->count;
    --end_trace->count;
    free_march_curve(s.small_trace);
    free_march_curve(s.large_trace);
    s.small_trace = s.large_trace = nullptr;
    BlendSpecialPoint* head = new_blend_special_point_before(s.special_points);
    s.special_points = head;
    head->kind = kSpecialSegmentEnd;
    head->owner = &s;
    std::memcpy(head->block_a, start->x + 1, 4 * sizeof(double));
    head->block_a[7] = 0.0;
    std::memcpy(head->block_b, end->x + 1, 4 * sizeof(double));
    head->block_b[7] = 1.0;
    head->second_spine = 0.0;
    head->first_spine = 1.0;
    vrb_march_piece_spines(a, b, start, end, tol, eps, &s, sign_a, sign_b);
    free_position_record(start);
    free_position_record(end);
  }
}

void assemble(KernelSurface* a, KernelSurface* b, VrbSegmentSet* set, const VrbBlendRequest& request, double tol) {
  int total = 0;
  const int n = set->segment_count;
  for (int i = 0; i < n; ++i) total += set->segments[i].count;
  for (int i = 0; i + 1 < n; ++i) {
    VrbSegment& s = set->segments[i];
    VrbSegment& next = set->segments[i + 1];
    if (s.last_patch) s.last_patch->next = next.first_patch;
    if (s.last_section) s.last_section->next = next.sections;
  }
  VrbSegment& first = set->segments[0];
  patch_cells_to_net(total, first.first_patch, request.net);
  // After the net is written, which clears the flag.
  request.net->closed = set->closed == 1 ? 1 : 0;
  keep_net_points(request.net);
  if (set->closed == 1 && first.final_trace) first.final_trace->closed = 1;
  make_blend_boundary(first.sections, first.final_trace, request.result);
  BlendState& st = kernel_context().blend;
  st.balls.clear();
  if (st.keep_balls)
    for (const BlendSection* section = first.sections; section; section = section->next) {
      const MarchPosition* p = section->position;
      if (!p) continue;
      double q[3];
      INQ_SURF(a, p->x[1], p->x[2], 0, q);
      const double* c = p->x + 5;
      st.balls.insert(st.balls.end(), {c[0], c[1], c[2], std::sqrt((c[0] - q[0]) * (c[0] - q[0]) + (c[1] - q[1]) * (c[1] - q[1]) + (c[2] - q[2]) * (c[2] - q[2]))});
    }
  fit_traced_curve(tol, a, request.result, 0);
  fit_traced_curve(tol, b, request.result, 1);
  // Each segment releases its own lists.
  for (int i = 0; i < n; ++i) {
    VrbSegment& s = set->segments[i];
    if (s.last_patch) s.last_patch->next = nullptr;
    if (s.last_section) s.last_section->next = nullptr;
  }
}

}  // namespace

void base_curve_point(KernelSurface* a, const UvBezierChain* chain, double t, double* p) {
  double u, v;
  uv_chain_point(chain, t, &u, &v);
  INQ_SURF(a, u, v, 0, p);
}

void uv_curve_point_derivative(const UvBezierChain* chain, double t, double* uv, double* duv) {
  uv_chain_point_deriv(chain, t, &uv[0], &uv[1], &duv[0], &duv[1]);
}

int surface_point_near_curve(const double* p, KernelSurface* s, const UvBezierChain* chain, double* uv) {
  return inv_pos_surf(p, s, chain, uv);
}

double surface_curvature_radius(KernelSurface* s, double u, double v, double du, double dv, double* k1, double* k2) {
  double e[27];
  INQ_SURF(s, u, v, 2, e);
  // Entry [a][b] at 3 (3a + b).
  const double* sv = e + 3;
  const double* svv = e + 6;
  const double* su = e + 9;
  const double* suv = e + 12;
  const double* suu = e + 18;
  const double k = normal_curvature(du, dv, su, sv, suu, svv, suv, s->side == 1 ? 1 : -1, k1, k2);
  return k < 0.001 ? 1000.0 : 1.0 / k;
}

int check_radius_feasibility(VrbSegmentSet* set, KernelSurface* a, KernelSurface* b, const KernelResultCurve* base,
                             const double* positions, const double* radii, int count) {
  const UvBezierChain on_a = chain_of(base, 0), on_b = chain_of(base, 1);
  const bool closed = set->closed == 1;
  int code = 0;
  for (int i = 0; i < count && code == 0; ++i) {
    const double r = radii[i];
    const double r_prev = i > 0 ? radii[i - 1] : closed ? radii[count - 1] : -INFINITY;
    const double r_next = i + 1 < count ? radii[i + 1] : closed ? radii[0] : -INFINITY;
    const double t = positions[i];
    double uv[2], duv[2], e[12];
    uv_curve_point_derivative(&on_a, t, uv, duv);
    INQ_SURF(a, uv[0], uv[1], 1, e);
    double tangent[3];
    for (int k = 0; k < 3; ++k) tangent[k] = duv[1] * e[3 + k] + duv[0] * e[6 + k];
    double k1, k2;
    const double rho1 = surface_curvature_radius(a, uv[0], uv[1], duv[0], duv[1], &k1, &k2);
    double uvb[2], duvb[2];
    if (t == 0.0) {
      uv_curve_point_derivative(&on_b, 0.0, uvb, duvb);
    } else if (t == static_cast<double>(on_a.n)) {
      uv_curve_point_derivative(&on_b, on_b.n, uvb, duvb);
    } else {
      if (inv_pos_failed(surface_point_near_curve(e, b, &on_b, uvb))) kernel_memory_error(1);
      double f[12];
      INQ_SURF(b, uvb[0], uvb[1], 1, f);
      duvb[0] = tangent[0] * f[6] + tangent[1] * f[7] + tangent[2] * f[8];
      duvb[1] = tangent[0] * f[3] + tangent[1] * f[4] + tangent[2] * f[5];
    }
    const double rho2 = surface_curvature_radius(b, uvb[0], uvb[1], duvb[0], duvb[1], &k1, &k2);
    const double limit = 0.8 * std::min(rho1, rho2);
    code = (limit <= r ? 1 : 0) | (limit <= r_prev ? 2 : 0) | (limit <= r_next ? 4 : 0);
  }
  kernel_context().blend.radius_check_code = code;
  return code;
}

int vrb_blend_retry(KernelSurface*, KernelSurface*, const VrbBlendRequest&, int*, const double**, const double**, int) {
  return 0;
}

int impl_vrb1_blend(KernelSurface* a, KernelSurface* b, const VrbBlendRequest& request) {
  const int count = request.count;
  if (count < 2) fail("At least 2 positions are needed to variable radius blend !\n");
  auto* set = static_cast<VrbSegmentSet*>(vrb_alloc(sizeof(VrbSegmentSet), "Memory allocation error in  impl_vrb1_blend  0 \n"));
  set->segment_count = count - 1;
  set->run_count = 0;
  double tol = request.tolerance;
  const double eps = std::min(request.eps, 1e-5);
  set_patch_window(0);
  const UvBezierChain chains[2] = {chain_of(request.base, 0), chain_of(request.base, 1)};
  const double n = chains[0].n;
  const double* pos = request.positions;
  const double* radii = request.radii;
  {
    const double p0 = pos[0], p1 = pos[count - 1];
    const bool ends = p0 == p1 || (p0 == 0 && p1 == n) || (p1 == 0 && p0 == n);
    double q0[3], q1[3];
    base_curve_point(a, &chains[0], p0, q0);
    base_curve_point(a, &chains[0], p1, q1);
    const double d2 = (q0[0] - q1[0]) * (q0[0] - q1[0]) + (q0[1] - q1[1]) * (q0[1] - q1[1]) + (q0[2] - q1[2]) * (q0[2] - q1[2]);
    set->closed = ends && d2 <= tol * tol && radii[count - 1] == radii[0] ? 1 : 2;
  }
  if (check_radius_feasibility(set, a, b, request.base, pos, radii, count) != 0) {
    kernel_free(set);
    int c = count;
    const double* p = pos;
    const double* r = radii;
    return vrb_blend_retry(a, b, request, &c, &p, &r, kernel_context().blend.radius_check_code);
  }
  KernelContext& k = kernel_context();
  if (!k.pascal) {
    ini_pascal(10);
    k.vrb_pascal_built = true;
  }
  const int segs = set->segment_count;
  set->segments = static_cast<VrbSegment*>(vrb_alloc(sizeof(VrbSegment) * static_cast<std::size_t>(segs),
                                                     "Memory allocation error in  impl_vrb1_blend  1 \n"));
  for (int i = 0; i < segs; ++i) {
    VrbSegment& s = set->segments[i];
    s.d[0] = pos[i];
    s.d[1] = pos[i + 1];
    s.d[2] = std::min(radii[i], radii[i + 1]);
    s.d[3] = std::max(radii[i], radii[i + 1]);
    s.direction = radii[i + 1] > radii[i] ? 1 : radii[i + 1] == radii[i] ? 2 : 0;
    s.owner = set;
    s.next = i + 1 < segs ? &set->segments[i + 1] : set->closed == 1 ? &set->segments[0] : nullptr;
    s.previous = i > 0 ? &set->segments[i - 1] : set->closed == 1 ? &set->segments[segs - 1] : nullptr;
  }
  end_points(a, b, chains, set, tol);

  k.blend.blend_kind = 0;
  for (int i = 0; i < segs; ++i) {
    VrbSegment& s = set->segments[i];
    VRBRB_MARCH2(a, b, s.small_start, s.small_end, s.d + 4, s.d + 7, tol, eps, s.d[2], &s.small_trace);
    VRBRB_MARCH2(a, b, s.large_start, s.large_end, s.d + 4, s.d + 7, tol, eps, s.d[3], &s.large_trace);
  }
  set_patch_window(0);
  cut_segment_bumps(set);
  int longest = 0;
  for (int i = 0; i < segs; ++i) {
    fill_rball_spines(a, &set->segments[i]);
    longest = std::max(longest, set->segments[i].small_trace->count + set->segments[i].large_trace->count);
  }
  auto* buffer = static_cast<double*>(vrb_alloc(sizeof(double) * 3 * static_cast<std::size_t>(std::max(longest, 50) + 10),
                                                "Memory allocation error in  impl_vrb1_blend  2 \n"));
  detect_mono_sequence(set);
  for (int i = 0; i < segs; ++i) fit_segment_spines(a, &set->segments[i], buffer, 5 * tol);
  for (int r = 0; r < set->run_count; ++r) calc_bulge_rball(set->run_starts[r]);
  for (int i = 0; i < segs; ++i) segment_spine_end_tangents(&set->segments[i]);
  for (int i = 0; i < segs; ++i) smooth_segment_tangents(&set->segments[i]);
  for (int i = 0; i < segs; ++i) buildDCURVE_rball_spined(&set->segments[i], buffer, 5 * tol);
  kernel_free(buffer);
  k.blend.run_tol1 = tol;
  tol = std::max(tol, 0.01);
  k.blend.run_tol2 = tol;
  for (int i = 0; i < segs; ++i) refine_segment_special_points(a, b, &set->segments[i]);
  final_traces(a, b, set, tol, eps);
  assemble(a, b, set, request, tol);
  free_special_point_rings(set);
  free_vrb_segments(set);
  return 1;
}

int vrb_blend_core(PatchNet* na, int side_a, PatchNet* nb, int side_b, const VrbBlendRequest& request) {
  request.net->n = request.net->m = 0;
  request.net->net = nullptr;
  march_engine().march_max_step = 0.1;
  if (request.count < 2) return 17;
  close_surface_seams(na, request.tolerance);
  close_surface_seams(nb, request.tolerance);
  KernelSurface* a = nullptr;
  KernelSurface* b = nullptr;
  new_kernel_surface(na, &a);
  new_kernel_surface(nb, &b);
  a->side = side_a;
  b->side = side_b;
  march_engine().sxs_surface_a = a;
  march_engine().sxs_surface_b = b;
  const int made = impl_vrb1_blend(a, b, request);
  free_kernel_surface(a);
  free_kernel_surface(b);
  march_engine().sxs_surface_a = march_engine().sxs_surface_b = nullptr;
  return made ? 0 : 1;
}

int vrb_blend_driver(PatchNet* a, int side_a, PatchNet* b, int side_b, const VrbBlendRequest& request) {
  KernelDriverSetup setup;
  setup.error_line = "\n*** ERROR IN VRB BLENDING: %d\n";
  setup.on_error = [&request] {
    vrb_release_pascal();
    free_result_curve(request.result);
    request.net->net = nullptr;
    request.net->n = request.net->m = 0;
  };
  int result = 0;
  const int code = run_kernel_driver(setup, [&] { result = vrb_blend_core(a, side_a, b, side_b, request); });
  // The table lived on the run's chain.
  vrb_release_pascal();
  return code != 0 ? code : result;
}
