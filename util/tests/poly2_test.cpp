#include "util/poly2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "util/poly.h"

namespace util_poly2_test {

namespace {

struct Matrix : AutoRealArray {
  Matrix(std::size_t r, std::size_t c, std::vector<double> v) {
    real_array_set_shape(this, r, c);
    for (std::size_t i = 0; i < v.size(); ++i) data[i] = v[i];
  }
};

std::vector<double> coefs(const RealArray* p) { return std::vector<double>(p->data, p->data + p->length); }

TEST(Poly2, EvalAndSegment) {
  Matrix m(2, 2, {1, 2, 3, 4});
  EXPECT_EQ(poly2_eval(&m, 2, 3), 37);
  AutoRealArray seg;
  UtilTrap trap;
  poly2_on_segment(&m, 0, 0, 1, 1, &seg, &trap);
  EXPECT_EQ(coefs(&seg), (std::vector<double>{1, 5, 4}));
  poly2_on_segment(&m, 0.5, 2, 0.5, 2, &seg, &trap);
  ASSERT_GE(seg.length, 1u);
  EXPECT_DOUBLE_EQ(seg.data[0], poly2_eval(&m, 0.5, 2));
  for (std::size_t i = 1; i < seg.length; ++i) EXPECT_EQ(seg.data[i], 0);
  // Axis-parallel segments take the substitution paths.
  poly2_on_segment(&m, 1, 0, 1, 2, &seg, &trap);
  for (double t : {0.0, 0.3, 1.0}) EXPECT_NEAR(poly_eval(&seg, t), poly2_eval(&m, 1, 2 * t), 1e-12);
}

TEST(Poly2, RowsAndSubstitutions) {
  Matrix m(2, 3, {1, 2, 3, 4, 5, 6});
  AutoRealArray out;
  poly2_rows_at(&m, 0, &out);
  EXPECT_EQ(coefs(&out), (std::vector<double>{1, 4}));
  poly2_rows_at(&m, 1, &out);
  EXPECT_EQ(coefs(&out), (std::vector<double>{6, 15}));
  poly2_substitute_u(&m, 1, &out);
  EXPECT_EQ(coefs(&out), (std::vector<double>{5, 7, 9}));
  poly2_substitute_v(&m, 2, &out);
  EXPECT_EQ(coefs(&out), (std::vector<double>{1 + 4 + 12, 4 + 10 + 24}));
}

TEST(Poly2, PartialDerivatives) {
  Matrix row(1, 3, {1, 2, 3});
  AutoRealArray du, dv;
  poly2_partial_derivatives(&row, &du, &dv);
  EXPECT_EQ(ra_rows(&du), 1u);
  EXPECT_EQ(coefs(&du), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(coefs(&dv), (std::vector<double>{2, 6}));
  Matrix m(2, 2, {1, 2, 3, 4});
  poly2_partial_derivatives(&m, &du, &dv);
  EXPECT_EQ(coefs(&du), (std::vector<double>{3, 4}));
  EXPECT_EQ(ra_cols(&dv), 1u);
  EXPECT_EQ(ra_rows(&dv), 2u);
}

TEST(Poly2, AffineSubstitutionsAgreeWithEvaluation) {
  Matrix m(3, 2, {1, -2, 0.5, 3, -1, 2});
  AutoRealArray a, b;
  UtilTrap trap;
  poly2_affine_u(&m, 0.25, 0.5, &a, &trap);
  poly2_affine_v(&m, -1, 2, &b, &trap);
  for (double u : {0.0, 0.3, 1.0})
    for (double v : {0.0, 0.7, 1.0}) {
      EXPECT_NEAR(poly2_eval(&a, u, v), poly2_eval(&m, 0.25 + 0.5 * u, v), 1e-12);
      EXPECT_NEAR(poly2_eval(&b, u, v), poly2_eval(&m, u, -1 + 2 * v), 1e-12);
    }
  poly2_affine_u(&m, 0.25, 0.5, &m, &trap);  // in place
  EXPECT_NEAR(poly2_eval(&m, 0.3, 0.7), poly2_eval(&a, 0.3, 0.7), 1e-15);
}

TEST(Poly2, OuterProductAndSignChanges) {
  double av[2] = {1, -1}, bv[3] = {2, 0, 3};
  RealArray a = real_array_view(av, 2), b = real_array_view(bv, 3);
  AutoRealArray out;
  UtilTrap trap;
  poly2_outer_product(&a, &b, &out, &trap);
  EXPECT_EQ(coefs(&out).size(), 0u + out.length);
  EXPECT_EQ(ra_at(&out, 1, 2), -3);
  EXPECT_EQ(poly2_sign_changes(&out, 0), 2);
  EXPECT_EQ(poly2_sign_changes(&out, 1), 0);
  EXPECT_EQ(poly2_sign_changes(&out, 2), 0);
  double small[2];
  RealArray tiny = real_array_matrix_view(small, 1, 2);
  EXPECT_EQ(util_trap_run(trap, [&] { poly2_outer_product(&a, &b, &tiny, &trap); }), POLY_TOO_SMALL);
}

}  // namespace

}  // namespace util_poly2_test
