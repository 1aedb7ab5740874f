// The view's clip curves: the sections of the visible models at the clipping
// page's planes, in seven slots (0 the slice plane, then the low and high
// planes of X, Y and Z: -X, +X, -Y, +Y, -Z, +Z). The scene draws them as lines
// over the models while the clip-curve display is on.
#pragma once

#include <array>

#include "model/ops/clip_curves.h"

constexpr int kClipCurveSlots = 7;

// The slot's record (empty when it holds none); slots outside 0..6 answer a
// spare empty record.
ClipCurves& clip_curve_slot(int slot);
// The suffix of a slot's saved copy: none for the slice plane, "-X" .. "+Z".
const char* clip_curve_slot_suffix(int slot);
// The slot for the low (0) or high (1) plane of an axis.
constexpr int clip_curve_axis_slot(int axis, int high) { return 1 + 2 * axis + (high ? 1 : 0); }
// True when any slot holds curves.
bool clip_curves_present();
void free_all_clip_curves();

// Whether the clip curves are shown; installed by the rendering values
// (none installed: not shown).
void set_clip_curves_shown_source(int (*shown)());
bool clip_curves_shown();

// GL: the slots' lines in model coordinates, when shown.
void draw_clip_curves();
