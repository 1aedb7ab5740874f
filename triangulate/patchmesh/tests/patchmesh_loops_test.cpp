#include "triangulate/patchmesh/patchmesh_loops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "triangulate/patchmesh/tests/patch_grids.h"
#include "triangulate/vdamesh/vdamesh_containment.h"

namespace triangulate_patchmesh_patchmesh_loops_test {

using namespace pmesh;
using patchmesh_test::flat_grid;
using patchmesh_test::grid_of;

constexpr double kPi = 3.14159265358979323846;

Loop2 square(double ulo, double vlo, double uhi, double vhi) {
  return {{ulo, vlo}, {uhi, vlo}, {uhi, vhi}, {ulo, vhi}, {ulo, vlo}};
}

TEST(PatchLoops, PointInLoopWithinTolerance) {
  const Loop2 l = square(0, 0, 1, 1);
  struct Case {
    double u, v;
    int expect;
  };
  const Case cases[] = {
      {0.5, 0.5, 1},
      {1.5, 0.5, 0},
      {1.0, 0.5, 2},
      {1.0 + 9e-6, 1.0 - 9e-6, 2},  // within 1e-5 of a corner
      {1.0 + 2e-5, 1.0, 0},
      {0.5, 1e-6, 2},               // within 1e-5 of a horizontal edge
      {0, 0, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(point_in_loop2(c.u, c.v, l.data(), l.size()), c.expect) << c.u;
}

TEST(PatchLoops, ClassifyRectangles) {
  const std::vector<Loop2> loops = {square(0.4, 0.4, 0.6, 0.6)};
  std::vector<LoopBox2> boxes;
  PatchRun2 run;
  ASSERT_EQ(build_loop_boxes2(run, loops, boxes), 1);
  EXPECT_EQ(boxes[0].umin, 0.4);
  EXPECT_EQ(boxes[0].vmax, 0.6);
  int crossing = 0;
  EXPECT_EQ(classify_cell_rect2(loops, boxes, 0, 1, 0, 1, &crossing), vdm::kRectHoldsLoop);
  EXPECT_EQ(classify_cell_rect2(loops, boxes, 0.45, 0.55, 0.45, 0.55, &crossing), vdm::kRectOdd);
  EXPECT_EQ(crossing, 0);
  EXPECT_EQ(classify_cell_rect2(loops, boxes, 0.5, 1, 0.5, 1, &crossing), vdm::kRectOdd);
  EXPECT_EQ(crossing, 1);
  EXPECT_EQ(classify_cell_rect2(loops, boxes, 0.7, 1, 0.7, 1, &crossing), vdm::kRectEven);
}

TEST(PatchLoops, Coincidence) {
  EXPECT_EQ(points_coincide2({0, 0}, {1e-5, -1e-5}), 1);
  EXPECT_EQ(points_coincide2({0, 0}, {1.1e-5, 0}), 0);
  GridNode2 a, b;
  b.v = 1e-5;
  EXPECT_EQ(nodes_coincide2(&a, &b), 1);
  b.u = 2e-5;
  EXPECT_EQ(nodes_coincide2(&a, &b), 0);
  const double p[3] = {1, 2, 3}, q[3] = {1 + 4e-6, 2, 3 - 4e-6}, r[3] = {1, 2 + 6e-6, 3};
  EXPECT_EQ(same_xyz2(p, q), 1);
  EXPECT_EQ(same_xyz2(p, r), 0);
}

TEST(PatchLoops, PointToleranceIsInModelUnits) {
  // 5e-6 is taken in the model's units: in metres two points 4 µm apart are
  // one point, 6 µm apart two; in inches the same numbers are 0.1 µm and
  // 0.15 µm. The parameter tolerance 1e-5 is a fraction of a patch whatever
  // the units.
  const double a[3] = {0.1, 0.2, 0.3}, b[3] = {0.1 + 4e-6, 0.2, 0.3}, c[3] = {0.1 + 6e-6, 0.2, 0.3};
  EXPECT_EQ(same_xyz2(a, b), 1);
  EXPECT_EQ(same_xyz2(a, c), 0);
}

TEST(PatchLoops, SegmentIntersectionKeepsTheComputedPoint) {
  double u = 0, v = 0;
  // Vertical and horizontal: exact.
  ASSERT_EQ(segment_intersection2(1, {0.3, 0}, {0.3, 1}, {0, 0.7}, {1, 0.7}, &u, &v), 1);
  EXPECT_EQ(u, 0.3);
  EXPECT_EQ(v, 0.7);
  // Against a horizontal segment the point is taken as computed.
  const UV2 a{0.1, 0.1}, b{0.7, 0.9}, c{0, 1.0 / 3}, d{1, 1.0 / 3};
  ASSERT_EQ(segment_intersection2(1, a, b, c, d, &u, &v), 1);
  const double t = ((d.u - c.u) * (a.v - c.v) - (a.u - c.u) * (d.v - c.v)) /
                   -((d.u - c.u) * (b.v - a.v) - (b.u - a.u) * (d.v - c.v));
  EXPECT_EQ(v, a.v + t * (b.v - a.v));
  EXPECT_NEAR(v, 1.0 / 3, 1e-15);
  // Boxes widened by 1e-5.
  EXPECT_EQ(segment_intersection2(1, {0, 0}, {1, 1}, {1 + 9e-6, 0}, {1 + 9e-6, 2}, &u, &v), 1);
  EXPECT_EQ(segment_intersection2(1, {0, 0}, {1, 1}, {1 + 2e-5, 0}, {1 + 2e-5, 2}, &u, &v), 0);
  EXPECT_EQ(segment_intersection2(1, {0, 0}, {1, 1}, {0, 1}, {1, 2}, &u, &v), 0);  // parallel
  EXPECT_EQ(segment_intersection2(0, {0, 0}, {1, 1}, {3, 0}, {3, 1}, &u, &v), 1);  // no range check
  EXPECT_EQ(u, 3);
}

TEST(PatchLoops, ExtractAndSplitNets) {
  const auto g = flat_grid(2, 3);
  double net[48];
  extract_patch_net2(g.data(), 3, 1, 2, net);
  EXPECT_DOUBLE_EQ(net[0], 2);       // x = v of the patch's first point
  EXPECT_DOUBLE_EQ(net[1], 1);       // y = u
  EXPECT_DOUBLE_EQ(net[47 - 2], 3);  // last point x
  double halves[96];
  split_net_v2(net, halves);
  // Row 0: P0, m01, m012, m, m, m123, m23, P3 along v (x).
  const double expect[8] = {2, 2 + 1.0 / 6, 2 + 1.0 / 3, 2.5, 2.5, 2 + 2.0 / 3, 2 + 5.0 / 6, 3};
  for (int c = 0; c < 8; ++c) EXPECT_NEAR(halves[c * 3], expect[c], 1e-15) << c;
  // The halves taken apart as nets of a grid with 8 points a row.
  double low[48], high[48];
  extract_patch_net2(halves, 2, 0, 0, low);
  extract_patch_net2(halves, 2, 0, 1, high);
  EXPECT_EQ(low[9], high[0]);
  EXPECT_NEAR(high[9], 3, 1e-15);
}

// A cylinder of radius 1 made of n x 4 patches, each a quarter arc in v
// (cubic arcs: the control polygons run straight and evenly through every
// patch corner) and a unit of height in u.
std::vector<double> cylinder(int32_t n) {
  const double k = 0.5522847498;
  std::vector<double> g(static_cast<size_t>(n) * 4 * 48);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < 4; ++j) {
      const double t0 = j * kPi / 2, t1 = (j + 1) * kPi / 2;
      const double c[4][2] = {{std::cos(t0), std::sin(t0)},
                              {std::cos(t0) - k * std::sin(t0), std::sin(t0) + k * std::cos(t0)},
                              {std::cos(t1) + k * std::sin(t1), std::sin(t1) - k * std::cos(t1)},
                              {std::cos(t1), std::sin(t1)}};
      for (int32_t a = 0; a < 4; ++a)
        for (int32_t b = 0; b < 4; ++b) {
          double* p = &g[((static_cast<size_t>(4 * i + a)) * 16 + static_cast<size_t>(4 * j + b)) * 3];
          p[0] = c[b][0];
          p[1] = c[b][1];
          p[2] = i + a / 3.0;
        }
    }
  return g;
}

TEST(PatchLoops, ClosedRowsAndEndRows) {
  auto c = cylinder(2);
  // The last point of each row repeats the first (within 5e-6).
  EXPECT_EQ(rows_closed2(c.data(), 8, 16), 2);
  EXPECT_EQ(end_rows_equal2(c.data(), 8, 16), 1);
  auto f = flat_grid(2, 2);
  EXPECT_EQ(rows_closed2(f.data(), 8, 8), 1);
  // A grid whose first and last rows are the same: closed in u.
  auto t = grid_of(2, 1, [](double u, double v, double* p) {
    p[0] = std::cos(u * kPi);
    p[1] = std::sin(u * kPi);
    p[2] = v;
  });
  EXPECT_EQ(end_rows_equal2(t.data(), 8, 4), 2);
}

TEST(PatchLoops, RatioMatchIsOneSided) {
  const double a1[3] = {0, 0, 0}, a2[3] = {1, 0, 0}, a3[3] = {3, 0, 0};  // 1/2
  const double b1[3] = {0, 1, 0}, b2[3] = {2, 1, 0}, b3[3] = {3, 1, 0};  // 2
  EXPECT_EQ(ratio_match2(a1, a2, a3, b1, b2, b3), 1);  // smaller by any amount
  EXPECT_EQ(ratio_match2(b1, b2, b3, a1, a2, a3), 0);
  const double s[3] = {1e-6, 0, 0};  // a segment shorter than 5e-6
  EXPECT_EQ(ratio_match2(a1, s, a3, a1, s, a3), 0);
  EXPECT_EQ(opposite_directions2(a1, a2, a3), 1);
  EXPECT_EQ(opposite_directions2(a1, a2, b3), 0);
}

TEST(PatchLoops, SmoothFlags) {
  auto c = cylinder(2);
  std::vector<int32_t> flags(8, -1);
  // Closed in v: the first patch of a row tests its corner against the last
  // points of the rows; the first row of a grid open in u gets 0.
  fill_patch_smooth_flags2(c.data(), 2, 4, 2, 1, flags.data());
  EXPECT_EQ(flags, (std::vector<int32_t>{0, 0, 0, 0, 1, 1, 1, 1}));
  // Open in v: the first patch of each row has no corner before it.
  fill_patch_smooth_flags2(c.data(), 2, 4, 1, 1, flags.data());
  EXPECT_EQ(flags, (std::vector<int32_t>{0, 0, 0, 0, 0, 1, 1, 1}));
  // A bend at the corner of patch (1, 2): the twin points at row 4, points
  // 7 and 8 (0-based) move outwards.
  auto bent = c;
  for (int r : {3, 4})
    for (int p : {7, 8}) bent[(static_cast<size_t>(r) * 16 + p) * 3] *= 1.1;
  fill_patch_smooth_flags2(bent.data(), 2, 4, 2, 1, flags.data());
  EXPECT_EQ(flags[6], 0);
  EXPECT_EQ(flags[5], 1);
  // A corner where one segment is shorter than 5e-6.
  auto shrunk = c;
  for (int r : {3, 4}) {
    double* p6 = &shrunk[(static_cast<size_t>(r) * 16 + 6) * 3];
    const double* p7 = &shrunk[(static_cast<size_t>(r) * 16 + 7) * 3];
    for (int k = 0; k < 3; ++k) p6[k] = p7[k] + (p6[k] - p7[k]) * 1e-7;
  }
  fill_patch_smooth_flags2(shrunk.data(), 2, 4, 2, 1, flags.data());
  EXPECT_EQ(flags[6], 0);
}

}  // namespace triangulate_patchmesh_patchmesh_loops_test
