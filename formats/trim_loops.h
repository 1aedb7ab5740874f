// Trim-loop preparation: the 2D loops of a trimmed surface's trim group
// (NODE / INTERSET2, children closed 2D polygons in the surface's parameter
// space: x along a row's points, y across the rows) brought into closed,
// oriented loops inside the parameter domain [0, d] x [0, e].
#pragma once

#include <cstdint>
#include <vector>

struct TrimPoint {
  double x = 0, y = 0;
};
using TrimLoop = std::vector<TrimPoint>;  // closed: the last point joins the first

struct PreparedTrimLoop {
  TrimLoop points;
  int mark = 0;  // +1 outer loop (counter-clockwise), -1 hole (clockwise)
};

// Whether the point lies inside the closed loop (even-odd rule).
bool trim_point_inside(const TrimPoint& p, const TrimLoop& l);

// Outer loops found by the last preparation when there were more than one, else 0.
extern int trim_outer_loop_count;

// Drops loops of 2 points or fewer and repeated points, cuts self-crossings
// (the shorter part at each crossing goes), cuts loops that leave the domain
// along its edges (loops within 1e-6 of it are clamped into it), and orients
// the rest: outer loops first, counter-clockwise, holes clockwise.
std::vector<PreparedTrimLoop> prepare_trim_loops(const std::vector<TrimLoop>& loops, double d,
                                                 double e);

// The parameter domain of a grid surface: one unit per Bezier patch or per
// span of a uniform cubic B-spline grid; 0 and 0 for other records.
void trim_domain_of_surface(const int32_t* surface, double* d, double* e);

// The points of a 2D polygon record (POLYG2) as a loop.
TrimLoop trim_loop_of_record(const int32_t* polygon);

// The trim group prepared for the surface: a new group record (words) whose
// closed loops carry their mark in header word 7. Open polylines and short
// loops are left out.
std::vector<int32_t> prepare_trim_group(const int32_t* surface, const int32_t* group);
