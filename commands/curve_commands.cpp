#include "commands/curve_commands.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/command_ids.h"
#include "app/curve_dialog_hooks.h"
#include "app/frame_commands.h"
#include "app/input_lock.h"
#include "app/macros.h"
#include "app/shell_doc.h"
#include "app/undo_history.h"
#include "commands/curve_join_two.h"
#include "commands/operation_frame.h"
#include "core/alloc.h"
#include "core/entity.h"
#include "core/geometry.h"
#include "core/record_types.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "curves/curve_join.h"
#include "curves/record_state_tests.h"
#include "model/entity_kinds.h"
#include "model/entity_location.h"
#include "model/model_list.h"
#include "model/operation_values.h"
#include "model/ops/fit_to_curves.h"
#include "model/selection.h"
#include "select/pick_buffers.h"
#include "view/object_display.h"

namespace {

constexpr int IDS_CURVE_JOIN = 40256;
constexpr int IDS_CURVE_JOIN_ALL = 40257;

void redraw(const char* reason) {
  if (document_services().redraw_all_views) document_services().redraw_all_views(reason);
}

constexpr int IDS_NEW_CURVE_SET = 40252;
constexpr int32_t kKindPolyline = 69, kKindBezier = 72, kKindBspline = 73;

int32_t* join_all_core(int32_t* record) { return prepare_polygon_set(record, model_buffer); }

int32_t* new_curve_set_core(int32_t* record) {
  CurveCores& k = curve_cores();
  int kind = 0;
  if (!k.ask_new_curve_set_kind(&kind, record)) return nullptr;
  constexpr int32_t kSubtypes[3] = {DPROJSET, SECTIONSET, TMPSET};
  return k.make_curve_set(record, kSubtypes[kind]);
}

// The node's box taken anew from its record and the view fitted to it.
void fit_to_node(ModelNode* node) {
  if (!node) return;
  float b[6];
  if (int32_t* rec = model_node_entity(node); rec && get_record_bbox3d(rec, b, 1))
    for (int a = 0; a < 3; ++a) {
      node->box_min[a] = b[a];
      node->box_max[a] = b[a + 3];
    }
  view_fit_to_objects();
}

void run_tail(const CurveCommand& c) {
  const char* reason = c.done_reason ? c.done_reason : c.redraw_reason;
  switch (c.tail) {
    case CurveTail::kFitRedraw:
      if (c.fit && document_services().refresh_node_and_fit)
        document_services().refresh_node_and_fit(current_node, 0);
      BeginBusyCursor();
      redraw(reason);
      break;
    case CurveTail::kR:
      redraw(reason);
      break;
    case CurveTail::kRPlus:
      BeginBusyCursor();
      redraw(reason);
      break;
    case CurveTail::kF:
      if (document_services().refresh_node_and_fit)
        document_services().refresh_node_and_fit(current_node, 0);
      break;
    case CurveTail::kB:
      redraw(reason);
      fit_to_node(model_list_head);
      break;
    case CurveTail::kB2:
      fit_to_node(model_list_head);
      redraw(reason);
      break;
    case CurveTail::kC:
      fit_to_node(current_node);
      redraw(reason);
      break;
  }
}

}  // namespace

void run_curve_command(const CurveCommand& c) {
  if (!current_node || GetOperationStatus() != 0) return;
  if (c.large_model && !large_model_question()) return;
  if (c.macro_id) {
    // The command itself is recorded and replayed; it has no keys.
    MacroParams& p = macro_params();
    p.Reset();
    p.Replay(current_macro_line());
    p.RecordLine(c.macro_id, current_macro_line());
  }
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
  if (c.locator) doc_reset_error_locator();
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
  const auto after_text = [&c] {
    if (c.after_text) SetStatusText(GetLangTextOr(c.after_text, c.after_default).c_str());
  };
  if (!result) {
    if (c.after_always) after_text();
    return;
  }
  DocumentServices& doc = document_services();
  if (doc.rebuild_model_tree) doc.rebuild_model_tree(1, 0, result, 1, 1);
  if (c.after_rebuild) c.after_rebuild(result);
  run_tail(c);
  after_text();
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
  CurveCommand c{IDS_CURVE_JOIN, "Join two", "Sorry, join operation unfinished", join_two_curves,
                 "OnJoinTwo"};
  c.tail = CurveTail::kRPlus;
  run_curve_command(c);
}

void OnJoinPolygons() {
  CurveCommand c{IDS_CURVE_JOIN_ALL, "Join all", "Sorry, joining operation unfinished",
                 join_all_core, "OnJoinPolygons", nullptr, true};
  c.macro_id = ID_CURVE_JOINALL;
  c.tail = CurveTail::kRPlus;
  run_curve_command(c);
}

void OnCreateCurveSet() {
  CurveCommand c{IDS_NEW_CURVE_SET, "New curve set",
                 "Sorry, create curve set operation unfinished", new_curve_set_core,
                 "OnCreateCurveSet"};
  c.locator = false;
  c.tail = CurveTail::kR;
  run_curve_command(c);
}

void OnFitToCurves() {
  if (!current_node || GetOperationStatus() != 0 || !large_model_question()) return;
  // The mode and tolerance the fit-surface page edits, recorded and replayed.
  FitToCurvesSettings& fit = fit_to_curves_settings();
  MacroParams& p = macro_params();
  p.Reset();
  p.AddInt(&fit.surface_mode, "SolidFitSurfaceMode", 0, 0, 5);
  p.AddFloat(&operation_values().mesh.fit_tolerance, "SolidFitSurfaceTol", 0.01f, 0.0f, 3.4028235e38f);
  p.Replay(current_macro_line());
  if (!ShowOperationSettings(5, 5)) return;
  p.RecordLine(ID_FIT_TO_CURVES, current_macro_line());
  fit.tolerance = std::max(operation_values().mesh.fit_tolerance, 0.002f);
  CurveCommand c{0, "Fit to curves", "Sorry, fit operation unfinished", fit_surface_to_selection, "OnFitToCurves"};
  c.disable_view = true;
  std::vector<EntityLocation> saved;
  const bool had = save_selection_locations(&saved) != 0;
  run_curve_command(c);
  if (had) restore_selection_locations(saved);
}

bool fit_to_curves_enabled() {
  const int32_t* rec = current_record();
  return update_rule_enabled(UpdateRule::kCommon) && rec && !entity_is_texture_box(rec) &&
         !entity_is_inter_curve(rec) && (is_subobject_record(rec) || is_curve_object(rec));
}

bool join_two_enabled() { return plain_current_single(true); }

bool join_all_enabled() { return plain_current_single(false); }

int ask_new_curve_set_kind(int* kind, int32_t* record) {
  CurveDialogHooks& h = curve_dialog_hooks();
  if (!h.curve_set) return 0;
  const bool profile = in_curve_set(record), section = in_section_set(record);
  int type = !profile ? 0 : !section ? 1 : 2;
  if (!h.curve_set(&type, profile, section) || type < 0 || type > 2) return 0;
  *kind = type;
  return 1;
}


bool curve_command_core_present(int command) {
  return command != ID_CURVE_OFFSEDIT || offset_edit_start() != nullptr;
}

bool current_is_single_curve() {
  const int32_t k = entity_get_kind(model_node_entity(current_node));
  return k == kKindPolyline || k == kKindBezier || k == kKindBspline;
}

bool current_is_spline_curve() {
  const int32_t k = entity_get_kind(model_node_entity(current_node));
  return k == kKindBezier || k == kKindBspline;
}
