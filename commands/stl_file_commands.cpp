#include "commands/stl_file_commands.h"

#include <wx/filedlg.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/input_lock.h"
#include "app/rp_batch_process.h"
#include "app/shell_doc.h"
#include "app/undo_history.h"
#include "commands/operation_frame.h"
#include "core/alloc.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "model/io/entity_names.h"
#include "model/model_list.h"
#include "model/ops/reduce_ops.h"
#include "view/redraw.h"
#include "view/refresh_views.h"
#include "view/triangle_counts.h"

namespace {

constexpr int IDS_UNDO_REDUCE = 40076;
constexpr int IDS_OP_REDUCED = 40148;
constexpr int IDS_REDUCTION = 40703;
constexpr int IDS_UNDO_STL_CHOP = 40244;

StlFileCommandHooks g_hooks;
std::string g_last_folder;

bool choose_input(std::string* path) {
  if (g_hooks.choose_input) return g_hooks.choose_input(path);
  OpenDialogRequest req;
  req.rows = {OpenFilterRow{"STL files (*.stl)", "*.stl", 0}};
  req.folder = g_last_folder;
  if (!doc_dialogs().RunOpen(req) || req.paths.empty()) return false;
  *path = req.paths.front();
  return true;
}

bool choose_output(std::string* path) {
  if (g_hooks.choose_output) return g_hooks.choose_output(path);
  wxFileDialog d(nullptr, "STL Chop", "", "", "STL (*.stl)|*.stl",
                 wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (d.ShowModal() != wxID_OK) return false;
  *path = d.GetPath().utf8_string();
  return true;
}

bool slab_dialog(SlabDialogValues* v) { return g_hooks.slab_dialog && g_hooks.slab_dialog(v); }

// The file's count and box into the dialog's values; false when the file
// does not scan.
bool scan_into(const std::string& path, SlabDialogValues* v, float box[6]) {
  int count = 0;
  if (!stl_file_box(path, &count, box) || count == 0) return false;
  v->file = path;
  v->triangles = count;
  for (int k = 0; k < 3; ++k) v->extents[k] = box[3 + k] - box[k];
  return true;
}

void remember_folder(const std::string& path) {
  g_last_folder = std::filesystem::path(path).parent_path().string();
}

}  // namespace

StlFileCommandHooks& stl_file_command_hooks() { return g_hooks; }

std::string reduction_report(int before, int after) {
  const double value = (static_cast<double>(before) - after) / before * 100.0;
  char buf[64];
  const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2).ptr;
  return with_values(frame_text(IDS_REDUCTION), "%.2f", {std::string(buf, end)});
}

bool stl_file_commands_enabled() {
  return g_hooks.slab_dialog != nullptr && update_rule_enabled(UpdateRule::kIdle);
}

namespace {

// A file command's STL file chosen and its folder kept, the busy cursor on
// and input off; false (nothing changed) when the user stops first.
bool begin_file_command(std::string* path) {
  if (!large_model_question()) return false;
  if (!choose_input(path)) return false;
  remember_folder(*path);
  BeginBusyCursor();
  EnableUserInputAndView(0);
  return true;
}

}  // namespace

void OnReduceStlFile() {
  std::string path;
  if (!begin_file_command(&path)) return;
  SlabDialogValues v;
  float box[6];
  if (scan_into(path, &v, box) && slab_dialog(&v) && ShowOperationSettingsFor(8, 6, 2)) {
    refresh_views();
    if (!model_is_empty()) undo_history().RecordStep(frame_text(IDS_UNDO_REDUCE), undo_model_snapshot);
    BeginBusyCursor();
    int32_t* result =
        reduce_stl_file(path, v.splits, v.axis + 1, box, frame_text(IDS_OP_REDUCED).c_str());
    if (result) {
      std::size_t inserted = 0;
      add_filename_record(&result, model_buffer, path, &inserted);
      DocumentServices& d = document_services();
      if (d.rebuild_model_tree) d.rebuild_model_tree(1, 0, result, 1, 1);
      BeginBusyCursor();
      if (d.refresh_node_and_fit) d.refresh_node_and_fit(current_node, 1);
      int after = 0;
      if (current_node) node_triangle_count(current_node, &after);
      if (v.triangles != 0) command_message_text(reduction_report(v.triangles, after));
      doc_set_modified(1);
    }
  }
  EnableUserInputAndView(1);
  EndBusyCursor();
}

void OnStlChop() {
  std::string path;
  if (!begin_file_command(&path)) return;
  SetOperationError("Sorry, chop operation unfinished");
  SlabDialogValues v;
  float box[6];
  std::string out;
  if (scan_into(path, &v, box) && slab_dialog(&v) && choose_output(&out)) {
    // The batch dialog starts from the chop's output next time.
    rp_batch_values().output = out;
    refresh_views();
    if (!model_is_empty())
      undo_history().RecordStep(GetLangTextOr(IDS_UNDO_STL_CHOP, "STL Chop"), undo_model_snapshot);
    BeginBusyCursor();
    stl_file_cut(path, out, v.splits, v.axis + 1, box);
  }
  EnableUserInputAndView(1);
  EndBusyCursor();
}
