#include "util/utilinit.h"

#include <gtest/gtest.h>

#include <string>

namespace util_utilinit_test {

namespace {

TEST(UtilInit, FillsOwnRecord) {
  reset_util_check();
  UtilBuildRecord own;
  testing::internal::CaptureStderr();
  EXPECT_EQ(util_check_build_options(nullptr, &own, nullptr), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(own.precision, 1);
  EXPECT_EQ(own.version, 15);
  EXPECT_STREQ(own.source, "Util/utilinit");
}

TEST(UtilInit, OnlyPrecisionIsCompared) {
  const UtilBuildRecord other{1, 3, "Util/bspl"};
  testing::internal::CaptureStderr();
  EXPECT_EQ(util_check_build_options(&other, nullptr, nullptr), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(UtilInit, MismatchIsReportedAndFails) {
  reset_util_check();
  const UtilBuildRecord single{0, 9, "Util/bezier"};
  UtilBuildRecord own{};
  testing::internal::CaptureStderr();
  EXPECT_EQ(util_check_build_options(&single, &own, nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "?Fatal error detected initializing Util:\n"
            "Incompatible compilation options Util/utilinit vs Util/bezier\n"
            "Util/utilinit was compiled with -DDOUBLE\n");
  EXPECT_EQ(own.source, nullptr);  // not filled on a mismatch
}

TEST(UtilInit, MismatchRaisesSixteenToATrap) {
  const UtilBuildRecord single{0, 9, "Util/bspl"};
  UtilTrap trap;
  testing::internal::CaptureStderr();
  const uint32_t code = util_trap_run(trap, [&] { util_check_build_options(&single, nullptr, &trap); });
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 16u);
  EXPECT_EQ(trap.code, 16u);
}

}  // namespace

}  // namespace util_utilinit_test
