#include "surfaces/trim_curves.h"

#include <algorithm>

#include "core/grid.h"
#include "core/point_chain.h"
#include "core/record_types.h"
#include "core/records.h"
#include "curves/bezier_basis.h"
#include "curves/polyline_thin.h"
#include "curves/trim_curve_map.h"
#include "surfaces/bspline_basis.h"

int trim_output_limit = -1;

namespace {

GridMapping bspline_mapping(const int32_t* surface) {
  if (bspline_basis_table(1, 0) == 0) init_bspline_basis_tables();
  GridMapping g;
  g.surface = surface;
  g.tables = bspline_basis_tables();
  g.span_rows = 1;
  const GridShape s = grid_shape(surface);
  g.width = std::max(s.cols - 3, 0);
  g.height = std::max(s.rows - 3, 0);
  return g;
}

}  // namespace

int bspline_grid_point_at(const int32_t* surface, float row, float column, float out[3]) {
  const GridShape s = grid_shape(surface);
  double y = row, x = column;
  if (y < 0) y += s.rows;
  if (x < 0) x += s.cols;
  return grid_point_at(bspline_mapping(surface), x, y, out);
}

int map_trim_curve_bspline(const int32_t* surface, const int32_t* polyline, std::vector<int32_t>* out,
                           double step) {
  return map_uv_polyline_on_grid(bspline_mapping(surface), polyline, step, out);
}

namespace {

// Sampled trim curves are thinned to chords within this and segments of at
// most this long (span units).
constexpr double kThinChord = 0.01;
constexpr double kThinSegment = 0.1;

// The curve as a 2D polyline: B-spline and Bezier curves sampled at 32 steps
// a span and thinned; polylines and loops as they are.
std::vector<int32_t> as_polyline(const int32_t* curve) {
  const int32_t lt = rec_listtype(curve);
  if (lt != BSP_CURV2 && lt != BEZ_CURV2) {
    return std::vector<int32_t>(curve, curve + rec_headlen(curve) + std::max(rec_datalen(curve), 0));
  }
  const int n = std::max(rec_datalen(curve), 0) / 2;
  std::vector<int32_t> out(polyline_record_size(n, 32, 2), 0);
  if (lt == BSP_CURV2) {
    if (bspline_basis_table(1, 0) == 0) init_bspline_basis_tables();
    tessellate_bspline_curve_2d(curve, 4, n, 32, out.data());
  } else {
    if (bernstein_table(3, 0) == 0) init_bezier_basis_tables();
    tessellate_bezier_curve_2d(curve, 4, n, 32, out.data());
  }
  std::vector<int32_t> thin(out.size(), 0);
  thin_polyline_2d(out.data(), kThinChord, kThinSegment, 1, thin.data());
  thin[W_SUBTYPE] = INTER;
  copy_record_colour(thin.data(), curve);
  thin.resize(static_cast<std::size_t>(rec_headlen(thin.data()) + rec_datalen(thin.data())));
  return thin;
}

// Appends the pieces of `mapped` to the children of `out`; false when the
// limit would be passed.
bool append_pieces(const std::vector<int32_t>& mapped, std::vector<int32_t>* out) {
  bool ok = true;
  rec_for_each_child(mapped.data(), [&](const int32_t* piece) {
    const std::size_t words = static_cast<std::size_t>(rec_headlen(piece) + rec_datalen(piece));
    if (trim_output_limit != -1 && static_cast<std::size_t>(trim_output_limit) < out->size() + words) {
      ok = false;
      return false;
    }
    out->insert(out->end(), piece, piece + words);
    (*out)[W_DATALEN] += static_cast<int32_t>(words);
    return true;
  });
  return ok;
}

}  // namespace

int trim_curve_to_3d(const int32_t* surface, const int32_t* curve, std::vector<int32_t>* out) {
  out->assign(static_cast<std::size_t>(get_header_length_for_subtype(INTERSET3)), 0);
  init_record(out->data(), NODE, INTERSET3);
  (*out)[W_DATALEN] = 0;
  if (!surface || !curve) return 0;
  const double step = rec_subtype(surface) == BFLAT ? 0.02 : 0.1;
  const int32_t form = get_record_curve_form(surface);
  if (form != BSPLINE && form != BEZIER) return 0;
  std::vector<int32_t> line = as_polyline(curve);
  const GridShape s = grid_shape(surface);
  const double width = form == BSPLINE ? s.cols - 3 : s.cols / 4;
  const double height = form == BSPLINE ? s.rows - 3 : s.rows / 4;
  auto map = [&](const std::vector<int32_t>& l) {
    std::vector<int32_t> mapped;
    if (form == BSPLINE)
      map_trim_curve_bspline(surface, l.data(), &mapped, step);
    else
      uv_polyline_to_surface_curves(surface, l.data(), &mapped, step);
    return append_pieces(mapped, out);
  };
  if (!map(line)) return 0;
  if (rec_subtype(line.data()) != TEXTURE_BOX) return 1;
  // A texture box reaching below 0 shows again one domain further on.
  const int n = std::max(rec_datalen(line.data()), 0) / 2;
  int32_t* d = line.data() + rec_headlen(line.data());
  float xmin = 0, ymin = 0;
  for (int k = 0; k < n; ++k) {
    xmin = k ? std::min(xmin, word_float(d[2 * k])) : word_float(d[0]);
    ymin = k ? std::min(ymin, word_float(d[2 * k + 1])) : word_float(d[1]);
  }
  double dx = 0, dy = 0;
  if (xmin < 0)
    dx = width;
  else if (ymin < 0)
    dy = height;
  else
    return 1;
  for (int k = 0; k < n; ++k) {
    d[2 * k] = float_word(static_cast<float>(word_float(d[2 * k]) + dx));
    d[2 * k + 1] = float_word(static_cast<float>(word_float(d[2 * k + 1]) + dy));
  }
  return map(line) ? 1 : 0;
}
