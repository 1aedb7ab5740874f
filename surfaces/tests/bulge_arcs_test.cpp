// Arcs of DXF bulges.
#include "surfaces/bulge_arcs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace surfaces_bulge_arcs_test {

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(BulgeArcs, ArcsOfTheQuarterHalfAndThreeQuarterTurns) {
  struct Case {
    double bulge, cx, cy, r, start, sweep;
  };
  const double q = std::tan(kPi / 8), tq = std::tan(3 * kPi / 8), half = std::sqrt(2.0) / 2;
  const Case cases[] = {
      {q, 0, 0, 1, 0, kPi / 2},
      {-q, 1, 1, 1, -kPi / 2, -kPi / 2},
      {1, 0.5, 0.5, half, -kPi / 4, kPi},
      {-1, 0.5, 0.5, half, -kPi / 4, -kPi},
      {tq, 1, 1, 1, -kPi / 2, 3 * kPi / 2},  // right of the chord from (1, 0) to (0, 1)
  };
  for (const Case& c : cases) {
    double centre[2] = {}, r = 0, start = 0, sweep = 0;
    ASSERT_EQ(bulge_to_arc(1, 0, 0, 1, c.bulge, centre, &r, &start, &sweep), 1) << c.bulge;
    EXPECT_NEAR(centre[0], c.cx, 1e-6) << c.bulge;
    EXPECT_NEAR(centre[1], c.cy, 1e-6) << c.bulge;
    EXPECT_NEAR(r, c.r, 1e-6) << c.bulge;
    EXPECT_NEAR(start, c.start, 1e-6) << c.bulge;
    EXPECT_NEAR(sweep, c.sweep, 1e-6) << c.bulge;
  }
}

TEST(BulgeArcs, StraightNonFiniteOrPointSegmentsWriteNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    double x1, y1, x2, y2, bulge;
  };
  const Case cases[] = {
      {1, 0, 0, 1, 0},   {1, 0, 0, 1, 1e-7}, {1, 0, 0, 1, nan}, {1, 0, 0, 1, inf},
      {nan, 0, 0, 1, 1}, {1, 0, inf, 1, 1},  {2, 3, 2, 3, 0.5},  // a zero chord
  };
  for (const Case& c : cases) {
    double centre[2] = {7, 7}, r = 7, start = 7, sweep = 7;
    EXPECT_EQ(bulge_to_arc(c.x1, c.y1, c.x2, c.y2, c.bulge, centre, &r, &start, &sweep), 0) << c.bulge;
    EXPECT_EQ(centre[0], 7);
    EXPECT_EQ(centre[1], 7);
    EXPECT_EQ(r, 7);
    EXPECT_EQ(start, 7);
    EXPECT_EQ(sweep, 7);
  }
}

}  // namespace

}  // namespace surfaces_bulge_arcs_test
