// Points and iso-parameter curves of Bezier grid surfaces (4 rows by 4 points
// a patch, joins stored twice), and small control-net measures. u runs across
// the rows and v along them; a parameter's whole part is the 0-based patch,
// its fraction the local parameter. In table form a position is the last row
// (or column) of its patch and a table step 0..1024.
#pragma once

#include <cstdint>

// A fractional table step (between step j and j + 1) for the column
// direction of the next column-step evaluation; outside (0, 1) means none.
// Every column-step evaluation sets it back to -1.
extern float column_step_fraction;

// The point at (u, v) with exact cubic weights. A parameter below 0 gives the
// first row (column), one past the grid the last.
void eval_surface_point(const int32_t* surface, float u, float v, float out[3]);
// The point at (u, v) through the basis tables, the local parameters cut to
// whole table steps; a negative parameter counts back from the end (n + u).
void eval_surface_point_tabled(const int32_t* surface, float u, float v, float out[3]);
// The point at the given table steps; the row fraction (used when 0 < f < 1
// and row_step < 1024) blends each row weight with the next step's, the column
// direction takes its fraction from column_step_fraction.
void eval_surface_point_at_steps(const int32_t* surface, int last_row, int row_step,
                                 float row_fraction, int last_column, int column_step,
                                 float out[3]);

// BEZ_CURV3 / PDATA record of e points at `out`: points c - 3 .. e are the
// rows r - 3 .. r blended at step j (sum of T_k[j] * P(r - k, column)); the
// points before c - 3 are not written. `out` needs 12 + 3 * e words. Out of
// range positions give an empty curve.
void surface_iso_curve_at_row_step(const int32_t* surface, int r, int j, int c, int e,
                                   int32_t* out);
// The same across the rows at the patch column ending at q: with c != 0 a
// curve of e points (rows c - 3 .. e written), with c = 0 of 4 points (rows
// e - 3 .. e). Uses and then clears column_step_fraction.
void surface_iso_curve_at_column_step(const int32_t* surface, int q, int j, int c, int e,
                                      int32_t* out);

// Iso-curves at a real local parameter t with exact cubic weights: the
// BEZ_CURV3 / PDATA curve of `count` points (datalen 3 * count) blending rows
// a - 3 .. a (surface_isocurve_u; count = points per row) or columns a - 3 .. a
// (surface_isocurve_v; count = rows), points c - 3 .. count written; t = 0
// gives row (column) a - 3, t = 1 row (column) a. `out` needs 12 + 3 * count
// words; positions outside the grid give an empty curve.
void surface_isocurve_u(const int32_t* surface, int a, float t, int c, int count, int32_t* out);
void surface_isocurve_v(const int32_t* surface, int a, float t, int c, int count, int32_t* out);

// On a 2D grid: a BEZ_CURV2 / PDATA record of e points (c - 3 .. e blended)
// at `out`, then, directly behind it, the curve sampled from segment end c to
// point e at `steps` steps a span. `out` needs 12 + 2 * e words for the curve
// plus polyline_record_size(e, steps, 2) for the samples.
void grid_iso_curve_2d_at_row_step(const int32_t* grid, int r, int j, int c, int e, int steps,
                                   int32_t* out);
void grid_iso_curve_2d_at_column_step(const int32_t* grid, int q, int j, int c, int e, int steps,
                                      int32_t* out);

// True when control points (i1, j1) and (i3, j3) lie on opposite sides of
// (i2, j2) on one line (unit directions within 0.001 of opposite).
bool surface_points_aligned(int i1, int j1, int i2, int j2, int i3, int j3,
                            const int32_t* surface);
// Distance between two control points; 0 when either lies outside the grid.
float surface_control_distance(int i1, int j1, int i2, int j2, const int32_t* surface);
// Two triples of control points (A, B, C) and (D, E, F), each given as
// (row, column): false when |A - B|, |C - B|, |D - E| or |E - F| is below
// 0.001; else true unless |A - B| / |B - C| exceeds |D - E| / |E - F| by more
// than 0.001.
struct GridIndex {
  int row, column;
};
bool surface_spacing_ratios_match(GridIndex a, GridIndex b, GridIndex c, GridIndex d,
                                  GridIndex e, GridIndex f, const int32_t* surface);
