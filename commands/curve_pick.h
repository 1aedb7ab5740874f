// Pointing at curves in the 3D view: the curve of a set nearest to a pixel,
// the control point of a curve nearest to a click, and the collection of
// clicked curves into a new set; the Pick Curves command.
#pragma once

#include <cstdint>

// The child curve of set nearest to the pixel (x, y) of the active pane,
// skipping excluded; null when none.
int32_t* pick_curve_near(int x, int y, int32_t* set, const int32_t* excluded);
// The 1-based index of the control point of curve nearest to a click; 0 when
// none or when the pick was cancelled. prompt: a catalogue number shown first.
int pick_curve_point(const int32_t* curve, int prompt);
// Collects clicked curves (right button ends) into a new INTERSET3 set placed
// by start; answers it, or null (nothing to pick, a click on nothing, or a
// cancel before any curve was taken).
int32_t* pick_curves(int32_t* start);

// The Pick Curves command: one undo step, the collection on the current
// node, the model tree and views refreshed; user input is off, the view's
// stays on for the clicks.
void OnPickCurves();
// Its update rule, the one of Join Two: a current node that is neither a
// texture box nor an intersection curve, alone selected, no operation
// running, no macro being recorded.
bool pick_curves_enabled();
