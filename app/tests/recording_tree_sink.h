// A model tree kept in memory for tests: the items as the build adds them,
// handles 1-based indices, each item's text, icon, bold and selected look.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/model_tree_build.h"
#include "model/model_list.h"

struct RecordedItem {
  void* parent;
  TreeItemSpec spec;
  bool selected_look = false;
};

// The items as a tree in memory; handles are 1-based indices.
class RecordingSink : public ModelTreeSink {
 public:
  std::vector<RecordedItem> items;
  int progress_begins = 0, progress_ends = 0;
  std::string title;

  static std::size_t index(void* h) { return reinterpret_cast<std::size_t>(h) - 1; }
  static void* handle(std::size_t i) { return reinterpret_cast<void*>(i + 1); }
  RecordedItem& item(void* h) { return items[index(h)]; }

  void* AddItem(void* parent, const TreeItemSpec& spec) override {
    items.push_back({parent, spec});
    return handle(items.size() - 1);
  }
  void ProgressBegin(const std::string& t) override {
    ++progress_begins;
    title = t;
  }
  void ProgressEnd() override { ++progress_ends; }
  void* RootItem() override { return items.empty() ? nullptr : handle(0); }
  void* FirstChild(void* h) override { return next_child_of(h, 0); }
  void* NextSibling(void* h) override { return next_child_of(item(h).parent, index(h) + 1); }
  void* ParentItem(void* h) override { return item(h).parent; }
  ModelNode* ItemNode(void* h) override { return item(h).spec.node; }
  void ReuseItem(void* h, const TreeItemSpec& spec, bool set_look) override {
    ++reused;
    RecordedItem& it = item(h);
    it.spec.node = spec.node;
    if (set_look) {
      it.spec.text = spec.text;
      it.spec.icon = spec.icon;
      it.spec.bold = spec.bold;
    }
  }
  void SetItemIcon(void* h, int icon) override { item(h).spec.icon = icon; }
  void SetItemBold(void* h, bool bold) override { item(h).spec.bold = bold; }
  void SetItemSelected(void* h, bool on) override { item(h).selected_look = on; }
  int reused = 0;

  // The item of a record.
  void* item_of(const int32_t* rec) {
    for (std::size_t i = 0; i < items.size(); ++i)
      if (model_node_entity(items[i].spec.node) == rec) return handle(i);
    return nullptr;
  }

 private:
  void* next_child_of(void* parent, std::size_t from) {
    for (std::size_t i = from; i < items.size(); ++i)
      if (items[i].parent == parent) return handle(i);
    return nullptr;
  }
};
