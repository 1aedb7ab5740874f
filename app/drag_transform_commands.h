// The document's interactive drag transform commands: Move Interactive, Move
// in User Plane, Scale Interactive, Rotate Interactive and Mirror
// Interactive. Each writes its drag mode and switches the view to the
// Transform interaction state; the drags themselves are the view's.
#pragma once

class wxEvtHandler;

// Whether the command is one of these and may run now.
bool drag_transform_command_enabled(int command);
// Starts the command's drag mode; 1 when it started, 0 when it refused.
int run_drag_transform_command(int command);
// The drag mode a command starts (0 for another command).
int drag_transform_command_state(int command);
void bind_drag_transform_commands(wxEvtHandler& doc);
