#include "util/orthog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "util/chebyshev.h"
#include "util/poly.h"

namespace util_orthog_test {

namespace {

std::vector<double> coefs(const RealArray* p) { return std::vector<double>(p->data, p->data + p->length); }

TEST(Chebyshev, Coefficients) {
  const std::vector<std::vector<double>> expected = {
      {0, 1}, {-1, 0, 2}, {0, -3, 0, 4}, {1, 0, -8, 0, 8}, {0, 5, 0, -20, 0, 16}, {-1, 0, 18, 0, -48, 0, 32}};
  for (std::size_t n = 1; n <= expected.size(); ++n) {
    AutoRealArray t;
    ASSERT_EQ(chebyshev_t_coefficients(static_cast<int>(n), &t), 0);
    EXPECT_EQ(coefs(&t), expected[n - 1]) << n;
  }
  // T_n(cos θ) = cos nθ.
  AutoRealArray t;
  chebyshev_t_coefficients(11, &t);
  EXPECT_NEAR(poly_eval(&t, std::cos(0.3)), std::cos(3.3), 1e-12);
}

TEST(Orthonormal, FirstRowsAndOrthonormality) {
  release_orthonormal_table();
  AutoRealArray b;
  ASSERT_EQ(orthonormal_basis(2, &b), 0);
  ASSERT_EQ(ra_rows(&b), 1u);
  ASSERT_EQ(ra_cols(&b), 3u);
  const double r = std::sqrt(30.0);
  EXPECT_EQ(coefs(&b), (std::vector<double>{0, -r, r}));
  EXPECT_NEAR(poly_square_integral(&b), 1, 1e-14);

  ASSERT_EQ(orthonormal_basis(3, &b), 0);
  ASSERT_EQ(ra_rows(&b), 2u);
  // p_2 is cubic, vanishes at the ends and is antisymmetric about 1/2.
  AutoRealArray p2;
  real_array_set_length(&p2, 4);
  for (int i = 0; i < 4; ++i) p2.data[i] = ra_at(&b, 1, static_cast<std::size_t>(i));
  EXPECT_NE(p2.data[3], 0);
  EXPECT_NEAR(poly_eval(&p2, 0), 0, 1e-13);
  EXPECT_NEAR(poly_eval(&p2, 1), 0, 1e-12);
  EXPECT_NEAR(poly_eval(&p2, 0.3), -poly_eval(&p2, 0.7), 1e-12);

  // Rows up to degree 7 stay orthonormal (also grown from a shorter table);
  // the power form loses digits as the degree grows.
  ASSERT_EQ(orthonormal_basis(7, &b), 0);
  ASSERT_EQ(ra_rows(&b), 6u);
  ASSERT_EQ(ra_cols(&b), 8u);
  for (std::size_t i = 0; i < 6; ++i)
    for (std::size_t j = 0; j <= i; ++j) {
      AutoRealArray pi, pj;
      real_array_set_length(&pi, 8);
      real_array_set_length(&pj, 8);
      for (std::size_t c = 0; c < 8; ++c) {
        pi.data[c] = ra_at(&b, i, c);
        pj.data[c] = ra_at(&b, j, c);
      }
      EXPECT_NEAR(poly_eval(&pi, 0), 0, 1e-9);
      EXPECT_NEAR(poly_eval(&pi, 1), 0, 1e-9);
      // Simpson's rule on values: the power coefficients cancel too much.
      const int steps = 20000;
      double sum = 0;
      for (int s = 0; s <= steps; ++s) {
        const double x = static_cast<double>(s) / steps;
        const double w = (s == 0 || s == steps) ? 1 : (s % 2 ? 4 : 2);
        sum += w * poly_eval(&pi, x) * poly_eval(&pj, x);
      }
      EXPECT_NEAR(sum / (3.0 * steps), i == j ? 1.0 : 0.0, 1e-6) << i << " " << j;
    }
  // Asking for fewer copies the leading rows.
  AutoRealArray small;
  ASSERT_EQ(orthonormal_basis(3, &small), 0);
  EXPECT_EQ(ra_rows(&small), 2u);
  EXPECT_NEAR(ra_at(&small, 1, 3), ra_at(&b, 1, 3), 1e-15);
  release_orthonormal_table();
}

double square(void*, double x) { return x * x; }
double gauss(void*, double x) { return std::exp(-x * x); }

TEST(Quadrature, Romberg) {
  EXPECT_NEAR(romberg_integrate(square, nullptr, 0, 1), 1.0 / 3.0, 1.1920929e-7 / 3);
  EXPECT_NEAR(romberg_integrate(gauss, nullptr, 0, 2), 0.88208139076242168, 1e-9);
  double value = 0, error = 0;
  const double xs[3] = {0, 1, 2}, ys[3] = {1, 3, 7};  // 1 + x + x^2
  neville_extrapolate(xs, ys, 3, 3, &value, &error);
  EXPECT_NEAR(value, 13, 1e-12);
}

TEST(Sobol, FirstPoints) {
  sobol_reset();
  const double expected[4][2] = {{0.5, 0.5}, {0.25, 0.75}, {0.75, 0.25}, {0.375, 0.625}};
  double p[7];
  for (const auto& e : expected) {
    ASSERT_EQ(sobol_next(2, p), 1);
    EXPECT_EQ(p[1], e[0]);
    EXPECT_EQ(p[2], e[1]);
  }
  // A reset repeats the sequence; the box map scales it.
  sobol_reset();
  const double region[5] = {0, 1, 10, 3, 20};
  ASSERT_EQ(sobol_point_in_box(2, region, p), 1);
  EXPECT_EQ(p[1], 2);
  EXPECT_EQ(p[2], 15);
  sobol_reset();
}

double plane(void*, const double* p) { return p[1] + 2 * p[2]; }
double bump(void*, const double* p) { return p[1] < 0.3 ? 10.0 : 0.0; }

TEST(Miser, SubdividesFromSixtyPoints) {
  const double unit[5] = {0, 0, 0, 1, 1};
  double average = 0, variance = 0;
  sobol_reset();
  reset_miser_generator();
  ASSERT_EQ(miser_integrate(plane, nullptr, unit, 2, 30, 0, &average, &variance), 1);
  EXPECT_EQ(miser_subdivisions(), 0);
  EXPECT_NEAR(average, 1.5, 0.1);
  EXPECT_GE(variance, 2.2250738585072014e-308);
  sobol_reset();
  reset_miser_generator();
  ASSERT_EQ(miser_integrate(plane, nullptr, unit, 2, 60, 0, &average, &variance), 1);
  EXPECT_EQ(miser_subdivisions(), 1);
  EXPECT_NEAR(average, 1.5, 0.1);
  sobol_reset();
  reset_miser_generator();
  ASSERT_EQ(miser_integrate(bump, nullptr, unit, 2, 2000, 0, &average, &variance), 1);
  EXPECT_GT(miser_subdivisions(), 1);
  EXPECT_NEAR(average, 3.0, 0.3);
  // The same run repeats exactly after the resets.
  double again = 0;
  sobol_reset();
  reset_miser_generator();
  miser_integrate(bump, nullptr, unit, 2, 2000, 0, &again, &variance);
  EXPECT_EQ(again, average);
  sobol_reset();
  reset_miser_generator();
}

}  // namespace

}  // namespace util_orthog_test
