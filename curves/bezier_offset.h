// Offsets of piecewise cubic Bezier curves (4 points a segment) as polylines:
// one point per segment joint (1, 5, 9, ...; an open curve adds its last
// point), moved by the distance along the curve's normal and lengthened by the
// mitre factor at corners. The 2D offset moves left of the travel for a
// positive distance; the 3D one moves along the moving frame's normal.
//
// `out` receives a POLYG2/POLYG3 list for a closed curve, else POLYL2/POLYL3,
// with the curve's subtype; the caller provides room for a point per joint.
#pragma once

#include <cstdint>

// Ask for the distance (message 1578, preset 10) and offset. 1 done; 0 at
// Cancel (out initialised, empty) or, in 2D, when a normal is undefined.
int offset_bezier_curve_2d(const int32_t* curve, int32_t* out);
int offset_bezier_curve_3d(const int32_t* curve, int32_t* out);

// The same without asking.
int offset_bezier_curve_2d_by(const int32_t* curve, int32_t* out, float d);
int offset_bezier_curve_3d_by(const int32_t* curve, int32_t* out, float d);
