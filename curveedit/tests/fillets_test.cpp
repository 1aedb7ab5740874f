#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "curveedit/curve_core.h"
#include "curveedit/fillets.h"
#include "curveedit/tests/ce_fixture.h"

namespace curveedit_fillets_test {

class Fillets : public CurveEditorTest {
 protected:
  void SetUp() override {
    CurveEditorTest::SetUp();
    open_top_view();
  }
  static float distance(const EditorPoint& p, float x, float y) { return std::hypot(p.x - x, p.y - y); }
  static int points(int curve) {
    int n = 0;
    for (const EditorPoint& p : curve_at(curve).points) n += p.weight > 0 ? 1 : 0;
    return n;
  }
  static bool all_finite(int curve) {
    for (const EditorPoint& p : curve_at(curve).points)
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    return true;
  }
};

TEST_F(Fillets, ASmallRadiusBecomesHalfTheDistanceAndInvertTurnsTheCentre) {
  for (int invert : {0, 1}) {
    ce_state().point_selection.clear();
    ce_block().curves.clear();
    ASSERT_EQ(add(1, 1, 0, clamped({0, 0, 0, 10, 0, 0, 20, 0, 0, 30, 0, 0})), 1);
    fillet_between_points(0, 3, 4, 1.0f, 5, invert);
    const float m = 5.01f;
    const float phi = std::atan2(std::sqrt(m * m - 25.0f), 5.0f);
    const float cx = 10.0f + m * std::cos(phi), cy = (invert ? -1.0f : 1.0f) * m * std::sin(phi);
    // Entries 3, 4: the first arc point (weight 2); 5, 6, 7 inside; 8, 9 the last.
    const auto& p = curve_at(0).points;
    ASSERT_EQ(p.size(), 13u);
    EXPECT_EQ(weights(0), (std::vector<int>{3, 0, 0, 2, 0, 1, 1, 1, 2, 0, 3, 0, 0}));
    for (std::size_t i : {3u, 5u, 6u, 7u, 8u}) EXPECT_NEAR(distance(p[i], cx, cy), m, 1e-3) << invert << " " << i;
    EXPECT_NEAR(distance(p[3], 10, 0), 0.0f, 1e-3);
    EXPECT_NEAR(distance(p[8], 20, 0), 0.0f, 1e-3);
    // The arc bulges away from its centre.
    EXPECT_LT(p[6].y * cy, 0.0f) << invert;
  }
}

TEST_F(Fillets, PolygonsAndLockedCurvesTakeNoFillet) {
  ASSERT_EQ(add(1, 0, 0, {0, 0, 0, 10, 0, 0, 20, 0, 0}), 1);
  ASSERT_EQ(add(2, 1, 0, clamped({0, 0, 0, 10, 0, 0, 20, 0, 0}), 6 | 8), 1);
  const std::vector<float> a = xy(0), b = xy(1);
  fillet_between_points(0, 0, 1, 3.0f, 5, 0);
  fillet_between_points(1, 0, 3, 3.0f, 5, 0);
  arc_through_points(1, 0, 3, 4, 5);
  round_corner(1, 3, 1.0f, 5);
  EXPECT_EQ(xy(0), a);
  EXPECT_EQ(xy(1), b);
}

TEST_F(Fillets, AnArcThroughCollinearPointsChangesNothing) {
  ASSERT_EQ(add(1, 1, 0, clamped({0, 0, 0, 10, 0, 0, 20, 0, 0, 30, 0, 0, 40, 0, 0})), 1);
  const std::vector<float> before = xy(0);
  arc_through_points(0, 3, 4, 5, 7);
  EXPECT_EQ(xy(0), before);
}

TEST_F(Fillets, AnArcThroughThreePointsLiesOnTheirCircle) {
  ASSERT_EQ(add(1, 1, 0, clamped({-20, 0, 0, -10, 0, 0, 0, 10, 0, 10, 0, 0, 20, 0, 0})), 1);
  arc_through_points(0, 3, 4, 5, 7);
  // The circle through (-10, 0), (0, 10), (10, 0): centre 0, 0, radius 10.
  const auto& p = curve_at(0).points;
  for (std::size_t i = 3; i < p.size() - 3; ++i) EXPECT_NEAR(distance(p[i], 0, 0), 10.0f, 1e-3) << i;
  EXPECT_NEAR(distance(p[3], -10, 0), 0.0f, 1e-3);
}

TEST_F(Fillets, RoundCornerLeavesTheFirstEntriesOfAnOpenCurveAlone) {
  ASSERT_EQ(add(1, 1, 0, clamped({0, 0, 0, 10, 0, 0, 10, 10, 0, 20, 10, 0})), 1);
  const std::vector<float> before = xy(0);
  for (int k : {0, 1, 2}) round_corner(0, k, 1.0f, 5);
  EXPECT_EQ(xy(0), before);
}

TEST_F(Fillets, RoundCornerMeetsBothLegsAndSkipsCollinearOnes) {
  ASSERT_EQ(add(1, 1, 0, clamped({0, 0, 0, 10, 0, 0, 10, 10, 0, 20, 10, 0})), 1);
  // Entry 3 is the corner (10, 0).
  round_corner(0, 3, 2.0f, 5);
  const auto& p = curve_at(0).points;
  ASSERT_EQ(p.size(), 12u);
  // Tangent to the legs at (8, 0) and (10, 2).
  EXPECT_NEAR(distance(p[3], 8, 0), 0.0f, 1e-3);
  EXPECT_NEAR(distance(p[7], 10, 2), 0.0f, 1e-3);
  for (std::size_t i = 3; i <= 7; ++i) EXPECT_NEAR(p[i].z, 0.0f, 1e-5);
  ce_state().point_selection.clear();
  ce_block().curves.clear();
  ASSERT_EQ(add(1, 1, 0, clamped({0, 0, 0, 10, 0, 0, 20, 0, 0, 30, 0, 0})), 1);
  const std::vector<float> straight = xy(0);
  round_corner(0, 3, 2.0f, 5);
  EXPECT_EQ(xy(0), straight);
}

TEST_F(Fillets, ACountBelowThreeMakesThreeFinitePoints) {
  ASSERT_EQ(add(1, 1, 0, clamped({0, 0, 0, 10, 0, 0, 20, 0, 0, 30, 0, 0})), 1);
  fillet_between_points(0, 3, 4, 6.0f, 2, 0);
  EXPECT_EQ(points(0), 5);
  EXPECT_TRUE(all_finite(0));
  ASSERT_EQ(add(2, 1, 0, clamped({0, 0, 0, 10, 0, 0, 10, 10, 0, 20, 10, 0})), 1);
  round_corner(1, 3, 1.0f, 1);
  EXPECT_EQ(points(1), 6);
  EXPECT_TRUE(all_finite(1));
}

TEST_F(Fillets, OffsetOfAnOpenTwoPointPolygonMovesAlongTheTurnedLeg) {
  struct Case {
    float distance;
    std::vector<float> expected;
  };
  for (const Case& c : {Case{2.0f, {0, 2, 10, 2}}, Case{-3.0f, {0, -3, 10, -3}}}) {
    ce_block().curves.clear();
    ASSERT_EQ(add(1, 0, 0, {0, 0, 5, 10, 0, 5}), 1);
    offset_curve(0, c.distance, 0, 0);
    const std::vector<float> got = xy(0);
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-5) << c.distance;
    for (const EditorPoint& p : curve_at(0).points) EXPECT_FLOAT_EQ(p.z, 5.0f);
  }
}

TEST_F(Fillets, OffsetMitresTheCornersOfAClosedPolygon) {
  ASSERT_EQ(add(1, 0, 1, {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0}), 1);
  // Counter-clockwise: the legs turned a quarter to the left point inward.
  offset_curve(0, 1.0f, 0, 0);
  const std::vector<float> got = xy(0);
  const std::vector<float> expected{1, 1, 9, 1, 9, 9, 1, 9};
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-4) << i;
}

TEST_F(Fillets, OffsetWithBothJoinsMakesOneClosedBand) {
  ASSERT_EQ(add(1, 0, 0, {0, 0, 0, 10, 0, 0}), 1);
  offset_curve(0, 2.0f, 1, 1);
  EXPECT_EQ(curve_at(0).closed, 1);
  const std::vector<float> got = xy(0), expected{0, 0, 10, 0, 10, 2, 0, 2};
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-5) << i;
}

TEST_F(Fillets, OffsetWithoutAViewSaysSo) {
  ASSERT_EQ(add(1, 0, 0, {0, 0, 0, 10, 0, 0}), 1);
  ce_block().active_view = 3;
  offset_curve(0, 2.0f, 0, 0);
  EXPECT_EQ(xy(0), (std::vector<float>{0, 0, 10, 0}));
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, "Topwindow error in Offset");
}

}  // namespace curveedit_fillets_test
