#include <gtest/gtest.h>

#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/ops/curve_edit_ops.h"
#include "model/ops/curve_op_hooks.h"
#include "model/ops/curve_records.h"
#include "model/ops/tests/model_tree_fixture.h"

namespace model_ops_curve_edit_ops_test {

int g_pick = 0;
int pick_point(const int32_t*, int) { return g_pick; }
int g_choice = 0;
int choose(int, bool, bool, bool) { return g_choice; }

class CurveEditOps : public ModelTreeTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    curve_op_hooks() = CurveOpHooks{};
    curve_op_hooks().pick_curve_point = pick_point;
    curve_op_hooks().choose_set_type = choose;
    group = add_group("g");
    set = add_child(group, NODE, DPROJSET, "set");
  }
  void TearDown() override {
    curve_op_hooks() = CurveOpHooks{};
    ModelTreeTest::TearDown();
  }
  static std::vector<float> pts(const int32_t* rec) {
    std::vector<float> out;
    for (int i = 0; i < rec_datalen(rec); ++i) out.push_back(word_float(rec[rec_headlen(rec) + i]));
    return out;
  }
  std::vector<int32_t> model() const { return std::vector<int32_t>(model_buffer, rec_end(model_buffer)); }
  Off group = 0, set = 0;
};

// A clamped 3D B-spline: ends tripled around three inner points.
std::vector<float> clamped_bspline(int inner) {
  std::vector<float> p;
  for (int r = 0; r < 2; ++r) p.insert(p.end(), {0, 0, 1});
  for (int i = 0; i <= inner + 1; ++i) p.insert(p.end(), {float(i), float(i * i % 5), 1});
  for (int r = 0; r < 2; ++r) p.insert(p.end(), {float(inner + 1), float((inner + 1) * (inner + 1) % 5), 1});
  return p;
}

TEST_F(CurveEditOps, OpenCloseTwiceOnAClampedBsplineGivesItBack) {
  const Off c = add_list(set, BSP_CURV3, clamped_bspline(3));
  ASSERT_EQ(curve3d_end_condition(at(c)), 1);
  const std::vector<float> before = pts(at(c));
  int32_t* r = toggle_curve_closure(at(c));
  ASSERT_TRUE(r);
  EXPECT_EQ(curve3d_end_condition(r), 2);
  EXPECT_EQ(curve_is_closed(r), 1);
  r = toggle_curve_closure(r);
  ASSERT_TRUE(r);
  EXPECT_EQ(pts(r), before);
}

TEST_F(CurveEditOps, ClosingAnOpenBezierAddsAStraightSegmentFromLastToFirst) {
  const Off c = add_list(set, BEZ_CURV3, {0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0, 6, 3, 0});
  int32_t* r = toggle_curve_closure(at(c));
  ASSERT_TRUE(r);
  const std::vector<float> p = pts(r);
  ASSERT_EQ(p.size(), 27u);
  EXPECT_FLOAT_EQ(p[15], 6);
  EXPECT_FLOAT_EQ(p[18], 4);
  EXPECT_FLOAT_EQ(p[19], 2);
  EXPECT_FLOAT_EQ(p[24], 0);
  EXPECT_FLOAT_EQ(p[25], 0);
  EXPECT_EQ(curve_is_closed(r), 1);
  r = toggle_curve_closure(r);
  ASSERT_TRUE(r);
  EXPECT_EQ(curve_points(r), 5);
}

TEST_F(CurveEditOps, PlainCurvesSwapPolylineAndPolygonAndShortOnesAreRefused) {
  const Off c = add_list(set, POLYL2, {0, 0, 1, 0, 1, 1});
  ASSERT_TRUE(toggle_curve_closure(at(c)));
  EXPECT_EQ(rec_listtype(at(c)), POLYG2);
  const Off d = add_list(set, POLYL3, {0, 0, 0, 1, 0, 0});
  const std::vector<int32_t> before = model();
  EXPECT_FALSE(toggle_curve_closure(at(d)));
  EXPECT_EQ(model(), before);
}

TEST_F(CurveEditOps, SetStartPointMakesThePickedPointFirstInTheCurvesOwnLayout) {
  const Off c = add_list(set, POLYG2, {0, 0, 1, 0, 1, 1, 0, 1, 0.5f, 2});
  g_pick = 3;
  ASSERT_TRUE(set_curve_start_point(at(c)));
  EXPECT_EQ(rec_listtype(at(c)), POLYG2);
  EXPECT_EQ(pts(at(c)), (std::vector<float>{1, 1, 0, 1, 0.5f, 2, 0, 0, 1, 0}));
  const Off open = add_list(set, POLYL3, {0, 0, 0, 1, 0, 0, 1, 1, 0});
  const std::vector<int32_t> before = model();
  EXPECT_FALSE(set_curve_start_point(at(open)));
  EXPECT_EQ(model(), before);
}

TEST_F(CurveEditOps, SetStartPointOnAClosedBsplineKeepsItClosed) {
  std::vector<float> p = {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0};
  p.insert(p.end(), p.begin(), p.begin() + 9);
  const Off c = add_list(set, BSP_CURV3, p);
  g_pick = 2;
  ASSERT_TRUE(set_curve_start_point(at(c)));
  EXPECT_EQ(curve3d_end_condition(at(c)), 2);
  EXPECT_EQ(curve_points(at(c)), 7);
  EXPECT_FLOAT_EQ(pts(at(c))[0], 4);
  EXPECT_FLOAT_EQ(pts(at(c))[1], 0);
}

TEST_F(CurveEditOps, SplitInTwoAtPointFiveOfTenGivesFiveAndSixSharingIt) {
  add_points(set, POLYL3, 10);
  const Off c = off(rec_child_at(at(set), 0));
  g_pick = 1;
  const std::vector<int32_t> before = model();
  ASSERT_TRUE(split_curve_in_two(at(c)));
  EXPECT_EQ(model(), before);
  g_pick = 5;
  ASSERT_TRUE(split_curve_in_two(at(c)));
  ASSERT_EQ(count_child_records(at(set)), 2);
  const int32_t* a = rec_child_at(at(set), 0);
  const int32_t* b = rec_child_at(at(set), 1);
  EXPECT_EQ(curve_points(a), 5);
  EXPECT_EQ(curve_points(b), 6);
  EXPECT_FLOAT_EQ(pts(a)[12], 4);
  EXPECT_FLOAT_EQ(pts(b)[0], 4);
}

TEST_F(CurveEditOps, SplittingAPolygonClosesTheSecondPieceOnTheFirstPoint) {
  const Off c = add_list(set, POLYG3, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
  g_pick = 3;
  ASSERT_TRUE(split_curve_in_two(at(c)));
  const int32_t* a = rec_child_at(at(set), 0);
  const int32_t* b = rec_child_at(at(set), 1);
  EXPECT_EQ(rec_listtype(a), POLYL3);
  EXPECT_EQ(pts(a), (std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0}));
  EXPECT_EQ(pts(b), (std::vector<float>{1, 1, 0, 0, 1, 0, 0, 0, 0}));
}

TEST_F(CurveEditOps, RefineOfAClampedSevenPointBsplineGivesElevenClamped) {
  const Off c = add_list(set, BSP_CURV3, clamped_bspline(1));
  ASSERT_EQ(curve_points(at(c)), 7);
  ASSERT_TRUE(refine_curve(at(c), 1));
  EXPECT_EQ(curve_points(at(c)), 11);
  EXPECT_EQ(curve3d_end_condition(at(c)), 1);
}

TEST_F(CurveEditOps, RefineHalvesEveryBezierSegmentOfASet) {
  add_list(set, BEZ_CURV3, {0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0});
  add_list(set, POLYL3, {0, 0, 0, 1, 0, 0});
  ASSERT_TRUE(refine_curve(at(set), 0));
  EXPECT_EQ(curve_points(rec_child_at(at(set), 0)), 8);
  EXPECT_EQ(curve_points(rec_child_at(at(set), 1)), 2);
}

TEST_F(CurveEditOps, ChangeTypeToSectionSetRenamesTheChildren) {
  add_list(set, POLYL3, {0, 0, 0, 1, 0, 0});
  set_record_subtype(rec_child_at(at(set), 0), DPROJSET - 200);
  g_choice = 2;
  ASSERT_TRUE(change_curve_set_type(at(set)));
  EXPECT_EQ(rec_subtype(at(set)), SECTIONSET);
  EXPECT_EQ(get_record_word20(at(set)), 79);
  EXPECT_EQ(rec_subtype(rec_child_at(at(set), 0)), 105);
}

TEST_F(CurveEditOps, ChangeTypeRefusesWhenAllThreeKindsArePresent) {
  add_child(group, NODE, SECTIONSET, "s");
  add_child(group, NODE, SPROJSET, "p");
  g_choice = 2;
  const std::vector<int32_t> before = model();
  EXPECT_FALSE(change_curve_set_type(at(set)));
  EXPECT_EQ(model(), before);
}

TEST_F(CurveEditOps, ReverseTurnsEveryCurveOfASet) {
  add_list(set, POLYL2, {0, 0, 1, 0, 2, 5});
  add_list(set, POLYL3, {0, 0, 0, 1, 2, 3});
  ASSERT_TRUE(reverse_curve_direction(at(set)));
  EXPECT_EQ(pts(rec_child_at(at(set), 0)), (std::vector<float>{2, 5, 1, 0, 0, 0}));
  EXPECT_EQ(pts(rec_child_at(at(set), 1)), (std::vector<float>{1, 2, 3, 0, 0, 0}));
}

}  // namespace model_ops_curve_edit_ops_test
