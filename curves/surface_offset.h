// Offsets of Bezier grid surfaces and the side walls that close a surface and
// its offset into a solid.
//
// Grids are SURFACE lists of equal 3D control rows, rows and points 1-based,
// every patch with its own 4 x 4 points (rows and columns 4k and 4k + 1
// coincide). closed_u / cu is bezier_surface_closed_u (2 when the rows are
// closed loops: columns wrap modulo the row length), closed_v / cv is
// bezier_surface_closed_v (2 when the columns are closed: rows wrap).
//
// A corner moves to P - d k n: n the unit normal t2 x t1 (t2 along the row,
// t1 across the rows) and k the mitre factor that keeps the distance where
// patches meet at a kink. The direct way then moves each patch's handles
// with their corner, scaled by how much the patch edge beside them grew; the
// other way interpolates the moved corners with uniform cubic B-splines both
// ways and converts the result to Bezier form. A vector is small when every
// coordinate is below 0.001.
#pragma once

#include <cstdint>
#include <vector>

// ---- Normals at control points ---------------------------------------------

// Directions from the previous control point of the column to (i, j) and
// from (i, j) to the next one, unit (zero when no distinct point is found one
// patch at a time), and their sum in `tangent`. Answers the mitre factor
// 1 / cos of half the turn at (i, j), 1 when either direction is zero.
float surface_tangent_across_rows(const int32_t* surface, int i, int j, int rows, int closed_v,
                                  float tangent[3], float previous[3], float next[3]);
// The same along row i.
float surface_tangent_along_row(const int32_t* surface, int i, int j, int row_length, int closed_u,
                                float tangent[3], float previous[3], float next[3]);

// Whether the four unit directions at a control point lie in one plane, as
// far as their aligned pairs allow (aligned: within 0.1 rad of 0 or pi).
bool corner_directions_coplanar(const float p[3], const float q[3], const float r[3], const float s[3]);
// The normal at a corner where three faces meet; false (normal untouched)
// when no suitable triple of the directions is found.
bool corner_normal_from_directions(const float p[3], const float q[3], const float r[3], const float s[3],
                                   float normal[3]);

// The unit normal at control point (i, j) and the offset length factor.
// Degenerate directions (collapsed edges, poles) are searched for whole
// patches further along; a corner kinked both ways takes the factor
// sqrt(m^2 + 1) of the mean mitre m and, where three faces meet, their
// corner normal. Answers 1.
int surface_normal_at_control_point(const int32_t* surface, int i, int j, float normal[3], float* factor, int rows,
                                    int row_length, int closed_u, int closed_v);

// ---- Offset ------------------------------------------------------------------

// Writes the point into (i, j) of the grid and into every coincident copy of it.
void set_grid_corner_point(int32_t* grid, int i, int j, const float point[3], int rows, int row_length, int cu,
                           int cv);

// Recomputes the handles around corner (i, j) of the offset grid (whose
// corners are moved) from the input grid: each handle keeps its direction
// from the corner, its length scaled by the ratio of the patch edge next to
// it in the offset to the same edge in the input (1 where the input edge is
// 0.0001 or shorter). Answers 1.
int rebuild_offset_patch_handles(int i, int j, const int32_t* input, int32_t* offset, int rows, int row_length,
                                 int cu, int cv);

// 2 when row 4 of the grid is closed or all rows end (or all start) at one
// point; 1 otherwise.
int grid_rows_closed_or_collapsed(const int32_t* surface);

// The surface at distance d (a positive d moves against the normals) into
// *out (a copy of the surface with its points moved). Mode 3 is the direct
// way, any other mode the B-spline way; a grid of 12 rows or 12 points a row
// always takes the direct way. no_mitre makes the direct way use factor 1.
// Answers 1; 0 (message 83 passed on) for a record that is no Bezier grid
// surface or a B-spline way that could not convert back.
int offset_bezier_surface(const int32_t* surface, std::vector<int32_t>* out, float distance, bool no_mitre,
                          int mode);

// ---- B-spline interpolation and side walls -----------------------------------

// The B-spline control chain (BSP_CURV3 / PDATA, clamped for POLYL3, closed
// for POLYG3) whose curve passes through the chain's points, found by
// relaxation sweeps (at most 100, until no control point moves by 0.001);
// runs of equal points of an open chain stay corners. Answers the sweeps run,
// 0 (out emptied) for a chain of fewer than 2 points or another kind.
int interpolate_chain_bspline(const int32_t* chain, std::vector<int32_t>* out);

// Every column of the grid interpolated (open chains when closed is 1, else
// closed) as one BSP_CTRL3 row of a new SURFACE list: rows and columns
// exchanged. 1; 0 after message 3 for a grid of unequal rows.
int interpolate_grid_columns_bspline(const int32_t* grid, std::vector<int32_t>* out, int closed);

// Points 2 and 3 of rows 1..count of a grid of 4-point rows onto the thirds
// of the line from point 1 to point 4.
void fill_straight_rows(int32_t* grid, int count);

// The ruled walls between the open boundary of a Bezier grid surface and the
// same boundary of its offset (one around an open sheet, one at each end of
// a tube, none on a surface closed both ways): grids of 4-point straight
// rows, subtype JOINSURF and colour code 15, in their insertion order.
std::vector<std::vector<int32_t>> offset_surface_side_walls(const int32_t* surface, const int32_t* offset);
