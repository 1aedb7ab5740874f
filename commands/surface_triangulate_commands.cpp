#include "commands/surface_triangulate_commands.h"

#include <cstdint>
#include <string>

#include "app/command_ids.h"
#include "app/input_lock.h"
#include "app/macros.h"
#include "app/undo_history.h"
#include "commands/operation_frame.h"
#include "commands/verify_repair.h"
#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/operation_status.h"
#include "core/records.h"
#include "core/shell.h"
#include "curves/triangulation_values.h"
#include "model/io/entity_names.h"
#include "model/model_list.h"
#include "model/ops/repair_drivers.h"
#include "model/ops/surface_triangulate.h"
#include "model/stl_surfaces.h"
#include "select/model_status.h"
#include "surfaces/surface_reshape.h"
#include "surfaces/surface_triangulation.h"

namespace {

constexpr float kLargest = 3.4028235e38f;

constexpr int IDS_SELECT_SURFACE_MODEL = 40067;
constexpr int IDS_UNDO_TRIANGULATE = 40078;
constexpr int IDS_OP_SURF_TRIANGULATE = 40152;
constexpr int IDS_TRIANGULATE_FAILED_SURFACES = 40705;
constexpr int IDS_TRIANGULATE_NOT_STARTED = 40706;
constexpr int IDS_SURFACE_STL_QUESTION = 40712;
constexpr int IDS_SURFACE_STL_READY = 40713;
constexpr int IDS_UNDO_SURFACE_STL = 41036;
constexpr int IDS_UNDO_FIX_TOUCHING = 40442;
constexpr int IDS_VERIFY_ERRORS_FOUND = 40056;
constexpr int IDS_VERIFY_OPEN_TREE = 40055;
constexpr int IDS_MODEL_CORRECT = 40058;

DocumentServices& doc() { return document_services(); }

void redraw(const char* reason) {
  if (doc().redraw_all_views) doc().redraw_all_views(reason);
}
void rebuild_tree(int32_t* result) {
  if (doc().rebuild_model_tree) doc().rebuild_model_tree(1, 0, result, 1, 1);
}
void refresh(int hide_others) {
  if (doc().refresh_node_and_fit) doc().refresh_node_and_fit(current_node, hide_others);
}

void record_undo_step(int name_id, const char* name) {
  if (current_node && !model_is_empty()) undo_history().RecordStep(GetLangTextOr(name_id, name), undo_model_snapshot);
}

// What a new model takes from the one it was made from: the header flag and
// the file name.
struct SourceMarks {
  std::string file;
  int flag = 0;
  explicit SourceMarks(int32_t* rec) : file(rec ? entity_get_filename(rec) : ""), flag(rec ? get_record_word22_bit1(rec) : 0) {}
  void put_on(int32_t*& result) const {
    if (!result || result == model_buffer) return;
    set_record_word22_bit1(result, flag);
    if (file.empty()) return;
    std::size_t inserted = 0;
    add_filename_record(&result, model_buffer, file, &inserted);
  }
};

// The report of what the repair left in the model.
void show_repair_report(int32_t* result) {
  if (macro_hides_dialogs()) return;
  const std::string text =
      doc().model_status_text
          ? doc().model_status_text(result, 4)
          : get_model_status_text(result, 4,
                                  {frame_text(IDS_VERIFY_ERRORS_FOUND), frame_text(IDS_VERIFY_OPEN_TREE),
                                   frame_text(IDS_MODEL_CORRECT)});
  MsgBoxWarn(text.c_str());
}

// Surface from STL and Fix Touching: one core call on the current record,
// its result a new model in the tree.
struct PatchCommand {
  int undo_text;
  const char* undo_default;
  const char* unfinished;
  int32_t* (*core)(int32_t* record);
  const char* reason;
  bool disable_view;
  int done_text;             // 0: no message
  const char* done_default;
  bool modified_always;
};

void run_patch_command(const PatchCommand& c) {
  BeginBusyCursor();
  if (c.disable_view)
    EnableUserInputAndView(0);
  else
    EnableUserInput(0);
  SetOperationError(c.unfinished);
  redraw(c.reason);
  record_undo_step(c.undo_text, c.undo_default);
  int32_t* rec = current_record();
  const SourceMarks marks(rec);
  int32_t* result = rec ? c.core(rec) : nullptr;
  if (result) {
    marks.put_on(result);
    rebuild_tree(result);
    refresh(1);
    if (c.done_text && !macro_hides_dialogs()) MsgBoxOk(GetLangTextOr(c.done_text, c.done_default).c_str());
    doc_set_modified(1);
  }
  if (c.disable_view)
    EnableUserInputAndView(1);
  else
    EnableUserInput(1);
  if (c.modified_always) doc_set_modified(1);
  EndBusyCursor();
}

int32_t* stl_surfaces_core(int32_t* rec) { return mesh_to_stl_surfaces(rec, nullptr); }

}  // namespace

void add_triangulate_params(MacroParams& p) {
  MedicalTriangulationValues& m = medical_triangulation_values();
  p.AddInt(&m.fill_gaps, "FacetedTriangFillGap", 0, 0, 1);
  p.AddInt(&m.limit_edge_length, "FacetedTriEdgeLen", 0, 0, 1);
  p.AddInt(&m.orient, "FacetedTriangTriOrient", 0, 0, 1);
  p.AddFloat(&m.triangle_tolerance, "GPDesignTriTol", 0.1f, 0.0f, kLargest);
  p.AddFloat(&m.fill_gap_tolerance, "GPDesignTriGapTol", 0.1f, 0.0f, kLargest);
  p.AddFloat(&m.edge_length_tolerance, "GPDesignTrEdgeTol", 10.0f, 0.0f, kLargest);
}

bool surface_triangulate_core_present(int command) {
  if (command == ID_MARRANT_TRIANGULATE) return surface_triangulation_hooks().triangulate_surfaces != nullptr;
  return true;
}

void OnMarrantTriangulate() {
  if (!surface_triangulate_core_present(ID_MARRANT_TRIANGULATE)) {
    command_not_available("Triangulate");
    return;
  }
  if (!large_model_question() || !current_node) return;
  if (doc().check_selection_has_data && !doc().check_selection_has_data(IDS_UNDO_TRIANGULATE)) return;
  if (!record_contains_surface(current_record())) {
    if (!macro_hides_dialogs()) MsgBoxWarn(frame_text(IDS_SELECT_SURFACE_MODEL).c_str());
    return;
  }
  MacroParams& p = macro_params();
  p.Reset();
  add_triangulate_params(p);
  p.Replay(current_macro_line());
  // The Triangulate page of the Faceted settings.
  if (!ShowOperationSettings(8, 0)) return;
  p.RecordLine(ID_MARRANT_TRIANGULATE, current_macro_line());

  BeginBusyCursor();
  EnableUserInputAndView(0);
  SetOperationError("Sorry, triangulation operation unfinished");
  redraw("OnMarrantTriangulate");
  record_undo_step(IDS_UNDO_TRIANGULATE, "Triangulate");
  int32_t* rec = current_record();
  const char* record_name = get_record_name(rec);
  const std::string name = record_name ? record_name : "";
  const SourceMarks marks(rec);

  const MedicalTriangulationValues& m = medical_triangulation_values();
  SecondEngineSettings s;
  s.fill_gaps = m.fill_gaps;
  s.triangle_tolerance = m.triangle_tolerance;
  s.limit_edge_length = m.limit_edge_length;
  s.edge_length_tolerance = m.edge_length_tolerance;
  set_second_engine_settings(s);
  second_set_settings().gap = m.fill_gap_tolerance;

  const std::string op = GetLangTextOr(IDS_OP_SURF_TRIANGULATE, "SURF Triangulate");
  int failed = 0;
  int32_t* result = triangulate_surfaces(1, name.c_str(), rec, &failed, op.c_str());
  if (result) {
    EnableUserInputAndView(0);
    BeginBusyCursor();
    OperationFrameState& f = operation_frame();
    ClearCounters(f.counters.data(), static_cast<int>(f.counters.size()));
    bool repaired = false;
    RepairCoreHooks& repair = repair_core_hooks();
    if (failed >= 0 && (m.fill_gaps || m.orient) && repair.repair_via_tool) {
      if (int32_t* r = repair.repair_via_tool(result, 1, MESHMEND_SURFACE_REPAIR, op.c_str(), f.counters.data(),
                                              nullptr, 0)) {
        result = r;
        repaired = true;
      }
    }
    if (failed > 0 && !macro_hides_dialogs())
      MsgBoxWarn(with_values(GetLangTextOr(IDS_TRIANGULATE_FAILED_SURFACES, "Failed to triangulate %1d surface(s)"),
                             "%1d", {std::to_string(failed)})
                     .c_str());
    marks.put_on(result);
    rebuild_tree(result);
    doc_draw_hold(0);
    refresh(1);
    if (repaired) show_repair_report(result);
    doc_set_modified(1);
  } else if (failed == -1) {
    doc_draw_hold(0);
    command_message(IDS_TRIANGULATE_NOT_STARTED);
  }
  EnableUserInputAndView(1);
  EndBusyCursor();
}

void OnSurfaceStl() {
  if (!large_model_question() || !current_node) return;
  if (doc().check_orientation && !doc().check_orientation(0, 0, ID_SURFACE_STL)) return;
  const std::string question = GetLangTextOr(
      IDS_SURFACE_STL_QUESTION,
      "You are about to generate Surfaces from triangles. This will\nrequire about 10 times the memory you are "
      "using with triangles.\n\nDo you want to continue?");
  if (MsgBoxYesNoCancel(question.c_str()) != 1) return;
  run_patch_command({IDS_UNDO_SURFACE_STL, "Surface from STL", "Sorry, surface generation operation unfinished",
                     stl_surfaces_core, "OnSurfaceStl", true, IDS_SURFACE_STL_READY, "Surfaces from STL ready.",
                     false});
}

void OnSurfaceTouchingTrims() {
  if (!large_model_question() || !current_node) return;
  run_patch_command({IDS_UNDO_FIX_TOUCHING, "Fix Touching", "Sorry, touching trims operation unfinished",
                     fix_touching_trims, "OnSurfaceTouchingTrims", false, 0, nullptr, true});
}
