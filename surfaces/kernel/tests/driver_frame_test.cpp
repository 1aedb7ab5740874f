#include "surfaces/kernel/driver_frame.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/march_problem.h"
#include "surfaces/kernel/numeric_arrays.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/kernel/tests/kernel_test_util.h"

namespace surfaces_kernel_driver_frame_test {

namespace {

using DriverFrame = KernelTest;

constexpr const char* kLine = "\n*** ERROR IN INTERSECTION: %d\n";

KernelResultCurve* curve_of(int count) {
  KernelResultCurve* c = new_result_curve();
  EXPECT_EQ(size_result_curve(c, count, 2), 1);
  return c;
}

// Runs a driver whose core fills list with one curve, then does fail;
// returns the result, the standard output and the error stream.
struct DriverRun {
  int result;
  std::string out, err;
};

template <class F>
DriverRun run_failing(KernelResultList* list, double max_step, F fail) {
  KernelDriverSetup setup;
  setup.error_line = kLine;
  setup.max_step = max_step;
  setup.on_error = [list] { free_result_curves(list); };
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  DriverRun r;
  r.result = run_kernel_driver(setup, [&] {
    list->append(curve_of(3));
    kernel_alloc(64);
    fail();
  });
  r.err = testing::internal::GetCapturedStderr();
  r.out = testing::internal::GetCapturedStdout();
  return r;
}

TEST_F(DriverFrame, ANumericErrorPrintsItsLinesAndTheDriverLineAndReturnsOne) {
  march_engine().march_max_step = 0.3;
  KernelResultList list;
  DriverRun r = run_failing(&list, 0.1, [] {
    EXPECT_EQ(march_engine().march_max_step, 0.1);
    numerical_error("Singular matrix in routine LUDCMP");
  });
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.err, numerical_error_text("Singular matrix in routine LUDCMP"));
  EXPECT_EQ(r.out, "\n*** ERROR IN INTERSECTION: 1\n");
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(march_engine().march_max_step, 0.3);
  EXPECT_EQ(kernel_context().kernel_fatal_handler, nullptr);
  EXPECT_FALSE(kernel_context().driver_running);
  // Outside a driver a numeric error is not caught by any frame again.
  EXPECT_THROW(numerical_error("after"), KernelError);
}

TEST_F(DriverFrame, OutOfMemoryIsTwoWithAnEmptyListAndTheNextDriverStartsClean) {
  struct Case {
    const char* name;
    void (*fail)();
  };
  const Case cases[] = {
      {"kernel chain", [] { kernel_alloc(kKernelMaxBlock + 1); }},
      {"process heap", [] { throw std::bad_alloc(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KernelResultList list;
    DriverRun r = run_failing(&list, 0.0, c.fail);
    EXPECT_EQ(r.result, 2);
    EXPECT_EQ(r.out, "\n*** ERROR IN INTERSECTION: 2\n");
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(kernel_context().markers.empty());

    KernelDriverSetup setup;
    setup.error_line = kLine;
    std::size_t length = 99;
    EXPECT_EQ(run_kernel_driver(setup, [&] { length = kernel_chain_length(kernel_context().current_chain); }), 0);
    EXPECT_EQ(length, 0u);
  }
}

TEST_F(DriverFrame, ACoreRunToItsEndGivesZeroAndKeepsItsCurves) {
  march_engine().march_max_step = 0.25;
  KernelResultList list;
  KernelDriverSetup setup;
  setup.error_line = kLine;
  setup.max_step = 0.2;
  setup.on_error = [&] { free_result_curves(&list); };
  testing::internal::CaptureStdout();
  const int result = run_kernel_driver(setup, [&] {
    EXPECT_NE(kernel_context().kernel_fatal_handler, nullptr);
    list.append(curve_of(2));
    list.append(curve_of(5));
  });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(result, 0);
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list.first->next->count, 5);
  EXPECT_EQ(march_engine().march_max_step, 0.25);
}

TEST_F(DriverFrame, ADriverEnteredInsideAnotherIsRefusedWithOne) {
  KernelDriverSetup outer;
  outer.error_line = "\n*** ERROR IN BLENDING: %d\n";
  KernelDriverSetup inner;
  inner.error_line = kLine;
  int inner_result = -5;
  bool inner_ran = false;
  testing::internal::CaptureStdout();
  const int result = run_kernel_driver(outer, [&] {
    inner_result = run_kernel_driver(inner, [&] { inner_ran = true; });
    // The outer frame is still in force.
    EXPECT_TRUE(kernel_context().driver_running);
    EXPECT_EQ(kernel_context().markers.size(), 1u);
  });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n*** ERROR IN INTERSECTION: 1\n");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(inner_result, 1);
  EXPECT_FALSE(inner_ran);
}

TEST_F(DriverFrame, ResultCurvesOwnTheirArraysAndFittedCurves) {
  KernelResultList list;
  KernelResultCurve* c = curve_of(4);
  EXPECT_EQ(c->uv[0].size(), 24u);
  EXPECT_EQ(c->uv[1].size(), 24u);
  c->param(1, 3)[1] = 7.0;
  EXPECT_EQ(c->uv[1][19], 7.0);
  double points[16] = {0, 0, 1, 0, 2, 0, 3, 0, 3, 0, 3, 1, 3, 2, 3, 3};
  int offsets[2] = {0, 8};
  c->fit[0].assign(UVCurveDesc{2, points, 2, offsets});
  points[0] = 9.0;
  UVCurveDesc d = c->fit[0].desc();
  EXPECT_EQ(d.n, 2);
  EXPECT_EQ(d.points[0], 0.0);
  EXPECT_EQ(d.pieces, 2);
  EXPECT_EQ(d.piece_offsets[1], 8);
  list.push_front(c);
  KernelResultCurve* one = new_result_curve();
  ASSERT_EQ(size_result_curve(one, 2, 1), 1);
  EXPECT_TRUE(one->uv[1].empty());
  list.push_front(one);
  EXPECT_EQ(list.first, one);
  free_silhouette_curve(one);
  EXPECT_EQ(one->count, 0);
  free_result_curves(&list);
  EXPECT_EQ(list.first, nullptr);
}

TEST_F(DriverFrame, SectionLevelsFreeTheirStartsAndCurves) {
  SectionLevel* first = new_section_level(0.25);
  SectionLevel* second = new_section_level(0.5);
  first->next = second;
  second->previous = first;
  for (int k = 0; k < 3; ++k) {
    TerminationPoint* p = new_start_point();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->go_on, 1);
    double* block = start_point_block(p);
    block[0] = k;
    p->x = block - 1;
    p->next = first->starts;
    first->starts = p;
  }
  second->curves = new KernelResultList;
  second->curves->tolerance = 0.5;
  second->curves->push_front(curve_of(3));
  free_section_levels(first);
  // The arrays, records and blocks are released: the leak check sees nothing.
}

}  // namespace

}  // namespace surfaces_kernel_driver_frame_test
