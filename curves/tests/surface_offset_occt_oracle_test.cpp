// The direct offset of Bezier grid surfaces checked against OCCT's
// Geom_OffsetSurface of the same patches: on a cylinder of radius 10 (2 x 2
// patches) and on a near-sphere of revolution, the offset by 1 sampled on a
// grid of parameters of every patch.
#include <Geom_BezierSurface.hxx>
#include <Geom_OffsetSurface.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/grid.h"
#include "curves/surface_offset.h"
#include "curves/tests/bezier_grid_fixture.h"

namespace curves_surface_offset_occt_oracle_test {

using P3 = std::array<float, 3>;

// Point k (1-based, 4 a quarter arc) of a Bezier-form circle of radius 1.
std::array<double, 2> circle_point(int k) {
  const double kk = 4.0 / 3 * std::tan(M_PI / 8);
  const int q = (k - 1) / 4, m = (k - 1) % 4;
  const double a = q * M_PI / 2, b = a + M_PI / 2;
  switch (m) {
    case 0: return {std::cos(a), std::sin(a)};
    case 1: return {std::cos(a) - kk * std::sin(a), std::sin(a) + kk * std::cos(a)};
    case 2: return {std::cos(b) + kk * std::sin(b), std::sin(b) - kk * std::cos(b)};
    default: return {std::cos(b), std::sin(b)};
  }
}

// The largest distance between the samples of our offset and OCCT's offset
// of the input patches (the side of OCCT's normal that matches ours).
double worst_gap(const Words& s, const Words& o, double d) {
  const int rows = grid_row_count(s.data()), cols = grid_row_length(s.data());
  double worst[2] = {0, 0};
  for (int pi = 0; pi < rows / 4; ++pi)
    for (int pj = 0; pj < cols / 4; ++pj) {
      TColgp_Array2OfPnt in(1, 4, 1, 4), out(1, 4, 1, 4);
      for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
          const P3 p = grid_point(s, 4 * pi + a + 1, 4 * pj + b + 1), q = grid_point(o, 4 * pi + a + 1, 4 * pj + b + 1);
          in.SetValue(a + 1, b + 1, gp_Pnt(p[0], p[1], p[2]));
          out.SetValue(a + 1, b + 1, gp_Pnt(q[0], q[1], q[2]));
        }
      Handle(Geom_BezierSurface) patch = new Geom_BezierSurface(in);
      Handle(Geom_BezierSurface) ours = new Geom_BezierSurface(out);
      for (int side = 0; side < 2; ++side) {
        Geom_OffsetSurface theirs(patch, side ? d : -d);
        for (int a = 0; a <= 8; ++a)
          for (int b = 0; b <= 8; ++b) {
            const double u = a / 8.0, v = b / 8.0;
            worst[side] = std::max(worst[side], ours->Value(u, v).Distance(theirs.Value(u, v)));
          }
      }
    }
  return std::min(worst[0], worst[1]);
}

TEST(SurfaceOffsetOracle, ACylinderOffsetByOneMatchesOcct) {
  // Half a cylinder of radius 10: two quarter arcs a row, two patch rows up z.
  const Words s = bezier_grid(8, 8, [](int i, int j) {
    const auto c = circle_point(j);
    const int pr = (i - 1) / 4, k = (i - 1) % 4;
    return P3{float(10 * c[0]), float(10 * c[1]), float(5 * pr + 5.0 * k / 3)};
  });
  Words o;
  ASSERT_EQ(offset_bezier_surface(s.data(), &o, 1, false, 3), 1);
  EXPECT_LT(worst_gap(s, o, 1), 0.002);
}

TEST(SurfaceOffsetOracle, ANearSphereOfRevolutionOffsetByOneMatchesOcct) {
  // Rows: circles of four quarter arcs; across them the meridian of radius
  // 10 from 10 degrees below the equator to 10 degrees short of the pole in
  // two Bezier arcs (its control points rotated with the rows).
  const double a0 = -10 * M_PI / 180, a1 = 80 * M_PI / 180;
  std::vector<std::array<double, 2>> meridian;
  for (int seg = 0; seg < 2; ++seg) {
    const double s0 = a0 + (a1 - a0) * seg / 2, s1 = a0 + (a1 - a0) * (seg + 1) / 2;
    const double h = 4.0 / 3 * std::tan((s1 - s0) / 4);
    const std::array<double, 2> p0{std::cos(s0), std::sin(s0)}, p3{std::cos(s1), std::sin(s1)};
    meridian.push_back(p0);
    meridian.push_back({p0[0] - h * p0[1], p0[1] + h * p0[0]});
    meridian.push_back({p3[0] + h * p3[1], p3[1] - h * p3[0]});
    meridian.push_back(p3);
  }
  const Words s = bezier_grid(8, 16, [&](int i, int j) {
    const auto c = circle_point(j);
    const auto m = meridian[std::size_t(i - 1)];
    return P3{float(10 * m[0] * c[0]), float(10 * m[0] * c[1]), float(10 * m[1])};
  });
  Words o;
  ASSERT_EQ(offset_bezier_surface(s.data(), &o, 1, false, 3), 1);
  EXPECT_LT(worst_gap(s, o, 1), 0.002);
}

}  // namespace curves_surface_offset_occt_oracle_test
