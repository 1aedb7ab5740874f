#include "commands/curve_edit_commands.h"

#include <cstdint>

#include "app/command_ids.h"
#include "app/curve_dialog_hooks.h"
#include "app/input_lock.h"
#include "app/macro_files.h"
#include "app/macros.h"
#include "app/undo_history.h"
#include "commands/curve_commands.h"
#include "commands/curve_pick.h"
#include "commands/operation_frame.h"
#include "commands/pick_loop.h"
#include "core/alloc.h"
#include "core/entity.h"
#include "core/msgout.h"
#include "core/operation_status.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "model/model_list.h"
#include "model/ops/curve_cut_ops.h"
#include "model/ops/curve_edit_ops.h"
#include "model/ops/curve_offset.h"
#include "model/ops/curve_op_hooks.h"
#include "model/ops/curve_records.h"
#include "model/ops/curve_represent.h"
#include "model/selection.h"
#include "select/pick_buffers.h"
#include "view/cutter_curves.h"

namespace {

constexpr int32_t kMsgNoCurveNear = 2231;

void redraw(const char* reason) {
  if (document_services().redraw_all_views) document_services().redraw_all_views(reason);
}

int32_t* pick_curve_in_set(int32_t* set, const int32_t* excluded, int prompt) {
  set_status_message(prompt);
  int x = 0, y = 0;
  if (pick_loop_with_cursor(&x, &y, 0, nullptr) == PICK_CANCELLED) return nullptr;
  int32_t* c = pick_curve_near(x, y, set, excluded);
  if (!c) show_message(kMsgNoCurveNear);
  return c;
}

int choose_set_type(int preselect, bool dproj, bool section, bool sproj) {
  CurveDialogHooks& h = curve_dialog_hooks();
  if (!h.change_type) return 0;
  int type = preselect;
  // A kind the part holds already cannot be chosen again, the current one can.
  if (!h.change_type(&type, dproj && preselect != 1, section && preselect != 2,
                     sproj && preselect != 3, false))
    return 0;
  return type;
}

// The one curve of an object stands for it where a single curve is needed.
int32_t* single_curve(int32_t* record) {
  if (!record || is_curve_record(record)) return record;
  if (count_child_records(record) == 1) {
    int32_t* c = rec_child_at(record, 0);
    if (is_curve_record(c)) return c;
  }
  return record;
}

int32_t* open_close_core(int32_t* r) { return toggle_curve_closure(single_curve(r)); }
int32_t* split_core(int32_t* r) { return split_curve_in_two(single_curve(r)); }
int32_t* refine_core(int32_t* r) { return refine_curve(r, 1); }

// The projection direction (1 X, 2 Y, 3 Z), proposed as the record's
// flattest axis; 0 on Cancel.
int ask_direction() {
  const int32_t* rec = current_record();
  int axis = rec ? flattest_axis(rec) : 3;
  CurveDialogHooks& h = curve_dialog_hooks();
  if (!h.axis || !h.axis(&axis, "Projection")) return 0;
  return axis;
}

int g_axis = 3;
int32_t* cut_two_core(int32_t* r) { return cut_two_curves(r, g_axis); }
int32_t* cut_all_core(int32_t* r) { return cut_set_of_curves(r, g_axis); }
int32_t* cut_one_core(int32_t* r) { return cut_curves_by_one(r, g_axis); }

float g_offset_distance = 10.0f;
int g_offset_refine = 1;
int32_t* offset_core(int32_t* r) { return offset_curve_record(r, g_offset_distance, g_offset_refine); }

void run_cut(int32_t* (*core)(int32_t*), const char* undo) {
  if (!current_node || GetOperationStatus() != 0) return;
  const int axis = ask_direction();
  if (!axis) return;
  g_axis = axis;
  run_curve_command({0, undo, "Sorry, curve cut operation unfinished", core, "OnCurveCut"});
}

constexpr int32_t kMacroDlgCurveSmoothPts = 10;
constexpr int32_t kMacroDlgCurveSmooth = 11;
constexpr int32_t kKindPolyline = 69, kKindBezier = 72, kKindBspline = 73;

// Shape control 1-5 of the dialog is the representation method; averaging
// passes are method 5.
int ask_representation(int current, CurveRepresentation* r) {
  CurveDialogHooks& h = curve_dialog_hooks();
  if (!h.representation) return 0;
  int target = r->target, shape = r->method >= 1 && r->method <= 4 ? r->method : 5;
  int points = r->count, passes = r->passes;
  float tolerance = r->tolerance;
  if (!h.representation(current, &target, &shape, &tolerance, &points, &passes)) return 0;
  *r = {target, shape, tolerance, points, passes};
  return 1;
}

// The approximation values through the macro line and the dialog: smooth
// input asks only its point count ("CurveSmoothenPts").
int ask_approximation(int mode, bool smooth, CurveApproximation* a) {
  if (macro_playing && !macro_line_read(current_macro_line(), true)) return 0;
  CurveDialogHooks& h = curve_dialog_hooks();
  const bool hidden = macro_playing && !macro_ask_params;
  macro_params_reset();
  if (smooth) {
    int32_t points = a->smooth_count;
    macro_params_add_int(&points, "CurveSmoothenPts", 2, 0, 32767);
    macro_params_replay();
    int n = points;
    if (!hidden && (!h.smooth_points || !h.smooth_points(&n))) {
      macro_params_record_line(kMacroDlgCancel);
      return 0;
    }
    points = n;
    macro_params_record_line(kMacroDlgCurveSmoothPts);
    a->smooth_count = points;
    return 1;
  }
  int32_t kind = mode, control = a->control, count = a->count, level = a->level;
  float tolerance = a->tolerance, angle = a->angle;
  macro_params_add_int(&kind, "CurveSmoothenMode", 0, -32767, 32767);
  macro_params_add_int(&control, "CurveSmoothenCtrl", 0, -32767, 32767);
  macro_params_add_int(&count, "CurveSmoothenNew", 0, -32767, 32767);
  macro_params_add_int(&level, "CurveSmoothenLevel", 0, -32767, 32767);
  macro_params_add_float(&tolerance, "CurveSmoothenTol", 0.1f, 0.0f, 3.4028235e38f);
  macro_params_add_float(&angle, "CurveSmoothenAngle", 0.0f, 0.0f, 3.4028235e38f);
  macro_params_replay();
  if (!hidden) {
    int c = control, n = count, l = level;
    if (!h.smoothing || !h.smoothing(mode, &c, &tolerance, &n, &l, &angle)) {
      macro_params_record_line(kMacroDlgCancel);
      return 0;
    }
    control = c, count = n, level = l;
  }
  macro_params_record_line(kMacroDlgCurveSmooth);
  a->control = control == 1 ? 1 : 2;
  a->count = count;
  a->level = level;
  a->tolerance = tolerance;
  a->angle = angle;
  return 1;
}

int32_t* usable_core(int32_t* r) {
  const int32_t k = entity_get_kind(r);
  return approximate_curves(r, k == kKindBspline || k == kKindBezier ? kApproxThin : kApproxBezier);
}
int32_t* editable_core(int32_t* r) {
  return approximate_curves(r, entity_get_kind(r) == kKindBspline ? kApproxBezier : kApproxBspline);
}
int32_t* approximate_core(int32_t* r) { return approximate_curves(r, kApproxThin); }
int32_t* representation_core(int32_t* r) { return convert_curve_representation(r, 0); }

const int32_t* current_curve_record() {
  return plain_current_single(false) ? model_node_entity(current_node) : nullptr;
}

}  // namespace

void install_curve_op_hooks() {
  CurveOpHooks& h = curve_op_hooks();
  h.pick_curve_point = pick_curve_point;
  h.pick_curve = pick_curve_in_set;
  h.choose_set_type = choose_set_type;
  h.redraw = redraw;
  h.show_start_marker = show_start_point_marker;
  h.ask_representation = ask_representation;
  h.ask_approximation = ask_approximation;
}

void OnCurveOpenClose() {
  if (!current_node || GetOperationStatus() != 0) return;
  MacroParams& p = macro_params();
  p.Reset();
  p.Replay(current_macro_line());
  p.RecordLine(ID_CURVE_OPENCLOSE, current_macro_line());
  run_curve_command({0, "Open/Close", "Sorry, curve state operation unfinished", open_close_core,
                     "OnCurveOpenClose"});
}

void OnCurveChangeDirection() {
  run_curve_command({0, "Change direction", "Sorry, curve direction operation unfinished",
                     reverse_curve_direction, "OnCurveChangeDirection", nullptr, false,
                     "Curve direction reversed."});
}

void OnCurveRevolve() {
  run_curve_command({0, "Set Start Point", "Sorry, revolve operation unfinished",
                     set_curve_start_point, "OnCurveRevolve"});
}

void OnSplitInTwo() {
  run_curve_command({0, "Split in two", "Sorry, split operation unfinished", split_core,
                     "OnSplitInTwo"});
}

void OnRefineCurve() {
  run_curve_command({0, "Refine", "Sorry, curve refine operation unfinished", refine_core,
                     "OnRefineCurve", nullptr, false, "Curve refined"});
}

void OnChangeCurveType() {
  run_curve_command({0, "Change type", "Sorry, change type operation unfinished",
                     change_curve_set_type, "OnCreateCurveSet"});
}

void OnCurveCutTwo() { run_cut(cut_two_core, "Cut Two Curves"); }
void OnCurveCutAll() { run_cut(cut_all_core, "Cut Set of Curves"); }
void OnCurveCutOneAll() { run_cut(cut_one_core, "Cut One/Set of Curves"); }

void OnCurveOffset() {
  if (!current_node || GetOperationStatus() != 0) return;
  CurveDialogHooks& h = curve_dialog_hooks();
  float distance = 10.0f;
  int refine = g_offset_refine;
  if (!h.offset || !h.offset(&distance, &refine)) return;
  g_offset_distance = distance;
  g_offset_refine = refine;
  run_curve_command({0, "Curve Offset", "Sorry, curve offset operation unfinished", offset_core,
                     "OnCurveOffset"});
}

void OnCurveProject() {
  if (!current_node || GetOperationStatus() != 0) return;
  const int axis = ask_direction();
  if (!axis) return;
  if (!model_is_empty())
    undo_history().RecordStep(GetLangTextOr(0, "Projection"), undo_model_snapshot);
  bool any = false;
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n))
    if (int32_t* rec = model_node_entity(n)) {
      project_curves_to_axis_plane(rec, axis);
      any = true;
    }
  if (!any)
    if (int32_t* rec = current_record()) project_curves_to_axis_plane(rec, axis);
  redraw("OnCurveProject");
  doc_set_modified(1);
  set_pick_buffer_dirty(1);
}

bool curve_edit_enabled() { return plain_current_single(true); }

void OnCurveUsable() {
  run_curve_command({0, "Change Representat.", "Sorry, curve operation unfinished", usable_core,
                     "OnCurveSmooth"});
}

void OnCurveEditable() {
  run_curve_command({0, "Change Representat.", "Sorry, curve operation unfinished", editable_core,
                     "OnCurveSmooth"});
}

void OnCurveApproximate() {
  run_curve_command({0, "Approx. polyline", "Sorry, polyline approximation operation unfinished",
                     approximate_core, "OnCurveApproximate"});
}

void OnCurveRepresentation() {
  run_curve_command({0, "Representation", "Sorry, curve representation operation unfinished",
                     representation_core, "OnCurveRepresentation"});
}

bool curve_usable_enabled() {
  const int32_t* rec = current_curve_record();
  return rec && (is_curve_object_kind(rec) || entity_get_kind(rec) == kKindPolyline);
}

bool curve_editable_enabled() {
  const int32_t* rec = current_curve_record();
  return rec && (is_curve_object_kind(rec) || entity_get_kind(rec) == kKindPolyline ||
                 entity_get_kind(rec) == kKindBspline);
}

bool curve_representation_enabled() {
  const int32_t* rec = current_curve_record();
  return rec && (is_curve_record(rec) || is_curve_object_kind(rec));
}
