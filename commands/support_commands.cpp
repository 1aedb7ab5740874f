#include "commands/support_commands.h"

#include <string>

#include "app/command_ids.h"
#include "app/input_lock.h"
#include "app/undo_history.h"
#include "commands/operation_frame.h"
#include "core/alloc.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "model/io/entity_names.h"
#include "model/model_list.h"
#include "model/ops/support_generate.h"
#include "model/ops/support_ops.h"

namespace {

constexpr int IDS_UNDO_SUPPORTS_GENERATE = 40291;
constexpr int IDS_OP_SUPPORTS_GENERATE = 40293;
constexpr int IDS_SURFACE_SELECT_SHELL = 40332;
constexpr int kSupportSheet = 3;

DocumentServices& doc() { return document_services(); }

}  // namespace

void OnSupportsGenerate() {
  if (!large_model_question()) return;
  if (!current_node) return;
  if (!SuggestGroupLevel(IDS_UNDO_SUPPORTS_GENERATE, 1)) return;
  // Supports are made for parts, not for supports.
  if (group_flag_a_or_special(current_record())) {
    if (!macro_hides_dialogs()) MsgBoxWarn(frame_text(IDS_SURFACE_SELECT_SHELL).c_str());
    return;
  }
  if (doc().check_orientation && !doc().check_orientation(1, 1, ID_SUPPORTS_GENERATE)) return;
  if (!ShowOperationSettings(kSupportSheet, 0)) return;

  BeginBusyCursor();
  EnableUserInputAndView(0);
  SetOperationError("Sorry, support generation unfinished");
  doc_reset_error_locator();
  if (!model_is_empty())
    undo_history().RecordStep(frame_text(IDS_UNDO_SUPPORTS_GENERATE), undo_model_snapshot);
  BeginBusyCursor();
  const std::string file = entity_get_filename(current_record());

  int32_t* result =
      support_generate(current_record(), frame_text(IDS_OP_SUPPORTS_GENERATE).c_str());
  if (result) {
    if (!file.empty()) {
      std::size_t inserted = 0;
      add_filename_record(&result, model_buffer, file, &inserted);
    }
    if (doc().rebuild_model_tree) doc().rebuild_model_tree(1, 0, result, 1, 1);
    BeginBusyCursor();
    if (doc().refresh_node_and_fit) doc().refresh_node_and_fit(current_node, 0);
    doc_set_modified(1);
  }
  EnableUserInputAndView(1);
  EndBusyCursor();
}
