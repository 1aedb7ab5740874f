#include "triangulate/patchmesh/patchmesh_cells.h"

#include <cstddef>

#include "triangulate/patchmesh/patchmesh_loops.h"
#include "triangulate/patchmesh/patchmesh_output.h"
#include "triangulate/patchmesh/patchmesh_trims.h"
#include "triangulate/vdamesh/cell_polygons_core.h"
#include "triangulate/vdamesh/polygon_sort_core.h"
#include "triangulate/vdamesh/sweep_core.h"

namespace pmesh {

namespace {

struct GatherPolicy {
  using Node = GridNode2;
  using Run = PatchRun2;
  static constexpr double kSame = kGatherTol2;
  static double side_tol(const PatchRun2&) { return kGatherTol2; }
  // A plain counter; nodes fresh from the pool carry 0.
  static uint32_t next_stamp(PatchRun2& run) {
    if (++run.polygon_stamp >= kStampWalkLimit2) run.polygon_stamp = 1;
    return run.polygon_stamp;
  }
  static uint32_t stamp(const PatchRun2& run) { return run.polygon_stamp; }
  static int direction(const GridNode2* from, const GridNode2* to) {
    return segment_direction2({from->u, from->v}, {to->u, to->v});
  }
};

using Gather = vdm::CellGather<GatherPolicy>;

struct SweepPolicy {
  using Node = GridNode2;
  using Run = PatchRun2;
  using Polygon = SweepPolygon2;
  static constexpr double kEps = kSweepTol2;
  static constexpr bool kAlwaysPolygonError = true;
  // A node moved off a touched line puts its corner back at the loop's point.
  static UV2 corner(const GridNode2* n) { return n->held ? UV2{n->held_u, n->held_v} : UV2{n->u, n->v}; }
  static int emit(SweepPolygon2& s, const GridNode2* p, const GridNode2* a, const GridNode2* b) {
    return emit_uv_triangle2(s.run, corner(p), corner(a), corner(b));
  }
  static bool sentinel_v(SweepPolygon2& s, const GridNode2* a, const GridNode2* b, const GridNode2* x, double* v) {
    vdm::SweepState& st = s.run.sweep;
    st.sentinel[0].u = st.sentinel[1].u = x->u;
    double u = 0;
    return segment_intersection2(0, {a->u, a->v}, {b->u, b->v}, st.sentinel[0], st.sentinel[1], &u, v) != 0;
  }
  static void place_sentinel(SweepPolygon2& s) {
    vdm::SweepState& st = s.run.sweep;
    st.sentinel[0] = {st.u, kSentinelV2};
    st.sentinel[1] = {st.u, -kSentinelV2};
  }
};

using Sweep = vdm::CellSweep<SweepPolicy>;
using Sort = vdm::RowSort<PolygonEntry2>;

}  // namespace

// ---- gathering --------------------------------------------------------------------------

int gather_cell_polygons2(PatchRun2& run, GridNode2* ll, GridNode2* lr, GridNode2* ur, GridNode2* ul) {
  if (Gather::gather(run, ll, lr, ur, ul, run.polygons) == 0) return 1;
  ++run.cells_cut_short;
  return 0;
}

int trim_next_in_cell2(const GridNode2* node, const GridNode2* ll, const GridNode2* ur) {
  return Gather::trim_next_in_cell(node, ll, ur);
}

int trim_prev_in_cell2(const GridNode2* node, const GridNode2* ll, const GridNode2* ur) {
  return Gather::trim_prev_in_cell(node, ll, ur);
}

int collinear_nodes2(const GridNode2* node, const GridNode2* two_back, int* kind, const GridNode2* one_back) {
  return Gather::collinear(node, two_back, kind, one_back);
}

void prune_polygon_tail2(CellPolygon2& polygon) { Gather::prune_tail(polygon); }

void number_polygon2(CellPolygon2& polygon) { Gather::number(polygon); }

// ---- sorting ------------------------------------------------------------------------------

void heap_sort_rows2(size_t count, size_t key_field, size_t /*element_size*/, int key_type, PolygonEntry2* first) {
  Sort::heap_sort_rows(count, key_field, key_type, first);
}

void order_row_pair2(PolygonEntry2* row) { Sort::order_row_pair(row); }

void sort_pgs2(PolygonSet2& set) {
  Sort::sort_polygons(set.polygons, set.count, kSweepTol2, offsetof(GridNode2, u), offsetof(GridNode2, v));
}

// ---- the sweep ----------------------------------------------------------------------------

int triangulate_cell_polygons2(PatchRun2& run, PolygonSet2& set) {
  sort_pgs2(set);
  return Sweep::sweep_polygons(run, set.polygons, set.count, [&](CellPolygon2& rows) {
    return SweepPolygon2{run, rows, static_cast<int32_t>(rows.size())};
  });
}

void set_polygon_ranks2(CellPolygon2& rows) { vdm::sweep_set_ranks(rows); }
int init_sweep_status2(SweepPolygon2& s) { return Sweep::init_status(s); }
int sweep_polygon_vertex2(SweepPolygon2& s, int32_t k, int32_t i) { return Sweep::vertex_event(s, k, i); }
int classify_sweep_vertex2(SweepPolygon2& s, int32_t k, int32_t i) { return Sweep::classify(s, k, i); }
int locate_sweep_edge2(SweepPolygon2& s, int code, int32_t k, SweepItem2** found) {
  return Sweep::locate(s, code, k, found);
}
void order_start_edges2(const SweepPolygon2& s, int32_t k, int32_t* upper, int32_t* lower) {
  Sweep::choose_start_edges(s, k, upper, lower);
}
int sweep_start_vertex2(SweepPolygon2& s, int32_t k, SweepItem2* found) { return Sweep::start_vertex(s, k, found); }
int sweep_split_vertex2(SweepPolygon2& s, int32_t k, int32_t i, SweepItem2* lower) {
  return Sweep::split_vertex(s, k, i, lower);
}
int sweep_regular_vertex2(SweepPolygon2& s, int32_t k, int32_t i, SweepItem2* edge, int code) {
  return Sweep::regular_vertex(s, k, i, edge, code);
}
int sweep_end_vertex2(SweepPolygon2& s, int32_t i, SweepItem2* upper) { return Sweep::end_vertex(s, i, upper); }
int sweep_merge_vertex2(SweepPolygon2& s, int32_t k, int32_t i, SweepItem2* lower) {
  return Sweep::merge_vertex(s, k, i, lower);
}
int walk_chain_triangles2(SweepPolygon2& s, SweepItem2* start, int32_t p, int direction, SweepItem2** last) {
  return Sweep::walk_chain(s, start, p, direction, last);
}
double uv_cross2(const GridNode2* a, const GridNode2* b, const GridNode2* c) { return vdm::sweep_uv_cross(a, b, c); }

SweepItem2* sweep_item_take2(PatchRun2& run) { return vdm::sweep_take(run); }
void sweep_item_release2(PatchRun2& run, SweepItem2* item) { vdm::sweep_release(run, item); }
SweepItem2* new_status_edge2(PatchRun2& run, int32_t start, int32_t end, int32_t side) {
  return vdm::sweep_new_status_edge(run, start, end, side);
}
SweepItem2* new_chain_vertex2(PatchRun2& run, int32_t vertex) { return vdm::sweep_new_chain_vertex(run, vertex); }
void chain_push_head2(SweepItem2* edge, SweepItem2* item) { vdm::sweep_chain_push_head(edge, item); }
void chain_push_tail2(SweepItem2* edge, SweepItem2* item) { vdm::sweep_chain_push_tail(edge, item); }
void chain_remove2(PatchRun2& run, SweepItem2* edge, SweepItem2* item) { vdm::sweep_chain_remove(run, edge, item); }
void status_edge_release2(PatchRun2& run, SweepItem2* edge) { vdm::sweep_edge_release(run, edge); }
void status_edge_remove2(PatchRun2& run, SweepItem2* edge) { vdm::sweep_edge_remove(run, edge); }
void sweep_status_free2(PatchRun2& run, SweepItem2* edge) { vdm::sweep_status_release(run, edge); }
void status_insert_before2(SweepItem2* edge, SweepItem2* at) { vdm::sweep_insert_before(edge, at); }
void sweep_pool_free2(PatchRun2& run) { vdm::sweep_pool_drain(run); }

}  // namespace pmesh
