// Trim-loop preparation: the 2D loops of a trimmed surface's trim group
// (NODE / INTERSET2, children closed 2D polygons in the surface's parameter
// space: x along a row's points, y across the rows) brought into closed,
// oriented loops inside the parameter domain [0, d] x [0, e].
#pragma once

#include <cstdint>
#include <vector>

#include "curves/contours.h"
#include "surfaces/loop_self_crossings.h"
#include "surfaces/patch_triangulation.h"


struct PreparedTrimLoop {
  TrimLoop points;
  int mark = 0;       // +1 outer loop (counter-clockwise), -1 hole (clockwise), 0 open
  bool open = false;  // an open polyline (left only by a failed rebuild)
};

// Whether the point lies inside the closed loop (even-odd rule).
bool trim_point_inside(const TrimPoint& p, const TrimLoop& l);

// The outer loops of the last preparation, when more than one, are in
// outer_loop_count (curves/contours.h); it is cleared first.

// Prepares the loops of a trim group over the domain [0, d] x [0, e]: loops
// of 2 points or fewer and repeated points go, self-crossings are cut (the
// shorter part at each crossing goes). Loops within 1e-6 of the domain are
// clamped into it. Otherwise, when the first two loops are frames (wholly in
// the corner zones around the domain), both go and the rest is clamped; when
// only the first is a frame, the loops are rebuilt against the domain
// boundary: the boundary pieces between their crossings are kept or dropped
// by the parity of the loops around the corner (0, 0), and joined with the
// loops' pieces inside the domain into closed loops; without a frame every
// point is clamped into the domain. The loops are then oriented: outer loops
// first, counter-clockwise (+1), holes clockwise (-1).
// *result (when given) becomes 0 when the rebuild found no boundary piece
// through (0, 0) ("ERROR in converting trim curves to vda" is printed and
// the pieces are answered as they are), else 1.
std::vector<PreparedTrimLoop> prepare_trim_loops(const std::vector<TrimLoop>& loops, double d,
                                                 double e, int* result = nullptr);

// The frame of the domain: (-1, -1), (d + 1, -1), (d + 1, e + 1), (-1, e + 1).
TrimLoop trim_domain_frame(double d, double e);

// True when every point of the loop lies in the four corner zones around the
// domain; the loop is then replaced by a frame unless it is one already (4
// points, the first with x and y at most 0, the second with y at most 0, the
// last with x at most 0).
bool replace_outside_loop_by_domain_boundary(TrimLoop* loop, double d, double e);

// Splits segments that jump across the domain (longer than d - 0.001 in x or
// e - 0.001 in y) at their middle and pushes points within 0.001 of an edge
// 0.001 outside it; when no point had x below 0, two frames go first.
void snap_trim_loops_to_domain(std::vector<TrimLoop>* loops, double d, double e);
// Appends one POLYG2 record (INTER) per loop to out, its points as floats.
void append_loop_records(std::vector<int32_t>& out, const std::vector<TrimLoop>& loops);

// The regions of prepared loops (outer loops first, `outer_count` of them):
// for each outer loop, itself and the holes whose first point lies inside it
// (or on it), without holes that lie inside another of those holes.
std::vector<std::vector<PreparedTrimLoop>> group_loops_with_holes(
    const std::vector<PreparedTrimLoop>& loops, int outer_count);

// The parameter domain of a grid surface: one unit per Bezier patch or per
// span of a uniform cubic B-spline grid; 0 and 0 for other records.
void trim_domain_of_surface(const int32_t* surface, double* d, double* e);

// The points of a 2D polygon record (POLYG2) as a loop.
TrimLoop trim_loop_of_record(const int32_t* polygon);

// The trim group prepared for the surface: a new group record (words) whose
// closed loops carry their mark in header word 7. Open polylines and short
// loops are left out.
std::vector<int32_t> prepare_trim_group(const int32_t* surface, const int32_t* group);

// The trim group's loops prepared for the surface (prepare_trim_loops over
// its domain) as the triangulation's loop lists: one list per outer loop with
// its holes (group_loops_with_holes) when there are two or more, else one
// list of all; open pieces and loops of fewer than 3 points are left out.
// The triangulation's trim-region preparer (set_trim_region_preparer).
std::vector<PatchLoops> prepared_trim_regions(const int32_t* surface, const int32_t* trim_group);
