#include "surfaces/kernel/newton_refine.h"

#include <gtest/gtest.h>

#include <cmath>

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/tests/surface_nets.h"

namespace surfaces_kernel_newton_refine_test {

namespace {

// A x = b with a counter of Jacobian calls.
struct Linear {
  double a[4][4] = {};
  double b[4] = {};
  int rows = 3, cols = 3;
  int jacobians = 0;
};

void linear_f(const double* x, double* f, void* user) {
  const auto* s = static_cast<const Linear*>(user);
  for (int i = 1; i <= s->rows; ++i) {
    f[i] = -s->b[i];
    for (int k = 1; k <= s->cols; ++k) f[i] += s->a[i][k] * x[k];
  }
}

void linear_j(const double* x, double* f, double** j, void* user) {
  auto* s = static_cast<Linear*>(user);
  ++s->jacobians;
  linear_f(x, f, user);
  for (int i = 1; i <= s->rows; ++i)
    for (int k = 1; k <= s->cols; ++k) j[i][k] = s->a[i][k];
}

Linear well_conditioned() {
  Linear s;
  const double a[3][3] = {{4, 1, 0}, {1, 3, -1}, {0, -1, 2}};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) s.a[i + 1][k + 1] = a[i][k];
  // Solution (1, 2, 3).
  s.b[1] = 4 + 2;
  s.b[2] = 1 + 6 - 3;
  s.b[3] = -2 + 6;
  return s;
}

RefineBound wide[5] = {{0, 0, 0}, {-10, 10, 1e-9}, {-10, 10, 1e-9}, {-10, 10, 1e-9},
                       {-10, 10, 1e-9}};

class NewtonTest : public KernelTest {
 protected:
  void TearDown() override {
    refine_sol(0, 0, 0, &ws_);
    EXPECT_EQ(ws_, nullptr);
    KernelTest::TearDown();
  }
  RefineWorkspace* ws_ = nullptr;
};

TEST_F(NewtonTest, LinearSystemInOneStep) {
  Linear s = well_conditioned();
  RefineControl c;
  c.user = &s;
  const double x0[4] = {0, 0, 0, 0};
  double x[4], res = -1;
  // Steps within their tolerances: 0 after one step.
  RefineBound roomy[4] = {{0, 0, 0}, {-10, 10, 5}, {-10, 10, 5}, {-10, 10, 5}};
  EXPECT_EQ(solve_refine(3, 3, x0, linear_f, linear_j, roomy, 1e-20, 1e-8, &c, x, &res, &ws_), 0);
  EXPECT_EQ(s.jacobians, 1);
  EXPECT_NEAR(x[1], 1, 1e-9);
  EXPECT_NEAR(x[2], 2, 1e-9);
  EXPECT_NEAR(x[3], 3, 1e-9);
  EXPECT_LT(res, 1e-20);
  EXPECT_EQ(x0[1], 0);
  // Fine tolerances: the residual is met in the same step, the step was not
  // small: 2.
  s.jacobians = 0;
  EXPECT_EQ(solve_refine(3, 3, x0, linear_f, linear_j, wide, 1e-20, 1e-8, &c, x, &res, &ws_), 2);
  EXPECT_EQ(s.jacobians, 1);
  EXPECT_NEAR(x[3], 3, 1e-9);
}

TEST_F(NewtonTest, StartingOnTheSolution) {
  Linear s = well_conditioned();
  RefineControl c;
  c.user = &s;
  double x[4] = {0, 1, 2, 3}, res = -1;
  EXPECT_EQ(solve_refine(3, 3, x, linear_f, linear_j, wide, 1e-20, 1e-8, &c, x, &res, &ws_), 0);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(x[3], 3);
}

TEST_F(NewtonTest, DeterminantFloorZeroTakesTheSvdPath) {
  Linear s = well_conditioned();
  RefineControl c;
  c.user = &s;
  c.det_floor = 0;
  const double x0[4] = {0, 5, 5, 5};
  double x[4], res;
  EXPECT_EQ(solve_refine(3, 3, x0, linear_f, linear_j, wide, 1e-20, 1e-8, &c, x, &res, &ws_), 2);
  EXPECT_EQ(s.jacobians, 1);
  EXPECT_NEAR(x[2], 2, 1e-9);
}

// One equation in three unknowns: the minimum-norm step from 0.
TEST_F(NewtonTest, FewerEquationsGiveTheMinimumNormStep) {
  Linear s;
  s.rows = 1;
  s.a[1][1] = s.a[1][2] = s.a[1][3] = 1;
  s.b[1] = 3;
  RefineControl c;
  c.user = &s;
  const double x0[4] = {0, 0, 0, 0};
  double x[4], res;
  EXPECT_EQ(solve_refine(3, 1, x0, linear_f, linear_j, wide, 1e-20, 1e-8, &c, x, &res, &ws_), 258);
  for (int k = 1; k <= 3; ++k) EXPECT_NEAR(x[k], 1, 1e-9);
}

TEST_F(NewtonTest, SolutionOutsideTheBoxIsNegative) {
  Linear s = well_conditioned();
  RefineControl c;
  c.user = &s;
  RefineBound box[4] = {{0, 0, 0}, {0, 0.5, 1e-9}, {-10, 10, 1e-9}, {-10, 10, 1e-9}};
  const double x0[4] = {0, 0, 0, 0};
  double x[4], res;
  EXPECT_EQ(solve_refine(3, 3, x0, linear_f, linear_j, box, 1e-20, 1e-8, &c, x, &res, &ws_), -6);
  const double near[4] = {0, 1, 2, 3 + 1e-12};
  EXPECT_EQ(solve_refine(3, 3, near, linear_f, linear_j, box, 1e-20, 1e-8, &c, x, &res, &ws_), -4);
}

TEST_F(NewtonTest, SingularSquareSystemsFallBackToTheSvd) {
  // Rank 1 in two unknowns with a consistent right side.
  Linear s;
  s.rows = s.cols = 2;
  s.a[1][1] = 1;
  s.a[1][2] = 2;
  s.a[2][1] = 2;
  s.a[2][2] = 4;
  s.b[1] = 5;
  s.b[2] = 10;
  RefineControl c;
  c.user = &s;
  const double x0[4] = {0, 0, 0, 0};
  double x[4], res;
  EXPECT_EQ(solve_refine(2, 2, x0, linear_f, linear_j, wide, 1e-20, 1e-8, &c, x, &res, &ws_), 258);
  EXPECT_NEAR(x[1], 1, 1e-9);
  EXPECT_NEAR(x[2], 2, 1e-9);
  // A zero Jacobian: rank 0, the code says whether the residual is small.
  Linear z;
  z.rows = z.cols = 2;
  z.b[1] = 1;
  c.user = &z;
  EXPECT_EQ(solve_refine(2, 2, x0, linear_f, linear_j, wide, 1e-20, 1e-8, &c, x, &res, &ws_), -512);
  z.b[1] = 0;
  EXPECT_EQ(solve_refine(2, 2, x0, linear_f, linear_j, wide, 1e-20, 1e-8, &c, x, &res, &ws_), 771);
}

// The circle x^2 + y^2 = 4 meets the line y = x at (sqrt 2, sqrt 2).
void circle_f(const double* x, double* f, void*) {
  f[1] = x[1] * x[1] + x[2] * x[2] - 4;
  f[2] = x[2] - x[1];
}
void circle_j(const double* x, double* f, double** j, void* u) {
  circle_f(x, f, u);
  j[1][1] = 2 * x[1];
  j[1][2] = 2 * x[2];
  j[2][1] = -1;
  j[2][2] = 1;
}

TEST_F(NewtonTest, CircleAndLineMeet) {
  const double x0[4] = {0, 1, 1.5};
  double x[4], res;
  const int code =
      solve_refine(2, 2, x0, circle_f, circle_j, wide, 1e-24, 1e-8, nullptr, x, &res, &ws_);
  EXPECT_TRUE(code == 0 || code == 2) << code;
  EXPECT_NEAR(x[1], std::sqrt(2.0), 1e-10);
  EXPECT_NEAR(x[2], std::sqrt(2.0), 1e-10);
}

TEST_F(NewtonTest, BudgetAndContraction) {
  RefineControl c;
  c.max_iterations = 1;
  const double x0[4] = {0, 5, -1};
  double x[4], res;
  RefineBound loose[3] = {{0, 0, 0}, {-10, 10, 1e-12}, {-10, 10, 1e-12}};
  EXPECT_EQ(solve_refine(2, 2, x0, circle_f, circle_j, loose, 1e-30, 1e-8, &c, x, &res, &ws_), -8);
  c.max_iterations = 100;
  c.contraction_limit = 1e-12;
  EXPECT_EQ(solve_refine(2, 2, x0, circle_f, circle_j, loose, 1e-30, 1e-8, &c, x, &res, &ws_),
            -32);
  EXPECT_GT(c.contraction_ratio, 1e-12);
}

TEST_F(NewtonTest, WorkspaceDimensionsAreChecked) {
  refine_sol(3, 3, 1, &ws_);
  EXPECT_EQ(ws_->m, 3);
  EXPECT_EQ(refine_sol(2, 3, 1, &ws_), 3);
  const std::string text = kernel_error_text([&] { refine_sol(4, 3, 1, &ws_); });
  EXPECT_EQ(text, numerical_error_text("Incompatible dimensions in refine_sol"));
}

TEST_F(NewtonTest, FreeingGivesTheNumericChainBack) {
  KernelChain* chain = &kernel_context().numeric_chain;
  const size_t before = kernel_chain_length(chain);
  refine_sol(4, 6, 1, &ws_);
  EXPECT_GT(kernel_chain_length(chain), before);
  refine_sol(0, 0, 0, &ws_);
  EXPECT_EQ(ws_, nullptr);
  EXPECT_EQ(kernel_chain_length(chain), before);
}

// A kernel error raised by a callback leaves the workspace as it was and no
// block of the solve behind.
void failing_j(const double*, double*, double**, void*) { kernel_memory_error(2); }

TEST_F(NewtonTest, AnErrorInACallbackLeavesNothingBehind) {
  KernelChain* chain = &kernel_context().numeric_chain;
  refine_sol(2, 2, 1, &ws_);
  const size_t with_workspace = kernel_chain_length(chain);
  KernelOperation op;
  const double x0[4] = {0, 1, 1};
  double x[4], res;
  try {
    solve_refine(2, 2, x0, circle_f, failing_j, wide, 1e-20, 1e-8, nullptr, x, &res, &ws_);
    FAIL() << "no error";
  } catch (const KernelError& e) {
    EXPECT_EQ(e.code, 2);
  }
  EXPECT_EQ(kernel_chain_length(chain), with_workspace);
  EXPECT_EQ(kernel_context().refine_solve, nullptr);
}

// Where a line meets a kernel surface: S(u, v) = P + t d, with the answer
// made from a surface point.
struct LineOnSurface {
  KernelSurface* s;
  double p[3], d[3];
};

void line_f(const double* x, double* f, void* user) {
  const auto* q = static_cast<const LineOnSurface*>(user);
  double e[3];
  INQ_SURF(q->s, x[1], x[2], 0, e);
  for (int i = 0; i < 3; ++i) f[i + 1] = e[i] - q->p[i] - x[3] * q->d[i];
}

void line_j(const double* x, double* f, double** j, void* user) {
  const auto* q = static_cast<const LineOnSurface*>(user);
  double e[12];
  INQ_SURF(q->s, x[1], x[2], 1, e);
  for (int i = 0; i < 3; ++i) {
    f[i + 1] = e[i] - q->p[i] - x[3] * q->d[i];
    j[i + 1][1] = e[6 + i];
    j[i + 1][2] = e[3 + i];
    j[i + 1][3] = -q->d[i];
  }
}

TEST_F(NewtonTest, LineMeetsAKernelSurface) {
  KernelOperation op;
  TestNet net = random_net(3, 2, 41);
  PatchNet pn = net.patch_net();
  KernelSurface* s = new_kernel_surface(&pn, nullptr);
  const double u0 = 1.37, v0 = 0.81;
  double e[12];
  INQ_SURF(s, u0, v0, 1, e);
  LineOnSurface q{s, {}, {0.2, -0.3, 1}};
  // The line passes through S(u0, v0) at t = 2.
  for (int i = 0; i < 3; ++i) q.p[i] = e[i] - 2 * q.d[i];
  RefineControl c;
  c.user = &q;
  RefineBound box[4] = {{0, 0, 0}, {0, 3, 1e-12}, {0, 2, 1e-12}, {-10, 10, 1e-12}};
  const double x0[4] = {0, 1.3, 0.9, 1.8};
  double x[4], res;
  const int code = solve_refine(3, 3, x0, line_f, line_j, box, 1e-24, 1e-8, &c, x, &res, &ws_);
  EXPECT_TRUE(code == 0 || code == 2) << code;
  EXPECT_NEAR(x[1], u0, 1e-10);
  EXPECT_NEAR(x[2], v0, 1e-10);
  EXPECT_NEAR(x[3], 2, 1e-10);
}

}  // namespace

}  // namespace surfaces_kernel_newton_refine_test
