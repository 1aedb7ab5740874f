#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/header_fields.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "curves/bezier_basis.h"

namespace {

class BezierBasis : public testing::Test {
 protected:
  void SetUp() override { init_bezier_basis_tables(); }
  void TearDown() override { bezier_basis_tables_reset(); }
};

// A point list record (header 12 words) with the given coordinates.
std::vector<int32_t> point_list(int32_t listtype, const std::vector<float>& coords) {
  std::vector<int32_t> b(12 + coords.size() + 16, 0);
  init_record(b.data(), listtype, PDATA);
  for (std::size_t i = 0; i < coords.size(); ++i) b[12 + i] = float_word(coords[i]);
  b[W_DATALEN] = static_cast<int32_t>(coords.size());
  return b;
}

float coord(const std::vector<int32_t>& rec, int point, int dim, int k) {
  return word_float(rec[rec[W_HEADLEN] + point * dim + k]);
}

// A straight Bezier curve of `segments` segments along (1, 2[, 3]) from the origin,
// each segment of length 1 in parameter units, inner points at thirds.
std::vector<float> straight_curve(int segments, int dim) {
  std::vector<float> c;
  for (int s = 0; s < segments; ++s) {
    for (int i = 0; i < 4; ++i) {
      const float t = static_cast<float>(s) + static_cast<float>(i) / 3.0f;
      for (int k = 0; k < dim; ++k) c.push_back(t * static_cast<float>(k + 1));
    }
  }
  return c;
}

}  // namespace

TEST_F(BezierBasis, TablesAreAPartitionOfUnityWithBernsteinEnds) {
  for (int j : {0, 1, 100, 256, 512, 700, 1023, 1024}) {
    double sum = 0;
    for (int k = 0; k < 4; ++k) sum += bernstein_table(k, j);
    EXPECT_NEAR(sum, 1.0, 1e-6) << "step " << j;
  }
  // T3 = (1-s)^3 is the weight of the first point, T0 = s^3 of the last.
  EXPECT_EQ(bernstein_table(3, 0), 1.0f);
  EXPECT_EQ(bernstein_table(0, 0), 0.0f);
  EXPECT_EQ(bernstein_table(1, 0), 0.0f);
  EXPECT_EQ(bernstein_table(2, 0), 0.0f);
  EXPECT_EQ(bernstein_table(0, 1024), 1.0f);
  EXPECT_EQ(bernstein_table(3, 1024), 0.0f);
  EXPECT_FLOAT_EQ(bernstein_table(1, 512), 0.375f);
  for (int j = 0; j <= 1024; ++j) {
    ASSERT_EQ(bernstein_table(3, j), bernstein_table(0, 1024 - j));
    ASSERT_EQ(bernstein_table(2, j), bernstein_table(1, 1024 - j));
  }
  // One contiguous block, table k at k * 1025.
  EXPECT_EQ(bernstein_tables()[3 * 1025], 1.0f);
}

TEST_F(BezierBasis, ResetClearsTheTables) {
  bezier_basis_tables_reset();
  EXPECT_EQ(bernstein_table(3, 0), 0.0f);
  EXPECT_EQ(bernstein_table(0, 1024), 0.0f);
}

TEST_F(BezierBasis, StraightCurveSamplesLieOnTheLineEightStepsPerSegment) {
  for (int dim : {2, 3}) {
    const int segments = 3;
    auto curve = point_list(dim == 2 ? BEZ_CURV2 : BEZ_CURV3, straight_curve(segments, dim));
    set_record_name(curve.data(), "edge");
    const int n = 4 * segments;
    std::vector<int32_t> out(4 * (dim * (n * 8 + 1) + 100), 0);
    if (dim == 2) {
      tessellate_bezier_curve_2d(curve.data(), 4, n, 8, out.data());
    } else {
      tessellate_bezier_curve_3d(curve.data(), 4, n, 8, out.data());
    }
    EXPECT_EQ(out[W_LISTTYPE], dim == 2 ? POLYL2 : POLYL3);
    EXPECT_EQ(out[W_SUBTYPE], PDATA);
    EXPECT_STREQ(get_record_name(out.data()), "edge");
    ASSERT_EQ(out[W_DATALEN], dim * (segments * 8 + 1));
    for (int p = 0; p <= segments * 8; ++p) {
      const float t = static_cast<float>(p) / 8.0f;
      for (int k = 0; k < dim; ++k) {
        EXPECT_NEAR(coord(out, p, dim, k), t * static_cast<float>(k + 1), 1e-5f)
            << "dim " << dim << " point " << p;
      }
    }
  }
}

TEST_F(BezierBasis, StepCountsOutsideThePowersOfTwo) {
  auto curve = point_list(BEZ_CURV2, straight_curve(2, 2));
  std::vector<int32_t> out(8192, 0);
  struct Case {
    int steps;
    int points;
    float last_t;
  } cases[] = {
      {0, 3, 2.0f},              // step 0 of each segment and the end
      {-5, 3, 2.0f},
      {4, 9, 2.0f},
      {3, 8, 1.0f + 1023.0f / 1024.0f},  // stride 341: 0, 341, 682, 1023
      {5000, 2049, 2.0f},
  };
  for (const Case& c : cases) {
    tessellate_bezier_curve_2d(curve.data(), 4, 8, c.steps, out.data());
    ASSERT_EQ(out[W_DATALEN], 2 * c.points) << "steps " << c.steps;
    EXPECT_NEAR(coord(out, c.points - 1, 2, 0), c.last_t, 1e-5f) << "steps " << c.steps;
  }
}

TEST_F(BezierBasis, OneSegmentAndShortSources) {
  auto curve = point_list(BEZ_CURV3, straight_curve(2, 3));
  std::vector<int32_t> out(4096, 0);
  // The second segment alone (points 5..8) includes its end.
  tessellate_bezier_curve_3d(curve.data(), 8, 8, 2, out.data());
  ASSERT_EQ(out[W_DATALEN], 9);
  EXPECT_NEAR(coord(out, 0, 3, 0), 1.0f, 1e-6f);
  EXPECT_NEAR(coord(out, 2, 3, 2), 6.0f, 1e-5f);
  // A last index beyond the points gives an empty polyline.
  tessellate_bezier_curve_3d(curve.data(), 4, 12, 8, out.data());
  EXPECT_EQ(out[W_DATALEN], 0);
  EXPECT_EQ(out[W_LISTTYPE], POLYL3);
  EXPECT_EQ(out[W_SUBTYPE], PDATA);
  // A first segment end below 4 starts at the first segment.
  tessellate_bezier_curve_3d(curve.data(), 1, 8, 1, out.data());
  ASSERT_EQ(out[W_DATALEN], 9);
  EXPECT_EQ(coord(out, 0, 3, 0), 0.0f);
}

TEST(PointChain, EndConditions) {
  struct Case {
    std::vector<float> xy;
    int want;
  } cases[] = {
      {{0, 0, 1, 0, 2, 1, 0, 0, 1, 0, 2, 1}, 2},                     // closed
      {{0, 0, 0, 0, 0, 0, 5, 5, 5, 5, 5, 5}, 1},                     // clamped
      {{0, 0, 1, 0, 2, 1, 3, 3}, 0},                                 // open
      {{0, 0, 1, 0, 2, 1, 0.0009f, 0.0009f, 1, 0, 2, 1}, 2},         // within 0.001
      {{0, 0, 1, 0, 2, 1, 0.001f, 0, 1, 0, 2, 1}, 0},
      {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 2},                     // all alike: closed first
      {{1, 1, 2, 2}, 0},                                             // too short
  };
  for (const Case& c : cases) {
    auto rec = point_list(BSP_CURV2, c.xy);
    EXPECT_EQ(curve2d_end_condition(rec.data()), c.want) << c.xy.size() << " coords";
  }
  auto rec3 = point_list(BSP_CURV3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3});
  EXPECT_EQ(curve3d_end_condition(rec3.data()), 1);
}
