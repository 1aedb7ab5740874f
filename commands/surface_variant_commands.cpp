#include "commands/surface_variant_commands.h"

#include "app/command_ids.h"
#include "app/input_lock.h"
#include "app/macros.h"
#include "app/shell_doc.h"
#include "app/small_dialog_hooks.h"
#include "app/undo_history.h"
#include "commands/curve_commands.h"
#include "commands/operation_frame.h"
#include "commands/surface_deform_commands.h"
#include "commands/surface_reshape_commands.h"
#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/operation_status.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "curves/record_state_tests.h"
#include "model/entity_kinds.h"
#include "model/io/entity_names.h"
#include "model/model_list.h"
#include "model/ops/array_copies.h"
#include "model/ops/repair_status.h"
#include "model/selection.h"
#include "surfaces/triangular_surfaces.h"
#include "transform/model_utils.h"
#include "view/redraw.h"
#include "view/refresh_views.h"

namespace {

constexpr int IDS_SHOW_TRIANGULAR = 40461;
constexpr int IDS_SHOW_TRIANGULAR_READY = 40715;
constexpr int IDS_SCALE_VOLUME = 41134;
constexpr int IDS_CREATE_ARRAY = 41135;

bool plain_record(const int32_t* rec) { return rec && !entity_is_texture_box(rec) && !entity_is_inter_curve(rec); }

// A single curve: a record at list depth 3.
bool is_curve(const int32_t* rec) { return rec && get_record_listdepth(rec) == LEVEL_SUBOBJECT; }

// A set of curves: a CURVESET-class record or a plain LINESET; the shells of
// the LINESET class (POLYHD, ICSURF) and its other records are none.
bool is_curve_set(const int32_t* rec) {
  return rec && (get_record_maintype(rec) == CURVESET || rec_subtype(rec) == LINESET);
}

void record_step(int text_id, const char* english) {
  if (!model_is_empty()) undo_history().RecordStep(GetLangTextOr(text_id, english), undo_model_snapshot);
}

void rebuild_tree(int clear, int fit, int32_t* result, int how, int select) {
  if (DocumentServices& d = document_services(); d.rebuild_model_tree) d.rebuild_model_tree(clear, fit, result, how, select);
}

void refresh_current_hiding_others() {
  if (DocumentServices& d = document_services(); d.refresh_node_and_fit) d.refresh_node_and_fit(current_node, 1);
}

ClipboardRecord* document_clipboard() {
  CShellDoc* doc = current_document();
  return doc ? &doc->m_clipboard : nullptr;
}

// The kinds of triangular surfaces the separation takes, kept between runs.
int g_trimmed = 1;
int g_untrimmed = 0;

}  // namespace

// ---- the surface edition's variants ----

bool cvl_rule_a() { return plain_current_single(true); }

bool cvl_rule_b() {
  return update_rule_enabled(UpdateRule::kCommonSingleNotRecording) && in_curve_set(current_record());
}

bool surface_skin_cvl_enabled() {
  const int32_t* rec = current_record();
  return cvl_rule_a() && (is_curve(rec) || is_curve_set(rec));
}

void OnSurfaceExtrudeCvl() {
  const int32_t* rec = current_record();
  if (!plain_record(rec) || (!is_curve(rec) && !is_curve_set(rec))) {
    command_message(kSelect3dCurve);
    return;
  }
  OnSurfaceExtrude();
}

void OnSurfaceRotateCvl() {
  const int32_t* rec = current_record();
  if (!plain_record(rec) || !is_curve(rec)) {
    command_message(kSelect3dCurve);
    return;
  }
  OnSurfaceRotate();
}

void OnSurfaceSkinCvl() {
  if (surface_skin_cvl_enabled()) OnSurfaceSkin();
}

void OnSurfaceRefineCvl() {
  if (cvl_rule_a()) OnSurfaceRefine();
}

void OnSurfacePipeCvl() {
  if (cvl_rule_b()) OnSurfaceBuild();
}

// ---- Macro Selection ----

void OnMacroSelChange() {
  if (model_is_empty()) return;
  MacroParams& p = macro_params();
  p.Reset();
  int32_t* selected = current_record();
  p.AddNodeRef(model_buffer, &selected, "SelectNewObject");
  p.Replay(current_macro_line());
  if (selected) rebuild_tree(0, 0, selected, 1, 1);
}

// ---- Show Triangular ----

bool surface_triangular_enabled() {
  return small_dialog_hooks().separate_triangular != nullptr &&
         update_rule_enabled(UpdateRule::kCommonSingleNotRecording);
}

void OnSurfaceTriangular() {
  if (!surface_triangular_enabled() || !current_node) return;
  if (!large_model_question()) return;
  int trimmed = g_trimmed, untrimmed = g_untrimmed;
  if (!small_dialog_hooks().separate_triangular(&trimmed, &untrimmed)) return;
  g_trimmed = trimmed;
  g_untrimmed = untrimmed;
  MacroParams& p = macro_params();
  p.Reset();
  p.Replay(current_macro_line());
  p.RecordLine(ID_SURFACE_TRIANGULAR, current_macro_line());
  BeginBusyCursor();
  EnableUserInputAndView(0);
  SetOperationError("Sorry, separation operation unfinished");
  refresh_views();
  record_step(IDS_SHOW_TRIANGULAR, "Show Triangular");
  BeginBusyCursor();
  const std::string file = entity_get_filename(current_record());
  if (int32_t* result = separate_triangular_surfaces(current_record(), trimmed, untrimmed)) {
    // The new group keeps the source's file name (none for an empty one);
    // the buffer may grow.
    std::size_t grown = 0;
    add_filename_record(&result, model_buffer, file, &grown);
    rebuild_tree(1, 0, result, 1, 1);
    BeginBusyCursor();
    refresh_current_hiding_others();
    command_message(IDS_SHOW_TRIANGULAR_READY);
    doc_set_modified(1);
  }
  EnableUserInputAndView(1);
  EndBusyCursor();
}

// ---- Volume ----

bool trans_scale_volume_enabled() {
  if (!model_utility_services().ask_volume || !update_rule_enabled(UpdateRule::kCommonSingleNotRecording))
    return false;
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n))
    if (const int32_t* rec = model_node_entity(n); rec && !is_transformable_object(rec)) return false;
  return is_transformable_object(current_record());
}

void OnTransScaleVolume() {
  if (!trans_scale_volume_enabled()) return;
  if (DocumentServices& d = document_services();
      d.check_orientation && !d.check_orientation(1, 1, ID_TRANS_SCALE_VOLUME))
    return;
  BeginBusyCursor();
  EnableUserInput(0);
  SetOperationError("Sorry, transformation operation unfinished");
  record_step(IDS_SCALE_VOLUME, "Scale Volume");
  BeginBusyCursor();
  if (int32_t* result = scale_object_to_volume(current_record())) rebuild_tree(1, 0, result, 1, 1);
  EndBusyCursor();
  EnableUserInput(1);
  doc_set_modified(1);
  redraw_all_views("CShellDoc::DoCutClipboard");
}

// ---- Paste to Array ----

bool surf_create_array_enabled() {
  const ClipboardRecord* clip = document_clipboard();
  return small_dialog_hooks().create_array != nullptr && clip && !clip->file.empty() &&
         plain_current_single(true);
}

void OnSurfCreateArray() {
  if (!current_node || !surf_create_array_enabled()) return;
  int used[3] = {1, 1, 0};
  int count[3] = {2, 2, 1};
  float offset[3] = {1.0f, 1.0f, 1.0f};
  if (!small_dialog_hooks().create_array(used, count, offset)) return;
  if (!used[0] && !used[1] && !used[2]) return;
  EnableUserInputAndView(0);
  doc_draw_hold(1);
  BeginBusyCursor();
  record_step(IDS_CREATE_ARRAY, "Create Array");
  BeginBusyCursor();
  int n[3];
  for (int k = 0; k < 3; ++k) n[k] = used[k] ? count[k] : 1;
  int32_t* result = paste_array(document_clipboard(), n[0], offset[0], n[1], offset[1], n[2], offset[2]);
  // The hold is a counter: let go once, before the fit when there is a result.
  doc_draw_hold(0);
  if (result) {
    const bool closed_polygons = get_record_listdepth(result) == LEVEL_GROUP && count_closed_polygons(result) > 0;
    entity_set_kind(result, closed_polygons ? 2 : 0);
    rebuild_tree(1, 0, result, 1, 1);
    refresh_current_hiding_others();
  }
  EndBusyCursor();
  EnableUserInputAndView(1);
  doc_set_modified(1);
  redraw_all_views("CShellDoc::DoCutClipboard");
}
