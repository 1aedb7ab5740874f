#include "surfaces/kernel/bump_march.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "surfaces/kernel/general_curve.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_shared.h"
#include "surfaces/kernel/tests/surface_nets.h"

namespace surfaces_kernel_march_bump_test {

namespace {

// A: the plane z = 0 as (u, v, 0); B: the plane x = 3 as (3, u, v); both
// 2 x 2 patches over [0, 2]^2. C1 arches over A and projects onto it
// straight down; C2 starts and ends on B and bows towards P = (0, 1, 1), from
// which it is projected onto B.
class BumpMarch : public ::testing::Test {
 protected:
  struct Fresh {
    Fresh() { kernel_context_reset(); }
    ~Fresh() { kernel_context_reset(); }
  } fresh_;
  KernelOperation op;
  TestNet net_a = make_net(2, 2, [](int r, int k, double* out) {
    out[0] = k / 3.0;
    out[1] = r / 3.0;
    out[2] = 0;
  });
  TestNet net_b = make_net(2, 2, [](int r, int k, double* out) {
    out[0] = 3;
    out[1] = k / 3.0;
    out[2] = r / 3.0;
  });
  PatchNet pa = net_a.patch_net(), pb = net_b.patch_net();
  KernelSurface* a = nullptr;
  KernelSurface* b = nullptr;
  double c1_points[16] = {0.5, 0.5, 1, 1, 0.8, 0.7, 2, 1, 1.2, 0.9, 2, 1, 1.5, 1.2, 1, 1};
  double c2_points[16] = {3, 0.5, 0.5, 1, 2, 0.8, 0.8, 1, 2, 1.2, 1.2, 1, 3, 1.5, 1.5, 1};
  BumpContext context;

  void SetUp() override {
    new_kernel_surface(&pa, &a);
    new_kernel_surface(&pb, &b);
    context.first = {b, {0.5, 0.5}, {1.5, 1.5}, new_bezier_hodograph(3, 2, c2_points)};
    context.second = {a, {0.5, 0.5}, {1.5, 1.2}, new_bezier_hodograph(3, 2, c1_points)};
    context.p[0] = 0;
    context.p[1] = 1;
    context.p[2] = 1;
  }
  void TearDown() override {
    march_restore_mode();
    if (abandoned)
      march_abandon();
    else
      march_free_workspace();
  }
  bool abandoned = false;  // after a kernel error the workspace went with the chain
};

TEST_F(BumpMarch, TracesBothProjectionsFromStartToEnd) {
  march_engine().march_max_step = 0.05;
  MarchCurve* holder = nullptr;
  testing::internal::CaptureStdout();
  MarchCurve* curve = bump_march(&context, &holder, 1e-4);
  testing::internal::GetCapturedStdout();
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(curve, holder);
  EXPECT_EQ(curve->m_eps, 1e-4);
  ASSERT_GE(curve->count, 3);
  EXPECT_EQ(curve->first->x[5], 0.0);
  EXPECT_NEAR(curve->last->x[5], 1.0, 1e-9);
  EXPECT_NEAR(curve->last->x[6], 1.0, 1e-9);
  int count = 0;
  double previous_t = -1;
  for (const MarchPosition* p = curve->first; p; p = p->next, ++count) {
    const double* x = p->x;
    double c1[9], c2[9];
    bezier_hodograph_eval(context.second.curve, 0, x[5], c1);
    bezier_hodograph_eval(context.first.curve, 0, x[5], c2);
    EXPECT_NEAR(x[1], c1[0], 1e-7) << count;
    EXPECT_NEAR(x[2], c1[1], 1e-7) << count;
    // (3, uB, vB) = P + lambda (C2 - P).
    EXPECT_NEAR(3.0, x[6] * c2[0], 1e-7) << count;
    EXPECT_NEAR(x[3], 1 + x[6] * (c2[1] - 1), 1e-7) << count;
    EXPECT_NEAR(x[4], 1 + x[6] * (c2[2] - 1), 1e-7) << count;
    EXPECT_GT(x[5], previous_t) << count;
    previous_t = x[5];
  }
  EXPECT_EQ(count, curve->count);
  EXPECT_EQ(kernel_context().bump.last_curve, curve);
}

TEST_F(BumpMarch, TangentHasUnitStepInTheCurveParameter) {
  kernel_context().bump.a = a;
  kernel_context().bump.b = b;
  kernel_context().bump.c1 = context.second.curve;
  kernel_context().bump.c2 = context.first.curve;
  for (int i = 0; i < 3; ++i) kernel_context().bump.p[i] = context.p[i];
  const double x[7] = {0, 0.5, 0.5, 0.5, 0.5, 0.0, 1.0};
  double t[7];
  bump_tangent(x, t);
  // C1'(0) = 3 (0.3, 0.2, 1): straight down onto A.
  EXPECT_NEAR(t[1], 0.9, 1e-12);
  EXPECT_NEAR(t[2], 0.6, 1e-12);
  EXPECT_EQ(t[5], 1.0);
  // B: d/dt (P + lambda (C2 - P)) has no x part.
  const double c2d[3] = {-3, 0.9, 0.9};
  EXPECT_NEAR(t[6] * (3 - 0) + 1.0 * c2d[0], 0.0, 1e-12);
  EXPECT_NEAR(t[3], t[6] * (0.5 - 1) + c2d[1], 1e-12);
  EXPECT_NEAR(t[4], t[6] * (0.5 - 1) + c2d[2], 1e-12);
}

TEST_F(BumpMarch, ExtendedSurfaceWidensItsOpenBoundsAndSettingsComeBack) {
  MarchEngine& e = march_engine();
  e.sxs_released_surface = a;
  e.march_max_step = 0.05;
  march_set_auto_peps(1);
  MarchCurve* holder = nullptr;
  testing::internal::CaptureStdout();
  bump_march(&context, &holder, 1e-2);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(e.sxs_released_surface, a);
  EXPECT_EQ(march_get_auto_peps(), 1);
  EXPECT_EQ(get_patch_window(), 0);
  EXPECT_EQ(e.march_tolerance_set, march_set_tolerances_bump);
  EXPECT_EQ(e.march_bounds[0].low, -1000.0);
  EXPECT_EQ(e.march_bounds[1].high, 1002.0);
  EXPECT_EQ(e.march_bounds[2].low, 0.0);
  EXPECT_EQ(e.march_bounds[3].high, 2.0);
  EXPECT_LE(e.march_bounds[4].tol, 1e-6);
  EXPECT_LE(e.march_bounds[5].tol, 1e-6);
  EXPECT_EQ(e.march_bounds[5].high, 1e8);
}

TEST_F(BumpMarch, EngineErrorIsKernelErrorNineteenWithTheSettingsBack) {
  MarchEngine& e = march_engine();
  e.march_max_step = 0;  // no step is long enough
  e.sxs_released_surface = b;
  march_set_auto_peps(1);
  MarchCurve* holder = nullptr;
  int code = 0;
  testing::internal::CaptureStdout();
  try {
    bump_march(&context, &holder, 1e-4);
  } catch (const KernelError& error) {
    code = error.code;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  abandoned = true;
  EXPECT_EQ(code, 19);
  EXPECT_NE(out.find("Bump march error. Code: 12\n"), std::string::npos) << out;
  EXPECT_EQ(e.sxs_released_surface, b);
  EXPECT_EQ(march_get_auto_peps(), 1);
  EXPECT_EQ(get_patch_window(), 0);
}

}  // namespace

}  // namespace surfaces_kernel_march_bump_test
