// Akima interpolation of 3D point chains into Bezier-form curves, and the
// plain conversion of 2D and 3D chains into straight cubic segments.
//
// Outputs are BEZ_CURV2/BEZ_CURV3 records of subtype PDATA, 4 points a
// segment; the caller provides the room (4 points per chord of the chain,
// plus the header).
#pragma once

#include <cstdint>
#include <vector>

// A curve through every point of a POLYL3 (open) or POLYG3 (closed) chain,
// with Akima-weighted tangents and corners at repeated points; a closed chain
// stays closed and smooth at its seam. A chain of two distinct points or
// fewer gets straight segments. Answers 1.
int akima_bezier_curve_3d(const int32_t* chain, int32_t* out);
// Adds the end segments of an open chain, or the two segments through points
// 1 and 2 of a closed one, to a curve whose inner joints are written.
// `flags` holds one smooth flag per point, index 1 onward. Answers 1.
int akima_bezier_ends_3d(const int32_t* chain, int32_t* out, const std::vector<int>& flags);
// Deletes points within 1e-8 of their predecessor in place and sets one flag
// per remaining point (index 1 onward; 0 where a point was repeated). 1.
int mark_repeated_points_3d(int32_t* chain, std::vector<int>& flags);
// Repeats in place every point where the chain turns by 90 degrees or more
// (the seam of a POLYG3 too). The chain needs room for the added points.
void double_corner_points_3d(int32_t* chain);

// Straight segments with handles at the thirds of each chord; a closed chain
// gets its closing chord too. Answer 1.
int polyline_to_straight_bezier_2d(const int32_t* chain, int32_t* out);
int polyline_to_straight_bezier_3d(const int32_t* chain, int32_t* out);
