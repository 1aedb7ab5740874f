#include "commands/texture_restore_command.h"

#include <wx/event.h>

#include <cstddef>

#include "app/command_ids.h"
#include "app/macros.h"
#include "app/menus.h"
#include "app/shell_doc.h"
#include "app/undo_history.h"
#include "core/alloc.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "model/ops/texture_restore.h"
#include "model/selection.h"

namespace {

TextureRestoreHooks g_hooks;

}  // namespace

TextureRestoreHooks& texture_restore_hooks() { return g_hooks; }
void texture_restore_hooks_reset() { g_hooks = TextureRestoreHooks{}; }

bool texture_restore_enabled() {
  return g_hooks.run_dialog && selection_is_multiple() && GetOperationStatus() == 0 &&
         macro_recording == 0;
}

int OnResumeTextureStl() {
  if (!texture_restore_enabled()) return 0;
  int32_t* models[2] = {nullptr, nullptr};
  const int found = collect_selected_triangle_models(models, 2);
  if (found < 2) {
    MsgBoxWarn(found == 0 ? "Select modified shell with triangles" : "Select original VRML shell with textures");
    return 0;
  }
  int choice = RESTORE_NORMAL;
  if (!g_hooks.run_dialog(&choice)) return 0;
  const std::ptrdiff_t modified = models[0] - model_buffer, source = models[1] - model_buffer;
  undo_history().RecordStep(GetLangTextOr(41034, "Restore VRML Textures"), undo_model_snapshot);
  int32_t* made = restore_vrml_textures(model_buffer + modified, model_buffer + source,
                                        GetLangTextOr(41178, "VRML Restore"), choice);
  if (!made) return 0;
  if (CShellDoc* doc = current_document()) {
    doc->RebuildModelTree(1, 0, made, 1, 1);
    doc->SetModifiedFlag(true);
  }
  return 1;
}

void install_texture_restore_command(wxEvtHandler* handler) {
  if (!handler) return;
  const int id = menu_item_id(ID_RESUME_TEXTURE_STL);
  handler->Bind(wxEVT_MENU, [](wxCommandEvent&) { OnResumeTextureStl(); }, id);
  handler->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(texture_restore_enabled()); }, id);
  note_command_handler(ID_RESUME_TEXTURE_STL);
}
