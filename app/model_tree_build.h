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
};
ModelTreeHooks& model_tree_hooks();

// Walks the model from its ROOT, makes a node of the model list for every
// listed record (the list must be empty) and an item for it in the sink,
// then prepares every drawable node. 1, or 0 when a node could not be made
// ("ModelListAdd failure!").
int build_model_tree(ModelTreeSink& sink);
