// The reference-plane pick modes: the user plane through three points
// picked on the model (state 14) and on a picked triangle (state 18). The
// state machine routes their events and keeps their sub-steps; the steps
// here pick, draw the XOR markers and lines, and set the plane.
#pragma once

#include "transform/three_point_pick.h"

// What mode 14 has drawn: one marker per picked point, and the rubber lines
// from the picked points to the pointer.
using RefPlaneMarks = ThreePointMarks;
const RefPlaneMarks& refplane_marks();
void refplane_modes_reset();

// Mode 14's steps. A pick at sub-step 1-3 takes the model point under the
// pointer (0 when there is none); at 4 it confirms.
int setrefplane_pick(int step, int x, int y);
void setrefplane_back(int step);
void setrefplane_escape(int step);
void setrefplane_rubber(int step, int x, int y);
void setrefplane_resume(int step);

// Mode 18's steps: a pick at sub-step 1 takes the triangle under the pointer
// (0 when there is none), at 4 it confirms.
int setrefptr_pick(int step, int x, int y);
void setrefptr_back(int step);
void setrefptr_escape(int step);

