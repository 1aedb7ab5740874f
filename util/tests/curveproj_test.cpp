#include "util/curveproj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "projection_fixture.h"
#include "surface_shapes.h"
#include "util/vecgeom.h"

namespace util_curveproj_test {

namespace {

using namespace surface_shapes;

struct FreeList {
  void operator()(CurveSegmentList* l) const { free_curve_segment_list(l); }
};
using CurveList = std::unique_ptr<CurveSegmentList, FreeList>;

CurveList polygon(const std::vector<Point>& points) { return CurveList(closed_polygon(points)); }

std::vector<Point> circle_points(int n, double r, double z) {
  std::vector<Point> p;
  for (int i = 0; i < n; ++i) {
    const double t = 2 * M_PI * (i + 0.5) / n;
    p.push_back({r * std::cos(t), r * std::sin(t), z});
  }
  return p;
}

// The (u, v) vertices of a result curve.
std::vector<std::array<double, 2>> vertices(const CurveSegmentList* c) {
  std::vector<std::array<double, 2>> out;
  for (int i = 0; i < c->count; ++i) {
    double p[3];
    evaluate_curve_segment(c->items[i], 0, p);
    out.push_back({p[0], p[1]});
  }
  double p[3];
  evaluate_curve_segment(c->items[c->count - 1], 1, p);
  out.push_back({p[0], p[1]});
  return out;
}

// Distance from q to the closed polygon.
double polygon_distance(const std::vector<Point>& poly, const double q[3]) {
  double best = 1e300;
  const Point3d qp{q[0], q[1], q[2]};
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const Point& a = poly[i];
    const Point& b = poly[(i + 1) % poly.size()];
    const Point3d pa{a[0], a[1], a[2]}, pb{b[0], b[1], b[2]};
    best = std::min(best, p3d_distance2_to_segment(&qp, &pa, &pb));
  }
  return std::sqrt(best);
}

TEST_F(ProjectionTest, CurveOnAPlaneMapsToItsParameters) {
  Shape s;
  plane(s, 2, 2, 10, 10);  // x = 10 u, y = 10 v
  const std::vector<Point> square = {{4, 4, 0}, {16, 5, 0}, {15, 15, 0}, {5, 14, 0}};
  CurveList c = polygon(square);
  ASSERT_EQ(project_curve_to_surface_domain(&s.domain, c.get(), 0.01, nullptr, &result), 1);
  EXPECT_EQ(result.open_loops, 0);
  EXPECT_LT(result.max_distance, 1e-3);
  auto v = vertices(result.curves[0]);
  EXPECT_NEAR(v.front()[0], v.back()[0], 1e-12);  // closed
  EXPECT_NEAR(v.front()[1], v.back()[1], 1e-12);
  for (const Point& p : square) {
    double best = 1e300;
    for (const auto& q : v) best = std::min(best, std::hypot(q[0] - p[0] / 10, q[1] - p[1] / 10));
    EXPECT_LT(best, 1e-4) << p[0] << " " << p[1];
  }
  for (const auto& q : v) {
    double xyz[3];
    ASSERT_TRUE(domain_evaluate(&s.domain, q[0], q[1], xyz));
    EXPECT_LT(polygon_distance(square, xyz), 0.01);
  }
}

TEST_F(ProjectionTest, AbortStopsAtTheFirstDeeperCell) {
  Shape s;
  plane(s, 2, 2, 10, 10);
  CurveList c = polygon({{4, 4, 0}, {16, 5, 0}, {15, 15, 0}});
  static int calls;
  calls = 0;
  ProjectionAbortFn abort = [] { return ++calls, 0; };
  result.loop_count = 5;
  EXPECT_EQ(project_curve_to_surface_domain(&s.domain, c.get(), 0.01, abort, &result), 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(result.loop_count, 0);
  EXPECT_EQ(result.curves, nullptr);
  EXPECT_EQ(result.max_distance, 0);
}

TEST_F(ProjectionTest, CircleRoundACylinderIsCutAtTheSeam) {
  Shape s;
  cylinder(s, 10, 20, 2);
  const std::vector<Point> ring = circle_points(40, 10, 10);
  CurveList c = polygon(ring);
  const int n = project_curve_to_surface_domain(&s.domain, c.get(), 0.01, nullptr, &result);
  ASSERT_GE(n, 1);
  EXPECT_EQ(result.open_loops, 1);
  for (int i = 0; i < n; ++i) {
    auto v = vertices(result.curves[i]);
    for (const auto& end : {v.front(), v.back()}) EXPECT_TRUE(end[0] == 0 || end[0] == 4) << end[0];
    for (const auto& q : v) EXPECT_NEAR(q[1], 1.0, 1e-3);
  }
  EXPECT_LT(result.max_distance, 0.02);
}

TEST_F(ProjectionTest, FarCurveIsReachedByTheRestart) {
  Shape s;
  plane(s, 1, 1, 1, 1);
  const std::vector<Point> square = {{0.2, 0.2, 5}, {0.8, 0.2, 5}, {0.8, 0.8, 5}, {0.2, 0.8, 5}};
  CurveList c = polygon(square);
  ASSERT_EQ(project_curve_to_surface_domain(&s.domain, c.get(), 0.01, nullptr, &result), 1);
  EXPECT_NEAR(result.max_distance, 5, 1e-3);
  for (const auto& q : vertices(result.curves[0])) {
    EXPECT_GT(q[0], 0.19);
    EXPECT_LT(q[0], 0.81);
  }
}

TEST_F(ProjectionTest, CurveAlongTheBorderBecomesTheDomain) {
  Shape s;
  plane(s, 2, 2, 1, 1);
  CurveList c = polygon({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
  ASSERT_EQ(project_curve_to_surface_domain(&s.domain, c.get(), 0.01, nullptr, &result), 1);
  const auto v = vertices(result.curves[0]);
  const std::vector<std::array<double, 2>> rectangle = {{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}};
  EXPECT_EQ(v, rectangle);
}

TEST(ProjectionGrid, RootGridOfABicubicSurface) {
  EXPECT_EQ(projection_grid_size(3, 4, 20, 1.5, 0, 20), 30);  // max(4, 9, 20) x 1.5
  EXPECT_EQ(projection_grid_size(3, 1, 1, 1.5, 0, 5), 7);     // at least 7 at the root
  EXPECT_EQ(projection_grid_size(3, 1, 1000, 1.5, 0, 1000), 39);  // sqrt(1500)
  EXPECT_EQ(projection_grid_size(3, 1, 1000, 1.5, 2, 10), 128);
  EXPECT_EQ(projection_grid_size(3, 1, 1, 1.5, 6, 10), 4);
}

}  // namespace

}  // namespace util_curveproj_test
