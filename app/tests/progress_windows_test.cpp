// The real progress windows and the input lock under an Xvfb of their own,
// driven by a probe program with real mouse clicks.
#include <string>

#include "app/tests/probe_on_screen.h"

namespace app_progress_windows_test {

namespace {

class ProgressOnScreen : public ProbeOnScreen {};

TEST_P(ProgressOnScreen, Scenario) {
  if (display_.empty()) GTEST_SKIP() << "Xvfb is not available";
  std::string output;
  EXPECT_EQ(run_probe(RV_PROGRESS_PROBE, GetParam(), RV_LSAN_SUPPRESSIONS,
                      {}, output),
            0)
      << output;
}

INSTANTIATE_TEST_SUITE_P(Probe, ProgressOnScreen,
                         ::testing::Values("no-window", "percent-and-message", "pause-then-stop",
                                           "pause-then-resume", "escape-stops", "destroyed-while-paused",
                                           "core-file-progress", "input-lock"),
                         probe_test_name);

}  // namespace

}  // namespace app_progress_windows_test
