// Bezier curves through new points that copy the handles of a template curve,
// and grid surfaces whose rows interpolate the control-point columns of
// another grid surface.
#pragma once

#include <cstdint>

// A curve through the chain (a closed chain repeats its first point at the
// end) whose handles keep the directions of the template's handles at the
// same joints, scaled by the chord ratios when `scaled` is 1. The template
// has one segment per chord: 4(n - 1) points for n chain points, else
// message 48. 1 when done.
int bezier_curve_from_template_3d(const int32_t* chain, const int32_t* tmpl, int32_t* out,
                                  int scaled);
// The 2D form, always scaled; a zero-length template chord gives ratio 1.
int bezier_curve_from_template_2d(const int32_t* chain, const int32_t* tmpl, int32_t* out);

// A SURFACE list with one BEZ_CURV3 row per column of the grid, the column's
// points as an open (mode 1) or closed chain: handles from the guides (one,
// or two blended by distance) or, without guides, by Akima interpolation.
// 1 when done; message 3 for a grid that is not a grid surface, 49 for two
// guides of different point counts. `out` needs room for the rows.
int bezier_surface_from_grid_columns(const int32_t* grid, const int32_t* guide1,
                                     const int32_t* guide2, int mode, int32_t* out);
// Each column of the grid becomes a row of out with the unscaled handles of a
// row of the template grid (b + 1 rows for 4b points a row). 1; message 3
// when either grid is not a grid surface.
int bezier_surface_from_template_rows(const int32_t* grid, const int32_t* template_grid, int mode,
                                      int32_t* out);
