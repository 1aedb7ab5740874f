#include "surfaces/arc_chains.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/record_types.h"
#include "core/records.h"
#include "core/tests/file_test_util.h"

namespace surfaces_arc_chains_test {

namespace {

using Points = std::vector<float>;

Points points(const std::vector<int32_t>& rec) {
  Points out;
  for (int i = 0; i < rec[W_DATALEN]; ++i) out.push_back(word_float(rec[static_cast<std::size_t>(rec[W_HEADLEN] + i)]));
  return out;
}

void expect_points(const Points& got, const Points& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 2e-6) << what << " word " << i;
}

std::vector<int32_t> chain(int count) { return std::vector<int32_t>(arc_chain_words(count), -1); }

constexpr float kHalfPi = 1.5707963f, kR = 0.70710678f;

}  // namespace

TEST(ArcChains, ArcPointsRunFromTheFirstAngleToTheSecond) {
  auto out = chain(3);
  arc_polyline_2d(2, 0, kHalfPi, 1, 1, 3, out.data());
  EXPECT_EQ(out[W_LISTTYPE], POLYL2);
  EXPECT_EQ(out[W_SUBTYPE], PDATA);
  expect_points(points(out), {3, 1, 1 + 2 * kR, 1 + 2 * kR, 1, 3}, "ascending");
  arc_polyline_2d(2, kHalfPi, 0, 1, 1, 3, out.data());
  expect_points(points(out), {1, 3, 1 + 2 * kR, 1 + 2 * kR, 3, 1}, "descending");
}

TEST(ArcChains, SupportPointsLieOnTheEndTangentsAndTheArc) {
  // A quarter circle of radius 2 in 6 support points, both directions.
  for (const bool down : {false, true}) {
    auto out = chain(6);
    arc_interp_points_2d(2, down ? kHalfPi : 0, down ? 0 : kHalfPi, 0, 0, 6, out.data());
    Points p = points(out);
    ASSERT_EQ(p.size(), 12u);
    if (down)
      for (std::size_t i = 0; i < 6; i += 2) std::swap(p[i], p[10 - i]), std::swap(p[i + 1], p[11 - i]);
    const double step = kHalfPi / 10;
    expect_points({p[0], p[1], p[2], p[3]}, {2, 0, 2, static_cast<float>(2 * std::tan(step))}, "start");
    expect_points({p[8], p[9], p[10], p[11]}, {static_cast<float>(2 * std::tan(step)), 2, 0, 2}, "end");
    // Points 3 and 4 evenly between the rays at one step from the ends.
    for (int k : {2, 3}) {
      const double a = step + (k - 1) * (kHalfPi - 2 * step) / 3;
      expect_points({p[2 * k], p[2 * k + 1]}, {static_cast<float>(2 * std::cos(a)), static_cast<float>(2 * std::sin(a))},
                    "inner");
    }
  }
}

TEST(ArcChains, ArcOfARadiusTakesTheCentreNearerToThePosition) {
  const float p1[2] = {0, 0}, p2[2] = {2, 0};
  struct Case {
    const char* what;
    float radius, near[2];
    Points middle;
  } cases[] = {
      // Both centres as near: the one at m + h n, (1, -1); the arc bulges up.
      {"tie", 1.41421356f, {1, 0}, {1, 0.41421356f}},
      {"upper centre", 1.41421356f, {1, 5}, {1, -0.41421356f}},
      // Half the chord: the half circle about the middle.
      {"half chord", 1, {1, -3}, {1, 1}},
  };
  for (const Case& c : cases) {
    auto out = chain(3);
    ASSERT_EQ(arc_center_from_radius(p1, p2, c.radius, 3, out.data(), c.near, 1), 1) << c.what;
    const Points p = points(out);
    expect_points(p, {0, 0, c.middle[0], c.middle[1], 2, 0}, c.what);
  }
  // Across the seam at pi: the shorter way, through (-sqrt 2, 0).
  const float a[2] = {-1, 1}, b[2] = {-1, -1}, origin[2] = {0, 0};
  auto out = chain(3);
  ASSERT_EQ(arc_center_from_radius(a, b, 1.41421356f, 3, out.data(), origin, 1), 1);
  expect_points(points(out), {-1, 1, -1.41421356f, 0, -1, -1}, "seam");
  // The support points of the same arc end on its end points.
  out = chain(5);
  ASSERT_EQ(arc_center_from_radius(a, b, 1.41421356f, 5, out.data(), origin, 2), 1);
  const Points p = points(out);
  expect_points({p[0], p[1], p[8], p[9]}, {-1, 1, -1, -1}, "support ends");
  // Nothing for another type or for one point twice.
  out = chain(3);
  EXPECT_EQ(arc_center_from_radius(a, b, 2, 3, out.data(), origin, 3), 0);
  EXPECT_EQ(arc_center_from_radius(a, a, 2, 3, out.data(), origin, 1), 0);
  // A radius short of half the chord has no arc.
  EXPECT_EQ(arc_center_from_radius(p1, p2, 0.999f, 3, out.data(), origin, 1), 0);
  EXPECT_EQ(arc_center_from_radius(p1, p2, 0.5f, 3, out.data(), origin, 2), 0);
  EXPECT_EQ(out[W_DATALEN], -1);
}

TEST(ArcChains, ArcThroughThreePointsPassesTheMiddleOne) {
  const float c30 = 0.8660254f;
  struct Case {
    const char* what;
    Points p;
    Points middle;
  } cases[] = {
      // From 330 to 30 degrees the arc crosses angle 0.
      {"over angle 0", {c30, -0.5f, 1, 0, c30, 0.5f}, {1, 0}},
      {"back over angle 0", {c30, 0.5f, 1, 0, c30, -0.5f}, {1, 0}},
      // From 0 to 90 degrees the long way, through 180 (middle at 225).
      {"long way", {1, 0, -1, 0, 0, 1}, {-kR, -kR}},
      {"long way back", {0, 1, -1, 0, 1, 0}, {-kR, -kR}},
      // Around the seam at pi.
      {"over pi", {-c30, 0.5f, -1, 0, -c30, -0.5f}, {-1, 0}},
  };
  for (const Case& c : cases) {
    auto out = chain(3);
    ASSERT_EQ(circle_through_3_points(&c.p[0], &c.p[2], &c.p[4], 3, out.data(), 1), 1) << c.what;
    const Points p = points(out);
    ASSERT_EQ(p.size(), 6u) << c.what;
    for (int k = 0; k < 2; ++k) {
      EXPECT_NEAR(p[k], c.p[k], 1e-5) << c.what;
      EXPECT_NEAR(p[2 + k], c.middle[k], 1e-5) << c.what;
      EXPECT_NEAR(p[4 + k], c.p[4 + k], 1e-5) << c.what;
    }
  }
  const float a[2] = {0, 0}, b[2] = {1, 1}, d[2] = {3, 3};
  auto out = chain(3);
  EXPECT_EQ(circle_through_3_points(a, b, d, 3, out.data(), 1), 0);
  EXPECT_EQ(circle_through_3_points(a, b, a, 3, out.data(), 2), 0);
  EXPECT_EQ(out[W_DATALEN], -1);
}

TEST(ArcChains, CirclePointsRunCounterclockwiseFromAngleZero) {
  auto out = chain(4);
  circle_polyline_2d(2, 1, -1, 4, out.data());
  EXPECT_EQ(out[W_LISTTYPE], POLYG2);
  EXPECT_EQ(out[W_SUBTYPE], PDATA);
  expect_points(points(out), {3, -1, 1, 1, -1, -1, 1, -3}, "square");
}

// Fillets, with a message catalogue whose text of message n is "M<n>".
class Fillets : public FileTest {
 protected:
  Fillets() : FileTest("arc_chains", {341}) {}
};

// The arc's points: all at the radius from the centre on the bisector, the
// ends on the legs at the tangent distance, running from the first leg.
void expect_fillet(const Points& p, const float prev[2], const float corner[2], const float next[2],
                   double r, const char* what) {
  ASSERT_GE(p.size(), 4u) << what;
  const double ax = prev[0] - corner[0], ay = prev[1] - corner[1], la = std::hypot(ax, ay);
  const double bx = next[0] - corner[0], by = next[1] - corner[1], lb = std::hypot(bx, by);
  const double half = std::acos((ax * bx + ay * by) / (la * lb)) / 2, t = r / std::tan(half);
  const double wx = ax / la + bx / lb, wy = ay / la + by / lb, lw = std::hypot(wx, wy);
  const double d = r / std::sin(half), cx = corner[0] + d * wx / lw, cy = corner[1] + d * wy / lw;
  for (std::size_t i = 0; i < p.size(); i += 2)
    EXPECT_NEAR(std::hypot(p[i] - cx, p[i + 1] - cy), r, 1e-4 * r) << what << " point " << i / 2;
  const std::size_t e = p.size() - 2;
  EXPECT_NEAR(p[0], corner[0] + t * ax / la, 1e-4 * r) << what;
  EXPECT_NEAR(p[1], corner[1] + t * ay / la, 1e-4 * r) << what;
  EXPECT_NEAR(p[e], corner[0] + t * bx / lb, 1e-4 * r) << what;
  EXPECT_NEAR(p[e + 1], corner[1] + t * by / lb, 1e-4 * r) << what;
}

TEST_F(Fillets, ArcTouchesBothLegsAtTheRadius) {
  struct Case {
    const char* what;
    float prev[2], corner[2], next[2], radius;
  } cases[] = {
      {"right angle", {10, 0}, {0, 0}, {0, 10}, 2},
      {"right angle, other way round", {0, 10}, {0, 0}, {10, 0}, 2},
      {"acute, unequal legs", {8, 1}, {1, 1}, {4, 6}, 0.5f},
      {"obtuse", {-5, 0}, {0, 0}, {4, 1}, 3},
      {"over the seam of the y axis", {-3, -4}, {0, 0}, {3, -4}, 1},
  };
  for (const Case& c : cases) {
    auto out = chain(7);
    ASSERT_EQ(fillet_arc_2d(c.prev, c.corner, c.next, c.radius, 7, out.data(), 1), 1) << c.what;
    EXPECT_EQ(out[W_LISTTYPE], POLYL2);
    expect_fillet(points(out), c.prev, c.corner, c.next, c.radius, c.what);
  }
  // The right angle's middle point lies on the bisector.
  const float prev[2] = {10, 0}, corner[2] = {0, 0}, next[2] = {0, 10};
  auto out = chain(3);
  ASSERT_EQ(fillet_arc_2d(prev, corner, next, 2, 3, out.data(), 1), 1);
  expect_points(points(out), {2, 0, 2 - 1.41421356f, 2 - 1.41421356f, 0, 2}, "middle");
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(Fillets, InterpolatedFilletOfManyPoints) {
  // More support points than the old fixed scratch held; the B-spline
  // passes through them, its ends on the tangent points.
  const float prev[2] = {10, 0}, corner[2] = {0, 0}, next[2] = {-3, 10};
  constexpr int kCount = 150;
  std::vector<int32_t> out(arc_chain_words(kCount + 6), -1);
  ASSERT_EQ(fillet_arc_2d(prev, corner, next, 4, kCount, out.data(), 2), 1);
  EXPECT_EQ(out[W_LISTTYPE], BSP_CURV2);
  const Points p = points(out);
  EXPECT_EQ(p.size(), 2u * (kCount + 4)) << "clamped: the ends three times";
  Points ends = {p[0], p[1], p[2], p[3], p[4], p[5]};
  ends.insert(ends.end(), p.end() - 6, p.end());
  std::vector<int32_t> arc(arc_chain_words(kCount));
  ASSERT_EQ(fillet_arc_2d(prev, corner, next, 4, kCount, arc.data(), 1), 1);
  const Points a = points(arc);
  expect_fillet(a, prev, corner, next, 4, "support");
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(ends[2 * k], a[0], 1e-4);
    EXPECT_NEAR(ends[2 * k + 1], a[1], 1e-4);
    EXPECT_NEAR(ends[6 + 2 * k], a[a.size() - 2], 1e-4);
    EXPECT_NEAR(ends[7 + 2 * k], a[a.size() - 1], 1e-4);
  }
}

TEST_F(Fillets, CornersWithoutAFilletAreRefused) {
  struct Case {
    const char* what;
    float prev[2], corner[2], next[2], radius;
  } cases[] = {
      {"corner on the previous point", {1, 1}, {1, 1.0005f}, {5, 5}, 1},
      {"corner on the next point", {0, 5}, {1, 1}, {1, 1}, 1},
      {"legs folding back", {4, 0}, {0, 0}, {9, 0}, 1},
      {"straight on", {-4, 0}, {0, 0}, {9, 0}, 1},
      {"no radius", {4, 0}, {0, 0}, {0, 4}, 0},
  };
  for (const Case& c : cases) {
    for (int type : {1, 2}) {
      g_boxes.clear();
      auto out = chain(20);
      EXPECT_EQ(fillet_arc_2d(c.prev, c.corner, c.next, c.radius, 8, out.data(), type), 0) << c.what;
      EXPECT_EQ(out, chain(20)) << c.what << ": nothing written";
      EXPECT_EQ(g_boxes, std::vector<std::string>{"M341"}) << c.what;
    }
  }
}

}  // namespace surfaces_arc_chains_test
