// Models as records for the driver's tests: flat Bezier surfaces, trim
// groups and the FACE records of result buffers.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/record_buffer.h"
#include "core/records.h"
#include "core/tests/record_fixture.h"

namespace driver_fixture {

// A flat grid surface z = 0 of rows x cols points, point (i, j) (0-based)
// of row i at (x0 + c(j), c(i)): a Bezier grid one unit a patch (joins
// stored twice, c(j) = j / 4 + (j % 4) / 3), a B-spline net one unit a
// span (c(j) = j).
inline Words flat_grid(int rows, int cols, int32_t listtype, float x0 = 0) {
  const auto c = [listtype](int j) {
    return listtype == BEZ_CTRL3 ? static_cast<float>(j / 4) + static_cast<float>(j % 4) / 3
                                 : static_cast<float>(j);
  };
  std::vector<Words> kids;
  for (int i = 0; i < rows; ++i) {
    std::vector<float> xs;
    for (int j = 0; j < cols; ++j) {
      xs.push_back(x0 + c(j));
      xs.push_back(c(i));
      xs.push_back(0);
    }
    kids.push_back(point_list(listtype, CONTROL, get_header_length_for_subtype(CONTROL), xs));
  }
  return node_list(SURFACE, get_header_length_for_subtype(SURFACE), kids);
}

// n x n unit Bezier patches over [x0, x0 + n] x [0, n].
inline Words flat_patches(int n, float x0 = 0) { return flat_grid(4 * n, 4 * n, BEZ_CTRL3, x0); }

// The regular k-gon of radius r round (c, c) in record points, its first
// corner at angle 0.
inline std::vector<float> polygon(int k, double c, double r) {
  std::vector<float> p;
  for (int i = 0; i < k; ++i) {
    const double a = 2 * M_PI * i / k;
    p.push_back(static_cast<float>(c + r * std::cos(a)));
    p.push_back(static_cast<float>(c + r * std::sin(a)));
  }
  return p;
}

// An INTERSET2 trim group of 2D point lists (x, y pairs).
inline Words trim_group(const std::vector<std::vector<float>>& loops, int32_t listtype = POLYG2) {
  std::vector<Words> kids;
  for (const std::vector<float>& l : loops)
    kids.push_back(point_list(listtype, INTER, get_header_length_for_subtype(INTER), l));
  return node_list(INTERSET2, get_header_length_for_subtype(INTERSET2), kids);
}

inline Words group_of(const std::vector<Words>& records) {
  return node_list(GROUP, get_header_length_for_subtype(GROUP), records);
}

struct Triangle {
  float p[9];
};

inline std::vector<Triangle> faces_of(const RecordBuffer& b) {
  std::vector<Triangle> out;
  if (!b.root) return out;
  rec_for_each_child(b.root, [&](const int32_t* list) {
    rec_for_each_child(list, [&](const int32_t* face) {
      Triangle t;
      for (int k = 0; k < 9; ++k) t.p[k] = word_float(face[rec_headlen(face) + k]);
      out.push_back(t);
      return true;
    });
    return true;
  });
  return out;
}

// Twice the area of the polygon (x, y pairs, closed implicitly), in double.
inline double twice_polygon_area(const std::vector<float>& p) {
  const std::size_t k = p.size() / 2;
  double twice = 0;
  for (std::size_t i = 0; i < k; ++i) {
    const std::size_t j = (i + 1) % k;
    twice += double{p[2 * i]} * p[2 * j + 1] - double{p[2 * j]} * p[2 * i + 1];
  }
  return twice;
}

// The 10 x 10-patch plane with a 64-gon hole of radius 3 round (5, 5).
inline Words plane_with_hole(std::vector<float>* hole) {
  *hole = polygon(64, 5, 3);
  return group_of({flat_patches(10), trim_group({{0, 0, 10, 0, 10, 10, 0, 10}, *hole})});
}

}  // namespace driver_fixture
