#include "commands/tooling_commands.h"

#include <filesystem>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/frame_commands.h"
#include "app/input_lock.h"
#include "app/macros.h"
#include "app/menus.h"
#include "app/slice_dialog_hooks.h"
#include "app/undo_history.h"
#include "commands/operation_frame.h"
#include "commands/surface_shell_commands.h"
#include "commands/verify_repair.h"
#include "core/alloc.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/operation_status.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/io/entity_names.h"
#include "model/model_list.h"
#include "model/operation_values.h"
#include "model/ops/printer_handoff.h"
#include "model/ops/repair_drivers.h"
#include "model/ops/separation.h"
#include "model/ops/slicer_handoff.h"
#include "model/ops/slicing_ops.h"
#include "model/selection.h"
#include "model/slice_target.h"
#include "model/triangle_topology.h"

namespace {

constexpr int IDS_SLICE_READY = 40032;
constexpr int IDS_SLICE_NO_FILE = 40034;
constexpr int IDS_SLICE_POSITIVE = 40035;
constexpr int IDS_OP_STL_SEPARATE = 40156;
constexpr int IDS_UNDO_MOLD_SPLIT = 40286;
constexpr int IDS_STL_SEP_COMP = 40710;
constexpr int IDS_UNDO_SLICING = 40727;
constexpr int IDS_NO_DATA = 40079;
constexpr int IDS_UNDO_ZCOMPEN = 40235;
constexpr int IDS_UNDO_MOLD_DRAFT = 40236;
constexpr int IDS_OP_ZCOMPENSATED = 40238;
constexpr int IDS_UNDO_SLICE_FIX = 40239;
// Where the profile names the slice program: an absolute path.
constexpr const char* kSlicerProfileGroup = "EOS";
constexpr const char* kSlicerProfileValue = "Slicer";
// The text of the Slices command's group-level question.
constexpr int kSliceGenerateText = 40288;
// The name suffix of slice groups.
constexpr const char* kSlicedSuffix = "Sliced";

DocumentServices& doc() { return document_services(); }

void record_undo_step(int name_id) {
  if (current_node && !model_is_empty())
    undo_history().RecordStep(frame_text(name_id), undo_model_snapshot);
}

// Whether the record is, or holds, a triangle model.
bool holds_mesh(int32_t* rec) {
  if (!rec) return false;
  if (is_mesh_object(rec)) return true;
  bool found = false;
  rec_for_each_child(rec, [&](int32_t* c) {
    found = is_mesh_object(c);
    return !found;
  });
  return found;
}

// The text with its first "%d" replaced by n.
std::string with_count(std::string text, int n) {
  const std::size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(n));
  return text;
}

void open_slice_nodes_dialog();

}  // namespace

void OnMoldSplit() {
  if (!large_model_question()) return;
  if (!current_node) return;
  int32_t* rec = current_record();
  if (!holds_mesh(rec)) {
    if (!model_is_empty()) OnSurfacePartingLine();
    return;
  }
  if (doc().check_orientation && !doc().check_orientation(0, 0, ID_MOLD_SPLIT)) return;
  if (!ShowOperationSettings(7, 2)) return;
  operation_values().mesh.separate_mode = kSeparateAtPartingLine;

  BeginBusyCursor();
  EnableUserInput(0);
  SetOperationError("Sorry, mold split operation unfinished");
  doc_reset_error_locator();
  record_undo_step(IDS_UNDO_MOLD_SPLIT);
  BeginBusyCursor();
  int count = 0;
  int32_t* result = separate_model(current_record(), 1, &count, frame_text(IDS_OP_STL_SEPARATE).c_str());
  if (result && count > 0) {
    if (doc().rebuild_model_tree) doc().rebuild_model_tree(1, 0, result, 1, 1);
    BeginBusyCursor();
    if (doc().refresh_node_and_fit) doc().refresh_node_and_fit(current_node, 1);
    command_message_text(with_count(frame_text(IDS_STL_SEP_COMP), count));
    doc_set_modified(1);
  }
  EnableUserInput(1);
  EndBusyCursor();
}

void OnSliceGenerate() {
  BeginBusyCursor();
  struct EndBusy {
    ~EndBusy() { EndBusyCursor(); }
  } end_busy;
  SuggestGroupLevel(kSliceGenerateText, 1);
  int32_t* rec = current_node ? current_record() : nullptr;
  if (!rec || rec_datalen(rec) <= 0) {
    MsgBoxWarn(GetLangTextOr(IDS_NO_DATA, "The selected model has no data.").c_str());
    return;
  }
  if (holds_mesh(rec)) {
    open_slice_nodes_dialog();
    return;
  }
  OnSurfaceSlice();
}

void OnSlice() {
  if (!slice_enabled()) {
    command_not_available("Slicing");
    return;
  }
  if (!large_model_question()) return;
  if (!current_node) return;
  if (doc().check_orientation && !doc().check_orientation(0, 0, frame_ids::ID_SLICE)) return;
  int32_t* rec = current_record();
  float box[6];
  if (!rec || !get_record_bbox3d(rec, box, 0) || box[0] <= 0 || box[1] <= 0 || box[2] <= 0) {
    if (!macro_hides_dialogs()) MsgBoxWarn(frame_text(IDS_SLICE_POSITIVE).c_str());
    return;
  }
  MacroParams& p = macro_params();
  p.Reset();
  p.Replay(current_macro_line());
  if (!ShowOperationSettings(4, 3)) return;
  p.RecordLine(frame_ids::ID_SLICE, current_macro_line());
  // The slice file is the one the slicer page names; none is made up.
  const SlicerHandoffValues& v = slicer_handoff_values();
  if (v.file_name.empty()) {
    if (!macro_hides_dialogs()) MsgBoxWarn(frame_text(IDS_SLICE_NO_FILE).c_str());
    return;
  }
  const std::filesystem::path folder =
      !v.folder.empty() ? std::filesystem::path(v.folder) : std::filesystem::path(model_get_filename()).parent_path();
  if (!confirm_slice_target(v.file_name, get_record_name(rec), folder.string())) return;

  BeginBusyCursor();
  doc_reset_error_locator();
  record_undo_step(IDS_UNDO_SLICING);
  BeginBusyCursor();
  EnableUserInputAndView(0);
  SetOperationError("Sorry, slicing operation unfinished");
  if (slice_with_program(current_record(), slicer_program(), folder / v.file_name) &&
      !macro_hides_dialogs())
    MsgBoxWarn(frame_text(IDS_SLICE_READY).c_str());
  EnableUserInputAndView(1);
  EndBusyCursor();
}

std::filesystem::path slicer_program() {
  return QueryRegistryValue(kSlicerProfileGroup, kSlicerProfileValue);
}

bool slice_enabled() {
  return update_rule_enabled(UpdateRule::kCommonSingle) && printer_program_usable(slicer_program());
}

void OnSliceFix() {
  SliceDialogHooks& h = slice_dialog_hooks();
  if (!h.fix_tolerance) {
    command_not_available("Fix slices");
    return;
  }
  if (!SuggestGroupLevel(IDS_UNDO_SLICE_FIX, 1)) return;
  BeginBusyCursor();
  EnableUserInputAndView(0);
  SetOperationError("Sorry, slice fix operation unfinished");
  if (!model_is_empty() && current_node) {
    record_undo_step(IDS_UNDO_SLICE_FIX);
    BeginBusyCursor();
    PrintPrepValues& pp = operation_values().print;
    double tolerance = pp.fix_slice_tolerance;
    if (h.fix_tolerance(&tolerance)) {
      pp.fix_slice_tolerance = static_cast<float>(tolerance);
      if (int32_t* result = fix_slices(current_record(), tolerance)) {
        if (doc().rebuild_model_tree) doc().rebuild_model_tree(1, 0, result, 1, 1);
        if (doc().refresh_node_and_fit) doc().refresh_node_and_fit(current_node, 0);
        doc_set_modified(1);
      }
    }
    EndBusyCursor();
  }
  EnableUserInputAndView(1);
  EndBusyCursor();
}

bool slice_fix_enabled() {
  return update_rule_enabled(UpdateRule::kCommonSingleNotRecording) && slice_dialog_hooks().fix_tolerance != nullptr;
}

void OnStlZcompen() {
  RepairCoreHooks& core = repair_core_hooks();
  if (!core.repair_via_tool) {
    command_not_available("Z-compensation");
    return;
  }
  if (!current_node) return;
  if (doc().check_orientation && !doc().check_orientation(0, 0, ID_STL_ZCOMPEN)) return;
  if (!ShowOperationSettings(4, 2)) return;
  BeginBusyCursor();
  EnableUserInput(0);
  doc_reset_error_locator();
  record_undo_step(IDS_UNDO_ZCOMPEN);
  BeginBusyCursor();
  const std::string file = entity_get_filename(current_record());
  int32_t* result = core.repair_via_tool(current_record(), 1, MESHMEND_Z_COMPENSATION,
                                         frame_text(IDS_OP_ZCOMPENSATED).c_str(), nullptr, nullptr, 0);
  if (result) {
    show_tool_result(result, file, 1);
    EndBusyCursor();
  }
  EnableUserInput(1);
  EndBusyCursor();
  doc_set_modified(1);
}

void show_tool_result(int32_t* result, const std::string& file, int hide_others) {
  if (!file.empty()) {
    std::size_t inserted = 0;
    add_filename_record(&result, model_buffer, file, &inserted);
  }
  if (doc().rebuild_model_tree) doc().rebuild_model_tree(1, 0, result, 1, 1);
  BeginBusyCursor();
  if (doc().refresh_node_and_fit) doc().refresh_node_and_fit(current_node, hide_others);
  doc_set_modified(1);
}

bool zcompen_enabled() {
  return update_rule_enabled(UpdateRule::kCommonSingleNotRecording) && repair_core_hooks().repair_via_tool != nullptr;
}

int& mold_draft_interactive() {
  static int interactive = 0;
  return interactive;
}

void OnMoldDraft() {
  const bool interactive = mold_draft_interactive() != 0;
  if (interactive && !slice_dialog_hooks().open_draft_bar) {
    command_not_available("Interactive draft generation");
    return;
  }
  if (!large_model_question()) return;
  if (!current_node) return;
  if (doc().check_orientation && !doc().check_orientation(0, 0, frame_ids::ID_MOLD_DRAFT)) return;
  if (!ShowOperationSettings(7, 1)) return;
  BeginBusyCursor();
  EnableUserInput(0);
  SetOperationError("Sorry, mold draft operation unfinished");
  doc_reset_error_locator();
  record_undo_step(IDS_UNDO_MOLD_DRAFT);
  BeginBusyCursor();
  if (interactive) {
    slice_dialog_hooks().open_draft_bar();
  } else {
    EndBusyCursor();
    doc_set_modified(1);
  }
  EndBusyCursor();
  EnableUserInput(1);
}

bool mold_draft_enabled() {
  return update_rule_enabled(UpdateRule::kCommonSingleNotRecording) &&
         (!mold_draft_interactive() || slice_dialog_hooks().open_draft_bar);
}

namespace {

// OK of "Slice nodes": the window is gone; part and support come from it.
void slice_nodes(int32_t* part, int32_t* support) {
  if (!current_node || !ShowOperationSettings(4, 3)) {
    ResetOperationStatus(1);
    return;
  }
  doc_update_error_locator();
  record_undo_step(IDS_UNDO_SLICING);
  BeginBusyCursor();
  int32_t* current = current_record();
  const std::string file = current ? entity_get_filename(current) : std::string();
  const int flag = current ? get_record_word22_bit1(current) : 0;
  std::vector<int32_t*> made;
  if (slice_part_and_supports(part, support, kSlicedSuffix, &made) && !made.empty()) {
    // Offsets, since a file-name record moves what follows it.
    std::vector<std::ptrdiff_t> at;
    for (int32_t* g : made) {
      set_record_word22_bit1(g, flag);
      at.push_back(g - model_buffer);
    }
    for (std::size_t i = 0; i < at.size() && !file.empty(); ++i) {
      int32_t* g = model_buffer + at[i];
      std::size_t inserted = 0;
      if (!add_filename_record(&g, model_buffer, file, &inserted)) continue;
      at[i] = g - model_buffer;
      for (std::size_t j = i + 1; j < at.size(); ++j)
        if (at[j] > at[i]) at[j] += static_cast<std::ptrdiff_t>(inserted);
    }
    doc_changes_to_model_tree(model_buffer + at.front());
  }
  EndBusyCursor();
  doc_set_modified(1);
  ResetOperationStatus(1);
}

void slice_dialog_cancelled() {
  status_text_a("");
  ResetOperationStatus(1);
}

// The modeless Slice nodes dialog of triangle models.
void open_slice_nodes_dialog() {
  SliceDialogHooks& h = slice_dialog_hooks();
  if (!h.open) {
    command_not_available("Slices of triangle models");
    return;
  }
  if (h.is_open && h.is_open()) return;
  h.slice = slice_nodes;
  h.cancelled = slice_dialog_cancelled;
  h.group_level = [] { return SuggestGroupLevel(kSliceGenerateText, 1); };
  ResetOperationStatus(0);
  h.open();
}

}  // namespace


