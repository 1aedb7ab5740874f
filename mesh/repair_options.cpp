#include "mesh/repair_options.h"

namespace {
RepairOptions g_options;
double g_low_stitch = 0.01;
}  // namespace

RepairOptions& repair_options() { return g_options; }
void repair_options_reset() { g_options = RepairOptions{}; }
double& repair_low_stitch_tolerance() { return g_low_stitch; }
void repair_options_state_reset() {
  g_options = RepairOptions{};
  g_low_stitch = 0.01;
}
