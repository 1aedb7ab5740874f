#include "texture/surface_flattening.h"

#include <gtest/gtest.h>

#include <vector>

namespace texture_surface_flattening_test {

namespace {

double u_at(const std::vector<double>& uv, int columns, int i, int j) { return uv[size_t(i * columns + j) * 2]; }
double v_at(const std::vector<double>& uv, int columns, int i, int j) { return uv[size_t(i * columns + j) * 2 + 1]; }

TEST(SurfaceFlattening, FlatGridFollowsTheChordLengths) {
  std::vector<double> p;
  for (int y = 0; y < 3; ++y)
    for (const double x : {0.0, 1.0, 3.0}) p.insert(p.end(), {x, double(y), 0.0});
  std::vector<double> uv;
  int rows = 0, columns = 0;
  ASSERT_EQ(chord_length_uv_grid(p.data(), 3, 3, &uv, &rows, &columns, 10000, 10000), 1);
  ASSERT_EQ(rows, 3);
  ASSERT_EQ(columns, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(u_at(uv, 3, i, 0), -10000);
    EXPECT_NEAR(u_at(uv, 3, i, 1), -10000 + 20000.0 / 3, 1e-9);
    EXPECT_DOUBLE_EQ(u_at(uv, 3, i, 2), 10000);
    EXPECT_DOUBLE_EQ(v_at(uv, 3, 0, i), 10000);
    EXPECT_NEAR(v_at(uv, 3, 1, i), 0, 1e-9);
    EXPECT_DOUBLE_EQ(v_at(uv, 3, 2, i), -10000);
  }
}

TEST(SurfaceFlattening, CoincidentPointsAreSpacedEvenly) {
  const std::vector<double> p(4 * 5 * 3, 2.5);
  std::vector<double> uv;
  int rows = 0, columns = 0;
  ASSERT_EQ(chord_length_uv_grid(p.data(), 4, 5, &uv, &rows, &columns, 10000, 10000), 1);
  for (int j = 0; j < 5; ++j) EXPECT_NEAR(u_at(uv, 5, 2, j), -10000 + 5000.0 * j, 1e-9);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(v_at(uv, 5, i, 3), 10000 - 20000.0 / 3 * i, 1e-9);
}

TEST(SurfaceFlattening, TwoByTwoGridHasOnlyTheFixedValues) {
  const std::vector<double> p = {0, 0, 0, 7, 0, 0, 0, 1, 0, 7, 1, 0};
  std::vector<double> uv;
  int rows = 0, columns = 0;
  ASSERT_EQ(chord_length_uv_grid(p.data(), 2, 2, &uv, &rows, &columns, 10000, 10000), 1);
  EXPECT_EQ(uv, (std::vector<double>{-10000, 10000, 10000, 10000, -10000, -10000, 10000, -10000}));
}

TEST(SurfaceFlattening, PatchKindLaysOutTheCornerGrid) {
  // 2 x 3 patches: a dense 8 x 12 grid, point (r, c) at x = c, y = r.
  std::vector<double> p;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 12; ++c) p.insert(p.end(), {double(c), double(r), 0.0});
  const std::vector<double> corners = extract_patch_corner_grid(p.data(), 3, 4);
  ASSERT_EQ(corners.size(), 3u * 4u * 3u);
  EXPECT_EQ(corners[(1 * 4 + 1) * 3], 4.0);
  EXPECT_EQ(corners[(1 * 4 + 1) * 3 + 1], 4.0);
  EXPECT_EQ(corners[(2 * 4 + 3) * 3], 11.0);
  EXPECT_EQ(corners[(2 * 4 + 3) * 3 + 1], 7.0);
  std::vector<double> uv;
  int rows = 0, columns = 0;
  ASSERT_EQ(flatten_surface_grid(p.data(), 2, 3, &uv, &rows, &columns, 2), 1);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(columns, 4);
  EXPECT_EQ(uv.size(), 3u * 4u * 2u);
  ASSERT_EQ(flatten_surface_grid(p.data(), 2, 3, &uv, &rows, &columns, 3), 1);
  EXPECT_EQ(rows, 8);
  EXPECT_EQ(columns, 12);
  EXPECT_NEAR(u_at(uv, 12, 0, 1), -10000 + 20000.0 / 11, 1e-9);
}

}  // namespace

}  // namespace texture_surface_flattening_test
