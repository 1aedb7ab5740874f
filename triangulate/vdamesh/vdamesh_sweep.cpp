#include "triangulate/vdamesh/vdamesh_sweep.h"

#include "triangulate/vdamesh/polygon_sort.h"
#include "triangulate/vdamesh/sweep_core.h"
#include "triangulate/vdamesh/trim_edge_triangles.h"
#include "triangulate/vdamesh/vdamesh_output.h"
#include "triangulate/vdamesh/vdamesh_predicates.h"

namespace vdm {

namespace {

bool is_trim_point(const GridNode* n) { return n->type >= kNodeCrossU && n->type <= kNodeTrimOnLine; }

// The (u, v) and 3D point of a vertex: a trim point's from its loop point,
// any other node's own (u, v) on the surface.
int node_position(const SweepPolygon& s, const GridNode* n, trimk::TrimUV* uv, trimk::TrimVec* xyz) {
  if (is_trim_point(n) && s.loops && n->loop > 0 && n->point > 0) {
    const trimk::TrimLoop* loop = s.loops[n->loop - 1];
    const trimk::TrimUVPoint* p = loop->list.entries[n->point - 1].point;
    *uv = p->uv;
    if (p->xyz) {
      *xyz = p->xyz->pos;
      return 1;
    }
  } else {
    *uv = {n->u, n->v};
  }
  double out[3];
  if (!evaluate_patch_point(s.definition, uv->u, uv->v, out)) {
    s.run.error = kErrPatchConversion;
    return 0;
  }
  *xyz = {out[0], out[1], out[2]};
  return 1;
}

// Triangle (p, a, b) in this order.
int emit_sweep_triangle(SweepPolygon& s, const GridNode* p, const GridNode* a, const GridNode* b) {
  const GridNode* nodes[3] = {p, a, b};
  if (s.run.kernel && (s.run.kernel->options.flags & trimk::kTrimNoXYZ))
    return emit_uv_triangle(s.run, s.definition, {p->u, p->v}, {a->u, a->v}, {b->u, b->v}, s.out, s.second);
  trimk::TrimUV uv[3];
  trimk::TrimVec xyz[3];
  int trims = 0;
  for (int k = 0; k < 3; ++k) {
    if (!node_position(s, nodes[k], &uv[k], &xyz[k])) return 0;
    if (is_trim_point(nodes[k])) ++trims;
  }
  if (trims >= 2) {
    const int answer = trim_edge_triangle(p, s.loops, a, b, xyz, uv);
    if (answer != kEdgeTriangleEmit) return answer;
  }
  return emit_cell_triangle(s.run, xyz, s.out, s.second);
}

struct FirstEngineSweep {
  using Node = GridNode;
  using Run = VdameshRun;
  using Polygon = SweepPolygon;
  static constexpr double kEps = 2.220446e-16;
  static constexpr bool kAlwaysPolygonError = false;
  static int emit(SweepPolygon& s, const GridNode* p, const GridNode* a, const GridNode* b) {
    return emit_sweep_triangle(s, p, a, b);
  }
  static bool sentinel_v(SweepPolygon& s, const GridNode* a, const GridNode* b, const GridNode* x, double* v) {
    SweepState& st = s.run.sweep;
    st.sentinel[0].u = st.sentinel[1].u = x->u;
    double u = 0;
    return segment_intersection(s.run, 0, {a->u, a->v}, {b->u, b->v}, st.sentinel[0], st.sentinel[1], &u, v) != 0;
  }
  // The vertical sentinel spans the grid's v range and the polygon's, with
  // a margin.
  static void place_sentinel(SweepPolygon& s) {
    SweepState& st = s.run.sweep;
    double lo = 0, hi = s.run.rows;
    for (const PolygonEntry& e : s.rows) {
      if (e.node->v < lo) lo = e.node->v;
      if (e.node->v > hi) hi = e.node->v;
    }
    const double margin = 1 + (hi - lo);
    st.sentinel[0] = {st.u, hi + margin};
    st.sentinel[1] = {st.u, lo - margin};
  }
};

using Sweep = CellSweep<FirstEngineSweep>;

}  // namespace

// ---- pool and lists ---------------------------------------------------------

SweepItem* sweep_item_take(VdameshRun& run) { return sweep_take(run); }
void sweep_item_release(VdameshRun& run, SweepItem* item) { sweep_release(run, item); }
void sweep_pool_free(VdameshRun& run) { sweep_pool_drain(run); }
SweepItem* new_chain_vertex(VdameshRun& run, int32_t vertex) { return sweep_new_chain_vertex(run, vertex); }
SweepItem* new_status_edge(VdameshRun& run, int32_t start, int32_t end, int32_t side) {
  return sweep_new_status_edge(run, start, end, side);
}
void chain_push_head(SweepItem* edge, SweepItem* item) { sweep_chain_push_head(edge, item); }
void chain_push_tail(SweepItem* edge, SweepItem* item) { sweep_chain_push_tail(edge, item); }
void chain_remove(VdameshRun& run, SweepItem* edge, SweepItem* item) { sweep_chain_remove(run, edge, item); }
void status_edge_release(VdameshRun& run, SweepItem* edge) { sweep_edge_release(run, edge); }
void status_edge_remove(VdameshRun& run, SweepItem* edge) { sweep_edge_remove(run, edge); }
void sweep_status_free(VdameshRun& run, SweepItem* edge) { sweep_status_release(run, edge); }
void status_insert_before(SweepItem* edge, SweepItem* at) { sweep_insert_before(edge, at); }

// ---- the sweep ----------------------------------------------------------------

double uv_cross(const GridNode* a, const GridNode* b, const GridNode* c) { return sweep_uv_cross(a, b, c); }

int emit_cell_triangle(VdameshRun& run, const trimk::TrimVec xyz[3], TriangleArray& out, TriangleArray* second) {
  OutputTriangle t;
  for (int k = 0; k < 3; ++k) {
    t.p[3 * k] = xyz[k].x;
    t.p[3 * k + 1] = xyz[k].y;
    t.p[3 * k + 2] = xyz[k].z;
  }
  return append_output_triangle(run, out, second, t, nullptr);
}

int walk_chain_triangles(SweepPolygon& s, SweepItem* start, int32_t p, int direction, SweepItem** last) {
  return Sweep::walk_chain(s, start, p, direction, last);
}

void set_polygon_ranks(CellPolygon& rows) { sweep_set_ranks(rows); }

int init_sweep_status(SweepPolygon& s) { return Sweep::init_status(s); }

int sweep_polygon_vertex(SweepPolygon& s, int32_t k, int32_t i) { return Sweep::vertex_event(s, k, i); }

int triangulate_cell_polygons(UtilHandle* definition, int32_t /*rows*/, int32_t /*columns*/,
                              trimk::TrimLoop* const* loops, const LoopBox* /*boxes*/, PolygonSet& set,
                              GridNode* /*bl*/, GridNode* /*tl*/, GridNode* /*tr*/, GridNode* /*br*/,
                              TriangleArray& triangles, TriangleArray* second) {
  VdameshRun& run = vdamesh_current_run();
  sort_pgs(set);
  return Sweep::sweep_polygons(run, set.polygons, set.count, [&](CellPolygon& rows) {
    return SweepPolygon{run, definition, loops, rows, static_cast<int32_t>(rows.size()), triangles, second};
  });
}

}  // namespace vdm
