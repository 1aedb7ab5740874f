#include "surfaces/chain_offset_2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/records.h"
#include "core/tests/record_fixture.h"

namespace surfaces_chain_offset_2d_test {

namespace {

Words offset(int32_t listtype, const std::vector<float>& xy, float dist, int mode) {
  const Words src = point_list(listtype, PDATA, 12, xy);
  Words dst(src.size() + 64, 0);
  EXPECT_EQ(offset_chain_2d(src.data(), dst.data(), dist, mode), 1);
  dst.resize(static_cast<std::size_t>(rec_totlen(dst.data())));
  return dst;
}

std::vector<float> xy_of(const Words& r) {
  std::vector<float> out;
  for (int i = r[W_HEADLEN]; i < rec_totlen(r.data()); ++i) out.push_back(word_float(r[static_cast<std::size_t>(i)]));
  return out;
}

void expect_points(const Words& r, const std::vector<double>& want) {
  const std::vector<float> got = xy_of(r);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-3) << "coordinate " << i;
}

const std::vector<float> kCorner = {0, 0, 0, 0, 0, 0, 10, 0, 10, 10, 10, 10, 10, 10};

}  // namespace

TEST(OffsetChain2d, ClampedCornerIsMitred) {
  const Words r = offset(POLYL2, kCorner, 1, 1);
  EXPECT_EQ(r[W_LISTTYPE], POLYL2);
  expect_points(r, {0, 1, 9, 1, 9, 10});
}

TEST(OffsetChain2d, SmoothPointGoesOnTheCurveInMode2) {
  const Words r = offset(POLYL2, kCorner, 1, 2);
  expect_points(r, {0, 1, 50.0 / 6 - std::sqrt(0.5), 10.0 / 6 + std::sqrt(0.5), 9, 10});
  const std::vector<float> got = xy_of(r);
  EXPECT_NEAR(got[2], 7.626, 1e-3);
  EXPECT_NEAR(got[3], 2.374, 1e-3);
}

TEST(OffsetChain2d, NegativeDistanceGoesRightOfTravel) {
  // No end condition yet: an open polyline is clamped on the work copy.
  expect_points(offset(POLYL2, {0, 0, 5, 0, 10, 0, 15, 0}, -2, 2), {0, -2, 5, -2, 10, -2, 15, -2});
  expect_points(offset(POLYL2, {0, 0, 5, 0, 10, 0}, -2, 1), {0, -2, 5, -2, 10, -2});
}

TEST(OffsetChain2d, RepeatedInnerPointIsMitredInMode2) {
  const std::vector<float> sharp = {0, 0, 0, 0, 0, 0, 10, 0, 10, 0, 10, 10, 10, 10, 10, 10};
  // One output per work point: the repeated corner twice.
  expect_points(offset(POLYL2, sharp, 1, 2), {0, 1, 9, 1, 9, 1, 9, 10});
}

TEST(OffsetChain2d, ClosedSquareGrowsOutwardsWithNegativeDistance) {
  // Counter-clockwise square: left is inside, so -1 moves every corner out.
  const Words r = offset(POLYG2, {0, 0, 10, 0, 10, 10, 0, 10}, -1, 1);
  EXPECT_EQ(r[W_LISTTYPE], POLYG2);
  // Output starts with point 2's offset and ends with point 1's.
  expect_points(r, {11, -1, 11, 11, -1, 11, -1, -1});
}

TEST(OffsetChain2d, EmptyChainGivesNoPoints) {
  const Words r = offset(POLYL2, {}, 1, 1);
  EXPECT_EQ(r[W_DATALEN], 0);
}

}  // namespace surfaces_chain_offset_2d_test
