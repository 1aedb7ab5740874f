// Selecting models by a polygon drawn in a view: each model's 3D box, taken
// into window pixels by the pane's transform, is compared with the polygon.
#pragma once

// Flags (app/mesh_tool_dialog_hooks.h names them): 0x01 the box touches the
// polygon, 0x02 lies completely inside, 0x04 completely outside; 0x08 all
// models take part (else only the visible ones); 0x20 the test inverted;
// 0x40 the old selection kept; 0x80 the found models leave the selection.
// 0x100 and 0x200 (window points, two coordinates each) are what xy always
// is here.
//
// xy holds `count` window points (x from the left, y from the top), the
// polygon closed from the last to the first. to_window is the pane's 3 x 4
// world-to-window transform with y from the bottom, height the window's
// height. The group-level models found change the selection (nothing
// changes when none is found); the number found.
int select_in_window_polygon(const int* xy, int count, int flags, const double to_window[12], int height);

// The relation of a window box (x0 <= x1, y0 <= y1) to the polygon: 0x01
// touching (any common point), 0x02 completely inside, 0x04 completely
// outside; touching comes with inside.
int window_box_relation(const int* xy, int count, double x0, double y0, double x1, double y1);
