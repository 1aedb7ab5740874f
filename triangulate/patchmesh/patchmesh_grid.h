// Grid nodes and grid lines of the engine's parameter plane.
//
// u-lines (constant u) ring their nodes through v_prev/v_next by v, v-lines
// through u_prev/u_next by u; a line's first and last nodes point back to it.
// Records come from a GridPool2 and go back to it; draining the pool frees
// every record it handed out. Places compare within 1e-5.
#pragma once

#include <cstdint>

#include "triangulate/patchmesh/patchmesh_types.h"

namespace pmesh {

// Tolerance of parameter comparisons on the grid.
inline constexpr double kGridTol2 = 1e-5;

// link_node2 families.
inline constexpr int kFamilyULine2 = 1;  // into a u-line (by v)
inline constexpr int kFamilyVLine2 = 2;  // into a v-line (by u)

// A pooled node, else a new one (cleared). Null after "ERROR, memory
// exhausted\n" (to the pool's log) with the pool's memory flag set. Pools are not
// shared between threads: parallel work fills pools of its own and hands
// them over with adopt_pool2.
GridNode2* alloc_node2(GridPool2& pool);
// A pooled line, else a new one; null as alloc_node2.
VertexList2* alloc_list2(GridPool2& pool);
// A node of the type at (u, v): point 0, no links, stamp new; null on failure.
GridNode2* new_node2(GridPool2& pool, int32_t type, double u, double v);
// A line at coordinate spanning [low, high], a ring of itself, no nodes.
VertexList2* new_list2(GridPool2& pool, double coordinate, double low, double high);
// Pools the node unless it is pooled already (stamp pooled), then clears its
// six links and line references. Null is ignored.
void free_node2(GridPool2& pool, GridNode2* node);
void free_list2(GridPool2& pool, VertexList2* list);
// Frees every record of the pool, pooled or still in a grid.
void drain_node_pool2(GridPool2& pool);
void drain_list_pool2(GridPool2& pool);
// Moves every record and block of from into into (from is left empty); the
// memory flags are or-ed.
void adopt_pool2(GridPool2& into, GridPool2& from);

// Inserts node just before place in place's u-line ring (kFamilyULine2) or
// v-line ring (kFamilyVLine2); the node's links of the other family point to
// itself.
void link_node2(int family, GridNode2* node, GridNode2* place);
// Inserts node into the u-line ring that starts at first (the line's first
// node) by v, never before first (see the results). With a node at the same
// (u, v) there or just before, nothing is inserted.
inline constexpr int kInsertDone2 = 1;     // inserted
inline constexpr int kInsertExisting2 = 2; // a node at that place: *existing
inline constexpr int kInsertBeyond2 = 0;   // v beyond the last node: not inserted
int insert_node_by_v2(GridNode2* first, GridNode2* node, GridNode2** existing);
// The same for a v-line's ring by u.
int insert_node_by_u2(GridNode2* first, GridNode2* node, GridNode2** existing);
// The node of the u-line ring starting at first at (u, v) within 1e-5, or null.
GridNode2* find_node_on_line2(GridNode2* first, double u, double v);

// Clears the node's trim links, grid links and line references and pools it.
void release_trim_node2(GridPool2& pool, GridNode2* node);
// Joins each pair of the node's neighbours around it and pools it.
void unlink_node2(GridPool2& pool, GridNode2* node);
// Takes the line out of the ring headed by *head (the head moves on, or
// becomes null for the only line) and pools it.
void remove_list2(GridPool2& pool, VertexList2* list, VertexList2** head);
// Inserts the lines of ring other, in order, into ring destination by
// coordinate (within 1e-5) and then by low end. Null other: nothing.
void merge_list_rings2(VertexList2* destination, VertexList2* other);
// Point, type, loop and segment of source into destination: 1; without a
// destination error 7 in *error and 0.
int copy_node_data2(GridNode2* destination, const GridNode2* source, int32_t* error);
// The next line after list in its ring holding more than one node, or null
// at the end of an opened ring.
VertexList2* next_used_list2(VertexList2* list);

// Releases a whole grid: free_u_lists2 opens the ring and releases every
// u-line with its nodes (a crossing's trim-only nodes first, and the column
// of type-8 nodes above a node first); free_v_lists2 the v-line records.
// free_trim_chain2 releases the trim-only nodes from node on (crossings
// stay); free_v_column2 the type-8 nodes above node with their trim chains.
void free_trim_chain2(GridPool2& pool, GridNode2* node);
void free_v_column2(GridPool2& pool, GridNode2* node);
void free_u_lists2(GridPool2& pool, VertexList2* u_lines);
void free_v_lists2(GridPool2& pool, VertexList2* v_lines);

// Prints both line families with their nodes to the run's log.
void print_hlist2(const PatchRun2& run, const VertexList2* u_lines, const VertexList2* v_lines);

}  // namespace pmesh
