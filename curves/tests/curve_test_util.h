// Bezier-form records for the curve tests, and a fixture with the basis tables.
#pragma once

#include <gtest/gtest.h>

#include <array>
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
