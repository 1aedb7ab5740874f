// The rubber band of the view, for the curve code: a shape dragged in the
// active pane. The view installs it when it starts; headless a drag is
// always cancelled.
#pragma once

using RubberBandDrag = int (*)(float* x1, float* y1, float* x2, float* y2, int mode);
void set_rubber_band_drag(RubberBandDrag drag);

// Line 1, circle 2, polygon 3, arc 4 (seeded with the chord in the four
// values). The press and release in the active pane's view-plane
// coordinates; 4 when cancelled, else 1; in arc mode 0, or 1 when the arc
// runs the opposite way.
int rubber_band_drag(float* x1, float* y1, float* x2, float* y2, int mode);
