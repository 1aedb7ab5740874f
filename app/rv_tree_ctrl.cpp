#include "app/rv_tree_ctrl.h"

#include <wx/aui/framemanager.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <filesystem>

#include "app/boolean_dialog.h"
#include "app/command_ids.h"
#include "app/macros.h"
#include "app/model_bar.h"
#include "app/model_tree_actions.h"
#include "app/progress_windows.h"
#include "app/shell_doc.h"
#include "core/alloc.h"
#include "core/edition.h"
#include "core/header_fields.h"
#include "core/operation_status.h"
#include "core/record_types.h"
#include "core/records.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "view/display_values.h"
#include "view/interaction_state.h"
#include "view/object_display.h"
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

void fit_scene_to_objects() {
  if (auto f = model_tree_hooks().fit_to_objects) f();
}

void end_blink() {
  set_scene_blink(0);
  redraw_all_views("not blinking");
  set_scene_record_filter(nullptr);
  set_highlight_marker(nullptr);
}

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
  Bind(wxEVT_LEFT_DOWN, &CRVTreeCtrl::OnLButtonDown, this);
  Bind(wxEVT_LEFT_DCLICK, &CRVTreeCtrl::OnLButtonDClick, this);
  Bind(wxEVT_RIGHT_DOWN, &CRVTreeCtrl::OnRButtonDown, this);
  Bind(wxEVT_KEY_DOWN, &CRVTreeCtrl::OnKeyDown, this);
  Bind(wxEVT_MENU, [this](wxCommandEvent& e) { RunPopupCommand(e.GetId()); });
  // The menu's items keep the states it was built with; the frame's rules
  // for commands of the same ids do not reach them.
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    const auto at = menu_enabled_.find(e.GetId());
    if (at == menu_enabled_.end()) {
      e.Skip();
      return;
    }
    e.Enable(at->second);
  });
  blink_timer_.SetOwner(this);
  Bind(wxEVT_TIMER, &CRVTreeCtrl::OnBlinkEnd, this, blink_timer_.GetId());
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
  if (blink_timer_.IsRunning()) {
    blink_timer_.Stop();
    end_blink();
  }
  for (ModelNode* n = model_list_head; n != nullptr; n = n->next) n->tree_item = nullptr;
}

ModelNode* CRVTreeCtrl::NodeOf(const wxTreeItemId& item) const {
  if (!item.IsOk()) return nullptr;
  auto* data = static_cast<NodeData*>(GetItemData(item));
  return data ? data->node() : nullptr;
}

namespace {

// While a macro is recorded and no command runs, an object selected alone
// writes the Macro Selection line with its place.
void record_selection_in_macro(ModelNode* node) {
  if (!macro_recording || !node || selection_count() != 1 || GetOperationStatus() != 0) return;
  int32_t* selected = model_node_entity(node);
  if (!selected || !model_buffer) return;
  MacroParams& p = macro_params();
  p.Reset();
  p.AddNodeRef(model_buffer, &selected, "SelectNewObject");
  MacroLine line;
  p.RecordLine(ID_MACRO_SEL_CHANGE, line);
}

}  // namespace

void CRVTreeCtrl::OnSelChanged(wxTreeEvent& event) {
  if (suppress_notifications) return;
  ModelNode* node = NodeOf(event.GetItem());
  // Only a node the model list still holds: items may outlive a rebuild.
  ModelNode* listed = model_list_head;
  while (listed && listed != node) listed = listed->next;
  if (!listed) {
    ShowNodeInfo(nullptr);
    select_cause = 0;
    return;
  }
  // The caret moved by a key or by a command: the item alone.
  if (select_cause == 2 || selection_contains(node) != 1) {
    RefreshSelection(wxTreeItemId(), 0);
    selection_set(node);
  }
  context_item = event.GetItem().GetID();
  RefreshSelection(event.GetItem(), 1);
  current_node = node;
  int changed = 0;
  Autoselect(event.GetItem(), 0, &changed);
  record_selection_in_macro(node);
  if (select_cause == 2) {
    ShowNodeInfo(node);
    if (changed == 0 && display_values().blink_when_selected) Blink(node);
  }
  tell_view_changed();
  select_cause = 0;
  const ConnectDialogHooks& connect = connect_dialog_hooks();
  if (connect.is_open && connect.is_open() && connect.tree_changed) connect.tree_changed();
  redraw_all_views("CRVTreeCtrl::OnSelchanged");
}

void CRVTreeCtrl::OnLButtonDown(wxMouseEvent& event) {
  int flags = 0;
  const wxTreeItemId item = HitTest(event.GetPosition(), flags);
  const int on_item = wxTREE_HITTEST_ONITEMICON | wxTREE_HITTEST_ONITEMLABEL |
                      wxTREE_HITTEST_ONITEMSTATEICON | wxTREE_HITTEST_ONITEMBUTTON |
                      wxTREE_HITTEST_ONITEMRIGHT | wxTREE_HITTEST_ONITEMINDENT;
  bool own = false;
  scene_draw_hold(1);
  if (item.IsOk() && (flags & on_item)) {
    const bool ctrl = event.ControlDown() || wxGetKeyState(WXK_CONTROL);
    const bool shift = event.ShiftDown() || wxGetKeyState(WXK_SHIFT);
    ModelNode* node = NodeOf(item);
    if (!(flags & wxTREE_HITTEST_ONITEMBUTTON)) {
      select_cause = 1;
      tree_click_select(*this, item.GetID(), ctrl, shift);
      if (ctrl || shift) {
        // The control highlights its one selected item itself: that is the
        // last item of the selection, quietly, so that no item looks
        // selected that is not (with nothing selected the control would
        // pick the root item when idle).
        own = true;
        ModelNode* last = nullptr;
        for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n)) last = n;
        suppress_notifications = 1;
        if (last && last->tree_item)
          SelectItem(wxTreeItemId(last->tree_item));
        else
          Unselect();
        suppress_notifications = 0;
        RefreshSelection(wxTreeItemId(), 1);
        Refresh();
        Update();
      }
      int changed = 0;
      if (node == model_list_head) {
        TreeStateValue shown;
        shown.state = 1;
        UpdateItemStates(wxTreeItemId(), wxTreeItemId(), kTreeVisible, &shown, 1, 1);
        pane_fit_camera(get_active_pane(), model_list_head, 0);
      } else if (!(ctrl || shift)) {
        Autoselect(item, 0, &changed);
      }
      if (node) current_node = node;
      ShowNodeInfo(node);
      if (changed == 0 && !(ctrl || shift) && display_values().blink_when_selected) Blink(node);
    }
    context_item = item.GetID();
  }
  saved_context_item = nullptr;
  if (own) {
    SetFocus();
    select_cause = 0;
  } else {
    event.Skip();
  }
  scene_draw_hold(0);
  redraw_all_views("RVTreeCtrl::OnLButtonDown");
}

void CRVTreeCtrl::OnLButtonDClick(wxMouseEvent& event) {
  int flags = 0;
  const wxTreeItemId item = HitTest(event.GetPosition(), flags);
  if (item.IsOk() && item.GetID() == context_item && !(flags & wxTREE_HITTEST_ONITEMBUTTON)) {
    RunPopupCommand(tree_menu::kFit);
    return;
  }
  event.Skip();
}

void CRVTreeCtrl::OnKeyDown(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  const bool ctrl = event.ControlDown(), shift = event.ShiftDown();
  // Plain keys move the control's caret through the visible items; its
  // notification selects the item alone.
  if ((key != WXK_UP && key != WXK_DOWN) || !(ctrl || shift)) {
    if (key == WXK_UP || key == WXK_DOWN || key == WXK_LEFT || key == WXK_RIGHT || key == WXK_HOME ||
        key == WXK_END || key == WXK_PAGEUP || key == WXK_PAGEDOWN)
      select_cause = 2;
    event.Skip();
    return;
  }
  // Ctrl and Shift with an arrow add or take out the sibling there.
  if (context_item == nullptr) {
    const wxTreeItemId caret = GetFocusedItem();
    context_item = caret.IsOk() ? caret.GetID() : GetRootItem().GetID();
  }
  const int changed = tree_key_select(*this, key == WXK_UP ? -1 : +1, ctrl, shift);
  const wxTreeItemId target(context_item);
  if (target.IsOk()) {
    ModelNode* node = NodeOf(target);
    if (node) current_node = node;
    ShowNodeInfo(node);
    EnsureVisible(target);
  }
  select_cause = 0;
  if (changed) redraw_all_views("CRVTreeCtrl::OnKeyDown");
}

void CRVTreeCtrl::RestoreContextItem() {
  if (saved_context_item != nullptr) {
    context_item = saved_context_item;
    saved_context_item = nullptr;
  }
}

void CRVTreeCtrl::DisplayChanged(int changed, const char* reason) {
  if (!changed) return;
  fit_scene_to_objects();
  redraw_all_views(reason);
}

wxMenu* CRVTreeCtrl::BuildPopupMenu(const wxPoint& point) {
  int flags = 0;
  const wxTreeItemId item = HitTest(point, flags);
  const int on_item = wxTREE_HITTEST_ONITEMICON | wxTREE_HITTEST_ONITEMLABEL |
                      wxTREE_HITTEST_ONITEMSTATEICON | wxTREE_HITTEST_ONITEMBUTTON;
  saved_context_item = context_item;
  TreeMenuInput in;
  if (item.IsOk() && (flags & on_item)) {
    context_item = item.GetID();
    in.node = NodeOf(item);
    in.item_text = GetItemText(item).utf8_string();
    in.can_rename = CanRenameItem(item);
  } else {
    context_item = nullptr;
  }
  in.busy = interactive_op_active();
  in.full_edition = IsMvpEdition() != 0;
  const TreeGroupCommands& g = tree_group_commands();
  in.groups_ready = g.select_group && g.create_group && g.add_to_group && g.delete_from_group;
  const TreeMenu model = tree_popup_menu(in);
  clipboard_enabled_ = model.clipboard_enabled;
  menu_enabled_.clear();
  auto* menu = new wxMenu;
  const auto fill = [this, &in](wxMenu* into, const std::vector<TreeMenuEntry>& entries, auto& self) -> void {
    for (const TreeMenuEntry& e : entries) {
      if (e.id == 0 && e.items.empty()) {
        into->AppendSeparator();
      } else if (e.id == 0) {
        auto* sub = new wxMenu;
        self(sub, e.items, self);
        into->AppendSubMenu(sub, wxString::FromUTF8(e.text));
      } else if (e.id == tree_menu::kHeader) {
        auto* header = new wxMenuItem(into, e.id, wxString::FromUTF8(e.text));
        if (in.node) header->SetBitmap(tree_icon_bitmap(tree_icon_number(-1, model_node_entity(in.node))));
        into->Append(header);
        header->Enable(false);
      } else {
        menu_enabled_[e.id] = e.enabled;
        const bool check = e.checked;
        wxMenuItem* mi = check ? into->AppendCheckItem(e.id, wxString::FromUTF8(e.text))
                               : into->Append(e.id, wxString::FromUTF8(e.text));
        if (check) mi->Check(true);
        mi->Enable(e.enabled);
      }
    }
  };
  fill(menu, model.entries, fill);
  return menu;
}

void CRVTreeCtrl::OnRButtonDown(wxMouseEvent& event) {
  wxMenu* menu = BuildPopupMenu(event.GetPosition());
  PopupMenu(menu, event.GetPosition() + wxPoint(5, 5));
  delete menu;
}

void CRVTreeCtrl::ChangeSelectionVisibility(int show) {
  if (!GetRootItem().IsOk()) return;
  if (tree_change_selection_visibility(*this, show)) redraw_all_views("ChangeSelectionVisibility");
}

void CRVTreeCtrl::ChangeUnSelectionVisibility(int mode) {
  if (!GetRootItem().IsOk()) return;
  if (tree_change_unselection_visibility(*this, mode)) redraw_all_views("ChangeUnSelectionVisibility");
}

int CRVTreeCtrl::InvertSelection() {
  if (!GetRootItem().IsOk()) return 0;
  return tree_invert_selection(*this);
}

void CRVTreeCtrl::Blink(ModelNode* node) {
  const int32_t* rec = model_node_entity(node);
  if (rec == nullptr || blink_timer_.IsRunning()) return;
  set_highlight_marker(rec);
  set_scene_record_filter(blink_record_filter);
  set_scene_blink(1);
  redraw_all_views("blinking");
  blink_timer_.StartOnce(200);
}

void CRVTreeCtrl::OnBlinkEnd(wxTimerEvent&) {
  end_blink();
}

void CRVTreeCtrl::RunPopupCommand(int id) {
  using namespace tree_menu;
  const wxTreeItemId context(context_item);
  ModelNode* node = NodeOf(context);
  CShellDoc* doc = current_document();
  const auto states = [&](int flags, int value, int force) {
    TreeStateValue v;
    v.state = value;
    return context.IsOk() ? UpdateItemStates(context, context, flags, &v, 1, force) : 0;
  };
  // The document's command on the context item's node as the current node.
  const auto on_node = [&](auto&& call) {
    ModelNode* old = current_node;
    const bool swap = node != nullptr && node != current_node;
    if (swap) current_node = node;
    const int r = call();
    if (swap) current_node = old;
    return r;
  };
  switch (id) {
    case kShaded: DisplayChanged(states(kTreeShaded, 1, 1), "CRVTreeCtrl::OnTreeShaded"); break;
    case kWireframe: DisplayChanged(states(kTreeWireframe, 1, 1), "CRVTreeCtrl::OnTreeWireframe"); break;
    case kShadedAndWf:
      DisplayChanged(states(kTreeShaded | kTreeWireframe, 1, 1), "CRVTreeCtrl::OnTreeShadedandwf");
      break;
    case kVisible: DisplayChanged(states(kTreeVisible, tree_show_object_value(node), 1), "CRVTreeCtrl::OnTreeVisible"); break;
    case kHide: DisplayChanged(states(kTreeVisible, 0, 1), "CRVTreeCtrl::OnTreeHide"); break;
    case kShowSelected: ChangeSelectionVisibility(1); break;
    case kHideSelected: ChangeSelectionVisibility(0); break;
    case kShowUnselected: ChangeUnSelectionVisibility(1); break;
    case kHideUnselected: ChangeUnSelectionVisibility(0); break;
    case kInvertVisibility: ChangeUnSelectionVisibility(2); break;
    case kActivate: {
      int32_t* rec = model_node_entity(node);
      if (rec == nullptr) break;
      const int value = record_is_displayed(rec) ? 0 : 1;
      const int changed = states(kTreeActive, value, 0);
      fit_scene_to_objects();
      if (value == 1 && node != model_list_head && model_buffer != nullptr) {
        set_record_display_state(model_buffer, 1);
        if (GetRootItem().IsOk()) wxTreeCtrl::SetItemBold(GetRootItem(), true);
      }
      if (changed) redraw_all_views("OnEditActivate");
      break;
    }
    case kHideAll:
      if (CShellView* view = get_active_view()) view->HideAllObjects();
      break;
    case kCollapse: {
      const wxTreeItemId root = GetRootItem();
      if (!root.IsOk()) break;
      wxTreeItemIdValue cookie;
      for (wxTreeItemId c = GetFirstChild(root, cookie); c.IsOk(); c = GetNextChild(root, cookie)) Collapse(c);
      break;
    }
    case kFit:
      if (!context.IsOk()) break;
      if (CShellView* view = get_active_view()) view->HideAllObjects();
      states(kTreeVisible, 1, 1);
      FitIt(node);
      break;
    case kBlink: Blink(node); break;
    case kProperties:
      if (node && CModelProperties(this, node).ShowModal() == wxID_OK && current_node)
        CModelDialogBar::ShowNodeStatus(current_node);
      break;
    case kRename:
      RestoreContextItem();
      if (node) EditNodeLabel(node);
      return;
    case kCopy:
      if (doc && clipboard_enabled_ && node) on_node([&] { return doc->DoCopyClipboard(0, &doc->m_clipboard); });
      break;
    case kCut:
      if (doc && clipboard_enabled_ && node) on_node([&] { return doc->DoCutClipboard(0, &doc->m_clipboard); });
      saved_context_item = nullptr;
      break;
    case kPaste:
    case kUndo:
      if (doc && clipboard_enabled_) {
        RestoreContextItem();
        on_node([&] {
          const int r = id == kPaste ? doc->DoPasteClipboard(0, &doc->m_clipboard) : doc->PasteSecondClipboard(0);
          if (r) doc->SetModifiedFlag(1);
          return r;
        });
      }
      saved_context_item = nullptr;
      break;
    case kDelete: {
      if (doc == nullptr || node == nullptr || interactive_op_active()) break;
      ModelNode* old = current_node;
      const int32_t* old_rec = model_node_entity(old);
      current_node = node;
      const int ok = doc->DoDeleteObject(0, &doc->m_clipboard);
      const int32_t* now = model_node_entity(current_node);
      if ((!ok && current_node) || (now && old_rec && now >= old_rec)) {
        // The old node only while the list still holds it.
        for (ModelNode* n = model_list_head; n; n = n->next)
          if (n == old) current_node = old;
      }
      SelectNode(current_node, 0);
      if (current_node) context_item = current_node->tree_item;
      saved_context_item = nullptr;
      return;
    }
    case kSelectGroup:
      if (auto f = tree_group_commands().select_group) f();
      break;
    case kCreateGroup:
      if (auto f = tree_group_commands().create_group) f();
      break;
    case kAddToGroup:
      if (auto f = tree_group_commands().add_to_group) f();
      break;
    case kDeleteFromGroup:
      if (auto f = tree_group_commands().delete_from_group) f();
      break;
    default: return;
  }
  RestoreContextItem();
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
  std::string typed = event.GetLabel().utf8_string();
  // A texture's file is copied into the cache under its new name first; the
  // old name stays when that cannot be done.
  if (int32_t* rec = model_node_entity(NodeOf(item)); rec && rec_subtype(rec) == TEXTURE_BOX) {
    std::filesystem::path folder;
    if (CShellDoc* doc = current_document()) folder = std::filesystem::path(doc->GetFilename().utf8_string()).parent_path();
    typed = texture_rename_file(get_record_name(rec), typed, folder);
    set_record_name(rec, typed.c_str());
  }
  const TreeRename r = tree_rename_texts(label_prefix_, typed);
  if (r.name.empty()) return;
  SetItemText(item, wxString::FromUTF8(r.label));
  if (tree_rename_node(NodeOf(item), r.name)) {
    if (CShellDoc* doc = current_document()) doc->SetModifiedFlag(1);
  }
}

void set_tree_help_text_sink(void (*show)(const char* text)) { g_help_text_sink = show; }

TreeGroupCommands& tree_group_commands() {
  static TreeGroupCommands commands;
  return commands;
}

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
