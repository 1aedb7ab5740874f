// The normal of the plane a 3D curve, or a list of curves, lies in.
#pragma once

#include <cstdint>

// A 3D point record of at least 3 points: the unit normal of the plane
// through its first point, the point at 3/8 of the count and the one at 3/4
// (moved past points equal to those before), as unit(P1 - P0) x
// unit(P2 - P0). A NODE list: the sum of its children's normals, each first
// turned so that its single largest component is positive. 1 with the unit
// normal; 0 with (0, 0, 1) when no plane is found (equal or collinear
// points), or with (0, 0, 0) for a record that is neither a list nor a 3D
// point record of 3 points or more.
int curve_plane_normal(const int32_t* rec, float normal[3]);
