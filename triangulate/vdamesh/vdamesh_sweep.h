// Triangulation of the polygons of a trimmed cell by a plane sweep in
// increasing u: the sweep splits each polygon into u-monotone regions on the
// fly and triangulates each region with its reflex chain.
//
// The status list holds the edges the sweep line crosses, ordered from top
// (larger v) to bottom between two sentinels; each interior region at the
// sweep line lies between an upper edge (side 1), which holds the region's
// chain, and the lower edge (side 0) below it. Edges and chain vertices are
// SweepItems from the run's pool; the sweep state lives in the run.
//
// A polygon's vertices are looked up through the rank slots of its sorted
// rows: vertex number k sits at sorted position rows[k - 1].rank.
// Triangles come out clockwise in (u, v).
#pragma once

#include <cstddef>
#include <cstdint>

#include "triangulate/vdamesh/sweep_core.h"
#include "triangulate/vdamesh/vdamesh_types.h"

namespace vdm {

// Where the sweep of one polygon writes.
struct SweepPolygon {
  VdameshRun& run;
  UtilHandle* definition;
  trimk::TrimLoop* const* loops;
  const CellPolygon& rows;
  int32_t n;
  TriangleArray& out;
  TriangleArray* second;
};

// Sorts the set's polygons and sweeps every polygon of 3 or more vertices.
// 1, or 0 with error 6 (or the error already set: 14 for a status list that
// runs out, 4 for a failed evaluation) after a failed event; the corners
// are not used.
int triangulate_cell_polygons(UtilHandle* definition, int32_t rows, int32_t columns,
                              trimk::TrimLoop* const* loops, const LoopBox* boxes, PolygonSet& set,
                              GridNode* bl, GridNode* tl, GridNode* tr, GridNode* br,
                              TriangleArray& triangles, TriangleArray* second);

// Writes into the rank slot of row k - 1 the sorted position (1-based) of
// vertex number k.
void set_polygon_ranks(CellPolygon& rows);
// Empty status list between its two sentinels and a fresh sweep state. 1, or
// 0 when the pool is out of memory.
int init_sweep_status(SweepPolygon& s);
// One event: vertex number k at sorted position i of n. 1, or 0 on failure.
int sweep_polygon_vertex(SweepPolygon& s, int32_t k, int32_t i);

// Emits the triangles the vertex at sorted position p makes with the chain
// from start on, stopping at a non-convex turn or the chain's end; *last is
// the last chain vertex reached. 1, or 0 when a triangle could not be made.
int walk_chain_triangles(SweepPolygon& s, SweepItem* start, int32_t p, int direction, SweepItem** last);
// (c - a) x (b - a) in (u, v), 0 within 1e-30.
double uv_cross(const GridNode* a, const GridNode* b, const GridNode* c);
// Appends one triangle of three 3D points. 1, or 0 with the memory flag set.
int emit_cell_triangle(VdameshRun& run, const trimk::TrimVec xyz[3], TriangleArray& out, TriangleArray* second);

// Pool and list operations.
SweepItem* sweep_item_take(VdameshRun& run);
void sweep_item_release(VdameshRun& run, SweepItem* item);
SweepItem* new_chain_vertex(VdameshRun& run, int32_t vertex);
SweepItem* new_status_edge(VdameshRun& run, int32_t start, int32_t end, int32_t side);
void chain_push_head(SweepItem* edge, SweepItem* item);
void chain_push_tail(SweepItem* edge, SweepItem* item);
// Unlinks one chain vertex of the edge's chain and releases it.
void chain_remove(VdameshRun& run, SweepItem* edge, SweepItem* item);
// Releases the edge and its whole chain.
void status_edge_release(VdameshRun& run, SweepItem* edge);
// Unlinks the edge from the status list, then releases it.
void status_edge_remove(VdameshRun& run, SweepItem* edge);
// Releases the list from the edge downwards.
void sweep_status_free(VdameshRun& run, SweepItem* edge);
// Links the edge directly above `at`.
void status_insert_before(SweepItem* edge, SweepItem* at);
// Frees the pool's items (at the end of the run).
void sweep_pool_free(VdameshRun& run);

}  // namespace vdm
