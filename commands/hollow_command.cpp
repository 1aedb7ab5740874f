#include "commands/hollow_command.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

#include "app/input_lock.h"
#include "app/macros.h"
#include "app/shell_doc.h"
#include "app/undo_history.h"
#include "commands/operation_frame.h"
#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/operation_status.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/mesh_context.h"
#include "mesh/triangles.h"
#include "model/io/file_input.h"
#include "model/entity_kinds.h"
#include "model/io/input_merge.h"
#include "model/io/triangle_collect.h"
#include "model/model_list.h"
#include "model/op_history.h"
#include "model/operation_values.h"
#include "model/ops/hollowing.h"
#include "model/selection.h"

namespace {

constexpr int kIdShell = op_cmd::ID_SHELL;
constexpr int kSelectShell = 40373, kUndoHollow = 40072, kMergeFailed = 40666;
constexpr int kEarlierHollowing = 40678, kHollowedModel = 40679, kNothingToHollow = 40680;
constexpr int kHollowingTitle = 41092;

// The nodes after the current one up to the next group entry: the first
// earlier hollowing and the first triangle model.
struct HollowTargets {
  ModelNode* earlier = nullptr;
  ModelNode* model = nullptr;
};

HollowTargets find_targets() {
  HollowTargets t;
  for (ModelNode* n = current_node ? current_node->next : nullptr; n; n = n->next) {
    if (n->tree_kind == 2 || n->tree_kind == 4) break;
    const int32_t* e = model_node_entity(n);
    if (!e) continue;
    if (entity_get_kind(e) == kKindHollowed) {
      if (!t.earlier) t.earlier = n;
    } else if (is_triangle_object_kind(e) && !t.model) {
      t.model = n;
    }
  }
  return t;
}

// The collected triangles after target, through the document when there is
// one; 1 when they were merged.
int merge_hollowed(int32_t* target, int32_t* records) {
  if (CShellDoc* doc = current_document()) return doc->LoadMyDocument("", 0, target, records, 1);
  int32_t* merged = merge_input_into_model(0, IR_CALLER, target, "", "", "", "", records);
  if (!merged) return 0;
  doc_changes_to_model_tree(merged);
  return 1;
}

void hollow(ModelNode* target_node, const HollowParams& params) {
  int32_t* target = model_node_entity(target_node);
  op_history_begin(current_record(), nullptr, kIdShell);
  BeginBusyCursor();
  MeshContext* ctx = mesh_context_new();
  if (!ctx) return;
  HollowJob job;
  if (icktxt_collect_triangles(current_record(), &job.list, &job.count, nullptr)) {
    file_progress_set_title(frame_text(kHollowingTitle).c_str());
    file_progress_reset();
    file_progress_show();
    progress_stop_flag = 0;
    SetOperationStatus(kOperationBusy, "Sorry, shelling operation is unfinished");
    BeginBusyCursor();
    EnableUserInputAndView(0);
    run_hollowing(job, params);
    trilist_free(&job.list, ctx);
    job.count = 0;
    file_progress_hide();
    EnableUserInputAndView(1);
    if (!progress_stop_flag) {
      BeginBusyCursor();
      if (int32_t* records = hollow_triangles_take()) {
        // The result joins the target's group, which stays where it is.
        int32_t* owner = entity_owner(target);
        const std::ptrdiff_t group_at = owner && owner != model_buffer ? owner - model_buffer : -1;
        if (merge_hollowed(target, records)) {
          doc_set_modified(1);
          int32_t* group = group_at > 0 ? model_buffer + group_at : current_record();
          if (group && group != model_buffer) {
            if (params.directions & 2) set_group_word20(group, 0);
            op_history_mark(group, nullptr);
          }
        } else {
          command_message(kMergeFailed);
        }
      }
    }
    SetOperationStatus(0, nullptr);
  } else {
    trilist_free(&job.list, ctx);
  }
  mesh_context_free(ctx);
}

}  // namespace

bool shell_command_enabled() {
  return update_rule_enabled(UpdateRule::kCommon) && hollow_library_loaded();
}

void DoShell() {
  if (!large_model_question()) return;
  if (!current_node || GetOperationStatus() != 0) return;
  if (selection_count() > 1) {
    command_message(kSelectShell);
    return;
  }
  if (DocumentServices& d = document_services(); d.check_orientation && !d.check_orientation(1, 1, kIdShell))
    return;

  MeshOperationValues& mv = operation_values().mesh;
  MacroParams& p = macro_params();
  p.Reset();
  p.AddFloat(&mv.shell_min_distance, "ShellMinDist", 1.0f, 0.0f, std::numeric_limits<float>::max());
  p.AddFloat(&mv.shell_accuracy, "ShellAccuracy", 0.5f, -1.0f, std::numeric_limits<float>::max());
  p.AddInt(&mv.shell_direction, "ShellDirections", 1, -32767, 32767);
  p.Replay(current_macro_line());
  if (!ShowOperationSettings(6, 1)) return;
  p.RecordLine(kIdShell, current_macro_line());

  BeginBusyCursor();
  doc_reset_error_locator();
  if (!model_is_empty()) undo_history().RecordStep(frame_text(kUndoHollow), undo_model_snapshot);

  const HollowTargets t = find_targets();
  ModelNode* target = nullptr;
  if (t.model && t.earlier) {
    if (MsgBoxYesNo(frame_text(kEarlierHollowing).c_str()) != 1) {
      EndBusyCursor();
      return;
    }
    target = t.model;
  } else if (t.earlier) {
    if (MsgBoxYesNo(frame_text(kHollowedModel).c_str()) != 1) {
      EndBusyCursor();
      return;
    }
    target = t.earlier;
  } else if (!t.model) {
    command_message(kNothingToHollow);
    EndBusyCursor();
    return;
  } else {
    target = t.model;
  }
  const HollowParams params{mv.shell_min_distance, mv.shell_accuracy, mv.shell_direction};
  hollow(target, params);
  EndBusyCursor();
}

void OnShell() { DoShell(); }

void install_hollow_command() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  load_hollow_library();
  std::atexit([] { unload_hollow_library(); });
}
