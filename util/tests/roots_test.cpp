#include "util/roots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <initializer_list>
#include <random>
#include <vector>

#include "util/poly.h"

namespace util_roots_test {

namespace {

struct Poly : AutoRealArray {
  Poly(std::initializer_list<double> c) : Poly(std::vector<double>(c)) {}
  explicit Poly(const std::vector<double>& c) {
    real_array_set_length(this, c.size());
    for (std::size_t i = 0; i < c.size(); ++i) data[i] = c[i];
  }
};

// The product of (x - r) over the roots, times scale.
Poly from_roots(const std::vector<double>& roots, double scale = 1) {
  std::vector<double> c{scale};
  for (double r : roots) {
    std::vector<double> next(c.size() + 1, 0.0);
    for (std::size_t i = 0; i < c.size(); ++i) {
      next[i + 1] += c[i];
      next[i] -= r * c[i];
    }
    c = next;
  }
  return Poly(c);
}

struct Collector {
  std::vector<double> roots;
  int stop_after = -1;
};

int collect(void* user, double x, UtilTrap*) {
  auto* c = static_cast<Collector*>(user);
  c->roots.push_back(x);
  return c->stop_after < 0 || static_cast<int>(c->roots.size()) < c->stop_after;
}

std::vector<double> find(const RealArray* p, int stop_after = -1) {
  Collector c;
  c.stop_after = stop_after;
  UtilTrap trap;
  const uint32_t code = util_trap_run(trap, [&] { poly_roots_unit_interval(p, 0, collect, &c, nullptr, &trap); });
  EXPECT_EQ(code, 0u);
  return c.roots;
}

class RootsTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_root_finder(); }
};

TEST_F(RootsTest, ClosedForms) {
  Poly squares{-0.25, 0, 1};
  const std::vector<double> r = find(&squares);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_DOUBLE_EQ(r[0], 0.5);
  EXPECT_DOUBLE_EQ(r[1], -0.5);
  Poly cube{-8, 0, 0, 1};
  const std::vector<double> c = find(&cube);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_DOUBLE_EQ(c[0], 2);
  Poly with_zero{0, -0.5, 1};
  EXPECT_EQ(find(&with_zero), (std::vector<double>{0, 0.5}));
  Poly zero{0, 0, 0};
  EXPECT_EQ(find(&zero), (std::vector<double>{0}));
}

TEST_F(RootsTest, CubicAndQuadraticSolvers) {
  Poly p = from_roots({1, 2, 3});
  double r1, r2, r3;
  int count = 0;
  EXPECT_EQ(cubic_roots(&p, &r1, &count, &r2, &r3), 1);
  ASSERT_EQ(count, 3);
  std::vector<double> got{r1, r2, r3};
  std::sort(got.begin(), got.end());
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[static_cast<std::size_t>(i)], i + 1, 1e-12);
  // Large h: the formula without cancellation keeps the small root exact.
  double q[2];
  quadratic_roots3(1, 1e9, 1, &count, q);
  ASSERT_EQ(count, 2);
  EXPECT_NEAR(q[1], -1e-9, 1e-24);
  quadratic_roots3(0, 0, 1, &count, q);  // x^2: the double root 0, no 0/0
  EXPECT_EQ(q[0], 0);
  EXPECT_EQ(q[1], 0);
  quadratic_roots3(1, 0, 1, &count, q);
  EXPECT_EQ(count, 0);
  Poly quartic = from_roots({0.1, 0.4, -2, 3});
  double roots[4];
  UtilTrap trap;
  quartic_roots(&quartic, roots, &count, &trap);
  ASSERT_EQ(count, 4);
  std::vector<double> four(roots, roots + 4);
  std::sort(four.begin(), four.end());
  EXPECT_NEAR(four[0], -2, 1e-10);
  EXPECT_NEAR(four[1], 0.1, 1e-10);
  EXPECT_NEAR(four[2], 0.4, 1e-10);
  EXPECT_NEAR(four[3], 3, 1e-10);
}

TEST_F(RootsTest, IsolationReportsRightToLeft) {
  Poly p = from_roots({0.1, 0.2, 0.3, 2, -1.5, 5});
  const std::vector<double> r = find(&p);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_NEAR(r[0], 0.3, 1e-12);
  EXPECT_NEAR(r[1], 0.2, 1e-12);
  EXPECT_NEAR(r[2], 0.1, 1e-12);
}

TEST_F(RootsTest, CallbackStopsQuietly) {
  Poly p = from_roots({0.1, 0.2, 0.3, 2, -1.5, 5});
  Collector c;
  c.stop_after = 1;
  int result = 42;
  UtilTrap trap;
  int answer = 0;
  EXPECT_EQ(util_trap_run(trap, [&] { answer = poly_roots_unit_interval(&p, 0, collect, &c, &result, &trap); }), 0u);
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(c.roots.size(), 1u);
  // The busy flag was cleared: the next search runs.
  EXPECT_EQ(find(&p).size(), 3u);
  Poly q{-0.25, 0, 1};
  EXPECT_EQ(find(&q, 1).size(), 1u);
}

int nested(void* user, double, UtilTrap* trap) {
  auto* code = static_cast<uint32_t*>(user);
  Poly p{-0.5, 1};
  UtilTrap inner;
  *code = util_trap_run(inner, [&] { poly_roots_unit_interval(&p, 0, collect, nullptr, nullptr, &inner); });
  (void)trap;
  return 1;
}

TEST_F(RootsTest, NestedCallRaisesAndLeavesTheOuterSearchRunning) {
  Poly p{-0.5, 1};
  uint32_t inner_code = 0;
  UtilTrap trap;
  EXPECT_EQ(util_trap_run(trap, [&] { poly_roots_unit_interval(&p, 0, nested, &inner_code, nullptr, &trap); }), 0u);
  EXPECT_EQ(inner_code, ROOTS_NESTED_CALL);
  EXPECT_EQ(find(&p), (std::vector<double>{0.5}));
}

int raise_other(void*, double, UtilTrap* trap) { util_raise(trap, 0x20002); }

TEST_F(RootsTest, OtherRaisesReachTheCallerAndClearTheBusyFlag) {
  Poly p = from_roots({0.1, 0.2, 0.3, 2, -1.5, 5});
  UtilTrap trap;
  EXPECT_EQ(util_trap_run(trap, [&] { poly_roots_unit_interval(&p, 0, raise_other, nullptr, nullptr, &trap); }),
            0x20002u | UTIL_CODE_FRAME_PASSED);
  EXPECT_EQ(find(&p).size(), 3u);
}

TEST_F(RootsTest, OverflowInTheClosedFormTakesTheIterativePath) {
  // (x - 0.5)(x^3 + 1e200): the quartic's resolvent overflows.
  Poly p{-0.5e200, 1e200, 0, -0.5, 1};
  std::feclearexcept(FE_ALL_EXCEPT);
  std::vector<double> r = find(&p);
  std::vector<double> inside;
  for (double x : r)
    if (x >= 0 && x <= 1) inside.push_back(x);
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_NEAR(inside[0], 0.5, 1e-12);
}

// The root of the stored polynomial near r, polished in long double, and the
// error bound its conditioning allows in double arithmetic.
void reference_root(const RealArray* p, double r, long double* root, double* bound) {
  long double x = r;
  for (int it = 0; it < 8; ++it) {
    long double v = 0, d = 0;
    for (std::size_t k = p->length; k-- > 0;) {
      d = d * x + v;
      v = v * x + p->data[k];
    }
    if (d == 0) break;
    x -= v / d;
  }
  long double d = 0, v = 0, s = 0;
  for (std::size_t k = p->length; k-- > 0;) {
    d = d * x + v;
    v = v * x + p->data[k];
    s = s * std::fabs(static_cast<double>(x)) + std::fabs(p->data[k]);
  }
  *root = x;
  *bound = 16 * 0x1p-53 * static_cast<double>(s / std::fabs(d));
}

TEST_F(RootsTest, RandomProductsGiveEveryRoot) {
  std::mt19937 rng(2026);
  std::uniform_real_distribution<double> d(0, 1);
  for (int degree = 1; degree <= 12; ++degree)
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<double> roots;
      while (static_cast<int>(roots.size()) < degree) {
        const double x = d(rng);
        if (std::all_of(roots.begin(), roots.end(), [&](double y) { return std::fabs(x - y) >= 0.01; }))
          roots.push_back(x);
      }
      Poly p = from_roots(roots, d(rng) + 0.5);
      std::vector<double> got;
      for (double x : find(&p))
        if (x >= -1e-9 && x <= 1 + 1e-9) got.push_back(x);
      std::sort(got.begin(), got.end());
      // A root next to a bisection midpoint of an ill-conditioned polynomial
      // may come once from the midpoint and once from its half.
      got.erase(std::unique(got.begin(), got.end(), [](double a, double b) { return std::fabs(a - b) < 1e-5; }),
                got.end());
      std::sort(roots.begin(), roots.end());
      ASSERT_EQ(got.size(), roots.size()) << "degree " << degree << " trial " << trial;
      for (std::size_t i = 0; i < roots.size(); ++i) {
        long double exact;
        double bound;
        reference_root(&p, roots[i], &exact, &bound);
        // Within 1e-10; from degree 7 on some of these products are so badly
        // conditioned in the power basis that no double evaluation gets
        // there: within what the stored coefficients allow.
        EXPECT_LE(std::fabs(static_cast<double>(got[i] - exact)), degree <= 6 ? 1e-10 : std::max(1e-10, bound))
            << "degree " << degree << " trial " << trial << " root " << roots[i];

      }
    }
}

TEST_F(RootsTest, RootSetCollectsAscending) {
  Poly p = from_roots({0.1, 0.2, 0.3, 2, -1.5, 5});
  RootSet set{};
  set.polynomial = &p;
  UtilTrap trap;
  ASSERT_EQ(util_trap_run(trap, [&] {
              root_set_init(&set, &trap);
              poly_roots_unit_interval(&p, 0, root_set_add, &set, nullptr, &trap);
            }),
            0u);
  ASSERT_EQ(set.count, 3);
  EXPECT_NEAR(set.roots->data[0], 0.1, 1e-12);
  EXPECT_NEAR(set.roots->data[2], 0.3, 1e-12);
  destroy_real_vector(set.roots);
}

TEST_F(RootsTest, BoundsAndRootTest) {
  Poly p = from_roots({0.5, -4});
  double b[2];
  UtilTrap trap;
  poly_root_bounds(&p, b, &trap);
  EXPECT_LE(b[0], 0.5);
  EXPECT_GE(b[1], 4);
  Poly zero{0, 0};
  EXPECT_EQ(util_trap_run(trap, [&] { poly_root_bounds(&zero, b, &trap); }), ROOTS_BAD_COEFFICIENTS);
  EXPECT_TRUE(poly_root_test(0.5, &p));
  EXPECT_FALSE(poly_root_test(0.6, &p));
  Poly c{1, 1};
  EXPECT_FALSE(poly_root_test(0, &c));
  double x = 0;
  const double interval[2] = {0, 1};
  EXPECT_TRUE(poly_brent(&p, interval, 0, 0, &x, &trap));
  EXPECT_NEAR(x, 0.5, 1e-12);
  EXPECT_TRUE(poly_newton(&p, 0.6, nullptr, 0, 0, &x, &trap));
  EXPECT_NEAR(x, 0.5, 1e-12);
}

}  // namespace

}  // namespace util_roots_test
