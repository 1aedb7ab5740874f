#include "surfaces/bspline_to_bezier.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/geometry.h"
#include "core/grid.h"
#include "core/msgout.h"
#include "core/point_chain.h"
#include "core/record_buffer.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "surfaces/surface_services.h"

namespace {

// Bezier points of a span from its four B-spline control points.
constexpr double kSpanToBezier[16] = {1.0 / 6, 4.0 / 6, 1.0 / 6, 0,       0, 4.0 / 6, 2.0 / 6, 0,
                                      0,       2.0 / 6, 4.0 / 6, 0,       0, 1.0 / 6, 4.0 / 6, 1.0 / 6};

bool is_3d_bspline_grid(const GridShape& g, const int32_t* surface) {
  return g.first && g.dim == 3 && g.rows >= 4 && g.cols >= 4 &&
         rec_listtype(g.first) == BSP_CTRL3 && rec_datalen(surface) == g.rows * g.row_words;
}

// Opens up a degenerate edge P1..P4 (3-float points): three equal points at
// one end move to 1/1000 and 2/1000 of the way to the other end.
void open_up_edge(int32_t* p[4]) {
  auto eq = [](const int32_t* a, const int32_t* b) { return points3d_equal(a, b); };
  const float a[3] = {word_float(p[0][0]), word_float(p[0][1]), word_float(p[0][2])};
  const float b[3] = {word_float(p[3][0]), word_float(p[3][1]), word_float(p[3][2])};
  auto mix = [&](int32_t* dst, double wa, double wb) {
    for (int k = 0; k < 3; ++k) dst[k] = float_word(static_cast<float>((wa * a[k] + wb * b[k]) / 1000.0));
  };
  if (eq(p[0], p[1]) && eq(p[0], p[2])) {
    mix(p[1], 999, 1);
    mix(p[2], 998, 2);
  } else if (eq(p[3], p[1]) && eq(p[3], p[2])) {
    mix(p[2], 1, 999);
    mix(p[1], 2, 998);
  }
}

template <int D>
int curve_to_bezier(const int32_t* chain, int32_t* out) {
  const int n = chain_point_count(chain, D);
  if (n < 4) return 0;
  const int segs = n - 3;
  copy_record_header(out, chain);
  out[W_LISTTYPE] = D == 2 ? BEZ_CURV2 : BEZ_CURV3;
  out[W_DATALEN] = 4 * D * segs;
  int32_t* o = rec_data(out);
  for (int k = 1; k <= segs; ++k) {
    for (int d = 0; d < D; ++d) {
      double g[4];
      for (int l = 0; l < 4; ++l) g[l] = word_float(chain_point(chain, D, k + l)[d]);
      for (int h = 0; h < 4; ++h) {
        double b = 0;
        for (int l = 0; l < 4; ++l) b += kSpanToBezier[4 * h + l] * g[l];
        o[(4 * (k - 1) + h) * D + d] = float_word(static_cast<float>(b));
      }
    }
  }
  for (int k = 1; k <= segs; ++k) {
    int32_t* p[4];
    for (int h = 0; h < 4; ++h) p[h] = o + (4 * (k - 1) + h) * D;
    if (D == 3) {
      open_up_edge(p);
      continue;
    }
    auto eq = [](const int32_t* a, const int32_t* b) { return points2d_equal(a, b); };
    if ((eq(p[0], p[1]) && eq(p[0], p[2])) || (eq(p[3], p[1]) && eq(p[3], p[2]))) {
      for (int d = 0; d < 2; ++d) {
        const double a = word_float(p[0][d]), b = word_float(p[3][d]);
        p[1][d] = float_word(static_cast<float>((2 * a + b) / 3));
        p[2][d] = float_word(static_cast<float>((a + 2 * b) / 3));
      }
    }
  }
  return 1;
}

}  // namespace

void mat4d_multiply(const double a[16], const double b[16], double out[16]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a[4 * i + k] * b[4 * k + j];
      out[4 * i + j] = s;
    }
}

void mat4d_transpose(double a[16]) {
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) std::swap(a[4 * i + j], a[4 * j + i]);
}

std::size_t bezier_form_words(const int32_t* surface) {
  const GridShape g = grid_shape(surface);
  if (!is_3d_bspline_grid(g, surface)) return 0;
  const std::size_t patch_rows = static_cast<std::size_t>(g.rows - 3);
  const std::size_t patch_cols = static_cast<std::size_t>(g.cols - 3);
  const std::size_t row = static_cast<std::size_t>(get_header_length_for_subtype(CONTROL)) +
                          12 * patch_cols;
  return static_cast<std::size_t>(rec_headlen(surface)) + 4 * patch_rows * row;
}

int bspline_grid_to_bezier(const int32_t* surface, int32_t* out) {
  const GridShape g = grid_shape(surface);
  if (!is_3d_bspline_grid(g, surface)) return 0;
  const int R = g.rows - 3, C = g.cols - 3;
  copy_record_header(out, surface);
  out[W_DATALEN] = 0;
  int32_t* w = rec_data(out);
  for (int r = 0; r < 4 * R; ++r) {
    init_record(w, BEZ_CTRL3, CONTROL);
    w[W_DATALEN] = 12 * C;
    std::fill(rec_data(w), rec_data(w) + 12 * C, 0);
    out[W_DATALEN] += rec_totlen(w);
    w = rec_end(w);
  }
  auto dst = [&](int row, int col) { return rec_data(grid_row(out, row)) + 3 * (col - 1); };
  for (int f = 1; f <= R; ++f)
    for (int m = 1; m <= C; ++m)
      for (int k = 0; k < 3; ++k) {
        double gm[16], wm[16], um[16];
        for (int h = 0; h < 4; ++h)
          for (int l = 0; l < 4; ++l)
            gm[4 * h + l] = word_float(chain_point(grid_row(surface, f + h), 3, m + l)[k]);
        // U = M G M^T as (M (M G)^T)^T.
        mat4d_multiply(kSpanToBezier, gm, wm);
        mat4d_transpose(wm);
        mat4d_multiply(kSpanToBezier, wm, um);
        mat4d_transpose(um);
        for (int h = 0; h < 4; ++h)
          for (int l = 0; l < 4; ++l)
            dst(4 * (f - 1) + 1 + h, 4 * (m - 1) + 1 + l)[k] =
                float_word(static_cast<float>(um[4 * h + l]));
      }
  for (int f = 1; f <= R; ++f)
    for (int m = 1; m <= C; ++m) {
      int32_t* p[4];
      for (int l = 0; l < 4; ++l) {
        for (int h = 0; h < 4; ++h) p[h] = dst(4 * f - 3 + h, 4 * m - 3 + l);
        open_up_edge(p);
      }
      for (int h = 0; h < 4; ++h) {
        for (int l = 0; l < 4; ++l) p[l] = dst(4 * f - 3 + h, 4 * m - 3 + l);
        open_up_edge(p);
      }
    }
  return 1;
}

int bspline_curve_to_bezier_2d(const int32_t* chain, int32_t* out) {
  return curve_to_bezier<2>(chain, out);
}

int bspline_curve_to_bezier_3d(const int32_t* chain, int32_t* out) {
  return curve_to_bezier<3>(chain, out);
}

int bspline_surface_to_bezier(const int32_t* surface, RecordBuffer* out, int /*limit*/) {
  const std::size_t words = bezier_form_words(surface);
  if (words == 0 || !out || out->root) return 0;
  if (!ensure_buffer_capacity(out, words)) return 0;
  return bspline_grid_to_bezier(surface, out->root);
}

namespace {

// One pass of the spreading over the rows of a net of r x c points (index
// j * c + k): three coinciding points of a column move apart by a hundredth of
// their neighbours' differences.
void spread_pass(std::vector<std::array<float, 3>>& p, int r, int c) {
  auto at = [&](int j, int k) -> std::array<float, 3>& { return p[static_cast<std::size_t>((j - 1) * c + k - 1)]; };
  auto shift = [](std::array<float, 3>& q, const std::array<float, 3>& a, const std::array<float, 3>& b, double sign) {
    for (int d = 0; d < 3; ++d) q[d] = static_cast<float>(q[d] + sign * (static_cast<double>(a[d]) - b[d]) / 100.0);
  };
  for (int j = 2; j <= r - 1; ++j) {
    for (int k = 1; k <= c; ++k) {
      if (!points3d_equal(at(j - 1, k).data(), at(j, k).data()) ||
          !points3d_equal(at(j, k).data(), at(j + 1, k).data()))
        continue;
      const std::array<float, 3> mid = at(j, k);
      if (j == 2)
        shift(at(j - 1, k), mid, at(j + 2, k), 1);
      else
        shift(at(j - 1, k), mid, at(j - 2, k), -1);
      if (j < r - 1)
        shift(at(j + 1, k), mid, at(j + 2, k), -1);
      else
        shift(at(j + 1, k), mid, at(j - 2, k), 1);
    }
  }
}

}  // namespace

int spread_tripled_control_points(int32_t* surface) {
  const GridShape g = grid_shape(surface);
  if (!is_grid_surface(surface) || !is_3d_bspline_grid(g, surface)) {
    show_message(kMsgNotGridOfRows);
    return 0;
  }
  std::vector<std::array<float, 3>> p(static_cast<std::size_t>(g.rows) * g.cols);
  for (int j = 1; j <= g.rows; ++j)
    for (int k = 1; k <= g.cols; ++k)
      for (int d = 0; d < 3; ++d)
        p[static_cast<std::size_t>((j - 1) * g.cols + k - 1)][d] = word_float(chain_point(grid_row(surface, j), 3, k)[d]);
  spread_pass(p, g.rows, g.cols);
  // The same across the columns, on the transposed net.
  std::vector<std::array<float, 3>> t(p.size());
  for (int j = 1; j <= g.rows; ++j)
    for (int k = 1; k <= g.cols; ++k)
      t[static_cast<std::size_t>((k - 1) * g.rows + j - 1)] = p[static_cast<std::size_t>((j - 1) * g.cols + k - 1)];
  spread_pass(t, g.cols, g.rows);
  for (int j = 1; j <= g.rows; ++j)
    for (int k = 1; k <= g.cols; ++k)
      for (int d = 0; d < 3; ++d)
        rec_data(grid_row(surface, j))[3 * (k - 1) + d] = float_word(t[static_cast<std::size_t>((k - 1) * g.rows + j - 1)][d]);
  return 1;
}
