// The normal of the plane a 3D curve, or a list of curves, lies in, and the
// discrete curvature of a 2D B-spline chain at its control points.
#pragma once

#include <cstdint>
#include <vector>

// A 3D point record of at least 3 points: the unit normal of the plane
// through its first point, the point at 3/8 of the count and the one at 3/4
// (moved past points equal to those before), as unit(P1 - P0) x
// unit(P2 - P0). A NODE list: the sum of its children's normals, each first
// turned so that its single largest component is positive. 1 with the unit
// normal; 0 with (0, 0, 1) when no plane is found (equal or collinear
// points), or with (0, 0, 0) for a record that is neither a list nor a 3D
// point record of 3 points or more.
int curve_plane_normal(const int32_t* rec, float normal[3]);

// Signed curvature of a 2D chain at control point a (1-based) from its two
// neighbours: positive where the chain turns counter-clockwise. A closed chain
// (points 1-3 repeated at the end) wraps its neighbours; any other has a
// clamped to 2..n-1. 1e6 when the neighbours coincide, 0 for fewer than 3
// points.
float bspline_curvature_at_point_2d(const int32_t* chain, int a);

// The curvature of a 2D B-spline chain against arc length: the chain refined
// once, then one point per knot of the refined chain (x the arc length along
// the knots, y the curvature at the knot's control point), written as a
// POLYL2 / PDATA record into *out. Answers the point count (0 for a chain of
// fewer than 4 points, *out then empty).
int bspline_curvature_profile_2d(const int32_t* chain, std::vector<int32_t>* out);
