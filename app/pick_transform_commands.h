// The document's commands of the pick-driven transform modes: point to
// point, plane to plane, triangle to plane and the interactive fix point.
#pragma once

class CShellDoc;

// Whether the command may run now.
bool pick_transform_command_enabled(int command);
// Starts the command's mode; 1 when it started.
int run_pick_transform_command(int command);
void bind_pick_transform_commands(CShellDoc& doc);
