// Iso-curve wireframe of B-spline-form grid surfaces.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes into `out` (capacity in words) a NODE list of subtype INTERSET3 holding
// the surface's iso-curve polylines (lines per span across and along the rows,
// steps per span), cut by the trim group, plus the mapped trim and extra curves.
// Answers 1, 0 when the capacity is too small (callers grow the buffer and
// call again), or -1 when the wireframe cannot be built: the iso-curve builder
// is not built yet, so every surface answers -1 and `out` is left as it was.
int bspline_surface_wireframe(const int32_t* surface, int lines_across_rows,
                              int lines_along_rows, int steps, const int32_t* trim_group,
                              const int32_t* extra_curves, int32_t* out, std::size_t capacity);
