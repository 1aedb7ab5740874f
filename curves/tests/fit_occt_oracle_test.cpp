// The curve fitter checked against an independent measure: every point of
// seeded random chains lies within the tolerance of the fitted curve, the
// distance taken by OCCT's GeomAPI_ProjectPointOnCurve on each segment as a
// Geom_BezierCurve (its end points counted too).
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_BezierCurve.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Pnt.hxx>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "curves/bezier_fit.h"
#include "curves/tests/curve_test_util.h"

namespace curves_fit_occt_oracle_test {

namespace {

// A random walk that mostly turns a little and now and then sharply; steps
// of 0.2 to 1, so that the fitter's clean-up keeps every point.
std::vector<float> random_chain(std::mt19937& rng, int n, bool closed) {
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<float> xs;
  double p[3] = {0, 0, 0}, d[3] = {1, 0, 0};
  for (int i = 0; i < n; ++i) {
    xs.insert(xs.end(), {float(p[0]), float(p[1]), float(p[2])});
    const double turn = u(rng) < 0.05 ? 1.5 : 0.3;
    for (double& c : d) c += turn * (2 * u(rng) - 1);
    const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double step = 0.2 + 0.8 * u(rng);
    for (int k = 0; k < 3; ++k) {
      d[k] /= l;
      p[k] += step * d[k];
    }
  }
  if (closed) xs.insert(xs.end(), {xs[0], xs[1], xs[2]});
  return xs;
}

TEST(FitOcctOracle, EveryChainPointLiesWithinTheTolerance) {
  std::mt19937 rng(20261230);
  const float tolerances[] = {0.001f, 0.01f, 0.1f};
  int chains = 0;
  for (int round = 0; round < 12; ++round) {
    const float tol = tolerances[round % 3];
    const bool closed = round % 4 == 3;
    const std::vector<float> xs = random_chain(rng, 50 + 40 * round, closed);
    const Words chain = curve_record(POLYL3, xs);
    Words out(12 + 12 * xs.size() + 48, 0);
    ASSERT_EQ(fit_bezier_curve(chain.data(), out.data(), tol), 1);
    const int points = rec_datalen(out.data()) / 3;
    ASSERT_GT(points, 0);
    ASSERT_EQ(points % 4, 0);
    std::vector<Handle(Geom_BezierCurve)> segments;
    std::vector<std::array<double, 6>> boxes;  // of the poles, which hold the segment
    for (int s = 0; s < points / 4; ++s) {
      TColgp_Array1OfPnt poles(1, 4);
      std::array<double, 6> box = {1e30, 1e30, 1e30, -1e30, -1e30, -1e30};
      for (int k = 0; k < 4; ++k) {
        const auto q = point_of(out, 4 * s + k + 1, 3);
        poles.SetValue(k + 1, gp_Pnt(q[0], q[1], q[2]));
        for (int c = 0; c < 3; ++c) {
          box[static_cast<std::size_t>(c)] = std::min<double>(box[static_cast<std::size_t>(c)], q[static_cast<std::size_t>(c)]);
          box[static_cast<std::size_t>(c + 3)] = std::max<double>(box[static_cast<std::size_t>(c + 3)], q[static_cast<std::size_t>(c)]);
        }
      }
      segments.push_back(new Geom_BezierCurve(poles));
      boxes.push_back(box);
    }
    double worst = 0;
    for (std::size_t i = 0; i < xs.size() / 3; ++i) {
      const gp_Pnt p(xs[3 * i], xs[3 * i + 1], xs[3 * i + 2]);
      double best = 1e30;
      for (const auto& c : segments)
        best = std::min({best, p.Distance(c->StartPoint()), p.Distance(c->EndPoint())});
      for (std::size_t s = 0; s < segments.size(); ++s) {
        const auto& b = boxes[s];
        const double q[3] = {p.X(), p.Y(), p.Z()};
        double gap = 0;
        for (int c = 0; c < 3; ++c) {
          const double d = std::max({b[static_cast<std::size_t>(c)] - q[c], q[c] - b[static_cast<std::size_t>(c + 3)], 0.0});
          gap += d * d;
        }
        if (std::sqrt(gap) >= best) continue;
        const auto& c = segments[s];
        GeomAPI_ProjectPointOnCurve proj(p, c);
        if (proj.NbPoints() > 0) best = std::min(best, proj.LowerDistance());
      }
      worst = std::max(worst, best);
    }
    EXPECT_LE(worst, tol * 1.0001 + 1e-5) << "round " << round << ", " << points / 4 << " segments";
    ++chains;
  }
  EXPECT_EQ(chains, 12);
}

}  // namespace

}  // namespace curves_fit_occt_oracle_test
