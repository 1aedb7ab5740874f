// Splitting the rows of Bezier grid surfaces at one parameter: a column of
// patches more. Rows are 3D Bezier-form control rows, 4 points a segment; a
// segment is named by its offset a (its first point is a + 1).
#pragma once

#include <cstdint>
#include <vector>

// Splits the segment at offset a of the row (in place) at s in [0, 1]: the
// row grows by 4 points, for which `room` words behind its data must be
// free. 1; 0 (nothing changed) for a segment outside the row or too little room.
int split_bezier_row_at(int32_t* row, int a, double s, int room);

// Every row of the grid split at offset a and parameter s: the new grid of
// the same rows, each 4 points longer; empty for a segment outside the rows.
std::vector<int32_t> split_grid_rows_at(int a, double s, const int32_t* surface);
