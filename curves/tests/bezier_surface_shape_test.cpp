#include "curves/bezier_surface_shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "curves/tests/curve_test_util.h"

namespace curves_bezier_surface_shape_test {

namespace {

std::vector<double> kinked(double degrees, double handle = 1) { return kinked_chain<double>(degrees, handle); }

TEST(BezierSurfaceShape, CurveJoinsWithinTwoHundredthsOfARadianAreSmooth) {
  struct Case {
    const char* what;
    std::vector<double> p;
    int smooth;
  } cases[] = {
      {"straight", kinked(0), 1},
      {"half a degree", kinked(0.5), 1},
      {"ten degrees", kinked(10), 0},
      {"zero handle", kinked(0, 0), 0},
      {"one point", {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bezier_curve_is_smooth_3d(c.p.data(), static_cast<int>(c.p.size() / 3), 3), c.smooth) << c.what;
}

TEST(BezierSurfaceShape, ClosedCurveJoinsItsLastPointToItsSecond) {
  // A closed segment whose end tangent and start tangent differ.
  const std::vector<double> p = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0};
  EXPECT_EQ(curve3d_is_closed(p.data(), 4), 2);
  EXPECT_EQ(bezier_curve_is_smooth_3d(p.data(), 4, 3), 0);
  std::vector<double> open = p;
  open.back() = 0.5;
  EXPECT_EQ(curve3d_is_closed(open.data(), 4), 1);
  EXPECT_EQ(bezier_curve_is_smooth_3d(open.data(), 4, 3), 1);
}

TEST(BezierSurfaceShape, GridClosedness) {
  // One patch: row r, point c at (c, sin-like r profile) closing across the rows.
  std::vector<double> g;
  const double y[4] = {0, 1, 1, 0}, z[4] = {0, 0, 1, 0};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) g.insert(g.end(), {static_cast<double>(c), y[r], z[r]});
  const BezierGridPoints v{4, 4, g.data()};
  EXPECT_EQ(bezier_surface_closed_v(v), 2);
  EXPECT_EQ(bezier_surface_closed_u(v), 1);
  // The same patch transposed closes along the rows.
  std::vector<double> t;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t.insert(t.end(), {static_cast<double>(r), y[c], z[c]});
  const BezierGridPoints u{4, 4, t.data()};
  EXPECT_EQ(bezier_surface_closed_v(u), 1);
  EXPECT_EQ(bezier_surface_closed_u(u), 2);
}

}  // namespace

}  // namespace curves_bezier_surface_shape_test
