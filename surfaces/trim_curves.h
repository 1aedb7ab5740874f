// Trim curves of grid surfaces as 3D polylines on the surface.
#pragma once

#include <cstdint>
#include <vector>

// Words the pieces of one mapping may take in its output; -1 (the default)
// for no limit. Callers that map into a fixed buffer set it for the call.
extern int trim_output_limit;

// Maps a 2D trim curve (POLYL2, POLYG2, or a 2D B-spline or Bezier curve,
// sampled at 32 steps a span and thinned to chords within 0.01 and segments
// of at most 0.1 first) of a uniform cubic B-spline or Bezier
// grid surface onto it: `out` becomes a NODE / INTERSET3 record of 3D
// pieces, coloured like the curve, split where the curve leaves the domain
// (edges get a point every 0.1 units, 0.02 on BFLAT surfaces). A texture box
// (subtype TEXTURE_BOX) reaching below 0 is mapped a second time shifted by
// one domain width (or height). 1 when mapped (even to no piece); 0 for other
// surface forms, or when the pieces would pass trim_output_limit.
int trim_curve_to_3d(const int32_t* surface, const int32_t* curve, std::vector<int32_t>* out);

// The point of a uniform cubic B-spline grid at span parameters (row, then
// column; a negative one has the row or column count added). The last
// control row and column are clamped to 4..count, so a parameter at or past
// the domain's end gives the end of the last span, never a point past the
// grid. 1; 0 (out untouched) for a grid of fewer than 4 by 4 3D points.
int bspline_grid_point_at(const int32_t* surface, float row, float column, float out[3]);

// The mapping on a uniform cubic B-spline grid (rows of BSP_CTRL3 points),
// as map_uv_polyline_on_grid does it.
int map_trim_curve_bspline(const int32_t* surface, const int32_t* polyline, std::vector<int32_t>* out,
                           double step);

// The 2D curve group with every B-spline and Bezier child replaced by its
// polyline at `steps` a span (POLYL2, subtype INTER, the child's colour);
// other children copied. A group without such children is copied whole.
void tessellate_curve_group_2d(const int32_t* group, int steps, std::vector<int32_t>* out);
