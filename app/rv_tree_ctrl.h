// The model tree control: one item per listed record of the model, each
// item's data the node of the model list, each node keeping its item. The
// selection of the model list (CSelection) stays the truth; the control only
// shows it.
#pragma once

#include <wx/treectrl.h>

#include "app/model_tree_build.h"

struct ModelNode;
class wxImageList;

class CRVTreeCtrl : public wxTreeCtrl, private ModelTreeSink {
 public:
  CRVTreeCtrl(wxWindow* parent, wxWindowID id);
  ~CRVTreeCtrl() override;

  // Builds the items from the model (the model list and the control must be
  // empty); the control is frozen meanwhile. 1, or 0 on failure.
  int BuildTree(int reuse_nodes);
  // The item of a key: how 0 a node, 1 a record, 2 an item id (as void*).
  wxTreeItemId FindItem(const void* key, int how, wxTreeItemId start = wxTreeItemId());
  // Makes the key's item (the root item for null) the selected item and its
  // node the current and only selected node. 1, or 0 without items.
  int SelectNode(const void* key, int how);
  // Removes every item (the nodes stay with the model list).
  void DeleteAllTreeItems();
  // The node of an item, or null.
  ModelNode* NodeOf(const wxTreeItemId& item) const;

 private:
  // The user's pick of an item: its node becomes the current and only
  // selected node.
  void OnSelChanged(wxTreeEvent& event);
  void* AddItem(void* parent, const TreeItemSpec& item) override;
  void ProgressBegin(const std::string& title) override;
  void ProgressPercent(int percent) override;
  void ProgressEnd() override;

  wxImageList* images_ = nullptr;
};

// The program's one tree control while it exists, else null.
CRVTreeCtrl* model_tree_ctrl();
// Puts the tree control into the model tree bar's panel.
CRVTreeCtrl* create_model_tree_in(wxWindow* panel);
// Shows the bar that holds the tree control.
void show_model_tree_bar();
// The 16x16 picture of an icon number (0-84), drawn by the program.
wxBitmap tree_icon_bitmap(int icon);
