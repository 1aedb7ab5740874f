// Move, scale, rotate and mirror by numbers, Move > To Origin and the
// dialog-only transform commands: the handlers and update rules bound with
// the document's commands. The work is the document's transform workers
// (app/transform_commands.h); these only reach them.
#pragma once

#include "app/transform_commands.h"

void OnTransMoveEditpt();
void OnTransScaleNumeric();
void OnTransRotateNumeric();
void OnTransMirrorNumeric();

// Move > To Origin and the dialog-only commands run as the transform
// commands do; every one's update rule is theirs.
template <int Id>
void run_transform() {
  run_transform_command(Id);
}
template <int Id>
bool transform_enabled() {
  return transform_command_enabled(Id);
}
template <int Id>
bool transform_checked() {
  return transform_command_checked(Id);
}
// Undo last transformation: stays enabled and does nothing.
void OnTransUndo();

// The check marks: Move > Numeric in state 1, Rotate > Numeric in state 9,
// while a transform is under way.
bool trans_move_editpt_checked();
bool trans_rotate_numeric_checked();

// The error locator's reset for the numeric commands' start.
void install_transform_numeric_commands();
