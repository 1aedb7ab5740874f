// Facets around flat hubs for the mesh kernel tests: spikes and fan-capped
// cylinders, nine corner coordinates a facet.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

// Wedges around (cx, cy, z) in the plane z, between the angles of `at` in
// turn (the last one back to the first when closed).
inline std::vector<std::array<float, 9>> spike(const std::vector<double>& at, bool closed,
                                               float z = 0, float cx = 0, float cy = 0) {
  std::vector<std::array<float, 9>> f;
  const std::size_t n = at.size();
  for (std::size_t i = 0; i + (closed ? 0 : 1) < n; ++i) {
    const double a = at[i], b = at[(i + 1) % n];
    f.push_back({cx, cy, z, float(cx + std::cos(a)), float(cy + std::sin(a)), z,
                 float(cx + std::cos(b)), float(cy + std::sin(b)), z});
  }
  return f;
}

inline std::vector<double> even_angles(int n) {
  std::vector<double> at;
  for (int i = 0; i < n; ++i) at.push_back(2 * 3.14159265358979 * i / n);
  return at;
}

// A closed cylinder of seg segments from z = dz up by 1 whose caps are fans
// around their centres.
inline std::vector<std::array<float, 9>> fan_cylinder(int seg, float dz = 0) {
  std::vector<std::array<float, 9>> f;
  for (int k = 0; k < seg; ++k) {
    const float x0 = float(std::cos(2 * 3.14159265358979 * k / seg));
    const float y0 = float(std::sin(2 * 3.14159265358979 * k / seg));
    const float x1 = float(std::cos(2 * 3.14159265358979 * (k + 1) / seg));
    const float y1 = float(std::sin(2 * 3.14159265358979 * (k + 1) / seg));
    f.push_back({x0, y0, dz, x1, y1, dz, x1, y1, dz + 1});
    f.push_back({x0, y0, dz, x1, y1, dz + 1, x0, y0, dz + 1});
    f.push_back({0, 0, dz, x1, y1, dz, x0, y0, dz});
    f.push_back({0, 0, dz + 1, x0, y0, dz + 1, x1, y1, dz + 1});
  }
  return f;
}
