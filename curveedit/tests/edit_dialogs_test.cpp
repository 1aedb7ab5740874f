#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "curveedit/curve_core.h"
#include "curveedit/drawing.h"
#include "curveedit/edit_dialogs.h"
#include "curveedit/operations.h"
#include "curveedit/tests/ce_fixture.h"

namespace curveedit_edit_dialogs_test {

class EditDialogs : public CurveEditorTest {
 protected:
  void SetUp() override {
    CurveEditorTest::SetUp();
    open_top_view();
    fillet_values() = FilletValues{};
  }
  void TearDown() override {
    set_ce_help_opener(nullptr);
    set_ce_dialog_runner(nullptr);
    CurveEditorTest::TearDown();
  }
  static EditorPoint at(int curve, int entry) { return curve_at(curve).points[static_cast<std::size_t>(entry)]; }
};

TEST_F(EditDialogs, NumbersShowFourDecimalsAndTypedExpressions) {
  EXPECT_EQ(ce_fixed_text(2.01f), "2.0100");
  EXPECT_EQ(ce_fixed_text(-0.0f), "0.0000");
  EXPECT_EQ(ce_fixed_text(-1.5f, 1), "-1.5");
  EXPECT_FLOAT_EQ(ce_evaluated("2*3"), 6.0f);
  EXPECT_FLOAT_EQ(ce_evaluated("two", 4.0f), 4.0f);
}

TEST_F(EditDialogs, HelpFindsTheFirstPageOfAnIdAndTheTextOfOthers) {
  static std::vector<std::string> opened;
  opened.clear();
  set_ce_help_opener([](const char* page) { opened.emplace_back(page); });
  curveedit_show_help(5088);
  curveedit_show_help(-999);
  curveedit_show_help(5182);
  curveedit_show_help(5000);
  EXPECT_EQ(opened, (std::vector<std::string>{"Curve_Edit_Transform_2D.htm", "Curve_edit.htm", "Curve_Edit_Offset.htm"}));
  EXPECT_TRUE(boxes_.boxes.empty());
  curveedit_show_help(5214);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, "Open help");
  EXPECT_EQ(curveedit_help_page(5091), std::string("Curve_Edit_Transform_3D.htm"));
  EXPECT_EQ(curveedit_help_page(5000), nullptr);
}

TEST_F(EditDialogs, DialogCommandsRunTheirRunnerAndAreUnavailableWithout) {
  ASSERT_EQ(add(1, 0, 0, {0, 0, 0, 10, 0, 0}), 1);
  EXPECT_EQ(curveedit_operation(5100, 0, 0), 0);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, "General Settings is not available.");
  static std::vector<int> ran;
  ran.clear();
  set_ce_dialog_runner([](int command, int, int) {
    ran.push_back(command);
    return 1;
  });
  for (int id : {5100, 5107, 5108, 5112, 5113, 5144, 5164, 5189, 5191}) EXPECT_EQ(curveedit_operation(id, 0, 0), 1);
  EXPECT_EQ(ran, (std::vector<int>{5100, 5107, 5108, 5112, 5113, 5144, 5164, 5189, 5191}));
  EXPECT_EQ(boxes_.boxes.size(), 1u);
}

TEST_F(EditDialogs, FixedPointFieldsMoveItAndCancelPutsItBack) {
  ce_block().fixed_point = {1, 2, 3};
  FixedPointEdit d;
  EXPECT_EQ(d.text(1), "2.0000");
  d.set(0, "4/8");
  d.set(2, "nothing");
  EXPECT_EQ(d.text(0), "0.5000");
  EXPECT_EQ(d.text(2), "3.0000");
  d.cancel();
  EXPECT_EQ(ce_block().fixed_point, (std::array<float, 3>{1, 2, 3}));
}

TEST_F(EditDialogs, PointValuesMeasureFromTheFixedPoint) {
  ASSERT_EQ(add(1, 0, 0, {4, 4, 4, 9, 9, 9}), 1);
  select({{0, 0}});
  ce_block().fixed_point = {1, 2, 3};
  ce_block().OrigVis = 1;
  {
    PointValuesEdit d;
    EXPECT_EQ(highlight_curve, 0);
    EXPECT_EQ(d.title(), "Editing point 1 of 1 selected");
    EXPECT_EQ(d.point_text(), "Point 1 of curve 1");
    EXPECT_FALSE(d.stepping_enabled());
    EXPECT_FALSE(d.weight_enabled()) << "a polygon";
    EXPECT_TRUE(d.measure_shown());
    d.set_measure_from_fixed(true);
    EXPECT_EQ(d.text(0), "3.0000");
    EXPECT_EQ(d.text(1), "2.0000");
    EXPECT_EQ(d.text(2), "1.0000");
    d.set(0, "0");
    EXPECT_FLOAT_EQ(at(0, 0).x, 1.0f);
    EXPECT_FLOAT_EQ(at(0, 0).y, 4.0f);
  }
  EXPECT_EQ(highlight_curve, -1) << "the highlight goes with the dialog";
}

TEST_F(EditDialogs, PointValuesWalkAllEditablePointsWithoutASelection) {
  ASSERT_EQ(add(1, 0, 0, {0, 0, 0, 1, 0, 0}), 1);
  ASSERT_EQ(add(2, 0, 0, {5, 5, 0}, 2), 1);  // not editable
  ASSERT_EQ(add(3, 1, 1, {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0}), 1);
  PointValuesEdit d;
  EXPECT_EQ(d.title(), "Editing all points");
  EXPECT_EQ(d.point_text(), "Editing point 1 of curve 1");
  d.next();
  EXPECT_EQ(highlight_point, 1);
  d.next();
  EXPECT_EQ(highlight_curve, 2);
  EXPECT_EQ(highlight_point, 0);
  EXPECT_TRUE(d.weight_enabled()) << "a closed spline";
  d.previous();
  EXPECT_EQ(highlight_curve, 0);
  EXPECT_EQ(highlight_point, 1);
  d.previous();
  d.previous();
  EXPECT_EQ(highlight_curve, 2);
  EXPECT_EQ(highlight_point, curve_at(2).count() - 4) << "the last point of a closed spline";
  d.step_weight(1);
  EXPECT_EQ(d.weight(), 2);
  d.step_weight(1);
  d.step_weight(1);
  EXPECT_EQ(d.weight(), 3);
  EXPECT_FALSE(d.set_weight(4));
}

TEST_F(EditDialogs, FilletBetweenTwoPointsKeepsTheLeastRadius) {
  ASSERT_EQ(add(1, 1, 0, clamped({0, 0, 0, 10, 0, 0, 14, 0, 0, 30, 0, 0})), 1);
  select({{3, 0}, {4, 0}});
  fillet_values().radius_text = "1";
  FilletEdit d(1);
  EXPECT_EQ(fillet_values().radius_text, "2.0100");
  d.set_radius("1.5");
  EXPECT_EQ(fillet_values().radius_text, "2.0100");
  d.set_radius("3");
  d.step_radius(true);
  EXPECT_EQ(fillet_values().radius_text, "4.0000");
  d.step_radius(false);
  d.step_radius(false);
  EXPECT_EQ(fillet_values().radius_text, "2.0100");
  for (int k = 0; k < 100; ++k) d.step_count(true);
  EXPECT_EQ(fillet_values().point_count, 99);
  for (int k = 0; k < 100; ++k) d.step_count(false);
  EXPECT_EQ(fillet_values().point_count, 5);
}

TEST_F(EditDialogs, FilletAppliedTwiceIsTheSecondOnceAndCancelTakesItBack) {
  const std::vector<float> corner = clamped({0, 0, 0, 10, 0, 0, 10, 10, 0, 20, 10, 0});
  ASSERT_EQ(add(1, 1, 0, corner), 1);
  select({{3, 0}});
  curveedit_push_undo();
  const std::vector<float> before = xy(0);
  std::vector<float> once;
  {
    FilletEdit d(0);
    fillet_values().radius_text = "3";
    d.apply();
    once = xy(0);
    d.cancel();
    EXPECT_EQ(xy(0), before);
    EXPECT_EQ(ce_state().point_selection, (std::vector<SelectedPoint>{{3, 0}}));
  }
  {
    FilletEdit d(0);
    fillet_values().radius_text = "1";
    d.apply();
    EXPECT_NE(xy(0), before);
    fillet_values().radius_text = "3";
    d.apply();
    EXPECT_EQ(xy(0), once);
    d.ok("3");
    EXPECT_EQ(xy(0), once);
    EXPECT_TRUE(ce_state().point_selection.empty());
  }
}

TEST_F(EditDialogs, OffsetOfANegativeDistanceIsTheSourceAndCancelLeavesNoPreview) {
  ASSERT_EQ(add(1, 0, 0, {0, 0, 0, 10, 0, 0, 10, 10, 0}), 1);
  {
    OffsetEdit d(0);
    ASSERT_EQ(curve_count(), 2);
    EXPECT_EQ(d.target(), 1);
    EXPECT_FLOAT_EQ(curve_at(1).red, 0.5f);
    EXPECT_NE(xy(1), xy(0)) << "the preview at 5";
    d.preview("-3");
    EXPECT_EQ(d.distance_text(), "0.0000");
    EXPECT_EQ(xy(1), xy(0));
    d.step("0", false);
    EXPECT_EQ(d.distance_text(), "0.0000");
    d.step("2", true);
    EXPECT_EQ(d.distance_text(), "3.0000");
    d.cancel();
    EXPECT_EQ(curve_count(), 1);
  }
  {
    OffsetEdit d(0);
    d.ok("2*1", false, false);
    EXPECT_EQ(curve_count(), 2);
    EXPECT_EQ(d.distance_text(), "2.0000");
    EXPECT_EQ(ce_block().edit_state, 0);
  }
}

TEST_F(EditDialogs, OffsetIntoAGivenTargetEmptiesItOnCancel) {
  ASSERT_EQ(add(1, 0, 1, {0, 0, 0, 10, 0, 0, 10, 10, 0}), 1);
  ASSERT_EQ(add(2, 0, 0, {}), 1);
  OffsetEdit d(0, 0, 1);
  EXPECT_FALSE(d.open_source());
  EXPECT_EQ(curve_at(1).count(), 3);
  d.cancel();
  EXPECT_EQ(curve_count(), 2);
  EXPECT_EQ(curve_at(1).count(), 0);
}

TEST_F(EditDialogs, TransformAppliedTwiceDoublesAMoveAndSquaresAScale) {
  ASSERT_EQ(add(1, 0, 0, {1, 0, 0, 0, 2, 0}), 1);
  select({{0, 0}, {1, 0}});
  ce_block().fixed_point = {0, 0, 0};
  TransformEdit d;
  TransformValues move;
  move.move = {1, 2, 3};
  d.apply_model(move);
  d.apply_model(move);
  EXPECT_FLOAT_EQ(at(0, 0).x, 3.0f);
  EXPECT_FLOAT_EQ(at(0, 0).y, 4.0f);
  EXPECT_FLOAT_EQ(at(0, 0).z, 6.0f);
  d.cancel();
  TransformValues scale;
  scale.scale = {3, 3, 3};
  d.apply_model(scale);
  d.apply_model(scale);
  EXPECT_FLOAT_EQ(at(0, 1).y, 18.0f);
  // A centre field moves the fixed point at once; cancel restores both.
  d.set_centre(0, "2*3");
  EXPECT_EQ(d.centre_text(0), "6.0000");
  EXPECT_FLOAT_EQ(ce_block().fixed_point[0], 6.0f);
  d.cancel();
  EXPECT_EQ(xy(0), (std::vector<float>{1, 0, 0, 2}));
  EXPECT_FLOAT_EQ(ce_block().fixed_point[0], 0.0f);
}

TEST_F(EditDialogs, TransformTurnsAboutZFromXTowardMinusYAndMirrorsThroughTheCentre) {
  ASSERT_EQ(add(1, 0, 0, {1, 0, 0, 3, 1, 0}), 1);
  select({{0, 0}});
  TransformEdit d;
  TransformValues turn;
  turn.rotate = {0, 0, 90};
  d.apply_model(turn);
  EXPECT_NEAR(at(0, 0).x, 0.0f, 1e-5);
  EXPECT_NEAR(at(0, 0).y, -1.0f, 1e-5);
  d.cancel();
  select({{1, 0}});
  ce_block().fixed_point = {2, 0, 0};
  TransformEdit m;
  TransformValues mirror;
  mirror.mirror = {true, false, false};
  m.apply_model(mirror);
  EXPECT_NEAR(at(0, 1).x, 1.0f, 1e-5);
  EXPECT_NEAR(at(0, 1).y, 1.0f, 1e-5);
}

TEST_F(EditDialogs, ScreenTransformMovesAlongTheScreenAndTurnsCounterClockwise) {
  ASSERT_EQ(add(1, 0, 0, {1, 0, 0}), 1);
  select({{0, 0}});
  TransformEdit d;
  TransformValues move;
  move.move = {2, 3, 0};
  d.apply_screen(move);
  // The top view: screen right is +x, screen up +y.
  EXPECT_NEAR(at(0, 0).x, 3.0f, 1e-4);
  EXPECT_NEAR(at(0, 0).y, 3.0f, 1e-4);
  d.cancel();
  TransformValues turn;
  turn.rotate = {0, 0, 90};
  d.apply_screen(turn);
  EXPECT_NEAR(at(0, 0).x, 0.0f, 1e-4);
  EXPECT_NEAR(at(0, 0).y, 1.0f, 1e-4);
  d.cancel();
  TransformValues scale;
  scale.scale = {2, 5, 1};
  d.apply_screen(scale);
  EXPECT_NEAR(at(0, 0).x, 2.0f, 1e-4);
}

TEST_F(EditDialogs, RepeatLengthsAreCheckedAgainstTheSteps) {
  ASSERT_EQ(add(1, 0, 1, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 3, 1, 0, 2, 1, 0, 1, 1, 0, 0, 1, 0}), 1);
  ASSERT_EQ(add(2, 0, 0, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0, 5, 0, 0, 6, 0, 0}), 1);
  EXPECT_EQ(curve_step_count(0), 8);
  EXPECT_EQ(curve_step_count(1), 6);
  EXPECT_FALSE(repeat_suitable(3, 8, false));
  EXPECT_EQ(suggested_repeat(3, 8), 2);
  EXPECT_FALSE(repeat_suitable(4, 6, true));
  EXPECT_EQ(suggested_repeat(4, 6), 3);
  EXPECT_TRUE(repeat_suitable(4, 8, true));
  EXPECT_EQ(stepped_repeat(2, 1, 8), 4);
  EXPECT_EQ(stepped_repeat(4, 1, 8), 4) << "not above half";
  EXPECT_EQ(stepped_repeat(4, -1, 8), 2);
  EXPECT_EQ(stepped_repeat(1, -1, 8), 1);
}

TEST_F(EditDialogs, CurveSettingsShowAndStoreTheCurve) {
  ASSERT_EQ(add(1, 0, 0, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0}, 6 | 1), 1);
  CurveSettingsValues v = load_curve_settings(0);
  EXPECT_EQ(v.info, "This is an open polygon with 5 points");
  EXPECT_FALSE(v.editable_enabled);
  EXPECT_TRUE(v.editable);
  v.lockable = false;
  v.red = 1.0f;
  store_curve_settings(0, v);
  EXPECT_EQ(curve_at(0).flags, 4u | 1u);
  EXPECT_FLOAT_EQ(curve_at(0).red, 1.0f);
}

TEST_F(EditDialogs, CurveSettingsStoreARepeatOfTheFirstPoints) {
  ASSERT_EQ(add(1, 0, 1, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 3, 1, 0, 2, 1, 0, 1, 1, 0, 0, 1, 0}), 1);
  CurveSettingsValues v = load_curve_settings(0);
  EXPECT_EQ(v.points_per_repeat, 1);
  EXPECT_FALSE(v.repeat);
  v.repeat = true;
  v.points_per_repeat = 2;
  store_curve_settings(0, v);
  EXPECT_EQ(curve_at(0).repeat, 1);
  EXPECT_EQ(curve_at(0).repeat_length, 2);
  EXPECT_EQ(curve_at(0).count(), 8);
  const CurveSettingsValues back = load_curve_settings(0);
  EXPECT_TRUE(back.repeat);
  EXPECT_EQ(back.points_per_repeat, 2);
}

TEST_F(EditDialogs, GridSpacingShowsDecimalsBelowOneAndStepsByOneTwoFive) {
  EXPECT_EQ(grid_spacing_text(0.125f), "0.1");
  EXPECT_EQ(grid_spacing_text(2.7f), "3");
  EXPECT_EQ(grid_spacing_text(10.0f), "10");
  EXPECT_EQ(grid_spacing_text(0.05f), "0.05");
  const struct {
    const char* from;
    bool up;
    const char* to;
  } steps[] = {{"0.3", true, "0.5"}, {"0.3", false, "0.2"}, {"10", true, "20"},  {"20", true, "50"},
               {"50", true, "100"},  {"10", false, "5"},    {"5", false, "2"},  {"1", false, "0.5"},
               {"0.25", true, "0.5"}, {"0.25", false, "0.2"}, {"0.1", true, "0.2"}};
  for (const auto& s : steps) EXPECT_EQ(stepped_grid_spacing(s.from, s.up), s.to) << s.from << " " << s.up;
}

TEST_F(EditDialogs, GeneralSettingsRefuseASpacingNotAboveZero) {
  const GeneralSettingsValues before = load_general_settings();
  EXPECT_EQ(before.spacing, "10");
  GeneralSettingsValues v = before;
  for (bool& b : v.boxes) b = !b;
  for (const char* bad : {"0", "-2"}) {
    v.spacing = bad;
    EXPECT_FALSE(store_general_settings(v));
  }
  EXPECT_EQ(boxes_.boxes.size(), 2u);
  EXPECT_EQ(load_general_settings().boxes, before.boxes) << "nothing stored";
  v.spacing = "not a number";
  EXPECT_TRUE(store_general_settings(v));
  EXPECT_FLOAT_EQ(ce_block().grid_step, 10.0f);
  v.spacing = "0.5*4";
  EXPECT_TRUE(store_general_settings(v));
  EXPECT_FLOAT_EQ(ce_block().grid_step, 2.0f);
  EXPECT_EQ(load_general_settings().boxes, v.boxes);
  EXPECT_EQ(ce_block().LockCurve, v.boxes[15] ? 1 : 0);
  EXPECT_TRUE(grid_controls_enabled()) << "a view along an axis";
}

}  // namespace curveedit_edit_dialogs_test
