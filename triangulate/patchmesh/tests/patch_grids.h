// Point grids made in code for the engine's tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace patchmesh_test {

// A grid of n x m patches whose net point (a, b) of patch (i, j) is
// f(u, v) with u = i + a/3, v = j + b/3 (a bilinear map gives flat,
// evenly spaced nets).
inline std::vector<double> grid_of(int32_t n, int32_t m, const std::function<void(double, double, double*)>& f) {
  std::vector<double> g(static_cast<size_t>(n) * m * 48);
  const int32_t per_row = 4 * m;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < m; ++j)
      for (int32_t a = 0; a < 4; ++a)
        for (int32_t b = 0; b < 4; ++b) {
          const size_t row = static_cast<size_t>(4 * i + a), col = static_cast<size_t>(4 * j + b);
          f(i + a / 3.0, j + b / 3.0, &g[(row * per_row + col) * 3]);
        }
  return g;
}

// The plane z = 0 with x = v, y = u (normal -z).
inline std::vector<double> flat_grid(int32_t n = 1, int32_t m = 1) {
  return grid_of(n, m, [](double u, double v, double* p) {
    p[0] = v;
    p[1] = u;
    p[2] = 0;
  });
}

}  // namespace patchmesh_test
