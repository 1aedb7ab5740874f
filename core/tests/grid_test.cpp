#include "core/grid.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/core_defaults.h"
#include "core/point_chain.h"
#include "core/tests/record_fixture.h"

namespace core_grid_test {

TEST(GridHelpers, PowersOfTwoSteps) {
  const int cases[][2] = {{-3, 1}, {0, 1}, {1, 2}, {3, 8}, {10, 1024}, {30, 1 << 30}, {40, 1 << 30}};
  for (const auto& c : cases) EXPECT_EQ(pow2_steps(c[0]), c[1]) << c[0];
}

TEST(GridHelpers, DisplayLevelSteps) {
  int saved[3];
  std::copy(display_resolution_levels, display_resolution_levels + 3, saved);
  // Each level's steps: 2^(level - 1), none below 1, 8 above 11.
  const int cases[][2] = {{0, 0}, {1, 1}, {2, 2}, {4, 8}, {11, 1024}, {12, 8}};
  for (const auto& c : cases)
    for (int i = 0; i < 3; ++i) {
      display_resolution_levels[i] = c[0];
      EXPECT_EQ(display_level_steps(i), c[1]) << c[0] << " " << i;
    }
  std::copy(saved, saved + 3, display_resolution_levels);
}

TEST(GridHelpers, GridSurfacesHaveUniformThreeDimensionalRows) {
  const Words row = point_list(BEZ_CTRL3, CONTROL, 12, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0});
  const Words shorter = point_list(BEZ_CTRL3, CONTROL, 12, {0, 0, 0});
  const Words flat = point_list(BEZ_CTRL2, CONTROL, 12, {0, 0, 1, 0});
  Words broken = node_list(SURFACE, 99, {row, row});
  broken[W_DATALEN] -= 2;  // the last row runs past the list
  struct Case {
    const char* what;
    Words rec;
    bool uniform, grid;
  } cases[] = {
      {"two rows", node_list(SURFACE, 99, {row, row}), true, true},
      {"a curve set", node_list(CURVESET3D, 99, {row, row}), true, false},
      {"unequal rows", node_list(SURFACE, 99, {row, shorter}), false, false},
      {"2D rows", node_list(SURFACE, 99, {flat, flat}), false, false},
      {"no rows", node_list(SURFACE, 99, {}), false, false},
      {"a row past the list", broken, false, false},
      {"a point list", row, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grid_surface_rows_uniform(c.rec.data()), c.uniform) << c.what;
    EXPECT_EQ(is_grid_surface(c.rec.data()), c.grid) << c.what;
  }
  EXPECT_FALSE(is_grid_surface(nullptr));
}

TEST(GridHelpers, PointOfATwoDimensionalGrid) {
  const Words g = node_list(SURFACE, 99,
                            {point_list(BEZ_CTRL2, CONTROL, 12, {0, 1, 2, 3}),
                             point_list(BEZ_CTRL2, CONTROL, 12, {4, 5, 6, 7})});
  const int32_t* p = grid_point_2d(g.data(), 2, 2);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(word_float(p[0]), 6.0f);
  EXPECT_EQ(word_float(p[1]), 7.0f);
  EXPECT_EQ(grid_point_2d(g.data(), 3, 1), nullptr);
  EXPECT_EQ(grid_point_2d(g.data(), 1, 3), nullptr);
  EXPECT_EQ(grid_point_2d(g.data(), 0, 1), nullptr);
}

}  // namespace core_grid_test
