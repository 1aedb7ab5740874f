#include "mesh/tol_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace mesh_tol_grid_test {

namespace {

bool equal_within(const float* a, const float* b, double tol) {
  for (int i = 0; i < 3; ++i)
    if (!(std::fabs(double(a[i]) - b[i]) <= tol)) return false;
  return true;
}

// Whether q's cell is among the cells near p.
bool found_near(const TolGrid& g, const float* p, const float* q) {
  TolGrid::Cell c;
  if (!g.cell_of(q, &c)) return false;
  bool found = false;
  g.each_near(p, [&](const TolGrid::Cell& k) { found = found || k == c; });
  return found;
}

// A point at most tol from p on each axis, often exactly on the bound; an
// infinite tol reaches as far as spread.
void near_point(const float* p, double tol, double spread, std::mt19937& rng, float* q) {
  tol = std::min(tol, spread);
  std::uniform_int_distribution<int> pick(0, 4);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int i = 0; i < 3; ++i) {
    const int k = pick(rng);
    const double d = k == 0 ? -tol : k == 1 ? tol : k == 2 ? 0.0 : u(rng) * tol;
    q[i] = static_cast<float>(double(p[i]) + d);
  }
}

}  // namespace

TEST(TolGridTest, EveryPointWithinTheToleranceLiesInANearCell) {
  struct Case {
    double tol;
    double scale;  // coordinates up to this size
  };
  const Case cases[] = {{1e-5, 1.0},  {1e-5, 100.0}, {1e-3, 1e4},  {1e-5, 1e7},
                        {1e-6, 1e12}, {1e-30, 1.0},  {1e-5, 1e38}, {0.0, 10.0},
                        {INFINITY, 10.0}, {INFINITY, 1e38}};
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    const TolGrid g(c.tol);
    std::uniform_real_distribution<double> coord(-c.scale, c.scale);
    int tried = 0;
    for (int n = 0; n < 20000; ++n) {
      float p[3], q[3];
      for (float& x : p) x = static_cast<float>(coord(rng));
      near_point(p, c.tol, 2.0 * c.scale, rng, q);
      if (!TolGrid::finite(q) || !equal_within(p, q, c.tol)) continue;
      ++tried;
      ASSERT_TRUE(found_near(g, p, q)) << "tol " << c.tol << " scale " << c.scale << " p " << p[0]
                                       << " " << p[1] << " " << p[2];
    }
    EXPECT_GT(tried, 4000) << c.tol << " " << c.scale;
  }
}

TEST(TolGridTest, NearCellsAreFewAndPointsNotFiniteHaveNone) {
  const TolGrid g(1e-5);
  const float p[3] = {0.25f, -3.0f, 1e6f};
  int cells = 0;
  EXPECT_TRUE(g.each_near(p, [&](const TolGrid::Cell&) { ++cells; }));
  EXPECT_GE(cells, 1);
  EXPECT_LE(cells, 27);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const float bad : {nan, inf, -inf}) {
    const float q[3] = {0.0f, bad, 0.0f};
    TolGrid::Cell c;
    EXPECT_FALSE(g.cell_of(q, &c));
    int called = 0;
    EXPECT_FALSE(g.each_near(q, [&](const TolGrid::Cell&) { ++called; }));
    EXPECT_EQ(called, 0);
  }
  // -0 and +0 share a cell; huge coordinates of one sign share the outermost.
  const float zero[3] = {0.0f, 0.0f, 0.0f}, minus[3] = {-0.0f, -0.0f, -0.0f};
  TolGrid::Cell a, b;
  ASSERT_TRUE(g.cell_of(zero, &a) && g.cell_of(minus, &b));
  EXPECT_EQ(a, b);
  const float big1[3] = {3e38f, 3e38f, -3e38f}, big2[3] = {1e37f, 2e38f, -1e38f};
  ASSERT_TRUE(g.cell_of(big1, &a) && g.cell_of(big2, &b));
  EXPECT_EQ(a, b);
}

TEST(TolGridTest, AnInfiniteToleranceMakesEveryFinitePointMeet) {
  const TolGrid g(INFINITY);
  const float pts[][3] = {{0, 0, 0}, {-0.0f, 1, -1}, {3e38f, -3e38f, 1e-30f}, {-3.4e38f, 3.4e38f, 7}};
  for (const auto& p : pts) {
    int cells = 0;
    EXPECT_TRUE(g.each_near(p, [&](const TolGrid::Cell& c) {
      ++cells;
      EXPECT_EQ(c, TolGrid::Cell{});
    }));
    EXPECT_EQ(cells, 1);
    for (const auto& q : pts) EXPECT_TRUE(found_near(g, p, q));
  }
  const float q[3] = {0.0f, NAN, 0.0f};
  TolGrid::Cell c;
  EXPECT_FALSE(g.cell_of(q, &c));
}

}  // namespace mesh_tol_grid_test
