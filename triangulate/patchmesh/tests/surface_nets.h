// Point grids of test surfaces made of cubic arcs: 4n rows of 4m points.
#pragma once

#include <cmath>
#include <array>
#include <cstdint>
#include <vector>

#include "triangulate/patchmesh/tests/patch_grids.h"

namespace patchmesh_test {

// Control points of the cubic arcs that approximate the unit circle from
// angle 0 in `count` equal steps: (cos, sin) pairs, 4 a step; the last
// point is a copy of the first, so a full turn closes exactly.
inline std::vector<std::array<double, 2>> arc_points(int count, double start, double sweep, bool closed) {
  std::vector<std::array<double, 2>> p;
  const double step = sweep / count;
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  for (int s = 0; s < count; ++s) {
    const double a0 = start + s * step, a1 = start + (s + 1) * step;
    const std::array<double, 2> c0{std::cos(a0), std::sin(a0)};
    const std::array<double, 2> c3{std::cos(a1), std::sin(a1)};
    p.push_back(c0);
    p.push_back({c0[0] - k * std::sin(a0), c0[1] + k * std::cos(a0)});
    p.push_back({c3[0] + k * std::sin(a1), c3[1] - k * std::cos(a1)});
    p.push_back(c3);
  }
  if (closed) p.back() = p.front();
  return p;
}

// Point (row, column) of a grid with `columns` points a row.
inline void put(std::vector<double>& grid, int columns, int row, int column, double x, double y, double z) {
  const size_t at = (static_cast<size_t>(row) * static_cast<size_t>(columns) + static_cast<size_t>(column)) * 3;
  grid[at] = x;
  grid[at + 1] = y;
  grid[at + 2] = z;
}

// A torus of n x m patches: u around the axis (radius big), v round the tube.
inline std::vector<double> torus_grid(int n, int m, double big, double small) {
  const auto a = arc_points(n, 0, 2 * M_PI, true);
  const auto b = arc_points(m, 0, 2 * M_PI, true);
  std::vector<double> grid(static_cast<size_t>(16 * n * m) * 3);
  for (int i = 0; i < 4 * n; ++i)
    for (int j = 0; j < 4 * m; ++j) {
      const double radius = big + small * b[static_cast<size_t>(j)][0];
      put(grid, 4 * m, i, j, radius * a[static_cast<size_t>(i)][0], radius * a[static_cast<size_t>(i)][1],
          small * b[static_cast<size_t>(j)][1]);
    }
  return grid;
}

// A sphere of n x m patches: u from the south pole to the north pole, v
// round the axis; the pole rows collapse to one point.
inline std::vector<double> sphere_grid(int n, int m, double r) {
  auto a = arc_points(n, -M_PI / 2, M_PI, false);
  a.front() = {0, -1};
  a.back() = {0, 1};
  const auto b = arc_points(m, 0, 2 * M_PI, true);
  std::vector<double> grid(static_cast<size_t>(16 * n * m) * 3);
  for (int i = 0; i < 4 * n; ++i)
    for (int j = 0; j < 4 * m; ++j) {
      const double radius = r * a[static_cast<size_t>(i)][0];
      put(grid, 4 * m, i, j, radius * b[static_cast<size_t>(j)][0], radius * b[static_cast<size_t>(j)][1],
          r * a[static_cast<size_t>(i)][1]);
    }
  return grid;
}

}  // namespace patchmesh_test
