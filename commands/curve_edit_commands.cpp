#include "commands/curve_edit_commands.h"

#include <cstdint>

#include "app/command_ids.h"
#include "app/curve_dialog_hooks.h"
#include "app/input_lock.h"
#include "app/macro_files.h"
#include "app/macros.h"
#include "app/shell_doc.h"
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
#include "curves/curve_sets.h"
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

// The projection direction (1 X, 2 Y, 3 Z), proposed as the flattest axis
// of the first selected node's record (X without one); 0 on Cancel.
int ask_direction() {
  ModelNode* first = selection_first_node();
  const int32_t* rec = first ? model_node_entity(first) : current_record();
  int axis = rec ? flattest_axis(rec) : 1;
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
// The offset distance and refinement asked first; Cancel gives nothing.
int32_t* offset_core(int32_t* r) {
  CurveDialogHooks& h = curve_dialog_hooks();
  float distance = 10.0f;
  int refine = g_offset_refine;
  if (!h.offset || !h.offset(&distance, &refine)) return nullptr;
  g_offset_distance = distance;
  g_offset_refine = refine;
  return offset_curve_record(r, g_offset_distance, g_offset_refine);
}

void run_cut(int32_t* (*core)(int32_t*), int undo_text, const char* undo) {
  if (!current_node || GetOperationStatus() != 0) return;
  const int axis = ask_direction();
  if (!axis) return;
  g_axis = axis;
  run_curve_command({undo_text, undo, "Sorry, curve cut operation unfinished", core, "OnCurveCut"});
}

constexpr int32_t kMacroDlgCurveSmoothPts = 10;
constexpr int32_t kMacroDlgCurveSmooth = 11;
constexpr int32_t kKindPolyline = 69, kKindBezier = 72, kKindBspline = 73;
constexpr int IDS_CHANGE_REPRESENTATION = 40260;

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
  return curve_cores().curve_smoothen(r, k == kKindBspline || k == kKindBezier ? kApproxThin
                                                                               : kApproxBezier);
}
int32_t* editable_core(int32_t* r) {
  return curve_cores().curve_smoothen(r, entity_get_kind(r) == kKindBezier ? kApproxBezier
                                                                           : kApproxBspline);
}
int32_t* approximate_core(int32_t* r) { return curve_cores().curve_smoothen(r, kApproxThin); }
int32_t* representation_core(int32_t* r) { return curve_cores().curve_representation(r, 0); }

CurveCores real_cores() {
  CurveCores k{};
  k.split_curve_in_two = split_core;
  k.set_curve_start_point = set_curve_start_point;
  k.open_close_curve = open_close_core;
  k.reverse_curve_direction = reverse_curve_direction;
  k.change_curve_type = change_curve_set_type;
  k.refine_curve = refine_curve;
  k.offset_curve = offset_core;
  k.curve_smoothen = approximate_curves;
  k.curve_representation = convert_curve_representation;
  k.ask_new_curve_set_kind = ask_new_curve_set_kind;
  k.make_curve_set = make_curve_set;
  return k;
}

// The curve commands' shared steps: the locator reset and tail R+ unless
// the row says otherwise.
CurveCommand curve_row(int undo_text, const char* undo_default, const char* unfinished,
                       int32_t* (*core)(int32_t*), const char* reason) {
  CurveCommand c{undo_text, undo_default, unfinished, core, reason};
  c.tail = CurveTail::kRPlus;
  return c;
}

int32_t* split_row(int32_t* r) { return curve_cores().split_curve_in_two(r); }
int32_t* start_point_row(int32_t* r) { return curve_cores().set_curve_start_point(r); }
int32_t* open_close_row(int32_t* r) { return curve_cores().open_close_curve(r); }
int32_t* reverse_row(int32_t* r) { return curve_cores().reverse_curve_direction(r); }
int32_t* change_type_row(int32_t* r) { return curve_cores().change_curve_type(r); }
int32_t* refine_row(int32_t* r) { return curve_cores().refine_curve(r, 1); }
int32_t* offset_row(int32_t* r) { return curve_cores().offset_curve(r); }

// Base: alone selected, no macro recorded, no operation running.
const int32_t* current_curve_record() {
  return update_rule_enabled(UpdateRule::kCommonSingleNotRecording)
             ? model_node_entity(current_node)
             : nullptr;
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
  CurveCommand c = curve_row(40261, "Open/Close", "Sorry, curve state operation unfinished",
                             open_close_row, "OnCurveOpenClose");
  c.macro_id = ID_CURVE_OPENCLOSE;
  c.disable_view = true;
  run_curve_command(c);
}

void OnCurveChangeDirection() {
  CurveCommand c = curve_row(40259, "Change direction",
                             "Sorry, curve direction operation unfinished", reverse_row,
                             "OnCurveChangeDirection");
  c.locator = false;
  c.tail = CurveTail::kR;
  c.after_text = 40323;
  c.after_default = "Curve direction reversed.";
  run_curve_command(c);
}

void OnCurveRevolve() {
  run_curve_command(curve_row(40258, "Set Start Point", "Sorry, revolve operation unfinished",
                              start_point_row, "OnCurveRevolve"));
}

void OnSplitInTwo() {
  run_curve_command(curve_row(40255, "Split in two", "Sorry, split operation unfinished",
                              split_row, "OnSplitInTwo"));
}

void OnRefineCurve() {
  CurveCommand c = curve_row(40275, "Refine", "Sorry, curve refine operation unfinished",
                             refine_row, "OnRefineCurve");
  c.locator = false;
  c.tail = CurveTail::kR;
  c.after_text = 40324;
  c.after_default = "Curve refined";
  c.after_always = true;
  run_curve_command(c);
}

void OnChangeCurveType() {
  CurveCommand c = curve_row(40366, "Change type", "Sorry, change type operation unfinished",
                             change_type_row, "OnCreateCurveSet");
  c.locator = false;
  c.tail = CurveTail::kR;
  run_curve_command(c);
}

void OnCurveCutTwo() { run_cut(cut_two_core, 40458, "Cut Two Curves"); }
void OnCurveCutAll() { run_cut(cut_all_core, 40457, "Cut Set of Curves"); }
void OnCurveCutOneAll() { run_cut(cut_one_core, 40459, "Cut One/Set of Curves"); }

void OnCurveOffset() {
  CurveCommand c = curve_row(40343, "Curve Offset", "Sorry, curve offset operation unfinished",
                             offset_row, "OnCurveOffset");
  c.macro_id = ID_CURVE_OFFSET;
  c.tail = CurveTail::kB;
  run_curve_command(c);
}

bool curve_project_enabled() {
  return update_rule_enabled(UpdateRule::kCommonNotRecording) && selection_plain();
}

void OnCurveProject() {
  if (!current_node || GetOperationStatus() != 0) return;
  const int axis = ask_direction();
  if (!axis) return;
  if (!model_is_empty())
    undo_history().RecordStep(GetLangTextOr(40728, "Projection"), undo_model_snapshot);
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

void OnCurveOffsEdit() {
  if (!current_node || GetOperationStatus() != 0) return;
  MacroParams& p = macro_params();
  p.Reset();
  p.Replay(current_macro_line());
  p.RecordLine(ID_CURVE_OFFSEDIT, current_macro_line());
  BeginBusyCursor();
  struct Busy {
    ~Busy() { EndBusyCursor(); }
  } busy;
  doc_reset_error_locator();
  if (!model_is_empty())
    undo_history().RecordStep(GetLangTextOr(40343, "Curve Offset"), undo_model_snapshot);
  ModelNode* first = selection_first_node();
  int32_t* rec = model_node_entity(first ? first : current_node);
  const int level = rec ? get_record_listdepth(rec) : 0;
  if (level != LEVEL_OBJECT && level != LEVEL_SUBOBJECT) {
    command_message(40674);
    return;
  }
  CShellDoc::OffsetEditCurve(rec, 0);
}

bool single_curve_enabled() {
  return update_rule_enabled(UpdateRule::kCommonSingleNotRecording) && current_is_single_curve();
}

bool plain_single_curve_enabled() { return curve_edit_enabled() && current_is_single_curve(); }

bool open_close_enabled() {
  return update_rule_enabled(UpdateRule::kCommonSingle) && current_is_single_curve();
}

bool offset_enabled() {
  return update_rule_enabled(UpdateRule::kCommonSingle) && current_is_spline_curve();
}

void OnCurveUsable() {
  run_curve_command(curve_row(IDS_CHANGE_REPRESENTATION, "Change Representat.",
                              "Sorry, curve operation unfinished", usable_core, "OnCurveSmooth"));
}

void OnCurveEditable() {
  run_curve_command(curve_row(IDS_CHANGE_REPRESENTATION, "Change Representat.",
                              "Sorry, curve operation unfinished", editable_core,
                              "OnCurveSmooth"));
}

void OnCurveApproximate() {
  run_curve_command(curve_row(40364, "Approx. polyline",
                              "Sorry, polyline approximation operation unfinished",
                              approximate_core, "OnCurveApproximate"));
}

void OnCurveRepresentation() {
  run_curve_command(curve_row(40368, "Representation",
                              "Sorry, curve representation operation unfinished",
                              representation_core, "OnCurveRepresentation"));
}

bool curve_usable_enabled() {
  if (!update_rule_enabled(UpdateRule::kCommonSingleNotRecording)) return false;
  const int32_t* rec = current_curve_record();
  return rec && (is_curve_object_kind(rec) || entity_get_kind(rec) == kKindPolyline);
}

bool curve_editable_enabled() {
  if (!update_rule_enabled(UpdateRule::kCommonSingleNotRecording)) return false;
  const int32_t* rec = current_curve_record();
  return rec && (is_curve_object_kind(rec) || entity_get_kind(rec) == kKindPolyline ||
                 entity_get_kind(rec) == kKindBspline);
}

bool curve_representation_enabled() { return curve_edit_enabled(); }

CurveCores& curve_cores() {
  static CurveCores cores = real_cores();
  return cores;
}

void curve_cores_reset() { curve_cores() = real_cores(); }
