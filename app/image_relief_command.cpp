#include "app/image_relief_command.h"

#include <wx/app.h>
#include <wx/event.h>
#include <wx/filedlg.h>
#include <wx/utils.h>

#include <filesystem>

#include "app/command_ids.h"
#include "app/macros.h"
#include "app/menus.h"
#include "app/primitive_commands.h"
#include "app/shell_doc.h"
#include "app/undo_history.h"
#include "core/alloc.h"
#include "core/entity.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "model/entity_kinds.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "model/ops/repair_status.h"
#include "model/triangle_topology.h"
#include "select/pick_buffers.h"
#include "view/image_relief.h"
#include "view/view_hooks.h"

namespace {

constexpr int kMsgReady = 40591;
constexpr int32_t kKindTriangles = 2;  // "Triangles"

void set_document_modified() {
  if (CShellDoc* doc = current_document()) doc->SetModifiedFlag(1);
}

void on_image_to_triangles(wxCommandEvent&) {
  if (image_relief_dialog()) {
    if (image_relief_dialog()()) run_loaded_image_relief();
    return;
  }
  wxFileDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, "Image to triangles", "", "",
                      "Image files|*.png;*.PNG;*.jpg;*.JPG;*.jpeg;*.tif;*.tiff;*.bmp;*.BMP;*.ras;*.pcx;*.rgb|"
                      "All files|*",
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return;
  run_image_relief(dialog.GetPath().ToStdString());
}

}  // namespace

std::function<int()>& image_relief_dialog() {
  static std::function<int()> dialog;
  return dialog;
}

int run_image_relief(const std::string& path) {
  const std::filesystem::path p(path);
  if (!load_relief_image(p.parent_path(), p.filename().string())) {
    MsgBoxWarn(("Cannot read the picture " + path).c_str());
    return 0;
  }
  return run_loaded_image_relief();
}

int run_loaded_image_relief() {
  if (current_node && !model_is_empty()) undo_history().RecordStep("From Image", undo_model_snapshot);
  wxBusyCursor wait;
  std::ptrdiff_t at = -1;
  if (!relief_from_loaded_image(&at) || at < 0) return 0;
  // The relief becomes part of its group's triangle model, so it verifies,
  // repairs and saves as STL like any other shell.
  int32_t* group = entity_owner(model_buffer + at);
  if (!group || group == model_buffer) return 0;
  const std::ptrdiff_t group_at = group - model_buffer;
  entity_set_kind(model_buffer + at, kKindTriangles);
  if (!ensure_icktxt(model_buffer + at, group, ICKTXT_DEFAULT_COLOUR, 1)) {
    MsgBoxWarn("The relief could not be made a triangle shell.");
    return 0;
  }
  group = model_buffer + group_at;
  entity_set_kind(group, count_closed_polygons(group) > 0 ? 2 : 0);
  if (CShellDoc* doc = current_document()) {
    doc->RebuildModelTree(1, 0, group, 1, 1);
    doc->SetModifiedFlag(1);
  }
  SetStatusText(GetLangTextOr(kMsgReady, "Ready.").c_str());
  return 1;
}

void install_image_relief_command(wxEvtHandler* handler) {
  ViewHooks& h = view_hooks();
  h.add_primitive_to_model = add_primitive_to_model;
  h.set_document_modified = set_document_modified;
  if (!h.set_pick_buffer_dirty) h.set_pick_buffer_dirty = set_pick_buffer_dirty;
  handler->Bind(wxEVT_MENU, on_image_to_triangles, ID_IMAGETOTR);
  // No model needed: one tree item at most, no macro recorded, no operation running.
  handler->Bind(
      wxEVT_UPDATE_UI,
      [](wxUpdateUIEvent& e) { e.Enable(GetOperationStatus() == 0 && macro_recording == 0 && selection_count() <= 1); },
      ID_IMAGETOTR);
  note_command_handler(ID_IMAGETOTR);
}
