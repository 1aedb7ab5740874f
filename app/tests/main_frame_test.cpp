// The main frame with the real widgets: close while an operation runs, the
// timed teardown, command routing, status texts, shortcuts and bar toggles.
#include <filesystem>
#include <string>

#include "app/tests/probe_on_screen.h"

namespace app_main_frame_test {

namespace {

// The real main frame under an Xvfb of its own, driven by a probe program.
class FrameOnScreen : public ProbeOnScreen {};

TEST_P(FrameOnScreen, Scenario) {
  if (display_.empty()) GTEST_SKIP() << "Xvfb is not available";
  // The profile and settings of each run stay in a folder of their own.
  const std::string home = testing::TempDir() + "/main_frame_probe_" + GetParam();
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  std::string output;
  EXPECT_EQ(run_probe(RV_MAIN_FRAME_PROBE, GetParam(), RV_FRAME_LSAN_SUPPRESSIONS,
                      {"XDG_CONFIG_HOME=" + home + "/config", "HOME=" + home}, output),
            0)
      << output;
  std::filesystem::remove_all(home);
}

INSTANTIATE_TEST_SUITE_P(Probe, FrameOnScreen,
                         ::testing::Values("close-busy", "close-asks-once", "close-waits-for-timer",
                                           "close-after-rebuild-stops", "routing", "status-texts",
                                           "shortcuts", "bar-toggles"),
                         probe_test_name);

}  // namespace

}  // namespace app_main_frame_test
