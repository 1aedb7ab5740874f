#include "surfaces/kernel/rib_section.h"

#include <gtest/gtest.h>

#include <vector>

#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_uvcurve.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/tests/surface_nets.h"

namespace surfaces_kernel_rib_section_test {

namespace {

class RibSection : public ::testing::Test, protected FloorAndWall {
 protected:
  FreshKernelContext fresh_;
  KernelOperation op;
};

TEST_F(RibSection, LegsUpToFourChordsPass) {
  struct Case {
    double leg;
    bool degenerate;
  };
  const Case cases[] = {{1.0, false}, {4.0, false}, {4.01, true}, {-4.01, true}};
  for (const Case& c : cases) {
    // Chord 1 along x; the first or (negative) the second leg along y.
    double b[30] = {};
    b[9] = 1;
    if (c.leg > 0) {
      b[4] = c.leg;
      b[6] = b[9];
    } else {
      b[6] = 1;
      b[7] = -c.leg;
    }
    bool raised = false;
    testing::internal::CaptureStdout();
    try {
      check_rib(b);
    } catch (const KernelError& e) {
      raised = true;
      EXPECT_EQ(e.code, 8);
    }
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(raised, c.degenerate) << c.leg;
    EXPECT_EQ(text, c.degenerate ? "Degenerated RIB\n" : "") << c.leg;
  }
}

TEST_F(RibSection, CubicOfTheQuadraticArcWithNormalsOnTheBallsSide) {
  KernelSurface* a = nullptr;
  KernelSurface* b = nullptr;
  new_kernel_surface(&floor_net_, &a);
  new_kernel_surface(&wall_net_, &b);
  KernelUVCurve c1, c2;
  c1.surface = a;
  c2.surface = b;
  const RibFrame frame{&c1, &c2, nullptr};
  // P1 = (1, 1, 0) on the floor, P2 = (0, 1, 1) on the wall, Q the corner.
  const double rib[10] = {0.5, 1, 1, 0.6, 0, 1, 0, 0, 0, 0};
  const double d[10] = {};
  for (int side : {1, -1}) {
    a->side = side;
    double s[30] = {};
    rib_to_bezier(frame, s, rib, d);
    const double want[12] = {1, 1, 0, 1.0 / 3, 1, 0, 0, 1, 1.0 / 3, 0, 1, 1};
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(s[i], want[i], 1e-12) << i;
    EXPECT_NEAR(s[26], side, 1e-12);
    EXPECT_NEAR(s[27], 1.0, 1e-12);
  }
}

// The lines x = 1 on the floor and z = 1 on the wall along the corner, the
// spine x = 0.4 on the floor: every rib is the quadratic arc from (1, y, 0)
// over the corner (0, y, 0) to (0, y, 1), through (0.25, y, 0.25).
TEST(RibBlend, StripFollowsTheQuadraticRibs) {
  FreshKernelContext fresh;
  FloorAndWall fw;
  TestNet spine_floor = floor_net(4);
  PatchNet s3 = spine_floor.patch_net();
  const UvLine c1(0.5, 0, 0.5, 4, 4), c2(0, 0.6, 4, 0.6, 4), spine(0.4, 0, 0.4, 4, 4);
  PatchNet out{};
  int code = -1;
  const std::string text = kernel_quiet_run([&] {
    code = rib_blend_driver(&fw.floor_net_, &c1.desc, &fw.wall_net_, &c2.desc, 1, &s3, &spine.desc, 1, 0.5, 3.5,
                            1e-4, &out);
  });
  ASSERT_EQ(code, 0) << text;
  ASSERT_GE(out.n, 1);
  EXPECT_EQ(out.m, 1);
  EXPECT_EQ(out.closed, 0);
  {
    KernelOperation op;
    KernelSurface* s = nullptr;
    new_kernel_surface(&out, &s);
    for (int i = 0; i <= 10 * out.n; ++i) {
      double p[3];
      INQ_SURF(s, i / 10.0, 0.5, 0, p);
      EXPECT_NEAR(p[0], 0.25, 1e-3) << i;
      EXPECT_NEAR(p[2], 0.25, 1e-3) << i;
      INQ_SURF(s, i / 10.0, 0.0, 0, p);
      EXPECT_NEAR(p[0], 1.0, 1e-3) << i;
      EXPECT_NEAR(p[2], 0.0, 1e-3) << i;
    }
    double first[3], last[3];
    INQ_SURF(s, 0, 0, 0, first);
    INQ_SURF(s, out.n, 0, 0, last);
    EXPECT_NEAR(first[1], 0.5, 1e-3);
    EXPECT_NEAR(last[1], 3.5, 1e-3);
  }
  free_patch_net_points(&out);
}

}  // namespace

}  // namespace surfaces_kernel_rib_section_test
