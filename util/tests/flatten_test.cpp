#include "util/flatten.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "util/bezier.h"
#include "util/poly.h"
#include "util/roots.h"

namespace util_flatten_test {

namespace {

struct FreeState : ::testing::Environment {
  void TearDown() override {
    reset_flatten_state();
    free_bernstein_caches();
  }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new FreeState);

struct Segment {
  int kind;
  double t0, t1;
  double start[3], end[3];
  double parameter, deviation;
};

void collect(void* user, int kind, const double interval[2], const double start[4], const double end[4],
             double parameter, double deviation, const double*, UtilTrap*) {
  Segment s{kind, interval[0], interval[1], {start[0], start[1], start[2]}, {end[0], end[1], end[2]}, parameter,
            deviation};
  static_cast<std::vector<Segment>*>(user)->push_back(s);
}

// A curve from power coefficients per coordinate.
struct Curve {
  RealArray headers[4];
  ComponentCurves set;
  Curve(std::vector<double> x, std::vector<double> y, std::vector<double> z) {
    init_component_curves(&set, headers);
    const std::vector<double>* c[3] = {&x, &y, &z};
    for (int i = 0; i < 3; ++i) {
      real_array_set_length(set.c[i], c[i]->size());
      for (std::size_t k = 0; k < c[i]->size(); ++k) set.c[i]->data[k] = (*c[i])[k];
    }
  }
  ~Curve() { free_component_curves(&set); }
  double at(int i, double t) const { return poly_eval(set.c[i], t); }
};

std::vector<Segment> flatten(const Curve& c, double tol, int type, int mode) {
  std::vector<Segment> out;
  UtilTrap trap;
  const uint32_t code = util_trap_run(trap, [&] { flatten_curve(&c.set, collect, &out, tol, type, mode, &trap); });
  EXPECT_EQ(code, 0u);
  return out;
}

// Segments cover [0, 1] in order.
void expect_cover(const std::vector<Segment>& s) {
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s.front().t0, 0);
  EXPECT_EQ(s.back().t1, 1);
  for (std::size_t i = 1; i < s.size(); ++i) EXPECT_EQ(s[i].t0, s[i - 1].t1);
}

// The largest distance of the curve from each segment's chord, sampled.
double worst_distance(const Curve& c, const std::vector<Segment>& segs) {
  double worst = 0;
  for (const Segment& s : segs) {
    double chord[3], l2 = 0;
    for (int i = 0; i < 3; ++i) {
      chord[i] = s.end[i] - s.start[i];
      l2 += chord[i] * chord[i];
    }
    for (int k = 0; k <= 50; ++k) {
      const double t = s.t0 + (s.t1 - s.t0) * k / 50.0;
      double p[3], o = 0;
      for (int i = 0; i < 3; ++i) {
        p[i] = c.at(i, t) - s.start[i];
        o += p[i] * chord[i];
      }
      const double f = l2 > 0 ? o / l2 : 0;
      double d = 0;
      for (int i = 0; i < 3; ++i) d += (p[i] - f * chord[i]) * (p[i] - f * chord[i]);
      worst = std::max(worst, std::sqrt(d));
    }
  }
  return worst;
}

TEST(Flatten, StraightLineIsOneSegmentByEveryType) {
  Curve line({1, 2}, {0, -1}, {3, 0.5});
  for (int type = 0; type <= 2; ++type) {
    const auto segs = flatten(line, 0.01, type, 3);
    ASSERT_EQ(segs.size(), 1u) << type;
    EXPECT_EQ(segs[0].kind, FLATTEN_SEGMENT_OK);
    EXPECT_EQ(segs[0].t0, 0);
    EXPECT_EQ(segs[0].t1, 1);
    EXPECT_EQ(segs[0].deviation, 0) << type;
    EXPECT_EQ(segs[0].end[0], 3);
  }
}

TEST(Flatten, ClosedCurveIsSplit) {
  // A closed loop: start and end both at the origin.
  Curve loop({0, 1, -1}, {0, 0, 1, -1}, {0});
  for (int type = 0; type <= 2; ++type) {
    const auto segs = flatten(loop, 0.001, type, 3);
    ASSERT_GE(segs.size(), 2u) << type;
    expect_cover(segs);
    for (const Segment& s : segs) EXPECT_NE(s.kind, FLATTEN_SEGMENT_DEGENERATED) << type;
    EXPECT_LE(worst_distance(loop, segs), 0.001 * 1.0001) << type;
  }
}

TEST(Flatten, PlanarCubicSplitPoints) {
  // Asymmetric planar cubic: y = t(1 - t)(1 + 2t), largest distance from
  // the chord (the x axis) at t = (1 + sqrt(7)) / 6.
  Curve cubic({0, 1}, {0, 1, 1, -2}, {0});
  const double tmax = (1 + std::sqrt(7.0)) / 6;
  const double dmax = tmax * (1 - tmax) * (1 + 2 * tmax);
  // A tolerance above the largest distance: one segment, deviation found.
  auto one = flatten(cubic, dmax * 1.01, 2, 1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_NEAR(one[0].parameter, tmax, 1e-12);
  EXPECT_NEAR(one[0].deviation, dmax * dmax, 1e-12);
  // Below it: mode 1 splits at the largest deviation, mode 0 in the middle.
  auto at_max = flatten(cubic, dmax * 0.9, 2, 1);
  ASSERT_GE(at_max.size(), 2u);
  EXPECT_NEAR(at_max[0].t1, tmax, 1e-12);
  expect_cover(at_max);
  auto middle = flatten(cubic, dmax * 0.9, 2, 0);
  ASSERT_GE(middle.size(), 2u);
  EXPECT_EQ(middle[0].t1, 0.5);
  expect_cover(middle);
  for (int type = 0; type <= 2; ++type) {
    auto fine = flatten(cubic, 1e-4, type, 3);
    expect_cover(fine);
    EXPECT_LE(worst_distance(cubic, fine), 1e-4 * 1.0001) << type;
  }
}

TEST(Flatten, CoincidentControlPointsDoNotCount) {
  // Control points 0, 0, 1, 1 (x) and y the same: a straight line whose
  // inner control points coincide with their neighbours.
  Curve c({0, 0, 3, -2}, {0, 0, 3, -2}, {0});
  auto segs = flatten(c, 1e-9, 0, 3);
  ASSERT_EQ(segs.size(), 1u);
  EXPECT_EQ(segs[0].deviation, 0);
}

TEST(Flatten, BadToleranceRaises) {
  Curve line({0, 1}, {0}, {0});
  std::vector<Segment> out;
  UtilTrap trap;
  EXPECT_EQ(util_trap_run(trap, [&] { flatten_curve(&line.set, collect, &out, 0, 0, 3, &trap); }), FLATTEN_BAD_HEIGHT);
  EXPECT_EQ(flatten_curve(&line.set, collect, &out, -1, 0, 3, nullptr), 0);
  EXPECT_TRUE(out.empty());
  // A type outside 0-2 answers the mode.
  EXPECT_EQ(flatten_curve(&line.set, collect, &out, 0.1, 5, 1, nullptr), 1);
}

}  // namespace

}  // namespace util_flatten_test
