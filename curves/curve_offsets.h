// Pieces of the offset of 3D Bezier-form curves: segment end tangents, the
// corner test at a joint, and the Bezier curve through offset points that
// follows the source's segments. Segments are blocks of 4 points (1-4, 5-8,
// ...); a closed curve's last point repeats its first.
#pragma once

#include <cstdint>
#include <vector>

// The tangent of the segment starting at point `start` (1-based) at its
// start (at 0) or end (at 1024): the first (last) handle, or the next point
// when the handle collapses onto its end.
void bezier_tangent_at(const int32_t* curve, int start, int at, float out[3]);
// Whether the joint at point k (a segment start, 5, 9, ...; 1 on a closed
// curve joins the last segment to the first) turns by more than 30 degrees.
bool is_sharp_junction(int k, const int32_t* curve, bool closed);
// A BEZ_CURV3 record (the source's header) through the offset points, one at
// each joint (and the end of an open curve), whose handles follow the
// source's scaled to the offset chord. False (message 48) when the counts do
// not agree: 4 m = n + 4 open, 4 m = n closed.
bool fit_offset_bezier(const std::vector<float>& points, const int32_t* source, bool closed,
                       std::vector<int32_t>& out);
