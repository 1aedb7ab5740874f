// The live view state to and from a view record: the pane layout flags, the
// five pane cameras (single precision in the record), their windows and
// viewports; and a single-pane frame between two records for the named
// views' animation. The clip tail of a record is clip_state.h's.
#pragma once

struct ViewRecord;

// The live panes into the record: the four-view flag, the active pane, per
// pane the camera (reference angle, angle, eye, target, up, light), its
// window (half width, half height, depth radius) and viewport, and each
// pane's view kind (the view direction table). 1, or 0 for no record.
int view_state_save(ViewRecord* record);
// The cameras and windows back from the record; the panes keep their layout
// and viewports, which follow the window. The active pane's camera and
// projection are loaded again; the caller redraws. 1, or 0 for no record.
int view_state_restore(const ViewRecord* record);
// A single-pane frame between a and b, weight t on b: pane 0's camera,
// window and viewport and the clip percentage, plane and levels as
// (1 - t) a + t b; four-view 0, standard word 1, active pane 0; pane 0's
// view-up 0, view direction -1, projection direction -1, type 0; the clip
// flags and the clipping switch from a. Other fields stay. 1, or 0 when a
// or b is null.
int view_state_interpolate(ViewRecord* frame, const ViewRecord* a, const ViewRecord* b, double t);
