// The polygons of a cut cell and their triangulation: the cell's border and
// the trim loops through it walked into closed polygons of the kept part
// (PolygonSet2), which a plane sweep in increasing u cuts into triangles.
// Both are the first engine's, with this engine's node type and tolerances:
// places agree within 1e-5 in the gathering, sweep positions within 1e-6.
//
// A cell's corners: ll (low u, low v), lr (low u, high v), ur (high u,
// high v), ul (high u, low v). Its border is walked from ll up the left side
// (u-next, direction 4) to ul, along the upper side (v-next, 3) to ur, down
// the right side (u-prev, 2) to lr and back along the lower side (v-prev, 1).
//
// Results: 1 for success, 0 for failure.
#pragma once

#include <cstddef>
#include <cstdint>

#include "triangulate/patchmesh/patchmesh_types.h"

namespace pmesh {

// Tolerance of places in the gathering and of sweep positions.
inline constexpr double kGatherTol2 = 1e-5;
inline constexpr double kSweepTol2 = 1e-6;
// The sweep's vertical sentinel reaches from -1e5 to +1e5 in v.
inline constexpr double kSentinelV2 = 1e5;

// ---- gathering --------------------------------------------------------------------------

// Fills run.polygons with the cell's polygons (entries numbered 1..count).
// When a loop cannot be followed through the cell, error 11 is set, the open
// polygon is cut down to one entry (no triangles), the cell is counted in
// run.cells_cut_short and the gathering goes on: 0 then, else 1.
int gather_cell_polygons2(PatchRun2& run, GridNode2* ll, GridNode2* lr, GridNode2* ur, GridNode2* ul);
// The loop goes on into the cell from the node: its trim-next lies in the
// cell's closed box and the step does not run along a side against the walk.
int trim_next_in_cell2(const GridNode2* node, const GridNode2* ll, const GridNode2* ur);
// The loop arrives from inside the cell at the node.
int trim_prev_in_cell2(const GridNode2* node, const GridNode2* ll, const GridNode2* ur);
// Spike test of a new node against the last two entries: 1 with
// vdm::kFoldBack (node repeats two_back) or vdm::kFoldMiddle (one_back on the
// same u or v, not between the others), else 0.
int collinear_nodes2(const GridNode2* node, const GridNode2* two_back, int* kind, const GridNode2* one_back);
// Drops closing repeats and spikes at the polygon's seam (more than 2 entries).
void prune_polygon_tail2(CellPolygon2& polygon);
// Numbers the entries 1..count.
void number_polygon2(CellPolygon2& polygon);

// ---- sorting ------------------------------------------------------------------------------

// Heap sorts of rows by a key (vdm::kSortKeyInt, kSortKeyFloat,
// kSortKeyDouble) at byte offset key_field of each row's node; element_size
// is the node record's size (unused).
void heap_sort_rows2(size_t count, size_t key_field, size_t element_size, int key_type, PolygonEntry2* first);
// Swaps the row with the next when the latter's v is smaller.
void order_row_pair2(PolygonEntry2* row);
// Sorts every polygon's rows by u; rows whose u agree within 1e-6 get the
// first one's u and are ordered by v.
void sort_pgs2(PolygonSet2& set);

// ---- the sweep ----------------------------------------------------------------------------

// The polygon at hand of a sweep.
struct SweepPolygon2 {
  PatchRun2& run;
  const CellPolygon2& rows;
  int32_t n;
};

// Sorts the set and sweeps every polygon of 3 or more entries, its triangles
// going to emit_uv_triangle2. 0 with error 6 after a failed vertex or
// status set-up (whatever code was set before), or when the output failed.
int triangulate_cell_polygons2(PatchRun2& run, PolygonSet2& set);

void set_polygon_ranks2(CellPolygon2& rows);
int init_sweep_status2(SweepPolygon2& s);
// One event: vertex number k at sorted position i.
int sweep_polygon_vertex2(SweepPolygon2& s, int32_t k, int32_t i);
int classify_sweep_vertex2(SweepPolygon2& s, int32_t k, int32_t i);
// 0 with error 14 when the status list runs out.
int locate_sweep_edge2(SweepPolygon2& s, int code, int32_t k, SweepItem2** found);
void order_start_edges2(const SweepPolygon2& s, int32_t k, int32_t* upper, int32_t* lower);
int sweep_start_vertex2(SweepPolygon2& s, int32_t k, SweepItem2* found);
int sweep_split_vertex2(SweepPolygon2& s, int32_t k, int32_t i, SweepItem2* lower);
int sweep_regular_vertex2(SweepPolygon2& s, int32_t k, int32_t i, SweepItem2* edge, int code);
int sweep_end_vertex2(SweepPolygon2& s, int32_t i, SweepItem2* upper);
int sweep_merge_vertex2(SweepPolygon2& s, int32_t k, int32_t i, SweepItem2* lower);
// Triangles of the vertex at sorted position p with the chain from start
// (vdm::kTowardTail or kTowardHead); *last the last chain vertex reached.
int walk_chain_triangles2(SweepPolygon2& s, SweepItem2* start, int32_t p, int direction, SweepItem2** last);
// (c - a) x (b - a) in (u, v), 0 within 1e-30.
double uv_cross2(const GridNode2* a, const GridNode2* b, const GridNode2* c);

// Pool and list operations (items from run.sweep_pool, else mm_malloc).
SweepItem2* sweep_item_take2(PatchRun2& run);
void sweep_item_release2(PatchRun2& run, SweepItem2* item);
SweepItem2* new_status_edge2(PatchRun2& run, int32_t start, int32_t end, int32_t side);
SweepItem2* new_chain_vertex2(PatchRun2& run, int32_t vertex);
void chain_push_head2(SweepItem2* edge, SweepItem2* item);
void chain_push_tail2(SweepItem2* edge, SweepItem2* item);
void chain_remove2(PatchRun2& run, SweepItem2* edge, SweepItem2* item);
void status_edge_release2(PatchRun2& run, SweepItem2* edge);
void status_edge_remove2(PatchRun2& run, SweepItem2* edge);
void sweep_status_free2(PatchRun2& run, SweepItem2* edge);
void status_insert_before2(SweepItem2* edge, SweepItem2* at);
// Frees the pooled items (at the end of a run).
void sweep_pool_free2(PatchRun2& run);

}  // namespace pmesh
