// Joining two grids that share one line, and giving the opposite boundary
// lines of a grid the same breakpoints.
//
// The grids of a join touch along one line whose two copies start and end at
// common corners; between two consecutive common nodes at most one side has
// further nodes (the grids come from bisections). The merged line follows,
// in every stretch, the side with the extra nodes; the crossing lines of
// every common pair become one line.
#pragma once

#include "triangulate/vdamesh/grid_nodes.h"

namespace vdm {

// Joins the upper grid onto the lower one along the lower grid's top v-line;
// the lower grid's first node and rings then describe the whole grid. 0 when
// an argument is null, else 1.
int merge_v_halves(GridNode* lower_first, GridNode* upper_first, VertexList* lower_u_lines,
                   VertexList* lower_v_lines, VertexList* upper_u_lines, VertexList* upper_v_lines);
// Joins the right grid onto the left one along the left grid's right u-line.
// 0 when an argument (or *right_v_lines) is null, else 1.
int merge_u_halves(GridNode* left_first, GridNode* right_first, VertexList* left_u_lines,
                   VertexList* left_v_lines, VertexList* right_u_lines, VertexList** right_v_lines);

// Gives the bottom and top v-lines of the grid the same u values: a node
// missing on one side is made there (type, loop and point of the node it
// copies; on no u-line). 1, or 0 when a node cannot be made or copied.
int align_v_boundaries(GridNode* first, GridNode* same_first);
// The same for the left and right u-lines by v.
int align_u_boundaries(GridNode* first, GridNode* same_first);

// One common pair of merge_v_halves: a on the lower grid's top line, b on the
// upper grid's bottom line. The lower u-line through a absorbs the upper one
// through b (handed back in *removed_list); survivor 1 keeps a and hands back
// b, survivor 0 the other way round. With link set the survivor takes over
// the removed node's link to the previous pair.
void join_u_boundary(int survivor, int link, GridNode* a, GridNode* b, GridNode** removed_node,
                     VertexList** removed_list);
// The same for a pair of merge_u_halves (the v-lines through a and b).
void join_v_boundary(int survivor, int link, GridNode* a, GridNode* b, GridNode** removed_node,
                     VertexList** removed_list);

// The steps to the next node along the shared line (u_next) on each side:
// *decision becomes 1 when a's step is shorter by more than the parameter
// tolerance, 0 when it is longer, else it keeps its value.
void compare_u_step(const GridNode* a, const GridNode* b, int* decision);
// The same with v_next.
void compare_v_step(const GridNode* a, const GridNode* b, int* decision);

}  // namespace vdm
