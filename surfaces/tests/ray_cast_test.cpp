#include "surfaces/ray_cast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "core/grid.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "core/tests/record_fixture.h"
#include "surfaces/tests/grid_fixture.h"
#include "surfaces/bspline_basis.h"
#include "surfaces/ray_patch.h"
#include "surfaces/trim_curves.h"

namespace surfaces_ray_cast_test {

namespace {


// One flat Bezier patch z = 2 over [0, 3]^2: row i at y = i, point j at x = j.
std::vector<float> flat_net() {
  std::vector<float> n;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) n.insert(n.end(), {float(j), float(i), 2});
  return n;
}

using RayCast = RayCastFixture;

// Uniform cubic B-spline point of a grid at surface parameters, in doubles.
void bspline_point(const Words& g, double row, double col, double out[3]) {
  const int i = std::min(static_cast<int>(row), grid_row_count(g.data()) - 4);
  const int j = std::min(static_cast<int>(col), grid_row_length(g.data()) - 4);
  auto w = [](double t, double n[4]) {
    const double s = 1 - t;
    n[0] = s * s * s / 6, n[1] = (3 * t * t * t - 6 * t * t + 4) / 6;
    n[2] = (-3 * t * t * t + 3 * t * t + 3 * t + 1) / 6, n[3] = t * t * t / 6;
  };
  double wu[4], wv[4];
  w(row - i, wu), w(col - j, wv);
  for (int k = 0; k < 3; ++k) {
    out[k] = 0;
    for (int a = 0; a < 4; ++a)
      for (int b = 0; b < 4; ++b)
        out[k] += wu[a] * wv[b] * word_float(chain_point(grid_row(g.data(), i + a + 1), 3, j + b + 1)[k]);
  }
}

}  // namespace

TEST_F(RayCast, FlatPatchHitAndItsParameters) {
  const std::vector<float> net = flat_net();
  const double o[3] = {1.2, 2.1, 10}, d[3] = {0, 0, -1};
  double best = 1e30;
  float hit[3], normal[3], row = -1, col = -1;
  reset_ray_patch_search();
  ASSERT_EQ(ray_bezier_patch_hit(o, d, &best, net.data(), hit, normal, &row, &col, 6), 1);
  EXPECT_NEAR(hit[0], 1.2, 1e-5);
  EXPECT_NEAR(hit[1], 2.1, 1e-5);
  EXPECT_NEAR(hit[2], 2, 1e-5);
  EXPECT_NEAR(best, 8, 1e-5);
  EXPECT_NEAR(row, 0.7, 1e-5);
  EXPECT_NEAR(col, 0.4, 1e-5);
  EXPECT_NEAR(normal[0], 0, 1e-9);
  EXPECT_NEAR(normal[1], 0, 1e-9);
  EXPECT_GT(std::fabs(normal[2]), 0);
  // Only a nearer hit replaces it; a hit behind the origin counts by size.
  EXPECT_EQ(ray_bezier_patch_hit(o, d, &best, net.data(), hit, normal, &row, &col, 6), 0);
  const double below[3] = {1.2, 2.1, -1};
  best = 1e30;
  ASSERT_EQ(ray_bezier_patch_hit(below, d, &best, net.data(), hit, normal, &row, &col, 6), 1);
  EXPECT_NEAR(best, -3, 1e-5);
  // A line beside the patch misses.
  const double beside[3] = {4, 1, 10};
  best = 1e30;
  EXPECT_EQ(ray_bezier_patch_hit(beside, d, &best, net.data(), hit, normal, &row, &col, 6), 0);
}

TEST_F(RayCast, NearestHitOnASurface) {
  Words bez(99, 0);
  {
    const std::vector<float> n = flat_net();
    std::vector<Words> rows;
    for (int i = 0; i < 4; ++i)
      rows.push_back(point_list(BEZ_CTRL3, CONTROL, 12, std::vector<float>(n.begin() + 12 * i, n.begin() + 12 * i + 12)));
    bez = node_list(SURFACE, 99, rows);
  }
  const float o[3] = {1.2f, 2.1f, 10}, down[3] = {0, 0, -1};
  float hit[3], col = -1, row = -1;
  // Straight down the z axis: tilted by 1e-6, still a hit.
  ASSERT_EQ(ray_surface_nearest_hit(bez.data(), o, down, hit, &col, &row, 0), 1);
  EXPECT_NEAR(hit[0], 1.2, 1e-4);
  EXPECT_NEAR(hit[1], 2.1, 1e-4);
  EXPECT_NEAR(hit[2], 2, 1e-5);
  EXPECT_NEAR(row, 0.7, 1e-4);
  EXPECT_NEAR(col, 0.4, 1e-4);
  EXPECT_EQ(patch_net_cache_patches(), 1);
  // From a point on the surface: no hit away from the origin.
  const float on[3] = {1.2f, 2.1f, 2};
  EXPECT_EQ(ray_surface_nearest_hit(bez.data(), on, down, hit, &col, &row, 1), 0);
  EXPECT_FLOAT_EQ(hit[2], 2.0f);
  const float away[3] = {9, 9, 10};
  hit[0] = 77;
  EXPECT_EQ(ray_surface_nearest_hit(bez.data(), away, down, hit, &col, &row, 1), 0);
  EXPECT_EQ(hit[0], 77);
}

TEST_F(RayCast, RandomBsplineGridsAreHitOnTheSurface) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> z(-1, 1), at(0.6f, 2.4f), tilt(-0.1f, 0.1f);
  for (int trial = 0; trial < 3; ++trial) {
    Words g = grid_surface(BSP_CTRL3, 6, 6, [&](int r, int c, float p[3]) {
      p[0] = static_cast<float>(c), p[1] = static_cast<float>(r), p[2] = z(rng);
    });
    for (int k = 0; k < 20; ++k) {
      // A point over the surface's domain (x, y in [2, 5]) and a tilted ray.
      const float o[3] = {2 + at(rng), 2 + at(rng), 5}, d[3] = {tilt(rng), tilt(rng), -1};
      float hit[3], col = 0, row = 0;
      ASSERT_EQ(ray_surface_nearest_hit(g.data(), o, d, hit, &col, &row, k > 0), 1) << trial << " " << k;
      double s[3];
      bspline_point(g, row, col, s);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(hit[c], s[c], 1e-3) << trial << " " << k;
      // On the line.
      const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + 1);
      const double t = (o[2] - hit[2]) * len;
      for (int c = 0; c < 2; ++c) EXPECT_NEAR(hit[c], o[c] + t * d[c] / len, 1e-4);
    }
  }
}

TEST_F(RayCast, DeepSubdivisionOfAWidePatchStaysInRange) {
  // Coordinates of a million and a ray through the middle at full depth: the
  // integer subdivision must not overflow (UndefinedBehaviorSanitizer).
  std::vector<float> net;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      net.insert(net.end(), {1e6f * j - 3e5f * i, 1e6f * i, (i * j % 3) * 4e5f - 7e5f});
  const double o[3] = {1.3e6, 1.4e6, 5e6}, d[3] = {0, 0, -1};
  double best = 1e30;
  float hit[3], normal[3], row, col;
  reset_ray_patch_search();
  ASSERT_EQ(ray_bezier_patch_hit(o, d, &best, net.data(), hit, normal, &row, &col, 6), 1);
  EXPECT_NEAR(hit[0], 1.3e6, 1);
  EXPECT_NEAR(hit[1], 1.4e6, 1);
}

TEST_F(RayCast, BoxAndQuadTests) {
  const float box[6] = {0, 0, 0, 1, 1, 1};
  struct Case {
    double o[3], d[3];
    int want;
  } cases[] = {
      {{0.5, 0.5, 0.5}, {1, 0, 0}, 1},  // inside
      {{0.5, 0.5, 5}, {0, 0, 1}, 1},    // the whole line counts
      {{2, 2, 5}, {0, 0, -1}, 0},
      {{-1, 0.5, 0.5}, {1, 0, 0}, 1},
      {{-1, 3, 0.5}, {1, 1, 0}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ray_hits_box(c.o, c.d, box), c.want);
  const int32_t around[8] = {-5, -5, 5, -5, 5, 5, -5, 5};
  const int32_t edge[8] = {0, -5, 5, -5, 5, 5, 0, 5};
  const int32_t corner[8] = {0, 0, 5, 0, 5, 5, 0, 5};
  const int32_t off[8] = {1, 1, 5, 1, 5, 5, 1, 5};
  EXPECT_EQ(point_in_quad_at_origin(around), 1);
  EXPECT_EQ(point_in_quad_at_origin(edge), 2);
  EXPECT_EQ(point_in_quad_at_origin(corner), 2);
  EXPECT_EQ(point_in_quad_at_origin(off), 0);
}

TEST_F(RayCast, DrapingKeepsTheOffsetAndRefusesACentredReference) {
  Words g = grid_surface(BSP_CTRL3, 5, 5, [](int r, int c, float p[3]) {
    p[0] = static_cast<float>(c), p[1] = static_cast<float>(r), p[2] = 0;
  });
  Words curves = node_list(CURVESET, 99, {point_list(POLYL3, PDATA, 12, {2.5f, 3, 12, 3.5f, 3, 12})});
  const float ref[3] = {0, 0, 10}, centre[3] = {3, 3, 0}, up[3] = {0, 0, 1};
  ASSERT_EQ(drape_curves_onto_surface(curves.data(), g.data(), ref, centre, up, 3, 1, 0), 1);
  const int32_t* c = get_record_data(curves.data());
  EXPECT_NEAR(word_float(chain_point(c, 3, 1)[2]), 2.0f, 1e-4f);
  EXPECT_NEAR(word_float(chain_point(c, 3, 1)[0]), 2.5f, 1e-4f);
  EXPECT_NEAR(word_float(chain_point(c, 3, 2)[2]), 2.0f, 1e-4f);
  // Radially with the reference on the centre: no offset to keep.
  const Words before = curves;
  EXPECT_EQ(drape_curves_onto_surface(curves.data(), g.data(), centre, centre, up, 4, 1, 1), 0);
  EXPECT_EQ(curves, before);
}

TEST_F(RayCast, ProjectedClampedSplineIsInterpolatedAgain) {
  Words g = grid_surface(BSP_CTRL3, 6, 6, [](int r, int c, float p[3]) {
    p[0] = static_cast<float>(c), p[1] = static_cast<float>(r), p[2] = 0.1f * static_cast<float>(r + c);
  });
  // Clamped: 3 + 3 + 3 points.
  Words curve = point_list(BSP_CURV3, PDATA, 12, {3, 3, 5, 3, 3, 5, 3, 3, 5, 3.5f, 3.2f, 5, 4, 3.5f, 5,
                                                  4.5f, 4, 5, 4.5f, 4, 5, 4.5f, 4, 5});
  const float down[3] = {0, 0, -1};
  std::vector<int32_t> out;
  ASSERT_EQ(project_curve_onto_surface(curve.data(), g.data(), down, 0, &out), 1);
  EXPECT_EQ(out[W_LISTTYPE], BSP_CURV3);
  EXPECT_EQ(rec_datalen(out.data()), rec_datalen(curve.data()));  // 4 knot points + 4
  EXPECT_EQ(curve3d_end_condition(out.data()), 1);
  // The curve's start lies on the surface: z = 0.1 (x + y) - 0.4 over the grid.
  const int32_t* p = chain_point(out.data(), 3, 1);
  EXPECT_NEAR(word_float(p[2]), 0.1f * (word_float(p[0]) + word_float(p[1])), 1e-3f);
}

TEST_F(RayCast, IntegerPolygonRule) {
  // A square with a spike: (0,0) (10,0) (10,10) (5,15) (0,10).
  const int32_t poly[] = {0, 0, 10, 0, 10, 10, 5, 15, 0, 10};
  const struct {
    int64_t x, y;
    int want;
  } cases[] = {{5, 5, 1},  {11, 5, 0}, {0, 0, 2},  {5, 0, 2},   {10, 4, 2},
               {5, 15, 2}, {-1, 10, 0}, {4, 10, 1}, {-1, 15, 0}, {7, 13, 2}, {6, 13, 1}};
  for (const auto& c : cases) EXPECT_EQ(point_in_int_polygon(c.x, c.y, poly, 5), c.want) << c.x << "," << c.y;
}

TEST_F(RayCast, TrimLoopsCutHolesIntoThePatch) {
  const std::vector<float> net = flat_net();
  const double o[3] = {1.2, 2.1, 10}, d[3] = {0, 0, -1};  // row 0.7, column 0.4
  // A hole around (row 0.7, column 0.4) of the surface's second patch of two
  // across the rows: loops in (column, row) patch units.
  const Words hole = node_list(INTERSET2, 99, {point_list(POLYG2, PDATA, 12, {0.3f, 1.6f, 0.5f, 1.6f, 0.5f, 1.8f, 0.3f, 1.8f})});
  RayTrimLoops trims = ray_trim_loops_of_group(hole.data(), 2, 1);
  ASSERT_EQ(trims.loops.size(), 1u);
  double best = 1e30;
  float hit[3], normal[3], row = -1, col = -1;
  trims.patch_row = 1;
  reset_ray_patch_search();
  EXPECT_EQ(ray_bezier_patch_hit(o, d, &best, net.data(), hit, normal, &row, &col, 6, &trims), 0);
  // The same patch as the first of the two misses the hole.
  trims.patch_row = 0;
  ASSERT_EQ(ray_bezier_patch_hit(o, d, &best, net.data(), hit, normal, &row, &col, 6, &trims), 1);
  EXPECT_NEAR(row, 0.7, 1e-5);
  // An island inside the hole (two loops around the point) keeps the hit.
  const Words island = node_list(INTERSET2, 99, {point_list(POLYG2, PDATA, 12, {0.3f, 1.6f, 0.5f, 1.6f, 0.5f, 1.8f, 0.3f, 1.8f}),
                                                  point_list(POLYG2, PDATA, 12, {0.35f, 1.65f, 0.45f, 1.65f, 0.45f, 1.75f, 0.35f, 1.75f})});
  trims = ray_trim_loops_of_group(island.data(), 2, 1);
  trims.patch_row = 1;
  best = 1e30;
  EXPECT_EQ(ray_bezier_patch_hit(o, d, &best, net.data(), hit, normal, &row, &col, 6, &trims), 1);
}

}  // namespace surfaces_ray_cast_test
