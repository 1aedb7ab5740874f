#include "surfaces/corner_reinterpolation.h"

#include <cstddef>

#include "core/grid.h"
#include "core/header_fields.h"
#include "core/point_chain.h"
#include "core/record_types.h"
#include "core/records.h"
#include "curves/bezier_surface_shape.h"
#include "surfaces/bspline_interpolation.h"

namespace {

using Words = std::vector<int32_t>;

constexpr int kMinCorners = 12;  // three patches each way

// Indices (1-based) of the patch corners among n Bezier points: 1, 5, 9, ...
// and n (none for n < 1); with `drop_inner`, without the second and
// second-to-last of them.
std::vector<int> corner_indices(int n, bool drop_inner) {
  std::vector<int> at;
  if (n < 1) return at;
  for (int i = 1; i < n; i += 4) at.push_back(i);
  at.push_back(n);
  if (drop_inner && at.size() >= 4) {
    at.erase(at.begin() + 1);
    at.erase(at.end() - 2);
  }
  return at;
}

}  // namespace

int reinterpolate_bezier_corners(int32_t* surface, std::vector<int32_t>& out) {
  if (!surface) return 0;
  const std::vector<int32_t*> rows = rec_children(surface);
  if (rows.size() < std::size_t(kMinCorners) || chain_point_count(rows.front(), 3) < kMinCorners)
    return 0;
  const int u = bezier_surface_closed_u(surface);
  const int v = bezier_surface_closed_v(surface);
  const bool flagged = surface_word22_flag_is_set(surface);

  // One interpolated curve per corner row.
  std::vector<Words> curves;
  Words row;
  for (int i : corner_indices(int(rows.size()), false)) {
    const int32_t* r = rows[std::size_t(i - 1)];
    const std::size_t row_head = std::size_t(rec_headlen(r));
    const std::vector<int> keep = corner_indices(chain_point_count(r, 3), flagged && u != 2);
    row.assign(r, r + row_head);
    for (int k : keep) {
      const int32_t* p = chain_point(r, 3, k);
      row.insert(row.end(), p, p + 3);
    }
    row[W_LISTTYPE] = POLYL3;
    row[W_DATALEN] = static_cast<int32_t>(3 * keep.size());
    Words curve(row_head + 3 * (keep.size() + 4), 0);
    if (!interpolate_bspline_curve_3d(row.data(), curve.data(),
                                      u == 2 ? kInterpolateClosed : kInterpolateOpen))
      return 0;
    curve.resize(std::size_t(rec_totlen(curve.data())));
    curves.push_back(std::move(curve));
  }
  if (flagged && v != 2) {
    curves.erase(curves.begin() + 1);
    curves.erase(curves.end() - 2);
  }
  const std::size_t head = std::size_t(rec_headlen(surface));
  Words set(surface, surface + head);
  set[W_SUBTYPE] = INTERSET3;
  for (const Words& c : curves) set.insert(set.end(), c.begin(), c.end());
  set[W_DATALEN] = static_cast<int32_t>(set.size() - head);

  Words columns(std::size_t(interpolated_columns_words(set.data())), 0);
  if (!interpolate_grid_columns(set.data(), columns.data())) return 0;
  // Transposed: one row per point of a column row.
  const std::size_t rows_out = std::size_t(grid_row_length(columns.data()));
  const std::size_t points_out = std::size_t(grid_row_count(columns.data()));
  const int32_t* first = grid_row(columns.data(), 1);
  Words result(std::size_t(rec_headlen(columns.data())) +
                   rows_out * (std::size_t(rec_headlen(first)) + 3 * points_out),
               0);
  if (!transpose_grid_surface(columns.data(), result.data())) return 0;
  result.resize(std::size_t(rec_totlen(result.data())));

  result[W_SUBTYPE] = rec_subtype(surface);
  copy_record_colour(result.data(), surface);
  set_record_material_name(result.data(), get_record_material_name(surface));
  float fix[3] = {0, 0, 0};
  if (get_record_vector23(surface, fix, 3))
    set_record_vector23(result.data(), fix[0], fix[1], fix[2]);
  // The copied header carries the Bezier net's box as well.
  invalidate_record_bbox(result.data());
  invalidate_record_bbox(surface);
  out = std::move(result);
  return 1;
}
