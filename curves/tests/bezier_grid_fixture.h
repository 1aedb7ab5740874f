// Bezier grid surfaces for the curve tests: rows of BEZ_CTRL3 points built
// from a point function, and a loop record in the parameter plane.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "core/record_types.h"
#include "core/records.h"
#include "core/tests/record_fixture.h"

using GridPointFn = std::function<std::array<float, 3>(int row, int column)>;

// A SURFACE of `rows` rows of `cols` points, point (i, j) (1-based) from fn.
inline Words bezier_grid(int rows, int cols, const GridPointFn& fn, int32_t subtype = SURFACE) {
  std::vector<Words> kids;
  for (int i = 1; i <= rows; ++i) {
    std::vector<float> xs;
    for (int j = 1; j <= cols; ++j) {
      const std::array<float, 3> p = fn(i, j);
      xs.insert(xs.end(), p.begin(), p.end());
    }
    kids.push_back(point_list(BEZ_CTRL3, CONTROL, 12, xs));
  }
  Words s = node_list(subtype, get_header_length_for_subtype(subtype), kids);
  const uint8_t rgb[3] = {0x11, 0x22, 0x33};
  set_record_rgb_bytes(s.data(), rgb);
  return s;
}

// A grid whose control point (i, j) is (j - 1, i - 1, a bumpy height): the
// patch layout is visible in x and y, the blending in z.
inline Words bumpy_grid(int rows, int cols) {
  return bezier_grid(rows, cols, [](int i, int j) {
    return std::array<float, 3>{float(j - 1), float(i - 1), float((i * 7 + j * 3) % 5)};
  });
}

// A 2D loop (POLYG2) or polyline (POLYL2) of (x, y) pairs.
inline Words loop2d(const std::vector<float>& xy, int32_t listtype = POLYG2) {
  return point_list(listtype, PDATA, 12, xy);
}

// Control point (i, j) of a grid record.
inline std::array<float, 3> grid_point(const Words& s, int i, int j) {
  const int32_t* row = s.data() + rec_headlen(s.data());
  row += static_cast<std::ptrdiff_t>(i - 1) * rec_totlen(row);
  const int32_t* p = row + rec_headlen(row) + 3 * (j - 1);
  return {word_float(p[0]), word_float(p[1]), word_float(p[2])};
}
