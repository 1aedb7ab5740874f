#include "commands/bounding_surface_commands.h"

#include <string>
#include <vector>

#include "app/parameter_dialog_hooks.h"

#include "app/message_boxes.h"
#include "app/model_bar.h"
#include "app/rv_tree_ctrl.h"
#include "app/model_tree_build.h"
#include "commands/operation_frame.h"
#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/triangle_topology.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "texture/texture_record_ops.h"
#include "texture/texture_records.h"
#include "view/textured_drawing.h"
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

namespace {

constexpr const char* kNotDefined = "not defined";

// The names of the model's bounding surfaces, in model order.
void collect_bounding_names(int32_t* rec, std::vector<std::string>& names) {
  rec_for_each_child(rec, [&](int32_t* c) {
    if (is_bounding_surface(c))
      names.emplace_back(get_record_name(c));
    else if (rec_listtype(c) == NODE)
      collect_bounding_names(c, names);
    return true;
  });
}

}  // namespace

void OnBoundingObjectAssign() {
  ModelNode* node = current_node;
  int32_t* e = node ? model_node_entity(node) : nullptr;
  if (!e) return;
  auto* ask = parameter_dialog_hooks().ask_assign_bounding;
  if (!ask) {
    command_not_available("Assign bounding surface");
    return;
  }
  if (!is_surface_like_record(e) && !is_mesh_object(e)) {
    MsgBoxWarn(GetLangTextOr(41201, "Cannot assign bounding surface to selected object. \nPlease select a surface.")
                   .c_str());
    return;
  }
  if (selection_has_bounding_surface()) {
    MsgBoxWarn(GetLangTextOr(41200, "Bounding surface selected. \nCannot assign bounding surface to itself.").c_str());
    return;
  }
  std::vector<std::string> names;
  if (model_buffer) collect_bounding_names(model_buffer, names);
  std::string name;
  int method = 1;
  if (!ask(names, &name, &method)) return;
  if (name.empty()) name = GetLangTextOr(40778, kNotDefined);
  int32_t* target = model_node_entity(selection_first_node());
  if (!target || !model_buffer) return;
  // The texture list grows the model: the object is found again by its offset.
  const std::ptrdiff_t at = target - model_buffer;
  if (!assign_bounding_surface(method, name)) return;
  if (document_services().rebuild_model_tree)
    document_services().rebuild_model_tree(1, 1, model_buffer + at, 1, 1);
  view_fit_to_objects();
  refresh_textured_selection();
  doc_set_modified(1);
  CModelDialogBar::ShowNodeStatus(current_node);
  redraw_all_views("CShellDoc::OnBoundingObjectAssign");
}

bool bounding_define_find_enabled() {
  return update_rule_enabled(UpdateRule::kCommonSingleNotRecording) && model_node_entity(current_node);
}

bool bounding_assign_enabled() {
  return bounding_define_find_enabled() && parameter_dialog_hooks().ask_assign_bounding != nullptr;
}
