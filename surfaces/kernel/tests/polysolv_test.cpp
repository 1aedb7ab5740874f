// The polynomial root solver: the edge cases of its interval, multiplicities
// and zero polynomials, random polynomials of known roots, the reciprocal
// split of polynomials whose values overflow, and its fatal errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/polysolv.h"
#include "surfaces/kernel/tests/kernel_test_util.h"

namespace surfaces_kernel_polysolv_test {

namespace {

// Coefficients, highest power first, of the product of (x - r) over roots.
std::vector<double> from_roots(const std::vector<double>& roots, double lead = 1.0) {
  std::vector<double> c{lead};
  for (const double r : roots) {
    c.push_back(0.0);
    for (std::size_t i = c.size() - 1; i > 0; --i) c[i] -= r * c[i - 1];
  }
  return c;
}

struct Solved {
  std::vector<PolyRoot> roots;  // up to the end marker
  bool everywhere = false;
};

Solved solve(std::vector<double> c, const double* params) {
  std::vector<double> p;
  if (params) p.assign(params, params + 7);
  const std::vector<double> kept = c;
  const std::vector<double> kept_p = p;
  PolyProblem problem;
  problem.degree = static_cast<int>(c.size()) - 1;
  problem.coefficients = c.data();
  problem.parameters = params ? p.data() : nullptr;
  std::vector<PolyRoot> roots(std::max<std::size_t>(c.size() - 1, 1));
  problem.roots = roots.data();
  POLYSOLV(&problem);
  EXPECT_EQ(c, kept);  // the problem is not changed
  EXPECT_EQ(p, kept_p);
  Solved s;
  if (roots[0].multiplicity == -1) {
    s.everywhere = true;
    return s;
  }
  for (const PolyRoot& r : roots) {
    if (r.multiplicity == 0) break;
    s.roots.push_back(r);
  }
  return s;
}

TEST(Polysolv, EdgeCasesOfTheInterval) {
  struct Case {
    const char* what;
    std::vector<double> c;
    double a, b;
    std::vector<PolyRoot> expect;
  };
  const std::vector<double> three = from_roots({0.5, 0.25, 0.75});
  const Case cases[] = {
      {"three simple roots", three, 0, 1, {{0.25, 1}, {0.5, 1}, {0.75, 1}}},
      {"x^3 on [0, 1]", {1, 0, 0, 0}, 0, 1, {{0, 3}}},
      {"x^3 on [1, 2]", {1, 0, 0, 0}, 1, 2, {}},
      {"double and simple", from_roots({0.5, 0.5, 0.1}), 0, 1, {{0.1, 1}, {0.5, 2}}},
      {"root at b", from_roots({0.25, 0.5, 1.0}), 0, 1, {{0.25, 1}, {0.5, 1}, {1.0, 1}}},
      {"root at a", from_roots({0.0, 0.3, 0.6}), 0, 1, {{0.0, 1}, {0.3, 1}, {0.6, 1}}},
      {"double root of a quadratic", from_roots({0.5, 0.5}), 0, 1, {{0.5, 2}}},
      {"quadratic, two roots", from_roots({-0.5, 0.75}), -1, 1, {{-0.5, 1}, {0.75, 1}}},
      {"quadratic, none", {1, 0, 1}, -2, 2, {}},
      {"line", {2, -1}, 0, 1, {{0.5, 1}}},
      {"outside the interval", three, 0.8, 2, {}},
      {"cubic edge of a patch", {-0.25, 0, 0.75, -0.25}, 0, 1, {{0.34729635533386072, 1}}},
      {"triple root", from_roots({0.4, 0.4, 0.4}), 0, 1, {{0.4, 3}}},
      {"x^2 (x - 0.5) deflated", from_roots({0.0, 0.0, 0.5}), -1, 1, {{0.0, 2}, {0.5, 1}}},
      {"x^27 times three roots", from_roots({0.5, 0.25, 0.75, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 0, 1,
       {{0, 27}, {0.25, 1}, {0.5, 1}, {0.75, 1}}},
      {"negative and positive", from_roots({-3, -1, 2, 5}), -10, 10, {{-3, 1}, {-1, 1}, {2, 1}, {5, 1}}},
  };
  for (const Case& c : cases) {
    const double params[7] = {c.a, c.b, 100, 1e-10, 0, 0, 1e-5};
    SCOPED_TRACE(c.what);
    const Solved s = solve(c.c, params);
    EXPECT_FALSE(s.everywhere) << c.what;
    ASSERT_EQ(s.roots.size(), c.expect.size()) << c.what;
    for (std::size_t k = 0; k < s.roots.size(); ++k) {
      EXPECT_NEAR(s.roots[k].value, c.expect[k].value, 1e-7) << c.what << " " << k;
      EXPECT_EQ(s.roots[k].multiplicity, c.expect[k].multiplicity) << c.what << " " << k;
    }
  }
}

TEST(Polysolv, ZeroPolynomialsAreZeroEverywhere) {
  const double params[7] = {0, 1, 100, 1e-10, 0, 0, 1e-5};
  EXPECT_TRUE(solve({0, 0, 0}, params).everywhere);
  EXPECT_TRUE(solve({0, 0, 0, 0}, nullptr).everywhere);
  EXPECT_TRUE(solve({1e-12}, params).everywhere);
  EXPECT_TRUE(solve({0, 0, 1e-12}, params).everywhere);
  const Solved constant = solve({1.0}, params);
  EXPECT_FALSE(constant.everywhere);
  EXPECT_TRUE(constant.roots.empty());
}

TEST(Polysolv, ParametersOfTheSectionsFindEdgeRoots) {
  // The planar sections' set-up: [0, 1], scale 2, half their tolerance.
  const double params[7] = {0, 1, 2, 2.5e-7, 1e-6, 2e-6, 1e-8};
  const Solved s = solve(from_roots({0.125, 0.6}, 0.5), params);
  ASSERT_EQ(s.roots.size(), 2u);
  EXPECT_NEAR(s.roots[0].value, 0.125, 1e-9);
  EXPECT_NEAR(s.roots[1].value, 0.6, 1e-9);
}

TEST(Polysolv, RandomPolynomialsOfKnownRoots) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int trial = 0; trial < 300; ++trial) {
    const int real = 1 + static_cast<int>(rng() % 10);
    std::vector<double> roots;
    while (static_cast<int>(roots.size()) < real) {
      const double r = 2 * u(rng);
      if (std::all_of(roots.begin(), roots.end(), [r](double q) { return std::fabs(q - r) > 0.15; }))
        roots.push_back(r);
    }
    std::vector<double> c = from_roots(roots, 0.5 + std::fabs(u(rng)));
    // A factor without real roots, (x - p)^2 + q^2, when the degree allows.
    if (real <= 8 && trial % 2 == 0) {
      const double p = u(rng), q = 0.3 + std::fabs(u(rng));
      std::vector<double> d(c.size() + 2, 0.0);
      const double f[3] = {1, -2 * p, p * p + q * q};
      for (std::size_t i = 0; i < c.size(); ++i)
        for (int j = 0; j < 3; ++j) d[i + j] += c[i] * f[j];
      c = d;
    }
    std::sort(roots.begin(), roots.end());
    const Solved s = solve(c, nullptr);
    ASSERT_EQ(s.roots.size(), roots.size()) << "trial " << trial;
    for (std::size_t k = 0; k < roots.size(); ++k) {
      EXPECT_NEAR(s.roots[k].value, roots[k], 1e-9) << "trial " << trial;
      EXPECT_EQ(s.roots[k].multiplicity, 1);
    }
  }
}

TEST(Polysolv, ValuesThatWouldOverflowSplitIntoTheReciprocalPolynomial) {
  // x^10 - C x^9 + 1: one root near C^(-1/9), one near C.
  const double big = std::ldexp(1.0, 150);
  std::vector<double> c(11, 0.0);
  c[0] = 1;
  c[1] = -big;
  c[10] = 1;
  const Solved s = solve(c, nullptr);
  ASSERT_EQ(s.roots.size(), 2u);
  EXPECT_NEAR(s.roots[0].value, std::pow(big, -1.0 / 9), 1e-12);
  EXPECT_NEAR(s.roots[1].value / big, 1.0, 1e-12);
  // The same with its negative roots (x -> -x) keeps them in ascending order.
  for (std::size_t i = 0; i < c.size(); ++i)
    if ((10 - i) % 2 == 1) c[i] = -c[i];
  const Solved m = solve(c, nullptr);
  ASSERT_EQ(m.roots.size(), 2u);
  EXPECT_NEAR(m.roots[0].value / big, -1.0, 1e-12);
  EXPECT_NEAR(m.roots[1].value, -std::pow(big, -1.0 / 9), 1e-12);
}

TEST(Polysolv, ARootAtInfinityOfTheSplitIsDropped) {
  // 1e-11 x^10 - C x^9 + 1: the reciprocal polynomial's constant term is
  // below the value tolerance, so its root 0 (x at infinity) has no place.
  const double big = std::ldexp(1.0, 150);
  std::vector<double> c(11, 0.0);
  c[0] = 1e-11;
  c[1] = -big;
  c[10] = 1;
  const Solved s = solve(c, nullptr);
  ASSERT_FALSE(s.roots.empty());
  for (const PolyRoot& r : s.roots) EXPECT_TRUE(std::isfinite(r.value)) << r.value;
  EXPECT_NEAR(s.roots[0].value, std::pow(big, -1.0 / 9), 1e-12);
}

TEST(Polysolv, RootsOfTheReciprocalPolynomialOutsideTheIntervalAreDropped) {
  // (x - 1.5)(x - 3)(x - 4)(x - 2^400) on [2, 1e300]: 1.5 lies below a.
  const double big = std::ldexp(1.0, 400);
  const double params[7] = {2, 1e300, 100, 1e-10, 0, 0, 1e-5};
  const Solved s = solve(from_roots({1.5, 3, 4, big}), params);
  ASSERT_EQ(s.roots.size(), 3u);
  EXPECT_NEAR(s.roots[0].value, 3, 1e-7);
  EXPECT_NEAR(s.roots[1].value, 4, 1e-7);
  EXPECT_NEAR(s.roots[2].value / big, 1, 1e-12);
  // The same on [2, 10]: 2^400 lies above b.
  const double small[7] = {2, 10, 100, 1e-10, 0, 0, 1e-5};
  const Solved t = solve(from_roots({1.5, 3, 4, big}), small);
  ASSERT_EQ(t.roots.size(), 2u);
  EXPECT_NEAR(t.roots[0].value, 3, 1e-7);
  EXPECT_NEAR(t.roots[1].value, 4, 1e-7);
}

class PolysolvFatal : public KernelTest {};

TEST_F(PolysolvFatal, ErrorsRaiseKernelErrorOneAndTheProcessGoesOn) {
  struct Case {
    int degree;
    const char* text;
  };
  const Case cases[] = {{31, " too big degree (memini_own) "},
                        {-1, " there is not data to work on "},
                        {-2, " there is not data to work on "},
                        {-3, " there is not data to work on "}};
  for (const Case& c : cases) {
    std::vector<double> coefficients(40, 1.0);
    // -2: x^3 + NaN, -3: inf x^3 + 1.
    if (c.degree == -2) coefficients[3] = std::nan("");
    if (c.degree == -3) coefficients[0] = HUGE_VAL;
    std::vector<PolyRoot> roots(40);
    PolyProblem p;
    p.degree = c.degree < -1 ? 3 : c.degree;
    p.coefficients = coefficients.data();
    p.roots = roots.data();
    testing::internal::CaptureStdout();
    int code = 0;
    {
      KernelOperation frame;
      try {
        POLYSOLV(&p);
      } catch (const KernelError& e) {
        code = e.code;
      }
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 1) << c.degree;
    EXPECT_EQ(out, std::string("\n*** FATAL ERROR IN POLYSOLV: ") + c.text + "\n") << c.degree;
  }
  {
    KernelOperation frame;
    try {
      POLYSOLV(nullptr);
      ADD_FAILURE() << "no error";
    } catch (const KernelError& e) {
      EXPECT_EQ(e.code, 1);
    }
  }
  // The next problems are solved, degree 30 too.
  const Solved s = solve(from_roots({0.5, 0.25}), nullptr);
  ASSERT_EQ(s.roots.size(), 2u);
  std::vector<double> c(31, 0.0);
  c[0] = 1;
  c[30] = -1;
  const Solved high = solve(c, nullptr);
  ASSERT_EQ(high.roots.size(), 2u);
  EXPECT_NEAR(high.roots[0].value, -1, 1e-9);
  EXPECT_NEAR(high.roots[1].value, 1, 1e-9);
}

}  // namespace

}  // namespace surfaces_kernel_polysolv_test
