// The surface-building questions under an Xvfb of their own, driven by a
// probe through the shell's surface dialog table; registered with CTest as
// surface_dialogs_gui.
#include <string>

#include "app/tests/probe_on_screen.h"

namespace dialogs_surface_dialogs_gui {

namespace {

class SurfaceDialogsGui : public ProbeOnScreen {};

TEST_P(SurfaceDialogsGui, Scenario) {
  if (display_.empty()) GTEST_SKIP() << "Xvfb is not available";
  std::string output;
  EXPECT_EQ(run_probe(RV_SURFACE_DIALOGS_PROBE, GetParam(), RV_LSAN_SUPPRESSIONS, {}, output), 0) << output;
}

INSTANTIATE_TEST_SUITE_P(Probe, SurfaceDialogsGui,
                         ::testing::Values("build-pages", "pipe", "rotate-skin", "build-steps", "spiral", "extend",
                                           "extrude", "extrude-object", "curve-settings",
                                           "print-scale", "value-dialogs", "text-input"),
                         probe_test_name);

}  // namespace

}  // namespace dialogs_surface_dialogs_gui
