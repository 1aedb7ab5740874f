#include "app/rv_tree_ctrl.h"

#include <wx/aui/framemanager.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "app/progress_windows.h"
#include "app/shell_doc.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "view/interaction_state.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/shell_view.h"

namespace {

CRVTreeCtrl* g_tree = nullptr;

// Item data: the node of the item.
class NodeData : public wxTreeItemData {
 public:
  explicit NodeData(ModelNode* node) : node_(node) {}
  ModelNode* node() const { return node_; }

 private:
  ModelNode* node_;
};

constexpr int kIconCount = 85;

void (*g_help_text_sink)(const char* text) = nullptr;

void tell_view_changed() {
  if (CShellView* view = get_active_view()) view->ViewChanged();
}

void hold_drawing(int op) { scene_draw_hold(op); }

wxTreeItemId id_of(void* item) { return wxTreeItemId(item); }

}  // namespace

wxBitmap tree_icon_bitmap(int icon) {
  // Each number its own colour and mark: hidden pictures are paler than
  // their visible partners.
  wxBitmap bmp(16, 16, 24);
  wxMemoryDC dc(bmp);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  const unsigned char r = static_cast<unsigned char>(60 + (icon * 53) % 180);
  const unsigned char g = static_cast<unsigned char>(60 + (icon * 97) % 180);
  const unsigned char b = static_cast<unsigned char>(60 + (icon * 31) % 180);
  dc.SetPen(wxPen(wxColour(40, 40, 40)));
  dc.SetBrush(wxBrush(wxColour(r, g, b)));
  switch (icon % 4) {
    case 0: dc.DrawRectangle(2, 2, 12, 12); break;
    case 1: dc.DrawEllipse(2, 2, 12, 12); break;
    case 2: {
      const wxPoint tri[3] = {{8, 2}, {14, 14}, {2, 14}};
      dc.DrawPolygon(3, tri);
      break;
    }
    default: dc.DrawRoundedRectangle(1, 4, 14, 8, 2); break;
  }
  dc.SelectObject(wxNullBitmap);
  return bmp;
}

CRVTreeCtrl::CRVTreeCtrl(wxWindow* parent, wxWindowID id)
    : wxTreeCtrl(parent, id, wxDefaultPosition, wxDefaultSize,
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_SINGLE) {
  images_ = new wxImageList(16, 16, false, kIconCount);
  for (int i = 0; i < kIconCount; ++i) images_->Add(tree_icon_bitmap(i));
  AssignImageList(images_);
  Bind(wxEVT_TREE_SEL_CHANGED, &CRVTreeCtrl::OnSelChanged, this);
  Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, &CRVTreeCtrl::OnBeginLabelEdit, this);
  Bind(wxEVT_TREE_END_LABEL_EDIT, &CRVTreeCtrl::OnEndLabelEdit, this);
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
    select_cause = 1;
    e.Skip();
  });
  Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
    const int k = e.GetKeyCode();
    if (k == WXK_UP || k == WXK_DOWN || k == WXK_LEFT || k == WXK_RIGHT) select_cause = 2;
    e.Skip();
  });
  if (g_tree == nullptr) {
    g_tree = this;
    ModelTreeHooks& h = model_tree_hooks();
    h.view_changed = tell_view_changed;
    h.redraw_all_views = redraw_all_views;
    h.draw_hold = hold_drawing;
  }
}

CRVTreeCtrl::~CRVTreeCtrl() {
  if (g_tree == this) {
    g_tree = nullptr;
    ModelTreeHooks& h = model_tree_hooks();
    h.view_changed = nullptr;
    h.redraw_all_views = nullptr;
    h.draw_hold = nullptr;
  }
  for (ModelNode* n = model_list_head; n != nullptr; n = n->next) n->tree_item = nullptr;
}

ModelNode* CRVTreeCtrl::NodeOf(const wxTreeItemId& item) const {
  if (!item.IsOk()) return nullptr;
  auto* data = static_cast<NodeData*>(GetItemData(item));
  return data ? data->node() : nullptr;
}

void CRVTreeCtrl::OnSelChanged(wxTreeEvent& event) {
  ModelNode* node = NodeOf(event.GetItem());
  // Only a node the model list still holds: items may outlive a rebuild.
  ModelNode* listed = model_list_head;
  while (listed && listed != node) listed = listed->next;
  if (!listed) return;
  // SelectNode's own SelectItem: the selection is already the node.
  if (current_node == node && selection_count() == 1 && node->selected > 0) {
    select_cause = 0;
    return;
  }
  context_item = event.GetItem().GetID();
  current_node = node;
  RefreshSelection(wxTreeItemId(), 0);  // the old selection loses its look
  selection_clear();
  selection_add(node);
  RefreshSelection(event.GetItem(), 1);
  int changed = 0;
  Autoselect(event.GetItem(), 0, &changed);
  ShowNodeInfo(node);
  select_cause = 0;
  redraw_all_views("CRVTreeCtrl::OnSelchanged");
}

void* CRVTreeCtrl::RootItem() { return GetRootItem().GetID(); }

void* CRVTreeCtrl::FirstChild(void* item) {
  if (item == nullptr) return nullptr;
  wxTreeItemIdValue cookie;
  return GetFirstChild(id_of(item), cookie).GetID();
}

void* CRVTreeCtrl::NextSibling(void* item) {
  return item ? GetNextSibling(id_of(item)).GetID() : nullptr;
}

void* CRVTreeCtrl::ParentItem(void* item) {
  return item ? GetItemParent(id_of(item)).GetID() : nullptr;
}

ModelNode* CRVTreeCtrl::ItemNode(void* item) { return NodeOf(id_of(item)); }

void CRVTreeCtrl::ReuseItem(void* item, const TreeItemSpec& spec, bool set_look) {
  const wxTreeItemId id = id_of(item);
  auto* data = static_cast<NodeData*>(GetItemData(id));
  if (data == nullptr || data->node() != spec.node) SetItemData(id, new NodeData(spec.node));
  if (!set_look) return;
  SetItemText(id, wxString::FromUTF8(spec.text));
  SetItemIcon(item, spec.icon);
  wxTreeCtrl::SetItemBold(id, spec.bold);
}

void CRVTreeCtrl::SetItemIcon(void* item, int icon) {
  SetItemImage(id_of(item), icon, wxTreeItemIcon_Normal);
  SetItemImage(id_of(item), icon, wxTreeItemIcon_Selected);
}

void CRVTreeCtrl::SetItemBold(void* item, bool bold) { wxTreeCtrl::SetItemBold(id_of(item), bold); }

void CRVTreeCtrl::SetItemSelected(void* item, bool selected) {
  // The control is single-select: the look of a selected item is its
  // highlight colour.
  const wxTreeItemId id = id_of(item);
  SetItemBackgroundColour(id, selected ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT) : wxNullColour);
  SetItemTextColour(id, selected ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT) : wxNullColour);
}

int CRVTreeCtrl::UpdateItemStates(const wxTreeItemId& item, const wxTreeItemId& origin, int flags,
                                  const TreeStateValue* value, int recurse, int force) {
  if (!GetRootItem().IsOk()) return 0;
  return tree_update_item_states(*this, item.GetID(), origin.GetID(), flags, value, recurse, force);
}

void CRVTreeCtrl::Autoselect(const wxTreeItemId& item, int depth, int* changed) {
  if (!GetRootItem().IsOk()) return;
  tree_autoselect(*this, item.GetID(), depth, changed);
}

void CRVTreeCtrl::RefreshSelection(const wxTreeItemId& extra, int selected_look) {
  if (!GetRootItem().IsOk()) return;
  tree_refresh_selection(*this, extra.GetID(), selected_look);
}

int CRVTreeCtrl::SetItemLook(const wxTreeItemId& item, int active, int selected) {
  SetItemBold(item.GetID(), active != 0);
  SetItemSelected(item.GetID(), selected != 0);
  return 1;
}

void CRVTreeCtrl::ShowNodeInfo(const ModelNode* node) {
  if (g_help_text_sink == nullptr) return;
  g_help_text_sink(tree_node_info_text(node).c_str());
}

void CRVTreeCtrl::FitCamera(ModelNode* node, int recompute) {
  scene_draw_hold(1);
  pane_fit_camera(get_active_pane(), node, recompute);
  scene_draw_hold(0);
  tell_view_changed();
  redraw_all_views("CRVTreeCtrl::FitIt");
}

void CRVTreeCtrl::FitIt(ModelNode* node) { FitCamera(node, 1); }

void CRVTreeCtrl::FitNode(ModelNode* node) { FitCamera(node, 0); }

void CRVTreeCtrl::DoPopupHide() {
  if (!GetRootItem().IsOk()) return;
  tree_hide_selected(*this);
}

int CRVTreeCtrl::ShowSelected() { return GetRootItem().IsOk() ? tree_show_selected(*this) : 0; }

int CRVTreeCtrl::ShadeSelected(int flags) { return GetRootItem().IsOk() ? tree_shade_selected(*this, flags) : 0; }

bool CRVTreeCtrl::CanRenameItem(const wxTreeItemId& item) const { return tree_can_rename(NodeOf(item)); }

bool CRVTreeCtrl::EditNodeLabel(ModelNode* node) {
  const wxTreeItemId item = node ? wxTreeItemId(node->tree_item) : wxTreeItemId();
  if (!item.IsOk() || !CanRenameItem(item)) return false;
  context_item = item.GetID();
  // The text is edited where the user sees it.
  show_model_tree_bar();
  EnsureVisible(item);
  wxTextCtrl* edit = EditLabel(item);
  if (edit) edit->SelectAll();
  return edit != nullptr;
}

void CRVTreeCtrl::OnBeginLabelEdit(wxTreeEvent& event) {
  wxTreeItemId item = event.GetItem();
  if (!item.IsOk()) item = wxTreeItemId(context_item);
  if (!CanRenameItem(item)) {
    edit_item_ = wxTreeItemId();
    event.Veto();
    return;
  }
  edit_item_ = item;
  label_prefix_ = tree_label_prefix(GetItemText(item).utf8_string());
  if (auto suspend = interaction_state_hooks().suspend_accelerators) suspend();
}

void CRVTreeCtrl::OnEndLabelEdit(wxTreeEvent& event) {
  // The text is set here, never by the control.
  event.Veto();
  const wxTreeItemId item = edit_item_;
  if (!item.IsOk()) return;
  edit_item_ = wxTreeItemId();
  if (auto resume = interaction_state_hooks().resume_accelerators) resume();
  if (event.IsEditCancelled()) return;
  const TreeRename r = tree_rename_texts(label_prefix_, event.GetLabel().utf8_string());
  if (r.name.empty()) return;
  SetItemText(item, wxString::FromUTF8(r.label));
  if (tree_rename_node(NodeOf(item), r.name)) {
    if (CShellDoc* doc = current_document()) doc->SetModifiedFlag(1);
  }
}

void set_tree_help_text_sink(void (*show)(const char* text)) { g_help_text_sink = show; }

void* CRVTreeCtrl::AddItem(void* parent, const TreeItemSpec& item) {
  wxTreeItemId id;
  auto* data = new NodeData(item.node);
  if (parent == nullptr)
    id = AddRoot(wxString::FromUTF8(item.text), item.icon, item.icon, data);
  else
    id = AppendItem(wxTreeItemId(parent), wxString::FromUTF8(item.text), item.icon, item.icon, data);
  wxTreeCtrl::SetItemBold(id, item.bold);
  if (item.level == 1) Expand(GetRootItem());
  return id.GetID();
}

void CRVTreeCtrl::ProgressBegin(const std::string& title) {
  ns_progress_set_title(title.c_str());
  ns_progress_set_message("");
  ns_progress_reset();
  ns_progress_show(0);
  ns_progress_pump();
}

void CRVTreeCtrl::ProgressPercent(int percent) {
  ns_progress_set_percent(percent);
  ns_progress_pump();
}

void CRVTreeCtrl::ProgressEnd() {
  ns_progress_hide();
  ns_progress_pump();
}

int CRVTreeCtrl::BuildTree(int reuse_nodes) {
  Freeze();
  const int r = build_model_tree(*this, reuse_nodes);
  const wxTreeItemId root = GetRootItem();
  if (root.IsOk()) Expand(root);
  Thaw();
  Refresh();
  return r;
}

void CRVTreeCtrl::DeleteAllTreeItems() {
  for (ModelNode* n = model_list_head; n != nullptr; n = n->next) n->tree_item = nullptr;
  context_item = saved_context_item = nullptr;
  DeleteAllItems();
}

wxTreeItemId CRVTreeCtrl::FindItem(const void* key, int how, wxTreeItemId start) {
  if (!start.IsOk()) start = GetRootItem();
  if (!start.IsOk()) return wxTreeItemId();
  if (how == 0 && key != nullptr && NodeOf(start) != key)
    return wxTreeItemId(static_cast<const ModelNode*>(key)->tree_item);
  ModelNode* node = NodeOf(start);
  const bool hit = (how == 0 && node == key) || (how == 1 && node && model_node_entity(node) == key) ||
                   (how == 2 && start.GetID() == key);
  if (hit) return start;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = GetFirstChild(start, cookie); c.IsOk(); c = GetNextChild(start, cookie)) {
    const wxTreeItemId found = FindItem(key, how, c);
    if (found.IsOk()) return found;
  }
  return wxTreeItemId();
}

int CRVTreeCtrl::SelectNode(const void* key, int how) {
  wxTreeItemId item;
  if (key != nullptr) item = how == 2 ? wxTreeItemId(const_cast<void*>(key)) : FindItem(key, how);
  if (!item.IsOk()) item = GetRootItem();
  if (!item.IsOk()) {
    ShowNodeInfo(nullptr);
    return 0;
  }
  SelectItem(item);
  context_item = saved_context_item = item.GetID();
  ModelNode* node = NodeOf(item);
  current_node = node;
  RefreshSelection(wxTreeItemId(), 0);
  selection_clear();
  if (node) selection_add(node);
  if (first_node == nullptr) first_node = current_node;
  if (node) ShowNodeInfo(node);
  return 1;
}

CRVTreeCtrl* model_tree_ctrl() { return g_tree; }

CRVTreeCtrl* create_model_tree_in(wxWindow* panel) {
  auto* tree = new CRVTreeCtrl(panel, wxID_ANY);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(tree, 1, wxEXPAND);
  panel->SetSizer(sizer);
  return tree;
}

namespace {

// The bar's pane and its manager, or null.
wxAuiPaneInfo* tree_bar_pane(wxAuiManager** aui) {
  if (g_tree == nullptr) return nullptr;
  wxWindow* bar = g_tree->GetParent();
  *aui = wxAuiManager::GetManager(bar);
  if (*aui == nullptr) return nullptr;
  wxAuiPaneInfo& pane = (*aui)->GetPane(bar);
  return pane.IsOk() ? &pane : nullptr;
}

}  // namespace

void show_model_tree_bar() {
  wxAuiManager* aui = nullptr;
  wxAuiPaneInfo* pane = tree_bar_pane(&aui);
  if (pane && !pane->IsShown()) {
    pane->Show();
    aui->Update();
  }
}

void hide_model_tree_bar() {
  wxAuiManager* aui = nullptr;
  wxAuiPaneInfo* pane = tree_bar_pane(&aui);
  if (pane && pane->IsShown()) {
    pane->Hide();
    aui->Update();
  }
}

bool model_tree_bar_shown() {
  wxAuiManager* aui = nullptr;
  wxAuiPaneInfo* pane = tree_bar_pane(&aui);
  return pane && pane->IsShown();
}
