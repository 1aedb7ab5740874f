#include "commands/bounding_surface_commands.h"

#include <string>

#include "app/message_boxes.h"
#include "app/rv_tree_ctrl.h"
#include "app/model_tree_build.h"
#include "commands/operation_frame.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "texture/texture_record_ops.h"
#include "view/object_display.h"
#include "view/redraw.h"

namespace {

constexpr const char* kBoundMark = " (bnd)";

int ask_text(int title_id, int prompt_id, std::string& value) {
  return InputTextDlg(title_id, prompt_id, value);
}

// The node's tree item gets the bounding mark once and shows as hidden.
void mark_tree_item(ModelNode* node) {
  CRVTreeCtrl* tree = model_tree_ctrl();
  if (!tree || !node) return;
  const wxTreeItemId item = tree->FindItem(node, 0);
  if (!item.IsOk()) return;
  const wxString text = tree->GetItemText(item);
  if (!text.EndsWith(kBoundMark)) tree->SetItemText(item, text + kBoundMark);
  TreeStateValue hidden;
  tree->UpdateItemStates(item, item, kTreeVisible, &hidden, 0, 0);
}

}  // namespace

void OnBoundingObjectDefine() {
  ModelNode* node = selection_first_node();
  if (!node || !model_node_entity(node)) return;
  if (!define_bounding_surface(ask_text)) return;
  mark_tree_item(node);
  doc_set_modified(1);
  view_fit_to_objects();
  redraw_all_views("CShellDoc::OnBoundingObjectDefine");
}

void OnBoundingObjectFind() {
  int32_t* found = find_bounding_surface_by_prompt(ask_text);
  ModelNode* node = found ? model_node_find(found) : nullptr;
  if (!node) {
    MsgBoxWarn(GetLangTextOr(41202, "No bounding surface found with the given name.").c_str());
    return;
  }
  if (document_services().select_node)
    document_services().select_node(node);
  else {
    selection_set(node);
    current_node = node;
  }
  redraw_all_views("OnBoundingObjectFind");
}

void OnBoundingObjectAssign() { command_not_available("Assign bounding surface"); }

bool bounding_define_find_enabled() {
  return update_rule_enabled(UpdateRule::kCommonSingleNotRecording) && model_node_entity(current_node);
}

bool bounding_assign_enabled() { return false; }
