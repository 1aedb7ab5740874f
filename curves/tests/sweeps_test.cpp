#include "curves/sweeps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/header_fields.h"
#include "core/point_chain.h"
#include "curves/tests/curve_test_util.h"
#include "curves/tests/sweep_fixture.h"

namespace curves_sweeps_test {

using sweep_fixture::child_count;
using sweep_fixture::circle_section;
using sweep_fixture::grid_point;
using sweep_fixture::section;
using sweep_fixture::section_set;
using sweep_fixture::square_section;
using sweep_fixture::straight;
using OneRail = sweep_fixture::Sweeps;
using TwoRails = sweep_fixture::Sweeps;

Words straight_path(float length) {
  std::vector<float> xs;
  straight<3>(xs, {0, 0, 0}, {length, 0, 0});
  return curve_record(BEZ_CURV3, xs);
}

// Point k of placed row j (1-based) of a surface built through the rows: the
// joint j of surface row k.
std::array<float, 3> placed(const Words& surface, int j, int k) {
  return grid_point(surface, k, j == 1 ? 1 : 4 * j - 4);
}

TEST_F(OneRail, StraightPathTwistAndResult) {
  const Words path = straight_path(3);
  const Words sq = square_section();
  for (float twist : {0.0f, 0.5f}) {
    Words set = section_set({sq});
    const int32_t* first = set.data() + 99;
    Words out;
    EXPECT_EQ(sweep_section_one_rail(path.data(), set.data(), first, out, nullptr, twist, 0, 0),
              twist == 0 ? 1 : 9999);
    const int m = chain_point_count(sq.data(), 2);
    ASSERT_EQ(child_count(out), m);
    EXPECT_EQ(chain_point_count(child_records(out.data()).front(), 3), 4);  // two rows
    const float c = std::cos(twist), s = std::sin(twist);
    for (int k = 1; k <= m; ++k) {
      const std::array<float, 3> q = point_of(sq, k, 2);
      const std::array<float, 3> a = placed(out, 1, k), b = placed(out, 2, k);
      // Across the path: x along the normal (0, 1, 0), y along (0, 0, 1).
      EXPECT_NEAR(a[0], 0, 1e-6);
      EXPECT_NEAR(a[1], q[0], 1e-5);
      EXPECT_NEAR(a[2], q[1], 1e-5);
      EXPECT_NEAR(b[0], 3, 1e-6);
      EXPECT_NEAR(b[1], c * q[0] - s * q[1], 1e-5) << k;
      EXPECT_NEAR(b[2], s * q[0] + c * q[1], 1e-5) << k;
    }
  }
  EXPECT_EQ(boxes, 0);
}

TEST_F(OneRail, SharpSegmentIsSplitUnlessModeTwo) {
  // One segment whose end leg turns by 2 radians from its first.
  const float ex = 2 + std::cos(2.0f), ey = std::sin(2.0f);
  const Words path = curve_record(BEZ_CURV3, {0, 0, 0, 1, 0, 0, 2, 0, 0, ex, ey, 0});
  const Words caller = path;
  for (int mode : {0, 2}) {
    Words set = section_set({square_section()});
    Words collect = node_list(CURVESET, 99, {});
    Words out;
    EXPECT_EQ(sweep_section_one_rail(path.data(), set.data(), set.data() + 99, out, &collect, 0,
                                     0, mode),
              1);
    EXPECT_EQ(child_count(collect), mode == 2 ? 2 : 3) << mode;
    EXPECT_TRUE(out.empty());  // collected only
  }
  EXPECT_EQ(path, caller);
  Words p = path;
  EXPECT_EQ(subdivide_sharp_segments(p), 8);
  // The split point is the segment's midpoint.
  EXPECT_NEAR(point_of(p, 4, 3)[0], 0.125f * 0 + 0.375f * 1 + 0.375f * 2 + 0.125f * ex, 1e-5);
}

TEST_F(OneRail, ClosedPathHasNoSeparateEndRow) {
  std::vector<float> xs;
  straight<3>(xs, {0, 0, 0}, {10, 0, 0});
  straight<3>(xs, {10, 0, 0}, {10, 10, 0});
  straight<3>(xs, {10, 10, 0}, {0, 10, 0});
  straight<3>(xs, {0, 10, 0}, {0, 0, 0});
  Words closed = curve_record(BEZ_CURV3, xs);
  xs.resize(xs.size() - 12);
  Words open = curve_record(BEZ_CURV3, xs);
  for (const Words* path : {&closed, &open}) {
    Words set = section_set({square_section()});
    Words collect = node_list(CURVESET, 99, {});
    Words out;
    sweep_section_one_rail(path->data(), set.data(), set.data() + 99, out, &collect, 0, 0, 0);
    EXPECT_EQ(child_count(collect), 4);  // closed: 4 joints; open: 3 joints and the end
    sweep_section_one_rail(path->data(), set.data(), set.data() + 99, out, nullptr, 0, 0, 0);
    EXPECT_EQ(chain_point_count(child_records(out.data()).front(), 3), path == &closed ? 16 : 12);
  }
}

TEST_F(OneRail, PathWithoutLengthIsRefused) {
  const Words path = curve_record(BEZ_CURV3, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3});
  Words set = section_set({square_section()});
  Words out = {7};
  EXPECT_EQ(sweep_section_one_rail(path.data(), set.data(), set.data() + 99, out, nullptr, 0, 0, 0),
            0);
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(out, Words{7});
}

// Two straight rails along X, rail 2 at y = gap, of `segments` segments.
Words rail(float y, int segments) {
  std::vector<float> xs;
  for (int s = 0; s < segments; ++s)
    straight<3>(xs, {3.0f * s, y, 0}, {3.0f * (s + 1), y, 0});
  return curve_record(BEZ_CURV3, xs);
}

TEST_F(TwoRails, OpenSectionSpansTheRails) {
  const Words r1 = rail(0, 2), r2 = rail(10, 2);
  const std::vector<float> arch = {0, 0, 0.5f, 1, 1.5f, 1, 2, 0};
  for (int across : {2, 1}) {
    Words set = section_set({section(arch)});
    set_section_word7(set.data(), across);
    Words out;
    EXPECT_EQ(sweep_section_two_rails(r1.data(), r2.data(), set.data(), out, nullptr), 1);
    ASSERT_EQ(child_count(out), 4);
    for (int j = 1; j <= 3; ++j)
      for (int k = 1; k <= 4; ++k) {
        const std::array<float, 3> p = placed(out, j, k);
        EXPECT_NEAR(p[0], 3.0f * (j - 1), 1e-5);
        EXPECT_NEAR(p[1], 5 * arch[2 * (k - 1)], 1e-4) << across << " " << j << " " << k;
        EXPECT_NEAR(p[2], (across == 1 ? 1 : 5) * arch[2 * (k - 1) + 1], 1e-4);
      }
  }
}

TEST_F(TwoRails, ClosedSectionSpansTheRailDistance) {
  const Words r1 = rail(0, 2), r2 = rail(10, 2);
  Words set = section_set({circle_section(1, 3, 4)});
  Words out;
  EXPECT_EQ(sweep_section_two_rails(r1.data(), r2.data(), set.data(), out, nullptr), 1);
  ASSERT_EQ(child_count(out), 16);  // the two added points are gone
  for (int j = 1; j <= 3; ++j)
    for (int k = 1; k <= 16; ++k) {
      if (k % 4 == 2 || k % 4 == 3) continue;  // handles
      const std::array<float, 3> p = placed(out, j, k);
      EXPECT_NEAR(p[0], 3.0f * (j - 1), 1e-4);
      EXPECT_NEAR(std::hypot(p[1] - 5, p[2]), 5, 1e-4) << j << " " << k;
    }
}

TEST_F(TwoRails, RailsMustMatch) {
  std::vector<float> xs;
  straight<3>(xs, {0, 0, 0}, {3, 0, 0});
  straight<3>(xs, {3, 0, 0}, {3, 3, 0});
  straight<3>(xs, {3, 3, 0}, {0, 0, 0});
  const Words loop = curve_record(BEZ_CURV3, xs);
  const Words three = rail(10, 3), two = rail(10, 2);
  for (const Words* r2 : {&two, &three}) {
    boxes = 0;
    Words set = section_set({section({0, 0, 1, 1, 2, 1, 3, 0})});
    Words out = {7};
    EXPECT_EQ(sweep_section_two_rails(loop.data(), r2->data(), set.data(), out, nullptr), 0);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(out, Words{7});
  }
}

}  // namespace curves_sweeps_test
