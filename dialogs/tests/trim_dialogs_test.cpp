// The trimming and blending questions under an Xvfb of their own, driven by a
// probe.
#include <string>

#include "app/tests/probe_on_screen.h"

namespace dialogs_trim_dialogs_test {

namespace {

class TrimDialogsOnScreen : public ProbeOnScreen {};

TEST_P(TrimDialogsOnScreen, Scenario) {
  if (display_.empty()) GTEST_SKIP() << "Xvfb is not available";
  std::string output;
  EXPECT_EQ(run_probe(RV_TRIM_DIALOGS_PROBE, GetParam(), RV_LSAN_SUPPRESSIONS, {}, output), 0) << output;
}

INSTANTIATE_TEST_SUITE_P(Probe, TrimDialogsOnScreen,
                         ::testing::Values("trim-sides", "trim-tolerance", "trim-all", "surface-by-name",
                                           "multiple-blend", "keep-side", "rolling-ball", "headless-cancel",
                                           "intersection-number", "variable-radius", "refine",
                                           "group-refine", "cleanup", "combine-settings"),
                         probe_test_name);

}  // namespace

}  // namespace dialogs_trim_dialogs_test
