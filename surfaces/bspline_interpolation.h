// Uniform cubic B-splines through given points, and uniform subdivision and
// rebuilding of B-spline control polygons and grids.
#pragma once

#include <cstdint>
#include <vector>

// Interpolation types of the 2D interpolation.
constexpr int kInterpolateClosed = 2;
constexpr int kInterpolateOpen = 1;
// Open, with one extrapolated point beyond each end while interpolating and
// the clamping taken off afterwards.
constexpr int kInterpolateExtended = 9999;
// As 0, but an open result keeps its second and second-to-last control points
// on their data points.
constexpr int kInterpolateKeepEnds = 1234;

// Control polygon of the uniform cubic B-spline through the chain's points
// (Gauss-Seidel sweeps, at most 100, until no correction exceeds 0.001): the
// input's header with listtype BSP_CURV2. Open results are clamped (ends
// tripled: n + 4 points), closed ones repeat their first three points (n + 3
// points for n distinct ones). Type 0 (and types not listed above): closed
// for a POLYG2, or a POLYL2 whose last point repeats its first (dropped),
// else open. A run of equal points keeps its control points on them (a
// corner). `out` needs header + 2 (n + 6) words. 1; 0 for an empty chain.
int interpolate_bspline_curve_2d(const int32_t* chain, int32_t* out, int type);
// The same in 3D (listtype BSP_CURV3): type 2 closed, 1 open; any other type
// drops a last point equal to the first and closes, else closes a POLYG3 and
// leaves other chains open. `out` needs header + 3 (n + 4) words.
int interpolate_bspline_curve_3d(const int32_t* chain, int32_t* out, int type);
// One uniform subdivision of a control polygon of n >= 3 points: 2n - 3
// points (2n - 5 for a clamped one, whose ends stay tripled); the input's
// header. The 2D form tests the input's end condition itself, the 3D form is
// told it (1 clamped). `out` needs header + dim (2n - 3) words; `out` may not
// be the input. Fewer than 3 points: a copy.
void subdivide_bspline_curve_2d(const int32_t* chain, int32_t* out);
void subdivide_bspline_curve_3d(const int32_t* chain, int32_t* out, int end_condition);

// The curve resampled at k - 2 points and interpolated again (type 0): k
// control points for an open or closed curve of that many points. The 3D form
// pads (copies of the first point) or trims at the front to exactly k.
// `out` needs header + dim (k + 6) words; k of at least 4.
void rebuild_bspline_curve_2d(const int32_t* curve, int k, int32_t* out);
void rebuild_bspline_curve_3d(const int32_t* curve, int k, int32_t* out);

// Words the results below take.
int interpolated_columns_words(const int32_t* grid);
int subdivided_grid_words(const int32_t* surface, int along_rows, int across_rows);

// A NODE / SURFACE record at `out` whose row i is the BSP_CTRL3 / CONTROL
// control polygon interpolating column i of a regular 3D grid; closed across
// the rows when the first and last rows coincide, else open (clamped).
// `out` needs interpolated_columns_words. 1; 0 (nothing written, message
// kMsgNotGridOfRows) for a record that is no regular 3D grid.
int interpolate_grid_columns(const int32_t* grid, int32_t* out);

// interpolate_grid_columns into `out` (sized for it): the B-spline surface
// through a CURVESET of equal 3D row curves, as the core's hooks ask for it.
int bspline_surface_from_rows(const int32_t* curve_set, std::vector<int32_t>* out);

// The B-spline grid surface with its rows subdivided `along_rows` times and
// its columns `across_rows` times (each keeps its closure); `out` needs
// subdivided_grid_words. 1; 0 (nothing written, message kMsgNotGridOfRows)
// for a record that is no B-spline grid surface of at least 4 by 4 points.
int subdivide_bspline_grid(const int32_t* surface, int along_rows, int across_rows, int32_t* out);

// Rebuilds every row of a list of 3D rows with 2m - 3 control points (m the
// longest row's count; rebuild_bspline_curve_3d, each row keeping its
// listtype) and puts the result in the grid's place in the tree `root`
// (replace_record: the caller makes room). 1; 0 when the tree refused the
// replacement; a record that is no list of 3D rows gets message
// kMsgNotGridOfRows and 0.
int refine_grid_rows(int32_t* grid, int32_t* root);

// A NODE / SURFACE list of BSP_CURV2 curves, one interpolating each column of
// the 2D grid (with `clamped`, each column drops its points n - 1 and 2 and
// is interpolated with type 0; else with kInterpolateExtended), inserted into
// the tree `root` right after `sibling` (nextinsert). 1; 0 when the tree
// refused it; a record that is no list of equal 2D rows gets message
// kMsgNotGridOfRows and 0.
int interpolate_grid_columns_2d(const int32_t* grid, int32_t* root, int32_t* sibling, bool clamped);
