#include "util/surfdomain.h"

#include <gtest/gtest.h>

#include <cmath>

#include "basis_fixture.h"
#include "surface_shapes.h"

namespace util_surfdomain_test {

namespace {

using namespace surface_shapes;
using SurfaceDomainTest = BasisTest;

TEST_F(SurfaceDomainTest, PolesAndSeamsOfShapes) {
  struct Case {
    const char* name;
    void (*make)(Shape&);
    int pole1, pole2, seam1, seam2, result;
  };
  constexpr int kept = 77;  // pole2 and seam2 before the analysis
  const Case cases[] = {
      {"sphere", [](Shape& s) { sphere(s, 2); }, 1, 3, 2, kept, 1},
      {"torus", [](Shape& s) { torus(s, 3, 1); }, 0, kept, 1, 2, 1},
      {"flat", [](Shape& s) { plane(s, 2, 2, 1, 1); }, 0, kept, 0, kept, 0},
      {"cone", [](Shape& s) { cone(s); }, 2, 0, 1, kept, 1},
  };
  for (const Case& c : cases) {
    Shape s;
    c.make(s);
    s.domain.pole2 = s.domain.seam2 = kept;
    EXPECT_EQ(analyse_surface_domain(&s.domain), c.result) << c.name;
    EXPECT_EQ(s.domain.pole1, c.pole1) << c.name;
    EXPECT_EQ(s.domain.pole2, c.pole2) << c.name;
    EXPECT_EQ(s.domain.seam1, c.seam1) << c.name;
    EXPECT_EQ(s.domain.seam2, c.seam2) << c.name;
  }
}

TEST_F(SurfaceDomainTest, CoincidenceLimitIsInclusive) {
  // x and y whose squares add up to 0.0003 exactly.
  double x = std::sqrt(0.0001), y = 0;
  for (int k = 0; k < 4096 && y == 0; ++k) {
    double t = std::sqrt(0.0003 - x * x);
    for (int m = 0; m < 8 && y == 0; ++m, t = std::nextafter(t, 1.0))
      if (x * x + t * t == 0.0003) y = t;
    if (y == 0) x = std::nextafter(x, 1.0);
  }
  ASSERT_NE(y, 0);
  // Two patches, each of one constant point: (0, 0, 0) and (x, y, 0) or a
  // little farther.
  for (double far : {y, std::nextafter(y, 1.0)}) {
    Shape s;
    surface_shapes::describe(s, 2, 1, [&](int pu, int, int, int) { return Point{pu ? x : 0, pu ? far : 0, 0}; });
    const double points[4] = {0, 0, 1, 0};
    EXPECT_EQ(surface_points_coincide(&s.domain, points, 2), far == y ? 1 : 0);
  }
  // A surface that cannot be evaluated.
  Shape s;
  s.surface = new_spline_context();
  s.domain.surface = s.surface;
  const double same[4] = {0, 0, 0, 0};
  EXPECT_EQ(surface_points_coincide(&s.domain, same, 2), 0);
}

TEST_F(SurfaceDomainTest, PointsSnapOntoEdges) {
  SurfaceDomain d;
  d.bounds[0][1] = 2;
  d.bounds[1][1] = 3;
  double p[2] = {0.00005, 1.5};
  EXPECT_EQ(snap_point_to_corner(d.bounds, p), 0);
  EXPECT_EQ(p[0], 0.0);
  EXPECT_EQ(p[1], 1.5);
  double q[2] = {1.99995, 2.99995};
  EXPECT_EQ(snap_point_to_corner(d.bounds, q), 1);
  EXPECT_EQ(q[0], 2.0);
  EXPECT_EQ(q[1], 3.0);
  double e[2] = {1.0, 3.00002};
  EXPECT_EQ(snap_point_to_edge(d.bounds, e), 2);
  EXPECT_EQ(e[1], 3.0);
  double a[2] = {1.99996, 1}, b[2] = {1.99999, 2};
  EXPECT_EQ(snap_pair_to_edge(d.bounds, a, b), 2);
  EXPECT_EQ(b[0], 2.0);
}

TEST_F(SurfaceDomainTest, EdgeCodesOfSamples) {
  SurfaceDomain d;
  d.bounds[0][1] = 4;
  d.bounds[1][1] = 2;
  SurfaceSample corner;
  corner.u = 4;
  corner.v = 0;
  struct Case {
    int seam1, seam2, pole1;
    double u, v;
    int edge, seam_direction;
  };
  const Case cases[] = {
      {1, 0, 0, 4, 0, 1, 2},      // closed in v: the corner lies on v = vmin
      {0, 0, 0, 4, 0, 4, 0},      // no seams: u = umax
      {2, 0, 0, 4, 0, 4, 1},      // closed in u
      {2, 0, 0, 2, 1, 0, 0},      // inside
      {2, 0, 0, 2, 2.00005, 3, 0},  // v = vmax is no seam of a surface closed in u
      {1, 2, 0, 1, 0, 1, 2},      // both seams
  };
  for (const Case& c : cases) {
    d.seam1 = c.seam1;
    d.seam2 = c.seam2;
    SurfaceSample s;
    s.u = c.u;
    s.v = c.v;
    EXPECT_EQ(sample_edge_code(&d, &s), c.edge) << c.seam1 << " " << c.u << " " << c.v;
    EXPECT_EQ(sample_seam_direction(&d, &s), c.seam_direction) << c.seam1 << " " << c.u << " " << c.v;
  }
  d.seam1 = d.seam2 = 0;
  d.pole1 = 3;
  SurfaceSample top;
  top.u = 1;
  top.v = 2;
  EXPECT_EQ(sample_on_pole_edge(0, &top, &d), 3);
  EXPECT_EQ(sample_on_pole_or_seam(&d, &top), 1);
  EXPECT_EQ(sample_on_pole_edge(0, &corner, &d), 0);
  const double on_top[2] = {1, 1.99995};
  EXPECT_EQ(point_on_pole_edge(&d, on_top), 1);
}

}  // namespace

}  // namespace util_surfdomain_test
