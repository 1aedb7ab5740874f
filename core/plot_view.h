// The plot view's boxes and the plot device, which this system keeps off.
//
// plot_view_defaults gives the window box (device units) and the world box
// (model units) their start-up values; the device operations draw nothing
// and the device hooks return at once while the device is off, which no
// operation changes.
#pragma once

#include <cstdint>

// window = (0, 0, 800, 800), world = (-1000, -1000, 1000, 1000).
void plot_view_defaults(float window[4], float world[4]);
// 0 with the device off.
int plot_redraw_panes(int32_t a, int32_t b, int32_t c, int32_t d, int32_t full);
// Run at the fatal memory exits; nothing with the device off.
void plot_device_shutdown();
// Whether the plot device is on (never, in this system).
bool plot_device_on();

// The drawing operations of the plot device: empty.
struct PlotDeviceOps {
  void (*pen)(int pen);
  void (*colour)(int colour);
  void (*text_at)(float x, float y, const char* text);
  void (*frame_begin)();
  void (*frame_end)();
  void (*clear)();
};
const PlotDeviceOps& plot_device_ops();
