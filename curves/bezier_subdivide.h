// Refining Bezier-form curves and grid surfaces by midpoint subdivision.
#pragma once

#include <cstddef>
#include <cstdint>

// Splits every segment of a 3D (2D) Bezier-form curve at its midpoint into
// out: the curve's header, then 8 points per segment. out needs the header
// and 2 * point count points. Trailing points that make no segment are dropped.
void subdivide_bezier_curve(const int32_t* curve, int32_t* out);
void subdivide_bezier_curve_2d(const int32_t* curve, int32_t* out);

// Words subdivide_bezier_surface writes for the surface at those levels; 0 when
// it cannot subdivide it or the size does not fit in memory.
std::size_t subdivided_surface_words(const int32_t* surface, int row_levels, int column_levels);

// Halves every patch of a Bezier grid surface row_levels times along the rows
// and column_levels times across them (levels below 0 count as 0) into out
// (subdivided_surface_words words). Answers 1; 0 with message 3 shown for a
// record that is not a Bezier grid surface, and 0 when the work areas cannot be had.
int subdivide_bezier_surface(const int32_t* surface, int row_levels, int column_levels,
                             int32_t* out);
