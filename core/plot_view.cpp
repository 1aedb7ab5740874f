#include "core/plot_view.h"

namespace {

constexpr bool kPlotDeviceOn = false;

const PlotDeviceOps kOps = {[](int) {}, [](int) {}, [](float, float, const char*) {}, [] {}, [] {}, [] {}};

}  // namespace

void plot_view_defaults(float window[4], float world[4]) {
  const float win[4] = {0, 0, 800, 800}, wor[4] = {-1000, -1000, 1000, 1000};
  for (int k = 0; k < 4; ++k) window[k] = win[k], world[k] = wor[k];
}

int plot_redraw_panes(int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }

void plot_device_shutdown() {
  if (!kPlotDeviceOn) return;
}

bool plot_device_on() { return kPlotDeviceOn; }

const PlotDeviceOps& plot_device_ops() { return kOps; }
