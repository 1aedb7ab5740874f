#include "util/realarray.h"

#include <gtest/gtest.h>

#include <string>

namespace util_realarray_test {

namespace {

void fill_counting(RealArray* a, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) a->data[i] = static_cast<double>(i + 1);
}

TEST(RealArray, CreationOfNothingFails) {
  EXPECT_EQ(new_real_matrix(REAL_ARRAY_POOLED, 0, 4, nullptr), nullptr);
  UtilTrap trap;
  EXPECT_EQ(util_trap_run(trap, [&] { new_real_matrix(REAL_ARRAY_POOLED, 0, 4, &trap); }), 0x20002u);
  EXPECT_EQ(util_trap_run(trap, [&] { new_real_vector(REAL_ARRAY_POOLED, 0, &trap); }), 0x20002u);
  // Sizes the header cannot describe fail too.
  EXPECT_EQ(new_real_matrix(REAL_ARRAY_POOLED, 70000, 1, nullptr), nullptr);
}

TEST(RealArray, CreatedArraysAreZero) {
  RealArray* m = new_real_matrix(REAL_ARRAY_POOLED, 2, 3, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(ra_rows(m), 2u);
  EXPECT_EQ(ra_cols(m), 3u);
  EXPECT_EQ(m->capacity, 48u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(m->data[i], 0.0);
  destroy_real_matrix(m);
  RealArray* v = new_real_vector(REAL_ARRAY_POOLED, 5, nullptr);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->length, 5u);
  destroy_real_vector(v);
  release_real_array_pools();
}

TEST(RealArray, ReshapeNeverGrowsAMatrixBlock) {
  double table[16];
  RealArray m = real_array_matrix_view(table, 4, 4);
  EXPECT_EQ(m.capacity, 128u);
  fill_counting(&m, 16);
  ASSERT_EQ(real_array_set_shape(&m, 2, 8), &m);
  EXPECT_EQ(ra_rows(&m), 2u);
  EXPECT_EQ(ra_cols(&m), 8u);
  for (double d : table) EXPECT_EQ(d, 0.0);
  ASSERT_EQ(real_array_set_shape(&m, 4, 4), &m);
  fill_counting(&m, 16);
  EXPECT_EQ(real_array_set_shape(&m, 5, 4), nullptr);
  EXPECT_EQ(ra_rows(&m), 4u);
  EXPECT_EQ(ra_cols(&m), 4u);
  EXPECT_EQ(table[15], 16.0);

  AutoRealArray owned;
  ASSERT_NE(real_array_set_shape(&owned, 3, 3), nullptr);
  EXPECT_EQ(real_array_set_shape(&owned, 4, 4), nullptr);  // owned blocks do not grow either
}

TEST(RealArray, SetLengthKeepsCapacityAndClears) {
  AutoRealArray v;
  ASSERT_NE(real_array_set_length(&v, 6), nullptr);
  fill_counting(&v, 6);
  ASSERT_NE(real_array_set_length(&v, 3), nullptr);
  EXPECT_EQ(v.length, 3u);
  EXPECT_EQ(v.capacity, 48u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(v.data[i], 0.0);
  ASSERT_NE(real_array_set_length(&v, 10), nullptr);  // grows
  EXPECT_EQ(v.capacity, 80u);
}

TEST(RealArray, ResizeKeepsTheFirstValues) {
  AutoRealArray v;
  ASSERT_NE(real_array_set_length(&v, 3), nullptr);
  fill_counting(&v, 3);
  ASSERT_NE(real_array_resize(&v, 5), nullptr);
  const double grown[] = {1, 2, 3, 0, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(v.data[i], grown[i]);
  v.data[3] = 4;
  v.data[4] = 5;
  ASSERT_NE(real_array_resize(&v, 2), nullptr);
  EXPECT_EQ(v.length, 2u);
  EXPECT_EQ(v.data[0], 1.0);
  EXPECT_EQ(v.data[1], 2.0);
  ASSERT_NE(real_array_resize(&v, 4), nullptr);  // elements that come back are zero
  EXPECT_EQ(v.data[2], 0.0);
  EXPECT_EQ(v.data[3], 0.0);
}

TEST(RealArray, BorrowedBlocksAreNeverReallocated) {
  double buffer[3] = {1, 2, 3};
  RealArray view = real_array_view(buffer, 3);
  EXPECT_EQ(real_array_set_length(&view, 4), nullptr);
  EXPECT_EQ(real_array_resize(&view, 4), nullptr);
  EXPECT_EQ(view.length, 3u);
  EXPECT_EQ(buffer[2], 3.0);
}

TEST(RealArray, DestroyByStorageClass) {
  double buffer[4] = {1, 2, 3, 4};
  RealArray view = real_array_view(buffer, 4);
  destroy_real_vector(&view);
  EXPECT_EQ(view.data, buffer);
  EXPECT_EQ(view.length, 4u);

  RealArray automatic;
  ASSERT_NE(real_array_set_shape(&automatic, 2, 2), nullptr);
  destroy_real_matrix(&automatic);
  EXPECT_EQ(automatic.data, nullptr);
  EXPECT_EQ(automatic.rows, 0);
  EXPECT_EQ(automatic.length, 0u);
  EXPECT_EQ(automatic.capacity, 0u);
  ASSERT_NE(real_array_set_shape(&automatic, 3, 1), nullptr);  // usable again
  destroy_real_matrix(&automatic);
  destroy_real_vector(nullptr);
}

TEST(RealArray, CopyMatrix) {
  double a_data[6] = {1, 2, 3, 4, 5, 6};
  RealArray a = real_array_matrix_view(a_data, 2, 3);
  AutoRealArray b;
  real_array_copy_matrix(&a, &b);
  ASSERT_TRUE(same_real_matrix_shape(&a, &b));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(b.data[i], a_data[i]);

  // Onto itself: the values stay.
  real_array_copy_matrix(&a, &a);
  EXPECT_EQ(a_data[5], 6.0);

  // Into a block too small for the shape: the old shape stays and only what
  // it holds is copied.
  double small_data[4] = {};
  RealArray small = real_array_matrix_view(small_data, 2, 2);
  real_array_copy_matrix(&a, &small);
  EXPECT_EQ(ra_rows(&small), 2u);
  EXPECT_EQ(ra_cols(&small), 2u);
  const double expected[] = {1, 2, 3, 4};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(small_data[i], expected[i]);
}

TEST(RealArray, CopyAndClearVector) {
  double src_data[3] = {7, 8, 9};
  RealArray src = real_array_view(src_data, 3);
  AutoRealArray dst;
  real_array_copy_vector(&src, &dst);
  ASSERT_EQ(dst.length, 3u);
  EXPECT_EQ(dst.data[2], 9.0);
  real_array_clear_vector(&dst);
  EXPECT_EQ(dst.data[2], 0.0);
}

TEST(RealArray, Prints) {
  double data[4] = {1, 2.5, -3, 4};
  RealArray m = real_array_matrix_view(data, 2, 2);
  RealArray v = real_array_view(data, 3);
  testing::internal::CaptureStdout();
  print_real_matrix("M", &m);
  print_real_vector("", &v);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "M\n1 2.5 \n-3 4 \n1 2.5 -3 \n");
}

}  // namespace

}  // namespace util_realarray_test
