// The operation page host under an Xvfb of its own, driven by a probe.
#include <string>

#include "app/tests/probe_on_screen.h"

namespace dialogs_operation_host_test {

namespace {

class HostOnScreen : public ProbeOnScreen {};

TEST_P(HostOnScreen, Scenario) {
  if (display_.empty()) GTEST_SKIP() << "Xvfb is not available";
  std::string output;
  EXPECT_EQ(run_probe(RV_HOST_PROBE, GetParam(), RV_LSAN_SUPPRESSIONS,
                      {}, output),
            0)
      << output;
}

INSTANTIATE_TEST_SUITE_P(Probe, HostOnScreen,
                         ::testing::Values("narrow-page", "eleventh-page", "validation",
                                           "same-template-twice"),
                         probe_test_name);

}  // namespace

}  // namespace dialogs_operation_host_test
