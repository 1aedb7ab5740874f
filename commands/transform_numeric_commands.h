// Move, scale, rotate and mirror by numbers, Move > To Origin and the
// dialog-only transform commands: the handlers and update rules bound with
// the document's commands. The work is the document's transform workers
// (app/transform_commands.h); these only reach them.
#pragma once

void OnTransMoveEditpt();
void OnTransScaleNumeric();
void OnTransRotateNumeric();
void OnTransMirrorNumeric();
void OnTransMoveToOrigin();
void OnTransMove();
void OnTransScale();
void OnTransRotate();
void OnTransMirror();
void OnTransMovept();
void OnTransScamminch();

bool trans_move_editpt_enabled();
bool trans_scale_numeric_enabled();
bool trans_rotate_numeric_enabled();
bool trans_mirror_numeric_enabled();
bool trans_move_to_origin_enabled();
bool trans_move_enabled();
bool trans_scale_enabled();
bool trans_rotate_enabled();
bool trans_mirror_enabled();
bool trans_movept_enabled();
bool trans_scamminch_enabled();

// The check marks: Move > Numeric in state 1, Rotate > Numeric in state 9,
// while a transform is under way.
bool trans_move_editpt_checked();
bool trans_rotate_numeric_checked();

// The error locator's reset for the numeric commands' start.
void install_transform_numeric_commands();
