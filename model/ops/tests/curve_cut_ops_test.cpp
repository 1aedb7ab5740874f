#include <gtest/gtest.h>

#include <vector>

#include "core/alloc.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/ops/curve_cut_ops.h"
#include "model/ops/curve_op_hooks.h"
#include "model/ops/curve_records.h"
#include "model/ops/tests/model_tree_fixture.h"

namespace model_ops_curve_cut_ops_test {

std::vector<int> g_picks;  // child indexes (from 0) picked in turn, -1 a cancel
int32_t* pick(int32_t* set, const int32_t*, int) {
  if (g_picks.empty()) return nullptr;
  const int i = g_picks.front();
  g_picks.erase(g_picks.begin());
  return i < 0 ? nullptr : rec_child_at(set, i);
}

class CurveCutOps : public ModelTreeTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    curve_op_hooks() = CurveOpHooks{};
    curve_op_hooks().pick_curve = pick;
    group = add_group("g");
    set = add_child(group, NODE, DPROJSET, "set");
  }
  void TearDown() override {
    curve_op_hooks() = CurveOpHooks{};
    g_picks.clear();
    ModelTreeTest::TearDown();
  }
  std::vector<int32_t> model() const { return std::vector<int32_t>(model_buffer, rec_end(model_buffer)); }
  Off group = 0, set = 0;
};

TEST_F(CurveCutOps, TwoCrossingLinesGiveFourPiecesInThePaletteColours) {
  add_list(set, POLYL3, {-1, 0, 0, 1, 0, 0});
  add_list(set, POLYL3, {0, -1, 0, 0, 1, 0});
  g_picks = {0, 1};
  ASSERT_TRUE(cut_two_curves(at(set), 3));
  ASSERT_EQ(count_child_records(at(set)), 4);
  const uint8_t want[4][3] = {{255, 127, 255}, {0, 255, 127}, {127, 255, 255}, {255, 255, 127}};
  for (int i = 0; i < 4; ++i) {
    uint8_t rgb[3];
    get_record_rgb_bytes(rec_child_at(at(set), i), rgb);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(rgb[k], want[i][k], 1) << i;
    EXPECT_EQ(curve_points(rec_child_at(at(set), i)), 2);
  }
}

TEST_F(CurveCutOps, ACancelledPickChangesNothing) {
  add_list(set, POLYL3, {-1, 0, 0, 1, 0, 0});
  add_list(set, POLYL3, {0, -1, 0, 0, 1, 0});
  const std::vector<int32_t> before = model();
  for (const std::vector<int>& picks : {std::vector<int>{-1}, {0, -1}, {1, 1}}) {
    g_picks = picks;
    EXPECT_FALSE(cut_two_curves(at(set), 3));
    EXPECT_EQ(model(), before);
  }
}

TEST_F(CurveCutOps, CutSetOfThreeLinesThroughOnePointGivesSixPieces) {
  add_list(set, POLYL3, {-1, 0, 0, 1, 0, 0});
  add_list(set, POLYL3, {0, -1, 0, 0, 1, 0});
  add_list(set, POLYL3, {-1, -1, 0, 1, 1, 0});
  ASSERT_TRUE(cut_set_of_curves(at(set), 3));
  EXPECT_EQ(count_child_records(at(set)), 6);
}

TEST_F(CurveCutOps, ASetAtZFiveKeepsZFive) {
  add_list(set, POLYL3, {-1, 0, 5, 1, 0, 5});
  add_list(set, POLYL3, {0, -1, 5, 0, 1, 5});
  ASSERT_TRUE(cut_set_of_curves(at(set), 3));
  ASSERT_EQ(count_child_records(at(set)), 4);
  for (const int32_t* c : rec_children(at(set)))
    for (int k = 2; k < rec_datalen(c); k += 3) EXPECT_FLOAT_EQ(word_float(c[rec_headlen(c) + k]), 5);
}

TEST_F(CurveCutOps, CuttingAcrossTheXAxisKeepsTheX) {
  add_list(set, POLYL3, {2, -1, 0, 2, 1, 0});
  add_list(set, POLYL3, {2, 0, -1, 2, 0, 1});
  ASSERT_TRUE(cut_set_of_curves(at(set), 1));
  ASSERT_EQ(count_child_records(at(set)), 4);
  for (const int32_t* c : rec_children(at(set)))
    for (int k = 0; k < rec_datalen(c); k += 3) EXPECT_FLOAT_EQ(word_float(c[rec_headlen(c) + k]), 2);
}

TEST_F(CurveCutOps, ProjectionOnXMovesEveryPointToItsCurvesFirstX) {
  set_record_word20(at(set), 78);
  add_list(set, POLYL3, {1, 0, 0, 2, 1, 0, 3, 2, 1});
  add_list(set, POLYL3, {7, 0, 0, 8, 1, 0});
  project_curves_to_axis_plane(at(group), 1);
  const int32_t* a = rec_child_at(at(set), 0);
  const int32_t* b = rec_child_at(at(set), 1);
  for (int k = 0; k < 9; k += 3) EXPECT_FLOAT_EQ(word_float(a[rec_headlen(a) + k]), 1);
  for (int k = 0; k < 6; k += 3) EXPECT_FLOAT_EQ(word_float(b[rec_headlen(b) + k]), 7);
  EXPECT_EQ(a[11], 1);
}

TEST_F(CurveCutOps, ASetWithoutCrossingsCutByOneKeepsItsCurvesTheCutterFirst) {
  add_list(set, POLYL3, {0, 0, 0, 1, 0, 0});
  add_list(set, POLYL3, {0, 1, 0, 1, 1, 0});
  add_list(set, POLYL3, {0, 2, 0, 1, 2, 0});
  g_picks = {2};
  ASSERT_TRUE(cut_curves_by_one(at(set), 3));
  ASSERT_EQ(count_child_records(at(set)), 3);
  EXPECT_FLOAT_EQ(word_float(rec_child_at(at(set), 0)[rec_headlen(rec_child_at(at(set), 0)) + 1]), 2);
  EXPECT_FLOAT_EQ(word_float(rec_child_at(at(set), 1)[rec_headlen(rec_child_at(at(set), 1)) + 1]), 0);
}

TEST_F(CurveCutOps, APolylineInABsplineSetIsCarriedOver) {
  add_list(set, BSP_CURV3, {-2, 0, 0, -2, 0, 0, -2, 0, 0, -1, 0, 0, 1, 0, 0, 2, 0, 0, 2, 0, 0, 2, 0, 0});
  add_list(set, BSP_CURV3, {0, -2, 0, 0, -2, 0, 0, -2, 0, 0, -1, 0, 0, 1, 0, 0, 2, 0, 0, 2, 0, 0, 2, 0});
  add_list(set, POLYL3, {5, 5, 0, 6, 6, 0});
  g_picks = {0};
  ASSERT_TRUE(cut_curves_by_one(at(set), 3));
  bool carried = false;
  for (const int32_t* c : rec_children(at(set))) carried = carried || rec_listtype(c) == POLYL3;
  EXPECT_TRUE(carried);
  EXPECT_EQ(count_child_records(at(set)), 3);
  EXPECT_EQ(flattest_axis(at(set)), 3);
}

}  // namespace model_ops_curve_cut_ops_test
