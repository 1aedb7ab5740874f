// Grid surfaces: a NODE record whose children are equal rows of control points
// (CONTROL point lists: BSP_CTRL3/BEZ_CTRL3, or the 2D forms). Rows and points
// are 1-based.
#pragma once

#include <cstdint>

// Catalogue message of the grid operations for a record that is no grid of
// the kind they need.
constexpr int32_t kMsgNotGridOfRows = 83;

// The shape taken from the first row; rows = 0 when the record has none usable.
struct GridShape {
  const int32_t* first = nullptr;  // first row
  int row_words = 0;               // header + data of one row
  int rows = 0;
  int dim = 0;                     // coordinates per point
  int cols = 0;
};
GridShape grid_shape(const int32_t* surface);

// Patch counts: row count / 4 and row length / 4 for a BEZIER-form surface, row
// count - 3 and row length - 3 otherwise (never below 0). Either output may be
// null. Answers the column count.
int surface_patch_counts(const int32_t* surface, int* nu, int* nv);

// Address of row r; null when r lies outside 1..row count or the record has no rows.
int32_t* grid_row(int32_t* surface, int r);
const int32_t* grid_row(const int32_t* surface, int r);

// Address of point j of row i (1-based, two floats) of a 2D grid; null outside.
const int32_t* grid_point_2d(const int32_t* surface, int i, int j);

// True for a NODE list whose children are all 3D point lists of one data
// length (at most 100,000 words); false for an empty list.
bool grid_surface_rows_uniform(const int32_t* rec);
// True for a SURFACE-class record whose rows are uniform.
bool is_grid_surface(const int32_t* rec);

// Rows and row length of a grid surface (0 and 0 for a record without rows).
int grid_row_count(const int32_t* surface);
int grid_row_length(const int32_t* surface);

// Writes at `out` the surface with rows and columns exchanged: the surface's
// header, then one row per column (the first row's header, the column's points).
// `out` needs headlen + row length * (row headlen + 3 * row count) words.
// Answers 1 when transposed; 0, writing nothing, for a null or empty surface
// or one without usable rows.
int transpose_grid_surface(const int32_t* surface, int32_t* out);

// End condition across the rows (2 closed, 1 clamped, 0 neither) of a B-spline
// surface, taken from point 4 of rows 1..4 and of the last four rows; 0 for a
// grid of fewer than 4 rows or 4 points per row.
int bspline_surface_closed_v(const int32_t* surface);

// 0 when (x, y) lies outside the closed 2D point list (its last point joins the
// first), 1 inside, 2 on the boundary. Exact float comparisons.
int point_in_polygon_2d(float x, float y, const int32_t* polygon);

// A new grid of `rows` rows of `points` zero points (listtype BSP_CTRL3 or
// BEZ_CTRL3, subtype CONTROL) under a NODE / SURFACE header, in a block of
// rows * (3 points + 100) + 100 words from alloc_words (the caller frees it
// with free_words); null for a count below 1.
int32_t* new_bspline_grid_surface(int rows, int points);
int32_t* new_bezier_grid_surface(int rows, int points);

// End condition (2 closed, 1 clamped, 0 neither) of row 4: whether the rows
// themselves close or are clamped; 0 for a grid of fewer than 4 rows.
int bspline_surface_closed_u(const int32_t* surface);

// transpose_grid_surface for a grid of 2-float points: `out` needs
// headlen + row length * (row headlen + 2 * row count) words; 1 when
// transposed, 0 (nothing written) for a null or empty grid.
int transpose_grid_surface_2d(const int32_t* surface, int32_t* out);

// `out` gets the surface's header and its rows in reverse order (`out` as
// large as the surface); 1. A record that is no grid surface gets message
// kMsgNotGridOfRows and answers 0 with `out` untouched.
int reverse_grid_rows(const int32_t* surface, int32_t* out);

// The limit point of the uniform bicubic B-spline at control point (r, c),
// 2 <= r <= rows - 1 and 2 <= c <= cols - 1: the 1/6, 4/6, 1/6 knot weights
// each way. 1; 0 (out untouched) outside that range.
int bspline_grid_limit_point(const int32_t* surface, int r, int c, float out[3]);
int bspline_grid_limit_point_2d(const int32_t* surface, int r, int c, float out[2]);

// Whether (x, y) lies in the kept region of a trim group: 1 without a group,
// else the number of its POLYG2 loops containing the point (boundary
// included), modulo 2. The row parameter y comes first.
int count_loops_containing_point(float y, float x, const int32_t* trim_group);
