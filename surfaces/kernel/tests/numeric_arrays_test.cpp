#include "surfaces/kernel/numeric_arrays.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "surfaces/kernel/kernel_bspline.h"
#include "surfaces/kernel/tests/kernel_test_util.h"

namespace surfaces_kernel_numeric_arrays_test {

namespace {

using NumericArrays = KernelTest;

std::size_t numeric_blocks() { return kernel_chain_length(&kernel_context().numeric_chain); }

TEST_F(NumericArrays, VectorsTakeAnyIndexRange) {
  double* empty = dvector(1, 0);
  double* v = dvector(-2, 3);
  for (int i = -2; i <= 3; ++i) v[i] = i;
  EXPECT_EQ(v[-2] + v[3], 1);
  EXPECT_EQ(numeric_blocks(), 2u);
  free_dvector(v, -2, 3);
  free_dvector(empty, 1, 0);
  EXPECT_EQ(numeric_blocks(), 0u);
}

TEST_F(NumericArrays, MatricesAndTensorsAreReleasedWhole) {
  double** m = dmatrix(0, 2, 1, 3);
  for (int i = 0; i <= 2; ++i)
    for (int j = 1; j <= 3; ++j) m[i][j] = 10 * i + j;
  EXPECT_EQ(m[2][3], 23);
  EXPECT_EQ(numeric_blocks(), 4u);
  free_dmatrix(m, 0, 2, 1, 3);

  auto* t = static_cast<double***>(dtensor(3, 1, 2, 1, 3));
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 3; ++j)
      for (int k = 1; k <= 3; ++k) t[i][j][k] = 100 * i + 10 * j + k;
  EXPECT_EQ(t[2][3][1], 231);
  EXPECT_EQ(numeric_blocks(), 1u + 2u + 6u);
  free_dtensor(t, 3, 1, 2, 1, 3);

  auto* plain = static_cast<double*>(dtensor(1, 1, 4, 1, 4));
  plain[4] = 1;
  EXPECT_EQ(numeric_blocks(), 1u);
  free_dtensor(plain, 1, 1, 4, 1, 4);
  EXPECT_EQ(numeric_blocks(), 0u);
}

TEST_F(NumericArrays, AllocationFailuresRaiseKernelErrorOneAndLeaveNothing) {
  const std::ptrdiff_t huge = PTRDIFF_MAX / 2;
  EXPECT_EQ(kernel_error_text([&] { dvector(1, huge); }), numerical_error_text("allocation failure in dvector()"));
  EXPECT_EQ(kernel_error_text([&] { dvector(3, 1); }), numerical_error_text("allocation failure in dvector()"));
  EXPECT_EQ(kernel_error_text([&] { dmatrix(1, huge, 1, 2); }),
            numerical_error_text("allocation failure 1 in dmatrix()"));
  EXPECT_EQ(kernel_error_text([&] { dmatrix(1, 3, 1, huge); }),
            numerical_error_text("allocation failure 2 in dmatrix()"));
  EXPECT_EQ(kernel_error_text([&] { dtensor(3, 1, 2, 1, huge); }),
            numerical_error_text("allocation failure 2 in dtensor()"));
  EXPECT_EQ(kernel_error_text([&] { dtensor(2, 1, 2, 1, huge); }),
            numerical_error_text("allocation failure 1 in dtensor()"));
  EXPECT_EQ(numeric_blocks(), 0u);
}

TEST_F(NumericArrays, OwnersReleaseOnTheWayOutOfAnError) {
  try {
    DMatrixOwner m(1, 3, 1, 3);
    DVectorOwner v(1, 3);
    m[3][3] = v[3] = 1;
    EXPECT_EQ(numeric_blocks(), 5u);
    dvector(1, -5);
  } catch (const KernelError&) {
  }
  EXPECT_EQ(numeric_blocks(), 0u);
}

TEST_F(NumericArrays, PrintsTensorsAndElements) {
  auto* t = static_cast<double***>(dtensor(3, 1, 2, 1, 2));
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j)
      for (int k = 1; k <= 2; ++k) t[i][j][k] = i + j + k;
  testing::internal::CaptureStdout();
  print_dtensor(t, 3, 2, 2);
  print_tensor_element(t, {2, 1, 2});
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "3.000000e+00 4.000000e+00 \n4.000000e+00 5.000000e+00 \n\n"
            "4.000000e+00 5.000000e+00 \n5.000000e+00 6.000000e+00 \n"
            "Tens.elem.[2][1][2]= 5.000000e+00 \n");
  free_dtensor(t, 3, 1, 2, 1, 2);
}

TEST_F(NumericArrays, TheRunTimeErrorOutsideAnOperationIsKernelErrorOne) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(kernel_error_text([] { numerical_error("test fault"); }), numerical_error_text("test fault"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "MEMORY_WRN: MARKER-id (1) undefined\n");
}

TEST_F(NumericArrays, InsideAnOperationTheRunTimeErrorReachesMarkerOne) {
  int code = 0;
  try {
    KernelOperation op;
    kernel_alloc(100);
    numerical_error("inner");
  } catch (const KernelError& e) {
    code = e.marker == 1 ? e.code : -1;
  }
  EXPECT_EQ(code, 1);
}

TEST_F(NumericArrays, ReleasingThePascalTableOnlyWhenTheBlendBuiltIt) {
  ini_pascal(4);
  EXPECT_EQ(vrb_release_pascal(), 1);
  EXPECT_NE(pascal_row(3), nullptr);
  kernel_context().vrb_pascal_built = true;
  EXPECT_EQ(vrb_release_pascal(), 1);
  EXPECT_EQ(pascal_row(3), nullptr);
  EXPECT_FALSE(kernel_context().vrb_pascal_built);
}

}  // namespace

}  // namespace surfaces_kernel_numeric_arrays_test
