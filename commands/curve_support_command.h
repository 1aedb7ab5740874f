// Tools > Curve Support...: a free-form support surface from a profile curve
// and a shape curve the user draws. The command runs in steps: it prepares
// the profile and opens the curve editor on an offset of it, and returns; the
// editor's end callbacks take the edited curves and start the next step, so
// no message loop runs inside the command.
#pragma once

#include <cstdint>

class wxEvtHandler;

struct CurveSupportFlags {
  int go_on = 0;    // cleared when the user cancels a step
  int running = 0;  // from the command's start to its last step
  int editing = 0;  // while the curve editor has a curve of the command
};
const CurveSupportFlags& curve_support_flags();
void curve_support_reset();

// Idle, one item selected at most, no macro recorded, and the curve editor
// there to take the offset edit.
bool curve_support_enabled();
void OnFfcurveSupport();

// The curve editor's end callbacks (1: take the curve, 0: cancelled); each
// enables input again and answers 1.
int SupportOffsetDone(int apply);
int SupportShapeDone(int apply);

// Where the next step runs after a callback: by default after the editor's
// event is done (queued on the application); null runs it at once.
using CurveSupportQueue = void (*)(void (*step)());
CurveSupportQueue& curve_support_queue();
