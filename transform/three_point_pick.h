// Three points picked one by one on the model, as the plane-to-plane
// rotation and the reference plane through three points pick them: an XOR
// marker per point, the lines between the points, and rubber lines from the
// points picked so far to the pointer (one at sub-step 2, two at 3).
#pragma once

#include "transform/preview_draw.h"

struct ThreePointMarks {
  PanePixel marker[3][5] = {};
  int rubber_fresh = 1;  // the next motion only draws
  int rubber_last_x = 0, rubber_last_y = 0;
};

// Where point i (0-2) is kept.
using ThreePointStore = double* (*)(int i);

// A pick at sub-step 1-3: the model point under the pointer becomes point
// step - 1 with its marker and lines. 0 when nothing lies there (nothing
// stored, nothing drawn).
int three_point_pick(ThreePointMarks& m, ThreePointStore point, int step, int x, int y);
// Backspace at sub-step 2-4: erases what the last pick drew.
void three_point_back(ThreePointMarks& m, int step);
// Escape at the sub-step: erases everything drawn.
void three_point_escape(ThreePointMarks& m, int step);
// Pointer motion: the rubber lines follow the pointer.
void three_point_rubber(ThreePointMarks& m, int step, int x, int y);
// After a resume (the view was drawn anew, maybe by another camera): the
// points projected again and their markers and lines drawn.
void three_point_resume(ThreePointMarks& m, ThreePointStore point, int step);
