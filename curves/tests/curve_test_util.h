// Bezier-form records for the curve tests, and a fixture with the basis tables.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/records.h"
#include "core/tests/record_fixture.h"
#include "curves/bezier_basis.h"

// Fills the basis tables for the test and clears them after it.
class BasisTables : public testing::Test {
 protected:
  void SetUp() override { init_bezier_basis_tables(); }
  void TearDown() override { bezier_basis_tables_reset(); }
};

// A PDATA point list of the kind with a 12-word header and `room` spare words
// behind it for routines that grow it in place.
inline Words curve_record(int32_t listtype, const std::vector<float>& coords, int room = 0) {
  Words w = point_list(listtype, PDATA, 12, coords);
  w.resize(w.size() + static_cast<std::size_t>(room), 0);
  return w;
}

// Point k (1-based) of a record with `dim` floats per point.
inline std::array<float, 3> point_of(const Words& rec, int k, int dim) {
  std::array<float, 3> p{0, 0, 0};
  for (int i = 0; i < dim; ++i)
    p[static_cast<std::size_t>(i)] =
        word_float(rec[static_cast<std::size_t>(rec[W_HEADLEN] + (k - 1) * dim + i)]);
  return p;
}

// The coordinates of every point of a record with `dim` floats per point.
inline std::vector<float> coords_of(const Words& rec, int dim) {
  std::vector<float> out;
  const int n = chain_point_count(rec.data(), dim);
  for (int k = 1; k <= n; ++k) {
    const auto p = point_of(rec, k, dim);
    out.insert(out.end(), p.begin(), p.begin() + dim);
  }
  return out;
}

// Two Bezier segments in the XY plane, the second turning by `degrees` at
// point 4; `handle` is the length of the outgoing handle. x, y, z per point.
template <class T>
std::vector<T> kinked_chain(double degrees, double handle = 1) {
  const double a = degrees * M_PI / 180;
  std::vector<T> p = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 3, 0, 0};
  for (int k = 1; k <= 3; ++k) {
    const double d = k == 1 ? handle : k;
    p.insert(p.end(), {T(3 + d * std::cos(a)), T(d * std::sin(a)), 0});
  }
  return p;
}

// A circle of radius r about (cx, cy) in four Bezier quarters: 16 points,
// x and y per point.
inline std::vector<float> bezier_circle_xy(float r, float cx = 0, float cy = 0) {
  const double k = 4.0 / 3 * std::tan(M_PI / 8);
  std::vector<float> xy;
  for (int q = 0; q < 4; ++q) {
    const double a = q * M_PI / 2, b = a + M_PI / 2;
    const double pts[4][2] = {{std::cos(a), std::sin(a)},
                              {std::cos(a) - k * std::sin(a), std::sin(a) + k * std::cos(a)},
                              {std::cos(b) + k * std::sin(b), std::sin(b) - k * std::cos(b)},
                              {std::cos(b), std::sin(b)}};
    for (const auto& p : pts) {
      xy.push_back(static_cast<float>(cx + r * p[0]));
      xy.push_back(static_cast<float>(cy + r * p[1]));
    }
  }
  return xy;
}
