// The document's interactive drag transform commands: Move Interactive, Move
// in User Plane, Scale Interactive, Rotate Interactive, Mirror Interactive
// and the vertical and horizontal moves in the viewing plane. Each writes
// its drag mode and switches the view to the Transform interaction state;
// the drags themselves are the view's.
#pragma once

#include <string>

class wxEvtHandler;

// The scaling question (resource 10294): 1 for OK; *dont_ask the state of
// "Don't ask this anymore".
struct DragTransformHooks {
  int (*scale_warning)(const std::string& question, int* dont_ask) = nullptr;
};
DragTransformHooks& drag_transform_hooks();
// The warning dialog again.
void drag_transform_hooks_reset();

// Whether the command is one of these and may run now.
bool drag_transform_command_enabled(int command);
// The check mark: Move Interactive while its mode is active, the others
// while their state is written.
bool drag_transform_command_checked(int command);
// Starts the command's drag mode; 1 when it started, 0 when it refused.
int run_drag_transform_command(int command);
// The drag mode a command starts (0 for another command).
int drag_transform_command_state(int command);
// Binds the five of the Transform menu.
void bind_drag_transform_commands(wxEvtHandler& doc);
