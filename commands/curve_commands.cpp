#include "commands/curve_commands.h"

#include <algorithm>
#include <cstdint>

#include "app/command_ids.h"
#include "app/frame_commands.h"
#include "app/input_lock.h"
#include "app/macros.h"
#include "app/undo_history.h"
#include "commands/curve_join_two.h"
#include "commands/operation_frame.h"
#include "core/alloc.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "curves/curve_join.h"
#include "model/entity_kinds.h"
#include "model/model_list.h"
#include "model/operation_values.h"
#include "model/ops/fit_to_curves.h"
#include "model/selection.h"
#include "select/pick_buffers.h"

namespace {

constexpr int IDS_CURVE_JOIN = 40256;
constexpr int IDS_CURVE_JOIN_ALL = 40257;

void redraw(const char* reason) {
  if (document_services().redraw_all_views) document_services().redraw_all_views(reason);
}

int32_t* join_all_core(int32_t* record) { return prepare_polygon_set(record, model_buffer); }

}  // namespace

void run_curve_command(const CurveCommand& c) {
  if (!current_node || GetOperationStatus() != 0) return;
  BeginBusyCursor();
  // Input back on, the status text cleared and the busy cursor ended however
  // the command ends.
  struct Unlock {
    bool view;
    bool status = false;
    ~Unlock() {
      if (status) SetStatusText("");
      if (view)
        EnableUserInputAndView(1);
      else
        EnableUserInput(1);
      EndBusyCursor();
    }
  };
  if (c.disable_view)
    EnableUserInputAndView(0);
  else
    EnableUserInput(0);
  Unlock unlock{c.disable_view};
  SetOperationError(c.unfinished);
  doc_reset_error_locator();
  redraw(c.redraw_reason);
  if (model_is_empty()) return;
  undo_history().RecordStep(GetLangTextOr(c.undo_text, c.undo_default), undo_model_snapshot);
  BeginBusyCursor();
  if (c.status_text) {
    SetStatusText(c.status_text);
    unlock.status = true;
  }
  int32_t* result = c.core(model_node_entity(current_node));
  if (unlock.status) {
    SetStatusText("");
    unlock.status = false;
  }
  if (!result) return;
  DocumentServices& doc = document_services();
  if (doc.rebuild_model_tree) doc.rebuild_model_tree(1, 0, result, 1, 1);
  if (c.fit && doc.refresh_node_and_fit) doc.refresh_node_and_fit(current_node, 0);
  BeginBusyCursor();
  redraw(c.done_reason ? c.done_reason : c.redraw_reason);
  doc_set_modified(1);
  set_pick_buffer_dirty(1);
}

bool plain_current_single(bool not_recording) {
  const UpdateRule rule =
      not_recording ? UpdateRule::kCommonSingleNotRecording : UpdateRule::kCommonSingle;
  if (!update_rule_enabled(rule)) return false;
  const int32_t* rec = model_node_entity(current_node);
  return rec && !entity_is_texture_box(rec) && !entity_is_inter_curve(rec);
}

bool selection_plain() {
  const auto plain = [](const int32_t* rec) {
    return !rec || (!entity_is_texture_box(rec) && !entity_is_inter_curve(rec));
  };
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n))
    if (!plain(model_node_entity(n))) return false;
  return plain(current_record());
}

void OnJoinTwo() {
  run_curve_command({IDS_CURVE_JOIN, "Join two", "Sorry, join operation unfinished",
                     join_two_curves, "OnJoinTwo"});
}

void OnJoinPolygons() {
  if (!current_node || GetOperationStatus() != 0) return;
  // The command itself is recorded and replayed; it has no keys.
  MacroParams& p = macro_params();
  p.Reset();
  p.Replay(current_macro_line());
  p.RecordLine(ID_CURVE_JOINALL, current_macro_line());
  run_curve_command({IDS_CURVE_JOIN_ALL, "Join all", "Sorry, joining operation unfinished",
                     join_all_core, "OnJoinPolygons", nullptr, true});
}

void OnCreateCurveSet() { command_not_available("New Curve Set"); }

void OnFitToCurves() {
  fit_to_curves_settings().tolerance = std::max(operation_values().mesh.fit_tolerance, 0.002f);
  run_curve_command({0, "Fit to curves", "Sorry, fit operation unfinished",
                     fit_surface_to_selection, "OnFitToCurves"});
}

bool join_two_enabled() { return plain_current_single(true); }

bool join_all_enabled() { return plain_current_single(false); }

bool curve_command_core_present(int command) { return command != ID_CURVE_CURVESET; }
