#include "util/poly.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <vector>

namespace util_poly_test {

namespace {

struct Poly : AutoRealArray {
  Poly() = default;
  Poly(std::initializer_list<double> c) {
    real_array_set_length(this, c.size());
    std::size_t i = 0;
    for (double v : c) data[i++] = v;
  }
};

void expect_coefs(const RealArray* p, std::vector<double> c) {
  ASSERT_EQ(p->length, c.size());
  for (std::size_t i = 0; i < c.size(); ++i) EXPECT_NEAR(p->data[i], c[i], 1e-12) << "coefficient " << i;
}

// Runs body under a trap and answers the code that reached it (0: none).
template <class F>
uint32_t raised(F&& body) {
  UtilTrap trap;
  return util_trap_run(trap, [&] { body(&trap); });
}

TEST(Poly, EvalAtZeroTouchesOnlyTheConstant) {
  Poly p{3, std::numeric_limits<double>::quiet_NaN(), 1};
  EXPECT_EQ(poly_eval(&p, 0), 3);
  Poly q{1, -2, 0.5, 0, 0, 0};  // trailing zeros are part of the Horner sum
  for (double x : {-2.0, 0.5, 3.0}) EXPECT_DOUBLE_EQ(poly_eval(&q, x), 1 - 2 * x + 0.5 * x * x);
  Poly quintic{1, 1, 1, 1, 1, 1};
  EXPECT_EQ(poly_eval(&quintic, 2), 63);
}

TEST(Poly, Degree) {
  struct Case {
    std::vector<double> c;
    std::size_t degree;
  } cases[] = {{{1, 2, 0, 0}, 1}, {{0, 0}, 0}, {{}, 0}, {{0, 0, 5}, 2}};
  for (const Case& c : cases) {
    AutoRealArray p;
    if (!c.c.empty()) {
      real_array_set_length(&p, c.c.size());
      for (std::size_t i = 0; i < c.c.size(); ++i) p.data[i] = c.c[i];
    }
    UtilTrap trap;
    EXPECT_EQ(poly_degree(&p, &trap), c.degree);
  }
  EXPECT_EQ(poly_degree(nullptr, nullptr), 0u);
}

TEST(Poly, DivideExactly) {
  struct Case {
    Poly a, b;
    std::vector<double> quotient;
  };
  Case cases[] = {{{-1, 0, 1}, {-1, 1}, {1, 1}}, {{-2, 0, 2}, {-1, 1}, {2, 2}}, {{-2, 0, 2, 0}, {-1, 1, 0}, {2, 2}}};
  for (Case& c : cases) {
    Poly q, r;
    int result = -1;
    EXPECT_EQ(raised([&](UtilTrap* t) { result = poly_divide(&c.a, &c.b, &q, &r, t); }), 0u);
    EXPECT_EQ(result, 1);
    expect_coefs(&q, c.quotient);
    expect_coefs(&r, {0});
  }
}

TEST(Poly, DivideWithRemainder) {
  Poly a{1, 0, 1}, b{-1, 1}, q, r;
  UtilTrap trap;
  EXPECT_EQ(poly_divide(&a, &b, &q, &r, &trap), 0);
  expect_coefs(&q, {1, 1});
  expect_coefs(&r, {2});
  // The remainder may be written into the dividend: all of it is written.
  Poly c{3, 5, 0, 1}, d{1, 0, 1}, q2;
  EXPECT_EQ(poly_divide(&c, &d, &q2, &c, &trap), 0);
  expect_coefs(&q2, {0, 1});
  expect_coefs(&c, {3, 4});
}

TEST(Poly, DivideFailures) {
  Poly low{-1, 1}, high{-1, 0, 1}, q, r;
  EXPECT_EQ(raised([&](UtilTrap* t) { poly_divide(&low, &high, &q, &r, t); }), 0x30081u);
  EXPECT_EQ(raised([&](UtilTrap* t) { poly_divide(&high, &low, &high, &r, t); }), 0x30008u);
  expect_coefs(&high, {-1, 0, 1});  // the dividend is untouched
}

TEST(Poly, DivideByXMinusOne) {
  Poly p{-1, 0, 1}, q;
  UtilTrap trap;
  EXPECT_EQ(poly_divide_x_minus_1(&p, &q, -1, &trap), 0);
  expect_coefs(&q, {1, 1});
  Poly r{2, 3, 0, 4};  // in place
  EXPECT_EQ(poly_divide_x_minus_1(&r, &r, -1, &trap), 9);
  expect_coefs(&r, {7, 4, 4});
  EXPECT_EQ(r.data[3], 0);
  Poly c{5};
  EXPECT_EQ(poly_divide_x_minus_1(&c, &q, -1, &trap), 5);
  expect_coefs(&q, {0});
}

// A code raised inside two nested cleanup frames arrives with 4 ORed in.
TEST(ErrorTrap, CodesPassingCleanupFramesGainFour) {
  Poly low{-1, 1}, high{-1, 0, 1}, q;
  const uint32_t code = raised([&](UtilTrap* t) {
    util_cleanup_frame([&] { util_cleanup_frame([&] { poly_divide(&low, &high, &q, nullptr, t); }); });
  });
  EXPECT_EQ(code, 0x30081u | 4u);
  // The normal exit never escapes: the frames hand back their result.
  int result = 0;
  EXPECT_EQ(raised([&](UtilTrap*) { result = util_cleanup_frame([] { return util_cleanup_frame([] { return 7; }); }); }),
            0u);
  EXPECT_EQ(result, 7);
}

TEST(ErrorTrap, Texts) {
  EXPECT_STREQ(real_array_error_text(0x80), "incompatible sizes");
  EXPECT_STREQ(real_array_error_text(0x81), "object is not extendable");
  EXPECT_STREQ(poly_error_text(0x80), "illegal scale factor");
  EXPECT_STREQ(poly_error_text(0x81), "illegal polynomial degree");
  EXPECT_STREQ(roots_error_text(0x82), "root finding aborted (not an error)");
  EXPECT_STREQ(flatten_error_text(0x81), "ill chordal height");
  for (uint32_t n : {0u, 2u, 0x7fu, 0x83u}) EXPECT_STREQ(poly_error_text(n), "<unknown code>");
  EXPECT_STREQ(flatten_segment_kind_text(2), "degenerated");
  EXPECT_STREQ(flatten_segment_kind_text(3), "NA");
  EXPECT_STREQ(flatten_segment_kind_text(4), "<unknown>");
}

TEST(Poly, Substitutions) {
  Poly p{1, 2, 3, 0};
  Poly out;
  UtilTrap trap;
  poly_affine_argument(&p, 0, 1, &out, &trap);  // a trimmed copy
  expect_coefs(&out, {1, 2, 3});

  EXPECT_EQ(raised([&](UtilTrap* t) { poly_substitute_power(&p, 0, &out, t); }), 0x30081u);
  poly_substitute_power(&p, 1, &out, &trap);
  expect_coefs(&out, {1, 2, 3});
  poly_substitute_power(&p, 2, &out, &trap);
  expect_coefs(&out, {1, 0, 2, 0, 3});
  EXPECT_EQ(raised([&](UtilTrap* t) { poly_substitute_power(&p, 2, &p, t); }), 0x30008u);

  EXPECT_EQ(raised([&](UtilTrap* t) { poly_scale_argument(&p, 0, &out, t); }), 0x30080u);
  poly_scale_argument(&p, 2, &out, &trap);
  expect_coefs(&out, {1, 4, 12, 0});
}

TEST(Poly, AffineArgumentsAgreeWithEvaluation) {
  const Poly p{0.5, -1, 2, 3, -0.25};
  struct Case {
    double a, b;
  } cases[] = {{0, 1}, {0.3, 1}, {1, 1}, {-1, 1}, {0, -2}, {0.25, 0.5}, {2, 0}, {-0.75, 3}};
  for (const Case& c : cases) {
    Poly out;
    Poly in_place{0.5, -1, 2, 3, -0.25};
    UtilTrap trap;
    poly_affine_argument(&p, c.a, c.b, &out, &trap);
    poly_compose_affine(&in_place, c.a, c.b, &in_place, &trap);
    for (double x : {-1.0, 0.0, 0.4, 1.0, 2.0}) {
      const double want = poly_eval(&p, c.a + c.b * x);
      EXPECT_NEAR(poly_eval(&out, x), want, 1e-9) << c.a << " " << c.b << " at " << x;
      EXPECT_NEAR(poly_eval(&in_place, x), want, 1e-9) << c.a << " " << c.b << " at " << x;
    }
  }
}

TEST(Poly, SplitAndReparametrize) {
  Poly p{1, -3, 0, 2};
  Poly left, right;
  poly_split_at(&p, 0.3, &left, &right);
  for (double x : {0.0, 0.5, 1.0}) {
    EXPECT_NEAR(poly_eval(&left, x), poly_eval(&p, 0.3 * x), 1e-12);
    EXPECT_NEAR(poly_eval(&right, x), poly_eval(&p, 0.3 + 0.7 * x), 1e-12);
  }
  poly_split_at(&p, 0.3, &p, &right);  // the left piece into p itself
  EXPECT_NEAR(poly_eval(&right, 0), 1 - 0.9 + 2 * 0.027, 1e-12);  // made from p before p changed
  expect_coefs(&p, {left.data[0], left.data[1], left.data[2], left.data[3]});

  const double target[2] = {0, 1}, source[2] = {2, 4};
  double a = 0, b = 0;
  interval_map(target, source, &a, &b);
  EXPECT_EQ(b, 0.5);
  EXPECT_EQ(a, -1);
  Poly q{0, 1}, out;
  UtilTrap trap;
  poly_reparametrize(&q, target, source, &out, &trap);
  expect_coefs(&out, {-1, 0.5});
}

TEST(Poly, ArithmeticAndAliasing) {
  Poly a{1, 2, 3}, b{4, 5}, out;
  UtilTrap trap;
  poly_add(&a, &b, &out, &trap);
  expect_coefs(&out, {5, 7, 3});
  poly_add(&a, &b, &a, &trap);  // a may be the output
  expect_coefs(&a, {5, 7, 3});
  Poly c4{4, 5, 6, 7};
  poly_subtract(&b, &c4, &c4, &trap);  // so may b
  expect_coefs(&c4, {0, 0, -6, -7});
  // An output that aliases an input is not resized: too short raises.
  EXPECT_EQ(raised([&](UtilTrap* t) { poly_subtract(&a, &b, &b, t); }), 0x30007u);
  a.data[0] = 1, a.data[1] = 2, a.data[2] = 3;
  poly_subtract(&a, &a, &out, &trap);
  expect_coefs(&out, {0, 0, 0});
  poly_multiply(&a, &a, &a, &trap);
  expect_coefs(&a, {1, 4, 10, 12, 9});

  // A sum that does not fit an output that cannot grow.
  double small[1] = {};
  RealArray view = real_array_view(small, 1);
  Poly c{1, 1};
  EXPECT_EQ(raised([&](UtilTrap* t) { poly_add(&c, &c, &view, t); }), 0x30007u);

  EXPECT_EQ(raised([&](UtilTrap* t) { poly_derivative(&c, &c, t); }), 0x30008u);
  EXPECT_EQ(raised([&](UtilTrap* t) { poly_nth_derivative(&c, 1, &c, t); }), 0x30008u);
}

TEST(Poly, Derivatives) {
  Poly p{1, 1, 1, 1}, out;  // 1 + x + x² + x³
  UtilTrap trap;
  poly_derivative(&p, &out, &trap);
  expect_coefs(&out, {1, 2, 3});
  poly_nth_derivative(&p, 2, &out, &trap);
  expect_coefs(&out, {2, 6});
  poly_nth_derivative(&p, 5, &out, &trap);
  expect_coefs(&out, {0});
  Poly c{4};
  poly_derivative(&c, &out, &trap);
  expect_coefs(&out, {0});

  double v = 0, d = 0;
  poly_eval_with_derivative(&p, 2, &v, &d, &trap);
  EXPECT_EQ(v, 15);
  EXPECT_EQ(d, 17);
  poly_eval_with_derivative(&p, 0, &v, &d, &trap);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(d, 1);

  poly_derivatives_at(&p, 2, 5, &out, &trap);
  expect_coefs(&out, {15, 17, 14, 6, 0, 0});
}

TEST(Poly, ScalingByPowersOfTwo) {
  Poly p{3, 1, -2}, out;
  UtilTrap trap;
  EXPECT_EQ(poly_scale_argument_pow2(&p, 3, &out, &trap), 1);
  expect_coefs(&out, {3, 8, -128});
  EXPECT_EQ(poly_scale_argument_pow2_lead(&p, 1, &out, &trap), 1);
  expect_coefs(&out, {0.75, 0.5, -2});
  EXPECT_EQ(poly_scale_argument_pow2(&p, 600, &out, &trap), 0);
}

TEST(Poly, BasicOperations) {
  Poly p{0, -2, 0, 4, 0};
  UtilTrap trap;
  EXPECT_EQ(poly_max_abs(&p), 4);
  EXPECT_EQ(poly_sign_changes(&p, &trap), 1);
  Poly out;
  poly_normalize_max(&p, &out, &trap);
  expect_coefs(&out, {0, -0.5, 0, 1, 0});
  poly_reverse(&p, &p, &trap);
  expect_coefs(&p, {0, 4, 0, -2, 0});
  poly_trim(&p, &trap);
  expect_coefs(&p, {0, 4, 0, -2});
  poly_normalize_last(&p, &out, &trap);
  expect_coefs(&out, {0, -2, 0, 1});
  poly_resize_keep(&p, 6, &trap);
  expect_coefs(&p, {0, 4, 0, -2, 0, 0});
  poly_init(&p, 2, &trap);
  expect_coefs(&p, {0, 0});

  Poly xs{0, 1, 2};
  poly_eval_many(&p, &xs, &out, &trap);
  expect_coefs(&out, {0, 0, 0});

  EXPECT_EQ(geometric_sum(0, 5), 0);
  EXPECT_EQ(geometric_sum(1, 5), 6);
  EXPECT_EQ(geometric_sum(2, 3), 15);
  EXPECT_EQ(real_int_power(2, 0), 1);
  EXPECT_EQ(real_int_power(2, 10), 1024);
  EXPECT_EQ(real_int_power(2, -3), 0.125);
  EXPECT_EQ(real_int_power(-3, 3), -27);

  Poly q{1, 2, 3};  // integral over [0, 1] is 3; over [1, 2] is 1 + 3 + 7
  EXPECT_DOUBLE_EQ(poly_integral(&q, 0, 1), 3);
  EXPECT_DOUBLE_EQ(poly_integral(&q, 0, 2), 2 + 4 + 8);
  EXPECT_DOUBLE_EQ(poly_integral(&q, 1, 2), 1 + 3 + 7);
}

TEST(Poly, Binomials) {
  std::vector<int32_t> table;
  UtilTrap trap;
  const int32_t* row = binomial_half_row(6, &table, &trap);
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(row[0], 1);
  EXPECT_EQ(row[1], 6);
  EXPECT_EQ(row[2], 15);
  EXPECT_EQ(row[3], 20);
  int32_t* own = binomial_half_row(33, nullptr, &trap);
  EXPECT_EQ(own[16], 1166803110);
  std::free(own);
  EXPECT_EQ(raised([&](UtilTrap* t) { binomial_half_row(34, &table, t); }), 0x30081u);

  EXPECT_EQ(binomial_coefficient(5, 5), 1);
  EXPECT_EQ(binomial_coefficient(9, 8), 9);
  EXPECT_EQ(binomial_coefficient(10, 3), 120);
  EXPECT_EQ(binomial_coefficient(7, 0), 1);
  EXPECT_NEAR(binomial_coefficient(60, 30), 1.1826458156486142e17, 1e3);

  Poly out;
  poly_binomial_power(1, 1, 3, &out, &trap);
  expect_coefs(&out, {1, 3, 3, 1});
  poly_binomial_power(2, -1, 2, &out, &trap);
  expect_coefs(&out, {4, -4, 1});
}

}  // namespace

}  // namespace util_poly_test
