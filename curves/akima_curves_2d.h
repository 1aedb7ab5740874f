// Akima interpolation of 2D point chains into Bezier-form curves through
// every point, and the conversion of point chains into Bezier curves by one
// of three methods (straight segments, Akima interpolation, thinning with
// corners).
//
// Chains are POLYL2 (open) or POLYG2 (closed, last point not repeated)
// records, points from 1. Tangents follow Akima's weighting of the four
// neighbouring chords, so a straight run stays straight; a smooth flag of 0
// (a repeated point) makes a corner with one-sided tangents. Handles lie on
// the tangents at a third of the distance to the neighbour on that side.
// Outputs are BEZ_CURV2 / PDATA records, 4 points a segment; the caller
// gives room for 4 points per chord (the header included).
#pragma once

#include <cstdint>
#include <vector>

// Unit in- and out-tangents at point i. `smooth` is the point's flag,
// `end_rule` selects the rule at the first and last points. An i outside
// the rules leaves in and out normalised.
void akima_tangents_2d(const int32_t* chain, int i, float in[2], float out[2], int smooth,
                       int end_rule);
// The whole curve from a copy of the chain; a closed chain ends on its first
// point. Two distinct points give one straight segment. 1; 0 for a chain of
// fewer than two distinct points (out initialised and empty).
int akima_bezier_curve_2d(const int32_t* chain, int32_t* out);
// Adds the segments at both ends of an open chain, or the closing ones of a
// closed chain, to a curve whose inner joints are written. The flags are
// those of points 1, 2, n-1 and n. 1; 0 for a chain of fewer than 3 points.
int akima_bezier_ends_2d(const int32_t* chain, int32_t* out, int smooth1, int smooth2,
                         int smooth_n_minus_1, int smooth_n);
// The curve through the chain with the given smooth flags (index 1 onward,
// 0 a corner): inner joints 3 .. n (closed) or 3 .. n-2, then the ends; a
// POLYG2 chain gets one segment per point and ends where it starts. Two
// points give one straight segment. 1; 0 for fewer than two points.
int akima_bezier_curve_flagged_2d(const int32_t* chain, const std::vector<int>& smooth,
                                  int32_t* out);
// Deletes repeated points in place and gives a smooth flag for each point
// (index 1 onward; 0 where the point was repeated; the last point's is 1). 1.
int mark_repeated_points_2d(int32_t* chain, std::vector<int>& flags);
// Repeats in place each point where the chain turns by about 20 degrees or
// more (the seam of a POLYG2 too); the chain needs room for the copies.
void double_corner_points_2d(int32_t* chain);

// The chain as a Bezier curve by method 1 (straight segments), 2 (Akima
// interpolation) or 3 (2D: thinning, then Akima with corners); 9999 asks
// among the three, 0 between 1 and 2, any other code between 2 and 3 (2D)
// or takes 2 (3D). Chains of two points or fewer take method 1 unasked.
// 0 at CANCEL (out untouched) or when the thinning refuses or is
// cancelled; else the method's result.
int polyline_to_bezier_curve(const int32_t* chain, int32_t* out, int method);
