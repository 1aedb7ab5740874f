#include "commands/support_commands.h"

#include <string>

#include "app/command_ids.h"
#include "app/input_lock.h"
#include "app/undo_history.h"
#include "commands/operation_frame.h"
#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "model/io/entity_names.h"
#include "model/model_list.h"
#include "model/ops/support_generate.h"
#include "model/ops/support_ops.h"
#include "view/refresh_views.h"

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

// ---- Mark Support and the reinforcement walls ----

namespace {

constexpr int IDS_NOT_ENOUGH_MEMORY = 40071;
constexpr int IDS_SUPPORT_MARK = 40334;
constexpr int IDS_REINFORCEMENT_GENERATE = 40360;
constexpr int IDS_REINFORCEMENT = 40362;
constexpr int IDS_REINFORCEMENT_ERRORS = 40711;
constexpr int kMsgMarkAs = 2943;
constexpr int kMsgMarkPart = 2944;
constexpr int kMsgMarkSupport = 2945;

}  // namespace

int support_mark_question(int preselected, int on_input) {
  // The marks of input files are taken as the file names give them.
  if (on_input) return preselected;
  int answer = preselected;
  que_prepare_messagef(kMsgMarkAs, 7, nullptr, &answer, kMsgMarkPart, kMsgMarkSupport);
  if (!que_wait_answer(GetLangTextOr(41074, "OK").c_str(), "CANCEL")) return 0;
  return answer;
}

void OnSupportMark() {
  if (!current_node) return;
  if (!SuggestGroupLevel(IDS_SUPPORT_MARK, 1)) return;
  EnableUserInputAndView(0);
  SetOperationError("Sorry, support mark operation unfinished");
  mark_part_or_support(current_record());
  EnableUserInputAndView(1);
}

void OnGenInternalSupport() {
  if (!large_model_question()) return;
  if (!current_node) return;
  if (!SuggestGroupLevel(IDS_REINFORCEMENT_GENERATE, 1)) return;
  int32_t* group = current_record();
  if (group_flag_a_or_special(group)) {
    if (!macro_hides_dialogs()) MsgBoxWarn(frame_text(IDS_SURFACE_SELECT_SHELL).c_str());
    return;
  }
  int counts[2] = {0, 0};
  if (!internal_support_check(group, counts) &&
      !MsgBoxOkCancel(frame_text(IDS_REINFORCEMENT_ERRORS).c_str()))
    return;

  BeginBusyCursor();
  EnableUserInputAndView(0);
  SetOperationError("Sorry, internal support generation unfinished");
  refresh_views();
  const std::ptrdiff_t group_at = group - model_buffer;
  if (!model_is_empty())
    undo_history().RecordStep(frame_text(IDS_REINFORCEMENT_GENERATE), undo_model_snapshot);
  group = model_buffer + group_at;
  const std::string file = entity_get_filename(group);
  const int32_t flag = get_record_word22_bit0(group);

  int failure = 0;
  int32_t* result = internal_support_walls(group, frame_text(IDS_REINFORCEMENT), &failure);
  if (result) {
    if (flag) set_record_word22_bit0(result, 1);
    if (!file.empty()) {
      std::size_t inserted = 0;
      add_filename_record(&result, model_buffer, file, &inserted);
    }
    if (doc().rebuild_model_tree) doc().rebuild_model_tree(1, 0, result, 1, 1);
    if (doc().refresh_node_and_fit) doc().refresh_node_and_fit(current_node, 0);
    doc_set_modified(1);
  } else if (failure == 1) {
    MsgBoxOk(frame_text(IDS_NOT_ENOUGH_MEMORY).c_str());
  }
  EnableUserInputAndView(1);
  EndBusyCursor();
}
