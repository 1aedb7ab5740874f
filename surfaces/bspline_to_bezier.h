// Uniform cubic B-spline curves and grid surfaces in piecewise Bezier form:
// every span becomes its own 4 points (4 x 4 points a patch). Edges and
// segments whose first (or last) three points coincide, as at the tripled
// ends of clamped splines, are opened up so every Bezier edge has a non-zero
// end derivative.
#pragma once

#include <cstddef>
#include <cstdint>

// out = a * b for row-major 4 x 4 matrices (out may not alias a or b).
void mat4d_multiply(const double a[16], const double b[16], double out[16]);
// Transposes a row-major 4 x 4 matrix in place.
void mat4d_transpose(double a[16]);

// Words the Bezier form of a B-spline grid surface takes: 4R rows of 4C
// points for R x C spans, header included; 0 for a record that is no 3D
// B-spline grid of at least 4 rows of 4 points.
std::size_t bezier_form_words(const int32_t* surface);
// Writes the Bezier form of a B-spline grid surface at `out`
// (bezier_form_words words): the surface's header, then 4R rows of listtype
// BEZ_CTRL3 and subtype CONTROL, patch (f, m) at rows 4f-3..4f and points
// 4m-3..4m. 1 when written; 0 (nothing written) for a record that is no 3D
// B-spline grid of at least 4 by 4 points.
int bspline_grid_to_bezier(const int32_t* surface, int32_t* out);

// The Bezier form of a B-spline chain of n >= 4 points: the source's header
// with listtype BEZ_CURV2 / BEZ_CURV3 and 4 (n - 3) points at `out`
// (header + 4 dim (n - 3) words). A degenerate end segment becomes, in 2D, a
// straight line with inner points at thirds, in 3D inner points 1/1000 and
// 2/1000 of the way from the tripled end. 1 when written; 0 (nothing written)
// for fewer than 4 points.
int bspline_curve_to_bezier_2d(const int32_t* chain, int32_t* out);
int bspline_curve_to_bezier_3d(const int32_t* chain, int32_t* out);

// Moves apart control points of a B-spline grid surface that coincide three
// in a row, in place: first down the columns, then along the rows, each of
// the outer two by a hundredth of its neighbours' difference. 1; a record
// that is no 3D B-spline grid surface of at least 4 by 4 points gets message
// kMsgNotGridOfRows and 0.
int spread_tripled_control_points(int32_t* surface);
