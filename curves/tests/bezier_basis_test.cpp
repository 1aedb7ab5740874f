#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/header_fields.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "curves/bezier_basis.h"

namespace curves_bezier_basis_test {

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

TEST_F(BezierBasis, TablesAtTheMiddleAreExact) {
  EXPECT_EQ(bernstein_table(0, 512), 0.125f);
  EXPECT_EQ(bernstein_table(1, 512), 0.375f);
  EXPECT_EQ(bernstein_table(2, 512), 0.375f);
  EXPECT_EQ(bernstein_table(3, 512), 0.125f);
}

TEST(CurveClosedness, EndsWithinAThousandth) {
  struct Case {
    float d;
    int want;
  } cases[] = {{0.0f, 2}, {0.0009f, 2}, {-0.0009f, 2}, {0.001f, 1}, {0.5f, 1}};
  for (const Case& c : cases) {
    const auto r2 = point_list(POLYL2, {1, 2, 5, 5, 1 + c.d, 2 + c.d});
    const auto r3 = point_list(BEZ_CURV3, {1, 2, 3, 5, 5, 5, 1 + c.d, 2 + c.d, 3 + c.d});
    EXPECT_EQ(curve2d_is_closed(r2.data()), c.want) << c.d;
    EXPECT_EQ(curve3d_is_closed(r3.data()), c.want) << c.d;
    const double p[6] = {1, 2, 3, 1 + double{c.d}, 2 + double{c.d}, 3 + double{c.d}};
    EXPECT_EQ(curve3d_is_closed(p, 2), c.want) << c.d;
  }
  EXPECT_EQ(curve2d_is_closed(point_list(POLYL2, {}).data()), 1);
}

TEST_F(BezierBasis, NearestSamplesPreferTheLaterOnTies) {
  // Two segments meeting at (3, 0): the end of the first and the start of the
  // second are the same sample, so the second wins.
  auto c2 = point_list(BEZ_CURV2, {0, 0, 1, 0, 2, 0, 3, 0, 3, 0, 3, 1, 3, 2, 3, 3});
  int step = -1, end = -1;
  float x = 0, y = 0;
  EXPECT_EQ(nearest_bezier_sample_2d(3.5f, -0.5f, &step, &end, &x, &y, c2.data()), 8);
  EXPECT_EQ(end, 8);
  EXPECT_EQ(step, 0);
  EXPECT_EQ(x, 3.0f);
  nearest_bezier_sample_2d(1.4f, 0.2f, &step, &end, &x, &y, c2.data());
  EXPECT_EQ(end, 4);
  EXPECT_EQ(step, 480);  // x = 3 * 480 / 1024 = 1.40625, the 32nd step nearest 1.4
  auto c3 = point_list(BEZ_CURV3, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0,  //
                                   3, 0, 0, 3, 1, 0, 3, 2, 0, 3, 3, 0});
  int start = -1;
  float t = -1, s[3] = {0, 0, 0};
  const float q[3] = {4, -1, 0};
  EXPECT_EQ(nearest_bezier_sample_3d(q, c3.data(), &start, &t, s), 8);
  EXPECT_EQ(start, 5);
  EXPECT_EQ(t, 0.0f);
  EXPECT_EQ(s[0], 3.0f);
}

TEST_F(BezierBasis, SegmentLengths) {
  auto c = point_list(BEZ_CURV2, {0, 0, 1, 1, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3});
  // At 3 steps the samples stop at step 1023, short of the end.
  for (auto [steps, part] : {std::pair{1, 1.0}, {3, 1023 / 1024.0}, {8, 1.0}, {5000, 1.0}}) {
    EXPECT_NEAR(bezier_segment_length_2d(c.data(), 1, steps), 3 * std::sqrt(2.0) * part, 1e-5)
        << steps;
    EXPECT_NEAR(bezier_segment_manhattan_length_2d(c.data(), 1, steps), 6.0 * part, 1e-4) << steps;
  }
  EXPECT_EQ(bezier_segment_length_2d(c.data(), 5, 8), 0.0);  // a point
  EXPECT_TRUE(bezier_segment_is_point_2d(c.data(), 5));
  EXPECT_FALSE(bezier_segment_is_point_2d(c.data(), 1));
  for (int a : {0, 6, 9}) {
    EXPECT_EQ(bezier_segment_length_2d(c.data(), a, 8), 0.0) << a;
    EXPECT_EQ(bezier_segment_manhattan_length_2d(c.data(), a, 8), 0.0f) << a;
    EXPECT_FALSE(bezier_segment_is_point_2d(c.data(), a)) << a;
  }
  const float near[2] = {0.0009f, -0.0009f}, off[2] = {0.001f, 0};
  EXPECT_TRUE(is_small_vector2d(near));
  EXPECT_FALSE(is_small_vector2d(off));
}

TEST_F(BezierBasis, PointAtArcLengthClampsItsSteps) {
  // Straight segments along (1, 2, 3): sqrt(14) long each.
  auto c = point_list(BEZ_CURV3, straight_curve(2, 3));
  const double seg = std::sqrt(14.0);
  struct Case {
    int steps;
    int want_step;  // first sample past length 1
  } cases[] = {
      {4, 512},
      {0, 1024},  // clamped to 1 step: the whole segment
      {-3, 1024},
      {5000, static_cast<int>(std::ceil(1024 / seg))},  // clamped to 1024 steps
  };
  for (const Case& k : cases) {
    int start = -1;
    float t = -1, p[3] = {-1, -1, -1};
    ASSERT_EQ(bezier_point_at_arc_length_3d(c.data(), 1.0f, &start, &t, p, k.steps), 1) << k.steps;
    EXPECT_EQ(start, 1);
    EXPECT_EQ(t, static_cast<float>(k.want_step) / 1024) << k.steps;
    const int stride = 1024 / std::clamp(k.steps, 1, 1024);
    EXPECT_NEAR(p[0], static_cast<float>(k.want_step - stride) / 1024, 1e-6) << k.steps;
  }
  int start = -1;
  float t = -1, p[3] = {-1, -1, -1};
  ASSERT_EQ(bezier_point_at_arc_length_3d(c.data(), 5.0f, &start, &t, p, 8), 1);
  EXPECT_EQ(start, 5);  // into the second segment
  EXPECT_EQ(bezier_point_at_arc_length_3d(c.data(), 8.0f, &start, &t, p, 8), 0);
  EXPECT_EQ(start, 5);  // untouched
}

}  // namespace curves_bezier_basis_test
