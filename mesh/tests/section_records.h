// Hand-made section records for the resampling and skinning tests: a point
// list of 3D points, and a list record holding child records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/records.h"

// A point list record of the given list type holding the points.
inline std::vector<int32_t> point_list(int32_t listtype,
                                       const std::vector<std::array<float, 3>>& pts) {
  std::vector<int32_t> r(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)), 0);
  init_record(r.data(), listtype, PDATA);
  for (const std::array<float, 3>& p : pts)
    for (float c : p) r.push_back(float_word(c));
  r[W_DATALEN] = static_cast<int32_t>(3 * pts.size());
  return r;
}

// A list record of the given subtype holding the children.
inline std::vector<int32_t> list_of(int32_t subtype,
                                    const std::vector<std::vector<int32_t>>& children) {
  std::vector<int32_t> r(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
  init_record(r.data(), NODE, subtype);
  for (const auto& c : children) r.insert(r.end(), c.begin(), c.end());
  r[W_DATALEN] = static_cast<int32_t>(r.size()) - rec_headlen(r.data());
  return r;
}
