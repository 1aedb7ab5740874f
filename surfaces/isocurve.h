// Iso-curves of uniform cubic B-spline grid surfaces.
#pragma once

#include <cstdint>

// Control polygon of the iso-curve at the row parameter given by the span ending
// at row a (4..rows) and table step `index` (0..1024): a BSP_CURV3/PDATA record
// of last_column points at `out`, points first_span - 3 .. last_column the sum of
// T_k[index] * point(row a - k, column) (first_span at least 4, last_column at
// most the row length); the others are 0. An a or index out of range gives an
// empty record. `out` needs 12 + 3 * row length words.
void bspline_surface_isocurve(const int32_t* surface, int a, int index, int first_span,
                              int last_column, int32_t* out);

// The twin across the rows at the column parameter given by the span ending at
// column b and table step `index`: with first_span >= 4 a record of last_row
// points, points first_span - 3 .. last_row the sum of T_k[index] *
// point(row, column b - k); with first_span 0 a record of 4 points holding rows
// last_row - 3 .. last_row. `out` needs 12 + 3 * row count words.
void bspline_surface_column_isocurve(const int32_t* surface, int b, int index, int first_span,
                                     int last_row, int32_t* out);
