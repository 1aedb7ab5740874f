#include "curves/curve_network.h"

#include <gtest/gtest.h>

#include <vector>

#include "curves/tests/curve_test_util.h"

namespace curves_curve_network_test {

namespace {

Words bez(const std::vector<float>& xyz) { return curve_record(BEZ_CURV3, xyz); }

Words guide(float y) {
  return bez({0, y, 0, 3, y, 0, 7, y, 0, 10, y, 0, 10, y, 0, 13, y, 0, 17, y, 0, 20, y, 0});
}

Words cross_at(float x, bool backwards) {
  return backwards ? bez({x, 10, 0, x, 7, 0, x, 3, 0, x, 0, 0}) : bez({x, 0, 0, x, 3, 0, x, 7, 0, x, 10, 0});
}

}  // namespace

using CurveNetwork = BasisTables;

TEST_F(CurveNetwork, EqualRatiosAreLeftAlone) {
  const std::vector<float> row = {0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0, 3, 0, 0, 5, -2, 0, 6, -1, 0, 7, 0, 0};
  std::vector<float> row2 = row;
  for (std::size_t i = 2; i < row2.size(); i += 3) row2[i] = 4;
  Words rows = node_list(PDATA, 12, {bez(row), bez(row2)});
  const Words before = rows;
  equalize_joint_handle_ratios(rows.data());
  EXPECT_EQ(rows, before);
}

TEST_F(CurveNetwork, UnequalRatiosMeetAtTheMean) {
  // Row 1: ratio 1/2 at joint 4; row 2: ratio 2/2 = 1. The mean is 3/4.
  Words rows = node_list(PDATA, 12,
                         {bez({0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 3, 0, 0, 5, 0, 0, 6, 0, 0, 7, 0, 0}),
                          bez({0, 1, 0, 0.5f, 1, 0, 1, 1, 0, 3, 1, 0, 3, 1, 0, 5, 1, 0, 6, 1, 0, 7, 1, 0})});
  equalize_joint_handle_ratios(rows.data());
  for (const Words& r : child_copies(rows)) {
    const auto in = point_of(r, 3, 3), j = point_of(r, 4, 3), out = point_of(r, 6, 3);
    EXPECT_NEAR((j[0] - in[0]) / (out[0] - j[0]), 0.75, 1e-5);
  }
}

TEST_F(CurveNetwork, CrossingPolylinesSplitAtTheCrossing) {
  const Words p = curve_record(POLYL3, {0, 0, 0, 2, 0, 0, 4, 0, 0, 6, 0, 0, 8, 0, 0});
  Words q = curve_record(POLYL3, {5, -3, 0, 5, -1, 0, 5, 1.5f, 0, 5, 3, 0});
  std::vector<int32_t> r, s;
  ASSERT_EQ(split_polyline_at_closest_approach(p.data(), q.data(), &r, &s), 1);
  const int nr = chain_point_count(r.data(), 3);
  EXPECT_EQ(point_of(r, nr, 3), (std::array<float, 3>{5, 0, 0}));
  EXPECT_EQ(point_of(s, 1, 3), (std::array<float, 3>{5, 0, 0}));
  EXPECT_EQ(point_of(r, 1, 3)[0], 0);
  EXPECT_EQ(point_of(s, chain_point_count(s.data(), 3), 3)[0], 8);
  // q's nearest point moved onto the crossing.
  EXPECT_EQ(point_of(q, 2, 3), (std::array<float, 3>{5, 0, 0}));
}

TEST_F(CurveNetwork, ClosestAtAnEndIsNoSplit) {
  const Words p = curve_record(POLYL3, {0, 0, 0, 2, 0, 0, 4, 0, 0, 6, 0, 0, 8, 0, 0});
  Words q = curve_record(POLYL3, {8, -3, 0, 8, -1, 0, 8, 1, 0, 8, 3, 0});
  const Words q0 = q;
  std::vector<int32_t> r, s;
  EXPECT_EQ(split_polyline_at_closest_approach(p.data(), q.data(), &r, &s), 0);
  EXPECT_EQ(q, q0);
}

TEST_F(CurveNetwork, BackwardNetworkIsReversedWhole) {
  Words u = node_list(PDATA, 12, {cross_at(0, true), cross_at(10, true), cross_at(20, true)});
  Words v = node_list(PDATA, 12, {guide(0), guide(10)});
  ASSERT_EQ(orient_curve_network(u.data(), v.data(), 0.01f), 1);
  const Words want = node_list(PDATA, 12, {cross_at(0, false), cross_at(10, false), cross_at(20, false)});
  EXPECT_EQ(u, want);
}

TEST_F(CurveNetwork, OneBackwardCrossCurveIsTurned) {
  Words u = node_list(PDATA, 12, {cross_at(0, false), cross_at(10, true), cross_at(20, false)});
  Words v = node_list(PDATA, 12, {guide(0), guide(10)});
  ASSERT_EQ(orient_curve_network(u.data(), v.data(), 0.01f), 1);
  EXPECT_EQ(point_of(child_copies(u)[1], 1, 3), (std::array<float, 3>{10, 0, 0}));
}

TEST_F(CurveNetwork, StrayCrossCurveLeavesBothListsUnchanged) {
  Words u = node_list(PDATA, 12, {cross_at(0, true), cross_at(5, true), cross_at(20, true)});
  Words v = node_list(PDATA, 12, {guide(0), guide(10)});
  const Words u0 = u, v0 = v;
  EXPECT_EQ(orient_curve_network(u.data(), v.data(), 0.01f), 0);
  EXPECT_EQ(u, u0);
  EXPECT_EQ(v, v0);
}

}  // namespace curves_curve_network_test
