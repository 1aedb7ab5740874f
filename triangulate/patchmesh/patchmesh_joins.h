// Joining two sub-grids that meet along a common line into one, and giving
// the two seam lines of a closed grid the same nodes.
//
// Sub-grids come from bisections, so between two consecutive nodes that
// both sides of a join have, only one side has further nodes. Places
// compare within 1e-5.
#pragma once

#include <cstdint>

#include "triangulate/patchmesh/patchmesh_types.h"

namespace pmesh {

// Joins high (over [t, vh]) onto low (over [vl, t]) across v = t; low then
// describes the whole grid and high is spent. Records removed by the join go
// to pool. 1, or 0 when a reference is missing (nothing changed).
int merge_v_halves2(GridPool2& pool, SubGrid2& low, SubGrid2& high);
// The same across u = t.
int merge_u_halves2(GridPool2& pool, SubGrid2& low, SubGrid2& high);

// One common pair of merge_v_halves2: a on low's boundary v-line, b on
// high's. The u-line through a absorbs the one through b (into
// *removed_list, null when there was none); survivor 1 keeps a and hands
// back b in *removed_node, survivor 0 the other way round. With link set the
// survivor takes over the removed node's link to the previous pair.
void join_u_boundary2(int survivor, int link, GridNode2* a, GridNode2* b, GridNode2** removed_node,
                      VertexList2** removed_list);
// The same for a pair of merge_u_halves2 (the v-lines through a and b).
void join_v_boundary2(int survivor, int link, GridNode2* a, GridNode2* b, GridNode2** removed_node,
                      VertexList2** removed_list);

// Gives the grid's v-lines at its lowest and highest v the union of their
// nodes: a node one lacks is made there (type 13, then point, type, loop and
// segment of the node it copies; on no u-line). 1, or 0 when a node cannot
// be made (pool memory flag) or copied (*error 7).
int align_v_boundaries2(GridPool2& pool, const SubGrid2& grid, int32_t* error);
// The same for the u-lines at the lowest and highest u.
int align_u_boundaries2(GridPool2& pool, const SubGrid2& grid, int32_t* error);

}  // namespace pmesh
