// The projection of a curve into a surface's domain checked against an
// independent implementation: OCCT's GeomAPI_ProjectPointOnSurf on the same
// surface (a Geom_BSplineSurface of the same patches: degree 3, inner knots of
// multiplicity 3, so the parameters agree).
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "projection_fixture.h"
#include "surface_shapes.h"

namespace util_occt_projection_oracle_test {

namespace {

using namespace surface_shapes;

// OCCT's surface of the cylinder(10, 20, 2) shape.
Handle(Geom_BSplineSurface) occt_cylinder() {
  TColgp_Array2OfPnt poles(1, 13, 1, 7);
  for (int i = 0; i < 13; ++i)
    for (int j = 0; j < 7; ++j) {
      const auto c = circle(i);
      poles.SetValue(i + 1, j + 1, gp_Pnt(10 * c[0], 10 * c[1], 20.0 * j / 6));
    }
  TColStd_Array1OfReal uk(1, 5), vk(1, 3);
  TColStd_Array1OfInteger um(1, 5), vm(1, 3);
  for (int k = 1; k <= 5; ++k) uk.SetValue(k, k - 1), um.SetValue(k, k == 1 || k == 5 ? 4 : 3);
  for (int k = 1; k <= 3; ++k) vk.SetValue(k, k - 1), vm.SetValue(k, k == 1 || k == 3 ? 4 : 3);
  return new Geom_BSplineSurface(poles, uk, vk, um, vm, 3, 3);
}

using OcctProjectionOracle = ProjectionTest;

TEST_F(OcctProjectionOracle, WavyRingRoundACylinder) {
  Shape s;
  cylinder(s, 10, 20, 2);
  Handle(Geom_BSplineSurface) occt = occt_cylinder();
  constexpr int n = 60;
  std::vector<Point> points(n);
  for (int i = 0; i < n; ++i)
    projection_curve_point("cylinder", i, n, points[static_cast<std::size_t>(i)].data(), 0.3);
  CurveSegmentList* curve = closed_polygon(points);
  const int loops = project_curve_to_surface_domain(&s.domain, curve, 0.001, nullptr, &result);
  free_curve_segment_list(curve);
  ASSERT_GE(loops, 1);
  std::vector<std::array<double, 2>> ours;
  for (int l = 0; l < loops; ++l)
    for (int i = 0; i < result.curves[l]->count; ++i) {
      double p[3];
      evaluate_curve_segment(result.curves[l]->items[i], 0, p);
      ours.push_back({p[0], p[1]});
    }
  int compared = 0;
  for (const auto& p : points) {
    GeomAPI_ProjectPointOnSurf projection(gp_Pnt(p[0], p[1], p[2]), occt);
    ASSERT_GT(projection.NbPoints(), 0);
    double u = 0, v = 0;
    projection.LowerDistanceParameters(u, v);
    if (u < 0.01 || u > 3.99) continue;  // next to the seam
    double best = 1e30;
    for (const auto& q : ours) best = std::min(best, std::hypot(q[0] - u, q[1] - v));
    EXPECT_LT(best, 1e-4) << p[0] << " " << p[1] << " " << p[2] << " occt " << u << " " << v;
    ++compared;
  }
  EXPECT_GT(compared, n - 4);
}

}  // namespace

}  // namespace util_occt_projection_oracle_test
