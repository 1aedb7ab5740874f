// Splitting the rows of Bezier grid surfaces at one parameter (a column of
// patches more), and the query-driven surface utilities beside it: a stretch
// of a surface rebuilt between two columns, a 2D curve placed into a chosen
// 3D plane. Rows are 3D Bezier-form control rows,
// 4 points a segment; a segment is named by its offset a (its first point is
// a + 1). Cancel in any query changes nothing.
#pragma once

#include <cstdint>
#include <vector>

constexpr int32_t kMsgColumnsSurfaceFailed = 64;

// Splits the segment at offset a of the row (in place) at s in [0, 1]: the
// row grows by 4 points, for which `room` words behind its data must be
// free. 1; 0 (nothing changed) for a segment outside the row or too little room.
int split_bezier_row_at(int32_t* row, int a, double s, int room);

// Every row of the grid split at offset a and parameter s: the new grid of
// the same rows, each 4 points longer; empty for a segment outside the rows.
std::vector<int32_t> split_grid_rows_at(int a, double s, const int32_t* surface);

// Asks the kept stretch ends (messages 1296 to 1301; only the answers to
// 1300 and 1301 count) and whether to go on (1302), then rebuilds the grid
// surface after `surface` in `parent` from its control-point columns, keeping
// the surface's columns 1..k1 and from k2 to the end; the result replaces the
// record after the surface as a BUILD surface. 1 when done; 0 when cancelled,
// declined, or the columns gave no surface (message 64).
int rebuild_surface_between_columns(int32_t* surface, int32_t* parent, int32_t* root);

// Asks the plane (message 1259) and puts a 3D copy of the 2D record, its
// axes taken as (z, x, y) for the first choice, (x, z, y) for the second and
// kept for the third, in the place of `replace`. 1 when done, 0 on Cancel.
int convert_curve_2d_to_3d_in_plane(const int32_t* record, int32_t* replace, int32_t* root);
