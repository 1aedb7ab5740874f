// The document's object display and rename commands: Show Object, the
// selection's shading and Rename, with their update rules.
#include "app/command_ids.h"
#include "app/macros.h"
#include "app/menus.h"
#include "app/model_tree_build.h"
#include "app/rv_tree_ctrl.h"
#include "app/shell_doc.h"
#include "core/operation_status.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "view/redraw.h"
#include "view/view_hooks.h"

namespace {

struct Shading {
  int id;
  int flags;
  const char* reason;
};
constexpr Shading kShadings[] = {
    {ID_OBJ_SHADED, kTreeShaded, "CShellDoc::OnObjShaded"},
    {ID_OBJ_WIREFRAME, kTreeWireframe, "CShellDoc::OnObjWireframe"},
    {ID_OBJ_SHADEDANDWF, kTreeShaded | kTreeWireframe, "CShellDoc::OnObjShadedandwf"},
};

// The command's macro line (reset, replay of the current line, recorded).
void macro_line(int id) {
  if (auto f = view_hooks().macro_command) f(id);
}

void show_selected_objects() {
  macro_line(ID_VIEW_DISPLOBJECT);
  CRVTreeCtrl* tree = model_tree_ctrl();
  if (tree == nullptr) return;
  tree->ShowSelected();
  // Fitted to every object drawn.
  tree->FitNode(nullptr);
}

void shade_selected_objects(const Shading& s) {
  macro_line(s.id);
  CRVTreeCtrl* tree = model_tree_ctrl();
  if (tree && tree->ShadeSelected(s.flags)) redraw_all_views(s.reason);
}

}  // namespace

bool display_command_enabled(int command) {
  switch (command) {
    case ID_VIEW_DISPLOBJECT:
      return current_node != nullptr;
    case ID_OBJ_SHADED:
    case ID_OBJ_WIREFRAME:
    case ID_OBJ_SHADEDANDWF:
      return true;
    case ID_EDIT_RENAME:
      return selection_count() <= 1 && macro_recording == 0 && current_node != nullptr &&
             current_node->tree_item != nullptr && tree_can_rename(current_node) && GetOperationStatus() == 0;
    default:
      return false;
  }
}

void CShellDoc::BindDisplayCommands() {
  Bind(wxEVT_MENU, [](wxCommandEvent&) { show_selected_objects(); }, ID_VIEW_DISPLOBJECT);
  for (const Shading& s : kShadings)
    Bind(wxEVT_MENU, [s](wxCommandEvent&) { shade_selected_objects(s); }, s.id);
  Bind(wxEVT_MENU, [](wxCommandEvent&) {
    CRVTreeCtrl* tree = model_tree_ctrl();
    if (tree && display_command_enabled(ID_EDIT_RENAME)) tree->EditNodeLabel(current_node);
  }, ID_EDIT_RENAME);
  for (const int id : {ID_VIEW_DISPLOBJECT, ID_OBJ_SHADED, ID_OBJ_WIREFRAME, ID_OBJ_SHADEDANDWF, ID_EDIT_RENAME}) {
    Bind(wxEVT_UPDATE_UI, [id](wxUpdateUIEvent& e) { e.Enable(display_command_enabled(id)); }, id);
    note_command_handler(id);
  }
}
