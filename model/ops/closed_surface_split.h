// Cutting a grid surface that is closed in one parameter direction into two
// open PART surfaces, its trims carried over to the halves.
#pragma once

#include <cstdint>
#include <vector>

#include "model/ops/trim_groups.h"

// Splits the surface (a record of the main model) at the middle patch (or
// span) boundary across its closed direction; a surface closed along its rows
// is turned first (trims following). On success the surface's place holds the
// first half and its trims, then the second half and its trims, and the
// answer is 1; 0 leaves the model unchanged (not a grid surface, not closed,
// fewer than two patches or spans, or no room).
int split_closed_surface(ModelOff surface);

// Splits every row of a Bezier grid at the segment whose first point is
// a + 1 (0-based a) at parameter s in [0, 1]: each row gains 4 points. The
// new grid; empty for a segment outside the rows.
std::vector<int32_t> split_grid_rows_at(int a, double s, const int32_t* surface);
