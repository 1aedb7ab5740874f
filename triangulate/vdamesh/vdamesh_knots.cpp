#include "triangulate/vdamesh/vdamesh_knots.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "triangulate/trimkernel/trim_context.h"
#include "triangulate/trimkernel/trim_geom.h"
#include "triangulate/trimkernel/trim_storage.h"
#include "triangulate/trimkernel/trim_verify.h"
#include "triangulate/vdamesh/vdamesh_output.h"
#include "util/breakpoints.h"
#include "util/bspl.h"
#include "util/flatten.h"
#include "util/patchstore.h"
#include "util/poly2.h"
#include "util/utilmem.h"

namespace vdm {

namespace {

using trimk::TrimContext;
using trimk::TrimLoop;
using trimk::TrimUV;

// Edges shorter than this in u and in v are not refined.
constexpr double kShortestRefined = 1.1920928955078125e-7;

double& coordinate(TrimUV& p, int d) { return d == 0 ? p.u : p.v; }

const TrimUV& uv_at(const TrimLoop* loop, int32_t index) { return loop->list.entries[index].point->uv; }

// A new point at index (after index - 1) at uv with its 3D point. 1, or 0
// with *failed set when the point or its 3D point could not be made.
int insert_vertex(TrimContext* kernel, TrimLoop* loop, int32_t index, TrimUV uv, bool* failed) {
  trimk::TrimUVPoint* p = trimk::trim_loop_insert_point(kernel, loop, index);
  if (!p) {
    if (failed) *failed = true;
    return 0;
  }
  p->uv = uv;
  if (vdamesh_make_loop_point(loop, index, kernel)) return 1;
  trimk::trim_vertex_list_remove(kernel, &loop->list, index, 1);
  if (failed) *failed = true;
  return 0;
}

// One vertex on a knot line of direction d into edge (a, a + 1): 1 when
// one was inserted.
int insert_on_knot(TrimContext* kernel, TrimLoop* loop, int32_t a, int d, const double* breaks, bool* failed) {
  TrimUV p0 = uv_at(loop, a), p1 = uv_at(loop, a + 1);
  double d0 = coordinate(p0, d), d1 = coordinate(p1, d);
  double knot = 0;
  if (!vdamesh_knot_inside(&d0, &d1, breaks, kernel->options.projection_tol, &knot)) return 0;
  const double o0 = coordinate(p0, 1 - d), o1 = coordinate(p1, 1 - d);
  TrimUV at;
  coordinate(at, d) = knot;
  coordinate(at, 1 - d) = o0 + (o1 - o0) / (d1 - d0) * (knot - d0);
  return insert_vertex(kernel, loop, a + 1, at, failed);
}

// Splits edge a at every knot line it crosses; the number of vertices
// inserted, in order along the edge.
int32_t split_edge(TrimContext* kernel, TrimLoop* loop, int32_t a, const double* u_breaks, const double* v_breaks,
                   bool* failed) {
  if (!insert_on_knot(kernel, loop, a, 0, u_breaks, failed) && !insert_on_knot(kernel, loop, a, 1, v_breaks, failed))
    return 0;
  const int32_t left = split_edge(kernel, loop, a, u_breaks, v_breaks, failed);
  const int32_t right = split_edge(kernel, loop, a + left + 1, u_breaks, v_breaks, failed);
  return left + right + 1;
}

// The end parameters of accepted pieces of a flattening.
void collect_piece_end(void* user, int, const double interval[2], const double*, const double*, double, double,
                       const double*, UtilTrap*) {
  static_cast<std::vector<double>*>(user)->push_back(interval[1]);
}

// The three coordinate polynomials of the power patch along the straight
// segment from local (a0, a1) to (b0, b1); false on failure.
bool compose_patch_segment(const PatchStore* store, int nu, int nv, double a0, double a1, double b0, double b1,
                           RealArray out[3]) {
  UtilTrap trap;
  return util_trap_run(trap, [&] {
           for (int c = 0; c < 3; ++c) {
             if (!store->values[c]) util_raise(&trap, UTIL_ERR_ARGUMENT);
             const RealArray m = real_array_matrix_view(store->values[c], static_cast<std::size_t>(nu),
                                                        static_cast<std::size_t>(nv));
             poly2_on_segment(&m, a0, a1, b0, b1, &out[c], &trap);
           }
         }) == 0;
}

// The power patch of one cell and the refinement tolerance.
struct RefineCell {
  const PatchStore* store;
  int nu, nv;
  double tolerance;
};

// The cell (segments of both directions) of the edge, with the local
// parameters of its ends; false when the ends lie in different cells.
bool locate_edge(UtilHandle* definition, const TrimUV& a, const TrimUV& b, int cell[2], double local[4]) {
  const ParameterValue start[2] = {{PARAMETER_GLOBAL, 0, 0, a.u}, {PARAMETER_GLOBAL, 0, 0, a.v}};
  const ParameterValue end[2] = {{PARAMETER_GLOBAL, 0, 0, b.u}, {PARAMETER_GLOBAL, 0, 0, b.v}};
  ParameterValue s[2] = {}, e[2] = {};
  if (convert_parameter_pair(definition, start, end, s, e) != UTIL_OK) return false;
  if (s[0].segment != e[0].segment || s[1].segment != e[1].segment) return false;
  cell[0] = s[0].segment;
  cell[1] = s[1].segment;
  local[0] = s[0].value;
  local[1] = s[1].value;
  local[2] = e[0].value;
  local[3] = e[1].value;
  return true;
}

// Refines edge k of the loop inside the cell; the number of vertices
// inserted after it.
int32_t refine_edge(TrimContext* kernel, TrimLoop* loop, int32_t k, const RefineCell& cell, const double local[4],
                    bool* failed) {
  const TrimUV a = uv_at(loop, k), b = uv_at(loop, k + 1);
  if (std::fabs(a.u - b.u) < kShortestRefined && std::fabs(a.v - b.v) < kShortestRefined) return 0;
  RealArray poly[3];
  const bool composed = compose_patch_segment(cell.store, cell.nu, cell.nv, local[0], local[1], local[2], local[3], poly);
  std::vector<double> ends;
  if (composed) {
    const ComponentCurves curve{{&poly[0], &poly[1], &poly[2], nullptr}};
    flatten_init(nullptr);
    flatten_curve(&curve, collect_piece_end, &ends, cell.tolerance, 0, 0, nullptr);
  } else if (failed) {
    *failed = true;
  }
  for (RealArray& p : poly) destroy_real_vector(&p);
  int32_t inserted = 0;
  for (double t : ends) {
    if (t <= 0 || t >= 1) continue;
    const TrimUV at{a.u + (b.u - a.u) * t, a.v + t * (b.v - a.v)};
    inserted += insert_vertex(kernel, loop, k + 1 + inserted, at, failed);
  }
  return inserted;
}

}  // namespace

int32_t vdamesh_knot_index(double x, const double* breaks) {
  int32_t i = 1;
  while (!(x < breaks[i]) && breaks[i] != kBreakpointHighSentinel) ++i;
  return i;
}

void vdamesh_snap_to_knot(double* x, const double* breaks, int32_t i, double t) {
  const double below = breaks[i - 1], above = breaks[i];
  const double k = std::fabs(*x - below) < std::fabs(*x - above) ? below : above;
  const bool snap = (*x == 0 || k == 0) ? std::fabs(*x - k) < t : std::fabs(1 - *x / k) < t;
  if (snap) *x = k;
}

int vdamesh_knot_inside(double* c0, double* c1, const double* breaks, double t, double* knot) {
  double* lo = c0;
  double* hi = c1;
  if (*hi < *lo) std::swap(lo, hi);
  for (int32_t i = vdamesh_knot_index(*lo, breaks); breaks[i] != kBreakpointHighSentinel; ++i) {
    const double k = breaks[i];
    vdamesh_snap_to_knot(lo, breaks, i, t);
    vdamesh_snap_to_knot(hi, breaks, i, t);
    if (*lo < k && k < *hi) {
      *knot = k;
      return 1;
    }
    // An end snapped onto this knot: the edge may still cross the next one.
    if (!(*lo == k && k < *hi)) return 0;
  }
  return 0;
}

int vdamesh_make_loop_point(TrimLoop* loop, int32_t index, TrimContext* kernel) {
  trimk::TrimUVPoint* p = loop->list.entries[index].point;
  trimk::TrimXYZPoint* xyz = trimk::trim_xyz_new_users(kernel, 2);
  if (!xyz) return 0;
  if (!trimk::trim_xyz_add_user(xyz, loop->id, p)) {
    trimk::trim_xyz_free(kernel, xyz);
    return 0;
  }
  if (!trimk::trim_evaluate(kernel, loop->surface, p->uv, &xyz->pos)) return 0;
  trimk::trim_box_add_point_margin(&loop->box, xyz->pos, kernel->options.point_tol * 0.5);
  return 1;
}

int32_t vdamesh_split_loop_at_knots(TrimContext* kernel, TrimLoop* loop, const double* u_breaks,
                                    const double* v_breaks, bool* failed) {
  int32_t inserted = 0;
  for (int32_t a = 0; a + 1 < loop->list.count;) {
    const int32_t n = split_edge(kernel, loop, a, u_breaks, v_breaks, failed);
    inserted += n;
    a += n + 1;
  }
  return inserted;
}

int vdamesh_refine_loop(VdameshEngine* engine, TrimContext* kernel, TrimLoop* loop) {
  VdameshSurface& s = engine->surfaces[loop->surface - 1];
  const double tolerance = s.options.refine_tol > 0 ? s.options.refine_tol : s.options.chord_tol;
  UtilHandle* power = create_basis_object(s.definition, BASIS_POWER);
  if (!power) return 0;
  const double* ub = s.u_breaks->values;
  const double* vb = s.v_breaks->values;
  const double umin = s.domain.bounds[0][0], umax = s.domain.bounds[0][1];
  const double vmin = s.domain.bounds[1][0], vmax = s.domain.bounds[1][1];
  int ok = 1;
  bool failed = false;
  const auto nu = get_degree_in_direction(s.definition, 0) + 1;
  const auto nv = get_degree_in_direction(s.definition, 1) + 1;
  for (int i = 0; ok && i < s.domain.spans_u; ++i)
    for (int j = 0; ok && j < s.domain.spans_v; ++j) {
      const double cu0 = ub[i + 1], cu1 = ub[i + 2], cv0 = vb[j + 1], cv1 = vb[j + 2];
      const trimk::TrimBox& box = loop->uvbox;
      const double lo_u = std::max(cu0, box.xmin), hi_u = std::min(cu1, box.xmax);
      const double lo_v = std::max(cv0, box.ymin), hi_v = std::min(cv1, box.ymax);
      if (lo_u > hi_u || lo_v > hi_v || (lo_u == hi_u && lo_v == hi_v)) continue;
      UtilHandle* patch = nullptr;
      for (int32_t k = 0; k + 1 < loop->list.count; ++k) {
        TrimUV& start = loop->list.entries[k].point->uv;
        start.u = std::clamp(start.u, umin, umax);
        start.v = std::clamp(start.v, vmin, vmax);
        const TrimUV a = start, b = uv_at(loop, k + 1);
        const auto in_cell = [&](const TrimUV& p) { return cu0 <= p.u && p.u <= cu1 && cv0 <= p.v && p.v <= cv1; };
        int cell[2];
        double local[4];
        if (!in_cell(a) || !in_cell(b) || !locate_edge(s.definition, a, b, cell, local) || cell[0] != i ||
            cell[1] != j)
          continue;
        if (!patch && (extract_patch(power, MASK_X | MASK_Y | MASK_Z, i, j, &patch) != UTIL_OK || !patch)) {
          ok = 0;
          break;
        }
        const RefineCell c{static_cast<const PatchStore*>(patch->data), nu, nv, tolerance};
        k += refine_edge(kernel, loop, k, c, local, &failed);
      }
      if (patch) free_util_handle(patch);
    }
  // The definition keeps its power basis object.
  power->data = nullptr;
  free_util_handle(power);
  if (failed) engine->run.error = kErrPatchConversion;
  return ok && !failed ? 1 : 0;
}

int vdamesh_prepare_loop(VdameshEngine* engine, int32_t loop_id) {
  TrimContext* kernel = engine->kernel;
  TrimLoop* loop = trimk::trim_loop(kernel, loop_id);
  if (!loop || !trimk::trim_loop_live(kernel, loop_id)) return 0;
  if (loop->surface < 1 || static_cast<size_t>(loop->surface) > engine->surface_count) return 0;
  VdameshSurface& s = engine->surfaces[loop->surface - 1];
  if (s.kind != kSurfaceSpline || !s.u_breaks || !s.v_breaks) return 0;
  bool failed = false;
  vdamesh_split_loop_at_knots(kernel, loop, s.u_breaks->values, s.v_breaks->values, &failed);
  if (failed) {
    // A vertex without its surface point would carry a wrong 3D place.
    engine->run.error = kErrPatchConversion;
    return 0;
  }
  if ((loop->flags & trimk::kLoopSimplified) && !vdamesh_refine_loop(engine, kernel, loop)) return 0;
  trimk::trim_check_self_intersection(kernel, nullptr, nullptr, loop_id, nullptr);
  return 1;
}

int32_t vdamesh_prepare_loops(VdameshEngine* engine) {
  if (!engine) return 0;
  TrimContext* kernel = engine->kernel;
  int32_t failures = 0;
  for (int32_t id = trimk::trim_first_loop_id(kernel); id != 0; id = trimk::trim_next_loop_id(kernel, id))
    if (!vdamesh_prepare_loop(engine, id)) ++failures;
  return failures;
}

}  // namespace vdm
