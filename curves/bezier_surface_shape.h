// Shape tests of Bezier-form curves and Bezier grid surfaces: closedness and
// tangent continuity at the patch joins.
#pragma once

#include <cstdint>

#include "curves/bezier_basis.h"  // curve3d_is_closed

// A Bezier grid held as doubles: `rows` rows of `cols` 3D points, row after
// row (4 rows and 4 points a patch, joins stored twice).
struct BezierGridPoints {
  int rows = 0;
  int cols = 0;
  const double* p = nullptr;
};

// 1 when every join of the Bezier-form chain (4 points a segment, point 4k
// repeated as 4k + 1) is tangent-continuous: the unit handles into and out of
// the join lie within 0.02 radians; a zero handle fails. A closed chain joins
// its last point to its second too. A chain whose points all coincide is
// smooth. Strided: point i at p + i * stride.
int bezier_curve_is_smooth_3d(const double* p, int count, int stride);

// Across the rows: 2 when control points (1, 4) and (last row, 4) coincide
// within 0.001, else 1.
int bezier_surface_closed_v(const BezierGridPoints& g);
// Along the rows: 1 when row 4 is open, else the closedness of the middle row
// (row count div 2).
int bezier_surface_closed_u(const BezierGridPoints& g);
// 1 when rows 1, 5, 9, ... and the last row, and the columns likewise, are
// smooth (bezier_curve_is_smooth_3d), else 0.
int bezier_surface_is_smooth(const BezierGridPoints& g);

// The same tests on a grid surface record of BEZ_CTRL3 rows; 1, 1 and 0 for
// a record without such rows.
int bezier_surface_closed_v(const int32_t* surface);
int bezier_surface_closed_u(const int32_t* surface);
int bezier_surface_is_smooth(const int32_t* surface);
