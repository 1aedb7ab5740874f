#include "commands/texture_delete_command.h"

#include <wx/docview.h>

#include "app/macros.h"
#include "app/model_bar.h"
#include "app/undo_history.h"
#include "core/entity.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "model/triangle_topology.h"
#include "texture/texture_record_ops.h"
#include "view/object_display.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/shell_view.h"
#include "view/textured_drawing.h"

namespace {

// A triangle model: a group of the mesh kind, or a mesh object.
bool single_triangle_model() {
  if (selection_is_multiple() || !current_node) return false;
  const int32_t* e = model_node_entity(current_node);
  return e && (is_triangle_object_kind(e) || is_mesh_object(e));
}

void warn(int id, const char* text) {
  MsgBoxWarn(GetLangTextOr(id, text).c_str());
  redraw_all_views("OnTexturesDelete");
}

}  // namespace

bool textures_delete_enabled() {
  return macro_recording == 0 && current_node != nullptr && view_panes().four_view == 0 &&
         !single_triangle_model();
}

void OnTexturesDelete() {
  if (!textures_delete_enabled()) return;
  if (!texture_page_applicable() && !current_is_texturable_surface()) {
    if (selection_is_multiple())
      warn(41208, "Please select surfaces or objects containing surfaces.");
    else
      warn(41207, "Please select a surface or an object containing surfaces.");
    return;
  }
  if (!model_is_empty()) undo_history().RecordStep("Delete textures", undo_model_snapshot);
  delete_textures_of_selection();
  view_fit_to_objects();
  refresh_textured_selection();
  if (wxDocument* doc = get_active_document()) doc->Modify(true);
  CModelDialogBar::ShowNodeStatus(current_node);
  redraw_all_views("OnTexturesDelete");
}
