// Constructions that replace points of a curve by new ones computed in a
// plane: a circular fillet between two points, an arc through three points,
// a rounded corner at one point, and a sideways offset of a whole curve in
// the active view's plane (mitred at the corners).
//
// All of them change points only through the geometry core (curve_core.h),
// so locks, repeats and normalising apply; the fillets leave polygons and
// locked curves alone, the offset locked curves. A point count below 3 is
// taken as 3; a corner whose legs are collinear stays as it is.
#pragma once

#include <cstdint>

int32_t fillet_between_points(int32_t curve, int a, int b, float radius, int n, int invert);
int32_t arc_through_points(int32_t curve, int a, int b, int c, int n);
void round_corner(int32_t curve, int k, float radius, int n);
// join1 joins the offset to the unchanged curve at their first ends, join2
// at their last ends, both into one closed band.
int32_t offset_curve(int32_t curve, float distance, int join1, int join2);
