#include "util/matrix.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <initializer_list>
#include <vector>

namespace util_matrix_test {

namespace {

// An owned matrix filled row by row.
struct Mat : AutoRealArray {
  Mat(std::size_t r, std::size_t c, std::initializer_list<double> values) {
    real_array_set_shape(this, r, c);
    std::size_t i = 0;
    for (double v : values) data[i++] = v;
  }
};

struct Vec : AutoRealArray {
  Vec(std::initializer_list<double> values) {
    real_array_set_length(this, values.size());
    std::size_t i = 0;
    for (double v : values) data[i++] = v;
  }
};

void expect_matrix(const RealArray* m, std::size_t r, std::size_t c, std::vector<double> values) {
  ASSERT_EQ(ra_rows(m), r);
  ASSERT_EQ(ra_cols(m), c);
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(m->data[i], values[i], 1e-12) << "entry " << i;
}

void expect_vector(const RealArray* v, std::vector<double> values) {
  ASSERT_EQ(v->length, values.size());
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(v->data[i], values[i], 1e-12) << "entry " << i;
}

TEST(Matrix, Products) {
  Mat a(2, 3, {1, 2, 3, 4, 5, 6});
  Mat b(3, 2, {7, 8, 9, 10, 11, 12});
  AutoRealArray out;
  ASSERT_NE(mat_multiply(&a, &b, &out), nullptr);
  expect_matrix(&out, 2, 2, {58, 64, 139, 154});

  destroy_real_matrix(&out);
  ASSERT_NE(mat_multiply_tn(&a, &a, &out), nullptr);  // AᵀA, 3 x 3
  expect_matrix(&out, 3, 3, {17, 22, 27, 22, 29, 36, 27, 36, 45});

  destroy_real_matrix(&out);
  ASSERT_NE(mat_multiply_nt(&a, &a, &out), nullptr);  // AAᵀ, 2 x 2
  expect_matrix(&out, 2, 2, {14, 32, 32, 77});
}

TEST(Matrix, ProductIntoAnOperand) {
  Mat a(2, 2, {1, 2, 3, 4});
  Mat b(2, 2, {0, 1, 1, 0});
  ASSERT_NE(mat_multiply(&a, &b, &a), nullptr);
  expect_matrix(&a, 2, 2, {2, 1, 4, 3});
}

TEST(Matrix, UnfitOperandsOrOutputChangeNothing) {
  Mat a(2, 3, {1, 2, 3, 4, 5, 6});
  Mat b(2, 2, {1, 2, 3, 4});
  Mat out(1, 1, {42});
  EXPECT_EQ(mat_multiply(&a, &b, &out), nullptr);  // B has too few rows
  EXPECT_EQ(mat_multiply(&b, &a, &out), nullptr);  // out's block is too small
  expect_matrix(&out, 1, 1, {42});
  EXPECT_EQ(mat_add(&a, &b, &out), nullptr);
}

TEST(Matrix, SumsAndVectorProducts) {
  Mat a(2, 2, {1, 2, 3, 4});
  Mat b(2, 2, {10, 20, 30, 40});
  AutoRealArray out;
  ASSERT_NE(mat_add(&a, &b, &out), nullptr);
  expect_matrix(&out, 2, 2, {11, 22, 33, 44});
  ASSERT_NE(mat_subtract(&b, &a, &b), nullptr);  // into an operand
  expect_matrix(&b, 2, 2, {9, 18, 27, 36});

  Vec v{1, -1};
  AutoRealArray r;
  ASSERT_NE(mat_times_vector(&a, &v, &r), nullptr);
  expect_vector(&r, {-1, -1});
  ASSERT_NE(vector_times_mat(&v, &a, &v), nullptr);  // into the vector itself
  expect_vector(&v, {-2, -2});
}

TEST(Matrix, SwapsAndMinor) {
  Mat a(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  mat_swap_rows(&a, 0, 2);
  expect_matrix(&a, 3, 3, {7, 8, 9, 4, 5, 6, 1, 2, 3});
  mat_swap_cols(&a, 0, 1);
  expect_matrix(&a, 3, 3, {8, 7, 9, 5, 4, 6, 2, 1, 3});
  mat_swap_rows(&a, 1, 7);  // outside: nothing
  AutoRealArray m;
  ASSERT_NE(mat_minor(&a, 1, 2, &m), nullptr);
  expect_matrix(&m, 2, 2, {8, 7, 2, 1});
}

TEST(Matrix, Extremes) {
  Mat a(2, 3, {0.5, -7, 3, 1e-9, -1e-10, 2});
  EXPECT_EQ(mat_min(&a), -7);
  EXPECT_EQ(mat_max(&a), 3);
  EXPECT_EQ(mat_max_magnitude(&a), -7);
  EXPECT_FALSE(mat_all_within(&a, 5));
  EXPECT_TRUE(mat_all_within(&a, 7));
  mat_zero_small(&a, 1e-8);
  expect_matrix(&a, 2, 3, {0.5, -7, 3, 0, 0, 2});

  RealArray empty;
  EXPECT_EQ(mat_min(&empty), DBL_MAX);
  EXPECT_EQ(mat_max(&empty), -DBL_MAX);
  EXPECT_EQ(mat_max_magnitude(&empty), 0);
  EXPECT_TRUE(mat_all_within(&empty, 0));
  double lo = 0, hi = 0;
  mat_min_max(&empty, &lo, &hi);
  EXPECT_EQ(lo, DBL_MAX);
  EXPECT_EQ(hi, -DBL_MAX);
}

TEST(Matrix, FindPivot) {
  Mat a(3, 3, {0, 1, 9, 2, 0, 0, 5, 0, 0});
  struct Case {
    int flags;
    bool found;
    std::size_t row, col;
  } cases[] = {
      {MAT_PIVOT_COLUMN | MAT_PIVOT_FIRST, true, 1, 0},  // the first nonzero, not the largest
      {MAT_PIVOT_COLUMN, true, 2, 0},
      {MAT_PIVOT_ROW, true, 0, 2},
      {MAT_PIVOT_COLUMN | MAT_PIVOT_ROW, true, 0, 2},
      {MAT_PIVOT_BLOCK, true, 0, 2},
      {MAT_PIVOT_BLOCK | MAT_PIVOT_FIRST, true, 0, 1},
  };
  for (const Case& c : cases) {
    std::size_t row = 99, col = 99;
    EXPECT_EQ(mat_find_pivot(&a, 0, &row, &col, c.flags), c.found) << c.flags;
    EXPECT_EQ(row, c.row) << c.flags;
    EXPECT_EQ(col, c.col) << c.flags;
  }
  std::size_t row = 99, col = 99;
  EXPECT_FALSE(mat_find_pivot(&a, 1, &row, &col, MAT_PIVOT_COLUMN | MAT_PIVOT_FIRST));
  EXPECT_EQ(row, 1u);
  EXPECT_EQ(col, 1u);
}

TEST(Matrix, SolvesAfterExchangingRows) {
  // x = (1, 2, 3)
  Mat a(3, 3, {0, 2, 1, 1, 1, 1, 2, 0, 3});
  Vec b{7, 6, 11};
  ASSERT_TRUE(mat_eliminate(&a, &b));
  EXPECT_EQ(a.data[3], 0);
  EXPECT_EQ(a.data[6], 0);
  EXPECT_EQ(a.data[7], 0);
  AutoRealArray x;
  ASSERT_TRUE(mat_back_substitute(&a, &b, &x));
  expect_vector(&x, {1, 2, 3});
}

TEST(Matrix, EliminationFailsOnAZeroColumn) {
  Mat a(3, 3, {1, 2, 3, 2, 4, 1, 3, 6, 5});  // column 1 is zero below the diagonal after step 0
  Vec b{1, 2, 3};
  EXPECT_FALSE(mat_eliminate(&a, &b));
  Mat z(2, 2, {0, 1, 0, 1});
  Vec c{1, 1};
  EXPECT_FALSE(mat_eliminate(&z, &c));
}

TEST(Matrix, BackSubstitutionWithAZeroPivot) {
  Mat u(3, 3, {2, 1, 1, 0, 4, 2, 0, 0, 1e-17});
  Vec b{5, 8, 1};
  AutoRealArray x;
  EXPECT_FALSE(mat_back_substitute(&u, &b, &x));
  expect_vector(&x, {1.5, 2, 0});
  // Solving into the right-hand side itself.
  Mat i2(2, 2, {2, 0, 0, 4});
  Vec r{2, 8};
  EXPECT_TRUE(mat_back_substitute(&i2, &r, &r));
  expect_vector(&r, {1, 2});
}

TEST(Matrix, Inverse) {
  Mat id(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  AutoRealArray inv;
  ASSERT_TRUE(mat_inverse(&id, &inv));
  expect_matrix(&inv, 3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});

  Mat a(3, 3, {0, 2, 1, 1, 1, 1, 2, 0, 3});
  destroy_real_matrix(&inv);
  ASSERT_TRUE(mat_inverse(&a, &inv));
  AutoRealArray prod;
  ASSERT_NE(mat_multiply(&a, &inv, &prod), nullptr);
  expect_matrix(&prod, 3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});

  Mat singular(2, 2, {1, 2, 2, 4});
  Mat out(2, 2, {5, 5, 5, 5});
  EXPECT_FALSE(mat_inverse(&singular, &out));
  expect_matrix(&out, 2, 2, {5, 5, 5, 5});
}

}  // namespace

}  // namespace util_matrix_test
