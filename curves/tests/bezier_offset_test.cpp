#include "curves/bezier_offset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/shell.h"
#include "curves/tests/curve_test_util.h"

namespace curves_bezier_offset_test {

namespace {

// Straight run to (10, 0), then a right turn up to (10, 10).
const std::vector<float> kCorner2 = {0, 0, 10.f / 3, 0, 20.f / 3, 0, 10, 0,
                                     10, 0, 10, 10.f / 3, 10, 20.f / 3, 10, 10};

struct Answer {
  static inline int ok = 1;
  static inline int asked = 0;
  static int run(std::vector<QueryField>& fields, bool) {
    for (QueryField& f : fields) {
      asked = f.msg;
      if (ok) f.real_value = 5;
    }
    return ok;
  }
};

class BezierOffset : public BasisTables {
 protected:
  void TearDown() override {
    shell_services_reset();
    BasisTables::TearDown();
  }
};

double dist2(const std::array<float, 3>& a, double x, double y) { return std::hypot(a[0] - x, a[1] - y); }

}  // namespace

TEST_F(BezierOffset, StraightSegmentMovesLeftOfTravel) {
  const Words c = curve_record(BEZ_CURV2, {0, 0, 1, 0, 2, 0, 3, 0});
  Words out(c.size() + 16, 0);
  ASSERT_EQ(offset_bezier_curve_2d_by(c.data(), out.data(), 10), 1);
  EXPECT_EQ(out[W_LISTTYPE], POLYL2);
  ASSERT_EQ(chain_point_count(out.data(), 2), 2);
  EXPECT_LT(dist2(point_of(out, 1, 2), 0, 10), 1e-4);
  EXPECT_LT(dist2(point_of(out, 2, 2), 3, 10), 1e-4);
}

TEST_F(BezierOffset, RightAngleCornerGoesOutBySqrt2) {
  const Words c = curve_record(BEZ_CURV2, kCorner2);
  Words out(c.size() + 16, 0);
  ASSERT_EQ(offset_bezier_curve_2d_by(c.data(), out.data(), 10), 1);
  ASSERT_EQ(chain_point_count(out.data(), 2), 3);
  EXPECT_NEAR(dist2(point_of(out, 2, 2), 10, 0), 10 * std::sqrt(2.0), 1e-3);
  EXPECT_LT(dist2(point_of(out, 2, 2), 0, 10), 1e-3);
  EXPECT_LT(dist2(point_of(out, 3, 2), 0, 10), 1e-3);
}

TEST_F(BezierOffset, ThreeDimensionalCornerKeepsTheMitre) {
  std::vector<float> c3;
  for (std::size_t i = 0; i < kCorner2.size(); i += 2) c3.insert(c3.end(), {kCorner2[i], kCorner2[i + 1], 0});
  const Words c = curve_record(BEZ_CURV3, c3);
  Words out(c.size() + 16, 0);
  ASSERT_EQ(offset_bezier_curve_3d_by(c.data(), out.data(), 10), 1);
  EXPECT_EQ(out[W_LISTTYPE], POLYL3);
  ASSERT_EQ(chain_point_count(out.data(), 3), 3);
  const auto j = point_of(out, 2, 3);
  EXPECT_NEAR(std::hypot(j[0] - 10, j[1], j[2]), 10 * std::sqrt(2.0), 1e-2);
}

TEST_F(BezierOffset, AsksForTheDistanceAndCancelLeavesAnEmptyList) {
  ShellServices s = shell_services_headless();
  s.run_query = Answer::run;
  shell_services_install(s);
  const Words c = curve_record(BEZ_CURV2, {0, 0, 1, 0, 2, 0, 3, 0});
  Words out(c.size() + 16, 0);
  Answer::ok = 1;
  ASSERT_EQ(offset_bezier_curve_2d(c.data(), out.data()), 1);
  EXPECT_EQ(Answer::asked, 1578);
  EXPECT_LT(dist2(point_of(out, 1, 2), 0, 5), 1e-4);
  Answer::ok = 0;
  EXPECT_EQ(offset_bezier_curve_2d(c.data(), out.data()), 0);
  EXPECT_EQ(out[W_DATALEN], 0);
  EXPECT_EQ(out[W_LISTTYPE], POLYL2);
}

}  // namespace curves_bezier_offset_test
