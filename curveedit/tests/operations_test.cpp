#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "curveedit/curve_core.h"
#include "curveedit/operations.h"
#include "curveedit/tests/ce_fixture.h"

namespace curveedit_operations_test {

class Operations : public CurveEditorTest {
 protected:
  void SetUp() override {
    CurveEditorTest::SetUp();
    open_top_view();
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (const auto& b : boxes_.boxes) t.push_back(b.text);
    return t;
  }
};

TEST_F(Operations, AlignHorizontalGivesEverySelectedPointTheReferencesY) {
  ASSERT_EQ(add(1, 0, 0, {10, 10, 0, 20, 30, 0, 30, 50, 0, 40, 5, 0}), 1);
  select({{0, 0}, {1, 0}, {3, 0}});
  EXPECT_EQ(curveedit_operation(5103, 0, 1), 1);
  EXPECT_EQ(xy(0), (std::vector<float>{10, 30, 20, 30, 30, 50, 40, 30}));
  // Vertically about the first: every x becomes 10.
  EXPECT_EQ(curveedit_operation(5105, 0, 0), 1);
  EXPECT_EQ(xy(0), (std::vector<float>{10, 30, 10, 30, 30, 50, 10, 30}));
}

TEST_F(Operations, AlignWantsTwoPointsAndOrthogonalThree) {
  ASSERT_EQ(add(1, 0, 0, {10, 10, 0, 20, 30, 0, 30, 50, 0}), 1);
  const std::vector<float> before = xy(0);
  select({{1, 0}});
  curveedit_operation(5103, 0, 0);
  select({{0, 0}, {2, 0}});
  curveedit_operation(5104, 0, 0);
  EXPECT_EQ(xy(0), before);
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(Operations, OrthogonalMovesTheInnerPointsOntoTheLineOfTheEnds) {
  struct Case {
    const char* what;
    std::vector<float> points;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {"one screen x", {10, 10, 0, 30, 20, 0, 5, 40, 0, 10, 60, 0}, {10, 10, 10, 20, 10, 40, 10, 60}},
      {"one screen y", {10, 10, 0, 30, 20, 0, 50, 0, 0, 70, 10, 0}, {10, 10, 30, 10, 50, 10, 70, 10}},
      {"a slope of one", {0, 0, 0, 0, 20, 0, 40, 40, 0}, {0, 0, 10, 10, 40, 40}},
  };
  for (const Case& c : cases) {
    ce_state().point_selection.clear();
    ce_block().curves.clear();
    ASSERT_EQ(add(1, 0, 0, c.points), 1);
    for (int i = 0; i < curve_at(0).count(); ++i) ce_state().point_selection.push_back({i, 0});
    curveedit_operation(5104, 0, 0);
    const std::vector<float> got = xy(0);
    ASSERT_EQ(got.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-4) << c.what << " " << i;
  }
}

TEST_F(Operations, MirrorPairsFromTheLargestXAndSkipsPointsOnTheLine) {
  ce_block().fixed_point = {0, 50, 0};
  // Above: x 10 and 30; below: x 12 and 28; one within half a pixel.
  ASSERT_EQ(add(1, 0, 0, {10, 60, 0, 30, 70, 0, 12, 40, 0, 28, 45, 0, 50, 50.3f, 0}), 1);
  select({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
  EXPECT_EQ(curveedit_operation(5109, 0, 0), 1);
  // The largest above (30, 70) goes to the largest below, then (10, 60).
  EXPECT_EQ(xy(0), (std::vector<float>{10, 60, 30, 70, 10, 40, 30, 30, 50, 50.3f}));
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(Operations, MirrorWithUnequalSidesSaysSoAndMovesNothing) {
  ce_block().fixed_point = {50, 50, 0};
  ASSERT_EQ(add(1, 0, 0, {10, 60, 0, 30, 70, 0, 40, 80, 0, 28, 45, 0}), 1);
  const std::vector<float> before = xy(0);
  select({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
  curveedit_operation(5109, 0, 0);
  EXPECT_EQ(xy(0), before);
  EXPECT_EQ(texts(), (std::vector<std::string>{"You must select an equal\nnumber of points on\neach side of the origin"}));
  // About the vertical line x = 50 all four lie left of it: still unequal.
  curveedit_operation(5110, 0, 0);
  EXPECT_EQ(xy(0), before);
  EXPECT_EQ(boxes_.boxes.size(), 2u);
}

TEST_F(Operations, DeletingAClosedPolygonOpensItAtOnePointNotAtTwo) {
  ASSERT_EQ(add(1, 0, 1, {0, 0, 0, 10, 0, 0, 10, 10, 0}), 1);
  select({{2, 0}});
  curveedit_operation(5106, 0, 0);
  EXPECT_EQ(curve_at(0).count(), 2);
  EXPECT_EQ(curve_at(0).closed, 1);
  EXPECT_TRUE(ce_state().point_selection.empty());
  select({{1, 0}});
  curveedit_operation(5106, 0, 0);
  EXPECT_EQ(curve_at(0).count(), 1);
  EXPECT_EQ(curve_at(0).closed, 0);
}

TEST_F(Operations, DeletingSeveralPointsOfOneCurveTakesTheRightOnes) {
  ASSERT_EQ(add(1, 0, 0, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0}), 1);
  select({{1, 0}, {3, 0}, {4, 0}});
  curveedit_operation(5106, 0, 0);
  EXPECT_EQ(xy(0), (std::vector<float>{0, 0, 2, 0}));
}

TEST_F(Operations, AClosedSplineOpensBelowSixEntries) {
  // Four points and the three wrap entries.
  ASSERT_EQ(add(1, 1, 1, {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 0, 0, 0, 10, 0, 0, 10, 10, 0}), 1);
  ASSERT_EQ(curve_at(0).count(), 7);
  select({{3, 0}});
  curveedit_operation(5106, 0, 0);
  EXPECT_EQ(curve_at(0).count(), 6);
  EXPECT_EQ(curve_at(0).closed, 1);
  select({{2, 0}});
  curveedit_operation(5106, 0, 0);
  EXPECT_EQ(curve_at(0).closed, 0);
}

TEST_F(Operations, TheFirstPointOfAClosedRepeatedCurveStays) {
  ASSERT_EQ(add(1, 0, 1, {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0}), 1);
  curve_for_edit(0).repeat = 1;
  curve_for_edit(0).repeat_length = 4;
  select({{0, 0}});
  curveedit_operation(5106, 0, 0);
  EXPECT_EQ(curve_at(0).count(), 4);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_NE(boxes_.boxes[0].text.find("first point in a repeated curve"), std::string::npos);
}

TEST_F(Operations, WeightStepsOneTwoThreeOne) {
  ASSERT_EQ(add(1, 1, 0, clamped({0, 0, 0, 10, 0, 0, 20, 5, 0, 30, 0, 0})), 1);
  ASSERT_EQ(weights(0), (std::vector<int>{3, 0, 0, 1, 1, 3, 0, 0}));
  // Entry 3 is the inner point after the clamped start.
  ASSERT_EQ(weights(0)[3], 1);
  select({{3, 0}});
  for (int expected : {2, 3, 1}) {
    curveedit_operation(5190, 0, 0);
    ASSERT_EQ(ce_state().point_selection.size(), 1u);
    const SelectedPoint s = ce_state().point_selection[0];
    EXPECT_EQ(curve_at(0).points[static_cast<std::size_t>(s.entry)].weight, expected);
    EXPECT_FLOAT_EQ(curve_at(0).points[static_cast<std::size_t>(s.entry)].x, 10);
  }
}

TEST_F(Operations, ReverseKeepsAClosedCurvesFirstPointFirst) {
  ASSERT_EQ(add(1, 0, 1, {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0}), 1);
  curveedit_operation(5099, 0, 0);
  EXPECT_EQ(xy(0), (std::vector<float>{0, 0, 0, 10, 10, 10, 10, 0}));
  ASSERT_EQ(add(2, 0, 0, {0, 0, 0, 10, 0, 0, 20, 0, 0}), 1);
  curveedit_operation(5099, 0, 1);
  EXPECT_EQ(xy(1), (std::vector<float>{20, 0, 10, 0, 0, 0}));
}

TEST_F(Operations, CurveCommandsRefuseLockedRepeatedAndTooSmallCurves) {
  ASSERT_EQ(add(1, 0, 0, {0, 0, 0, 10, 0, 0, 10, 10, 0}, 2), 1);
  ASSERT_EQ(add(2, 0, 0, {0, 0, 0, 10, 0, 0}), 1);
  ASSERT_EQ(add(3, 0, 0, {0, 0, 0, 10, 0, 0, 10, 10, 0}), 1);
  curve_for_edit(2).repeat = 1;
  curveedit_operation(5098, 0, 0);
  curveedit_operation(5098, 0, 1);
  curveedit_operation(5099, 0, 2);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Curve is not editable and\nso cannot be modified",
                                                "Cannot close curves\nwith less than 3 corners",
                                                "Operation not valid\nfor repeating curves"}));
  curve_for_edit(2).repeat = 0;
  curveedit_operation(5098, 0, 2);
  EXPECT_EQ(curve_at(2).closed, 1);
}

TEST_F(Operations, SetStartOnTwoPointsRotatesTwice) {
  ASSERT_EQ(add(1, 0, 1, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0}), 1);
  select({{1, 0}, {3, 0}});
  curveedit_operation(5111, 0, 0);
  // First by 1: 1 2 3 4 0; then by 3 of that: 4 0 1 2 3.
  EXPECT_EQ(xy(0), (std::vector<float>{4, 0, 0, 0, 1, 0, 2, 0, 3, 0}));
  EXPECT_TRUE(ce_state().point_selection.empty());
}

TEST_F(Operations, SetStartOnAClosedSplineKeepsItsWrapEntries) {
  ASSERT_EQ(add(1, 1, 1, {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 0, 0, 0, 10, 0, 0, 10, 10, 0}), 1);
  select({{2, 0}});
  curveedit_operation(5111, 0, 0);
  EXPECT_EQ(xy(0), (std::vector<float>{10, 10, 0, 10, 0, 0, 10, 0, 10, 10, 0, 10, 0, 0}));
  ASSERT_EQ(add(2, 0, 0, {0, 0, 0, 1, 0, 0, 2, 0, 0}), 1);
  select({{1, 1}});
  curveedit_operation(5111, 0, 0);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Operation not valid for\nrepeating or open curves"}));
}

TEST_F(Operations, ALockToggleTwiceRestoresIt) {
  EditorBlock& b = ce_block();
  int32_t* locks[] = {&b.LockFixed, &b.LockZero, &b.LockPoints, &b.LockEnds, &b.LockNeighbours, &b.LockCurve};
  const int ids[] = {5168, 5169, 5170, 5171, 5172, 5173};
  for (std::size_t i = 0; i < 6; ++i) {
    const int32_t before = *locks[i];
    curveedit_operation(ids[i], 0, 0);
    EXPECT_EQ(*locks[i], 1 - before) << ids[i];
    curveedit_operation(ids[i], 0, 0);
    EXPECT_EQ(*locks[i], before) << ids[i];
  }
}

TEST_F(Operations, TheColourChooserSetsTheCurvesColour) {
  ASSERT_EQ(add(1, 0, 0, {0, 0, 0, 10, 0, 0}), 1);
  static uint32_t seen = 0;
  set_ce_colour_chooser([](uint32_t start) {
    seen = start;
    return 0x0000FFu | 0x800000u;
  });
  curveedit_operation(5097, 0, 0);
  set_ce_colour_chooser(nullptr);
  EXPECT_EQ(seen, 127u | 127u << 8 | 127u << 16);
  EXPECT_FLOAT_EQ(curve_at(0).red, 1.0f);
  EXPECT_FLOAT_EQ(curve_at(0).green, 0.0f);
  EXPECT_FLOAT_EQ(curve_at(0).blue, 128.0f / 255.0f);
}

TEST_F(Operations, DialogCommandsAreNotAvailableYet) {
  ASSERT_EQ(add(1, 0, 0, {0, 0, 0, 10, 0, 0}), 1);
  ASSERT_EQ(add(2, 0, 0, {}), 1);
  for (int id : {5100, 5107, 5108, 5112, 5113, 5144, 5164, 5188, 5191}) EXPECT_EQ(curveedit_operation(id, 0, 0), 0);
  EXPECT_EQ(boxes_.boxes.front().text, "General Settings is not available.");
  EXPECT_EQ(boxes_.boxes[2].text, "Fillet Radius is not available.");
  // Ids outside the table do nothing.
  const std::size_t shown = boxes_.boxes.size();
  EXPECT_EQ(curveedit_operation(4242, 0, 0), 0);
  EXPECT_EQ(boxes_.boxes.size(), shown);
}

TEST_F(Operations, TheOffsetEntryNamesWhatIsMissing) {
  ASSERT_EQ(add(1, 0, 0, {}), 1);
  EXPECT_EQ(curveedit_offset_curve(), 1);
  ASSERT_EQ(add(2, 0, 0, {0, 0, 0, 10, 0, 0}), 1);
  ce_block().curves.erase(ce_block().curves.begin());
  ce_state().current_curve = -1;
  EXPECT_EQ(curveedit_offset_curve(), 1);
  EXPECT_EQ(texts(), (std::vector<std::string>{"No curve with points to be offset", "No empty curve to receive offset"}));
  EXPECT_EQ(ce_state().undo_count, 2);
}

}  // namespace curveedit_operations_test
