// A surface's point grid laid out flat for texture mapping: every point gets
// (u, v) in a fixed rectangle, columns spaced by the chord lengths along the
// middle row and rows by those along the middle column (a tensor grid: one u
// per column, one v per row). u runs from -U (first column) to +U (last), v
// from +V (first row) to -V (last). Points are x, y, z doubles, row by row;
// the (u, v) output is row by row too. Grids have at least 2 rows and columns.
#pragma once

#include <vector>

// The (P + 1) x (Q + 1) patch corners of a dense 4P x 4Q patch grid: row i,
// column j is dense row 4i, column 4j, with row 4P and column 4Q taken as the
// last row and column.
std::vector<double> extract_patch_corner_grid(const double* patch_grid, int corner_rows,
                                              int corner_columns);
// Lays out rows x columns points in [-half_u, half_u] x [-half_v, half_v]. 1.
int chord_length_uv_grid(const double* points, int rows, int columns, std::vector<double>* uv,
                         int* out_rows, int* out_columns, double half_u, double half_v);
// Kind 2: the points are P x Q patches (4P x 4Q points) and only the patch
// corners are laid out; any other kind lays out all 4P x 4Q points. Square
// of +-10000. 1.
int flatten_surface_grid(const double* points, int patches_p, int patches_q,
                         std::vector<double>* uv, int* out_rows, int* out_columns, int kind);
