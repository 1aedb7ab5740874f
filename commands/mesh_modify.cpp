#include "commands/mesh_modify.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "app/boolean_dialog.h"
#include "app/fix_dialogs.h"
#include "app/command_ids.h"
#include "app/input_lock.h"
#include "app/macros.h"
#include "app/mesh_tool_dialog_hooks.h"
#include "app/settings_ids.h"
#include "app/undo_history.h"
#include "commands/operation_frame.h"
#include "commands/pick_loop.h"
#include "commands/verify_repair.h"
#include "core/alloc.h"
#include "core/edition.h"
#include "core/header_fields.h"
#include "core/operation_status.h"
#include "core/records.h"
#include "core/shell.h"
#include "curves/triangulation_values.h"
#include "model/entity_location.h"
#include "model/io/entity_names.h"
#include "model/ops/mesh_modify_cores.h"
#include "model/ops/reduce_ops.h"
#include "model/model_list.h"
#include "model/operation_values.h"
#include "model/ops/repair_drivers.h"
#include "model/ops/repair_status.h"
#include "model/ops/triangle_extrude.h"
#include "model/entity_kinds.h"
#include "model/op_history.h"
#include "model/selection.h"
#include "select/selection_mode.h"
#include "surfaces/surface_triangulation.h"
#include "view/refresh_views.h"
#include "view/triangle_counts.h"

namespace {

MeshModifyServices g_services;
int g_offset_colour_asked = 0;  // set for the rest of the run once asked

constexpr float kLargest = 3.4028235e38f;

constexpr int IDS_SELECT_SURFACE_MODEL = 40067;
constexpr int IDS_UNDO_REDUCE = 40076;
constexpr int IDS_UNDO_TRIANGULATE = 40078;
constexpr int IDS_UNDO_REFINE = 40089;
constexpr int IDS_UNDO_OFFSET = 40090;
constexpr int IDS_UNDO_PARTING = 40093;
constexpr int IDS_OP_PARTING = 40143;
constexpr int IDS_OP_OFFSET = 40145;
constexpr int IDS_OP_REDUCED = 40148;
constexpr int IDS_OP_REFINED = 40151;
constexpr int IDS_OP_SURF_TRIANGULATE = 40152;
constexpr int IDS_REDUCTION = 40703;
constexpr int IDS_TRIANGULATE_FAILED_SURFACES = 40705;
constexpr int IDS_TRIANGULATE_NOT_STARTED = 40706;
constexpr int IDS_OFFSET_READY = 40707;
constexpr int IDS_REFINE_READY = 40708;
constexpr int IDS_BOOLEAN_WARNING = 41435;
constexpr int IDS_ASK_REPAIR_COLOURS = 41486;
constexpr int IDS_DRAFT_BAD = 41539;
constexpr int IDS_DRAFT_NONE = 41540;
constexpr int IDS_OFFSET_COLOUR = 41544;
constexpr int IDS_OFFSET_ROUND = 41545;

constexpr int kExpertMode = 2;

DocumentServices& doc() { return document_services(); }

void rebuild_tree(int32_t* result) {
  if (doc().rebuild_model_tree) doc().rebuild_model_tree(1, 0, result, 1, 1);
}
void refresh(int hide_others) {
  if (doc().refresh_node_and_fit) doc().refresh_node_and_fit(current_node, hide_others);
}
int check_orientation(int ask, int command) {
  return doc().check_orientation ? doc().check_orientation(ask, 0, command) : 1;
}

void record_undo_step(int name_id) {
  if (current_node && !model_is_empty())
    undo_history().RecordStep(frame_text(name_id), undo_model_snapshot);
}

void add_file_name(int32_t*& result, const std::string& file) {
  if (file.empty() || !result || result == model_buffer) return;
  std::size_t inserted = 0;
  add_filename_record(&result, model_buffer, file, &inserted);
}

std::vector<int32_t*> selected_records() {
  std::vector<int32_t*> out;
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n))
    if (int32_t* r = model_node_entity(n)) out.push_back(r);
  return out;
}

// With the ROOT alone selected, every top-level model becomes selected: by
// the document, else by the model list's nodes of the listed groups.
bool select_whole_model_when_root() {
  if (selection_count() != 1 || !model_buffer || current_record() != model_buffer) return false;
  if (doc().multiselect_all_groups) {
    doc().multiselect_all_groups();
    return true;
  }
  selection_clear();
  for (ModelNode* n = model_list_head; n; n = n->next) {
    const int32_t* rec = model_node_entity(n);
    if (rec && rec != model_buffer && group_is_listed(rec)) selection_add(n);
  }
  return true;
}

// The text with its first conversion `conversion` replaced by value.
std::string with_value(const std::string& text, std::string_view conversion,
                       const std::string& value) {
  return with_values(text, conversion, {value});
}

void warn(int text_id) {
  if (!macro_hides_dialogs()) MsgBoxWarn(frame_text(text_id).c_str());
}

// Without the command's core: "<operation> is not available." and false,
// before any question, page or undo step.
bool core_present(int command, const char* operation) {
  if (mesh_modify_core_present(command)) return true;
  command_not_available(operation);
  return false;
}

}  // namespace

MeshModifyServices& mesh_modify_services() { return g_services; }

void mesh_modify_reset() {
  g_services = MeshModifyServices{};
  g_offset_colour_asked = 0;
}

bool mesh_modify_core_present(int command) {
  const MeshModifyCores& c = mesh_modify_cores();
  switch (command) {
    case ID_REDUCE: return c.reduce_model != nullptr;
    case ID_REFINE: return c.refine_model != nullptr;
    case ID_OFFSET: return c.offset_models != nullptr;
    case ID_PARTING: return c.check_draft_angles != nullptr;
    case ID_TRIANGULATE: return surface_triangulation_hooks().triangulate_surfaces != nullptr;
    case ID_BOOLEAN: return boolean_dialog_available();
    case ID_SEPARATE: return false;
    case ID_FIXMODEL_CHECKTHINWALLS:
      return c.check_thin_walls && fix_dialog_hooks().thin_wall;
    case ID_EXTRUDE_ICSURF: return fix_dialog_hooks().extrude_surface != nullptr;
    case kIdCreateBasket: return c.create_basket && fix_dialog_hooks().create_basket;
    case ID_REDUCE_TRIANGLES: return mesh_tool_dialog_hooks().edge_reduce != nullptr;
    default: return true;
  }
}

// ---- Reduce and Refine ----

namespace {

// The start the reduce commands share: busy, input off, the error locator
// reset, the undo step; the current model's file name.
std::string begin_reduce() {
  BeginBusyCursor();
  EnableUserInputAndView(0);
  doc_reset_error_locator();
  record_undo_step(IDS_UNDO_REDUCE);
  BeginBusyCursor();
  return entity_get_filename(current_record());
}

// After a reduction: the result named after the file, the tree and view
// redrawn, the share of triangles removed in the message line (two decimals
// with a point, whatever the locale); input enabled again.
// after: the triangles left, or -1 to count the current node's.
void finish_reduce(int32_t* result, const std::string& file, int before, int after = -1) {
  if (result) {
    add_file_name(result, file);
    rebuild_tree(result);
    BeginBusyCursor();
    refresh(1);
    if (after < 0) {
      after = 0;
      node_triangle_count(current_node, &after);
    }
    if (before != 0) {
      char percent[64];
      const double value = (static_cast<double>(before) - after) / before * 100.0;
      const auto end = std::to_chars(percent, percent + sizeof percent, value,
                                     std::chars_format::fixed, 2).ptr;
      command_message_text(
          with_value(frame_text(IDS_REDUCTION), "%.2f", std::string(percent, end)));
    }
    doc_set_modified(1);
  }
  EnableUserInputAndView(1);
  EndBusyCursor();
}

}  // namespace

void OnReduce() {
  if (!core_present(ID_REDUCE, "Reduce")) return;
  if (!current_node) return;
  if (!check_orientation(0, ID_REDUCE)) return;
  int before = 0;
  node_triangle_count(current_node, &before);

  ReductionValues& rv = operation_values().reduction;
  MacroParams& p = macro_params();
  p.Reset();
  p.AddInt(&rv.mode, "FacetedReduceMode", 0, 0, 3);
  p.AddFloat(&rv.max_distance, "FacetedReduceDistTol", 1.0f, 0.0f, kLargest);
  p.AddFloat(&rv.sharp_corner, "FacetedReduceSaveAngle", 1.0f, 0.0f, kLargest);
  p.AddFloat(&rv.min_angle, "FacetedReduceAngleTol", 1.0f, 0.0f, kLargest);
  p.Replay(current_macro_line());
  if (!ShowOperationSettingsFor(8, 6, 2)) return;
  p.RecordLine(ID_REDUCE, current_macro_line());

  const std::string file = begin_reduce();

  int32_t* result = reduce_model(current_record(), 1, frame_text(IDS_OP_REDUCED).c_str());
  finish_reduce(result, file, before);
}

void OnEdgeReduce() {
  if (!current_node) return;
  if (!check_orientation(0, ID_REDUCE_TRIANGLES)) return;
  // The parameters first: Cancel ends the command.
  const auto ask = mesh_tool_dialog_hooks().edge_reduce;
  ReductionValues asked = operation_values().reduction;
  if (!ask || !ask(&asked)) return;
  operation_values().reduction = asked;

  // The selected models; with the ROOT current every top-level model.
  std::vector<int32_t*> models;
  if (current_record() == model_buffer) {
    rec_for_each_child(model_buffer, [&](int32_t* c) {
      models.push_back(c);
      return true;
    });
  } else {
    models = selected_records();
    if (models.empty()) models.push_back(current_record());
  }
  int before = 0;
  if (models.size() > 1) {
    for (int32_t* m : models) {
      int n = 0;
      count_record_triangles(m, &n);
      before += n;
    }
  } else {
    node_triangle_count(current_node, &before);
  }

  // By places: the undo step may move the buffer.
  std::vector<std::ptrdiff_t> places;
  for (int32_t* m : models) places.push_back(m - model_buffer);
  const std::string file = begin_reduce();

  // From the last model to the first: a reduced model shrinks in its place,
  // which moves only the models after it.
  std::sort(places.begin(), places.end());
  const ReduceParams params = reduce_params_from_settings();
  const std::string name = frame_text(IDS_OP_REDUCED);
  int32_t* result = nullptr;
  int after = 0;
  for (auto at = places.rbegin(); at != places.rend(); ++at) {
    if (int32_t* r = reduce_model_inprocess(model_buffer + *at, 1, name.c_str(), params)) {
      result = r;
      int n = 0;
      count_record_triangles(r, &n);
      after += n;
    } else if (progress_stop_flag) {
      break;
    }
  }
  finish_reduce(result, file, before, models.size() > 1 ? after : -1);
}

void OnRefine() {
  if (!core_present(ID_REFINE, "Refine")) return;
  if (!large_model_question()) return;
  if (!current_node) return;
  if (!check_orientation(0, ID_REFINE)) return;

  MeshOperationValues& mv = operation_values().mesh;
  MacroParams& p = macro_params();
  p.Reset();
  p.AddFloat(&mv.refine_edge_length, "ModifyRefineEdgeLen", 1.0f, 0.0f, kLargest);
  p.AddInt(&mv.refine_mode, "ModifyRefineAvgLen", 0, 0, 32767);
  p.Replay(current_macro_line());
  if (!ShowOperationSettingsFor(7, 6, 3)) return;
  p.RecordLine(ID_REFINE, current_macro_line());

  BeginBusyCursor();
  EnableUserInputAndView(0);
  SetOperationError("Sorry, refine operation unfinished");
  doc_reset_error_locator();
  record_undo_step(IDS_UNDO_REFINE);
  BeginBusyCursor();
  const std::string file = entity_get_filename(current_record());

  int32_t* result = refine_model(current_record(), 1, frame_text(IDS_OP_REFINED).c_str());
  if (result) {
    add_file_name(result, file);
    rebuild_tree(result);
    BeginBusyCursor();
    refresh(1);
    command_message(IDS_REFINE_READY);
    doc_set_modified(1);
  }
  EnableUserInputAndView(1);
  EndBusyCursor();
}

// ---- Offset ----

namespace {

// The selected records (the current one when none is); the selection cleared.
std::vector<int32_t*> take_selected_records() {
  std::vector<int32_t*> records = selected_records();
  if (records.empty() && current_record()) records.push_back(current_record());
  selection_clear();
  return records;
}

// The offset's or the basket's result in the tree and the views with
// "Offset ready."; drawing and input on again.
void finish_offset(int32_t* result, const std::string& file) {
  if (result) {
    add_file_name(result, file);
    rebuild_tree(result);
    BeginBusyCursor();
    doc_draw_hold(0);
    refresh(0);
    command_message(IDS_OFFSET_READY);
    doc_set_modified(1);
  }
  doc_draw_hold(0);
  doc_update_error_locator();
  EnableUserInputAndView(1);
  EndBusyCursor();
}

}  // namespace

void OnOffset() {
  if (!core_present(ID_OFFSET, "Offset")) return;
  OperationFrameState& f = operation_frame();
  ClearCounters(f.counters.data(), static_cast<int>(f.counters.size()));
  if (!current_node || GetOperationStatus() != 0) return;
  select_whole_model_when_root();
  if (!check_orientation(1, ID_OFFSET)) return;
  if (IsMvpEdition() && !g_offset_colour_asked) {
    g_offset_colour_asked = 1;
    if (!MsgBoxYesNo(frame_text(IDS_OFFSET_COLOUR).c_str())) return;
  }

  doc_reset_error_locator();
  MeshOperationValues& mv = operation_values().mesh;
  MacroParams& p = macro_params();
  p.Reset();
  p.AddInt(&mv.offset_direction, "ModifyOffsetDir", 0, 0, 1);
  p.AddInt(&mv.offset_round, "ModifyOffsetRounding", 1, 0, 1);
  p.AddInt(&mv.offset_repair_intersections, "ModifyOffsetCheckInters", 1, 0, 1);
  p.AddFloat(&mv.offset_distance, "ModifyOffsetDist", 1.0f, 0.0f, kLargest);
  p.Replay(current_macro_line());
  if (!ShowOperationSettingsFor(5, 6, 0)) return;
  if (IsMvpEdition() && mv.offset_round && !MsgBoxYesNo(frame_text(IDS_OFFSET_ROUND).c_str()))
    return;
  p.RecordLine(ID_OFFSET, current_macro_line());

  BeginBusyCursor();
  EnableUserInputAndView(0);
  doc_reset_error_locator();
  record_undo_step(IDS_UNDO_OFFSET);
  BeginBusyCursor();
  const std::string file = entity_get_filename(current_record());

  std::vector<int32_t*> records = take_selected_records();
  int32_t* result = offset_models(0, frame_text(IDS_OP_OFFSET).c_str(), records.data(),
                                  static_cast<int>(records.size()));
  finish_offset(result, file);
}

// ---- Triangulate ----

void OnTriangulate() {
  if (!core_present(ID_TRIANGULATE, "Triangulate")) return;
  if (!large_model_question()) return;
  if (!current_node) return;
  if (doc().check_selection_has_data && !doc().check_selection_has_data(IDS_UNDO_TRIANGULATE))
    return;
  if (!record_contains_surface(current_record())) {
    warn(IDS_SELECT_SURFACE_MODEL);
    return;
  }

  TriangulationValues& tv = triangulation_values();
  MacroParams& p = macro_params();
  p.Reset();
  // Each key once: a second "FacetedTriangTol" would replay a missing key as 0.
  p.AddFloat(&tv.surface_accuracy, "FacetedTriangTol", 0.1f, 0.0f, kLargest);
  p.AddFloat(&tv.boundary_accuracy, "FacetedBdrAccuracy", 0.1f, -1.0f, kLargest);
  p.AddFloat(&tv.triangle_error_tolerance, "FacetedTriangErrorTol", 0.1f, -1.0f, kLargest);
  p.AddFloat(&tv.max_edge_length, "FacetedTriangMaxTrEdge", 0.1f, -2.0f, kLargest);
  p.AddInt(&tv.pages_control, "FacetedTriangSTLpp", 0, 0, 1);
  p.Replay(current_macro_line());
  second_engine_choice() = 0;
  if (!ShowOperationSettingsFor(0, 5, 3)) return;
  p.RecordLine(ID_TRIANGULATE, current_macro_line());

  BeginBusyCursor();
  EnableUserInputAndView(0);
  SetOperationError("Sorry, triangulation operation unfinished");
  doc_reset_error_locator();
  record_undo_step(IDS_UNDO_TRIANGULATE);
  BeginBusyCursor();
  const std::string file = entity_get_filename(current_record());
  const char* record_name = get_record_name(current_record());
  const std::string name = record_name ? record_name : "";

  int engine = 0;
  if (second_engine_choice()) {
    SecondEngineSettings s;
    s.fill_gaps = 0;
    s.triangle_tolerance = tv.surface_accuracy;
    s.limit_edge_length = tv.max_edge_length >= 0.0f ? 1 : 0;
    if (s.limit_edge_length) s.edge_length_tolerance = tv.max_edge_length;
    set_second_engine_settings(s);
    engine = 1;
  }

  int failed = 0;
  int32_t* result = triangulate_surfaces(engine, name.c_str(), current_record(), &failed,
                                         frame_text(IDS_OP_SURF_TRIANGULATE).c_str());
  if (result) {
    add_file_name(result, file);
    if (failed > 0)
      command_message_text(with_value(frame_text(IDS_TRIANGULATE_FAILED_SURFACES), "%1d",
                                      std::to_string(failed)));
    rebuild_tree(result);
    doc_draw_hold(0);
    BeginBusyCursor();
    refresh(1);
    doc_set_modified(1);
  } else if (failed == -1) {
    doc_draw_hold(0);
    command_message(IDS_TRIANGULATE_NOT_STARTED);
    EndBusyCursor();
    EnableUserInputAndView(1);
    return;
  }
  if (result && tv.pages_control == 1) {
    // The repair of the new triangles is shown in repair colours whatever the
    // answer to the colour question.
    OnRepair();
    show_repair_colours();
  }
  if (doc().show_model_tree_and_tools) doc().show_model_tree_and_tools();
  EnableUserInputAndView(1);
  EndBusyCursor();
}

// ---- Check Draft Angle ----

void CheckDraftAngle(int full) {
  if (!core_present(ID_PARTING, "Check Draft Angle")) return;
  if (!large_model_question()) return;
  if (!current_node) return;
  const bool whole_model = select_whole_model_when_root();
  MeshOperationValues& mv = operation_values().mesh;
  if (full) {
    if (!check_orientation(1, ID_PARTING)) return;
    MacroParams& p = macro_params();
    p.Reset();
    p.AddFloat(&mv.draft_angle, "PartingDraftAngle", 1.0f, 0.0f, kLargest);
    p.Replay(current_macro_line());
    if (!ShowOperationSettings(7, 0)) return;
    p.RecordLine(ID_PARTING, current_macro_line());
    BeginBusyCursor();
    doc_reset_error_locator();
    record_undo_step(IDS_UNDO_PARTING);
  }
  BeginBusyCursor();
  const std::string file = entity_get_filename(current_record());
  const std::string name = frame_text(IDS_OP_PARTING);
  EnableUserInput(0);

  int bad = 0;
  int32_t* result = check_draft_angles(current_record(), mv.draft_angle, &bad, name.c_str());
  doc_set_modified(1);
  if (result) {
    add_file_name(result, file);
    if (bad > 0 && get_colour_display_mode() != kRepairColourMode &&
        command_question(IDS_ASK_REPAIR_COLOURS, stg::STG_HD_DISPLAY_MODE_REPAIR_2, true))
      show_repair_colours();
    rebuild_tree(whole_model ? model_buffer : result);
    BeginBusyCursor();
    refresh(0);
    if (bad > 0) {
      command_message_text(
          with_value(frame_text(IDS_DRAFT_BAD), "%1d", std::to_string(bad)));
    } else {
      command_message(IDS_DRAFT_NONE);
    }
    doc_set_modified(1);
  }
  doc_update_error_locator();
  EnableUserInputAndView(1);
  EndBusyCursor();
}

void OnParting() { CheckDraftAngle(1); }

// ---- Boolean and Separate ----

namespace {

// A result the Boolean windows put into the model: the tree, the modified flag.
void show_boolean_result(int32_t* result) {
  DocumentServices& doc = document_services();
  if (doc.rebuild_model_tree)
    doc.rebuild_model_tree(1, 0, result, 1, 1);
  else
    selection_rebuild_top_level(result);
  doc_set_modified(1);
}

}  // namespace

void OnBoolean() {
  if (!boolean_dialog_available()) {
    MsgBoxWarn("The Boolean dialog is not available.");
    return;
  }
  const int mode = g_services.user_mode ? g_services.user_mode() : 0;
  if (IsMvpEdition() && mode != kExpertMode &&
      !MsgBoxYesNo(frame_text(IDS_BOOLEAN_WARNING).c_str()))
    return;
  if (!current_node) return;
  BooleanDialogHooks& dlg = boolean_dialog_hooks();
  dlg.end_picking = cancel_pick_loop;
  dlg.show_result = show_boolean_result;
  if (!dlg.exists() && !dlg.create()) return;
  if (dlg.picking_step() == 4) {
    dlg.destroy();
    return;
  }
  dlg.enable_ok(false);
  dlg.show();
  SetOperationStatus(kOperationBusy, "Sorry, Boolean operation unfinished");
}

void OnBooleanMultiple() {
  BooleanDialogHooks& dlg = boolean_dialog_hooks();
  if (!dlg.multiple_join) return;
  // The root alone stands for every model.
  select_whole_model_when_root();
  if (selection_count() < 2) {
    MsgBoxWarn("Select two or more shells using multiselection.");
    return;
  }
  if (!current_node) return;
  dlg.show_result = show_boolean_result;
  EnableUserInputAndView(0);
  dlg.multiple_join();
  EnableUserInputAndView(1);
}

void OnSeparate() { command_message_text("Not yet implemented"); }

// ---- Check Thin Walls, Extrude from surface, Create Basket ----

namespace {

constexpr int IDS_UNDO_THIN_WALL = 40163;
constexpr int IDS_SELECT_STL_MODEL = 40068;
constexpr int IDS_UNDO_EXTRUDE = 41414;
constexpr int IDS_SELECT_SHELL_OR_SURFACE = 41559;
constexpr int IDS_EXTRUDE_COLOUR = 41560;
constexpr int IDS_THIN_WALLS_FOUND = 41575;
constexpr int IDS_THIN_WALLS_NONE = 41576;
constexpr int kMeshSurface = 210;  // a face of a triangle model

int g_extrude_colour_asked = 0;  // set for the rest of the run once asked


}  // namespace

void OnFixmodelCheckthinwalls() {
  if (!core_present(ID_FIXMODEL_CHECKTHINWALLS, "Check Thin Walls")) return;
  if (!current_node) return;
  const bool whole_model = select_whole_model_when_root();
  if (doc().check_orientation && !doc().check_orientation(1, 1, ID_FIXMODEL_CHECKTHINWALLS)) return;
  doc_reset_error_locator();
  BeginBusyCursor();
  EnableUserInputAndView(0);
  RepairValues& rv = operation_values().repair;
  if (fix_dialog_hooks().thin_wall(&rv.thin_wall_check)) {
    refresh_views();
    record_undo_step(IDS_UNDO_THIN_WALL);
    BeginBusyCursor();
    const std::string file = entity_get_filename(current_record());
    int thin = 0;
    int32_t* result = mesh_modify_cores().check_thin_walls(current_record(), rv.thin_wall_check, &thin);
    if (result) {
      add_file_name(result, file);
      if (thin > 0 && get_colour_display_mode() != kRepairColourMode &&
          command_question(IDS_ASK_REPAIR_COLOURS, stg::STG_HD_DISPLAY_MODE_REPAIR_3, IsMvpEdition()))
        show_repair_colours();
      rebuild_tree(whole_model ? model_buffer : result);
      BeginBusyCursor();
      refresh(0);
      if (thin > 0)
        command_message_text(
            with_value(frame_text(IDS_THIN_WALLS_FOUND), "%1d", std::to_string(thin)));
      else
        command_message(IDS_THIN_WALLS_NONE);
      doc_set_modified(1);
    }
  }
  doc_update_error_locator();
  EnableUserInputAndView(1);
  EndBusyCursor();
}

void DoExtrudeIcsurf() {
  if (!core_present(ID_EXTRUDE_ICSURF, "Extrude")) return;
  if (!current_node || GetOperationStatus() != 0) return;
  if (selection_count() > 1) {
    MsgBoxOk(frame_text(IDS_SELECT_SHELL_OR_SURFACE).c_str());
    return;
  }
  int32_t* rec = current_record();
  if (!rec || !entity_has_polyhd(rec)) {
    warn(IDS_SELECT_STL_MODEL);
    return;
  }
  if (rec_subtype(rec) != ICKTXT && rec_subtype(rec) != kMeshSurface) {
    MsgBoxOk(frame_text(IDS_SELECT_SHELL_OR_SURFACE).c_str());
    return;
  }
  if (IsMvpEdition() && !g_extrude_colour_asked) {
    g_extrude_colour_asked = 1;
    if (!MsgBoxYesNo(frame_text(IDS_EXTRUDE_COLOUR).c_str())) return;
  }
  int32_t* group = group_holding(rec);
  const bool closed = group && count_closed_polygons(group) > 0;
  int direction = 6;
  float thickness = 1.0f;
  int solid = closed ? 1 : 0;
  if (!fix_dialog_hooks().extrude_surface(&direction, &thickness, &solid)) return;

  BeginBusyCursor();
  EnableUserInputAndView(0);
  refresh_views();
  // Records are found again by their places after the undo snapshot.
  const std::ptrdiff_t rec_at = rec - model_buffer;
  record_undo_step(IDS_UNDO_EXTRUDE);
  BeginBusyCursor();
  rec = model_buffer + rec_at;
  group = group_holding(rec);
  if (group) op_history_begin(group, nullptr, ID_EXTRUDE_ICSURF);
  doc_draw_hold(1);

  int32_t* result = extrude_triangles(rec, direction, thickness, solid);
  if (result) {
    const std::ptrdiff_t shown_at = result - model_buffer;
    int32_t* owner = get_record_listdepth(result) == LEVEL_OBJECT ? group_holding(result) : result;
    if (owner) {
      // The repair replaces the group: the result is its repaired group.
      int32_t* repaired = repair_joined_result(owner, closed, "Extruded");
      result = repaired ? repaired : model_buffer + shown_at;
    }
    op_history_mark(result, nullptr);
    rebuild_tree(result);
    doc_draw_hold(0);
    BeginBusyCursor();
    refresh(0);
    doc_set_modified(1);
  }
  doc_draw_hold(0);
  EnableUserInputAndView(1);
  EndBusyCursor();
}

void OnExtrudeIcsurf() { DoExtrudeIcsurf(); }

void OnCreateBasket() {
  if (!core_present(kIdCreateBasket, "Create Basket")) return;
  OperationFrameState& f = operation_frame();
  ClearCounters(f.counters.data(), static_cast<int>(f.counters.size()));
  if (!current_node || GetOperationStatus() != 0) return;
  select_whole_model_when_root();
  if (!check_orientation(1, ID_OFFSET)) return;
  doc_reset_error_locator();
  float thickness = 0.1f, inside = 100.0f;
  if (!fix_dialog_hooks().create_basket(&thickness, &inside)) return;

  BeginBusyCursor();
  EnableUserInputAndView(0);
  refresh_views();
  record_undo_step(IDS_UNDO_OFFSET);
  BeginBusyCursor();
  const std::string file = entity_get_filename(current_record());
  std::vector<int32_t*> records = take_selected_records();
  int32_t* result = mesh_modify_cores().create_basket(0, frame_text(IDS_OP_OFFSET).c_str(),
                                                      records.data(),
                                                      static_cast<int>(records.size()), thickness,
                                                      inside);
  finish_offset(result, file);
}

void extrude_commands_reset() { g_extrude_colour_asked = 0; }
