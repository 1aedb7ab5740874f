#include "texture/surface_flattening.h"

#include <cmath>
#include <cstddef>

namespace {

double distance(const double* a, const double* b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Positions of n grid lines from `from` to `to`, spaced by the distances
// between the n points at p, p + stride, ...; evenly when they all coincide.
std::vector<double> chord_positions(const double* p, std::size_t stride, int n, double from, double to) {
  std::vector<double> d(static_cast<std::size_t>(n > 1 ? n - 1 : 0));
  double length = 0;
  for (std::size_t i = 0; i < d.size(); ++i) length += d[i] = distance(p + i * stride, p + (i + 1) * stride);
  std::vector<double> at(static_cast<std::size_t>(n), from);
  const double span = to - from;
  for (int i = 1; i + 1 < n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    at[k] = at[k - 1] + (length > 0 ? d[k - 1] * span / length : span / (n - 1));
  }
  if (n > 1) at[static_cast<std::size_t>(n - 1)] = to;
  return at;
}

}  // namespace

std::vector<double> extract_patch_corner_grid(const double* patch_grid, int corner_rows, int corner_columns) {
  const int dense_rows = 4 * (corner_rows - 1), dense_columns = 4 * (corner_columns - 1);
  std::vector<double> out(static_cast<std::size_t>(corner_rows) * static_cast<std::size_t>(corner_columns) * 3);
  for (int i = 0; i < corner_rows; ++i)
    for (int j = 0; j < corner_columns; ++j) {
      const int r = i == corner_rows - 1 ? dense_rows - 1 : 4 * i;
      const int c = j == corner_columns - 1 ? dense_columns - 1 : 4 * j;
      const double* p = patch_grid + (static_cast<std::size_t>(r) * static_cast<std::size_t>(dense_columns) +
                                      static_cast<std::size_t>(c)) * 3;
      double* q = &out[(static_cast<std::size_t>(i) * static_cast<std::size_t>(corner_columns) +
                        static_cast<std::size_t>(j)) * 3];
      q[0] = p[0], q[1] = p[1], q[2] = p[2];
    }
  return out;
}

int chord_length_uv_grid(const double* points, int rows, int columns, std::vector<double>* uv, int* out_rows,
                         int* out_columns, double half_u, double half_v) {
  const auto row_stride = static_cast<std::size_t>(columns) * 3;
  const std::vector<double> u =
      chord_positions(points + static_cast<std::size_t>(rows / 2) * row_stride, 3, columns, -half_u, half_u);
  const std::vector<double> v =
      chord_positions(points + static_cast<std::size_t>(columns / 2) * 3, row_stride, rows, half_v, -half_v);
  uv->assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns) * 2, 0.0);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) {
      double* q = &(*uv)[(static_cast<std::size_t>(i) * static_cast<std::size_t>(columns) +
                          static_cast<std::size_t>(j)) * 2];
      q[0] = u[static_cast<std::size_t>(j)];
      q[1] = v[static_cast<std::size_t>(i)];
    }
  *out_rows = rows;
  *out_columns = columns;
  return 1;
}

int flatten_surface_grid(const double* points, int patches_p, int patches_q, std::vector<double>* uv,
                         int* out_rows, int* out_columns, int kind) {
  constexpr double kHalf = 10000.0;
  if (kind == 2) {
    const std::vector<double> corners = extract_patch_corner_grid(points, patches_p + 1, patches_q + 1);
    return chord_length_uv_grid(corners.data(), patches_p + 1, patches_q + 1, uv, out_rows, out_columns, kHalf,
                                kHalf);
  }
  return chord_length_uv_grid(points, 4 * patches_p, 4 * patches_q, uv, out_rows, out_columns, kHalf, kHalf);
}
