// The control points of a grid surface in Bezier form, for the writers that
// put surfaces out as bicubic patches: 4 nu rows of 4 nv points, patch (i, j)
// at rows 4i..4i+3 and points 4j..4j+3 (0-based).
#pragma once

#include <cstdint>
#include <vector>

struct BezierGrid {
  int nu = 0, nv = 0;
  std::vector<double> p;  // row-major, 3 per point
  const double* at(int row, int point) const {
    return &p[3 * (static_cast<std::size_t>(row) * static_cast<std::size_t>(4 * nv) +
                   static_cast<std::size_t>(point))];
  }
};

// The grid of a Bezier grid record, or of a uniform cubic B-spline grid in
// its Bezier form (bspline_grid_to_bezier; *from_bspline set); false for
// other records.
bool bezier_grid(const int32_t* s, BezierGrid* g, bool* from_bspline);

// The points of a curve record of dim (2 or 3) coordinates a point, 3 a
// point (z = 0 for 2D), for the writers' segment coefficients.
std::vector<double> curve_record_points(const int32_t* rec, int dim);
