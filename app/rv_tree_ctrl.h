// The model tree control: one item per listed record of the model, each
// item's data the node of the model list, each node keeping its item. The
// selection of the model list (CSelection) stays the truth; the control only
// shows it.
#pragma once

#include <wx/timer.h>
#include <wx/treectrl.h>

#include <map>
#include <string>

#include "app/model_tree_build.h"

struct ModelNode;
class wxImageList;
class wxMenu;

class CRVTreeCtrl : public wxTreeCtrl, private ModelTreeSink {
 public:
  CRVTreeCtrl(wxWindow* parent, wxWindowID id);
  ~CRVTreeCtrl() override;

  // Builds the items from the model, reusing the items the control holds in
  // order (with their nodes); the control is frozen meanwhile. 1, or 0 on
  // failure.
  int BuildTree(int reuse_nodes);
  // The item of a key: how 0 a node, 1 a record, 2 an item id (as void*).
  wxTreeItemId FindItem(const void* key, int how, wxTreeItemId start = wxTreeItemId());
  // Makes the key's item (the root item for null) the selected item and its
  // node the current and only selected node. 1, or 0 without items.
  int SelectNode(const void* key, int how);
  // Removes every item (the nodes stay with the model list).
  void DeleteAllTreeItems();

  // A display change of an item (null: the root) and, with recurse, its
  // subtree: flag bits kTreeVisible ... kTreeActive of model_tree_build.h.
  // 1 when anything changed.
  int UpdateItemStates(const wxTreeItemId& item, const wxTreeItemId& origin, int flags,
                       const TreeStateValue* value, int recurse, int force);
  // Shows the active hidden drawable objects under a newly selected item.
  void Autoselect(const wxTreeItemId& item, int depth, int* changed);
  // The selected look on (1) or off (0) for every selected item; an extra
  // unselected item loses it.
  void RefreshSelection(const wxTreeItemId& extra, int selected_look);
  // Bold when active, selected when selected. 1.
  int SetItemLook(const wxTreeItemId& item, int active, int selected);
  // The node's model status in the tools window's help field (or the hint to
  // pick an item without a node).
  void ShowNodeInfo(const ModelNode* node);
  // Fits the active pane's camera to the node, the scene data recomputed
  // (FitIt) or not (FitNode).
  void FitIt(ModelNode* node);
  void FitNode(ModelNode* node);
  // Hides every selected node.
  void DoPopupHide();
  // Shows every selected node (1 when anything changed); gives them the
  // shading flags (1 when the last selected node has an item).
  int ShowSelected();
  int ShadeSelected(int flags);
  // Whether the item may take a new name.
  bool CanRenameItem(const wxTreeItemId& item) const;
  // Starts editing the node's item text in place, all of it selected; false
  // when the item may not take a new name. Confirming renames the node
  // keeping the item's number; the shortcuts are off meanwhile.
  bool EditNodeLabel(ModelNode* node);
  // Why the next selection change happens (0 none, 1 click, 2 arrow key,
  // 3 forced by a command that autoselects itself).
  void SetSelectCause(int cause) { select_cause = cause; }
  wxTreeItemId ContextItem() const { return wxTreeItemId(context_item); }
  // While non-zero the control's caret moves without notifications.
  int suppress_notifications = 0;
  // The node of an item, or null.
  ModelNode* NodeOf(const wxTreeItemId& item) const;

 // The pop-up menu's commands on the context item (ids of tree_menu in
  // model_tree_actions.h); the saved context item is put back afterwards.
  void RunPopupCommand(int id);
  // Shows (1) or hides (0) every selected node; mode 0 hides, 1 shows the
  // unselected items of the selection's level, 2 inverts them all.
  void ChangeSelectionVisibility(int show);
  void ChangeUnSelectionVisibility(int mode);
  // Inverts the selection among the children of the selected items' parents
  // (tree_invert_selection); 1 when it changed.
  int InvertSelection();
  // Marks the node's records in the views for 200 ms.
  void Blink(ModelNode* node);
  // The pop-up menu for a point in client coordinates, as it would open.
  wxMenu* BuildPopupMenu(const wxPoint& point);

 private:
  // The control's caret moved: the item's node becomes the current node.
  void OnSelChanged(wxTreeEvent& event);
  // Clicks select (Ctrl adds or removes, Shift a range of siblings); a
  // double click fits the item; a right click opens the pop-up menu.
  void OnLButtonDown(wxMouseEvent& event);
  void OnLButtonDClick(wxMouseEvent& event);
  void OnRButtonDown(wxMouseEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnBlinkEnd(wxTimerEvent& event);
  void RestoreContextItem();
  // Redraws after a display change when changed.
  void DisplayChanged(int changed, const char* reason);
  void OnBeginLabelEdit(wxTreeEvent& event);
  void OnEndLabelEdit(wxTreeEvent& event);
  void* AddItem(void* parent, const TreeItemSpec& item) override;
  void ProgressBegin(const std::string& title) override;
  void ProgressPercent(int percent) override;
  void ProgressEnd() override;
  void* RootItem() override;
  void* FirstChild(void* item) override;
  void* NextSibling(void* item) override;
  void* ParentItem(void* item) override;
  ModelNode* ItemNode(void* item) override;
  void ReuseItem(void* item, const TreeItemSpec& spec, bool set_look) override;
  void SetItemIcon(void* item, int icon) override;
  void SetItemBold(void* item, bool bold) override;
  void SetItemSelected(void* item, bool selected) override;
  void FitCamera(ModelNode* node, int recompute);

  wxImageList* images_ = nullptr;
  wxTimer blink_timer_;
  // Copy, Cut, Paste and Undo of the last pop-up menu.
  bool clipboard_enabled_ = true;
  // The enabled state of each command of the last pop-up menu.
  std::map<int, bool> menu_enabled_;
  // The item being renamed and the part of its text the new name keeps.
  wxTreeItemId edit_item_;
  std::string label_prefix_;
};

// The program's one tree control while it exists, else null.
CRVTreeCtrl* model_tree_ctrl();
// Puts the tree control into the model tree bar's panel.
CRVTreeCtrl* create_model_tree_in(wxWindow* panel);
// Shows or hides the bar that holds the tree control; whether it is shown.
void show_model_tree_bar();
void hide_model_tree_bar();
bool model_tree_bar_shown();
// The group commands of the tree's pop-up menu, installed where they are
// built; the menu disables them while null.
struct TreeGroupCommands {
  void (*select_group)() = nullptr;
  void (*create_group)() = nullptr;
  void (*add_to_group)() = nullptr;
  void (*delete_from_group)() = nullptr;
};
TreeGroupCommands& tree_group_commands();
// The 16x16 picture of an icon number (0-84), drawn by the program.
wxBitmap tree_icon_bitmap(int icon);
// Where the tree shows its node information: the tools window's help field
// installs it while it exists.
void set_tree_help_text_sink(void (*show)(const char* text));
