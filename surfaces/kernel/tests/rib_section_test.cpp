#include "surfaces/kernel/rib_section.h"

#include <gtest/gtest.h>

#include "surfaces/kernel/kernel_memory.h"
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

}  // namespace

}  // namespace surfaces_kernel_rib_section_test
