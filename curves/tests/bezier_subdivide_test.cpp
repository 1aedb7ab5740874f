#include "curves/bezier_subdivide.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/grid.h"
#include "core/point_chain.h"
#include "core/record_types.h"
#include "curves/bezier_halving.h"
#include "curves/bezier_segment.h"
#include "curves/tests/curve_test_util.h"

namespace curves_bezier_subdivide_test {

namespace {

using Subdivision = BasisTables;

// A grid surface of `rows` BEZ_CTRL3 rows of `cols` points, point (i, j) at
// (j, i, f(i, j)).
Words grid(int rows, int cols) {
  std::vector<Words> kids;
  for (int i = 0; i < rows; ++i) {
    std::vector<float> c;
    for (int j = 0; j < cols; ++j)
      c.insert(c.end(), {float(j), float(i), float((i * 7 + j * 3) % 5) - float(i * j) / 4});
    kids.push_back(point_list(BEZ_CTRL3, CONTROL, 12, c));
  }
  return node_list(SURFACE, 99, kids);
}

// Surface point of a Bezier grid at patch-local parameters of patch (0, 0)
// through iso-rows: column points first, then the row.
std::array<float, 3> surface_point(const Words& s, int patch_rows, float t_row, float t_col) {
  std::vector<float> col;
  for (int r = 1; r <= 4 * patch_rows; ++r) {
    float p[3];
    const int32_t* row = grid_row(s.data(), r);
    bezier_point_3d_at_step(row, 1, static_cast<int>(t_col * 1024), p);
    col.insert(col.end(), {p[0], p[1], p[2]});
  }
  const Words c = curve_record(BEZ_CURV3, col);
  float p[3];
  bezier_point_3d_at_step(c.data(), 1, static_cast<int>(t_row * 1024), p);
  return {p[0], p[1], p[2]};
}

}  // namespace

TEST(Halving, SplitAndDyadicSamples) {
  const Words seg = curve_record(BEZ_CURV2, {0, 0, 1, 0, 2, 0, 3, 0});
  Words l = seg, r = seg;
  split_bezier_half(seg.data(), l.data(), r.data());
  const float left[4] = {0, 0.5f, 1, 1.5f}, right[4] = {1.5f, 2, 2.5f, 3};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(point_of(l, k, 2)[0], left[k - 1]);
    EXPECT_EQ(point_of(r, k, 2)[0], right[k - 1]);
  }
  // Depth 2 at index 4, divisor 2, span 8: t = 1/2, 1/4, 3/4 into points 4, 2, 6.
  const Words curve = curve_record(BEZ_CURV2, {0, 0, 0, 3, 4, 3, 4, 0});
  Words target = curve_record(POLYL2, std::vector<float>(16, -9.0f));
  EXPECT_EQ(sample_bezier_by_halving(curve.data(), target.data(), 2, 4, 2, 8), 0);
  struct Want {
    int index;
    double t;
  } wants[] = {{4, 0.5}, {2, 0.25}, {6, 0.75}};
  for (const Want& w : wants) {
    const double u = 1 - w.t;
    EXPECT_FLOAT_EQ(point_of(target, w.index, 2)[0],
                    static_cast<float>(3 * w.t * w.t * u * 4 + w.t * w.t * w.t * 4));
    EXPECT_FLOAT_EQ(point_of(target, w.index, 2)[1],
                    static_cast<float>(3 * w.t * u * u * 3 + 3 * w.t * w.t * u * 3));
  }
  for (int k : {1, 3, 5, 7, 8}) EXPECT_EQ(point_of(target, k, 2)[0], -9.0f) << k;
  Words untouched = target;
  EXPECT_EQ(sample_bezier_by_halving(curve.data(), target.data(), 0, 4, 2, 8), 1);
  EXPECT_EQ(target, untouched);
  // Indices outside the target are not written.
  EXPECT_EQ(sample_bezier_by_halving(curve.data(), target.data(), 3, 40, 2, 8), 0);
  EXPECT_EQ(target, untouched);
}

TEST_F(Subdivision, CurvesKeepTheirShape) {
  Words straight = curve_record(BEZ_CURV3, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0});
  Words out(12 + 3 * 8, 0);
  subdivide_bezier_curve(straight.data(), out.data());
  ASSERT_EQ(out[W_DATALEN], 24);
  EXPECT_EQ(out[W_LISTTYPE], BEZ_CURV3);
  const float x[8] = {0, 0.5f, 1, 1.5f, 1.5f, 2, 2.5f, 3};
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(point_of(out, k, 3)[0], x[k - 1]) << k;
  // Two 2D segments (and a trailing point that makes none): the halves trace the same curve.
  Words c2 = curve_record(BEZ_CURV2, {0, 0, 1, 2, 3, 2, 4, 0, 4, 0, 5, -1, 6, 3, 7, 1, 9, 9});
  Words o2(12 + 2 * 16, 0);
  subdivide_bezier_curve_2d(c2.data(), o2.data());
  ASSERT_EQ(o2[W_DATALEN], 32);
  for (int seg : {1, 5}) {
    for (int j : {0, 256, 512, 1024}) {
      float whole[2], half[2];
      bezier_point_2d_at_step(c2.data(), seg, j / 2, whole);
      bezier_point_2d_at_step(o2.data(), 2 * seg - 1, j, half);
      EXPECT_NEAR(whole[0], half[0], 2e-6);
      EXPECT_NEAR(whole[1], half[1], 2e-6);
    }
  }
}

TEST_F(Subdivision, SurfacePatchesDoublePerLevel) {
  const Words s = grid(4, 4);
  struct Case {
    int row_levels, column_levels, rows, cols;
  } cases[] = {{0, 0, 4, 4}, {1, 2, 16, 8}, {2, 0, 4, 16}, {-1, 1, 8, 4}};
  for (const Case& c : cases) {
    const std::size_t words = subdivided_surface_words(s.data(), c.row_levels, c.column_levels);
    ASSERT_EQ(words, 99u + static_cast<std::size_t>(c.rows) * (12 + 3 * c.cols));
    Words out(words + 8, 0);
    ASSERT_EQ(subdivide_bezier_surface(s.data(), c.row_levels, c.column_levels, out.data()), 1);
    EXPECT_EQ(rec_totlen(out.data()), static_cast<int32_t>(words));
    EXPECT_EQ(grid_row_count(out.data()), c.rows);
    EXPECT_EQ(grid_row_length(out.data()), c.cols);
    EXPECT_EQ(out[W_SUBTYPE], SURFACE);
    if (c.rows == 4 && c.cols == 4) {
      EXPECT_TRUE(std::equal(s.begin(), s.end(), out.begin()));  // a copy
    }
    // The first patch of the result covers 1 / 2^levels of the original in each direction.
    const float fr = 1.0f / float(c.rows / 4), fc = 1.0f / float(c.cols / 4);
    for (float t : {0.25f, 0.5f, 1.0f}) {
      const auto a = surface_point(out, c.rows / 4, t, t);
      const auto b = surface_point(s, 1, t * fr, t * fc);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[static_cast<std::size_t>(k)], b[static_cast<std::size_t>(k)], 1e-5) << t;
    }
  }
}

TEST_F(Subdivision, SurfacesItCannotTake) {
  Words out(4096, 0);
  Words not_grid = curve_record(BEZ_CURV3, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0});
  EXPECT_EQ(subdivide_bezier_surface(not_grid.data(), 1, 1, out.data()), 0);
  Words three_rows = grid(3, 4);
  EXPECT_EQ(subdivide_bezier_surface(three_rows.data(), 1, 1, out.data()), 0);
  EXPECT_EQ(subdivided_surface_words(three_rows.data(), 1, 1), 0u);
  // Sizes past what a record holds fail instead of wrapping.
  const Words s = grid(4, 4);
  EXPECT_EQ(subdivided_surface_words(s.data(), 40, 0), 0u);
  EXPECT_EQ(subdivided_surface_words(s.data(), 14, 14), 0u);
  EXPECT_EQ(subdivide_bezier_surface(s.data(), 40, 40, out.data()), 0);
}

}  // namespace curves_bezier_subdivide_test
