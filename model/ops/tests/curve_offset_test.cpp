#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/alloc.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/ops/curve_offset.h"
#include "model/ops/curve_records.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "surfaces/bspline_interpolation.h"
#include "surfaces/bspline_to_bezier.h"

namespace model_ops_curve_offset_test {

class CurveOffset : public ModelTreeTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    group = add_group("g");
    set = add_child(group, NODE, DPROJSET, "set");
  }
  Off group = 0, set = 0;
};

TEST_F(CurveOffset, AClosedBsplineCircleOfRadiusFiftyOffsetByTenHasRadiusSixty) {
  std::vector<float> p;
  for (int i = 0; i < 16; ++i) {
    const double a = 2 * M_PI * i / 16;
    p.insert(p.end(), {50 * static_cast<float>(std::cos(a)), 50 * static_cast<float>(std::sin(a)), 3});
  }
  const Off chain = add_list(set, POLYG3, p);
  std::vector<int32_t> spline(static_cast<std::size_t>(rec_headlen(at(chain)) + 3 * 30), 0);
  ASSERT_TRUE(interpolate_bspline_curve_3d(at(chain), spline.data(), 2));
  spline.resize(static_cast<std::size_t>(rec_totlen(spline.data())));
  ASSERT_TRUE(replace_record(at(chain), model_buffer, spline.data()));
  int32_t* r = offset_curve_record(at(chain), 10, 0);
  ASSERT_TRUE(r);
  ASSERT_EQ(count_child_records(at(set)), 2);
  EXPECT_EQ(rec_listtype(r), BSP_CURV3);
  std::vector<int32_t> bez(static_cast<std::size_t>(rec_totlen(r)) * 5, 0);
  ASSERT_TRUE(bspline_curve_to_bezier_3d(r, bez.data()));
  for (int k = 0; k < rec_datalen(bez.data()) / 3; k += 4) {
    const int32_t* q = bez.data() + rec_headlen(bez.data()) + 3 * k;
    EXPECT_NEAR(std::hypot(word_float(q[0]), word_float(q[1])), 60, 0.5) << k;
    EXPECT_FLOAT_EQ(word_float(q[2]), 3);
  }
}

TEST_F(CurveOffset, AnOpenBezierOfThreeSegmentsHasFourOffsetPoints) {
  std::vector<float> p;
  for (int s = 0; s < 3; ++s)
    for (int j = 0; j < 4; ++j) p.insert(p.end(), {float(3 * s + j), s % 2 ? 1.0f : 0.0f, 0});
  const Off c = add_list(set, BEZ_CURV3, p);
  const float normal[3] = {0, 0, 1};
  EXPECT_EQ(offset_curve_points(at(c), false, 1, normal).size(), 12u);
  int32_t* r = offset_curve_record(at(c), 1, 0);
  ASSERT_TRUE(r);
  EXPECT_EQ(rec_listtype(r), BEZ_CURV3);
  EXPECT_EQ(curve_points(r), 12);
}

TEST_F(CurveOffset, RefineDoublesTheInputFirst) {
  std::vector<float> p = {0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 20, 5, 0, 30, 0, 0, 30, 0, 0, 30, 0, 0};
  const Off c = add_list(set, BSP_CURV3, p);
  ASSERT_TRUE(offset_curve_record(at(c), 2, 1));
  EXPECT_EQ(curve_points(rec_child_at(at(set), 0)), 13);
}

TEST_F(CurveOffset, APlainCurveHasNoOffset) {
  const Off c = add_list(set, POLYL3, {0, 0, 0, 1, 0, 0, 2, 1, 0});
  EXPECT_FALSE(offset_curve_record(at(c), 1, 0));
  EXPECT_EQ(count_child_records(at(set)), 1);
}

}  // namespace model_ops_curve_offset_test
