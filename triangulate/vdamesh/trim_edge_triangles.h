// Sweep triangles along a trim loop. A triangle with two consecutive points
// of one loop among its corners is not emitted: it is kept on the loop as a
// seam mark (an apex mark on the segment's first point, or ear marks when
// all three corners are consecutive loop points), so that a later split of
// the loop edge splits the triangle too.
#pragma once

#include <cstdint>

#include "triangulate/vdamesh/vdamesh_types.h"

namespace vdm {

// Answers of trim_edge_triangle.
inline constexpr int kEdgeTriangleEmit = 4;
inline constexpr int kEdgeTriangleTaken = 1;

// The sweep triangle (p, a, b): its three nodes, their 3D points and (u, v)
// in that order; loops is the run's null-terminated loop array. 4: emit it
// as usual; 1: it is kept as a mark or dropped; 0: a mark could not be made
// (memory flag set).
int trim_edge_triangle(const GridNode* p, trimk::TrimLoop* const* loops, const GridNode* a,
                       const GridNode* b, const trimk::TrimVec xyz[3], const trimk::TrimUV uv[3]);
// Completes the point numbers k (1-based, 0: unknown) of the three (u, v)
// on the loop, then sets *all when each is next to another along the loop;
// the numbers that are not are set to 0. 0 when all are adjacent and two
// numbers are equal, else 1.
int loop_points_adjacent(const trimk::TrimUV uv[3], const trimk::TrimLoop* loop, int32_t k[3], int* all);
// Ear marks for three mutually adjacent points (numbers from 0) of the loop;
// a three-point loop gets the value 3 on all its points. 1, or 0 when a mark
// could not be made.
int mark_loop_ear(const int32_t k[3], trimk::TrimLoop* loop);
// A new ear mark holding value into the slot: 1, or 0 with the memory flag set.
int new_split_mark(SeamSlot* slot, int32_t value);
// The 1-based number of the loop point within the parameter tolerance of
// (u, v) in both coordinates (nearer in both replaces an earlier one), or 0
// when no point is that near.
int32_t nearest_loop_point(double u, double v, const trimk::TrimVertexList& list);

}  // namespace vdm
