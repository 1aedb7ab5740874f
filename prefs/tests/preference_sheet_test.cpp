// The preference sheet under an Xvfb of its own, driven by a probe.
#include <string>

#include "app/tests/probe_on_screen.h"

namespace prefs_preference_sheet_test {

namespace {

class SheetOnScreen : public ProbeOnScreen {};

TEST_P(SheetOnScreen, Scenario) {
  if (display_.empty()) GTEST_SKIP() << "Xvfb is not available";
  std::string output;
  EXPECT_EQ(run_probe(RV_SHEET_PROBE, GetParam(), RV_LSAN_SUPPRESSIONS,
                      {}, output),
            0)
      << output;
}

INSTANTIATE_TEST_SUITE_P(Probe, SheetOnScreen,
                         ::testing::Values("repair-in-command", "fix-model-edition-1",
                                           "bad-stitch", "supports-cancel",
                                           "slicing-without-page", "reduce-in-command", "slice-stl-on-disk", "surface-and-hollow-pages", "slice-surface-in-command",
                                           "platforms-new-ok", "file-settings-group",
                                           "offset-in-command", "faceted-settings-tabs", "preferences-last-page",
                                           "preferences-bounding-box", "colors-environment-map",
                                           "connect-pins-page", "tooling-settings-pages",
                                           "surface-input-page", "marrant-triangulate-page"),
                         probe_test_name);

}  // namespace

}  // namespace prefs_preference_sheet_test
