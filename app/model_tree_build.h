// The model tree's walk of the model: one item per listed record (the ROOT,
// listed groups, their objects and curve sub-records), each tied to a node of
// the model list, with its text, icon and active state. The control that
// shows the items (CRVTreeCtrl) is the sink; tests use their own.
#pragma once

#include <cstdint>
#include <string>

struct ModelNode;

// One item as the walk hands it to the sink.
struct TreeItemSpec {
  int level = 0;          // 0 ROOT, 1 group, 2 object, 3 sub-record
  std::string text;       // the item text
  int icon = 5;           // icon number 0-84
  bool bold = false;      // the record is active
  ModelNode* node = nullptr;
};

class ModelTreeSink {
 public:
  virtual ~ModelTreeSink() = default;
  // Adds the item as the last child of parent (null: the only top-level
  // item); answers its handle, which the node keeps.
  virtual void* AddItem(void* parent, const TreeItemSpec& item) = 0;
  // The build with progress starts (the plain progress window, titled
  // "Rendering"), moves to a whole percentage, and ends.
  virtual void ProgressBegin(const std::string& /*title*/) {}
  virtual void ProgressPercent(int /*percent*/) {}
  virtual void ProgressEnd() {}

  // The items already there, which a rebuild reuses in order: the only
  // top-level item, an item's first child, next sibling and parent (null
  // when none), and the node an item carries.
  virtual void* RootItem() { return nullptr; }
  virtual void* FirstChild(void* /*item*/) { return nullptr; }
  virtual void* NextSibling(void* /*item*/) { return nullptr; }
  virtual void* ParentItem(void* /*item*/) { return nullptr; }
  virtual ModelNode* ItemNode(void* /*item*/) { return nullptr; }
  // A reused item takes the node of its TreeItemSpec, and its text and icon when
  // set_look (its bold state too).
  virtual void ReuseItem(void* /*item*/, const TreeItemSpec& /*spec*/, bool /*set_look*/) {}
  // The item's picture (normal and selected) and its bold and selected state.
  virtual void SetItemIcon(void* /*item*/, int /*icon*/) {}
  virtual void SetItemBold(void* /*item*/, bool /*bold*/) {}
  virtual void SetItemSelected(void* /*item*/, bool /*selected*/) {}

  // The control's members the operations below share.
  ModelNode* first_node = nullptr;   // first node made current since the last build
  int select_cause = 0;              // 0 none, 1 click, 2 arrow key, 3 forced by a command
  void* context_item = nullptr;      // the item the pop-up commands act on
  void* saved_context_item = nullptr;
};

// Whether a build of a model with these counts shows its progress: from 1000
// triangle-model objects or 100000 triangles on.
bool tree_build_shows_progress(int objects, int triangles);

// The icon number of a record: 9 ROOT; a group's by its type word and
// whether all its drawable children show; an object's by its kind and
// visibility; a sub-record's by its list type.
int tree_icon_number(int visible, const int32_t* record);

// The item text of an object: "Light  3" for a light, "Z=12.500" for a
// Contour or Hatch, else the number and the kind name ("2. Shell"), with
// " (bnd)" or " (flat)" for bounding and flat surfaces.
std::string tree_object_text(const int32_t* record, int number);

// What the build asks of the view, installed by it; null entries are skipped.
struct ModelTreeHooks {
  // Prepares a drawable node for drawing.
  void (*prepare_node)(ModelNode* node) = nullptr;
  // Tells the view that the model it shows changed.
  void (*view_changed)() = nullptr;
  // Redraws every view, giving the reason.
  void (*redraw_all_views)(const char* reason) = nullptr;
  // Recounts the scene's visible objects.
  void (*recount_visible)() = nullptr;
  // Whether the record is one of the curves the view is editing.
  bool (*curve_being_edited)(const int32_t* rec) = nullptr;
  // The mesh a texture box maps onto, or null.
  int32_t* (*texture_box_mesh)(int32_t* box) = nullptr;
  // Holds drawing (op 1) and releases it (op 0).
  void (*draw_hold)(int op) = nullptr;
  // Brings the scene's boxes and projection up to date after objects hid.
  void (*fit_to_objects)() = nullptr;
};
ModelTreeHooks& model_tree_hooks();

// Walks the model from its ROOT and makes an item in the sink for every
// listed record, each with its node of the model list, then prepares every
// drawable node. Items the sink already holds are reused in order, level by
// level, with the nodes they carry; with reuse_nodes the list's nodes are
// taken in order where a new item is needed, else new nodes are made. The
// last object or sub-record item becomes the context item. 1, or 0 when a
// node could not be made ("ModelListAdd failure!").
int build_model_tree(ModelTreeSink& sink, int reuse_nodes = 0);

// ---- Display states of the items -------------------------------------------

// Flag bits of tree_update_item_states.
constexpr int kTreeVisible = 1, kTreeShaded = 2, kTreeWireframe = 4, kTreeColour = 8,
              kTreeActive = 64;

// The new state of a display change: the visible or active state, and the
// colour for kTreeColour.
struct TreeStateValue {
  int state = 0;
  float rgb[3] = {0, 0, 0};
};

// Applies a display change (flag bits above) to an item (null: the root
// item) and, with recurse, to its subtree; origin is the item the user acted
// on, or null; value null gives no new state. force shows what gets a shading
// change. 1 when a display flag, colour or active state changed.
int tree_update_item_states(ModelTreeSink& tree, void* item, void* origin, int flags,
                            const TreeStateValue* value, int recurse, int force);

// Shows the active, hidden drawable objects under a newly selected item (null:
// the root item) when the select cause asks for it; *changed tells whether
// something was shown. Callers pass depth 0.
void tree_autoselect(ModelTreeSink& tree, void* item, int depth, int* changed);

// Every selected item gets the selected state (selected_look 1) or loses it
// (0), bold by its record's active state; an extra item that is not selected
// gets the unselected state.
void tree_refresh_selection(ModelTreeSink& tree, void* extra, int selected_look);

// Hides every selected node, in selection order. 1 when anything changed.
int tree_hide_selected(ModelTreeSink& tree);
// Shows every selected node with its subtree, in selection order. 1 when
// anything changed.
int tree_show_selected(ModelTreeSink& tree);
// Gives every selected node and its subtree the shading flags (kTreeShaded,
// kTreeWireframe or both), in selection order. 1 when the last selected node
// has an item.
int tree_shade_selected(ModelTreeSink& tree, int flags);

// ---- Renaming ---------------------------------------------------------------

// Whether the node's item may take a new name: a group's, and a colour
// image's texture box (its file is copied under the new name).
bool tree_can_rename(const ModelNode* node);
// The part of an item text that a new name keeps: up to and including its
// first '.' (all of it without one), at most 31 characters.
std::string tree_label_prefix(const std::string& text);
// The item text and the name the typed text gives, the item's prefix kept:
// typed "2. Lid" or "Lid" on "2. Part" gives "2. Lid" and "Lid"; "7. Lid"
// gives "2. 7. Lid" and "7. Lid". The item text is at most 31 characters.
struct TreeRename {
  std::string label;
  std::string name;
};
TreeRename tree_rename_texts(const std::string& prefix, const std::string& typed);
// The node's label and name and its record's name become the name (cut to
// what each holds, never inside a character). 1 when the record's name
// changed.
int tree_rename_node(ModelNode* node, const std::string& name);

// The help text of the tools window for a node: the model status report, or
// without a node the hint to pick an item (empty for an empty model).
std::string tree_node_info_text(const ModelNode* node);
