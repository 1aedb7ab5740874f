// The surface commands' parameter questions under an Xvfb of their own,
// driven by a probe.
#include <string>

#include "app/tests/probe_on_screen.h"

namespace dialogs_operation_params_test {

namespace {

class OperationParamsOnScreen : public ProbeOnScreen {};

TEST_P(OperationParamsOnScreen, Scenario) {
  if (display_.empty()) GTEST_SKIP() << "Xvfb is not available";
  std::string output;
  EXPECT_EQ(run_probe(RV_OPERATION_PARAMS_PROBE, GetParam(), RV_LSAN_SUPPRESSIONS, {}, output), 0) << output;
}

INSTANTIATE_TEST_SUITE_P(Probe, OperationParamsOnScreen,
                         ::testing::Values("taper", "twist-bend", "offset", "directions", "values", "block-spiral",
                                           "missing-is-cancel"),
                         probe_test_name);

}  // namespace

}  // namespace dialogs_operation_params_test
