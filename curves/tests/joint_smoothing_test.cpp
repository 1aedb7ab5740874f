#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/core_hooks.h"
#include "core/geometry.h"
#include "core/grid.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/transform.h"
#include "curves/bezier_surface_shape.h"
#include "curves/curves_init.h"
#include "curves/tests/bezier_grid_fixture.h"
#include "curves/tests/curve_test_util.h"

namespace curves_joint_smoothing_test {

namespace {

std::vector<float> kinked(double degrees, float handle = 1) { return kinked_chain<float>(degrees, handle); }

std::vector<float> coords(const Words& rec) {
  std::vector<float> out;
  for (int32_t i = 0; i < rec_datalen(rec.data()); ++i) out.push_back(word_float(rec[std::size_t(rec_headlen(rec.data()) + i)]));
  return out;
}

TEST(JointSmoothing, CurveJointsBelowTheLimitBecomeSmooth) {
  const struct {
    const char* what;
    std::vector<float> p;
    double limit;
    bool changed;
    int smooth_after;
  } cases[] = {
      {"10 degrees at 0.2 rad", kinked(10), 0.2, true, 1},
      {"10 degrees at 0.1 rad", kinked(10), 0.1, false, 0},
      {"zero handle", kinked(0, 0), 3.0, false, 0},
      {"straight", kinked(0), 0.2, false, 1},
  };
  for (const auto& c : cases) {
    Words w = curve_record(BEZ_CURV3, c.p);
    smooth_sharp_corners_3d(w.data(), c.limit);
    EXPECT_EQ(coords(w) != c.p, c.changed) << c.what;
    EXPECT_EQ(bezier_curve_is_smooth_3d(w.data()), c.smooth_after) << c.what;
    if (!c.changed) continue;
    // Handles keep their lengths; the joint and the end points stay.
    const auto len = [&](int a, int b) {
      const auto p = point_of(w, a, 3), q = point_of(w, b, 3);
      return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
    };
    EXPECT_NEAR(len(3, 4), 1, 1e-5) << c.what;
    EXPECT_NEAR(len(4, 6), 1, 1e-5) << c.what;
    EXPECT_EQ(point_of(w, 4, 3), (std::array<float, 3>{3, 0, 0})) << c.what;
  }
  smooth_sharp_corners_3d(nullptr, 1.0);  // nothing to do
  EXPECT_EQ(bezier_curve_is_smooth_3d(static_cast<const int32_t*>(nullptr)), 0);
}

TEST(JointSmoothing, OnlyAClosedCurveJoinsItsLastPointToItsSecond) {
  // One segment leaving (0,0,0) along x and coming back from +y: a corner of
  // 90 degrees at the seam when closed.
  const std::vector<float> closed = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0};
  const std::vector<float> open = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0.5f};
  Words c = curve_record(BEZ_CURV3, closed);
  Words o = curve_record(BEZ_CURV3, open);
  smooth_sharp_corners_3d(c.data(), 2.0);
  smooth_sharp_corners_3d(o.data(), 2.0);
  EXPECT_NE(coords(c), closed);
  EXPECT_EQ(bezier_curve_is_smooth_3d(c.data()), 1);
  EXPECT_EQ(coords(o), open);
}

TEST(JointSmoothing, TwoDimensionalCurvesToo) {
  std::vector<float> xy;
  const std::vector<float> p = kinked(10);
  for (std::size_t i = 0; i < p.size(); i += 3) xy.insert(xy.end(), {p[i], p[i + 1]});
  Words w = curve_record(BEZ_CURV2, xy);
  smooth_sharp_corners_2d(w.data(), 0.2);
  EXPECT_EQ(rec_listtype(w.data()), BEZ_CURV2);
  EXPECT_EQ(rec_datalen(w.data()), int32_t(xy.size()));
  const auto a = point_of(w, 3, 2), b = point_of(w, 4, 2), c = point_of(w, 6, 2);
  EXPECT_NEAR((b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0]), 0, 1e-5);
}

TEST(JointSmoothing, JointPointsWriteTheirCopies) {
  // 3 patches across the rows (12 rows), 1 along them.
  Words open = bumpy_grid(12, 4);
  set_surface_joint_point(open.data(), 4, 2, 9, 9, 9);
  EXPECT_EQ(grid_point(open, 4, 2), (std::array<float, 3>{9, 9, 9}));
  EXPECT_EQ(grid_point(open, 5, 2), (std::array<float, 3>{9, 9, 9}));
  // Row 5 is the same joint: written at row 4 and 5.
  set_surface_joint_point(open.data(), 5, 3, 7, 7, 7);
  EXPECT_EQ(grid_point(open, 4, 3), (std::array<float, 3>{7, 7, 7}));
  // Rows that wrap: the last row also writes the first.
  Words wrap = bezier_grid(12, 4, [](int i, int j) {
    const float a = float(i - 1) / 11 * 6.2831853f;
    return std::array<float, 3>{std::cos(a) * 5, std::sin(a) * 5, float(j)};
  });
  ASSERT_EQ(bezier_surface_closed_v(wrap.data()), 2);
  set_surface_joint_point(wrap.data(), 12, 2, 1, 2, 3);
  EXPECT_EQ(grid_point(wrap, 1, 2), (std::array<float, 3>{1, 2, 3}));
  EXPECT_EQ(grid_point(wrap, 12, 2), (std::array<float, 3>{1, 2, 3}));
  // A joint row and joint column: the diagonal copy too.
  Words both = bumpy_grid(8, 8);
  set_surface_joint_point(both.data(), 4, 4, 5, 5, 5);
  for (const auto& rc : {std::array<int, 2>{4, 4}, {4, 5}, {5, 4}, {5, 5}})
    EXPECT_EQ(grid_point(both, rc[0], rc[1]), (std::array<float, 3>{5, 5, 5}));
  EXPECT_NE(grid_point(both, 6, 4), (std::array<float, 3>{5, 5, 5}));
}

TEST(JointSmoothing, SurfaceJointsBelowTheLimitBecomeSmooth) {
  // 2 x 2 patches folded by about 0.1 rad along the middle joint column.
  auto folded = [](int i, int j) {
    const int jj = j - (j > 4);
    return std::array<float, 3>{float(jj - 1), float(i - (i > 4) - 1), float(std::max(0, jj - 4)) * 0.1f};
  };
  Words g = bezier_grid(8, 8, folded);
  auto row_smooth = [&](int r) { return bezier_curve_is_smooth_3d(grid_row(g.data(), r)); };
  ASSERT_EQ(row_smooth(4), 0);
  Words kept = g;
  smooth_surface_joints(kept.data(), 0.01);
  EXPECT_EQ(kept, g);
  smooth_surface_joints(g.data(), 0.3);
  // The joint rows, their copies and the twist rows beside them; the first
  // row is no joint row and keeps its fold.
  for (int r : {3, 4, 5, 6, 8}) EXPECT_EQ(row_smooth(r), 1) << "row " << r;
  EXPECT_EQ(row_smooth(1), 0);
}

TEST(JointSmoothing, AlignedJointMirrorsItsNeighbours) {
  Words g = bumpy_grid(8, 8);
  align_surface_joint(g.data(), 4, 4, grid_joint_shape(g.data()));
  const auto p = grid_point(g, 4, 4), up = grid_point(g, 3, 4), down = grid_point(g, 6, 4);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k] - up[k], down[k] - p[k], 1e-5);
  EXPECT_EQ(grid_point(g, 5, 5), p);
}

// Bends and wraps smooth their Bezier-form lists through the core hooks that
// curves_init installs.
class SmoothingHooks : public testing::Test {
 protected:
  void SetUp() override { curves_init(); }
  void TearDown() override {
    core_hooks_reset();
    bezier_basis_tables_reset();
  }
};

TEST_F(SmoothingHooks, AWrappedStraightBezierLineComesOutSmooth) {
  const float c = 40;
  std::vector<float> line;
  // 4 segments, C/4 long in all, along x.
  for (int s = 0; s < 4; ++s)
    for (int k = 0; k < 4; ++k) line.insert(line.end(), {(s * 3 + k) * c / 48, 0, 0});
  Words w = curve_record(BEZ_CURV3, line);
  ASSERT_EQ(bend_record_around_cylinder(w.data(), c, 0.5235988f), 1);
  EXPECT_EQ(bezier_curve_is_smooth_3d(w.data()), 1);
  EXPECT_NE(coords(w), line);
}

}  // namespace

}  // namespace curves_joint_smoothing_test
