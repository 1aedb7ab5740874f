// Threading the run's trim loops through its finished grid. Each loop
// becomes a ring of nodes through trim_prev/trim_next: a node wherever it
// crosses a grid line (put into that line), a loose node for each loop point
// inside a cell, and the line nodes along which it runs; each ring keeps the
// trimmed region on its left. Then the plain grid nodes are classified
// inside (13) or outside (12), and loops that only touch a line are moved
// off it.
//
// The loops are the run's (u, v) copies; places compare within 1e-5. A
// node's segment number is the 1-based number of the loop point at or after
// which it lies.
#pragma once

#include <cstdint>

#include "triangulate/patchmesh/patchmesh_types.h"
#include "triangulate/vdamesh/trim_insertion.h"

namespace pmesh {

// Direction codes of a segment: 10 when u grows, 20 when it falls (by more
// than 1e-5), plus 2 when v grows, 1 when it falls; 0 for a point.
inline constexpr int kMoveVUp2 = vdm::kMoveVUp;
inline constexpr int kMoveVDown2 = vdm::kMoveVDown;
inline constexpr int kMoveUUp2 = vdm::kMoveUUp;
inline constexpr int kMoveUDown2 = vdm::kMoveUDown;
int segment_direction2(UV2 a, UV2 b);

// How far a loop that touches a line is moved off it.
inline constexpr double kTouchOffset2 = 1e-4;
// Tries of the orientation test.
inline constexpr int kOrientationTries2 = 999999;

// Inserts every loop of the run, classifies the grid's nodes and moves
// touching loops off their lines. 1, or 0 with the run's error (9, 10, 15)
// or memory flag set.
int insert_trim_loops2(PatchRun2& run, const SubGrid2& grid);
// One loop (number from 1) into the grid; *head gets its ring's first node
// (null when it left none). 1 also when the loop is skipped; 0 on failure.
int insert_trim_loop2(PatchRun2& run, const SubGrid2& grid, int32_t number, GridNode2** head);
// 1 when the trimmed region lies on the right of the loop's direction.
int loop_needs_reverse2(const PatchRun2& run, const Loop2& loop);
// 1 when (u, v) is inside an odd number of the run's loops.
int point_inside_trims2(const PatchRun2& run, double u, double v);
// Types the ring's nodes from their grid links (10 stays; four links 9,
// v-links only 7, u-links only 8).
void retype_loop_nodes2(GridNode2* head);
// Exchanges trim_prev and trim_next of every node of the ring.
void reverse_trim_ring2(GridNode2* head);
// A type-10 copy of node (point, type, loop, segment) takes its place in its
// trim ring; the node keeps no trim links. The copy, or null (memory flag).
GridNode2* detach_trim_node2(GridPool2& pool, GridNode2* node);
// Moves the loops that touch the line from one side off it: pass 0 the
// minima across the line, pass 1 the maxima. *spare set: the first touching
// node is left alone and *spare cleared. 1, or 0 when a node cannot be made.
int add_u_extrema2(PatchRun2& run, VertexList2* line, int pass, bool* spare);
int add_v_extrema2(PatchRun2& run, VertexList2* line, int pass, bool* spare);

}  // namespace pmesh
