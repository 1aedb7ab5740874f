#include "commands/verify_repair.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "app/auto_repair_verdict.h"
#include "app/fix_dialogs.h"
#include "app/command_ids.h"
#include "app/input_lock.h"
#include "app/macros.h"
#include "app/message_boxes.h"
#include "app/operation_mode.h"
#include "app/settings_ids.h"
#include "app/undo_history.h"
#include "commands/operation_frame.h"
#include "app/text_format.h"
#include "core/alloc.h"
#include "core/edition.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "core/shell.h"
#include "curves/triangulation_values.h"
#include "mesh/kept_walks.h"
#include "model/ops/auto_repair.h"
#include "model/ops/gap_curves.h"
#include "model/entity_location.h"
#include "model/io/entity_names.h"
#include "model/io/surface_checks.h"
#include "model/model_list.h"
#include "model/operation_values.h"
#include "model/ops/repair_drivers.h"
#include "model/ops/repair_status.h"
#include "model/ops/repair_verdict.h"
#include "model/ops/tool_op_helpers.h"
#include "model/selection.h"
#include "model/triangle_topology.h"
#include "model/io/undo_snapshots.h"
#include "select/model_status.h"
#include "select/selection_mode.h"
#include "view/display_values.h"
#include "view/refresh_views.h"
#include "view/repair_colours.h"

namespace {

// Verify Surfaces' duplicate search: counter 0 gets the surfaces moved.
int find_duplicates(int32_t* rec, const char* name, int32_t* counters, const char* verify_name,
                    const char* duplicate_name) {
  int found = 0;
  int32_t* duplicates = nullptr;
  const int done =
      surface_find_duplicates(rec, name, &found, verify_name, duplicate_name, &duplicates);
  if (duplicates)
    rec_for_each_child(duplicates, [&](const int32_t* c) {
      if (get_record_maintype(c) == SURFACE) ++counters[0];
      return true;
    });
  return done;
}

// Verify Surfaces' gap search: counter 1 gets the gap curves; the group,
// when it has gaps, is the record to select.
int find_gaps(int32_t* rec, const char* /*name*/, int32_t* counters, int32_t** result) {
  int found = 0;
  int32_t* group = surface_find_gaps(rec, &found);
  if (!group) return 0;
  if (found) {
    const int32_t* curves = nullptr;
    rec_for_each_child(group, [&](const int32_t* c) {
      curves = c;
      return true;
    });
    if (curves) rec_for_each_child(curves, [&](const int32_t*) { return ++counters[1] > 0; });
    if (result) *result = group;
  }
  return 1;
}

RepairCoreHooks start_hooks() {
  RepairCoreHooks h;
  h.verify_surface_duplicates = find_duplicates;
  h.verify_surface_gaps = find_gaps;
  h.repair_via_tool = ::repair_via_tool;
  h.fill_gap_polygons = fill_gap;
  h.extrude_gap_to_level = extrude_gap;
  h.ensure_icktxt = ::ensure_icktxt;
  return h;
}

RepairCoreHooks g_core = start_hooks();

constexpr int IDS_STOPPED_BY_USER = 41604;
constexpr int IDS_SELECT_SURFACE_MODEL = 40067;
constexpr int IDS_UNDO_VERIFY = 40073;
constexpr int IDS_UNDO_REPAIR = 40074;
constexpr int IDS_UNDO_AUTO_REPAIR = 40110;
constexpr int IDS_UNDO_EXTRUDE_GAP = 40114;
constexpr int IDS_UNDO_FILL_GAP = 40350;
constexpr int IDS_UNDO_SELF_INTERSECT = 41441;
constexpr int IDS_OP_VERIFIED = 40139;
constexpr int IDS_OP_REPAIRED = 40141;
constexpr int IDS_OP_SELF_INTERSECTED = 32533;
constexpr int IDS_NO_MULTISELECTION = 41546;
constexpr int IDS_SELECT_GAP_OR_SET = 40248;
constexpr int IDS_SELECT_GAP = 40250;
constexpr int IDS_REPAIR_ORIENT_ONLY = 40700;
constexpr int IDS_ASK_REREPAIR = 41533;
constexpr int IDS_ASK_REPAIR_COLOURS = 41486;
constexpr int IDS_ALL_ERRORS_ON = 41487;
constexpr int IDS_SELF_INTERSECT_SHELLS = 41440;
constexpr int IDS_SELF_INTERSECT_TIP = 41447;
constexpr int IDS_VERIFY_OPEN_TREE = 40055;
constexpr int IDS_VERIFY_ERRORS_FOUND = 40056;
constexpr int IDS_SETTINGS_DO_NOTHING = 41093;
constexpr int IDS_VERIFYING_SURFACES = 41094;
constexpr int IDS_SURF_VERIFY = 40140;
constexpr int IDS_SURF_DUPLICATE = 40138;
constexpr int IDS_MEMORY_END_OR_ABORTED = 41567;
constexpr int IDS_SURF_DUPLICATES = 40698;
constexpr int IDS_SURF_GAPS = 40699;

// Auto Repair's command: the command table has no row of its own for it, so
// it records and checks under the solid menu's Auto-Repair.

constexpr int kLevelGroupWords = 76;  // header words up to 75 are read

DocumentServices& doc() { return document_services(); }

void redraw(const char* reason) {
  if (doc().redraw_all_views) doc().redraw_all_views(reason);
}

void rebuild_tree(int32_t* result) {
  if (doc().rebuild_model_tree) {
    doc().rebuild_model_tree(1, 0, result, 1, 1);
  } else {
    selection_rebuild_top_level(result);
  }
}
void refresh(int hide_others) {
  if (doc().refresh_node_and_fit) doc().refresh_node_and_fit(current_node, hide_others);
}
int check_orientation(int command) {
  return doc().check_orientation ? doc().check_orientation(0, 0, command) : 1;
}
void show_tree_and_tools_when_errors() {
  int unverified = 0, verified = 0, with_errors = 0;
  if (model_error_summary(&unverified, &verified, &with_errors) && doc().show_model_tree_and_tools)
    doc().show_model_tree_and_tools();
}

// Whether a step was recorded.
bool record_undo_step(int name_id) {
  return current_node && !model_is_empty() &&
         undo_history().RecordStep(frame_text(name_id), undo_model_snapshot) == 1;
}

// After a stopped run: the model as it was, in the tree and the views.
void put_back_stopped(ModelBeforeRun& before, const char* reason) {
  int32_t* back = before.restore();
  rebuild_tree(back ? back : model_buffer);
  redraw(reason);
}

// The records of the selected nodes, in selection order.
std::vector<int32_t*> selected_records() {
  std::vector<int32_t*> out;
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n))
    if (int32_t* r = model_node_entity(n)) out.push_back(r);
  return out;
}

void select_whole_model_when_root() {
  if (selection_count() == 1 && current_record() == model_buffer && doc().multiselect_all_groups)
    doc().multiselect_all_groups();
}

// The source file's name: the current record's, else that of the first
// selected record holding one (of several models selected, the current one
// may be a group a Verify made, which holds none).
std::string source_file_name() {
  std::string file = entity_get_filename(current_record());
  if (file.empty() && selection_is_multiple())
    for (int32_t* r : selected_records()) {
      file = entity_get_filename(r);
      if (!file.empty()) break;
    }
  return file;
}

// Adds the remembered file name to the result's group.
void add_file_name(int32_t*& result, const std::string& file) {
  if (file.empty() || !result || result == model_buffer) return;
  std::size_t inserted = 0;
  add_filename_record(&result, model_buffer, file, &inserted);
}

// The current model, or with several selected any selected model, has been
// repaired already.
bool selection_prepared() {
  if (!selection_is_multiple()) return group_is_prepared(current_record()) != 0;
  for (int32_t* r : selected_records())
    if (group_is_prepared(r)) return true;
  return false;
}

bool holds_mesh(const int32_t* rec) {
  if (!rec) return false;
  // Surfaces are drawn as triangle models but are verified by the surface
  // checks.
  if (rec_subtype(rec) == POLYHD || rec_subtype(rec) == ICSURF ||
      (entity_is_triangle_model(rec) && get_record_maintype(rec) != SURFACE))
    return true;
  bool found = false;
  rec_for_each_child(rec, [&](const int32_t* c) {
    found = holds_mesh(c);
    return !found;
  });
  return found;
}

void show_all_error_kinds() { InitDisplayTrAllErrors(); }

// The colour-mode question and the all-errors notice after a report.
void offer_repair_display(int all_errors_setting, const char* reason, bool force_colours) {
  if (get_colour_display_mode() != kRepairColourMode) {
    const int yes = command_question(IDS_ASK_REPAIR_COLOURS, stg::STG_HD_DISPLAY_MODE_REPAIR, true);
    if (yes || force_colours) set_colour_display_mode(kRepairColourMode);
  }
  const int colours = get_colour_display_mode() == kRepairColourMode ? 1 : 0;
  if (colours != get_scene_repair_colours()) {
    set_scene_repair_colours(colours);
    redraw(reason);
  }
  if (!all_error_kinds_displayed()) {
    const std::string text = frame_text(IDS_ALL_ERRORS_ON);
    if (IsMvpEdition()) {
      command_message_text(text);
    } else if (!macro_hides_dialogs()) {
      HidableMsgBoxStyle1(text.c_str(), all_errors_setting);
    }
    redraw(reason);
    show_all_error_kinds();
  }
}

ModelStatusTexts status_texts() {
  return {frame_text(IDS_VERIFY_ERRORS_FOUND), frame_text(IDS_VERIFY_OPEN_TREE),
          frame_text(40058)};
}

std::string model_status_text(int32_t* rec, int kind) {
  if (doc().model_status_text) return doc().model_status_text(rec, kind);
  return get_model_status_text(rec, kind, status_texts());
}

int root_child_count() { return count_child_records(model_buffer); }

// The ROOT's last n children: the groups a run appended.
std::vector<const int32_t*> last_children(int n) {
  std::vector<const int32_t*> all;
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    all.push_back(c);
    return true;
  });
  n = std::clamp(n, 0, static_cast<int>(all.size()));
  return {all.end() - n, all.end()};
}

void stop_report() {
  if (!progress_stop_flag) return;
  command_message(IDS_STOPPED_BY_USER);
  progress_stop_flag = 0;
}

// Without the operation's core: "<operation> is not available." and false,
// before any question, page or undo step.
bool core_present(bool present, const char* operation) {
  if (present) return true;
  command_not_available(operation);
  return false;
}

// A gap curve (list type 32).
bool is_gap_curve(const int32_t* rec) { return rec && rec_listtype(rec) == 32; }

bool is_curve_set_with_gap(int32_t* rec) {
  if (!rec || rec_subtype(rec) != INTERSET3) return false;
  bool found = false;
  rec_for_each_child(rec, [&](int32_t* c) {
    found = is_gap_curve(c);
    return !found;
  });
  return found;
}


// Verify (mode 0) or Repair (mode 1): of each listed record on its own with
// each_shell, else one run of the current record or of the listed records
// together, the sources deleted and the tree refreshed.
int32_t* run_verify_repair(int mode, bool each_shell, std::vector<int32_t*>& list,
                           const std::string& name) {
  if (!list.empty() && each_shell)
    return verify_repair_each_shell(list.data(), static_cast<int>(list.size()), 1, mode,
                                    name.c_str());
  RepairRunRequest req;
  req.entity = current_record();
  req.delete_sources = 1;
  req.mode = mode;
  req.refresh_tree = 1;
  req.name_suffix = name.c_str();
  req.list = list.empty() ? nullptr : list.data();
  req.count = static_cast<int>(list.size());
  return verify_repair_shells(req);
}

// A gap operation starts: busy, input off, its unfinished text set, the
// locator reset, the undo step recorded and the drawing held.
void begin_gap_operation(const char* unfinished, int undo_id) {
  BeginBusyCursor();
  EnableUserInputAndView(0);
  SetOperationError(unfinished);
  doc_reset_error_locator();
  record_undo_step(undo_id);
  BeginBusyCursor();
  // The progress polls of the topology update let the views draw, and a
  // drawing walks the mesh with the visit marks the update is using.
  doc_draw_hold(1);
}

// A gap operation ends: its result, when there is one, shown in the tree and
// the views and the document marked modified; drawing and input on again.
void end_gap_operation(int32_t* result) {
  doc_draw_hold(0);
  if (result) {
    rebuild_tree(result);
    BeginBusyCursor();
    refresh(0);
    doc_set_modified(1);
  }
  EnableUserInputAndView(1);
  EndBusyCursor();
}

}  // namespace

// The stored colour mode and the views' switch go together.
void show_repair_colours() {
  if (get_colour_display_mode() != kRepairColourMode) set_colour_display_mode(kRepairColourMode);
  set_scene_repair_colours(1);
}

int32_t* group_holding(int32_t* rec) {
  int32_t* group = nullptr;
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    if (rec >= c && rec < rec_end(c)) group = c;
    return group == nullptr;
  });
  return group;
}

RepairCoreHooks& repair_core_hooks() { return g_core; }
void repair_core_hooks_reset() { g_core = start_hooks(); }

bool repair_core_present(int command) {
  switch (command) {
    case ID_EASY_REPAIR: return g_core.repair_via_tool != nullptr;
    case ID_FILL_GAP: return g_core.fill_gap_polygons && g_core.ensure_icktxt;
    case ID_DROP_GAP: return g_core.extrude_gap_to_level && g_core.ensure_icktxt;
    case ID_SOLID_JOINGAPS: return g_core.ensure_icktxt != nullptr;
    case ID_STL_EXTRUDE: return g_core.repair_via_tool && fix_dialog_hooks().stl_extrude;
    default: return true;
  }
}

// ---- Verify ----

void ShowVerifyReport(const int* name_ids, const int32_t* counters, int n, int kind) {
  bool any = false;
  for (int i = 0; i < n; ++i) any = any || counters[i] != 0;
  std::string text;
  if (any) {
    text = frame_text(IDS_VERIFY_ERRORS_FOUND);
    for (int i = 0; i < n; ++i)
      if (counters[i]) text += "\n - " + frame_text(name_ids[i]);
    text += "\n\n" + frame_text(IDS_VERIFY_OPEN_TREE);
  } else {
    switch (kind) {
      case 0: text = frame_text(40057); break;
      case 1:
        text = frame_text(40058);
        operation_frame().verification_completed = 1;
        break;
      case 2: text = frame_text(40059); break;
      default: text = frame_text(40060); break;
    }
  }
  if (macro_hides_dialogs()) return;
  MsgBoxWarn(text.c_str());
}

int32_t* VerifyShells(int report, int macro, int whole_model) {
  RepairValues& rv = operation_values().repair;
  if (macro) {
    MacroParams& p = macro_params();
    p.Reset();
    p.AddInt(&rv.repair_intersections, "VerifyReportInter", 1, 0, 2);
    p.AddInt(&rv.repair_gaps, "VerifyReportGaps", 0, 0, 1);
    p.AddInt(&rv.intersection_limit, "VerifyTriangleLimit", 30, 0, 1661992960);
    p.AddFloat(&rv.tolerance, "VerifyGapTol", 0.1f, 0.0f, 1e20f);
    p.Replay(current_macro_line());
  }
  rv.repair_intersections = 1;
  if (!whole_model && !ShowOperationSettingsFor(1, 5, 0)) return nullptr;
  if (macro) macro_params().RecordLine(ID_VERIFY, current_macro_line());

  BeginBusyCursor();
  OperationFrameState& f = operation_frame();
  ClearCounters(f.counters.data(), static_cast<int>(f.counters.size()));
  if (!current_node) {
    EndBusyCursor();
    return nullptr;
  }
  doc_reset_error_locator();
  // The snapshot's walk of each tree serves the run's collection.
  const KeepTreeWalks walks;
  ModelBeforeRun before(record_undo_step(IDS_UNDO_VERIFY), current_record());
  EnableUserInput(0);
  BeginBusyCursor();

  const std::string file = source_file_name();
  const std::string name = frame_text(IDS_OP_VERIFIED);
  std::vector<int32_t*> list;
  if (selection_is_multiple()) list = selected_records();

  // The run takes its models out of the model and appends its groups.
  const int kept = root_child_count() - (list.empty() ? 1 : static_cast<int>(list.size()));
  doc_draw_hold(1);
  int32_t* result = run_verify_repair(0, rv.verify_separate_parts != 0, list, name);
  if (progress_stop_flag) {
    put_back_stopped(before, "verify_stopped");
    doc_draw_hold(0);
    EndBusyCursor();
    EnableUserInput(1);
    return nullptr;
  }
  const bool ok = result != nullptr && result != model_buffer;
  if (!result) result = model_buffer;

  add_file_name(result, file);
  rebuild_tree(whole_model ? model_buffer : result);
  doc_draw_hold(0);
  BeginBusyCursor();
  refresh(1);

  if (!whole_model && report && ok) {
    // Every group the run made, each error the check found.
    command_message_text(
        get_groups_status_text(last_children(root_child_count() - kept), status_texts()));
    offer_repair_display(stg::STG_HD_DISPLAY_ALL_ERRORS_2, "verify_stl", false);
  } else {
    f.verification_completed = 1;
  }
  if (macro) show_tree_and_tools_when_errors();
  doc_set_modified(1);
  EndBusyCursor();
  doc_set_modified(1);
  EnableUserInput(1);
  return ok ? result : nullptr;
}

void VerifySurfaces() {
  if (!core_present(g_core.verify_surface_duplicates && g_core.verify_surface_gaps,
                    "Verify Surfaces"))
    return;
  int32_t* rec = current_record();
  if (!rec || !record_contains_surface(rec)) {
    if (!macro_hides_dialogs()) MsgBoxWarn(frame_text(IDS_SELECT_SURFACE_MODEL).c_str());
    return;
  }
  TriangulationValues& tv = triangulation_values();
  MacroParams& p = macro_params();
  p.Reset();
  constexpr float kLargest = 3.4028235e38f;
  p.AddFloat(&tv.duplicate_tolerance, "VerfifySrfDupTol", 0.01f, 0.0f, kLargest);
  p.AddFloat(&tv.error_tolerance, "VerfifySrfGapTol", 0.1f, 0.0f, kLargest);
  p.AddFloat(&tv.accuracy, "VerfifySrfAccuracy", 0.05f, 0.0f, kLargest);
  p.AddInt(&tv.repair_errors, "VerfifySrfReportGap", 1, 0, 1);
  p.AddInt(&tv.repair_duplicates, "VerfifySrfReportDup", 1, 0, 1);
  p.Replay(current_macro_line());
  if (!ShowOperationSettingsFor(2, 5, 1)) return;
  p.RecordLine(ID_VERIFY, current_macro_line());

  int32_t counters[2] = {0, 0};
  const std::string name = get_record_name(rec) ? get_record_name(rec) : "";
  if (!tv.repair_errors && !tv.repair_duplicates) {
    command_message(IDS_SETTINGS_DO_NOTHING);
    return;
  }
  BeginBusyCursor();
  EnableUserInput(0);
  SetOperationError("Sorry, verify operation unfinished");
  doc_reset_error_locator();
  record_undo_step(IDS_UNDO_VERIFY);
  BeginBusyCursor();
  file_progress_reset();
  file_progress_set_title(frame_text(IDS_VERIFYING_SURFACES).c_str());
  file_progress_show();

  int32_t* select = current_record();
  bool ok = true;
  if (tv.repair_duplicates) {
    ok = g_core.verify_surface_duplicates &&
         g_core.verify_surface_duplicates(current_record(), name.c_str(), counters,
                                          frame_text(IDS_SURF_VERIFY).c_str(),
                                          frame_text(IDS_SURF_DUPLICATE).c_str());
  }
  if (ok && tv.repair_errors) {
    int32_t* gaps = nullptr;
    ok = g_core.verify_surface_gaps &&
         g_core.verify_surface_gaps(current_record(), name.c_str(), counters, &gaps);
    if (gaps) select = gaps;
  }
  file_progress_hide();
  if (!ok) {
    command_message(IDS_MEMORY_END_OR_ABORTED);
    if (counters[0] == 0) {
      EndBusyCursor();
      EnableUserInput(1);
      return;
    }
  }
  show_repair_colours();
  rebuild_tree(select);
  BeginBusyCursor();
  refresh(1);
  static const int kNames[2] = {IDS_SURF_DUPLICATES, IDS_SURF_GAPS};
  ShowVerifyReport(kNames, counters, 2, 0);
  EndBusyCursor();
  EnableUserInput(1);
}

void DoVerify(int macro, int whole_model) {
  doc_reset_error_locator();
  BeginBusyCursor();
  if (!current_node) {
    EndBusyCursor();
    return;
  }
  select_whole_model_when_root();
  if (!SuggestGroupLevel(IDS_UNDO_VERIFY, 1)) {
    EndBusyCursor();
    return;
  }
  bool mesh = false, data = false;
  std::vector<int32_t*> walk = selected_records();
  if (walk.empty() && current_record()) walk.push_back(current_record());
  for (int32_t* rec : walk) {
    if (rec_datalen(rec) <= 0) continue;
    if (holds_mesh(rec)) {
      mesh = true;
      break;
    }
    data = true;
  }
  if (mesh) {
    VerifyShells(operation_frame().report_flag, macro, whole_model);
    if (!(macro == 0 && whole_model == 1) && progress_stop_flag) {
      stop_report();
      EndBusyCursor();
      return;
    }
  } else if (data) {
    if (!record_contains_surface(current_record())) {
      if (!macro_hides_dialogs()) MsgBoxWarn(frame_text(IDS_SELECT_SURFACE_MODEL).c_str());
      EndBusyCursor();
      return;
    }
    VerifySurfaces();
  }
  doc_update_error_locator();
  EndBusyCursor();
  doc_set_modified(1);
}

void OnVerify() { DoVerify(1, 0); }

// ---- Repair ----

void DoRepair() {
  OperationFrameState& f = operation_frame();
  RepairValues& rv = operation_values().repair;
  doc_reset_error_locator();
  ClearCounters(f.counters.data(), static_cast<int>(f.counters.size()));
  if (!current_node) return;
  const bool self = f.self_intersection_mode != 0;
  if (!self) select_whole_model_when_root();
  if (!check_orientation(ID_REPAIR)) return;
  if (selection_prepared() && !command_question(IDS_ASK_REREPAIR, stg::STG_HD_REREPAIR_SELECTION, false))
    return;

  int records_before = 0;
  rec_for_each_child(model_buffer, [&](int32_t*) {
    ++records_before;
    return true;
  });

  MacroParams& p = macro_params();
  p.Reset();
  p.AddInt(&rv.fix_gap_fill, "RepairFillGaps", 0, 0, 1);
  p.AddInt(&rv.fix_gap_stitch, "RepairStitchGaps", 0, 0, 1);
  p.AddInt(&rv.fix_minimize, "RepairMinErrors", 0, 0, 1);
  p.AddInt(&rv.fix_intersections, "RepairCheckInter", 0, 0, 1);
  static const char* const kDeleteKeys[6] = {"RepairDelInter",    "RepairDelOverlap",
                                             "RepairDelMultiple", "RepairDelFloating",
                                             "RepairDel3edge",    "RepairDelAtgap"};
  for (int i = 0; i < 6; ++i) p.AddInt(&f.repair_delete[i], kDeleteKeys[i], 0, 0, 1);
  p.AddFloat(&rv.gap_fill_tolerance, "RepairFillGapTol", 1.0f, -3.0f, 1e20f);
  p.AddFloat(&rv.gap_stitch_tolerance, "RepairStitchGapTol", 0.1f, 0.0f, 1e20f);
  p.AddInt(&rv.fix_regenerate_topology, "RepairRegenTopology", 0, 0, 1);
  p.Replay(current_macro_line());
  rv.fix_intersections = 1;

  if (!self) {
    double size = 0;
    if (selection_mesh_size(current_record(), &size)) rv.gap_stitch_tolerance = static_cast<float>(size);
    rv.separate_parts = IsMvpEdition() ? 1 : (selected_flat_open_count() == 0 ? 1 : 0);
    if (!ShowOperationSettingsFor(3, 5, 2)) return;
  }
  p.RecordLine(ID_REPAIR, current_macro_line());

  if (!self && !rv.fix_gap_fill && !rv.fix_gap_stitch && !rv.fix_minimize &&
      !rv.fix_intersections && !command_question(IDS_REPAIR_ORIENT_ONLY, stg::STG_HD_STL_ORIENT, false))
    return;

  BeginBusyCursor();
  EnableUserInput(0);
  doc_reset_error_locator();
  const KeepTreeWalks walks;
  ModelBeforeRun before(record_undo_step(self ? IDS_UNDO_SELF_INTERSECT : IDS_UNDO_REPAIR),
                        current_record());
  BeginBusyCursor();

  const std::string file = source_file_name();
  const std::string name = frame_text(self ? IDS_OP_SELF_INTERSECTED : IDS_OP_REPAIRED);
  std::vector<int32_t*> list;
  if (selection_is_multiple()) {
    for (int32_t* r : selected_records()) {
      const bool flat_open = rec_headlen(r) >= kLevelGroupWords && r[73] != 0 && r[75] == 0;
      if (f.leave_flat_open_shells && flat_open) continue;
      list.push_back(r);
    }
  }
  const bool held = !list.empty() && rv.separate_parts;
  if (held) doc_draw_hold(1);
  int32_t* result = run_verify_repair(1, rv.separate_parts != 0, list, name);
  if (progress_stop_flag) {
    put_back_stopped(before, "repair_stopped");
    if (held) doc_draw_hold(0);
    doc_update_error_locator();
    EndBusyCursor();
    EnableUserInput(1);
    stop_report();
    return;
  }
  const bool ok = result != nullptr && result != model_buffer;
  if (!result) result = model_buffer;

  add_file_name(result, file);
  rebuild_tree(result);
  if (held) doc_draw_hold(0);
  BeginBusyCursor();
  refresh(1);

  if (f.report_flag && ok) {
    offer_repair_display(stg::STG_HD_DISPLAY_ALL_ERRORS_3, "DoRepair", false);
    int records_after = 0;
    rec_for_each_child(model_buffer, [&](int32_t*) {
      ++records_after;
      return true;
    });
    if (!self || records_after == records_before) {
      command_message_text(model_status_text(current_record(), 4));
    } else {
      const std::string text =
          format_inserts(frame_text(IDS_SELF_INTERSECT_SHELLS),
                         {static_cast<long long>(records_after - records_before + 1)}) +
          "\n\n" + frame_text(IDS_SELF_INTERSECT_TIP);
      redraw("remove self-intersection selection");
      if (doc().show_text_message) doc().show_text_message(text);
    }
  }
  show_tree_and_tools_when_errors();
  doc_set_modified(1);
  doc_update_error_locator();
  EndBusyCursor();
  EnableUserInput(1);
  doc_set_modified(1);
  stop_report();
}

void OnRepair() {
  operation_frame().self_intersection_mode = 0;
  DoRepair();
}

// ---- Auto Repair ----

void OnAutoRepair() {
  if (!core_present(repair_core_present(ID_EASY_REPAIR), "Auto Repair")) return;
  if (!large_model_question()) return;
  OperationFrameState& f = operation_frame();
  ClearCounters(f.counters.data(), static_cast<int>(f.counters.size()));
  if (!current_node) return;
  if (!check_orientation(ID_EASY_REPAIR)) return;
  MacroParams& p = macro_params();
  p.Reset();
  p.Replay(current_macro_line());
  p.RecordLine(ID_EASY_REPAIR, current_macro_line());
  BeginBusyCursor();
  EnableUserInputAndView(0);
  SetOperationError("Sorry, repair operation unfinished");
  doc_reset_error_locator();
  ModelBeforeRun before_run(record_undo_step(IDS_UNDO_AUTO_REPAIR), current_record());
  BeginBusyCursor();
  const std::string file = source_file_name();
  const std::string name = frame_text(IDS_OP_REPAIRED);
  // The model's errors as Verify counts them: a model Verify has not
  // counted is verified first.
  int32_t* input = current_record();
  if (input && get_record_listdepth(input) == LEVEL_OBJECT && model_object_group(input))
    input = model_object_group(input);
  // Without a repair after it, that Verify is taken back.
  std::optional<ModelBeforeRun> unverified;
  if (input && !verified_by_verify(input) && get_record_listdepth(input) == LEVEL_GROUP) {
    unverified.emplace(false, input);
    const std::vector<std::ptrdiff_t> verified =
        verify_in_place({input}, frame_text(IDS_OP_VERIFIED).c_str());
    input = verified.empty() ? nullptr : model_buffer + verified.front();
  }
  // The verdict is on the model repaired, with the models Verify has counted
  // beside it (it counts shells against each other): their counts against
  // those of the results the run puts in its place with them checked again.
  // Models not verified are left alone.
  std::vector<int32_t*> judged = verified_groups(model_mesh_groups());
  if (input && std::find(judged.begin(), judged.end(), input) == judged.end())
    judged.push_back(input);
  const VerifyCounts before = verify_counts(judged);
  const int at = model_child_index(input), children = root_child_count();
  int32_t* result = input && g_core.repair_via_tool && !progress_stop_flag
                        ? g_core.repair_via_tool(input, 1, 2, name.c_str(), f.counters.data(),
                                                 nullptr, 0)
                        : nullptr;
  AutoRepairVerdict verdict;
  if (result) {
    const int made = root_child_count() - children + 1;
    std::vector<int32_t*> beside = verified_groups(model_mesh_groups(0, at));
    for (int32_t* g : verified_groups(model_mesh_groups(at + made))) beside.push_back(g);
    verdict = judge_auto_repair(before, model_mesh_groups(at, at + made), beside, before_run,
                                name.c_str());
  }
  if (!result && unverified && !progress_stop_flag) {
    rebuild_tree(unverified->restore());
    redraw("auto_repair_without_result");
  } else if (progress_stop_flag || !input) {
    put_back_stopped(before_run, "auto_repair_stopped");
  } else if (verdict.applied && (verdict.removed || verdict.results.empty())) {
    rebuild_tree(model_buffer);  // the model is gone
    BeginBusyCursor();
    refresh(1);
  } else if (verdict.applied) {
    result = model_buffer + verdict.results.front();
    add_file_name(result, file);
    rebuild_tree(result);
    BeginBusyCursor();
    refresh(1);
  } else if (result) {
    rebuild_tree(current_record() ? current_record() : model_buffer);
    redraw("auto_repair_not_applied");
  }
  EnableUserInputAndView(1);
  EndBusyCursor();
  doc_set_modified(1);
  if (!verdict.text.empty()) command_message_text(verdict.text);
  stop_report();
}

// ---- Gaps ----

void OnFillGap() {
  if (!core_present(repair_core_present(ID_FILL_GAP), "Fill Gap")) return;
  if (!large_model_question()) return;
  if (!current_node) return;
  if (selection_is_multiple()) {
    command_message(IDS_NO_MULTISELECTION);
    return;
  }
  int32_t* rec = current_record();
  if (!is_gap_curve(rec) && !is_curve_set_with_gap(rec)) {
    if (!macro_hides_dialogs()) MsgBoxWarn(frame_text(IDS_SELECT_GAP_OR_SET).c_str());
    return;
  }
  MacroParams& p = macro_params();
  p.Reset();
  p.Replay(current_macro_line());
  p.RecordLine(ID_FILL_GAP, current_macro_line());
  begin_gap_operation("Sorry, gap filling operation unfinished", IDS_UNDO_FILL_GAP);
  rec = current_record();
  // The merge rebuilds the group's gap curves: the group is found first.
  const int32_t* group = group_holding(rec);
  const std::ptrdiff_t group_at = group ? group - model_buffer : -1;
  const int gaps = count_closed_polygons(rec);
  int32_t* added = g_core.fill_gap_polygons ? g_core.fill_gap_polygons(rec) : nullptr;
  const int triangles = added ? count_children_of_subtype(added, FACE) : 0;
  int32_t* result = nullptr;
  if (added && g_core.ensure_icktxt && g_core.ensure_icktxt(added, current_record(), 2, 1) &&
      group_at > 0) {
    result = get_last_child(model_buffer + group_at);
  }
  end_gap_operation(result);
  // The status bar tells what was filled.
  const std::string text =
      result ? "Fill Gap: " + std::to_string(gaps) + (gaps == 1 ? " gap" : " gaps") +
                   " filled with " + std::to_string(triangles) +
                   (triangles == 1 ? " triangle." : " triangles.")
             : std::string("Fill Gap: nothing was filled.");
  SetStatusText(text.c_str());
}

void FillGap() { OnFillGap(); }

void OnDropGap() {
  if (!core_present(repair_core_present(ID_DROP_GAP), "Extrude Gap")) return;
  if (!current_node) return;
  if (!large_model_question()) return;
  int32_t* rec = current_record();
  if (!is_gap_curve(rec)) {
    if (!macro_hides_dialogs()) MsgBoxWarn(frame_text(IDS_SELECT_GAP).c_str());
    return;
  }
  MeshOperationValues& mv = operation_values().mesh;
  MacroParams& p = macro_params();
  p.Reset();
  p.AddInt(&mv.drop_fill, "FacetedDropGapFill", 0, 0, 1);
  p.AddFloat(&mv.drop_level, "FacetedDropGapLevel", 0.0f, -3.4028235e38f, 3.4028235e38f);
  p.Replay(current_macro_line());
  if (!ShowOperationSettingsFor(4, 5, 4)) return;
  p.RecordLine(ID_DROP_GAP, current_macro_line());
  begin_gap_operation("Sorry, grap drop operation unfinished", IDS_UNDO_EXTRUDE_GAP);
  int32_t* wall = g_core.extrude_gap_to_level ? g_core.extrude_gap_to_level(current_record())
                                              : nullptr;
  int32_t* result = nullptr;
  if (wall && g_core.ensure_icktxt) {
    // The fill of the moved gap, when there is one, follows the wall; the
    // topology is updated once, with the last of them.
    const std::ptrdiff_t wall_at = wall - model_buffer;
    const int32_t* next = rec_end(wall);
    const bool fill = next < rec_end(model_buffer) && rec_subtype(next) == POLYHD &&
                      get_record_listdepth(next) == LEVEL_OBJECT;
    if (g_core.ensure_icktxt(wall, current_record(), 2, fill ? 0 : 1)) {
      int32_t* last = model_buffer + wall_at;
      if (fill && rec_subtype(rec_end(last)) == POLYHD) last = rec_end(last);
      if (!fill || g_core.ensure_icktxt(last, current_record(), 2, 1)) result = last;
    }
  }
  end_gap_operation(result);
}

// ---- Join Gaps, Merge Parts, Remove Self-intersections, Extrude from gap ----

namespace {

constexpr int IDS_SELECT_TWO_GAPS = 41443;
constexpr int IDS_SELECT_TWO_SHELLS = 41444;
constexpr int IDS_JOIN_GAPS_COLOUR = 41570;
constexpr int IDS_SELECT_SHELL = 40373;
constexpr int IDS_UNDO_STL_EXTRUDE = 41024;

int g_join_colour_asked = 0;  // set for the rest of the run once asked

bool holds_gap(int32_t* rec) { return is_gap_curve(rec) || is_curve_set_with_gap(rec); }

void show_text(int text_id) {
  if (doc().show_text_message)
    doc().show_text_message(frame_text(text_id));
  else
    command_message(text_id);
}

// Where a joined result ends: the tree with it, drawing and input on again.
void end_join(int32_t* result, const char* reason) {
  if (result) {
    rebuild_tree(result);
    BeginBusyCursor();
    doc_draw_hold(0);
    refresh(0);
    doc_set_modified(1);
  }
  doc_draw_hold(0);
  redraw(reason);
  EnableUserInputAndView(1);
  EndBusyCursor();
}

}  // namespace

int32_t* repair_joined_result(int32_t* result, bool closed_polygons, const char* suffix) {
  const RepairGapSettingsKept kept;
  set_join_gap_settings(result, closed_polygons);
  RepairRunRequest req;
  req.entity = result;
  req.delete_sources = 1;
  req.mode = 1;
  req.name_suffix = suffix;
  int32_t* repaired = verify_repair_shells(req);
  stop_report();
  return repaired;
}

void DoJoinGaps() {
  OperationFrameState& f = operation_frame();
  const std::string name = frame_text(IDS_OP_VERIFIED);
  ClearCounters(f.counters.data(), static_cast<int>(f.counters.size()));
  if (!core_present(repair_core_present(ID_SOLID_JOINGAPS), "Join Gaps")) return;
  if (!large_model_question()) return;
  if (!selection_is_multiple()) {
    show_text(IDS_SELECT_TWO_GAPS);
    return;
  }
  std::vector<int32_t*> picked = selected_records();
  if (picked.size() < 2 || !holds_gap(picked[0]) || !holds_gap(picked[1])) {
    if (!macro_hides_dialogs()) MsgBoxWarn(frame_text(IDS_SELECT_GAP_OR_SET).c_str());
    return;
  }
  if (IsMvpEdition() && !g_join_colour_asked) {
    g_join_colour_asked = 1;
    if (!MsgBoxYesNo(frame_text(IDS_JOIN_GAPS_COLOUR).c_str())) return;
  }

  BeginBusyCursor();
  EnableUserInputAndView(0);
  doc_draw_hold(1);
  refresh_views();
  // The records are found again by their places after the undo snapshot.
  const std::ptrdiff_t first_at = std::min(picked[0], picked[1]) - model_buffer;
  const std::ptrdiff_t second_at = std::max(picked[0], picked[1]) - model_buffer;
  record_undo_step(IDS_UNDO_FILL_GAP);
  BeginBusyCursor();

  int32_t* first = model_buffer + first_at;
  int32_t* second = model_buffer + second_at;
  const std::ptrdiff_t first_group_at = group_holding(first) ? group_holding(first) - model_buffer : -1;
  const std::ptrdiff_t second_group_at =
      group_holding(second) ? group_holding(second) - model_buffer : -1;
  const bool one_group = first_group_at == second_group_at;

  int32_t* result = nullptr;
  int32_t* added = join_gaps(second, first);
  if (added && g_core.ensure_icktxt && first_group_at > 0 && second_group_at > 0) {
    // The new triangles become a face of the later curve's model.
    const std::ptrdiff_t added_at = added - model_buffer;
    if (g_core.ensure_icktxt(model_buffer + added_at, model_buffer + second_at, 2, 1)) {
      // The buffer may have moved; the earlier group keeps its place.
      int32_t* earlier = model_buffer + first_group_at;
      int32_t* later = model_buffer + second_group_at;
      result = one_group ? later : icktxt_merge(earlier, later);
      if (result) {
        selection_clear();
        if (int32_t* repaired = repair_joined_result(result, true, name.c_str())) result = repaired;
      }
    }
  }
  end_join(result, "CShellDoc::OnSolidJoingaps");
}

void OnSolidJoingaps() { DoJoinGaps(); }

void OnSolidMergeParts() {
  OperationFrameState& f = operation_frame();
  ClearCounters(f.counters.data(), static_cast<int>(f.counters.size()));
  if (!large_model_question()) return;
  if (!selection_is_multiple()) {
    if (!macro_hides_dialogs()) MsgBoxWarn(frame_text(IDS_SELECT_TWO_SHELLS).c_str());
    return;
  }
  std::vector<int32_t*> picked = selected_records();
  const auto shell_group = [](const int32_t* r) {
    return r && get_record_listdepth(r) == LEVEL_GROUP && rec_subtype(r) == ICKTXT;
  };
  if (picked.size() < 2 || !shell_group(picked[0]) || !shell_group(picked[1])) {
    MsgBoxOk("Parts to be merged must be groups!");
    return;
  }
  const std::ptrdiff_t first_at = std::min(picked[0], picked[1]) - model_buffer;
  const std::ptrdiff_t second_at = std::max(picked[0], picked[1]) - model_buffer;

  BeginBusyCursor();
  EnableUserInputAndView(0);
  SetOperationError("Sorry, merge operation unfinished");
  doc_draw_hold(1);
  refresh_views();
  if (current_node && !model_is_empty())
    undo_history().RecordStep(GetLangTextOr(ID_SOLID_MERGEPARTS, "Merge Parts..."),
                              undo_model_snapshot);
  BeginBusyCursor();

  int32_t* result = icktxt_merge(model_buffer + first_at, model_buffer + second_at);
  if (result) stamp_record_modified(result, 0);
  end_join(result, "CShellDoc::OnSolidMergeParts");
}

void DoRemoveSelf() {
  if (selection_count() > 1) {
    MsgBoxOk(frame_text(IDS_SELECT_SHELL).c_str());
    return;
  }
  // The gap settings and the self-cut switch go back on every way out.
  const RepairGapSettingsKept kept;
  RepairValues& rv = operation_values().repair;
  rv.fix_gap_fill = 0;
  rv.fix_gap_stitch = 0;
  repair_run_values().cut_self_intersections = 1;
  struct SelfMode {
    SelfMode() { operation_frame().self_intersection_mode = 1; }
    ~SelfMode() { operation_frame().self_intersection_mode = 0; }
  } mode;
  DoRepair();
}

void OnSolidRemoveself() { DoRemoveSelf(); }

void OnStlExtrude() {
  if (!core_present(repair_core_present(ID_STL_EXTRUDE), "Extrude") || !current_node) return;
  if (!fix_dialog_hooks().stl_extrude(&operation_values().print.extrude_distance)) return;

  BeginBusyCursor();
  EnableUserInputAndView(0);
  SetOperationError("Sorry, extrude operation unfinished");
  refresh_views();
  record_undo_step(IDS_UNDO_STL_EXTRUDE);
  BeginBusyCursor();
  const std::string file = source_file_name();

  const bool several = selection_is_multiple();
  std::vector<int32_t*> list;
  if (several) list = selected_records();
  int32_t* result = g_core.repair_via_tool(current_record(), 1, MESHMEND_GAP_EXTRUSION, "",
                                           nullptr, several ? list.data() : nullptr,
                                           static_cast<int>(list.size()));
  if (result || several) {
    if (!result) result = model_buffer;
    add_file_name(result, file);
    rebuild_tree(result);
    BeginBusyCursor();
    refresh(1);
    doc_set_modified(1);
  }
  EnableUserInputAndView(1);
  EndBusyCursor();
}

void join_commands_reset() { g_join_colour_asked = 0; }
