#include <gtest/gtest.h>

#include <vector>

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_problem.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/tests/march_test_util.h"

namespace surfaces_kernel_march_tolerance_test {

namespace {

class MarchToleranceTest : public KernelTest {};

TEST_F(MarchToleranceTest, StandardAndBlendFromStepAndPointTolerance) {
  MarchEngine& e = march_engine();
  e.march_max_step = 0.1;
  march_tol_standard(1e-3, 1e-3);
  EXPECT_DOUBLE_EQ(e.march_chord_tol, 0.02);
  EXPECT_DOUBLE_EQ(e.march_end_radius, 0.2);
  EXPECT_DOUBLE_EQ(e.march_border_tol, 0.0005);
  EXPECT_DOUBLE_EQ(e.march_turn_tol, 0.2);
  EXPECT_DOUBLE_EQ(e.march_sv_tol, 5e-5);
  EXPECT_DOUBLE_EQ(e.march_refine_tol, 1e-12);
  EXPECT_DOUBLE_EQ(e.march_chord_peps, 0.02 * 1e-3);
  march_tol_blend(1e-3, 1e-3);
  EXPECT_DOUBLE_EQ(e.march_chord_tol, 0.01);
  march_tol_intersection(1e-3, 1e-3);
  EXPECT_DOUBLE_EQ(e.march_border_tol, 0.00025);
}

TEST_F(MarchToleranceTest, PointToleranceIsClampedAndTheRequestKept) {
  MarchEngine& e = march_engine();
  e.march_max_step = 0.1;
  march_tol_standard(1e-3, 2.0);
  EXPECT_DOUBLE_EQ(e.m_peps, 1.0);
  EXPECT_DOUBLE_EQ(e.march_requested_peps, 2.0);
  // The chord is capped by the largest step.
  EXPECT_DOUBLE_EQ(e.march_chord_tol, 0.1);
  march_tol_standard(1e-3, 1e-20);
  EXPECT_DOUBLE_EQ(e.m_peps, 1e-12);
  EXPECT_DOUBLE_EQ(e.march_chord_tol, 2e-11);
  // ... and floored at 1e-15 of it.
  e.march_max_step = 1e6;
  march_tol_standard(1e-3, 1e-20);
  EXPECT_DOUBLE_EQ(e.march_chord_tol, 1e-9);
}

TEST_F(MarchToleranceTest, PlanarClampsBothTolerances) {
  MarchEngine& e = march_engine();
  e.march_max_step = 0.1;
  march_tol_planar(1.0, 1.0);
  EXPECT_DOUBLE_EQ(e.m_eps, 0.05);
  EXPECT_DOUBLE_EQ(e.m_peps, 0.005);
  EXPECT_DOUBLE_EQ(e.march_chord_tol, 0.002);
  EXPECT_DOUBLE_EQ(e.march_turn_tol, 0.8);
  EXPECT_DOUBLE_EQ(e.march_end_radius, 0.016);
  EXPECT_DOUBLE_EQ(e.march_border_tol, 1e-6);
}

TEST_F(MarchToleranceTest, OtherSets) {
  MarchEngine& e = march_engine();
  e.march_max_step = 0.1;
  march_tol_on_surface(1e-3, 1e-6);
  EXPECT_DOUBLE_EQ(e.march_chord_tol, 2e-4);
  EXPECT_DOUBLE_EQ(e.march_border_tol, 5e-7);
  EXPECT_DOUBLE_EQ(e.march_end_radius, 0.001);
  EXPECT_DOUBLE_EQ(e.march_refine_tol, 1e-6);
  march_tol_wide(1e-2, 1e-5);
  EXPECT_DOUBLE_EQ(e.march_chord_tol, 0.01);
  EXPECT_DOUBLE_EQ(e.march_turn_tol, 0.5);
  EXPECT_DOUBLE_EQ(e.march_end_radius, 1e-4);
  march_tol_tight(1e-2, 1e-5);
  EXPECT_DOUBLE_EQ(e.march_chord_tol, 0.0005 < 200e-5 ? 0.0005 : 200e-5);
  EXPECT_DOUBLE_EQ(e.march_end_radius, e.march_chord_tol / 50);
  march_tol_pab(1e-2, 1e-5);
  EXPECT_DOUBLE_EQ(e.march_border_tol, 1e-5);
  EXPECT_DOUBLE_EQ(e.march_end_radius, e.march_chord_tol);
  march_tol_inpos(1e-2, 3e-4);
  EXPECT_DOUBLE_EQ(e.march_chord_tol, 20 * 3e-4 / 3);
}

TEST_F(MarchToleranceTest, PepsFactorScales) {
  MarchEngine& e = march_engine();
  e.march_max_step = 1;
  march_scale_peps_factor(2);
  march_tol_standard(1e-3, 1e-3);
  EXPECT_DOUBLE_EQ(e.march_chord_tol, 0.04);
}

TEST_F(MarchToleranceTest, KeptTolerancesComeBackAfterAnEstimate) {
  march_test::Problem p;
  p.evaluate = march_test::circle;
  march_test::install(p);
  MarchEngine& e = march_engine();
  const MarchTolerances kept = march_save_tolerances();
  ASSERT_EQ(kept.bound_tols.size(), 2u);
  // Derivatives of size 100 ask for m_peps 1e-5 (m_eps 1e-3 over them).
  double row[3] = {0, 100, 0};
  double* j[2] = {nullptr, row};
  march_estimate_peps(j);
  const MarchTolerances estimated = march_save_tolerances();
  EXPECT_DOUBLE_EQ(e.m_peps, 1e-5);
  EXPECT_DOUBLE_EQ(e.march_bounds[0].tol, 1e-6);
  auto fields = [](const MarchTolerances& t) {
    std::vector<double> v = {t.m_eps,      t.m_peps,     t.requested_peps, t.chord_tol,  t.turn_tol,
                             t.sv_tol,     t.cond_tol,   t.border_tol,     t.end_radius, t.refine_tol,
                             t.refine_floor, t.chord_peps, t.chord[0],     t.chord[1]};
    v.insert(v.end(), t.bound_tols.begin(), t.bound_tols.end());
    v.insert(v.end(), t.detect_tols.begin(), t.detect_tols.end());
    return v;
  };
  EXPECT_NE(fields(estimated), fields(kept));
  // Back to the kept ones, the same estimate leads to the same tolerances.
  march_restore_tolerances(kept);
  EXPECT_EQ(fields(march_save_tolerances()), fields(kept));
  EXPECT_DOUBLE_EQ(e.march_bounds[0].tol, kept.bound_tols[0]);
  march_estimate_peps(j);
  EXPECT_EQ(fields(march_save_tolerances()), fields(estimated));
  march_free_workspace();
}

TEST_F(MarchToleranceTest, InitTwiceLeavesOneSetOfWorkspaces) {
  march_test::Problem p;
  p.evaluate = march_test::circle;
  march_test::install(p);
  KernelContext& k = kernel_context();
  const std::size_t numeric = kernel_chain_length(&k.numeric_chain);
  const std::size_t current = kernel_chain_length(k.current_chain);
  EXPECT_GT(numeric, 0u);
  march_init(2);
  EXPECT_EQ(kernel_chain_length(&k.numeric_chain), numeric);
  EXPECT_EQ(kernel_chain_length(k.current_chain), current);
  EXPECT_EQ(march_engine().march_max_halvings, 12);
  EXPECT_DOUBLE_EQ(march_engine().march_requested_peps, 1e10);
  march_free_workspace();
  EXPECT_EQ(kernel_chain_length(&k.numeric_chain), 0u);
  EXPECT_EQ(kernel_chain_length(k.current_chain), 0u);
}

TEST_F(MarchToleranceTest, InitClearsOptionalSlotsAndCornerCheck) {
  march_test::Problem p;
  p.evaluate = march_test::circle;
  march_test::install(p);
  MarchEngine& e = march_engine();
  e.march_stop_test = [](const MarchPosition*, void*) { return 1; };
  e.sxs_released_surface = reinterpret_cast<KernelSurface*>(&p);
  march_enable_corner_check();
  march_init(3);
  EXPECT_EQ(e.march_stop_test, nullptr);
  EXPECT_EQ(e.sxs_released_surface, nullptr);
  EXPECT_EQ(e.march_corner_check, 0);
  EXPECT_NE(e.march_eval_values, nullptr);
  march_enable_corner_check();
  march_abandon();
  EXPECT_EQ(e.march_corner_check, 0);
  EXPECT_EQ(e.initialised, 0);
  EXPECT_EQ(kernel_chain_length(&kernel_context().numeric_chain), 0u);
}

TEST_F(MarchToleranceTest, NotInitialisedRefuses) {
  march_test::Problem p;
  march_engine().march_report_error = march_test::report;
  march_engine().march_user = &p;
  march_test::Point start({1, 0});
  MarchCurve* curve = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_EQ(march_curve(0, &start.tp, nullptr, &curve), 16);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Marching was not initialized !\n");
  EXPECT_EQ(curve, nullptr);
  ASSERT_EQ(p.errors.size(), 1u);
  EXPECT_EQ(p.errors[0], 1);
}

}  // namespace

}  // namespace surfaces_kernel_march_tolerance_test
