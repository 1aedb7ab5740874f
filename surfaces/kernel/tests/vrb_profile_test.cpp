#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "surfaces/kernel/blend_types.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/vrb_records.h"

namespace surfaces_kernel_vrb_profile_test {

namespace {

// Segments between consecutive radii, each of mean spine length 1 unless
// lengths are given; a closed set links its ends.
struct Blend {
  Blend(std::vector<double> radii, bool closed, std::vector<double> lengths = {}) {
    const int n = static_cast<int>(radii.size()) - 1;
    segments.resize(static_cast<std::size_t>(n));
    weights.assign(static_cast<std::size_t>(n), std::vector<double>(50, 0.0));
    set.closed = closed ? 1 : 2;
    set.segment_count = n;
    set.segments = segments.data();
    for (int i = 0; i < n; ++i) {
      VrbSegment& s = segments[static_cast<std::size_t>(i)];
      const double r0 = radii[static_cast<std::size_t>(i)], r1 = radii[static_cast<std::size_t>(i) + 1];
      s.d[2] = std::fmin(r0, r1);
      s.d[3] = std::fmax(r0, r1);
      s.d[24] = lengths.empty() ? 1.0 : lengths[static_cast<std::size_t>(i)];
      s.direction = r0 == r1 ? 2 : r1 > r0 ? 1 : 0;
      s.owner = &set;
      s.radius_weights = weights[static_cast<std::size_t>(i)].data();
      for (int k = 0; k < 50; ++k) s.radius_weights[k] = 1.0 - k / 49.0;
      s.next = i + 1 < n ? &segments[static_cast<std::size_t>(i) + 1] : closed ? &segments[0] : nullptr;
      s.previous = i > 0 ? &segments[static_cast<std::size_t>(i) - 1] : closed ? &segments.back() : nullptr;
    }
  }
  // Runs the profile of every run; the kernel error code, 0 without one.
  int profile() {
    try {
      detect_mono_sequence(&set);
      for (int r = 0; r < set.run_count; ++r) calc_bulge_rball(set.run_starts[r]);
    } catch (const KernelError& e) {
      return e.code;
    }
    return 0;
  }
  // The radius the weights give at t of segment i.
  double radius(int i, int k) const {
    const VrbSegment& s = segments[static_cast<std::size_t>(i)];
    const double start = s.direction == 1 ? s.d[2] : s.d[3];
    const double end = s.direction == 1 ? s.d[3] : s.d[2];
    return s.radius_weights[k] * start + (1 - s.radius_weights[k]) * end;
  }
  VrbSegmentSet set{};
  std::vector<VrbSegment> segments;
  std::vector<std::vector<double>> weights;
};

class VrbProfile : public KernelTest {};

TEST_F(VrbProfile, OneRisingSegmentHasLinearWeights) {
  Blend b({1, 2}, false);
  ASSERT_EQ(b.profile(), 0);
  ASSERT_EQ(b.set.run_count, 1);
  for (int k = 0; k < 50; ++k) EXPECT_NEAR(b.segments[0].radius_weights[k], 1.0 - k / 49.0, 1e-12) << k;
}

TEST_F(VrbProfile, PeakHasZeroSlopeAtTheJointAndChordSlopeAtTheStart) {
  Blend b({1, 3, 1}, false);
  ASSERT_EQ(b.profile(), 0);
  ASSERT_EQ(b.set.run_count, 2);
  EXPECT_EQ(b.set.run_starts[0], &b.segments[0]);
  EXPECT_EQ(b.set.run_starts[1], &b.segments[1]);
  // Slope m0 = 2 (the chord), m1 = 0: h = -2t^3 + 2t^2 + 2t over D = 2.
  const double dt = 1.0 / 49;
  EXPECT_NEAR((b.radius(0, 1) - b.radius(0, 0)) / dt, 2.0, 0.05);
  EXPECT_NEAR((b.radius(0, 49) - b.radius(0, 48)) / dt, 0.0, 0.1);
  EXPECT_NEAR((b.radius(1, 1) - b.radius(1, 0)) / dt, 0.0, 0.1);
  EXPECT_NEAR(b.radius(0, 49), 3.0, 1e-12);
  EXPECT_NEAR(b.radius(1, 49), 1.0, 1e-12);
}

TEST_F(VrbProfile, ClosedBlendRunsSkipTheConstantSegment) {
  Blend b({2, 4, 2, 2}, true);
  ASSERT_EQ(b.profile(), 0);
  ASSERT_EQ(b.set.run_count, 2);
  EXPECT_EQ(b.set.run_starts[0], &b.segments[0]);
  EXPECT_EQ(b.set.run_starts[1], &b.segments[1]);
  for (int k = 0; k < 50; ++k) EXPECT_DOUBLE_EQ(b.segments[2].radius_weights[k], 1.0 - k / 49.0);
  // Both ends of both runs have slope 0: a smooth step.
  EXPECT_NEAR(b.segments[0].radius_weights[1], 1.0, 0.01);
  EXPECT_NEAR(b.segments[1].radius_weights[48], 0.0, 0.01);
}

TEST_F(VrbProfile, CollinearRadiiGiveTheLinearRamp) {
  Blend b({1, 2, 3, 4, 5}, false);
  ASSERT_EQ(b.profile(), 0);
  ASSERT_EQ(b.set.run_count, 1);
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 50; ++k) EXPECT_NEAR(b.radius(i, k), 1.0 + i + k / 49.0, 1e-9) << i << " " << k;
}

TEST_F(VrbProfile, RunStartsFollowTheDirections) {
  struct Case {
    std::vector<double> radii;
    bool closed;
    int runs;
  };
  const Case cases[] = {{{1, 1, 1}, false, 0}, {{1, 2, 1}, false, 2}, {{1, 2, 2, 3}, false, 2},
                        {{2, 1, 2, 1, 2}, true, 4}, {{1, 2, 3, 1}, true, 2}};
  for (const Case& c : cases) {
    Blend b(c.radii, c.closed);
    ASSERT_EQ(b.profile(), 0);
    EXPECT_EQ(b.set.run_count, c.runs) << c.radii.size();
  }
}

TEST_F(VrbProfile, AkimaSlopeFollowsTheStraightSide) {
  // Chords of slopes 1, 2, 2: point 1 takes the slope of the straight side
  // after it; point 2, straight on both sides, the chords' mean.
  const ProfilePoint p[4] = {{0, 0}, {1, 1}, {2, 3}, {3, 5}};
  double m = 0;
  radius_profile_slope(1, 3, p, &m);
  EXPECT_NEAR(m, 2.0, 1e-12);
  radius_profile_slope(0, 3, p, &m);
  EXPECT_LT(m, 1.0);
}

}  // namespace

}  // namespace surfaces_kernel_vrb_profile_test
