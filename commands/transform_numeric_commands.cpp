#include "commands/transform_numeric_commands.h"

#include "app/shell_doc.h"
#include "commands/operation_frame.h"
#include "transform/transform_state.h"

namespace {

bool checked_in(int state) { return TransformActive() && transform_runtime().state == state; }

}  // namespace

void OnTransMoveEditpt() { CShellDoc::TransMoveEditpt(); }
void OnTransScaleNumeric() { CShellDoc::TransScaleNumeric(); }
void OnTransRotateNumeric() { CShellDoc::TransRotateNumeric(); }
void OnTransMirrorNumeric() { CShellDoc::TransMirrorNumeric(); }

void OnTransUndo() {}

bool trans_move_editpt_checked() { return checked_in(XF_MOVE_NUMERIC); }
bool trans_rotate_numeric_checked() { return checked_in(XF_ROTATE_NUMERIC); }

void install_transform_numeric_commands() {
  numeric_transform_services().reset_error_locator = doc_reset_error_locator;
  numeric_transform_services().large_model_question = large_model_question;
}
