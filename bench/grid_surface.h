// Grid SURFACE records made in code for the bench programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/record_types.h"
#include "core/records.h"

// A grid surface of `rows` rows of `cols` control points of the row
// listtype, point (i, j) (1-based) from fn.
template <class Fn>
std::vector<int32_t> grid_surface(int rows, int cols, int32_t listtype, Fn&& fn) {
  const int32_t row_head = get_header_length_for_subtype(CONTROL);
  const int32_t head = get_header_length_for_subtype(SURFACE);
  const std::size_t row_words = static_cast<std::size_t>(row_head) + 3 * static_cast<std::size_t>(cols);
  std::vector<int32_t> s(static_cast<std::size_t>(head) + rows * row_words, 0);
  init_record(s.data(), NODE, SURFACE);
  s[W_DATALEN] = static_cast<int32_t>(rows * row_words);
  int32_t* r = s.data() + head;
  for (int i = 1; i <= rows; ++i, r += row_words) {
    init_record(r, listtype, CONTROL);
    r[W_DATALEN] = 3 * cols;
    int32_t* p = r + row_head;
    for (int j = 1; j <= cols; ++j, p += 3) {
      float q[3];
      fn(i, j, q);
      for (int k = 0; k < 3; ++k) p[k] = float_word(q[k]);
    }
  }
  return s;
}
