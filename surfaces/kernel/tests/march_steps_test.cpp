#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "surfaces/kernel/continuation.h"
#include "surfaces/kernel/end_condition.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_problem.h"
#include "surfaces/kernel/numeric_arrays.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/tests/march_test_util.h"

namespace surfaces_kernel_march_steps_test {

namespace {

using march_test::Problem;

class MarchStepsTest : public KernelTest {
 protected:
  void TearDown() override {
    march_free_workspace();
    predictor(0, 0, &predictor_);
    corrector(0, 0, &corrector_);
    checkmarch(0, 0, 0, 0, &check_);
    KernelTest::TearDown();
  }
  PredictorWorkspace* predictor_ = nullptr;
  CorrectorWorkspace* corrector_ = nullptr;
  CheckmarchWorkspace* check_ = nullptr;
};

TEST_F(MarchStepsTest, TwoVariableTangentFromTheGradient) {
  predictor(2, 1, &predictor_);
  const DMatrixOwner j(1, 2, 1, 2);
  double t[3] = {}, second = 0;
  j[1][1] = 3;
  j[1][2] = 4;
  EXPECT_EQ(predictor_tangent(2, j.get(), 1e-6, t, &second, predictor_), 0);
  EXPECT_DOUBLE_EQ(t[1], -0.8);
  EXPECT_DOUBLE_EQ(t[2], 0.6);
  EXPECT_DOUBLE_EQ(second, 5);
  j[1][1] = j[1][2] = 0;
  EXPECT_EQ(predictor_tangent(2, j.get(), 1e-6, t, &second, predictor_), 1);
}

TEST_F(MarchStepsTest, ThreeVariableTangentIsTheNullDirection) {
  predictor(3, 1, &predictor_);
  const DMatrixOwner j(1, 3, 1, 3);
  // Planes x = y and z = 2x: direction (1, 1, 2).
  const double rows[2][3] = {{1, -1, 0}, {-2, 0, 1}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) j[r + 1][c + 1] = rows[r][c];
  double t[4] = {}, second = 0;
  EXPECT_EQ(predictor_tangent(3, j.get(), 1e-6, t, &second, predictor_), 0);
  const double s = std::sqrt(6.0);
  EXPECT_NEAR(std::fabs(t[1]), 1 / s, 1e-12);
  EXPECT_NEAR(t[2], t[1], 1e-12);
  EXPECT_NEAR(t[3], 2 * t[1], 1e-12);
}

TEST_F(MarchStepsTest, WorkspaceOfOtherDimensionsIsKernelErrorOne) {
  predictor(2, 1, &predictor_);
  KernelOperation op;
  const std::string text = kernel_error_text([&] { predictor(3, 1, &predictor_); });
  EXPECT_EQ(text, numerical_error_text("Incompatible dimensions in predictor"));
}

TEST_F(MarchStepsTest, StepRuleNeedsARegularTangent) {
  predictor(2, 1, &predictor_);
  const DMatrixOwner j(1, 2, 1, 2);
  j[1][1] = j[1][2] = 0;
  double t[3] = {}, second = 0;
  predictor_tangent(2, j.get(), 1e-6, t, &second, predictor_);
  KernelOperation op;
  const std::string text = kernel_error_text([&] {
    double w[3] = {}, step = 0;
    const ChordRecord chord{0.01, 0};
    reg_stepzize(nullptr, &chord, w, &step, predictor_);
  });
  EXPECT_EQ(text, numerical_error_text("Internal error (reg_stepzize) - previous 'predictor' incompatible"));
}

TEST_F(MarchStepsTest, OrientTangent) {
  const double reference[3] = {0, 1, 0};
  struct Case {
    double dot;
    int result;
    double sign;
  };
  for (const Case c : {Case{-0.5, -1, -1}, Case{0.005, 0, 1}, Case{0.5, 1, 1}}) {
    double t[3] = {0, c.dot, std::sqrt(1 - c.dot * c.dot)};
    EXPECT_EQ(orient_tangent(2, reference, t, 0.99), c.result) << c.dot;
    EXPECT_DOUBLE_EQ(t[1], c.sign * c.dot);
  }
  double t[3] = {0, -0.9, 0.1};
  EXPECT_EQ(orient_tangent(2, nullptr, t, 0.2), 1);
  EXPECT_EQ(orient_tangent(2, reference, t, 0), 0);  // limit 0.95 for x <= 0
  t[1] = -0.96;
  EXPECT_EQ(orient_tangent(2, reference, t, 0), -1);
}

TEST_F(MarchStepsTest, CircleStepFromItsCurvature) {
  Problem p;
  p.evaluate = march_test::circle;
  predictor(2, 1, &predictor_);
  const DMatrixOwner j(1, 2, 1, 2);
  double*** h = static_cast<double***>(dtensor(3, 1, 2, 1, 2));
  double x[3] = {0, 1, 0}, f[3] = {}, t[3] = {}, w[3] = {}, second = 0, step = 0;
  march_test::circle(2, x, f, j.get(), h);
  ASSERT_EQ(predictor_tangent(2, j.get(), 1e-6, t, &second, predictor_), 0);
  const ChordRecord chord{0.02, 0};
  EXPECT_EQ(reg_stepzize(h, &chord, w, &step, predictor_), 1);
  // Unit curvature toward the centre; step sqrt(2 h / |w|).
  EXPECT_NEAR(w[1], -1, 1e-12);
  EXPECT_NEAR(w[2], 0, 1e-12);
  EXPECT_NEAR(step, 0.2, 1e-12);
  free_dtensor(h, 3, 1, 2, 1, 2);
}

TEST_F(MarchStepsTest, BranchDirectionsAtACrossing) {
  predictor(2, 1, &predictor_);
  const DMatrixOwner j(1, 2, 1, 2);
  double*** h = static_cast<double***>(dtensor(3, 1, 2, 1, 2));
  double x[3] = {0, 0, 0}, f[3] = {}, t[3] = {}, t1[3] = {}, t2[3] = {}, second = 0;
  march_test::cross(2, x, f, j.get(), h);
  ASSERT_EQ(predictor_tangent(2, j.get(), 1e-6, t, &second, predictor_), 1);
  EXPECT_EQ(sder1_prd(h, t1, t2, predictor_), 2);
  EXPECT_NEAR(std::fabs(t1[1]), std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(std::fabs(t1[2]), std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(t1[1] * t2[1] + t1[2] * t2[2], 0, 1e-12);
  march_test::dot(2, x, f, j.get(), h);  // x^2 + y^2: no real branch
  ASSERT_EQ(predictor_tangent(2, j.get(), 1e-6, t, &second, predictor_), 1);
  EXPECT_EQ(sder1_prd(h, t1, t2, predictor_), 0);
  free_dtensor(h, 3, 1, 2, 1, 2);
}

TEST_F(MarchStepsTest, CorrectorNeverMoreThanTwiceItsLastStep) {
  Problem p;
  p.evaluate = march_test::circle;
  corrector(2, 1, &corrector_);
  const RefineBound bounds[3] = {{0, 0, 0}, {-2, 2, 1}, {-2, 2, 1}};
  double x[3] = {0, 1, 0}, t[3] = {0, 0, 1}, out[3] = {}, residual = 0;
  CorrectorOptions options;
  options.user = &p;
  int r = solve_corrector(2, x, t, nullptr, 0.01, 1, march_test::values, march_test::jacobian, bounds, 1e-14, 5e-5,
                          &options, out, &residual, corrector_);
  EXPECT_GE(r, 0);
  EXPECT_DOUBLE_EQ(options.used_step, 0.01);
  EXPECT_NEAR(std::hypot(out[1], out[2]), 1, 1e-7);
  EXPECT_NEAR(out[2], 0.01, 1e-12);
  EXPECT_LE(options.next_step, 0.02);
  for (double asked : {1.0, 0.0}) {
    const double limit = corrector_->remembered;
    EXPECT_LE(limit, 2 * options.used_step);
    r = solve_corrector(2, x, t, nullptr, asked, 1, march_test::values, march_test::jacobian, bounds, 1e-14, 5e-5,
                        &options, out, &residual, corrector_);
    EXPECT_GE(r, 0);
    EXPECT_DOUBLE_EQ(options.used_step, limit);
  }
  // Made anew (march_init does so): no remembered step.
  corrector(2, 1, &corrector_);
  EXPECT_EQ(corrector_->remembered, 0);
}

TEST_F(MarchStepsTest, BorderIsReportedWhenTheStepLeavesIt) {
  Problem p;
  p.evaluate = march_test::line;
  checkmarch(2, 0, 0, 1, &check_);
  const RefineBound bounds[3] = {{0, 0, 0}, {-2, 2, 1e-4}, {-2, 2, 1e-4}};
  EndCondition border;
  double storage[3] = {};
  border.kind = kCondBorder;
  border.variable = 1;
  border.side = 1;
  border.value = 1;
  border.detect_tol = 1e-8;
  border.refine_tol = 1e-20;
  border.sv_tol = 5e-5;
  border.storage = storage;
  EndCondition* list = &border;
  double a[3] = {0, 0.5, 0.5}, b[3] = {0, 1.0, 0.0}, c[3] = {0, 1.2, -0.2}, t[3] = {0, 1, -1};
  const CheckmarchOptions options{100, &p};
  const StepPoint pa{a, t}, pb{b, t}, pc{c, t};
  // Ends on the border: nothing.
  EXPECT_EQ(checkmarch_body(2, 0, 0, &pa, &pb, &list, march_test::values, march_test::jacobian, bounds, &options,
                            check_),
            nullptr);
  EXPECT_EQ(list, &border);
  // Leaves it: reported from the border point itself (from-weight 1).
  EndCondition* found = checkmarch_body(2, 0, 0, &pb, &pc, &list, march_test::values, march_test::jacobian, bounds,
                                        &options, check_);
  ASSERT_EQ(found, &border);
  EXPECT_EQ(list, nullptr);
  ASSERT_NE(border.point, nullptr);
  EXPECT_DOUBLE_EQ(border.point[1], 1.0);
  EXPECT_NEAR(border.point[2], 0.0, 1e-12);
  EXPECT_NEAR(border.parameter, 0.0, 1e-12);
}

TEST_F(MarchStepsTest, EndPointsSortedAlongTheStep) {
  Problem p;
  p.evaluate = march_test::line;
  checkmarch(2, 0, 0, 1, &check_);
  double a[3] = {0, 0, 1}, b[3] = {0, 1, 0}, t[3] = {0, 1, -1};
  double q1[3] = {0, 0.75, 0.25}, q2[3] = {0, 0.25, 0.75}, q3[3] = {0, -0.001, 1.001}, q4[3] = {0, 0, 1};
  EndCondition c[4];
  double* points[4] = {q1, q2, q3, q4};
  EndCondition* list = nullptr;
  for (int i = 3; i >= 0; --i) {
    c[i].kind = -kCondEndPoint;
    c[i].coords = points[i];
    c[i].detect_tol = 1e-4;
    c[i].refine_tol = 1e-12;
    end_condition_push(&list, &c[i]);
  }
  const StepPoint from{a, t}, to{b, t};
  EndCondition* found =
      checkmarch_body(2, 0, 0, &from, &to, &list, march_test::values, march_test::jacobian, nullptr, nullptr, check_);
  // Behind by less than sqrt(T): reported with a negative parameter; at the
  // from-point itself: not reported.
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, &c[2]);
  EXPECT_LT(c[2].parameter, 0);
  ASSERT_EQ(found->next, &c[1]);
  ASSERT_EQ(found->next->next, &c[0]);
  EXPECT_EQ(found->next->next->next, nullptr);
  EXPECT_EQ(list, &c[3]);
}

TEST_F(MarchStepsTest, EndPointsAreMetUpToTheDetectionRadiusAroundTheStep) {
  // The step from (0, 1) to (1, 0) with detection radius 0.01: points past
  // its end along it and beside its middle, just inside and just outside the
  // radius, and points far ahead and far behind.
  Problem p;
  p.evaluate = march_test::line;
  checkmarch(2, 0, 0, 1, &check_);
  double a[3] = {0, 0, 1}, b[3] = {0, 1, 0}, t[3] = {0, 1, -1};
  const StepPoint from{a, t}, to{b, t};
  const double r = 1 / std::sqrt(2.0);
  const struct {
    double x, y;
    bool met;
  } cases[] = {{1 + 0.0099 * r, -0.0099 * r, true}, {1 + 0.0101 * r, -0.0101 * r, false},
               {0.5 + 0.0099 * r, 0.5 + 0.0099 * r, true}, {0.5 + 0.0101 * r, 0.5 + 0.0101 * r, false},
               {5, -4, false}, {-2 * r, 1 + 2 * r, false}};
  for (const auto& k : cases) {
    double q[3] = {0, k.x, k.y};
    EndCondition c;
    c.kind = -kCondEndPoint;
    c.coords = q;
    c.detect_tol = 1e-4;
    c.refine_tol = 1e-12;
    EndCondition* list = nullptr;
    end_condition_push(&list, &c);
    EndCondition* found =
        checkmarch_body(2, 0, 0, &from, &to, &list, march_test::values, march_test::jacobian, nullptr, nullptr, check_);
    EXPECT_EQ(found == &c, k.met) << k.x << " " << k.y;
  }
}

TEST_F(MarchStepsTest, AnIndexOfTheListsConditionsFindsWhatTheWalkFinds) {
  // Two like lists of points on and off the line x + y = 1 and the borders of
  // x, checked along steps with and without an index: the same conditions
  // found in the same order, the same left in the lists.
  Problem p;
  p.evaluate = march_test::line;
  checkmarch(2, 0, 0, 1, &check_);
  const RefineBound bounds[3] = {{0, 0, 0}, {-2, 2, 1e-4}, {-2, 2, 1e-4}};
  constexpr int kPoints = 40;
  std::vector<std::array<double, 3>> points;
  for (int k = 0; k < kPoints; ++k) {
    const double x = -0.5 + 2.0 * k / kPoints;
    points.push_back({0, x, 1 - x + (k % 3 == 0 ? 0.05 : 0.0)});
  }
  struct Set {
    std::vector<EndCondition> ends = std::vector<EndCondition>(kPoints);
    std::vector<std::array<double, 3>> end_storage = std::vector<std::array<double, 3>>(kPoints);
    EndCondition border[2];
    double storage[2][3] = {};
    EndCondition* list = nullptr;
  } walk, indexed;
  for (Set* set : {&walk, &indexed}) {
    for (int side = 0; side < 2; ++side) {
      EndCondition& b = set->border[side];
      b.kind = kCondBorder;
      b.variable = 1;
      b.side = side ? 1 : -1;
      b.value = side ? 1.2 : -0.2;
      b.detect_tol = 1e-8;
      b.refine_tol = 1e-20;
      b.sv_tol = 5e-5;
      b.storage = set->storage[side];
    }
    for (int k = 0; k < kPoints; ++k) {
      EndCondition& c = set->ends[static_cast<std::size_t>(k)];
      c.kind = -kCondEndPoint;
      c.coords = points[static_cast<std::size_t>(k)].data();
      c.detect_tol = 1e-3;
      c.refine_tol = 1e-12;
      c.storage = set->end_storage[static_cast<std::size_t>(k)].data();
      end_condition_push(&set->list, &c);
      if (k == kPoints / 2) end_condition_push(&set->list, &set->border[0]);
    }
    end_condition_push(&set->list, &set->border[1]);
  }
  EndPointIndex index(indexed.ends.data(), kPoints);
  index.add_other(&indexed.border[0]);
  index.add_other(&indexed.border[1]);
  auto numbers = [](const Set& set, const EndCondition* c) {
    std::vector<long> out;
    for (; c; c = c->next)
      out.push_back(c == &set.border[0] ? -1 : c == &set.border[1] ? -2 : c - set.ends.data());
    return out;
  };
  const CheckmarchOptions options{100, &p};
  double t[3] = {0, 1, -1};
  int found_any = 0;
  for (double x = -0.45; x < 1.3; x += 0.1) {
    double a[3] = {0, x, 1 - x}, b[3] = {0, x + 0.1, 0.9 - x};
    const StepPoint from{a, t}, to{b, t};
    EndCondition* w = checkmarch_body(2, 0, 0, &from, &to, &walk.list, march_test::values, march_test::jacobian,
                                      bounds, &options, check_);
    EndCondition* i = checkmarch_body(2, 0, 0, &from, &to, &indexed.list, march_test::values,
                                      march_test::jacobian, bounds, &options, check_, &index);
    EXPECT_EQ(numbers(walk, w), numbers(indexed, i)) << x;
    EXPECT_EQ(numbers(walk, walk.list), numbers(indexed, indexed.list)) << x;
    found_any += w ? 1 : 0;
    // What was found goes back to the head of the lists.
    while (w) {
      EndCondition* c = w;
      end_condition_unlink(&w, c);
      end_condition_push(&walk.list, c);
    }
    while (i) {
      EndCondition* c = i;
      end_condition_unlink(&i, c);
      end_condition_push(&indexed.list, c);
    }
  }
  EXPECT_GT(found_any, 10);
}

TEST_F(MarchStepsTest, RefinePointOntoTheCurve) {
  Problem p;
  p.evaluate = march_test::circle;
  p.low[0] = p.low[1] = -2;
  p.high[0] = p.high[1] = 2;
  march_test::install(p);
  march_test::prepare(&p);
  for (int i = 0; i < 2; ++i) march_engine().march_bounds[i].tol = 1;
  double x[3] = {0, 1.1, 0.1}, out[3] = {};
  EXPECT_GE(march_refine_point(x, out), 0);
  EXPECT_NEAR(std::hypot(out[1], out[2]), 1, 1e-6);
  EXPECT_EQ(x[1], 1.1);
}

TEST_F(MarchStepsTest, SingularPointClasses) {
  {
    Problem p;
    p.n = 9;
    p.evaluate = march_test::cross9;
    for (int i = 0; i < 9; ++i) {
      p.low[i] = -1;
      p.high[i] = 1;
    }
    march_test::install(p);
    march_test::prepare(&p);
    double x[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0.01, 0.012};
    double root[10] = {}, t[10] = {};
    EXPECT_EQ(ANAL_SING(x, root, t), kSingRegular);
  }
  Problem p;
  p.evaluate = march_test::cross;
  p.low[0] = p.low[1] = 0.001;
  p.high[0] = p.high[1] = 1;
  march_test::install(p);
  march_test::prepare(&p);
  MarchEngine& e = march_engine();
  for (int i = 0; i < 2; ++i) e.march_bounds[i].tol = 0.01;
  double x[3] = {0, 0.02, 0.015};
  double root[3] = {}, t[3] = {};
  EXPECT_EQ(ANAL_SING(x, root, t), kSingCrossing);
  EXPECT_DOUBLE_EQ(root[1], 0.001);
  EXPECT_DOUBLE_EQ(root[2], 0.001);
  e.march_tolerance_set = march_tol_on_surface;
  EXPECT_EQ(ANAL_SING(x, root, t), kSingTouchingCurve);
  e.march_tolerance_set = march_tol_standard;
  p.evaluate = march_test::dot;
  EXPECT_EQ(ANAL_SING(x, root, t), kSingTouchingPoint);
}

}  // namespace

}  // namespace surfaces_kernel_march_steps_test
