#include "commands/tooling_commands.h"

#include <filesystem>
#include <string>

#include "app/command_ids.h"
#include "app/frame_commands.h"
#include "app/input_lock.h"
#include "app/undo_history.h"
#include "commands/operation_frame.h"
#include "commands/surface_shell_commands.h"
#include "core/geometry.h"
#include "core/operation_status.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/io/entity_names.h"
#include "model/model_list.h"
#include "model/operation_values.h"
#include "model/ops/separation.h"
#include "model/ops/slicer_handoff.h"
#include "model/selection.h"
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
  SuggestGroupLevel(40288, 1);
  int32_t* rec = current_node ? current_record() : nullptr;
  if (!rec || rec_datalen(rec) <= 0) {
    MsgBoxWarn(GetLangTextOr(IDS_NO_DATA, "The selected model has no data.").c_str());
    return;
  }
  if (holds_mesh(rec)) {
    // The slice dialog of triangle models is not built.
    command_not_available("Slices of triangle models");
    return;
  }
  OnSurfaceSlice();
}

void OnSlice() {
  if (!large_model_question()) return;
  if (!current_node) return;
  if (doc().check_orientation && !doc().check_orientation(0, 0, frame_ids::ID_SLICE)) return;
  int32_t* rec = current_record();
  float box[6];
  if (!rec || !get_record_bbox3d(rec, box, 0) || box[0] <= 0 || box[1] <= 0 || box[2] <= 0) {
    if (!macro_hides_dialogs()) MsgBoxWarn(frame_text(IDS_SLICE_POSITIVE).c_str());
    return;
  }
  if (!ShowOperationSettings(4, 3)) return;
  // The slice file: the page's name and folder, else the document's.
  const SlicerHandoffValues& v = slicer_handoff_values();
  const std::filesystem::path document = model_get_filename();
  std::filesystem::path name = v.file_name;
  if (name.empty() && !document.empty()) name = document.stem().string() + ".sli";
  if (name.empty()) {
    if (!macro_hides_dialogs()) MsgBoxWarn(frame_text(IDS_SLICE_NO_FILE).c_str());
    return;
  }
  const std::filesystem::path folder = !v.folder.empty() ? std::filesystem::path(v.folder) : document.parent_path();

  BeginBusyCursor();
  doc_reset_error_locator();
  record_undo_step(IDS_UNDO_SLICING);
  BeginBusyCursor();
  EnableUserInputAndView(0);
  SetOperationError("Sorry, slicing operation unfinished");
  if (slice_via_external_slicer(rec, folder / name)) command_message(IDS_SLICE_READY);
  EnableUserInputAndView(1);
  EndBusyCursor();
}
