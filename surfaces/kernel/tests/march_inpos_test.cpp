#include <gtest/gtest.h>

#include <new>
#include <string>

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_problem.h"
#include "surfaces/kernel/numeric_arrays.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/tests/march_test_util.h"

namespace surfaces_kernel_march_inpos_test {

namespace {

using march_test::Problem;

// y = 0.51.
void level(int, const double* x, double* f, double** j, double*** h) {
  f[1] = x[2] - 0.51;
  if (j) {
    j[1][1] = 0;
    j[1][2] = 1;
  }
  if (h) h[1][1][1] = h[1][1][2] = h[1][2][1] = h[1][2][2] = 0;
}

class MarchInPosTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    problem_.evaluate = level;
    problem_.low[0] = problem_.low[1] = 0;
    problem_.high[0] = problem_.high[1] = 1;
    problem_.flags[0] = kVarPeriodic;
    march_test::install(problem_);
    march_test::prepare(&problem_);
    curve_ = new (kernel_calloc(1, sizeof(MarchCurve))) MarchCurve{};
    curve_->m_eps = 1e-3;
  }
  void TearDown() override {
    free_march_curve(curve_);
    march_free_workspace();
    KernelTest::TearDown();
  }
  MarchPosition* add(double x, double y) {
    MarchPosition* p = march_new_position(2);
    p->x[1] = x;
    p->x[2] = y;
    p->tangent_out[1] = p->tangent_in[1] = 1;
    p->m_peps = 1e-3;
    if (curve_->last)
      curve_->last->next = p;
    else
      curve_->first = p;
    curve_->last = p;
    ++curve_->count;
    return p;
  }
  Problem problem_;
  MarchCurve* curve_ = nullptr;
};

TEST_F(MarchInPosTest, MidpointAcrossThePeriodicSeam) {
  for (const int method : {1, 0}) {
    march_engine().march_inpos_method = method;
    MarchPosition* p = add(0.9, 0.51);
    MarchPosition* q = add(0.1, 0.51);
    const int count = curve_->count;
    const int fills = problem_.fills;
    InPos(p, curve_);
    MarchPosition* inserted = p->next;
    ASSERT_NE(inserted, q);
    EXPECT_EQ(inserted->next, q);
    EXPECT_EQ(curve_->count, count + 1);
    EXPECT_EQ(inserted->flags, kPosInserted);
    EXPECT_NEAR(inserted->x[1], 1.0, 1e-12) << method;
    EXPECT_NEAR(inserted->x[2], 0.51, 1e-9);
    EXPECT_EQ(inserted->tangent_out[1], 1.0);
    EXPECT_EQ(inserted->tangent_in[1], 1.0);
    EXPECT_EQ(problem_.fills, fills + 1);
    EXPECT_EQ(march_engine().last, inserted);
    // Method 1 normalises the direction; method 0 keeps it.
    EXPECT_NEAR(march_engine().insert_direction[1], method == 1 ? 1.0 : 0.2, 1e-12);
    EXPECT_EQ(march_engine().insert_direction[2], 0.0);
  }
}

TEST_F(MarchInPosTest, ConstantPatchVariableKeepsItsValue) {
  for (const int flags : {0, kVarPatchBorders}) {
    march_engine().march_var_flags[1] = flags;
    MarchPosition* p = add(0.2, 0.5);
    add(0.4, 0.5);
    InPos(p, curve_);
    EXPECT_DOUBLE_EQ(p->next->x[1], 0.3);
    if (flags)
      EXPECT_EQ(p->next->x[2], 0.5);
    else
      EXPECT_NEAR(p->next->x[2], 0.51, 1e-9);
  }
}

TEST_F(MarchInPosTest, FailuresAreKernelErrorFifteenAndLeaveTheCurve) {
  MarchPosition* p = add(0.3, 0.51);
  MarchPosition* q = add(0.3, 0.51);
  struct Case {
    MarchPosition* position;
    const char* text;
  };
  for (const Case c : {Case{p, "InPos failed (small distance)!\n"}, Case{q, "InPos failed (next==NULL)!\n"},
                       Case{nullptr, "InPos failed (pos==NULL)!\n"}}) {
    problem_.errors.clear();
    testing::internal::CaptureStdout();
    {
      KernelOperation op;
      try {
        InPos(c.position, curve_);
        ADD_FAILURE() << "no kernel error";
      } catch (const KernelError& e) {
        EXPECT_EQ(e.code, 15);
      }
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
    ASSERT_EQ(problem_.errors.size(), 1u);
    EXPECT_EQ(problem_.errors[0], 15);
    EXPECT_EQ(curve_->count, 2);
    EXPECT_EQ(p->next, q);
    EXPECT_EQ(q->next, nullptr);
  }
}

TEST_F(MarchInPosTest, AbortedMarchInsideAnOperationLeaksNothing) {
  // A march whose positions come from an operation's chain, ended by an
  // error: the chain goes whole and the engine is abandoned.
  march_engine().march_eval_values = [](const double*, double*, void*) {
    numerical_error("Incompatible dimensions in corrector");
  };
  march_test::Point start({0.5, 0.51});
  start.t[1] = 1;
  testing::internal::CaptureStderr();
  {
    KernelOperation op;
    try {
      MarchCurve* out = nullptr;
      march_curve(0, &start.tp, nullptr, &out);
      ADD_FAILURE() << "no kernel error";
    } catch (const KernelError& e) {
      EXPECT_EQ(e.code, 1);
    }
  }
  testing::internal::GetCapturedStderr();
  march_abandon();
  EXPECT_EQ(kernel_chain_length(&kernel_context().numeric_chain), 0u);
}

}  // namespace

}  // namespace surfaces_kernel_march_inpos_test
