#include "surfaces/kernel/vrb_spines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "surfaces/kernel/blend_types.h"
#include "surfaces/kernel/kernel_bspline.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/tests/kernel_test_util.h"

namespace surfaces_kernel_vrb_spines_test {

namespace {

class VrbSpines : public ::testing::Test {
 protected:
  FreshKernelContext fresh_;
  KernelOperation op;
};

// Points along x with the given chord lengths.
std::vector<double> line_points(const std::vector<double>& chords) {
  std::vector<double> p = {0, 0, 0};
  for (double c : chords) {
    p.push_back(p[p.size() - 3] + c);
    p.push_back(0);
    p.push_back(0);
  }
  return p;
}

// The point indices of knot values on those points.
std::vector<int> knot_indices(const std::vector<double>& chords, const double* knots, int m) {
  double total = 0;
  for (double c : chords) total += c;
  std::vector<int> out;
  for (int k = 0; k < m; ++k) {
    double arc = 0;
    for (std::size_t i = 0; i <= chords.size(); ++i) {
      if (std::fabs(arc / total - knots[k]) < 1e-12) out.push_back(static_cast<int>(i));
      if (i < chords.size()) arc += chords[i];
    }
  }
  return out;
}

TEST_F(VrbSpines, KnotsFallOnEveryTenthPointAndAfterASpacingJump) {
  struct Case {
    std::vector<double> chords;
    std::vector<int> knots;
  };
  std::vector<double> even(50, 0.1);
  std::vector<double> jump(50, 0.1);
  jump[15] = 0.5;
  const Case cases[] = {{even, {11, 21, 31, 41}}, {jump, {11, 17, 23, 33, 43}}};
  for (const Case& c : cases) {
    const std::vector<double> p = line_points(c.chords);
    const int n = static_cast<int>(c.chords.size()) + 1;
    const int count = count_spine_knots(n, p.data(), 10);
    std::vector<double> knots(static_cast<std::size_t>(count) + 1, -1.0);
    double total = 0;
    for (double x : c.chords) total += x;
    const int written = place_spine_knots(knots.data(), count, total, p.data(), n, 10);
    EXPECT_EQ(written, count);
    std::vector<int> want = c.knots;
    want.resize(static_cast<std::size_t>(written));
    EXPECT_EQ(knot_indices(c.chords, knots.data(), written), want);
  }
}

TEST_F(VrbSpines, FitWithinItsLimitIsUsedWithoutInsertion) {
  std::FILE* log = std::tmpfile();
  kernel_context().log_stream = log;
  const std::vector<double> p = line_points(std::vector<double>(30, 0.1));
  const double t[3] = {1, 0, 0};
  std::vector<double> params(31);
  KernelBSplineCurve* c = fit_spine_points(0, p.data(), 31, t, t, 15 * 1e-3, 14, params.data());
  kernel_context().log_stream = nullptr;
  ASSERT_NE(c, nullptr);
  std::rewind(log);
  std::string text(256, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), log));
  std::fclose(log);
  EXPECT_EQ(text, "\r LQ session 0  :  0 of 14 \r");
  eval_kernel_bspline_curve(c, 0.5, 0);
  EXPECT_NEAR(c->result[0], 1.5, 1e-9);
}

TEST_F(VrbSpines, NearestParameterToTheLastPositionMapsToIt) {
  MarchCurve trace{};
  MarchPosition* link = nullptr;
  for (int i = 0; i < 4; ++i) {
    MarchPosition* p = march_new_position(4);
    (link ? link->next : trace.first) = p;
    link = p;
  }
  trace.last = link;
  trace.count = 4;
  VrbSegment s{};
  s.small_trace = &trace;
  const double params[4] = {0, 0.3, 0.7, 1.0};
  EXPECT_EQ(find_position_at_parameter(0.95, params, &s), trace.last);
  EXPECT_EQ(find_position_at_parameter(0.2, params, &s), trace.first->next);
}

TEST_F(VrbSpines, RadiusTurnTakesTheEndRadiusSpinesDerivative) {
  // Two segments meeting at a radius maximum; spines are arcs of different
  // shapes so that their end derivatives differ from the chord tangents.
  auto arc_spine = [](double bend) {
    std::vector<double> p;
    for (int i = 0; i <= 30; ++i) {
      const double x = i / 10.0;
      p.insert(p.end(), {x, bend * x * x, 0});
    }
    const double t0[3] = {1, 0, 0};
    double t1[3] = {1, 6 * bend, 0};
    const double l = std::hypot(t1[0], t1[1]);
    t1[0] /= l;
    t1[1] /= l;
    std::vector<double> params(31);
    return fit_spine_points(0, p.data(), 31, t0, t1, 1e9, 0, params.data());
  };
  VrbSegment s[2] = {};
  s[0].direction = 1;
  s[1].direction = 0;
  s[0].next = &s[1];
  s[1].previous = &s[0];
  s[0].small_spine = arc_spine(0.05);
  s[0].large_spine = arc_spine(0.2);
  s[0].d[13] = 1.0;
  s[1].d[10] = 1.0;
  smooth_segment_tangents(&s[0]);
  eval_kernel_bspline_curve(s[0].large_spine, 1.0, 1);
  const double* d = s[0].large_spine->result + 3;
  const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(s[0].d[19 + i], d[i] / l, 1e-12);
    EXPECT_EQ(s[1].d[16 + i], s[0].d[19 + i]);
  }
  EXPECT_GT(s[0].d[20], 0.5);
}

TEST_F(VrbSpines, WeightsInterpolateLinearlyBetweenEntries) {
  std::vector<double> w(50);
  for (int i = 0; i < 50; ++i) w[static_cast<std::size_t>(i)] = (i % 2) ? 1.0 : 0.0;
  VrbSegment s{};
  s.radius_weights = w.data();
  double a, b;
  radius_weight_at(&s, 1.5 / 49, &a, &b);
  EXPECT_NEAR(a, 0.5, 1e-12);
  EXPECT_NEAR(b, 0.5, 1e-12);
  radius_weight_at(&s, -1.0, &a, &b);
  EXPECT_EQ(a, 0.0);
  radius_weight_at(&s, 2.0, &a, &b);
  EXPECT_EQ(a, 1.0);
}

}  // namespace

}  // namespace surfaces_kernel_vrb_spines_test
