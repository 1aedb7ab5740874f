// Grid surfaces for the surface tests: rows of control points built from a
// point function.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/record_types.h"
#include "core/records.h"
#include "core/tests/record_fixture.h"
#include "surfaces/bspline_basis.h"
#include "surfaces/ray_cast.h"
#include "surfaces/ray_patch.h"

using PointFn = std::function<void(int r, int c, float p[3])>;

// A SURFACE of `rows` rows of `cols` points of the row listtype (CONTROL),
// point (r, c) (1-based) from fn.
inline Words grid_surface(int32_t listtype, int rows, int cols, const PointFn& fn) {
  std::vector<Words> rs;
  for (int r = 1; r <= rows; ++r) {
    std::vector<float> xs;
    for (int c = 1; c <= cols; ++c) {
      float p[3];
      fn(r, c, p);
      xs.insert(xs.end(), p, p + 3);
    }
    rs.push_back(point_list(listtype, CONTROL, 12, xs));
  }
  return node_list(SURFACE, 99, rs);
}

// Ray casts onto grids: the basis tables filled; the patch-net cache and the
// ray frame forgotten afterwards.
class RayCastFixture : public ::testing::Test {
 protected:
  void SetUp() override { init_bspline_basis_tables(); }
  void TearDown() override {
    release_patch_net_cache();
    reset_ray_patch_search();
    bspline_basis_tables_reset();
  }
};
