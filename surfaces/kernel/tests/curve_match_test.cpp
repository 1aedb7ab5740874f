#include "surfaces/kernel/curve_match.h"

#include <gtest/gtest.h>

#include <vector>

#include "surfaces/kernel/kernel_uvcurve.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/tests/surface_nets.h"

namespace surfaces_kernel_curve_match_test {

namespace {

class CurveMatch : public ::testing::Test {
 protected:
  FreshKernelContext fresh_;
};

TEST_F(CurveMatch, CoaxialCirclesMapEachFractionToItself) {
  TestNet t1 = tube_net(), t2 = tube_net();
  PatchNet a = t1.patch_net(), b = t2.patch_net();
  const UvLine low_circle(0, 0.2, 4, 0.2, 4), high_circle(0, 0.8, 4, 0.8, 4);
  struct Case {
    double a, b;
    int k;
    double low, high;
  };
  const Case cases[] = {{0.3, 0.6, 0, 0.3, 0.6}, {0.3, 0.6, 1, 0.3, 0.6}, {0.0, 1.0, 1, 0.0, 0.0}};
  for (const Case& c : cases) {
    double low = -1, high = -1;
    int reversed = -1, dir = -1;
    ASSERT_EQ(kernel_quiet_run([&] {
                EXPECT_EQ(curve_pair_match_driver(&a, &low_circle.desc, c.a, c.b, 0, c.k, &b, &high_circle.desc, &low,
                                                  &high, &reversed, &dir, 1e-4),
                          0);
              }),
              "");
    EXPECT_NEAR(low, c.low, 1e-6);
    EXPECT_NEAR(high, c.high, 1e-6);
    EXPECT_EQ(reversed, 0);
    EXPECT_EQ(dir, c.k);
  }
}

TEST_F(CurveMatch, OpenCurvesPairTheirMoreParallelEnds) {
  TestNet floor = floor_net(4);
  PatchNet a = floor.patch_net(), b = floor.patch_net();
  const UvLine first(0.2, 1, 0.8, 1, 2), same(0.2, 2, 0.8, 2, 2), opposite(0.8, 2, 0.2, 2, 2),
      far_short(0.4, 4, 0.6, 4, 1);
  struct Case {
    const UvLine* second;
    int reversed;
  };
  const Case cases[] = {{&same, 0}, {&opposite, 1}, {&far_short, 0}};
  for (const Case& c : cases) {
    double low = -1, high = -1;
    int dir = -1, flag = -1;
    EXPECT_EQ(curve_pair_orient_driver(&a, &first.desc, &b, &c.second->desc, &low, &high, &dir, &flag, 1e-4), 0);
    EXPECT_EQ(low, 0.0);
    EXPECT_EQ(high, 1.0);
    EXPECT_EQ(dir, c.reversed);
    EXPECT_EQ(flag, 0);
  }
}

TEST_F(CurveMatch, CoincidingCentroidsAreKernelErrorOne) {
  TestNet t = tube_net();
  PatchNet a = t.patch_net(), b = t.patch_net();
  const UvLine circle(0, 0.5, 4, 0.5, 4);
  double low, high;
  int reversed, dir;
  int code = 0;
  testing::internal::CaptureStdout();
  code = curve_pair_match_driver(&a, &circle.desc, 0.2, 0.4, 0, 0, &b, &circle.desc, &low, &high, &reversed, &dir,
                                 1e-4);
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 1);
  EXPECT_NE(text.find("*** ERROR IN BLENDING: 1"), std::string::npos);
}

}  // namespace

}  // namespace surfaces_kernel_curve_match_test
