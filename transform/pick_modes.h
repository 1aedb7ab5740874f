// The pick-driven transform modes: the point-to-point move (state 3), the
// plane-to-plane rotation (11), the triangle-to-plane rotation (19), the fix
// point picked on the model (20) and the interactive fix point on the
// selection box's handles (21). The state machine (transform_state.h) routes
// their events and keeps their sub-steps; the steps here pick, draw the XOR
// markers and lines, and apply. A pick that finds nothing under the pointer
// changes nothing and keeps the sub-step.
#pragma once

#include "transform/three_point_pick.h"

// What the modes picked; the points stay after a mode ends.
struct PickModePoints {
  double pttopt_from[3] = {0, 0, 0};
  double pttopt_to[3] = {0, 0, 0};
  double rotate_plane_points[3][3] = {};
  double selected_fixpoint[3] = {0, 0, 0};
};
const PickModePoints& pick_mode_points();

// What the point-to-point move and the plane-to-plane rotation have drawn.
struct PickModeMarks {
  PanePixel from[5] = {};
  PanePixel to[5] = {};
  ThreePointMarks rotate;
};
const PickModeMarks& pick_mode_marks();
void pick_modes_reset();

// Mode 3: picks at sub-steps 1 and 2 take the start and end points (0 when
// nothing is there), at 4 the selection moves by end - start (undo and
// repeat recorded).
int movepttopt_pick(int step, int x, int y);
void movepttopt_back(int step);
void movepttopt_escape(int step);
void movepttopt_resume(int step);

// Mode 11: three points picked (0 when nothing is there); at 4 the selection
// turns so that their plane lies parallel to the work plane.
int rotateontr_pick(int step, int x, int y);
void rotateontr_back(int step);
void rotateontr_escape(int step);
void rotateontr_rubber(int step, int x, int y);
void rotateontr_resume(int step);
// The dialog bar's Cancel: as Esc.
void rotateontr_cancel_command();

// Mode 19: a pick at sub-step 1 takes the triangle under the pointer (0 when
// there is none); at 4 the selection turns as in mode 11.
int rotonfa_pick(int step, int x, int y);
void rotonfa_back(int step);
void rotonfa_escape(int step);
// The dialog bar's Cancel: as Esc.
void rotonfa_end_command();

// Mode 20: the model point under the pointer becomes the displayed fix point
// (fix-point mode 4); 0 when nothing is there.
int selectfixp_pick(int step, int x, int y);

// Mode 21: the selection box's 27 handles drawn (begin and resume); a pick
// sets the multiselect fix point (several items selected) or the object's
// to the handle nearest to the pointer, with its status-line report; 0 when
// no handle is shown.
void fixpinter_show_handles();
int fixpinter_pick(int step, int x, int y);
void fixpinter_escape();

// Puts every pick mode (these and the reference-plane modes) into the state
// machine's mode hooks.
void install_pick_modes();
