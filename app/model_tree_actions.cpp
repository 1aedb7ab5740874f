#include "app/model_tree_actions.h"

#include <algorithm>
#include <functional>

#include "core/entity.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "texture/texture_cache.h"
#include "texture/texture_files.h"

namespace {

int record_level(const int32_t* rec) { return rec ? listdepth_of_subtype(rec_subtype(rec)) : -1; }

bool is_visible(const int32_t* rec) {
  return rec && (entity_get_draw_flags(rec, DRAW_VISIBLE) & DRAW_VISIBLE) != 0;
}

// The look of a selected (or unselected) item, bold when its record is active.
void show_look(ModelTreeSink& tree, void* item, bool selected) {
  if (item == nullptr) return;
  ModelNode* n = tree.ItemNode(item);
  tree.SetItemBold(item, n != nullptr && record_is_displayed(model_node_entity(n)));
  tree.SetItemSelected(item, selected);
}

// The siblings of an item in order, the item among them.
std::vector<void*> siblings_of(ModelTreeSink& tree, void* item) {
  std::vector<void*> out;
  void* parent = tree.ParentItem(item);
  if (parent == nullptr) return {item};
  for (void* c = tree.FirstChild(parent); c != nullptr; c = tree.NextSibling(c)) out.push_back(c);
  return out;
}

ModelNode* last_selected() {
  ModelNode* last = nullptr;
  for (ModelNode* n = selection_first_node(); n != nullptr; n = selection_next_node(n)) last = n;
  return last;
}

void select_alone(ModelTreeSink& tree, ModelNode* node) {
  tree_refresh_selection(tree, nullptr, 0);
  selection_set(node);
  tree_refresh_selection(tree, node ? node->tree_item : nullptr, 1);
}

int shift_range(ModelTreeSink& tree, void* item, bool ctrl) {
  ModelNode* anchor_node = last_selected();
  void* anchor = anchor_node ? anchor_node->tree_item : nullptr;
  if (anchor == nullptr || anchor == item) return 0;
  const std::vector<void*> row = siblings_of(tree, anchor);
  const auto a = std::find(row.begin(), row.end(), anchor);
  const auto h = std::find(row.begin(), row.end(), item);
  if (a == row.end() || h == row.end()) return 0;
  std::vector<ModelNode*> collected;
  if (!ctrl) {
    tree_refresh_selection(tree, nullptr, 0);
    selection_clear();
    collected.push_back(anchor_node);
  }
  // From the anchor towards the hit item, both ends included.
  const std::ptrdiff_t from = a - row.begin(), to = h - row.begin();
  const std::ptrdiff_t step = to > from ? 1 : -1;
  for (std::ptrdiff_t i = from + step;; i += step) {
    if (ModelNode* n = tree.ItemNode(row[static_cast<std::size_t>(i)])) collected.push_back(n);
    if (i == to) break;
  }
  selection_add_items(collected.data(), collected.size());
  for (ModelNode* n : collected) show_look(tree, n->tree_item, true);
  return 1;
}

int update_visible(ModelTreeSink& tree, void* item, int value) {
  TreeStateValue v;
  v.state = value;
  return tree_update_item_states(tree, item, item, kTreeVisible, &v, 1, value);
}

void hold(int op) {
  if (auto h = model_tree_hooks().draw_hold) h(op);
}

void fit_to_objects() {
  if (auto f = model_tree_hooks().fit_to_objects) f();
}

// Every item of the tree at a record level, in tree order.
void items_at_level(ModelTreeSink& tree, void* item, int level, std::vector<void*>* out) {
  if (item == nullptr) return;
  const int here = record_level(model_node_entity(tree.ItemNode(item)));
  if (here == level) {
    out->push_back(item);
    return;
  }
  for (void* c = tree.FirstChild(item); c != nullptr; c = tree.NextSibling(c)) items_at_level(tree, c, level, out);
}

std::string extension_of(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

}  // namespace

int tree_click_select(ModelTreeSink& tree, void* item, bool ctrl, bool shift) {
  ModelNode* node = tree.ItemNode(item);
  if (item == nullptr) return 0;
  if (!ctrl && !shift) {
    select_alone(tree, node);
    return 1;
  }
  if (shift) return shift_range(tree, item, ctrl);
  if (node == nullptr) return 0;
  if (selection_contains(node) == 1) {
    selection_remove(node);
    show_look(tree, item, false);
  } else {
    selection_add(node);
    show_look(tree, item, true);
  }
  return 1;
}

int tree_key_select(ModelTreeSink& tree, int direction, bool ctrl, bool shift) {
  void* context = tree.context_item;
  if (context == nullptr) return 0;
  const std::vector<void*> row = siblings_of(tree, context);
  const auto at = std::find(row.begin(), row.end(), context);
  void* target = nullptr;
  if (at != row.end()) {
    if (direction < 0 && at != row.begin()) target = *(at - 1);
    if (direction > 0 && at + 1 != row.end()) target = *(at + 1);
  }
  if (target == nullptr) {
    select_alone(tree, tree.ItemNode(context));
    return 0;
  }
  ModelNode* node = tree.ItemNode(target);
  tree.context_item = target;
  if (node == nullptr) return 0;
  int changed = 0;
  if (ctrl) {
    if (selection_contains(node) == 1) {
      if (selection_count() > 1) {
        selection_remove(node);
        show_look(tree, target, false);
        changed = 1;
      }
    } else {
      selection_add(node);
      show_look(tree, target, true);
      changed = 1;
    }
  } else if (shift) {
    if (selection_contains(node) == 0) {
      selection_add(node);
      show_look(tree, target, true);
      changed = 1;
    }
  } else {
    select_alone(tree, node);
    changed = 1;
  }
  return changed;
}

int tree_selection_common_level() {
  int level = -1;
  for (ModelNode* n = selection_first_node(); n != nullptr; n = selection_next_node(n)) {
    const int here = record_level(model_node_entity(n));
    if (here < 0 || (level >= 0 && here != level)) return 0;
    level = here;
  }
  return level < 0 ? 0 : level;
}

int tree_invert_selection(ModelTreeSink& tree) {
  if (tree_selection_common_level() <= 0) return 0;
  std::vector<void*> parents;
  for (ModelNode* n = selection_first_node(); n != nullptr; n = selection_next_node(n)) {
    void* parent = n->tree_item ? tree.ParentItem(n->tree_item) : nullptr;
    if (parent && std::find(parents.begin(), parents.end(), parent) == parents.end()) parents.push_back(parent);
  }
  std::vector<void*> on, off;
  for (void* parent : parents)
    for (void* c = tree.FirstChild(parent); c != nullptr; c = tree.NextSibling(c))
      if (ModelNode* n = tree.ItemNode(c)) (selection_contains(n) == 1 ? off : on).push_back(c);
  if (on.empty() && off.empty()) return 0;
  for (void* item : off) {
    selection_remove(tree.ItemNode(item));
    show_look(tree, item, false);
  }
  std::vector<ModelNode*> added;
  for (void* item : on) added.push_back(tree.ItemNode(item));
  selection_add_items(added.data(), added.size());
  for (void* item : on) show_look(tree, item, true);
  if (current_node && selection_contains(current_node) != 1)
    if (ModelNode* first = selection_first_node()) current_node = first;
  return 1;
}

int tree_change_selection_visibility(ModelTreeSink& tree, int show) {
  hold(1);
  int any = 0;
  std::vector<void*> items;
  for (ModelNode* n = selection_first_node(); n != nullptr; n = selection_next_node(n))
    if (n->tree_item) items.push_back(n->tree_item);
  for (void* item : items) any |= update_visible(tree, item, show ? 1 : 0);
  if (any) fit_to_objects();
  hold(0);
  return any;
}

int tree_change_unselection_visibility(ModelTreeSink& tree, int mode) {
  ModelNode* first = selection_first_node();
  if (first == nullptr) return 0;
  if (selection_count() == 1 && first == model_list_head) return 0;
  std::vector<const int32_t*> selected;
  for (ModelNode* n = first; n != nullptr; n = selection_next_node(n))
    if (const int32_t* rec = model_node_entity(n)) selected.push_back(rec);
  std::sort(selected.begin(), selected.end(), std::less<const int32_t*>());
  const int level = record_level(model_node_entity(first));
  std::vector<void*> items;
  items_at_level(tree, tree.RootItem(), level, &items);
  hold(1);
  int any = 0;
  for (void* item : items) {
    const int32_t* rec = model_node_entity(tree.ItemNode(item));
    if (rec == nullptr) continue;
    const bool is_selected = std::binary_search(selected.begin(), selected.end(), rec, std::less<const int32_t*>());
    if (mode == 2)
      any |= update_visible(tree, item, is_visible(rec) ? 0 : 1);
    else if (!is_selected)
      any |= update_visible(tree, item, mode);
  }
  if (any) fit_to_objects();
  hold(0);
  return any;
}

int tree_show_object_value(const ModelNode* node) {
  const int32_t* rec = model_node_entity(node);
  if (rec == nullptr || node->tree_kind == 4 || node->tree_kind == 2) return 1;
  const int level = record_level(rec);
  if (level == LEVEL_ROOT || level == LEVEL_GROUP) return 1;
  return is_visible(rec) ? 0 : 1;
}

namespace {

TreeMenuEntry command(int id, const char* text) {
  TreeMenuEntry e;
  e.id = id;
  e.text = text;
  return e;
}

TreeMenuEntry separator() { return TreeMenuEntry{}; }

TreeMenuEntry submenu(const char* text, std::vector<TreeMenuEntry> items) {
  TreeMenuEntry e;
  e.text = text;
  e.items = std::move(items);
  return e;
}

// The menu as its resource holds it.
std::vector<TreeMenuEntry> menu_resource() {
  using namespace tree_menu;
  return {command(kShaded, "&Shaded"),
          command(kWireframe, "&Wireframe"),
          command(kShadedAndWf, "Shaded&+Wireframe"),
          command(kHide, "H&ide Object"),
          command(kVisible, "Sh&ow Object"),
          command(kBlink, "&Blink Object"),
          command(kFit, "&Fit Object"),
          command(kActivate, "&Change Active"),
          separator(),
          submenu("Selection", {command(kShowSelected, "Show All Selected"),
                                command(kHideSelected, "Hide All Selected"),
                                command(kShowUnselected, "Show All Unselected"),
                                command(kHideUnselected, "Hide All Unselected"),
                                command(kInvertVisibility, "Invert Visibility")}),
          submenu("Groups", {command(kSelectGroup, "Select Group"), command(kCreateGroup, "Create Group"),
                             command(kAddToGroup, "Add to Group"),
                             command(kDeleteFromGroup, "Delete from Group")}),
          command(kHideAll, "&Hide All"),
          separator(),
          command(kAutoDraw, "&Auto-draw Mode"),
          command(kDelete, "&Delete"),
          command(kRename, "&Rename..."),
          command(kProperties, "P&roperties..."),
          command(kCollapse, "Collapse All")};
}

TreeMenuEntry* find_in(std::vector<TreeMenuEntry>& entries, int id) {
  for (TreeMenuEntry& e : entries) {
    if (e.id == id && id != 0) return &e;
    if (TreeMenuEntry* in = find_in(e.items, id)) return in;
  }
  return nullptr;
}

void remove_id(std::vector<TreeMenuEntry>& entries, int id) {
  entries.erase(std::remove_if(entries.begin(), entries.end(), [id](const TreeMenuEntry& e) { return e.id == id; }),
                entries.end());
}

void insert_before(std::vector<TreeMenuEntry>& entries, int id, TreeMenuEntry e) {
  const auto at = std::find_if(entries.begin(), entries.end(), [id](const TreeMenuEntry& x) { return x.id == id; });
  entries.insert(at, std::move(e));
}

void set_enabled(std::vector<TreeMenuEntry>& entries, int id, bool on) {
  if (TreeMenuEntry* e = find_in(entries, id)) e->enabled = on;
}

bool group_numbered(const int32_t* rec) {
  return rec && record_level(rec) == LEVEL_GROUP && get_record_group_number(rec) != 0;
}

}  // namespace

const TreeMenuEntry* tree_menu_find(const std::vector<TreeMenuEntry>& entries, int id) {
  return find_in(const_cast<std::vector<TreeMenuEntry>&>(entries), id);
}

TreeMenu tree_popup_menu(const TreeMenuInput& in) {
  using namespace tree_menu;
  TreeMenu menu;
  std::vector<TreeMenuEntry>& m = menu.entries;
  m = menu_resource();
  const int32_t* rec = model_node_entity(in.node);
  if (in.node != nullptr) {
    TreeMenuEntry header = command(kHeader, in.item_text.c_str());
    header.enabled = false;
    m.insert(m.begin(), {header, separator()});
    set_enabled(m, kDelete, !in.busy);
    const bool root_or_group = in.node->tree_kind == 4 || in.node->tree_kind == 2 ||
                               record_level(rec) == LEVEL_ROOT || record_level(rec) == LEVEL_GROUP;
    if (in.full_edition || rec == nullptr)
      remove_id(m, kActivate);
    else
      find_in(m, kActivate)->text = record_is_displayed(rec) ? "Make passive" : "Make active";
    if ((rec && is_surface_like_record(rec)) || root_or_group) {
      if (!root_or_group) {
        const int f = entity_get_draw_flags(rec, DRAW_SHADED | DRAW_WIREFRAME);
        const bool shaded = (f & DRAW_SHADED) != 0, wire = (f & DRAW_WIREFRAME) != 0;
        find_in(m, kShadedAndWf)->checked = shaded && wire;
        find_in(m, kShaded)->checked = shaded && !wire;
        find_in(m, kWireframe)->checked = wire && !shaded;
      }
      insert_before(m, kHide, separator());
    } else {
      for (const int id : {kShaded, kShadedAndWf, kWireframe}) remove_id(m, id);
      if (rec && rec_subtype(rec) == TEXTURE_BOX) {
        remove_id(m, kVisible);
        remove_id(m, kActivate);
      }
    }
    if (TreeMenuEntry* show = find_in(m, kVisible); show && !root_or_group) {
      show->text = is_visible(rec) ? "&Hide object" : "Sh&ow object";
      remove_id(m, kHide);
    }
    remove_id(m, kHideAll);
    remove_id(m, kAutoDraw);
    set_enabled(m, kRename, in.can_rename);
  } else {
    for (const int id : {kVisible, kShaded, kShadedAndWf, kWireframe}) set_enabled(m, id, false);
    m.insert(m.begin() + 3, separator());
    for (const int id : {kProperties, kFit, kBlink, kDelete}) set_enabled(m, id, false);
    menu.clipboard_enabled = false;
    for (const int id : {kActivate, kHide, kHideAll, kAutoDraw, kRename}) remove_id(m, id);
  }
  const int32_t* cur = model_node_entity(current_node);
  const bool go = in.groups_ready && !in.busy && current_node != nullptr;
  const int selected = selection_count();
  set_enabled(m, kSelectGroup, go && group_numbered(cur) && selected <= 1);
  set_enabled(m, kCreateGroup, go && cur && record_level(cur) == LEVEL_GROUP && selected > 1);
  set_enabled(m, kAddToGroup, go && selected > 1 && group_numbered(model_node_entity(selection_first_node())));
  set_enabled(m, kDeleteFromGroup, go && group_numbered(cur));
  return menu;
}

std::string texture_rename_text(const std::string& old_name, const std::string& typed) {
  const std::string old_ext = extension_of(old_name);
  std::string text = typed;
  const std::string new_ext = extension_of(text);
  if (!old_ext.empty() && !new_ext.empty() && old_ext != new_ext) text.resize(text.size() - new_ext.size());
  if (extension_of(text).empty() && !old_ext.empty()) text += old_ext;
  return text;
}

std::string texture_bare_name(const std::string& text) {
  const std::size_t slash = text.find_last_of("/\\");
  std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::string();
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::string();
  return name;
}

std::string texture_rename_file(const std::string& old_name, const std::string& typed,
                                const std::filesystem::path& document_dir) {
  const std::string name = texture_bare_name(texture_rename_text(old_name, typed));
  if (name.empty() || name == old_name) return old_name;
  int found = 0;
  std::filesystem::path path;
  const std::filesystem::path folder = find_texture_file_dir(old_name, document_dir, &found, &path);
  if (!found) return old_name;
  const std::filesystem::path copy = copy_texture_to_cache(1, &folder, path.filename().string(), name);
  return copy.empty() ? old_name : copy.filename().string();
}
