#include <gtest/gtest.h>

#include <vector>

#include "core/alloc.h"
#include "core/geometry.h"
#include "core/record_types.h"
#include "core/records.h"
#include "model/model_list.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "transform/curve_records.h"

namespace transform_curve_records_test {

class CurveRecords : public ModelTreeTest {};

TEST_F(CurveRecords, NewPointChainKindsAndPoints) {
  const float pts[6] = {0, 1, 2, 3, 4, 5};
  struct Case {
    int count, form, closed;
    int32_t listtype;
  };
  const Case cases[] = {{2, 0, 1, POLYG3}, {2, 0, 0, POLYL3}, {2, 1, 0, BSP_CURV3},
                        {0, 0, 0, POLYL3}, {0, 0, 1, POLYG3}, {0, 1, 1, BSP_CURV3}};
  for (const Case& c : cases) {
    int32_t* r = new_point_chain(pts, c.count, c.form, c.closed);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(rec_listtype(r), c.listtype);
    EXPECT_EQ(rec_subtype(r), PDATA);
    EXPECT_EQ(get_point3d_count(r), c.count);
    if (c.count) {
      EXPECT_EQ(word_float(rec_data(r)[5]), 5.0f);
    }
    free_words(r);
  }
}

TEST_F(CurveRecords, FindCurvesAndPolylines) {
  const Off g = add_group("part");
  const Off set = add_child(g, NODE, CURVESET);
  add_points(set, POLYL3, 1);
  add_points(set, POLYL3, 1);
  build_list();
  // One-point polylines only: no polyline, but a curve.
  EXPECT_EQ(find_polyline_in_record(at(g)), nullptr);
  EXPECT_EQ(find_curve_in_record(at(set)), children(at(set))[0]);
  current_node = model_node_find(at(g));
  EXPECT_FALSE(current_has_polyline());
  current_node = model_node_find(at(set));
  EXPECT_TRUE(current_has_editable_curve());
  const Off two = add_points(set, POLYG3, 2);
  EXPECT_EQ(find_polyline_in_record(at(g)), at(two));
  EXPECT_EQ(find_polyline_in_record(at(set)), at(two));
  EXPECT_EQ(find_polyline_in_record(at(two)), at(two));
  EXPECT_TRUE(is_linear_polyline(at(two)));
  EXPECT_FALSE(is_nonempty_curve(at(set)));
  EXPECT_TRUE(model_has_children());
  EXPECT_FALSE(is_tmpset_or_interset3(at(set)));
  set_record_subtype(at(set), TMPSET);
  EXPECT_TRUE(is_tmpset_or_interset3(at(set)));
  current_node = nullptr;
  EXPECT_FALSE(current_has_editable_curve());
}

TEST_F(CurveRecords, ReplaceKeepsOrTurnsTheKind) {
  const Off g = add_group("part");
  const Off set = add_child(g, NODE, CURVESET);
  const Off poly = add_points(set, POLYL3, 3);
  const Off bsp = add_points(set, BSP_CURV3, 4);
  build_list();
  const float pts[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  int32_t* r = replace_curve_points(at(poly), pts, 4, 0, 1);
  ASSERT_EQ(r, at(poly));
  EXPECT_EQ(rec_listtype(r), POLYG3);
  EXPECT_EQ(get_point3d_count(r), 4);
  // The B-spline behind it moved by three words and keeps its kind.
  const Off bsp_now = bsp + 3;
  r = replace_curve_points(at(bsp_now), pts, 2, 0, 1);
  ASSERT_EQ(r, at(bsp_now));
  EXPECT_EQ(rec_listtype(r), BSP_CURV3);
  EXPECT_EQ(get_point3d_count(r), 2);
  EXPECT_EQ(replace_curve_points(nullptr, pts, 2, 0, 0), nullptr);
}

TEST_F(CurveRecords, ReplaceMovesTheListEntriesBehind) {
  const Off g = add_group("part");
  const Off set = add_child(g, NODE, CURVESET);
  const Off poly = add_points(set, POLYL3, 3);
  const Off later = add_child(g, NODE, CURVESET);
  add_points(later, POLYL3, 2);
  build_list();
  ASSERT_NE(model_node_find(at(later)), nullptr);
  const float pts[15] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1};
  // Two points more, then three fewer.
  ASSERT_NE(replace_curve_points(at(poly), pts, 5, 0, 0), nullptr);
  EXPECT_NE(model_node_find(at(later + 6)), nullptr);
  EXPECT_NE(model_node_find(at(set)), nullptr);
  ASSERT_NE(replace_curve_points(at(poly), pts, 2, 0, 0), nullptr);
  EXPECT_NE(model_node_find(at(later - 3)), nullptr);
}

TEST_F(CurveRecords, ReplaceGrowingTheBufferAnswersTheMovedRecord) {
  const Off g = add_group("part");
  const Off set = add_child(g, NODE, CURVESET);
  const Off poly = add_points(set, POLYL3, 2);
  build_list();
  const std::size_t n = model_buffer_capacity / 3 + 1000;
  std::vector<float> pts(3 * n);
  for (std::size_t i = 0; i < pts.size(); ++i) pts[i] = static_cast<float>(i % 97);
  const std::size_t before = model_buffer_capacity;
  int32_t* r = replace_curve_points(at(poly), pts.data(), static_cast<int>(n), 0, 0);
  EXPECT_GT(model_buffer_capacity, before);
  ASSERT_EQ(r, at(poly));
  EXPECT_EQ(get_point3d_count(r), static_cast<int>(n));
  EXPECT_EQ(word_float(rec_data(r)[3 * n - 1]), pts.back());
  EXPECT_EQ(rec_totlen(at(set)), rec_headlen(at(set)) + rec_totlen(r));
}

}  // namespace transform_curve_records_test
