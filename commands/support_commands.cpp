#include "commands/support_commands.h"

#include <string>

#include "app/command_ids.h"
#include "app/input_lock.h"
#include "app/rv_tree_ctrl.h"
#include "app/undo_history.h"
#include "commands/mesh_modify.h"
#include "commands/operation_frame.h"
#include "commands/pick_loop.h"
#include "commands/tooling_commands.h"
#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "model/io/entity_names.h"
#include "model/model_list.h"
#include "model/ops/support_generate.h"
#include "model/operation_values.h"
#include "model/ops/op_support.h"
#include "model/ops/support_ops.h"
#include "model/selection.h"
#include "transform/drag_modes.h"
#include "transform/fixpoint.h"
#include "transform/transform_state.h"
#include "view/interaction_state.h"
#include "view/picking.h"
#include "view/shell_view.h"
#include "view/refresh_views.h"

namespace {

constexpr int IDS_UNDO_SUPPORTS_GENERATE = 40291;
constexpr int IDS_OP_SUPPORTS_GENERATE = 40293;
constexpr int IDS_SURFACE_SELECT_SHELL = 40332;
constexpr int kSupportSheet = 3;
constexpr int kVolumeSupportPage = 6;
// "Bottom (-Z)": view kind 2 with the Z button.
constexpr int kBottomViewKind = 2;
constexpr int kBottomViewButton = 3;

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
  if (result) show_tool_result(result, file, 0);
  EnableUserInputAndView(1);
  EndBusyCursor();
}

// ---- Volume Support ----

namespace {

constexpr int IDS_UNDO_VOLUME_SUPPORT = 40294;
constexpr int IDS_OP_VOLUME_SUPPORTS = 40336;
constexpr const char* kVolumeUnfinished = "Sorry, volume support operation unfinished";

// The file name of the shell being supported, for the built support.
std::string g_volume_file;

// The tree rebuilt with the record selected and current; clear 0 keeps the
// tree's other items as they are.
void show_selected(int32_t* rec, int clear) {
  if (doc().rebuild_model_tree)
    doc().rebuild_model_tree(clear, 0, rec, 1, 1);
  else
    selection_rebuild_top_level(rec);
  if (ModelNode* n = model_node_find(rec)) {
    selection_set(n);
    current_node = n;
  }
}

void hide_selected() {
  if (CRVTreeCtrl* tree = model_tree_ctrl()) tree->DoPopupHide();
}

// The settings as the support core takes them.
void copy_volume_support_values() {
  const PrintPrepValues& pp = operation_values().print;
  VolumeSupportValues& v = volume_support_values();
  v.type = pp.support_type;
  v.base = pp.support_base;
  v.size = pp.support_size;
  v.bottom = pp.support_base_bottom;
  v.top = pp.support_base_top;
  v.margin = pp.support_base_offset;
  v.offset = pp.support_offset;
  v.zcomp = pp.support_z_compensation;
}

}  // namespace

void OnVolumeSupport() {
  if (!large_model_question()) return;
  if (!current_node) return;
  if (!SuggestGroupLevel(IDS_UNDO_VOLUME_SUPPORT, 1)) return;
  if (group_flag_a_or_special(current_record())) {
    if (!macro_hides_dialogs()) MsgBoxWarn(frame_text(IDS_SURFACE_SELECT_SHELL).c_str());
    return;
  }
  if (doc().check_orientation && !doc().check_orientation(1, 1, ID_VOLUME_SUPPORT)) return;
  const std::ptrdiff_t shell_at = current_record() - model_buffer;

  BeginBusyCursor();
  doc_reset_error_locator();
  if (!model_is_empty())
    undo_history().RecordStep(frame_text(IDS_UNDO_VOLUME_SUPPORT), undo_model_snapshot);
  EndBusyCursor();
  if (!support_group_after(model_buffer + shell_at)) CheckDraftAngle(0);
  if (CShellView* view = get_active_view()) view->ChangeViewDir(kBottomViewKind, kBottomViewButton);
  if (!ShowOperationSettings(kSupportSheet, kVolumeSupportPage)) return;

  EnableUserInput(0);
  SetOperationError(kVolumeUnfinished);
  copy_volume_support_values();
  int32_t* shell = model_buffer + shell_at;
  if (int32_t* group = support_group_after(shell)) {
    const std::ptrdiff_t group_at = group - model_buffer;
    show_selected(group, 1);
    if (int32_t* box = find_base_block(model_buffer + group_at)) {
      show_selected(box, 0);
      hide_selected();
    }
  } else {
    g_volume_file = entity_get_filename(shell);
    group = new_support_group(shell, frame_text(IDS_OP_VOLUME_SUPPORTS));
    if (!group) {
      EnableUserInput(1);
      return;
    }
    show_selected(group, 1);
    if (operation_values().print.support_base) {
      placement_flags().volume_support = 1;
      volume_support_base_block();
      placement_flags().volume_support = 0;
      hide_selected();
    }
  }

  EnableUserInput(0);
  SetOperationError(kVolumeUnfinished);
  double p[3] = {};
  if (!pick_model_point(&p[0], &p[1], &p[2], 0, nullptr, nullptr, nullptr)) {
    EnableUserInput(1);
    return;
  }
  placement_flags().volume_support = 1;
  const PrintPrepValues& pp = operation_values().print;
  volume_support_primitive(pp.support_type, pp.support_size, pp.support_base_top, pp.support_offset, p[0],
                           p[1], p[2]);
  set_object_fixpoint(p[0], p[1], p[2], 0);
  if (pp.support_scale) {
    set_sizing_volume_support(true);
    start_interactive_scale();
    return;
  }
  FinishVolumeSupport();
}

void FinishVolumeSupport() {
  placement_flags().volume_support = 0;
  set_sizing_volume_support(false);
  if (view_state_stack().GetState() == STATE_TRANSFORM) pop_view_state();
  EnableUserInput(1);
  int32_t* support = current_node ? current_record() : nullptr;
  if (!support || support == model_buffer) return;
  const std::ptrdiff_t support_at = support - model_buffer;
  int32_t* part = nullptr;
  int32_t* next = nullptr;
  volume_support_trim(support, &part, &next);
  if (!next) return;
  EnableUserInput(0);
  SetOperationError(kVolumeUnfinished);
  int32_t* result = model_buffer + support_at;
  // The shell's file name goes with the support group holding the result.
  int32_t* group = result;
  for (int32_t* up = find_parent_record(group, model_buffer); up && up != model_buffer;
       up = find_parent_record(group, model_buffer))
    group = up;
  if (group && !g_volume_file.empty() && entity_get_filename(group).empty()) {
    const std::ptrdiff_t at = result - model_buffer;
    const std::ptrdiff_t group_at = group - model_buffer;
    std::size_t inserted = 0;
    if (add_filename_record(&group, model_buffer, g_volume_file, &inserted) &&
        at > group_at)
      result = model_buffer + at + static_cast<std::ptrdiff_t>(inserted);
    g_volume_file.clear();
  }
  show_selected(result, 1);
  if (CRVTreeCtrl* tree = model_tree_ctrl()) tree->FitIt(nullptr);
  if (CShellView* view = get_active_view()) view->ViewChanged();
  doc_set_modified(1);
  EnableUserInput(1);
}

bool volume_support_enabled() {
  return update_rule_enabled(UpdateRule::kCommonSingleNotRecording) && pick_hooks().run_locate_pick;
}

void install_volume_support() {
  DragModeServices& d = drag_mode_services();
  if (!d.volume_support_continue) d.volume_support_continue = FinishVolumeSupport;
  // The point pick without normal: one click through the pick loop, the
  // nearest hit on the shown triangle models there.
  PickHooks& p = pick_hooks();
  if (!p.run_locate_pick)
    p.run_locate_pick = [](int* x, int* y) { return pick_loop_with_cursor(x, y, 0, nullptr) != PICK_CANCELLED ? 1 : 0; };
  if (!p.pick_nearest_surface_point)
    p.pick_nearest_surface_point = [](int x, int y, double point[3]) {
      const SurfaceHit hit = ::pick_nearest_surface_point(x, y);
      if (!hit.kind) return 0;
      for (int k = 0; k < 3; ++k) point[k] = hit.point[k];
      return 1;
    };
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
