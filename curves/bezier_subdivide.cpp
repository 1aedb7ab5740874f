#include "curves/bezier_subdivide.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "core/grid.h"
#include "core/msgout.h"
#include "core/point_chain.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "curves/bezier_halving.h"

namespace {

constexpr int32_t kMsgNotBezierGrid = 3;

// Splits `segments` cubic segments of dim-float points (point i at
// in + i * in_stride) into 8 points each (point i at out + i * out_stride).
void split_segments(const float* in, std::ptrdiff_t in_stride, int segments, int dim, float* out,
                    std::ptrdiff_t out_stride) {
  for (int s = 0; s < segments; ++s) {
    const float* p = in + static_cast<std::ptrdiff_t>(4 * s) * in_stride;
    float* o = out + static_cast<std::ptrdiff_t>(8 * s) * out_stride;
    for (int k = 0; k < dim; ++k) {
      const float c[4] = {p[k], p[in_stride + k], p[2 * in_stride + k], p[3 * in_stride + k]};
      float l[4], r[4];
      halve_cubic(c, l, r);
      for (int i = 0; i < 4; ++i) {
        o[i * out_stride + k] = l[i];
        o[(i + 4) * out_stride + k] = r[i];
      }
    }
  }
}

template <int D>
void subdivide_curve(const int32_t* curve, int32_t* out) {
  const int segments = chain_point_count(curve, D) / 4;
  copy_record_header(out, curve);
  const std::size_t n = 4 * static_cast<std::size_t>(segments);
  std::vector<float> in(n * D), split(2 * n * D);
  const int32_t* src = curve + rec_headlen(curve);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = word_float(src[i]);
  split_segments(in.data(), D, segments, D, split.data(), D);
  int32_t* dst = rec_data(out);
  for (std::size_t i = 0; i < split.size(); ++i) dst[i] = float_word(split[i]);
  out[W_DATALEN] = static_cast<int32_t>(split.size());
}

// The shape of a Bezier grid surface of whole patches with rows of one size;
// rows = 0 otherwise.
GridShape bezier_grid(const int32_t* surface) {
  if (!is_grid_surface(surface) || get_record_curve_form(surface) != BEZIER) return {};
  const GridShape g = grid_shape(surface);
  if (g.rows == 0 || g.rows % 4 != 0 || g.cols < 4 || g.cols % 4 != 0 ||
      static_cast<int64_t>(g.rows) * g.row_words != rec_datalen(surface))
    return {};
  for (int r = 1; r <= g.rows; ++r) {
    if (rec_headlen(grid_row(surface, r)) != rec_headlen(g.first)) return {};
  }
  return g;
}

// n * 2^levels, or 0 when it does not fit in a record.
std::size_t doubled(std::size_t n, int levels) {
  for (int i = 0; i < levels; ++i) {
    if (n > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) / 2) return 0;
    n *= 2;
  }
  return n;
}

struct SubdividedSize {
  std::size_t rows = 0, cols = 0, words = 0;
};

SubdividedSize subdivided_size(const GridShape& g, const int32_t* surface, int row_levels,
                               int column_levels) {
  SubdividedSize s;
  s.rows = doubled(static_cast<std::size_t>(g.rows), std::max(column_levels, 0));
  s.cols = doubled(static_cast<std::size_t>(g.cols), std::max(row_levels, 0));
  if (s.rows == 0 || s.cols == 0) return {};
  const std::size_t limit = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
  const std::size_t row_words = static_cast<std::size_t>(rec_headlen(g.first)) + 3 * s.cols;
  if (row_words > limit || s.rows > (limit - static_cast<std::size_t>(rec_headlen(surface))) / row_words)
    return {};
  s.words = static_cast<std::size_t>(rec_headlen(surface)) + s.rows * row_words;
  return s;
}

}  // namespace

void subdivide_bezier_curve(const int32_t* curve, int32_t* out) { subdivide_curve<3>(curve, out); }
void subdivide_bezier_curve_2d(const int32_t* curve, int32_t* out) {
  subdivide_curve<2>(curve, out);
}

std::size_t subdivided_surface_words(const int32_t* surface, int row_levels, int column_levels) {
  const GridShape g = bezier_grid(surface);
  if (g.rows == 0) return 0;
  return subdivided_size(g, surface, row_levels, column_levels).words;
}

int subdivide_bezier_surface(const int32_t* surface, int row_levels, int column_levels,
                             int32_t* out) {
  const GridShape g = bezier_grid(surface);
  if (g.rows == 0) return show_message(kMsgNotBezierGrid);
  const SubdividedSize size = subdivided_size(g, surface, row_levels, column_levels);
  if (size.words == 0) return 0;
  // The grid as floats, point (r, c) at 3 * (r * cols + c), in a block sized
  // for the result; the splits run in place from the back.
  std::vector<float> a, b;
  try {
    a.resize(3 * size.rows * size.cols);
    b.resize(a.size());
  } catch (const std::bad_alloc&) {
    return 0;
  }
  std::size_t rows = static_cast<std::size_t>(g.rows), cols = static_cast<std::size_t>(g.cols);
  for (std::size_t r = 0; r < rows; ++r) {
    const int32_t* row = grid_row(surface, static_cast<int>(r) + 1);
    const int32_t* p = row + rec_headlen(row);
    for (std::size_t i = 0; i < 3 * cols; ++i) a[3 * r * cols + i] = word_float(p[i]);
  }
  // Across the rows first (each column a curve), then along them.
  for (int level = 0; level < column_levels; ++level) {
    for (std::size_t c = 0; c < cols; ++c)
      split_segments(a.data() + 3 * c, static_cast<std::ptrdiff_t>(3 * cols),
                     static_cast<int>(rows / 4), 3, b.data() + 3 * c,
                     static_cast<std::ptrdiff_t>(3 * cols));
    rows *= 2;
    std::swap(a, b);
  }
  for (int level = 0; level < row_levels; ++level) {
    for (std::size_t r = 0; r < rows; ++r)
      split_segments(a.data() + 3 * r * cols, 3, static_cast<int>(cols / 4), 3,
                     b.data() + 3 * r * 2 * cols, 3);
    cols *= 2;
    std::swap(a, b);
  }
  copy_record_header(out, surface);
  int32_t* w = rec_data(out);
  const int32_t head = rec_headlen(g.first);
  for (std::size_t r = 0; r < rows; ++r) {
    std::memcpy(w, g.first, static_cast<std::size_t>(head) * sizeof(int32_t));
    w[W_DATALEN] = static_cast<int32_t>(3 * cols);
    for (std::size_t i = 0; i < 3 * cols; ++i) w[head + i] = float_word(a[3 * r * cols + i]);
    w += head + 3 * cols;
  }
  out[W_DATALEN] = static_cast<int32_t>(size.words - static_cast<std::size_t>(rec_headlen(surface)));
  return 1;
}
