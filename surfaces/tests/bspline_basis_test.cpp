#include <gtest/gtest.h>

#include <vector>

#include "core/records.h"
#include "surfaces/bspline_basis.h"

namespace surfaces_bspline_basis_test {

namespace {

class BsplineBasis : public testing::Test {
 protected:
  void SetUp() override { init_bspline_basis_tables(); }
  void TearDown() override { bspline_basis_tables_reset(); }
};

std::vector<int32_t> point_list(int32_t listtype, const std::vector<float>& coords) {
  std::vector<int32_t> b(12 + coords.size() + 16, 0);
  init_record(b.data(), listtype, PDATA);
  for (std::size_t i = 0; i < coords.size(); ++i) b[12 + i] = float_word(coords[i]);
  b[W_DATALEN] = static_cast<int32_t>(coords.size());
  return b;
}

// n collinear control points 0, 3, 6, ... along (1, 2[, 3]).
std::vector<float> line_chain(int n, int dim) {
  std::vector<float> c;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < dim; ++k) c.push_back(3.0f * static_cast<float>(i * (k + 1)));
  return c;
}

float coord(const std::vector<int32_t>& rec, int point, int dim, int k) {
  return word_float(rec[rec[W_HEADLEN] + point * dim + k]);
}

}  // namespace

TEST_F(BsplineBasis, TablesAreAPartitionOfUnityWithKnotWeights) {
  for (int i : {0, 1, 100, 256, 512, 777, 1023, 1024}) {
    double sum = 0;
    for (int k = 0; k < 4; ++k) sum += bspline_basis_table(k, i);
    EXPECT_NEAR(sum, 1.0, 1e-6) << "step " << i;
  }
  // At t = 0 the span starts at (P[a-3] + 4 P[a-2] + P[a-1]) / 6; T0 weights P[a].
  EXPECT_EQ(bspline_basis_table(0, 0), 0.0f);
  EXPECT_FLOAT_EQ(bspline_basis_table(1, 0), 1.0f / 6);
  EXPECT_FLOAT_EQ(bspline_basis_table(2, 0), 4.0f / 6);
  EXPECT_FLOAT_EQ(bspline_basis_table(3, 0), 1.0f / 6);
  EXPECT_FLOAT_EQ(bspline_basis_table(0, 1024), 1.0f / 6);
  EXPECT_FLOAT_EQ(bspline_basis_table(1, 1024), 4.0f / 6);
  EXPECT_EQ(bspline_basis_table(3, 1024), 0.0f);
  for (int i = 0; i <= 1024; ++i) {
    ASSERT_EQ(bspline_basis_table(2, i), bspline_basis_table(1, 1024 - i));
    ASSERT_EQ(bspline_basis_table(3, i), bspline_basis_table(0, 1024 - i));
  }
  EXPECT_EQ(bspline_basis_tables()[3075], bspline_basis_table(3, 0));
}

TEST_F(BsplineBasis, ResetClearsTheTables) {
  bspline_basis_tables_reset();
  EXPECT_EQ(bspline_basis_table(1, 0), 0.0f);
}

TEST(CurveSteps, ForLevel) {
  const int cases[][2] = {{-1, 0}, {-7, 0}, {0, 1}, {3, 8}, {10, 1024}, {11, 8}, {40, 8}};
  for (const auto& c : cases) EXPECT_EQ(curve_steps_for_level(c[0]), c[1]) << "level " << c[0];
  const int pow2[][2] = {{-3, 1}, {0, 1}, {1, 2}, {10, 1024}};
  for (const auto& c : pow2) EXPECT_EQ(pow2_steps(c[0]), c[1]) << "n " << c[0];
}

TEST(PolylineRecordSize, FormulaAndRoomForOddSteps) {
  EXPECT_EQ(polyline_record_size(4, 8, 2), 2u * (4 * 8 + 1) + 100);
  EXPECT_EQ(polyline_record_size(10, 1, 3), 3u * (10 + 1) + 100);
  EXPECT_EQ(polyline_record_size(7, 1024, 3), 3u * (7 * 1024 + 1) + 100);
  EXPECT_EQ(polyline_record_size(0, 8, 3), 3u + 100);
  // Steps the samplers treat as 1, or that give one more sample per span.
  EXPECT_EQ(polyline_record_size(10, 0, 2), 2u * (10 + 1) + 100);
  EXPECT_EQ(polyline_record_size(10, 3, 2), 2u * (10 * 4 + 1) + 100);
}

TEST_F(BsplineBasis, CollinearChainGivesEvenlySpacedPointsFromTheFirstKnot) {
  for (int dim : {2, 3}) {
    auto chain = point_list(dim == 2 ? BSP_CURV2 : BSP_CURV3, line_chain(4, dim));
    std::vector<int32_t> out(polyline_record_size(4, 8, dim), 0);
    if (dim == 2) {
      tessellate_bspline_curve_2d(chain.data(), 4, 4, 8, out.data());
    } else {
      tessellate_bspline_curve_3d(chain.data(), 4, 4, 8, out.data());
    }
    EXPECT_EQ(out[W_LISTTYPE], dim == 2 ? POLYL2 : POLYL3);
    EXPECT_EQ(out[W_SUBTYPE], PDATA);
    ASSERT_EQ(out[W_DATALEN], 9 * dim);
    // From (P1 + 4 P2 + P3) / 6 = P2 to (P2 + 4 P3 + P4) / 6 = P3.
    for (int p = 0; p <= 8; ++p) {
      const float x = 3.0f + 3.0f * static_cast<float>(p) / 8.0f;
      for (int k = 0; k < dim; ++k)
        EXPECT_NEAR(coord(out, p, dim, k), x * static_cast<float>(k + 1), 2e-5f)
            << "dim " << dim << " point " << p;
    }
  }
}

TEST_F(BsplineBasis, PointCountsOverSpansAndSteps) {
  auto chain = point_list(BSP_CURV3, line_chain(10, 3));
  std::vector<int32_t> out(polyline_record_size(10, 2000, 3), 0);
  struct Case {
    int first, last, steps, points;
  } cases[] = {
      {4, 10, 8, 7 * 8 + 1}, {1, 10, 4, 7 * 4 + 1}, {4, 99, 1, 8},  {4, 4, 1, 2},
      {4, 4, 0, 2},          {4, 4, 2000, 1025},    {11, 20, 8, 0}, {7, 6, 8, 0},
      {4, 5, 3, 8},  // stride 341: 0, 341, 682, 1023 in both spans
  };
  for (const Case& c : cases) {
    out[W_LISTTYPE] = 0;
    tessellate_bspline_curve_3d(chain.data(), c.first, c.last, c.steps, out.data());
    EXPECT_EQ(out[W_DATALEN], 3 * c.points) << c.first << ".." << c.last << " x" << c.steps;
    EXPECT_EQ(out[W_LISTTYPE], POLYL3);
  }
}

TEST_F(BsplineBasis, ClampedEndSpansUseFourTimesTheStrideIn3dOnly) {
  std::vector<float> c3 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 6, 6, 6, 6, 6, 6, 6, 6};
  auto chain3 = point_list(BSP_CURV3, c3);
  std::vector<int32_t> out(polyline_record_size(6, 8, 3), 0);
  tessellate_bspline_curve_3d(chain3.data(), 4, 6, 8, out.data());
  EXPECT_EQ(out[W_DATALEN], 3 * 13);
  EXPECT_EQ(coord(out, 0, 3, 0), 0.0f);
  EXPECT_NEAR(coord(out, 12, 3, 0), 6.0f, 1e-5f);

  auto chain2 = point_list(BSP_CURV2, {0, 0, 0, 0, 0, 0, 6, 6, 6, 6, 6, 6});
  tessellate_bspline_curve_2d(chain2.data(), 4, 6, 8, out.data());
  EXPECT_EQ(out[W_DATALEN], 2 * 25);
}

TEST_F(BsplineBasis, ResamplingSpacesPointsEquallyInParameter) {
  // Open chain of 11 points along x: eight spans, knot points at x = 1..9.
  std::vector<float> xs;
  for (int i = 0; i < 11; ++i) xs.insert(xs.end(), {static_cast<float>(i), 0.0f, 0.0f});
  auto chain = point_list(BSP_CURV3, xs);
  chain[W_SUBTYPE] = CONTROL;
  std::vector<int32_t> out(12 + 3 * 8, 0);
  resample_bspline_curve_3d(chain.data(), 4, 11, 5, out.data());
  EXPECT_EQ(out[W_LISTTYPE], POLYL3);
  EXPECT_EQ(out[W_SUBTYPE], PDATA);
  ASSERT_EQ(out[W_DATALEN], 15);
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(coord(out, k, 3, 0), 1.0f + 2.0f * k, 1e-5f) << k;

  // A closed 2D chain (first three points repeated) gives a loop one short.
  auto ring = point_list(BSP_CURV2, {0, 0, 4, 0, 4, 4, 0, 4, 0, 0, 4, 0, 4, 4});
  ring[W_SUBTYPE] = CONTROL;
  std::vector<int32_t> loop(12 + 2 * 9, 0);
  resample_bspline_curve_2d(ring.data(), 1, 99, 9, loop.data());
  EXPECT_EQ(loop[W_LISTTYPE], POLYG2);
  EXPECT_EQ(loop[W_SUBTYPE], CONTROL);  // the 2D form keeps the source's subtype
  EXPECT_EQ(loop[W_DATALEN], 2 * 8);

  // Nothing to sample: the 2D form keeps the source's header, the 3D form is
  // an empty POLYL3.
  for (int count : {1, 0}) {
    resample_bspline_curve_2d(ring.data(), 4, 7, count, loop.data());
    EXPECT_EQ(loop[W_LISTTYPE], BSP_CURV2);
    EXPECT_EQ(loop[W_DATALEN], 0);
  }
  resample_bspline_curve_3d(chain.data(), 12, 20, 5, out.data());
  EXPECT_EQ(out[W_LISTTYPE], POLYL3);
  EXPECT_EQ(out[W_DATALEN], 0);
}

TEST_F(BsplineBasis, KnotPointsAndDefiningPointCounts) {
  auto chain = point_list(BSP_CURV3, {0, 0, 0, 6, 0, 0, 6, 12, 0, 0, 6, 6});
  float p[3];
  bspline_curve_knot_point_3d(chain.data(), 2, p);
  EXPECT_NEAR(p[0], 5.0f, 1e-6f);
  EXPECT_NEAR(p[1], 2.0f, 1e-6f);
  auto flat = point_list(BSP_CURV2, {0, 0, 6, 0, 6, 12, 0, 6});
  bspline_curve_knot_point_2d(flat.data(), 3, p);
  EXPECT_NEAR(p[0], 5.0f, 1e-6f);
  EXPECT_NEAR(p[1], 9.0f, 1e-6f);

  auto ten = [](int kind) {
    std::vector<float> xy;
    for (int i = 0; i < 10; ++i) xy.insert(xy.end(), {static_cast<float>(i), static_cast<float>(i * i)});
    if (kind == 1) {  // clamped: both ends tripled
      for (int k : {0, 1, 2}) xy[2 * k] = xy[2 * k + 1] = 0;
      for (int k : {7, 8, 9}) xy[2 * k] = 9, xy[2 * k + 1] = 81;
    } else if (kind == 2) {  // closed: first three repeated at the end
      for (int k : {0, 1, 2}) xy[2 * (7 + k)] = xy[2 * k], xy[2 * (7 + k) + 1] = xy[2 * k + 1];
    }
    return point_list(BSP_CURV2, xy);
  };
  EXPECT_EQ(bspline_defining_point_count_2d(ten(1).data()), 6);
  EXPECT_EQ(bspline_defining_point_count_2d(ten(2).data()), 7);
  EXPECT_EQ(bspline_defining_point_count_2d(ten(0).data()), 8);
  EXPECT_EQ(bspline_defining_point_count_3d(point_list(BSP_CURV3, {}).data()), 0);
}

}  // namespace surfaces_bspline_basis_test
