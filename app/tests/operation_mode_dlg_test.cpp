// The operation-mode chooser and the Fix Help window with the real widgets,
// under an Xvfb of their own, driven by a probe program.
#include <filesystem>
#include <string>

#include "app/tests/probe_on_screen.h"

namespace app_operation_mode_dlg_test {

namespace {

class ChooserOnScreen : public ProbeOnScreen {};

TEST_P(ChooserOnScreen, Scenario) {
  if (display_.empty()) GTEST_SKIP() << "Xvfb is not available";
  const std::string home = testing::TempDir() + "/operation_mode_probe_" + GetParam();
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  std::string output;
  EXPECT_EQ(run_probe(RV_OPERATION_MODE_PROBE, GetParam(), RV_LSAN_SUPPRESSIONS,
                      {"XDG_CONFIG_HOME=" + home + "/config", "HOME=" + home}, output),
            0)
      << output;
  std::filesystem::remove_all(home);
}

INSTANTIATE_TEST_SUITE_P(Probe, ChooserOnScreen,
                         ::testing::Values("sizvet-three-buttons", "close-box-mode-1",
                                           "fix-help-locate", "fix-help-posts-commands",
                                           "fix-help-close-expert", "pictures"),
                         probe_test_name);

}  // namespace

}  // namespace app_operation_mode_dlg_test
