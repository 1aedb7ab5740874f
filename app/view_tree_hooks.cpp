#include "app/view_tree_hooks.h"

#include <wx/bitmap.h>

#include <vector>

#include "app/macros.h"
#include "app/menus.h"
#include "app/model_tree_build.h"
#include "app/rv_tree_ctrl.h"
#include "core/edition.h"
#include "core/entity.h"
#include "core/operation_status.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "select/selection_mode.h"
#include "view/object_display.h"
#include "view/view_commands.h"
#include "view/view_hooks.h"

namespace {

wxTreeItemId item_of(const int32_t* rec) {
  CRVTreeCtrl* tree = model_tree_ctrl();
  return tree && rec ? tree->FindItem(rec, 1) : wxTreeItemId();
}

bool item_labels(const void* key, int how, std::string labels[3]) {
  CRVTreeCtrl* tree = model_tree_ctrl();
  if (!tree || !key) return false;
  wxTreeItemId item = tree->FindItem(key, how);
  if (!item.IsOk()) return false;
  for (int i = 0; i < 3; ++i) {
    labels[i] = item.IsOk() ? tree->GetItemText(item).utf8_string() : std::string();
    if (item.IsOk()) item = tree->GetItemParent(item);
  }
  return true;
}

int item_state(const int32_t* rec, int* selected) {
  const wxTreeItemId item = item_of(rec);
  if (!item.IsOk()) return 0;
  const ModelNode* node = model_tree_ctrl()->NodeOf(item);
  if (selected) *selected = node && node->selected > 0 ? 1 : 0;
  return 1;
}

// The selection without the node, in order.
void deselect(ModelNode* node) {
  std::vector<ModelNode*> rest;
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n))
    if (n != node) rest.push_back(n);
  selection_clear();
  for (ModelNode* n : rest) selection_add(n);
}

int select_record(int32_t* rec, int toggle) {
  CRVTreeCtrl* tree = model_tree_ctrl();
  const wxTreeItemId item = item_of(rec);
  if (!item.IsOk()) return 0;
  ModelNode* node = tree->NodeOf(item);
  if (toggle && node) {
    tree->RefreshSelection(wxTreeItemId(), 0);
    if (node->selected > 0) deselect(node);
    else selection_add(node);
    tree->RefreshSelection(item, 1);
  } else {
    tree->SetSelectCause(3);
    tree->SelectNode(item.GetID(), 2);
  }
  tree->EnsureVisible(item);
  if (current_node && model_node_entity(current_node)) tree->ShowNodeInfo(current_node);
  tree->SetSelectCause(3);
  return 1;
}

int unselect_record(int32_t* rec) {
  CRVTreeCtrl* tree = model_tree_ctrl();
  const wxTreeItemId item = item_of(rec);
  if (!item.IsOk()) return 0;
  tree->RefreshSelection(wxTreeItemId(), 0);
  deselect(tree->NodeOf(item));
  tree->RefreshSelection(item, 0);
  return 1;
}

int update_states(int32_t* rec, int flags, int value, int recurse, int force) {
  CRVTreeCtrl* tree = model_tree_ctrl();
  if (!tree) return -1;
  wxTreeItemId item;
  if (rec) {
    item = item_of(rec);
    if (!item.IsOk()) return -1;
  }
  TreeStateValue v;
  v.state = value;
  return tree->UpdateItemStates(item, item, flags, value < 0 ? nullptr : &v, recurse, force);
}

}  // namespace

void install_view_tree_hooks() {
  ViewHooks& h = view_hooks();
  h.tree_item_labels = item_labels;
  h.tree_item_state = item_state;
  h.tree_select_record = select_record;
  h.tree_unselect_record = unselect_record;
  h.tree_update_states = update_states;
  h.tree_autoselect_all = [] {
    if (CRVTreeCtrl* tree = model_tree_ctrl()) {
      tree->SetSelectCause(3);
      int changed = 0;
      tree->Autoselect(wxTreeItemId(), 0, &changed);
      tree->SetSelectCause(0);
    }
  };
  h.node_bitmap = [](const ModelNode* node) {
    const int32_t* rec = model_node_entity(node);
    if (!rec) return wxBitmap();
    return tree_icon_bitmap(tree_icon_number((entity_get_draw_flags(rec, 0) & DRAW_VISIBLE) != 0, rec));
  };
  h.selection_mode = get_selection_mode;
  h.full_product_edition = IsMvpEdition;
  h.program_busy = [] { return GetOperationStatus() != 0 ? 1 : 0; };
  model_tree_hooks().fit_to_objects = view_fit_to_objects;
  for (const int id : kViewObjectCommands) note_command_handler(id);
}
