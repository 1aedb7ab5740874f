#include "surfaces/kernel/pab_blend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "surfaces/kernel/curve_on_surface.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_uvcurve.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/tests/surface_nets.h"

namespace surfaces_kernel_pab_blend_test {

namespace {

class PabBlend : public ::testing::Test, protected FloorAndWall {
 protected:
  FreshKernelContext fresh_;
  // x = 1 on the floor and z = 1 on the wall, along y from 0 to 4.
  UvLine c1{0.5, 0, 0.5, 4, 4}, c2{0, 0.6, 4, 0.6, 4};
};

TEST_F(PabBlend, InitialPointSolvesTheSystemAndTheParameterEquationWeighsTen) {
  KernelOperation op;
  KernelSurface* a = nullptr;
  KernelSurface* b = nullptr;
  new_kernel_surface(&floor_net_, &a);
  new_kernel_surface(&wall_net_, &b);
  KernelUVCurve* u1 = nullptr;
  KernelUVCurve* u2 = nullptr;
  new_kernel_uvcurve(&c1.desc, &u1);
  new_kernel_uvcurve(&c2.desc, &u2);
  CurveOnSurface r1, r2;
  make_curve_on_surface(a, u1, &r1, 0, 1, 0, 0);
  make_curve_on_surface(b, u2, &r2, 0, 1, 0, 0);
  for (double s : {0.0, 0.3, 1.0}) {
    double x[8], f[7];
    pab_initial_point(&r1, &r2, s, x + 1);
    pab_residuals(&r1, &r2, x, f);
    for (int i = 1; i <= 6; ++i) EXPECT_NEAR(f[i], 0.0, 1e-12) << s << " " << i;
    // M is the corner line's point at y = 4 s.
    EXPECT_NEAR(x[1], 0.0, 1e-12);
    EXPECT_NEAR(x[2], 4 * s, 1e-12);
    EXPECT_NEAR(x[3], 0.0, 1e-12);
  }
  double x[8], f[7];
  pab_initial_point(&r1, &r2, 0.5, x + 1);
  x[4] += 0.001;
  pab_residuals(&r1, &r2, x, f);
  EXPECT_NEAR(f[6], 0.01, 1e-12);
  free_curve_on_surface(&r1);
  free_curve_on_surface(&r2);
}

TEST_F(PabBlend, StripLiesOnTheParabolicSections) {
  PatchNet out{};
  int code = -1;
  const std::string text = kernel_quiet_run([&] {
    code = pab_blend_driver(&floor_net_, 1, &c1.desc, 0, 1, 0, 0, &wall_net_, 1, &c2.desc, 0, 1, 0, 0, 1e-4, &out);
  });
  ASSERT_EQ(code, 0) << text;
  ASSERT_GE(out.n, 1);
  for_each_net_point(out, 10, [&](int i, int j, const double* p) {
    EXPECT_NEAR(std::sqrt(std::fmax(p[0], 0)) + std::sqrt(std::fmax(p[2], 0)), 1.0, 1e-3) << i << " " << j;
    if (j == 0 && i == 0) {
      EXPECT_NEAR(p[1], 0.0, 1e-3);
    }
    if (j == 0 && i == 10 * out.n) {
      EXPECT_NEAR(p[1], 4.0, 1e-3);
    }
  });
  free_patch_net_points(&out);
}

}  // namespace

}  // namespace surfaces_kernel_pab_blend_test
