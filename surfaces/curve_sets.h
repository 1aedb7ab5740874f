// Curve sets made ready for the surface commands: curves sampled as
// polylines, ends joined, B-spline curves in Bezier form, degenerate pieces
// dropped.
#pragma once

#include <cstdint>
#include <vector>

#include "curves/curve_join.h"  // join_curve_set

// A polyline of the curve in `out`: B-spline and Bezier forms sampled at 64
// steps a span, a linear curve copied as it is; 2D or 3D as the curve. Answers
// the polyline's length.
float curve_to_polyline(const int32_t* curve, std::vector<int32_t>& out);
// The same at `steps` a span.
float curve_to_polyline(const int32_t* curve, int steps, std::vector<int32_t>& out);
// The same into the core's work record (grown as needed).
float curve_to_polyline(const int32_t* curve);

// A new block (free_words) holding the set with every 3D B-spline curve in
// Bezier form, sized 12 times the set for form 2 and 3 times otherwise. Null
// after a message: 417 for a child that is no 3D B-spline or Bezier curve, 94
// when the first and last of several children differ in point count, 324 when
// a B-spline curve could not be converted.
int32_t* curve_set_to_bezier_3d(const int32_t* set, int form);

// Cleans a 3D curve set in the tree under root: drops curves of fewer than 2
// points or two equal points, joins ends closer than tolerance (meeting at
// their midpoint) and closes curves whose ends are closer than it.
void drop_degenerate_curves(int32_t* set, int32_t* root, float tolerance);

// Shows "Command not in use!" as a warning and answers 0.
int command_not_in_use(const int32_t* a, const int32_t* b);

// The Bezier form of a 3D B-spline curve in `out` (bspline_curve_to_bezier_3d
// of surfaces/bspline_to_bezier.h). 0, `out` untouched, for fewer than 4
// points.
int bspline_curve_to_bezier_3d(const int32_t* curve, std::vector<int32_t>& out);
