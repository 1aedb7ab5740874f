#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "curveedit/curve_core.h"
#include "curveedit/editor_view.h"
#include "curveedit/tests/ce_fixture.h"
#include "curveedit/tool_window.h"

namespace curveedit_tool_fields_test {

class ToolFields : public CurveEditorTest {
 protected:
  void SetUp() override {
    CurveEditorTest::SetUp();
    open_top_view();
  }
  static std::string& text(ToolField f) { return tool_window_state().look.field_text[static_cast<std::size_t>(f)]; }
  // Typed into the field (which marks it edited), then applied.
  static void type(ToolField f, const std::string& t) {
    text(f) = t;
    tool_window_state().edited_field = kFieldIds[static_cast<std::size_t>(f)];
    apply_tool_field(f);
  }
  static int undo_count() { return ce_state().undo_count; }
  // A closed polygon, a square corner at entry 1, and that point selected.
  void square_corner() {
    ASSERT_EQ(add(1, 0, 1, {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0}), 1);
    select({{1, 0}});
    refresh_tool_fields();
  }
};

TEST_F(ToolFields, AngleAndLengthPlaceTheDrawnPointUpTheScreen) {
  ASSERT_EQ(add(1, 0, 0, {}), 1);
  ASSERT_EQ(ce_block().edit_state, kStateDrawAppend);
  insert_point(0, 10, 10, 0, 0, 1);
  insert_point(0, 20, 10, 0, 1, 1);
  refresh_tool_fields();
  EXPECT_EQ(text(kFieldX), "20.000");
  EXPECT_EQ(text(kFieldA), "0.000");
  EXPECT_EQ(text(kFieldL), "10.000");
  text(kFieldL) = "10";
  type(kFieldA, "90");
  EXPECT_NEAR(curve_at(0).points[1].x, 10.0f, 1e-4);
  EXPECT_NEAR(curve_at(0).points[1].y, 20.0f, 1e-4);
  EXPECT_EQ(text(kFieldA), "90.000");
  // Drawing takes no checkpoint; the band follows the point.
  EXPECT_EQ(undo_count(), 0);
  EXPECT_EQ(ce_state().band_state, -1);
  EXPECT_EQ(ce_state().band_points[0], (BandPixel{10, 80}));
}

TEST_F(ToolFields, XMovesEverySelectedPointWithOneCheckpoint) {
  ASSERT_EQ(add(1, 0, 0, {0, 0, 0, 10, 0, 0, 20, 5, 0}), 1);
  select({{0, 0}, {2, 0}});
  refresh_tool_fields();
  EXPECT_EQ(text(kFieldX), "0.000");
  EXPECT_EQ(tool_window_state().look.label_l, "S");
  type(kFieldX, "5");
  EXPECT_EQ(xy(0), (std::vector<float>{5, 0, 10, 0, 25, 5}));
  EXPECT_EQ(undo_count(), 1);
  EXPECT_EQ(text(kFieldX), "0.000");
  // Not edited since: applying again changes nothing.
  apply_tool_field(kFieldX);
  EXPECT_EQ(xy(0)[0], 5);
}

TEST_F(ToolFields, OnePointTakesTypedCoordinatesAndTinyChangesAreIgnored) {
  ASSERT_EQ(add(1, 0, 0, {0, 0, 0, 10, 0, 0}), 1);
  select({{1, 0}});
  type(kFieldY, "0.004");
  EXPECT_EQ(undo_count(), 0);
  type(kFieldY, "2*3");
  EXPECT_EQ(xy(0), (std::vector<float>{0, 0, 10, 6}));
  EXPECT_EQ(undo_count(), 1);
  EXPECT_EQ(text(kFieldY), "6.000");
  // Nothing selected: the fields are the fixed point's.
  select({});
  type(kFieldZ, "-1.5");
  EXPECT_EQ(ce_block().fixed_point[2], -1.5f);
  EXPECT_EQ(text(kFieldZ), "-1.500");
  EXPECT_FALSE(tool_window_state().look.field_enabled[kFieldA]);
}

TEST_F(ToolFields, DifferingWeightsShowAStarAndOneUpArrowSetsThemAll) {
  ASSERT_EQ(add(1, 1, 0, clamped({0, 0, 0, 10, 0, 0, 20, 5, 0, 30, 0, 0, 40, 0, 0})), 1);
  // Entries 0 (3), 3, 4, 5, 6 (3); the last two inner points weighted 2.
  set_point_weight(0, 4, 2);
  set_point_weight(0, 6, 2);
  select({{3, 0}, {4, 0}, {6, 0}});
  refresh_tool_fields();
  EXPECT_EQ(text(kFieldW), "*");
  step_tool_weight(-1);
  EXPECT_EQ(undo_count(), 1);
  for (const SelectedPoint& p : ce_state().point_selection)
    EXPECT_EQ(curve_at(0).points[static_cast<std::size_t>(p.entry)].weight, 2);
  EXPECT_EQ(text(kFieldW), "2");
}

TEST_F(ToolFields, TypedWeightsAreClampedAndOpenSplineEndsStayThree) {
  struct Case {
    const char* typed;
    int inner;
  };
  for (const Case c : {Case{"7", 3}, Case{"0", 1}, Case{"-4", 1}, Case{"2.4", 2}}) {
    ce_state().point_selection.clear();
    ce_block().curves.clear();
    ASSERT_EQ(add(1, 1, 0, clamped({0, 0, 0, 10, 0, 0, 20, 5, 0})), 1);
    select({{0, 0}, {3, 0}});
    text(kFieldW) = c.typed;
    apply_tool_field(kFieldW);
    const auto& sel = ce_state().point_selection;
    EXPECT_EQ(curve_at(0).points[static_cast<std::size_t>(sel[0].entry)].weight, 3) << c.typed;
    EXPECT_EQ(curve_at(0).points[static_cast<std::size_t>(sel[1].entry)].weight, c.inner) << c.typed;
  }
}

TEST_F(ToolFields, TheShownIncludedAngleTypedBackChangesNothing) {
  square_corner();
  EXPECT_EQ(text(kFieldA), "90.000");
  EXPECT_EQ(text(kFieldW), "1");
  EXPECT_FALSE(tool_window_state().look.field_enabled[kFieldL]);
  type(kFieldA, text(kFieldA));
  EXPECT_EQ(undo_count(), 0);
  EXPECT_EQ(xy(0), (std::vector<float>{0, 0, 10, 0, 10, 10, 0, 10}));
}

TEST_F(ToolFields, ZeroAndStraightIncludedAnglesAreRefusedWithoutAHang) {
  square_corner();
  for (const char* a : {"0", "180", "-180", "270"}) {
    type(kFieldA, a);
    EXPECT_EQ(undo_count(), 0) << a;
    EXPECT_EQ(xy(0), (std::vector<float>{0, 0, 10, 0, 10, 10, 0, 10})) << a;
  }
}

TEST_F(ToolFields, ATypedIncludedAngleMovesThePointBetweenItsNeighbours) {
  square_corner();
  type(kFieldA, "60");
  EXPECT_EQ(undo_count(), 1);
  EXPECT_NEAR(std::stof(text(kFieldA)), 60.0f, 0.01f);
  // On the bisector of its neighbours, still on the corner's side.
  const EditorPoint& p = curve_at(0).points[1];
  EXPECT_NEAR(p.x + p.y, 10.0f, 1e-3);
  EXPECT_GT(p.x, 5.0f);
}

TEST_F(ToolFields, TheFirstPointOfAClosedCurveMeasuresFromTheLastPoint) {
  ASSERT_EQ(add(1, 0, 1, {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0}), 1);
  select({{0, 0}});
  refresh_tool_fields();
  EXPECT_EQ(text(kFieldA), "90.000");
}

TEST_F(ToolFields, LengthOfAnEndPointAndAPointOnItsNeighbour) {
  ASSERT_EQ(add(1, 0, 0, {0, 0, 0, 3, 4, 0}), 1);
  select({{1, 0}});
  refresh_tool_fields();
  EXPECT_EQ(text(kFieldL), "5.000");
  type(kFieldL, "10");
  EXPECT_EQ(xy(0), (std::vector<float>{0, 0, 6, 8}));
  // A point on its neighbour has no direction: the length is refused.
  ASSERT_EQ(add(2, 0, 0, {1, 1, 0, 1, 1, 0}), 1);
  select({{1, 1}});
  type(kFieldL, "4");
  EXPECT_EQ(xy(1), (std::vector<float>{1, 1, 1, 1}));
  for (const EditorPoint& q : curve_at(1).points) EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
}

TEST_F(ToolFields, ScaleAndTurnOfSeveralPointsAboutTheFixedPoint) {
  ASSERT_EQ(add(1, 0, 0, {10, 0, 0, 0, 10, 0}), 1);
  select({{0, 0}, {1, 0}});
  type(kFieldL, "2");
  EXPECT_EQ(xy(0), (std::vector<float>{20, 0, 0, 20}));
  type(kFieldA, "90");
  const std::vector<float> got = xy(0);
  EXPECT_NEAR(got[0], 0, 1e-4);
  EXPECT_NEAR(got[1], 20, 1e-4);
  EXPECT_NEAR(got[2], -20, 1e-4);
  EXPECT_NEAR(got[3], 0, 1e-4);
  EXPECT_EQ(undo_count(), 2);
}

TEST_F(ToolFields, EnterInXGoesToYAndYKeepsTheFocus) {
  ASSERT_EQ(add(1, 0, 0, {0, 0, 0, 10, 0, 0}), 1);
  select({{1, 0}});
  text(kFieldX) = "12";
  tool_window_state().edited_field = kFieldIds[kFieldX];
  EXPECT_EQ(enter_in_tool_field(kFieldX), kFieldY);
  EXPECT_EQ(xy(0)[2], 12);
  text(kFieldY) = "3";
  tool_window_state().edited_field = kFieldIds[kFieldY];
  EXPECT_EQ(enter_in_tool_field(kFieldY), kFieldY);
  EXPECT_EQ(xy(0)[3], 3);
}

TEST_F(ToolFields, TextIdsFollowTheState) {
  ASSERT_EQ(add(1, 0, 0, {0, 0, 0, 10, 0, 0}), 1);
  refresh_tool_fields();
  EXPECT_EQ(tool_window_state().look.field_text_id[kFieldX], 5195);
  EXPECT_EQ(tool_text(5195, false), "X coordinate");
  EXPECT_EQ(tool_text(5195, true), "X coordinate of origin marker");
  EXPECT_EQ(tool_text(5209, true), "");
  select({{1, 0}});
  refresh_tool_fields();
  EXPECT_EQ(tool_window_state().look.field_text_id[kFieldA], 5203);
  EXPECT_EQ(tool_text(5020, true), "Delete");
}

}  // namespace curveedit_tool_fields_test
