// The view's interactive deformation: a state over the current one in which
// a left drag twists, tapers, bends or stretches a record and shows it live.
//
// The press takes the mouse capture; moves are coalesced to one redraw a
// frame, each deforming the record from its saved words (the parts of it its
// command moves: a group's surfaces, not its curves); the release ends
// the state with 1 and the values of the drag, a key or a lost capture ends
// it with 0. Either way the record's words are restored before `done` runs,
// so that the command can run its core on the unchanged record with the
// final values. When the model changed under the drag (the record's words
// are no longer where they were) the state ends with 0 and writes nothing.
//
// A vertical drag of dy pixels (upwards positive) in a pane h pixels high
// gives 720·dy/h degrees (twist in radians, bend in degrees), taper factors
// 1 + 4·dy/h and a stretch distance of dy/h times the box's extent along the
// axis, at the plane through the picked position. A bend goes round the one
// of the two other axes nearer the viewing direction (the record curls in
// the screen's plane), the given second axis when both are as near.
#pragma once

#include <functional>

#include "core/drawing_services.h"

class CShellView;

using DeformDone = std::function<void(int ended, const InteractiveDeform& values)>;

// The values of a drag of dy pixels in a pane h pixels high, by d.mode.
void interactive_deform_values(InteractiveDeform& d, int dy, int h);

// Starts the state for d (record, mode 10-13, axis, box; a bend's
// second_axis, a stretch's position). false, with done not called, without an active view, a
// model record or a known mode.
bool begin_interactive_deform(const InteractiveDeform& d, DeformDone done);
bool interactive_deform_running();

// The view's input while the state runs.
void interactive_deform_mouse(CShellView& view, int message, int x, int y);
void interactive_deform_cancel();
// Shows the last move waiting; what a frame runs.
void interactive_deform_frame();

// The drawing service: the answer armed for the next call, taken once (1
// with its values); else 0.
void arm_interactive_deform_answer(const InteractiveDeform& values);
void disarm_interactive_deform_answer();
int view_run_interactive_deform(InteractiveDeform& d);
