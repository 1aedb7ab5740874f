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

bool is_spline_2d(const int32_t* curve) {
  const int32_t lt = rec_listtype(curve);
  return lt == BSP_CURV2 || lt == BEZ_CURV2;
}

// A 2D B-spline or Bezier curve sampled at `steps` a span into a polyline
// record (the curve's header, POLYL2 / PDATA), sized for any step count.
std::vector<int32_t> sampled_spline_2d(const int32_t* curve, int steps) {
  const int n = std::max(rec_datalen(curve), 0) / 2;
  const int s = std::clamp(steps, 1, kBasisTableSteps);
  // A step count that is no power of two samples every multiple of the
  // stride below 1024: at most s + 1 points a span.
  std::vector<int32_t> out(polyline_record_size(n, s + 1, 2) + rec_headlen(curve), 0);
  if (rec_listtype(curve) == BSP_CURV2) {
    if (bspline_basis_table(1, 0) == 0) init_bspline_basis_tables();
    tessellate_bspline_curve_2d(curve, 4, n, s, out.data());
  } else {
    if (bernstein_table(3, 0) == 0) init_bezier_basis_tables();
    tessellate_bezier_curve_2d(curve, 4, n, s, out.data());
  }
  out.resize(static_cast<std::size_t>(rec_totlen(out.data())));
  return out;
}

// The curve as a 2D polyline: B-spline and Bezier curves sampled at 32 steps
// a span and thinned; polylines and loops as they are.
std::vector<int32_t> as_polyline(const int32_t* curve) {
  if (!is_spline_2d(curve)) {
    return std::vector<int32_t>(curve, curve + rec_headlen(curve) + std::max(rec_datalen(curve), 0));
  }
  const std::vector<int32_t> out = sampled_spline_2d(curve, 32);
  std::vector<int32_t> thin(out.size() + 100, 0);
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

void tessellate_curve_group_2d(const int32_t* group, int steps, std::vector<int32_t>* out) {
  const int32_t* end = group + rec_totlen(group);
  out->assign(group, end);
  bool splines = false;
  rec_for_each_child(group, [&](const int32_t* c) {
    splines = splines || is_spline_2d(c);
    return !splines;
  });
  if (!splines) return;
  out->resize(static_cast<std::size_t>(rec_headlen(group)));
  (*out)[W_DATALEN] = 0;
  rec_for_each_child(group, [&](const int32_t* c) {
    std::vector<int32_t> line;
    if (is_spline_2d(c)) {
      line = sampled_spline_2d(c, steps);
      line[W_SUBTYPE] = INTER;
      copy_record_colour(line.data(), c);
    } else {
      line.assign(c, c + rec_totlen(c));
    }
    out->insert(out->end(), line.begin(), line.end());
    (*out)[W_DATALEN] += static_cast<int32_t>(line.size());
    return true;
  });
}
