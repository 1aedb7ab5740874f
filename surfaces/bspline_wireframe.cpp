#include "surfaces/bspline_wireframe.h"

#include <algorithm>
#include <vector>

#include "core/grid.h"
#include "core/point_chain.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/wireframe_settings.h"
#include "curves/bezier_wireframe.h"
#include "surfaces/bspline_basis.h"
#include "surfaces/isocurve.h"

namespace {

// Work areas of one wireframe, made once per call.
struct Lines {
  const int32_t* surface;
  const int32_t* trim;
  int steps;
  int rows, cols;
  IsoSampling form;
  std::vector<int32_t> iso;
  std::vector<int32_t> pieces;
  std::vector<float> crossings;
};

// The pieces of the iso-curve at the row (along_rows) or column parameter
// (span ending at a, table step l) in w.pieces.
void build_line(Lines& w, bool along_rows, int a, int l) {
  w.pieces = new_wireframe_group();
  const std::vector<float>* cut = nullptr;
  if (w.trim) {
    w.crossings.clear();
    const float x = static_cast<float>(a - 4) + static_cast<float>(l) / kBasisTableSteps;
    trim_crossings_on_iso_line(along_rows ? 1 : 0, x, w.trim, &w.crossings);
    cut = &w.crossings;
  }
  const int last = along_rows ? w.cols : w.rows;
  if (along_rows)
    bspline_surface_isocurve(w.surface, a, l, 4, last, w.iso.data());
  else
    bspline_surface_column_isocurve(w.surface, a, l, 4, last, w.iso.data());
  int steps = w.steps;
  reduce_wireframe_steps(w.iso.data(), &steps);
  sample_iso_curve_trimmed(w.form, w.iso.data(), 4, last, steps, cut, &w.pieces);
}

// The lines of one direction: `per_span` a span over the spans ending at
// 4..count, thinned to about `limit` lines. `closure` is the end condition
// across that direction. False when the output overflowed.
bool direction_lines(Lines& w, bool along_rows, int per_span, int count, int closure, int limit,
                     int32_t* out, std::size_t capacity) {
  if (per_span <= 0 || count < 4) return true;
  const int s = kBasisTableSteps / std::min(per_span, kBasisTableSteps);
  const int total = (kBasisTableSteps / s) * (count - 3);
  const bool clamped = closure == 1;
  int counter = 0;
  for (int i = 4; i <= count; ++i) {
    // The straight end spans of a clamped net give only their end lines.
    const int h = clamped && (i == 4 || i == count) ? kBasisTableSteps : s;
    for (int l = 0; l <= kBasisTableSteps; l += h) {
      if (clamped && per_span == 1 && (i == 5 || (i == count && l == 0))) continue;
      if (i < count && l == kBasisTableSteps) continue;  // the next span's l = 0
      if (limit > 0) {
        ++counter;
        const bool first = i == 4 && l == 0;
        const bool last = i == count && l == kBasisTableSteps;
        if (!first && !last && counter * limit < total) continue;
        counter = 0;
      }
      build_line(w, along_rows, i, l);
      if (!append_pieces_within(w.pieces.data(), w.surface, out, capacity)) return false;
    }
  }
  return true;
}

}  // namespace

int bspline_surface_wireframe(const int32_t* surface, int lines_across_rows,
                              int lines_along_rows, int steps, const int32_t* trim_group,
                              const int32_t* extra_curves, int32_t* out, std::size_t capacity) {
  const std::vector<int32_t> empty = new_wireframe_group();
  if (capacity < empty.size()) return 0;
  std::copy(empty.begin(), empty.end(), out);
  const GridShape g = grid_shape(surface);
  if (g.dim != 3 || g.rows < 4 || g.cols < 4) return 1;
  if (bspline_basis_table(1, 0) == 0) init_bspline_basis_tables();

  const WireframeSettings& set = wireframe_settings();
  int limit = set.wireframe_line_limit;
  const float view[4] = {0, 0, 0, 0};
  box_mode_line_limit(view, &limit);
  const int closed_across = bspline_surface_closed_v(surface);
  const int closed_rows = curve3d_end_condition(grid_row(surface, 4));

  Lines w{surface, trim_group, steps, g.rows, g.cols, {}, {}, {}, {}};
  w.form.tables = bspline_basis_tables();
  w.form.span_points = 1;
  w.form.coarse_clamped_ends = true;
  w.iso.assign(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)) +
                   3 * static_cast<std::size_t>(std::max(g.rows, g.cols)) + 100,
               0);

  bool fits = direction_lines(w, true, std::min(lines_across_rows, kBasisTableSteps), g.rows,
                              closed_across, limit, out, capacity) &&
              direction_lines(w, false, std::min(lines_along_rows, kBasisTableSteps), g.cols,
                              closed_rows, limit, out, capacity);
  if (fits && trim_group && set.wireframe_show_trims)
    fits = append_mapped_curves(surface, trim_group, true, out, capacity);
  if (fits && extra_curves && set.wireframe_show_texture_curves)
    fits = append_mapped_curves(surface, extra_curves, false, out, capacity);
  return fits ? 1 : 0;
}
