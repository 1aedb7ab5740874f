// Iso-curve wireframe of B-spline grid surfaces.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes into `out` (capacity in words) a NODE list of subtype INTERSET3 of
// POLYL3 pieces in the surface's colour: per span `lines_across_rows` lines at
// row parameters and `lines_along_rows` lines at column parameters (0 or less:
// none that way), each sampled at `steps` points a span, thinned to about
// wireframe_line_limit lines a direction (first and last always drawn), cut
// by the POLYG2 loops of the trim group; then, when switched on, the trim
// group's curves (in their colours) and the extra curves mapped onto the
// surface. On a surface clamped across a direction the two end spans give
// only their end lines. Answers 1, or 0 when the capacity is too small (the
// list holds what fitted; callers grow the buffer and call again). A record
// that is no 3D grid of at least 4 by 4 points gives an empty list.
int bspline_surface_wireframe(const int32_t* surface, int lines_across_rows,
                              int lines_along_rows, int steps, const int32_t* trim_group,
                              const int32_t* extra_curves, int32_t* out, std::size_t capacity);
