// Curve smoothing: a point chain replaced by a smooth piecewise cubic Bezier
// curve. A 3D chain goes to the curve fitter with the smoothing settings; a
// 2D chain is interpolated with Akima tangents, with corners where it turns
// more sharply than a corner angle, and then simplified by merging segments
// across smooth joints while the merged segment stays within the tolerance
// of the removed joint. Also here: a merging variant that checks every
// merged joint by projection, the rotation of a closed 2D curve's start, and
// the projection of a point onto one 2D Bezier segment.
//
// 2D curves are BEZ_CURV2 / PDATA records, 4 points a segment; joints at
// points 5, 9, 13, ... (the joint at j: incoming handle j-2, outgoing j+1).
#pragma once

#include <cstdint>

// Replaces the chain by a Bezier curve in `out` (room for 4 points per
// chain point). 3D: fit_bezier_curve at tolerance -1. 2D: asks for the
// tolerance and the corner angle (messages 1285 and 2342). 1 done; 0 at
// CANCEL, or after message 113 for a 2D record that is no single polyline
// or polygon, or for a chain of one distinct point. `mode` is kept for
// callers.
int smooth_curve(const int32_t* chain, int32_t* out, int mode);
// Removes repeated points from the 2D chain in place (and a POLYG2's
// closing repeat) and appends one flag point (1 smooth, 0 corner; y 0) per
// remaining point to `flags`: a corner where the inner angle is at most
// `angle` radians, and at both ends of an open chain. 1 when the counts
// agree.
int mark_corner_points_2d(int32_t* chain, int32_t* flags, float angle);
// Merges segments across smooth joints in place while the merged segment
// passes within `tolerance` of the removed joint; a closed curve first
// starts at a corner.
void simplify_bezier_curve_2d(int32_t* curve, float tolerance);
// The same through merge_bezier_segments_2d, every joint merged into a
// segment checked by projection onto it.
void simplify_bezier_curve_checked_2d(int32_t* curve, float tolerance);
// Makes joint j (j + 1 when j is a multiple of 4) point 1 of a closed 2D
// curve of `count` points.
void rotate_curve_start_2d(int j, int count, int32_t* curve);
// The distance from q to the segment ending at joint j (starting at point
// j - 4), its parameter in *t, found by Newton steps from t0 (0.5 when
// outside [0, 1]).
float project_point_to_bezier_segment_2d(const int32_t* curve, int j, const float q[2], float t0,
                                         float tolerance, float* t);
