// Grid nodes and grid lines ("vertex lists") of the engine's parameter plane.
//
// A grid is (first node, ring of u-lines, ring of v-lines); the first node is
// its corner of smallest u and v. A u-line's nodes ring through v_prev/v_next
// ordered by v, a v-line's through u_prev/u_next ordered by u; a line's first
// and last nodes point back to it. Trim nodes of one loop ring through
// trim_prev/trim_next.
//
// Nodes and lines come from the current run's blocks and go back to its
// pools; the drains at the end of the run free the blocks, so every node and
// line of the run goes with them, pooled or not. Comparisons of places use
// the run's parameter tolerance.
#pragma once

#include <cstdint>

#include "triangulate/vdamesh/vdamesh_types.h"

namespace vdm {

// link_node direction: into a u-line (any other value: a v-line).
inline constexpr int kLinkULine = 2;

// A node of the type at (u, v) with no links, loop or point and the "new"
// stamp into *out: 1, or 0 with the memory flag set.
int new_node(int32_t type, double u, double v, GridNode** out);
// A line at coordinate from low to high, a ring of itself, with no nodes:
// 1, or 0 with the memory flag set.
int new_list(double coordinate, double low, double high, VertexList** out);

// A pooled node, else a new one; its stamp 0. Null after "ERROR, memory
// exhausted\n" with the memory flag set.
GridNode* alloc_node();
// Pools the node unless it is pooled already, then clears its links (the
// pool link kept), line ends and trim links. Null is ignored.
void free_node(GridNode* node);
// Frees the run's node memory: the pool and every node still in a grid.
// Only at the end of a run.
void drain_node_pool();
// A pooled line, else a new one; null with the memory flag set.
VertexList* alloc_list();
void free_list(VertexList* list);
// Frees the run's line memory, pooled or not. Only at the end of a run.
void drain_list_pool();

// Direction kLinkULine: into place's u-line ring just below place, its
// v-line links pointing to itself; otherwise into place's v-line ring just
// left of place, its u-line links pointing to itself. 1.
int link_node(int direction, GridNode* node, GridNode* place);
// Puts node into the v-line ring of start at its place by u: 1; 2 when check
// is set and a node at the same place is there (into *existing); 0 when the
// node's u lies beyond the ring's last node (nothing linked).
int insert_node_by_u(GridNode* start, GridNode* node, int check, GridNode** existing);
// The same for a u-line ring by v.
int insert_node_by_v(GridNode* start, GridNode* node, int check, GridNode** existing);

// Clears the node's trim and grid links and line ends and pools it; its
// neighbours keep their links to it.
void release_trim_node(GridNode* node);
// Splices the node out of its u-line, v-line and trim rings and pools it.
void unlink_node(GridNode* node);
// Follows trim_next from node (null: nothing), cutting each link; crossing
// nodes (types 7, 8, 9, 11) stay in their lines, the others are pooled.
void free_trim_chain(GridNode* node);
// Type, loop and point number of source into destination: 1; 0 with error 7
// when there is no destination.
int copy_node_data(GridNode* destination, const GridNode* source);

// Takes the list out of the ring whose head *head is (the head moves on, or
// becomes null for the only list) and pools it.
void remove_list(VertexList* list, VertexList** head);
// Moves every list of the ring other (null: none) into the ring of
// destination, keeping the order by coordinate (within the parameter
// tolerance) and then by low end. 1; 0 when other is given and destination
// is not.
int merge_list_rings(VertexList* destination, VertexList* other);

}  // namespace vdm
