// Trim curves mapped onto grid surfaces: a 2D polyline or loop in the
// surface's parameter space (x along a row's points, y across the rows, one
// unit a Bezier patch or a B-spline span) as 3D polylines on the surface.
#pragma once

#include <cstdint>
#include <vector>

// A grid surface seen through its basis tables: the point at the span whose
// last control row is a (4..rows) and table step i is the sum over k of
// tables[k * 1025 + i] * row(a - k), likewise across the columns. Row and
// column parameters m + t (m whole) sit at a = span_rows * m + 4.
struct GridMapping {
  const int32_t* surface = nullptr;
  const float* tables = nullptr;  // 4 x 1025 floats
  int span_rows = 4;              // control rows a unit: 4 Bezier, 1 B-spline
  double width = 0;               // the domain [0, width] x [0, height]
  double height = 0;
};

// The grid's point at column parameter x and row parameter y (span units):
// a parameter outside the domain is taken at the nearest border span (last
// control row or column clamped to 4..count), so nothing past the grid is
// read. 1; 0 (out untouched) for a grid of fewer than 4 by 4 3D points.
int grid_point_at(const GridMapping& grid, double x, double y, float out[3]);

// Maps the 2D polyline (POLYL2) or loop (POLYG2) onto the grid into `out`, a
// NODE / INTERSET3 record of pieces (POLYL3, or POLYG3 when a piece closes on
// itself). Edges longer than 1.5 steps that touch the domain get points every
// step or so; every point is evaluated (outside points at the nearest border
// span), and points outside the domain (1e-6) split the curve: a piece runs
// from the last outside point before the curve enters to the first one after
// it leaves. A step of 0 adds no points. 1 when `out` holds a piece; 0 for a
// negative step or no piece.
int map_uv_polyline_on_grid(const GridMapping& grid, const int32_t* curve, double step,
                            std::vector<int32_t>* out);

// The mapping on a Bezier grid surface (rows of BEZ_CTRL3 points).
int uv_polyline_to_surface_curves(const int32_t* surface, const int32_t* curve,
                                  std::vector<int32_t>* out, double step);
