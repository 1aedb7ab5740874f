#include "core/rubber_band.h"

namespace {

int cancelled(float*, float*, float*, float*, int) { return 4; }

RubberBandDrag g_drag = cancelled;

}  // namespace

void set_rubber_band_drag(RubberBandDrag drag) { g_drag = drag ? drag : cancelled; }

int rubber_band_drag(float* x1, float* y1, float* x2, float* y2, int mode) { return g_drag(x1, y1, x2, y2, mode); }
