// Circular arcs as 2D point chains: evenly spaced arc points, the support
// points of an interpolated arc, the arc of a radius between two points, the
// arc through three points and the fillet arc of a corner.
//
// Angles are radians about the centre, taken with atan2. Every routine writes
// an open POLYL2 / PDATA record of `count` points into `out`, which needs
// arc_chain_words(count) words; the chain runs from the first angle or point
// to the last. A refusal writes nothing into `out`.
#pragma once

#include <cstddef>
#include <cstdint>

// Words a chain of `count` points takes, header included.
std::size_t arc_chain_words(int count);

// Points at the angles lo + i (hi - lo) / (count - 1), lo and hi the smaller
// and larger of a0 and a1, reversed when a0 > a1. count of at least 2 (a
// single point sits at a0).
void arc_polyline_2d(float radius, float a0, float a1, float cx, float cy, int count, int32_t* out);

// A closed POLYG2 / PDATA record of `count` points on the circle about
// (cx, cy), counterclockwise from angle 0; arc_chain_words(count) words.
void circle_polyline_2d(float radius, float cx, float cy, int count, int32_t* out);

// The support points of a Bezier-interpolated arc: the two end points, next
// to each the point on its end tangent where the ray at one half step from
// the end meets it, and count - 4 points on the arc between. Direction as
// arc_polyline_2d; fewer than 4 points: arc_polyline_2d.
void arc_interp_points_2d(float radius, float a0, float a1, float cx, float cy, int count,
                          int32_t* out);

// The shorter arc of `radius` from p1 to p2 about the centre candidate nearer
// to `near` (the one at m + h n, n the chord turned clockwise, on a tie).
// type 1 writes it with arc_polyline_2d, 2 with arc_interp_points_2d. 1 when
// written; 0 for another type, p1 at p2, or a radius below half the chord
// (no such arc).
int arc_center_from_radius(const float p1[2], const float p2[2], float radius, int count,
                           int32_t* out, const float near[2], int type);

// The arc from p1 through p2 to p3 on the circle through them; type as above.
// 1 when written; 0 (nothing written) for another type or points on one
// line.
int circle_through_3_points(const float p1[2], const float p2[2], const float p3[2], int count,
                            int32_t* out, int type);

// The arc of `radius` tangent to the legs corner -> prev and corner -> next,
// from the tangent point on the first leg to that on the second. type 1
// writes `count` arc points (arc_chain_words(count) words); type 2 the
// open B-spline through `count` support points of the arc
// (interpolate_bspline_curve_2d, kInterpolateKeepEnds: arc_chain_words(count
// + 6) words). 1 when written; 0 for another type, and 0 after catalogue
// message 341 when there is no such arc: the corner on a neighbour, legs
// folding back onto each other or running straight on, or a radius not
// above 0.
int fillet_arc_2d(const float prev[2], const float corner[2], const float next[2], float radius,
                  int count, int32_t* out, int type);
