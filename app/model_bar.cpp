#include "app/model_bar.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/model_tree_build.h"
#include "app/owner_draw_button.h"
#include "app/rv_tree_ctrl.h"
#include "app/shell_doc.h"
#include "core/entity.h"
#include "model/model_list.h"
#include "view/display_values.h"
#include "view/interaction_state.h"
#include "view/redraw.h"

namespace {

// The colour of a node and its subtree, given as a colour button holds it;
// 1 when anything changed.
int colour_node(ModelNode* node, const float button_rgb[3]) {
  if (node == nullptr) return 0;
  // The records keep the button's bytes: the middle of each byte's range in
  // the model's own scale (byte / 255).
  TreeStateValue v;
  v.state = 1;
  for (int k = 0; k < 3; ++k) v.rgb[k] = (static_cast<float>(colour_component_byte(button_rgb[k])) + 0.5f) / 255.0f;
  const float* rgb = v.rgb;
  CRVTreeCtrl* tree = model_tree_ctrl();
  int changed = 0;
  if (tree && node->tree_item) {
    const wxTreeItemId item(node->tree_item);
    changed = tree->UpdateItemStates(item, item, kTreeColour, &v, 1, 0);
  } else if (int32_t* rec = model_node_entity(node)) {
    changed = entity_set_color(rec, rgb) ? 1 : 0;
  }
  if (changed) {
    if (CShellDoc* doc = current_document()) doc->SetModifiedFlag(1);
    redraw_all_views("ChangeModelColor");
  }
  return changed;
}

}  // namespace

int CModelDialogBar::ChangeModelColor(const float rgb[3]) { return colour_node(current_node, rgb); }

void CModelDialogBar::ShowNodeStatus(const ModelNode* node) {
  if (CRVTreeCtrl* tree = model_tree_ctrl()) tree->ShowNodeInfo(node);
}

CModelProperties::CModelProperties(wxWindow* parent, ModelNode* node)
    : wxDialog(parent, wxID_ANY, "Object Properties"), node_(node) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, wxID_ANY, "Name:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  name_ = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(node && node->name ? node->name : ""));
  name_->SetMaxLength(31);
  // Only what the tree lets take a new name takes one here.
  CRVTreeCtrl* tree = model_tree_ctrl();
  renamable_ = tree && node && node->tree_item && tree->CanRenameItem(wxTreeItemId(node->tree_item));
  name_->SetEditable(renamable_);
  row->Add(name_, 1, wxEXPAND);
  row->Add(new wxStaticText(this, wxID_ANY, "Color:"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 6);
  colour_ = new COwnerDrawButton(this, wxID_ANY);
  if (const int32_t* rec = model_node_entity(node)) {
    float model_rgb[3];
    entity_get_color(rec, model_rgb);
    for (int k = 0; k < 3; ++k) rgb_[k] = colour_byte_component(static_cast<int>(model_rgb[k] * 255.0f + 0.5f));
  }
  colour_->SetColor(rgb_);
  colour_->SetChangeCallback([](COwnerDrawButton*, float*, int) {});
  colour_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (colour_->PickColor(rgb_)) colour_changed_ = true;
  });
  row->Add(colour_, 0, wxALIGN_CENTER_VERTICAL);
  top->Add(row, 0, wxEXPAND | wxALL, 8);
  status_ = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(360, 160),
                           wxTE_MULTILINE | wxTE_READONLY);
  std::string status = tree_node_info_text(node);
  for (std::size_t at = status.find('\r'); at != std::string::npos; at = status.find('\r', at)) status.erase(at, 1);
  status_->ChangeValue(wxString::FromUTF8(status));
  top->Add(status_, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
  top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(top);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
    Apply();
    e.Skip();
  }, wxID_OK);
}

std::string CModelProperties::NameText() const { return name_->GetValue().utf8_string(); }

std::string CModelProperties::StatusText() const { return status_->GetValue().utf8_string(); }

void CModelProperties::Apply() {
  if (node_ == nullptr) return;
  // The screen pick of the colour button changes it without a dialog.
  const float* shown = colour_->GetColor();
  for (int k = 0; k < 3; ++k)
    if (shown[k] != rgb_[k]) colour_changed_ = true;
  const std::string name = NameText();
  if (renamable_ && !name.empty() && (node_->name == nullptr || name != node_->name)) {
    if (tree_rename_node(node_, name)) {
      if (CShellDoc* doc = current_document()) doc->SetModifiedFlag(1);
    }
    if (CRVTreeCtrl* tree = model_tree_ctrl(); tree && node_->tree_item) {
      const wxTreeItemId item(node_->tree_item);
      const TreeRename r = tree_rename_texts(tree_label_prefix(tree->GetItemText(item).utf8_string()), name);
      tree->SetItemText(item, wxString::FromUTF8(r.label));
    }
  }
  if (colour_changed_) colour_node(node_, shown);
}

void model_bar_set_view_mode() {
  set_lighting_mode(1);
  redraw_all_views("SetViewSceneMode");
}

void model_bar_set_render_mode() {
  if (auto f = interaction_state_hooks().scene_ensure_record) f();
  set_lighting_mode(2);
  redraw_all_views("OnModeRender");
}
