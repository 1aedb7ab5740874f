#include "curves/contours.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/grid.h"
#include "core/header_fields.h"
#include "curves/tests/bezier_grid_fixture.h"
#include "curves/tests/curve_test_util.h"

namespace curves_contours_test {

Words square(float x0, float y0, float x1, float y1) { return loop2d({x0, y0, x1, y0, x1, y1, x0, y1}); }

// Twice the signed area of a 2D loop record: positive counter-clockwise.
double area(const int32_t* c) {
  const int n = rec_datalen(c) / 2;
  const int32_t* d = c + rec_headlen(c);
  double s = 0;
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    s += double(word_float(d[2 * i])) * word_float(d[2 * j + 1]) - double(word_float(d[2 * j])) * word_float(d[2 * i + 1]);
  }
  return s;
}

Words set_of(const std::vector<Words>& kids) { return node_list(INTERSET2, 12, kids); }

class Contours : public ::testing::Test {
 protected:
  void SetUp() override { outer_loop_count = 0; }
};

TEST_F(Contours, AHoleIsReversedAndTheSquareComesFirst) {
  // The hole first, both counter-clockwise.
  Words s = set_of({square(2, 2, 4, 4), square(0, 0, 10, 10)});
  orient_contours(s.data());
  const auto k = child_copies(s);
  ASSERT_EQ(k.size(), 2u);
  EXPECT_GT(area(k[0].data()), 0);
  EXPECT_EQ(get_subrecord_word7(k[0].data()), 1);
  EXPECT_FLOAT_EQ(word_float(k[0][12 + 2]), 10);  // the big square
  EXPECT_LT(area(k[1].data()), 0);
  EXPECT_EQ(get_subrecord_word7(k[1].data()), -1);
  EXPECT_EQ(outer_loop_count, 0);
}

TEST_F(Contours, AnIslandInAHoleIsOuterAndTwoSquaresCountTwo) {
  Words s = set_of({square(0, 0, 10, 10), square(2, 2, 8, 8), square(4, 4, 6, 6)});
  orient_contours(s.data());
  // The island, found after the hole, moves to the front.
  const auto k = child_copies(s);
  EXPECT_FLOAT_EQ(word_float(k[0][12]), 4);
  EXPECT_EQ(get_subrecord_word7(k[0].data()), 1);
  EXPECT_GT(area(k[0].data()), 0);
  EXPECT_EQ(get_subrecord_word7(k[1].data()), 1);
  EXPECT_EQ(get_subrecord_word7(k[2].data()), -1);
  EXPECT_EQ(outer_loop_count, 2);

  outer_loop_count = 0;
  Words two = set_of({square(0, 0, 1, 1), square(3, 0, 4, 1)});
  orient_contours(two.data());
  EXPECT_EQ(outer_loop_count, 2);
  outer_loop_count = 0;
  Words one = set_of({square(0, 0, 1, 1)});
  orient_contours(one.data());
  EXPECT_EQ(outer_loop_count, 0);
}

TEST_F(Contours, AClosedChildOfTwoPointsBecomesOpen) {
  Words s = set_of({loop2d({0, 0, 1, 1}), square(0, 0, 1, 1)});
  orient_contours(s.data());
  const auto k = child_copies(s);
  EXPECT_EQ(rec_listtype(k[0].data()), POLYL2);
  EXPECT_EQ(get_subrecord_word7(k[0].data()), 0);
}

TEST_F(Contours, CroppingFiveByFivePatchesKeepsTheColumnsTheBoxTouches) {
  const Words s = bumpy_grid(20, 20);
  Words trim = loop2d({2.5f, 0.5f, 3.2f, 0.5f, 3.2f, 4.6f, 2.5f, 4.6f});
  Words out;
  ASSERT_EQ(crop_surface_to_trim_box(s.data(), &out, trim.data()), 1);
  EXPECT_EQ(grid_row_count(out.data()), 20);
  EXPECT_EQ(grid_row_length(out.data()), 8);
  EXPECT_EQ(grid_point(out, 1, 1), grid_point(s, 1, 9));
  EXPECT_FLOAT_EQ(word_float(trim[12]), 0.5f);
  // A box over every patch changes nothing.
  Words all = loop2d({0.5f, 0.5f, 4.6f, 0.5f, 4.6f, 4.6f, 0.5f, 4.6f});
  EXPECT_EQ(crop_surface_to_trim_box(s.data(), &out, all.data()), 0);
}

TEST(Resampling, ThePointsFallAtEqualLengths) {
  struct Case {
    std::vector<float> xy;
    int32_t listtype;
    int count;
    std::vector<float> want;
  };
  const Case cases[] = {
      {{0, 0, 1, 0, 10, 0}, POLYL2, 3, {0, 0, 6.142857f, 0, 10, 0}},
      {{0, 0, 1, 0, 2, 0}, POLYL2, 3, {0, 0, 1.25f, 0, 2, 0}},
      {{0, 0, 1, 0, 1, 1, 0, 1}, POLYG2, 4, {0, 0, 1, 0.25f, 0.75f, 1, 0, 0.75f}},
  };
  for (const Case& c : cases) {
    const Words src = curve_record(c.listtype, c.xy);
    Words dst;
    ASSERT_EQ(resample_polyline_to_count(src.data(), c.count, &dst), 1);
    const std::vector<float> got = coords_of(dst, 2);
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 1e-4) << i;
  }
}

TEST(Resampling, TooFewPointsAreRefused) {
  const Words src = curve_record(POLYL2, {0, 0, 1, 0});
  Words dst{7};
  EXPECT_EQ(resample_polyline_to_count(src.data(), 3, &dst), 0);
  EXPECT_EQ(dst, Words{7});
}

}  // namespace curves_contours_test
