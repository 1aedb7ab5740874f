#include "surfaces/isocurve.h"

#include <algorithm>

#include "core/grid.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "surfaces/bspline_basis.h"

namespace {

const int32_t* row_at(const GridShape& g, int r) {
  return g.first + static_cast<std::ptrdiff_t>(r - 1) * g.row_words;
}

float coord(const GridShape& g, int r, int c, int k) {
  return word_float(chain_point(row_at(g, r), g.dim, c)[k]);
}

}  // namespace

void bspline_surface_isocurve(const int32_t* surface, int a, int index, int first_span,
                              int last_column, int32_t* out) {
  init_record(out, BSP_CURV3, PDATA);
  const GridShape g = grid_shape(surface);
  if (g.dim != 3 || a < 4 || a > g.rows || index < 0 || index > kBasisTableSteps) return;
  const int e = std::min(last_column, g.cols);
  if (e <= 0) return;
  int32_t* d = rec_data(out);
  std::fill(d, d + 3 * e, 0);
  out[W_DATALEN] = 3 * e;
  const float w[4] = {bspline_basis_table(0, index), bspline_basis_table(1, index),
                      bspline_basis_table(2, index), bspline_basis_table(3, index)};
  for (int c = std::max(first_span, 4) - 3; c <= e; ++c) {
    for (int k = 0; k < 3; ++k) {
      double v = 0;
      for (int j = 0; j < 4; ++j) v += double{w[j]} * coord(g, a - j, c, k);
      d[3 * (c - 1) + k] = float_word(static_cast<float>(v));
    }
  }
}

void bspline_surface_column_isocurve(const int32_t* surface, int b, int index, int first_span,
                                     int last_row, int32_t* out) {
  init_record(out, BSP_CURV3, PDATA);
  const GridShape g = grid_shape(surface);
  if (g.dim != 3 || b < 4 || b > g.cols || index < 0 || index > kBasisTableSteps) return;
  const int e = std::min(last_row, g.rows);
  const int from = first_span == 0 ? e - 3 : std::max(first_span, 4) - 3;
  if (e <= 0 || from < 1) return;
  const int count = first_span == 0 ? 4 : e;
  int32_t* d = rec_data(out);
  std::fill(d, d + 3 * count, 0);
  out[W_DATALEN] = 3 * count;
  const float w[4] = {bspline_basis_table(0, index), bspline_basis_table(1, index),
                      bspline_basis_table(2, index), bspline_basis_table(3, index)};
  const int shift = first_span == 0 ? e - 4 : 0;
  for (int r = from; r <= e; ++r) {
    for (int k = 0; k < 3; ++k) {
      double v = 0;
      for (int j = 0; j < 4; ++j) v += double{w[j]} * coord(g, r, b - j, k);
      d[3 * (r - 1 - shift) + k] = float_word(static_cast<float>(v));
    }
  }
}
