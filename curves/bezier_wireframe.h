// Iso-curve wireframe of Bezier-form grid surfaces.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes into `out` (capacity in words) a NODE list of subtype INTERSET3 holding
// the surface's iso-curve polylines, cut by the trim set when one is given.
// Answers 1, 0 when the capacity is too small (callers grow the buffer and
// call again), or -1 when the wireframe cannot be built: the surface evaluator
// is not built yet, so every surface answers -1 and `out` is left as it was.
int bezier_surface_wireframe(const int32_t* surface, int steps_rows, int steps_columns,
                             int trim_steps, const int32_t* trim_set, const int32_t* unused,
                             int32_t* out, std::size_t capacity);
