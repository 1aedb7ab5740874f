#include "commands/transform_numeric_commands.h"

#include "app/command_ids.h"
#include "app/shell_doc.h"
#include "app/transform_commands.h"
#include "commands/operation_frame.h"
#include "transform/transform_state.h"

namespace {

bool checked_in(int state) { return TransformActive() && transform_runtime().state == state; }

}  // namespace

void OnTransMoveEditpt() { CShellDoc::TransMoveEditpt(); }
void OnTransScaleNumeric() { CShellDoc::TransScaleNumeric(); }
void OnTransRotateNumeric() { CShellDoc::TransRotateNumeric(); }
void OnTransMirrorNumeric() { CShellDoc::TransMirrorNumeric(); }
void OnTransMoveToOrigin() { run_transform_command(ID_TRANS_MOVE_TO_ORIGIN); }
void OnTransMove() { run_transform_command(ID_TRANS_MOVE); }
void OnTransScale() { run_transform_command(ID_TRANS_SCALE); }
void OnTransRotate() { run_transform_command(ID_TRANS_ROTATE); }
void OnTransMirror() { run_transform_command(ID_TRANS_MIRROR); }
void OnTransMovept() { run_transform_command(ID_TRANS_MOVEPT); }
void OnTransScamminch() { run_transform_command(ID_TRANS_SCAMMINCH); }

bool trans_move_editpt_enabled() { return transform_command_enabled(ID_TRANS_MOVE_EDITPT); }
bool trans_scale_numeric_enabled() { return transform_command_enabled(ID_TRANS_SCALE_NUMERIC); }
bool trans_rotate_numeric_enabled() { return transform_command_enabled(ID_TRANS_ROTATE_NUMERIC); }
bool trans_mirror_numeric_enabled() { return transform_command_enabled(ID_TRANS_MIRROR_NUMERIC); }
bool trans_move_to_origin_enabled() { return transform_command_enabled(ID_TRANS_MOVE_TO_ORIGIN); }
bool trans_move_enabled() { return transform_command_enabled(ID_TRANS_MOVE); }
bool trans_scale_enabled() { return transform_command_enabled(ID_TRANS_SCALE); }
bool trans_rotate_enabled() { return transform_command_enabled(ID_TRANS_ROTATE); }
bool trans_mirror_enabled() { return transform_command_enabled(ID_TRANS_MIRROR); }
bool trans_movept_enabled() { return transform_command_enabled(ID_TRANS_MOVEPT); }
bool trans_scamminch_enabled() { return transform_command_enabled(ID_TRANS_SCAMMINCH); }

bool trans_move_editpt_checked() { return checked_in(XF_MOVE_NUMERIC); }
bool trans_rotate_numeric_checked() { return checked_in(XF_ROTATE_NUMERIC); }

void install_transform_numeric_commands() {
  numeric_transform_services().reset_error_locator = doc_reset_error_locator;
}
