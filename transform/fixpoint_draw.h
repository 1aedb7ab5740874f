// The fix point and the selection boxes in the 3D view: the scene draws the
// fix-point cross and the green boxes of the selected objects with its own
// lines; the XOR marker over the kept scene shows a new fix point at once.
#pragma once

extern const float fixpoint_marker_colour[3];  // red
extern const float selection_box_colour[3];    // green

// The box's 12 edges as 24 line vertices in the colour.
void draw_box_edges(const float colour[3], const float box[6]);
// With the show-box setting: the common box of the selection, or with the
// common-box setting off each selected node's own box.
void draw_selection_boxes();
// With Show Fix Point on: the move fix point becomes the current fix point
// and is drawn as three axis segments of 0.01 of the active pane's width
// each way.
void draw_fixpoint_marker();

// The XOR marker: compute takes the move fix point as the current one and
// draws crosses at its pane pixels; refresh first erases a shown marker.
void compute_fixpoint_marker();
void refresh_fixpoint_marker();
int fixpoint_marker_shown();
// Forgets the marker (the scene was drawn anew).
void fixpoint_marker_reset();
