// Offset curves: a curve beside a 3D B-spline or Bezier curve at a constant
// distance in the curve's own plane, inserted right after it. At a smooth
// joint the offset point moves along the normal of the mean tangent by the
// distance times the mitre factor 1 / cos(half the turn), at most 10, so that
// a joint that nearly reverses does not throw the point away; a sharp joint
// takes the normal of its incoming tangent.
#pragma once

#include <cstdint>
#include <vector>

// The offset points of a 3D Bezier-form curve: one a joint, and for an open
// curve one more at its end; positive distances to the left of the curve
// seen against the plane normal.
std::vector<float> offset_curve_points(const int32_t* bezier, bool closed, float distance,
                                       const float normal[3]);
// The offset of the curve (a set: its first curve), refined first with
// `refine`; the new curve, the input's colour, right after the input, or
// null for another form.
int32_t* offset_curve_record(int32_t* record, float distance, int refine);
