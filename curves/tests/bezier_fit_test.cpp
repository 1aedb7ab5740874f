#include "curves/bezier_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/shell.h"
#include "curves/bezier_handles.h"
#include "curves/fit_tangents.h"
#include "curves/tests/curve_test_util.h"

namespace curves_bezier_fit_test {

namespace {

using P3 = std::array<float, 3>;

P3 tangent(const Words& chain, int a, const int* flags = nullptr) {
  P3 t{};
  polyline_fit_tangent_3d(chain.data(), a, t.data(), flags);
  return t;
}

void expect_near(const P3& a, const P3& b, const char* what) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[static_cast<std::size_t>(k)], b[static_cast<std::size_t>(k)], 1e-5) << what;
}

TEST(FitTangents, StraightChainTwoPointsAndCornerFlags) {
  // A straight chain with uneven steps: unit chords sum inside, ends along the chain.
  const Words line = curve_record(POLYL3, {0, 0, 0, 1, 0, 0, 3, 0, 0, 4, 0, 0, 7, 0, 0, 8, 0, 0});
  for (int a = 2; a <= 5; ++a) expect_near(tangent(line, a), {2, 0, 0}, "interior");
  expect_near(tangent(line, 1), {-1, 0, 0}, "first: -m(1)");
  expect_near(tangent(line, 6), {1, 0, 0}, "last: m(n-1)");
  // Two points: a third of the chord, pointing away at the start, along at the end.
  const Words two = curve_record(POLYL3, {1, 2, 3, 4, 2, 3});
  expect_near(tangent(two, 1), {-1, 0, 0}, "two points, first");
  expect_near(tangent(two, 2), {1, 0, 0}, "two points, last");
  // A corner flag at entry 2 straightens the first end of a long bent chain.
  const Words bent = curve_record(POLYL3, {0, 0, 0, 3, 0, 0, 4, 2, 0, 4, 5, 0, 2, 7, 0});
  std::vector<int> flags(16, 0);
  flags[2] = 1;
  expect_near(tangent(bent, 1, flags.data()), {-1, 0, 0}, "corner at 2");
  flags[2] = 0;
  flags[4] = 1;
  expect_near(tangent(bent, 5, flags.data()), {-2.0f / 3, 2.0f / 3, 0}, "corner at n-1");
  const P3 smooth = tangent(bent, 1, flags.data());
  EXPECT_NEAR(std::hypot(smooth[0], smooth[1]), 1, 1e-5);
  EXPECT_GT(smooth[1], 0.0f);  // bent by the turning chords
}

TEST(FitTangents, TwoChainsMeetingStraightShareTheChord) {
  const Words a = curve_record(POLYL3, {0, 0, 0, 1, 1, 0, 2, 2, 0});
  const Words b = curve_record(POLYL3, {2, 2, 0, 3, 3, 0, 5, 5, 0});
  P3 t{};
  chain_joint_tangent_3d(a.data(), b.data(), nullptr, 1, t.data());
  expect_near(t, {0.70710678f, 0.70710678f, 0}, "start after a chain");
  chain_joint_tangent_3d(nullptr, a.data(), b.data(), 3, t.data());
  expect_near(t, {0.70710678f, 0.70710678f, 0}, "end before a chain");
}

// Segment records of 4 points for the estimators.
Words segment(const std::vector<float>& xs) { return curve_record(BEZ_CURV3, xs); }

TEST(BezierHandles, ThirdsForTwoPointsAndAntiparallelEnds) {
  // Two chain points: thirds of the chord along the given directions.
  Words s = segment({0, 0, 0, 0, 5, 0, 9, 2, 0, 9, 0, 0});
  const Words two = curve_record(POLYL3, {0, 0, 0, 9, 0, 0});
  estimate_handles_planar(s.data(), two.data(), 9);
  expect_near(point_of(s, 2, 3), {0, 3, 0}, "start handle");
  expect_near(point_of(s, 3, 3), {9, 3, 0}, "end handle");
  // Opposite end directions (an S): thirds whatever the chain.
  Words z = segment({0, 0, 0, 0, 1, 0, 6, -1, 0, 6, 0, 0});
  const Words wavy = curve_record(POLYL3, {0, 0, 0, 1, 2, 0, 3, 0, 0, 5, -2, 0, 6, 0, 0});
  estimate_handles_planar(z.data(), wavy.data(), 12);
  expect_near(point_of(z, 2, 3), {0, 2, 0}, "S start");
  expect_near(point_of(z, 3, 3), {6, -2, 0}, "S end");
}

TEST(BezierHandles, ArcChainUsesTheAveragedLengths) {
  // A quarter of a circle of radius 10: the exact handle is 0.5523 r.
  std::vector<float> xs;
  for (int i = 0; i <= 8; ++i) {
    const double a = M_PI / 2 * i / 8;
    xs.insert(xs.end(), {float(10 * std::cos(a)), float(10 * std::sin(a)), 0});
  }
  const Words arc = curve_record(POLYL3, xs);
  Words s = segment({10, 0, 0, 10, 1, 0, 1, 10, 0, 0, 10, 0});
  float l = 0;
  for (int i = 1; i <= 8; ++i) {
    const P3 a = point_of(arc, i, 3), b = point_of(arc, i + 1, 3);
    l += std::hypot(b[0] - a[0], b[1] - a[1]);
  }
  estimate_handles_planar(s.data(), arc.data(), l);
  EXPECT_NEAR(point_of(s, 2, 3)[1], 5.523f, 0.3f);
  EXPECT_NEAR(point_of(s, 3, 3)[0], 5.523f, 0.3f);
}

TEST(BezierHandles, SpatialPointsAtTheChordEndsContributeNothing) {
  // The plane of P0, P3, C1 is z = 0; a chain point goes down along t1 = z
  // onto it and across along t0 = y onto the chord at 1 - q.
  struct Case {
    float x;
    bool thirds;
  } cases[] = {{9.995f, true}, {0.005f, true}, {5, false}};
  for (const Case& c : cases) {
    Words s = segment({0, 0, 0, 0, 1, 0, 10, 0, 1, 10, 0, 0});
    const Words chain = curve_record(POLYL3, {0, 0, 0, c.x, 2, 5, 10, 0, 0});
    estimate_handles_spatial(s.data(), chain.data(), 20);
    const bool thirds = std::fabs(point_of(s, 2, 3)[1] - 10.0f / 3) < 1e-4 &&
                        std::fabs(point_of(s, 3, 3)[2] - 10.0f / 3) < 1e-4;
    EXPECT_EQ(thirds, c.thirds) << "x " << c.x;
  }
}

TEST(BezierHandles, SpatialParameterDrivenToTheEndsStaysFinite) {
  // Interior points at chain length 0 and at the whole length.
  Words s = segment({0, 0, 0, 0, 1, 0, 10, 0, 1, 10, 0, 0});
  const Words chain =
      curve_record(POLYL3, {0, 0, 0, 0, 0, 0, 3, 1, 2, 6, 2, 3, 10, 0, 0, 10, 0, 0});
  estimate_handles_spatial(s.data(), chain.data(), 14);
  for (int k = 2; k <= 3; ++k)
    for (float v : point_of(s, k, 3)) EXPECT_TRUE(std::isfinite(v));
}

TEST(BezierHandles, ArcEstimatorPutsTheSegmentOnItsCircle) {
  const Words chain = curve_record(POLYL3, {10, 0, 0, 7.07f, 7.07f, 0, 0, 10, 0});
  // End directions along the circle's tangents: the quarter-circle handles.
  Words s = segment({10, 0, 0, 10, 1, 0, 1, 10, 0, 0, 10, 0});
  EXPECT_EQ(estimate_handles_arc_2d(s.data(), chain.data(), 0.1f), 1);
  EXPECT_NEAR(point_of(s, 2, 3)[1], 5.52f, 0.02f);
  EXPECT_NEAR(point_of(s, 3, 3)[0], 5.52f, 0.02f);
  // A start direction 0.3 rad off the arc's is refused beyond 0.1.
  const Words before = segment({10, 0, 0, 10 - 0.3f, 1, 0, 1, 10, 0, 0, 10, 0});
  Words off = before;
  EXPECT_EQ(estimate_handles_arc_2d(off.data(), chain.data(), 0.1f), 0);
  EXPECT_EQ(off, before);
}

// ---- Fitting ----------------------------------------------------------------------

class Fitting : public BasisTables {
 protected:
  void SetUp() override {
    BasisTables::SetUp();
    smoothing_settings_reset();
  }
  void TearDown() override {
    smoothing_settings_reset();
    shell_services_reset();
    BasisTables::TearDown();
  }
  // Fits the chain; the output's control points, 4 a segment.
  static std::vector<P3> fit(const Words& chain, float tol, int* result = nullptr) {
    Words out(12 + 12 * static_cast<std::size_t>(rec_datalen(chain.data()) + 3), 0);
    const int r = fit_bezier_curve(chain.data(), out.data(), tol);
    if (result) *result = r;
    std::vector<P3> pts;
    for (int k = 1; k <= rec_datalen(out.data()) / 3; ++k) pts.push_back(point_of(out, k, 3));
    return pts;
  }
  static std::vector<P3> fit_at(const std::vector<float>& xs, float tol, float angle) {
    smoothing_settings().preset = 1;
    smoothing_settings().preset_tolerance = tol;
    smoothing_settings().preset_angle = angle;
    return fit(curve_record(POLYL3, xs), -1);
  }
};

TEST_F(Fitting, StraightChainIsOneSegment) {
  std::vector<float> xs;
  for (int i = 0; i < 10; ++i) xs.insert(xs.end(), {float(i), float(2 * i), 1});
  const auto p = fit(curve_record(POLYL3, xs), 0.001f);
  ASSERT_EQ(p.size(), 4u);
  expect_near(p[0], {0, 0, 1}, "start");
  expect_near(p[3], {9, 18, 1}, "end");
}

TEST_F(Fitting, RightAngleGetsAJointExactlyAtTheCorner) {
  std::vector<float> xs;
  for (int i = 0; i <= 10; ++i) xs.insert(xs.end(), {float(i), 0, 0});
  for (int i = 1; i <= 10; ++i) xs.insert(xs.end(), {10, float(i), 0});
  const auto p = fit(curve_record(POLYL3, xs), 0.001f);
  ASSERT_GE(p.size(), 8u);
  bool joint = false;
  for (std::size_t k = 3; k + 1 < p.size(); k += 4)
    joint = joint || (p[k] == P3{10, 0, 0} && p[k + 1] == P3{10, 0, 0});
  EXPECT_TRUE(joint);
}

TEST_F(Fitting, ClosedSquareMeetsAtItsCornersWithoutRunningBack) {
  // Corners at (0,0), (4,0), (4,4), (0,4) with edge midpoints, closed by a repeat.
  const Words sq = curve_record(POLYL3, {0, 0, 0, 2, 0, 0, 4, 0, 0, 4, 2, 0, 4, 4, 0,
                                         2, 4, 0, 0, 4, 0, 0, 2, 0, 0, 0, 0});
  const auto p = fit(sq, 0.001f);
  ASSERT_EQ(p.size(), 16u);
  const P3 corners[5] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}};
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(p[static_cast<std::size_t>(4 * s)], corners[s]) << "segment " << s;
    EXPECT_EQ(p[static_cast<std::size_t>(4 * s + 3)], corners[s + 1]) << "segment " << s;
  }
}

TEST_F(Fitting, CircleCornersFollowTheCornerAngle) {
  std::vector<float> xs;
  for (int i = 0; i <= 36; ++i) {
    const double a = 2 * M_PI * (i % 36) / 36;
    xs.insert(xs.end(), {float(5 * std::cos(a)), float(5 * std::sin(a)), 0});
  }
  EXPECT_EQ(fit_at(xs, 0.01f, 175).size(), 4u * 36);
  const auto round = fit_at(xs, 0.01f, 160);
  EXPECT_LT(round.size(), 4u * 36);
  ASSERT_GE(round.size(), 4u);
  expect_near(round.front(), {5, 0, 0}, "starts at its first point");
  expect_near(round.back(), {5, 0, 0}, "ends there");
}

struct Prompt {
  static inline int answer = 1;
  static inline std::vector<int> asked;
  static int run(std::vector<QueryField>& fields, bool) {
    for (const QueryField& f : fields) asked.push_back(f.msg);
    return answer;
  }
  static void install(int a) {
    answer = a;
    asked.clear();
    ShellServices s = shell_services_headless();
    s.run_query = run;
    shell_services_install(s);
  }
};

TEST_F(Fitting, NegativeToleranceAsksUnlessPreset) {
  const Words line = curve_record(POLYL3, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0});
  Prompt::install(0);
  int r = -1;
  Words out(200, 7);
  EXPECT_EQ(fit_bezier_curve(line.data(), out.data(), -1), 0);
  EXPECT_EQ(Prompt::asked, (std::vector<int>{1285, 2342}));
  EXPECT_EQ(out, Words(200, 7));
  Prompt::install(1);
  EXPECT_EQ(fit(line, -1, &r).size(), 4u);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(Prompt::asked, (std::vector<int>{1285, 2342}));
  Prompt::install(0);
  smoothing_settings().preset = 1;
  EXPECT_EQ(fit(line, -1, &r).size(), 4u);
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(Prompt::asked.empty());
  EXPECT_EQ(smoothing_settings().last_tolerance, 0.01f);
}

TEST_F(Fitting, TooFewPointsAfterCleanUpAreRefused) {
  int r = -1;
  EXPECT_TRUE(fit(curve_record(POLYL3, {0, 0, 0, 0.0001f, 0, 0, 1, 1, 1}), 0.01f, &r).empty());
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(fit(curve_record(POLYL2, {0, 0, 1, 1, 2, 0}), 0.01f, &r).empty());
  EXPECT_EQ(r, 0);
}

}  // namespace

}  // namespace curves_bezier_fit_test
