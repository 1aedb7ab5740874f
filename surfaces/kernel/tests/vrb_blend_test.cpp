#include "surfaces/kernel/vrb_blend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "surfaces/kernel/intersection.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/tests/surface_nets.h"

namespace surfaces_kernel_vrb_blend_test {

namespace {

// A plate z = 0 over [-7, 7]^2 (normal +z).
TestNet plate_net() {
  return make_net(2, 2, [](int r, int c, double* out) {
    out[0] = -7 + 14 * c / 6.0;
    out[1] = -7 + 14 * r / 6.0;
    out[2] = 0;
  });
}

class VrbBlend : public ::testing::Test, protected FloorAndWall {
 protected:
  FreshKernelContext fresh_;

  // The blend along the first intersection curve with the radii evenly
  // spaced over it; the driver's code.
  int blend(PatchNet* a, int side_a, PatchNet* b, int side_b, std::vector<double> radii, double tolerance = 0.001) {
    KernelResultList list;
    kernel_quiet_run([&] { EXPECT_EQ(intersection_driver(a, b, 0.01, 0.01, 1e-5, 1e-5, 0, &list), 0); });
    if (!list.first) return -1;
    const double n = list.first->fit[0].segments();
    const int count = static_cast<int>(radii.size());
    std::vector<double> positions(radii.size());
    for (int i = 0; i < count; ++i) positions[static_cast<std::size_t>(i)] = count > 1 ? n * i / (count - 1) : 0;
    VrbBlendRequest request;
    request.base = list.first;
    request.result = &contact;
    request.count = count;
    request.positions = positions.data();
    request.radii = radii.data();
    request.net = &net;
    request.tolerance = tolerance;
    kernel_context().blend.keep_balls = true;
    int code = 0;
    output = kernel_quiet_run([&] { code = vrb_blend_driver(a, side_a, b, side_b, request); });
    return code;
  }
  ~VrbBlend() override { free_blend_result(&contact, &net); }
  KernelResultCurve contact;
  PatchNet net{};
  std::string output;
};

// The corner along y: the ball's centre at (r, y, r).
TEST_F(VrbBlend, RadiusFollowsItsProfileAlongTheCorner) {
  struct Case {
    std::vector<double> radii;
    double (*radius)(double y);
  };
  const Case cases[] = {
      {{1, 1}, [](double) { return 1.0; }},
      {{1, 2}, [](double y) { return 1 + y / 4; }},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(blend(&floor_net_, 1, &wall_net_, 1, c.radii), 0) << output;
    EXPECT_GE(net.n, 1);
    const std::vector<double>& balls = kernel_context().blend.balls;
    ASSERT_GE(balls.size(), 40u);
    for (std::size_t k = 0; k < balls.size(); k += 4) {
      const double r = c.radius(balls[k + 1]);
      EXPECT_NEAR(balls[k], r, 1e-3);
      EXPECT_NEAR(balls[k + 2], r, 1e-3);
      EXPECT_NEAR(balls[k + 3], r, 1e-3);
    }
    for (int k = 0; k < contact.count; ++k) {
      const double* p = contact.point(k);
      EXPECT_NEAR(p[0], c.radius(p[1]), 1e-3);
      EXPECT_NEAR(p[2], 0.0, 1e-3);
    }
    free_blend_result(&contact, &net);
  }
}

TEST_F(VrbBlend, FineToleranceHoldsUpToTheSpinesAndIsRaisedAfter) {
  ASSERT_EQ(blend(&floor_net_, 1, &wall_net_, 1, {1, 2}, 0.0005), 0) << output;
  EXPECT_EQ(kernel_context().blend.run_tol1, 0.0005);
  EXPECT_EQ(kernel_context().blend.run_tol2, 0.01);
}

TEST_F(VrbBlend, PeakRadiusIsReachedWithZeroSlope) {
  ASSERT_EQ(blend(&floor_net_, 1, &wall_net_, 1, {1, 2, 1}), 0) << output;
  const std::vector<double>& balls = kernel_context().blend.balls;
  double top = 0, top_y = 0;
  for (std::size_t k = 0; k < balls.size(); k += 4)
    if (balls[k + 3] > top) top = balls[k + 3], top_y = balls[k + 1];
  EXPECT_NEAR(top, 2.0, 1e-3);
  EXPECT_NEAR(top_y, 2.0, 0.1);
  EXPECT_NEAR(balls[3], 1.0, 1e-3);
  EXPECT_NEAR(balls[balls.size() - 1], 1.0, 1e-3);
}

TEST_F(VrbBlend, RadiusNearTheCurvatureRadiusIsRefusedBeforeAnyTrace) {
  TestNet tube = tube_net(), plate = plate_net();
  PatchNet t = tube.patch_net(), p = plate.patch_net();
  EXPECT_EQ(blend(&t, -1, &p, 1, {4.5, 4.5}), 1) << output;
  EXPECT_EQ(kernel_context().blend.radius_check_code & 1, 1);
  EXPECT_EQ(net.net, nullptr);
  EXPECT_EQ(contact.count, 0);
}

TEST_F(VrbBlend, ClosedBaseCurveWithEqualEndRadiiBlendsALoop) {
  TestNet tube = tube_net(), plate = plate_net();
  PatchNet t = tube.patch_net(), p = plate.patch_net();
  struct Case {
    std::vector<double> radii;
    unsigned char closed;
  };
  const Case cases[] = {{{1, 1}, 1}, {{1, 1.2}, 0}};
  for (const Case& c : cases) {
    ASSERT_EQ(blend(&t, -1, &p, 1, c.radii), 0) << output;
    EXPECT_EQ(net.closed, c.closed);
    // Balls inside the tube on the plate: centre height and distance from
    // the axis follow the radius.
    const std::vector<double>& balls = kernel_context().blend.balls;
    ASSERT_FALSE(balls.empty());
    for (std::size_t k = 0; k < balls.size(); k += 4) {
      EXPECT_NEAR(balls[k + 2], balls[k + 3], 2e-3);
      EXPECT_NEAR(std::hypot(balls[k], balls[k + 1]), 5 - balls[k + 3], 0.03);
    }
    free_blend_result(&contact, &net);
  }
}

TEST_F(VrbBlend, FewerThanTwoPositionsAreRefused) {
  EXPECT_EQ(blend(&floor_net_, 1, &wall_net_, 1, {1}), 17);
  KernelOperation op;
  KernelSurface* a = nullptr;
  new_kernel_surface(&floor_net_, &a);
  VrbBlendRequest request;
  request.count = 1;
  testing::internal::CaptureStdout();
  int code = 0;
  try {
    impl_vrb1_blend(a, a, request);
  } catch (const KernelError& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "At least 2 positions are needed to variable radius blend !\n");
}

TEST_F(VrbBlend, CurvatureRadiusOfTheTubeInside) {
  KernelOperation op;
  TestNet tube = tube_net();
  PatchNet t = tube.patch_net();
  KernelSurface* s = nullptr;
  new_kernel_surface(&t, &s);
  double k1, k2;
  s->side = -1;
  // The arcs are cubic: within 1% of the circle's curvature.
  EXPECT_NEAR(surface_curvature_radius(s, 0.5, 0.5, 1, 0, &k1, &k2), 5.0, 0.05);
  EXPECT_EQ(surface_curvature_radius(s, 0.5, 0.5, 0, 1, &k1, &k2), 1000.0);
  s->side = 1;
  EXPECT_EQ(surface_curvature_radius(s, 0.5, 0.5, 1, 0, &k1, &k2), 1000.0);
}

}  // namespace

}  // namespace surfaces_kernel_vrb_blend_test
