#include "commands/placement_commands.h"

#include <wx/app.h>
#include <wx/aui/auibar.h>
#include <wx/utils.h>

#include <cmath>
#include <cstring>
#include <string>

#include "app/boolean_dialog.h"
#include "app/command_ids.h"
#include "app/core_values.h"
#include "app/input_lock.h"
#include "app/macros.h"
#include "app/main_frame.h"
#include "app/placement_tools.h"
#include "app/rv_tree_ctrl.h"
#include "app/settings_ids.h"
#include "app/shell_app.h"
#include "app/shell_doc.h"
#include "app/settings_store.h"
#include "app/status_window.h"
#include "app/text_format.h"
#include "app/undo_history.h"
#include "commands/operation_frame.h"
#include "commands/pick_loop.h"
#include "core/alloc.h"
#include "core/edition.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/operation_status.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/io/entity_names.h"
#include "model/model_list.h"
#include "model/op_history.h"
#include "model/operation_values.h"
#include "model/ops/op_support.h"
#include "model/ops/repair_drivers.h"
#include "model/ops/repair_status.h"
#include "model/ops/support_ops.h"
#include "model/ops/tool_op_helpers.h"
#include "model/selection.h"
#include "transform/drag_modes.h"
#include "transform/drain_holes.h"
#include "transform/model_utils.h"
#include "transform/placement_modes.h"
#include "transform/primitive_shells.h"
#include "transform/transform_state.h"
#include "transform/user_plane.h"
#include "view/event_wait.h"
#include "view/interaction_state.h"
#include "view/picking.h"
#include "view/shell_view.h"
#include "view/view_camera.h"

namespace {

constexpr int IDS_NO_CONNECTOR = 40014;
constexpr int IDS_NO_USER_PLANE = 40025;
constexpr int IDS_SELECT_STL_MODEL = 40068;
constexpr int IDS_UNDO_CREATE_PIN = 40307;
constexpr int IDS_SURFACE_SELECT_SHELL = 40332;
constexpr int IDS_OP_DRAIN_HOLE = 40338;
constexpr int IDS_SELECT_SHELL = 40373;
constexpr int IDS_PIN_FOR_NODE = 40704;
constexpr int IDS_UNDO_NEW_SHELL = 40722;
constexpr int IDS_UNDO_DRAIN_HOLE = 41146;
constexpr int IDS_SPLIT_ROOT = 41543;
constexpr int IDS_NOT_HOLLOWED = 41553;
constexpr int IDS_NO_DRAIN_POSITION = 41554;
constexpr int IDS_SPLIT_ROTATE = 41601;
constexpr int IDS_SPLIT_CONTINUE = 41602;
constexpr int IDS_SPLIT_CANCEL = 41603;
constexpr int IDS_STOPPED_BY_USER = 41604;
constexpr int IDS_SPLIT_DIRECTION = 41617;
constexpr int IDS_DONT_SHOW = 41627;

constexpr int kNameWidth = 32;
constexpr uint32_t kHollowBits = OPS_HOLLOWED | OPS_OFFSET;

// What the completion of Drain Hole needs after the window has gone.
struct DrainRun {
  std::string name;  // the shell's, for the result
  int header_flag = 0;
  std::string file;
  int closed_polygons = 0;
};
DrainRun g_drain;
SplitPlaneHint g_hint;

DocumentServices& doc() { return document_services(); }

void redraw(const char* reason) {
  if (doc().redraw_all_views) doc().redraw_all_views(reason);
}

void rebuild_tree(int32_t* result) {
  if (doc().rebuild_model_tree)
    doc().rebuild_model_tree(1, 0, result, 1, 1);
  else
    selection_rebuild_top_level(result);
}

void warn(int text_id) {
  if (!macro_hides_dialogs()) MsgBoxWarn(frame_text(text_id).c_str());
}

void record_undo_step(int name_id) {
  if (model_buffer && !model_is_empty())
    undo_history().RecordStep(frame_text(name_id), undo_model_snapshot);
}

bool is_hollowed(const int32_t* rec) {
  return rec && get_record_listdepth(rec) == LEVEL_GROUP && (get_op_status(rec) & kHollowBits) != 0;
}

// The surface point under a click and the reversed normal of the triangle
// there, through the one pick loop.
int pick_point_with_normal(double point[3], double normal[3]) {
  int x = 0, y = 0;
  if (pick_loop_with_cursor(&x, &y, 0, nullptr) == PICK_CANCELLED) return 0;
  const SurfaceHit hit = pick_nearest_surface_point(x, y);
  double c[3][3];
  if (!hit.kind || !pick_triangle_vertices(x, y, c)) return 0;
  double e1[3], e2[3];
  for (int k = 0; k < 3; ++k) {
    e1[k] = c[1][k] - c[0][k];
    e2[k] = c[2][k] - c[0][k];
  }
  double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                 e1[0] * e2[1] - e1[1] * e2[0]};
  const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (len == 0.0) return 0;
  for (int k = 0; k < 3; ++k) {
    point[k] = hit.point[k];
    normal[k] = -n[k] / len;
  }
  return 1;
}

// The hole group of an earlier or failed run, if any.
int32_t* hole_group() {
  int32_t* found = nullptr;
  if (!model_buffer) return nullptr;
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    if (get_record_listdepth(c) == LEVEL_GROUP && std::strcmp(get_record_name(c), kDrainHoleGroupName) == 0)
      found = c;
    return !found;
  });
  return found;
}

void end_drain_dialog(PlacementToolHooks& h) {
  EnableUserInput(1);
  h.destroy(kPlaceDrainHoles);
}

void enable_viewing_planes_toolbar() {
  if (!g_main_frame) return;
  if (wxAuiToolBar* bar = g_main_frame->toolbar(IDR_VIEWDIRBAR)) bar->Enable(true);
}

bool transform_state_is_top() { return view_state_stack().GetState() == STATE_TRANSFORM; }

// The selection's box; false when it has none.
bool selection_bounds(float lo[3], float hi[3]) {
  int32_t* first = nullptr;
  selection_box(lo, hi, &first);
  return lo[0] <= hi[0] && lo[1] <= hi[1] && lo[2] <= hi[2];
}

// The Information window of Split: false when the user skipped the split.
bool ask_split_direction() {
  EnableUserInput(0);
  EnableOperationModeBar(1);
  enable_viewing_planes_toolbar();
  const std::string ok = frame_text(IDS_SPLIT_CONTINUE), cancel = frame_text(IDS_SPLIT_CANCEL);
  status_window_set_caption(frame_text(IDS_SPLIT_DIRECTION));
  status_window_set_text(with_values(frame_text(IDS_SPLIT_ROTATE), "%s", {ok, cancel}));
  status_window_set_ok_text(ok);
  status_window_set_cancel_text(cancel);
  status_window_set_check_text(frame_text(IDS_DONT_SHOW));
  status_window_show_check(1);
  status_window_show();
  // An ending session answers Cancel.
  dispatch_events_until(
      [] { return status_window_answered() || !status_window_visible() || shell_session_ending() != 0; });
  const int go_on = status_window_answered() && status_window_result() == 1;
  if (go_on && status_window_check_state()) settings_set_int(stg::STG_SPLIT_VIEWING_DLG_SHOW, 0);
  status_window_close();
  EnableUserInput(1);
  return go_on;
}

}  // namespace

SplitPlaneHint& split_plane_hint() { return g_hint; }

bool drain_hole_enabled() {
  return macro_recording == 0 && current_node && GetOperationStatus() == 0 && placement_dialogs_available();
}
bool curve_cutter_enabled() { return update_rule_enabled(UpdateRule::kCommonNotRecording) && split_tool_available(); }
bool apply_pins_enabled() {
  return update_rule_enabled(UpdateRule::kCommonSingleNotRecording) && connect_dialog_hooks().create;
}
bool add_pin_node_enabled() {
  return selection_count() <= 1 && macro_recording == 0 && g_edition.edition == 2 && GetOperationStatus() == 0;
}

int32_t* repair_operation_result(int32_t* shell, int closed_polygons, const char* suffix, bool* stopped) {
  RepairValues& rv = operation_values().repair;
  const RepairGapSettingsKept kept;
  if (closed_polygons == 0) {
    rv.fix_gap_fill = 1;
    rv.gap_fill_tolerance = -3.0f;
  } else {
    rv.fix_gap_fill = 0;
  }
  rv.gap_stitch_tolerance = largest_record_extent(shell) / 1000.0f;
  RepairRunRequest req;
  req.entity = shell;
  req.delete_sources = 1;
  req.mode = 1;
  req.name_suffix = suffix;
  int32_t* result = verify_repair_shells(req);
  if (progress_stop_flag) {
    warn(IDS_STOPPED_BY_USER);
    progress_stop_flag = 0;
    if (stopped) *stopped = true;
  }
  return result == model_buffer ? nullptr : result;
}

// ---- Drain Hole ----

void OnDrainHole() {
  PlacementToolHooks& h = placement_tool_hooks();
  if (!placement_dialogs_available()) {
    command_not_available("Drain Hole");
    return;
  }
  if (!large_model_question()) return;
  if (!current_node || GetOperationStatus() != 0) return;
  if (selection_count() > 1) {
    warn(IDS_SELECT_SHELL);
    return;
  }
  if (!SuggestGroupLevel(IDS_UNDO_DRAIN_HOLE, 1)) return;
  int32_t* shell = current_record();
  if (!shell) return;
  if (group_has_generated_supports(shell)) {
    warn(IDS_SURFACE_SELECT_SHELL);
    return;
  }
  if (doc().check_orientation && !doc().check_orientation(1, 0, ID_DRAIN_HOLE)) return;
  shell = current_record();
  if (!shell) return;
  if (!is_hollowed(shell)) {
    const std::string q = format_inserts(frame_text(IDS_NOT_HOLLOWED), {std::string(get_record_name(shell))});
    if (!MsgBoxYesNo(q.c_str())) {
      redraw("not hollow");
      return;
    }
  }
  g_drain.closed_polygons = count_closed_polygons(shell);
  op_history_begin(shell, nullptr, op_cmd::ID_DRAIN_HOLE);

  if (!h.create(kPlaceDrainHoles)) return;
  EnableUserInput(0);
  enable_viewing_planes_toolbar();
  while (h.end_state(kPlaceDrainHoles) == kPlacementRunning) {
    const intptr_t quiet = get_pick_quiet();
    set_pick_quiet(1);
    double p[3] = {}, n[3] = {};
    if (pick_model_point(&p[0], &p[1], &p[2], 1, &n[0], &n[1], &n[2]) &&
        h.end_state(kPlaceDrainHoles) == kPlacementRunning) {
      const double v[6] = {p[0], p[1], p[2], n[0], n[1], n[2]};
      h.toggle_position(kPlaceDrainHoles, v);
      redraw("CShellDoc::OnDrainHole");
    }
    set_pick_quiet(quiet);
    // Without a running loop (no application) nothing can end the window.
    if (!wxTheApp) break;
  }
  const int end = h.end_state(kPlaceDrainHoles);
  if (end != kPlacementOk) {
    h.free_positions(kPlaceDrainHoles);
    end_drain_dialog(h);
    ResetOperationStatus(1);
    return;
  }
  const PlacementPosition* first = h.first_position(kPlaceDrainHoles);
  if (!first) {
    warn(IDS_NO_DRAIN_POSITION);
    end_drain_dialog(h);
    return;
  }
  BeginBusyCursor();
  EnableUserInput(0);
  doc_update_error_locator();
  record_undo_step(IDS_UNDO_DRAIN_HOLE);
  EndBusyCursor();
  shell = current_record();
  g_drain.header_flag = get_record_word22_bit1(shell);
  g_drain.name = get_record_name(shell);
  g_drain.file = entity_get_filename(shell);
  if (!drain_hole_begin(shell)) {
    h.free_positions(kPlaceDrainHoles);
    end_drain_dialog(h);
    return;
  }
  const PrintPrepValues& pp = operation_values().print;
  const int shape = h.drain_shape ? h.drain_shape() : kDrainHoleSquare;
  set_drain_scale_mode(1);
  for (const PlacementPosition* q = h.first_position(kPlaceDrainHoles); q; q = q->next.get())
    drain_hole_add(pp.drain_diameter, pp.drain_thickness, shape, q->v[0], q->v[1], q->v[2], q->v[3], q->v[4],
                   q->v[5]);
  h.free_positions(kPlaceDrainHoles);
  h.destroy(kPlaceDrainHoles);
  if (pp.drain_scale) {
    // The scale transform sizes the holes and finishes them when it ends.
    rebuild_tree(hole_group());
    transform_runtime().state = XF_SCALE;
    transform_runtime().active = 1;
    show_transform_prompt();
    push_view_state(STATE_TRANSFORM);
    EnableUserInput(1);
    return;
  }
  FinishDrainHoles();
  EnableUserInput(1);
}

void FinishDrainHoles() {
  set_drain_scale_mode(0);
  if (transform_state_is_top()) pop_view_state();
  EnableUserInput(1);
  doc_draw_hold(1);
  int32_t* shell = nullptr;
  int32_t* result = drain_hole_finish(&shell, frame_text(IDS_OP_DRAIN_HOLE).c_str());
  if (!result) {
    // The shell stays as it was; the holes go.
    if (int32_t* holes = hole_group()) delete_model_record(holes);
    doc_draw_hold(0);
    rebuild_tree(nullptr);
    if (!macro_hides_dialogs()) MsgBoxWarn("The drain holes could not be cut into the shell.");
    redraw("CShellDoc::FinishDrainHoles");
    return;
  }
  shell = repair_operation_result(result, g_drain.closed_polygons, "Drain hole");
  if (!shell) {
    doc_draw_hold(0);
    rebuild_tree(nullptr);
    return;
  }
  set_record_word22_bit1(shell, g_drain.header_flag);
  // The boolean names its result after both operands: the shell's own name
  // with the operation as suffix instead.
  std::string name = g_drain.name;
  strip_paren_suffix(name);
  set_name_suffix(name, frame_text(IDS_OP_DRAIN_HOLE), kNameWidth);
  set_record_name(shell, name.c_str());
  if (!g_drain.file.empty() && shell != model_buffer) {
    std::size_t inserted = 0;
    add_filename_record(&shell, model_buffer, g_drain.file, &inserted);
  }
  g_drain.file.clear();
  op_history_mark(shell, nullptr);
  rebuild_tree(shell);
  doc_draw_hold(0);
  if (CRVTreeCtrl* tree = model_tree_ctrl()) tree->FitIt(nullptr);
  if (CShellView* view = get_active_view()) view->ViewChanged();
  warn_result_errors(shell, 0);
  doc_set_modified(1);
}

// ---- Split ----

void compute_split_plane_hint(int view_kind) {
  g_hint = SplitPlaneHint{};
  if (view_kind < 0 || view_kind > 5) return;
  g_hint.axis_view = 1;
  g_hint.axis = view_kind == 2 || view_kind == 5 ? 'Y' : 'Z';
  float lo[3], hi[3];
  if (model_buffer && !model_is_empty() && selection_bounds(lo, hi)) {
    const int k = g_hint.axis == 'Y' ? 1 : 2;
    g_hint.coordinate = (lo[k] + hi[k]) / 2.0;
  }
}

void DoSplit() {
  if (!current_node || GetOperationStatus() != 0) return;
  if (current_record() == model_buffer) {
    if (!MsgBoxYesNo(frame_text(IDS_SPLIT_ROOT).c_str())) {
      redraw("split");
      return;
    }
    if (doc().multiselect_all_groups) doc().multiselect_all_groups();
    redraw("splitting");
  }
  if (doc().check_orientation && !doc().check_orientation(1, 1, ID_CURVE_CUTTER)) return;
  int show = 1;
  if (!settings_get_int(stg::STG_SPLIT_VIEWING_DLG_SHOW, show)) show = 1;
  // The Information window asks until the user turns it off.
  if (show == 1 && !ask_split_direction()) return;
  compute_split_plane_hint(current_view_kind);
  if (!ShowOperationSettingsFor(10, 6, 6)) return;
  PlacementToolHooks& h = placement_tool_hooks();
  int type = 0;
  core_value_get(stg::STG_CE_SPLIT_CURVE_TYPE, type);
  EnableUserInput(0);
  if (type == 2 || type == 3) BeginBusyCursor();
  if (type == 2)
    h.straight_line_split();
  else if (type == 3)
    h.value_split(g_hint.coordinate);
  else
    h.start_split();
  if (type == 2 || type == 3) EndBusyCursor();
}

void OnCurveCutter() {
  if (!split_tool_available()) {
    command_not_available("Split");
    return;
  }
  DoSplit();
}

// ---- New Shell ----

int AddNewShell(int macro) {
  if (macro) {
    MacroParams& p = macro_params();
    p.Reset();
    p.Replay(current_macro_line());
    p.RecordLine(ID_EDIT_ADD, current_macro_line());
  }
  if (model_buffer && !model_is_empty()) record_undo_step(IDS_UNDO_NEW_SHELL);
  static const float kGroupColour[3] = {0.8f, 0.8f, 0.8f};
  int32_t* group = append_shape_group("Part", kGroupColour, entity_get_draw_flags(nullptr, DRAW_MASK_DEFAULTS));
  if (!group) return 0;
  rebuild_tree(group);
  for (ModelNode* n = model_list_head; n; n = n->next)
    if (model_node_entity(n) == group && n != current_node && doc().select_node) doc().select_node(n);
  if (CRVTreeCtrl* tree = model_tree_ctrl()) tree->EditNodeLabel(current_node);
  return 1;
}

void OnEditAdd() {
  AddNewShell(1);
  if (CShellView* view = get_active_view())
    if (wxWindow* w = view->window()) w->SetFocus();
  doc_set_modified(1);
  if (doc().show_model_tree_and_tools) doc().show_model_tree_and_tools();
}

// ---- Pins ----

void StartApplyPins() {
  if (!current_node) {
    warn(IDS_SELECT_STL_MODEL);
    return;
  }
  if (!find_pin_object(current_record())) {
    if (MsgBoxYesNoCancel(frame_text(IDS_NO_CONNECTOR).c_str()) != 0) return;
  }
  ConnectDialogHooks& c = connect_dialog_hooks();
  if (!c.create || !c.show || !c.create()) {
    command_not_available("Apply Pins");
    return;
  }
  c.show();
  SetOperationStatus(255, "Sorry, pin operation unfinished");
}

void OnAddPin() { StartApplyPins(); }

void OnDeletePin() {}

void BeginAddPin() {
  if (!large_model_question()) return;
  if (current_record() && has_pin_kind(current_record()) && !MsgBoxOkCancel(frame_text(IDS_PIN_FOR_NODE).c_str()))
    return;
  if (!is_user_plane_defined()) {
    warn(IDS_NO_USER_PLANE);
    return;
  }
  doc_reset_error_locator();
  record_undo_step(IDS_UNDO_CREATE_PIN);
  TransformRuntime& rt = transform_runtime();
  rt.state = XF_PIN;
  show_transform_prompt();
  if (!start_pin_placement()) return;
  rt.active = 1;
  drag_mode_state().sizing_pin = false;
  push_view_state(STATE_TRANSFORM);
}

void AddPinToModel(const double point[3]) {
  const bool first = !model_buffer || model_is_empty();
  const float at[3] = {first ? 0.0f : static_cast<float>(point[0]), first ? 0.0f : static_cast<float>(point[1]),
                       first ? 0.0f : static_cast<float>(point[2])};
  int32_t* pin = create_pin_cylinder(current_node, at, "Pin node");
  if (!pin) {
    wxBell();
    MsgBoxOk(GetLangTextOr(40241, "Couldn't open primitive file").c_str());
  } else {
    mark_pin_record(pin);
  }
  rebuild_tree(pin);
  if (first && doc().refresh_node_and_fit) doc().refresh_node_and_fit(current_node, 0);
  redraw("CShellDoc::AddPinToModel");
}

void install_placement_commands() {
  if (!pick_hooks().pick_surface_point_normal) pick_hooks().pick_surface_point_normal = pick_point_with_normal;
  DragModeServices& d = drag_mode_services();
  if (!d.add_pin_to_model) d.add_pin_to_model = AddPinToModel;
  if (!d.drain_hole_continue) d.drain_hole_continue = FinishDrainHoles;
  add_new_shell_step() = AddNewShell;
}
