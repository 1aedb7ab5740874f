// The curve parameter dialogs under an Xvfb of their own, driven by a probe.
#include <string>

#include "app/tests/probe_on_screen.h"

namespace dialogs_curve_dialogs_test {

namespace {

class CurveDialogsOnScreen : public ProbeOnScreen {};

TEST_P(CurveDialogsOnScreen, Scenario) {
  if (display_.empty()) GTEST_SKIP() << "Xvfb is not available";
  std::string output;
  EXPECT_EQ(run_probe(RV_CURVE_DIALOGS_PROBE, GetParam(), RV_LSAN_SUPPRESSIONS, {}, output), 0)
      << output;
}

INSTANTIATE_TEST_SUITE_P(Probe, CurveDialogsOnScreen,
                         ::testing::Values("polygon-extents", "circle-points", "arc-radius",
                                           "spiral-fields", "offset-opposite", "facet-locked",
                                           "direction-pages", "new-curve", "smooth-fields",
                                           "representation-radios", "change-type-locked",
                                           "curve-set-locked"),
                         probe_test_name);

}  // namespace

}  // namespace dialogs_curve_dialogs_test
