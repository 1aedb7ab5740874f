// Sideways offset of a 2D control chain, written as a polyline with one point
// per distinct control point.
//
// The chain's end condition decides the walk: clamped (ends stored three
// times) or closed (points 1-3 repeated at the end). A chain without one is
// clamped when it is an open polyline (POLYL2) and closed otherwise, on a work
// copy. A positive distance offsets to the left of the direction of travel.
// Mode 2 puts smooth control points (no repeated neighbour, not a clamped end)
// on the offset of the uniform cubic B-spline the chain controls; other
// points, and every point in other modes, are mitred offsets of the control
// points. Degenerate directions (all neighbours equal) leave a point in place.
#pragma once

#include <cstdint>

// dst receives src's header, listtype POLYG2 for a closed chain or a closed
// src, else POLYL2, and n - 4 points for a clamped work chain of n points, or
// n - 3 for a closed one; the caller provides the room. Returns 1.
int offset_chain_2d(const int32_t* src, int32_t* dst, float dist, int mode);
