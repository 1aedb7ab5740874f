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

// ---- Joint smoothing (limits in radians) ----------------------------------

// The curve test above on a 3D Bezier-form record; 0 for null.
int bezier_curve_is_smooth_3d(const int32_t* curve);

// Every joint of a 3D Bezier-form curve whose handles turn by less than
// `limit` becomes tangent-continuous: both handles keep their lengths and line
// up along the chord between their far points. Joints with a zero handle are
// skipped; the last point is a joint only on a closed curve (point 2 as its
// outgoing handle). Null does nothing.
void smooth_sharp_corners_3d(int32_t* curve, double limit);
// The same on a 2D Bezier-form curve.
void smooth_sharp_corners_2d(int32_t* curve, double limit);

// Grid joints. Rows and columns are 1-based; `rows_wrap` is the closedness
// across the rows (bezier_surface_closed_v), `columns_wrap` along them
// (bezier_surface_closed_u), both 2 for closed.
struct GridJointShape {
  int rows = 0;
  int cols = 0;
  int rows_wrap = 1;
  int columns_wrap = 1;
};
// The shape of a grid record of BEZ_CTRL3 rows.
GridJointShape grid_joint_shape(const int32_t* grid);

// Writes one control point only (nothing outside the grid).
void set_surface_control_point(int row, int column, float x, float y, float z, int32_t* grid);
// Writes a joint control point and its stored copies (rows and columns 4k
// and 4k + 1, the first row or column behind the last on a wrapping
// direction).
void set_surface_joint_point_sized(int32_t* grid, int row, int column, float x, float y, float z,
                                   const GridJointShape& shape);
void set_surface_joint_point(int32_t* grid, int row, int column, float x, float y, float z);

// Smooths the grid joint nearest (a, b) along and across the rows, and fixes
// the twist points around it; corners of a grid open both ways stay.
void smooth_surface_joint(int32_t* grid, int a, int b, const GridJointShape& shape, double limit);
// smooth_surface_joint at every joint pair (4, 8, ... by 4, 8, ...).
void smooth_surface_joints(int32_t* grid, double limit);
// Lines up the control points of the four patches meeting at the joint
// nearest (row, column): the joint moves onto the line through its row
// neighbours, and the neighbours around it mirror through it.
void align_surface_joint(int32_t* grid, int row, int column, const GridJointShape& shape);
