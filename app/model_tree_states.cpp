// Display states of the model tree's items: visibility, shading, colour and
// active state of their records, autoselection and the selected look.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/model_tree_build.h"
#include "app/text_format.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/entity_kinds.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "select/model_status.h"
#include "texture/texture_records.h"
#include "view/display_values.h"

namespace {

// Program-wide state of the recursive calls.
bool g_states_from_root = false;
bool g_autoselect_from_root = false;
int32_t* g_enclosing_object = nullptr;  // last OBJECT passed by a recursive call
int g_first_autoselect = 0;             // 0 idle, 1 first node current, 2 it showed something

// The longest item text and node label, in bytes.
constexpr std::size_t kLabelMax = 31;

int record_level(const int32_t* rec) { return rec ? listdepth_of_subtype(rec_subtype(rec)) : -1; }

bool is_visible(const int32_t* rec) { return (entity_get_draw_flags(rec, DRAW_VISIBLE) & DRAW_VISIBLE) != 0; }

// A zero flag byte reads as the defaults: set from the merged flags.
void set_visible(int32_t* rec, bool on) {
  const int flags = entity_get_draw_flags(rec, 0);
  entity_set_draw_flags(rec, 0, on ? flags | DRAW_VISIBLE : flags & ~DRAW_VISIBLE);
}

// Whether rec lies in the model of the current node (its OBJECT, or the
// object enclosing its sub-record).
bool in_current_model(const int32_t* rec) {
  int32_t* model = model_node_entity(current_node);
  if (model == nullptr) return false;
  if (record_level(model) > 2) {
    if (int32_t* owner = entity_owner(model)) model = owner;
  }
  return entity_contains(rec, model) != 0;
}

int current_level() { return record_level(model_node_entity(current_node)); }

// The OBJECT that encloses a sub-record: the remembered one when it does.
int32_t* enclosing_object(int32_t* rec) {
  if (g_enclosing_object != nullptr && entity_contains(rec, g_enclosing_object) == 1)
    return g_enclosing_object;
  return entity_owner(rec);
}

bool being_edited(const int32_t* rec) {
  const ModelTreeHooks& h = model_tree_hooks();
  return h.curve_being_edited != nullptr && h.curve_being_edited(rec);
}

void view_changed() {
  if (model_tree_hooks().view_changed) model_tree_hooks().view_changed();
}

void redraw(const char* reason) {
  if (model_tree_hooks().redraw_all_views) model_tree_hooks().redraw_all_views(reason);
}

void refresh_icon(ModelTreeSink& tree, void* item) {
  if (item == nullptr) return;
  const int32_t* rec = model_node_entity(tree.ItemNode(item));
  if (rec != nullptr) tree.SetItemIcon(item, tree_icon_number(is_visible(rec), rec));
}

// The item of the GROUP node that encloses rec: the last group node of the
// list whose record lies before rec.
void* enclosing_group_item(const int32_t* rec) {
  void* item = nullptr;
  for (ModelNode* n = model_list_head; n != nullptr; n = n->next) {
    const int32_t* r = model_node_entity(n);
    if (r == nullptr || r >= rec) break;
    if (n->tree_kind == 2) item = n->tree_item;
  }
  return item;
}

// Whether the node's record has something to draw.
bool has_drawing(const int32_t* rec) {
  if (is_surface_like_record(rec)) return rec_subtype(rec) == ICSURF || rec_datalen(rec) > 0;
  const int level = record_level(rec);
  if ((level == 2 && is_curve_object_kind(rec)) || level == 3) return rec_datalen(rec) > 0;
  return false;
}

void autoselect_one(ModelTreeSink& tree, void* item, int depth, int* changed) {
  ModelNode* node = tree.ItemNode(item);
  int32_t* rec = model_node_entity(node);
  if (rec == nullptr) return;
  const int level = record_level(rec);
  if (level < 2 || is_curve_object_kind(rec)) {
    g_enclosing_object = level == 2 ? rec : nullptr;
    if (void* child = tree.FirstChild(item)) tree_autoselect(tree, child, depth + 1, changed);
  }
  if (level > 1 && has_drawing(rec) && record_is_displayed(rec) && !is_visible(rec) &&
      (!g_autoselect_from_root || node == current_node || current_level() < 2 ||
       in_current_model(rec))) {
    if (g_first_autoselect == 1) g_first_autoselect = 2;
    *changed = 1;
    TreeStateValue shown;
    shown.state = 1;
    tree_update_item_states(tree, item, item, kTreeVisible, &shown, 1, 1);
  }
}

}  // namespace

int tree_update_item_states(ModelTreeSink& tree, void* item, void* origin, int flags,
                            const TreeStateValue* value, int recurse, int force) {
  const int v = value ? value->state : 0;
  bool set_from_root = false;
  if (item == nullptr) {
    item = tree.RootItem();
    if (item == nullptr) return 0;
    if (!g_states_from_root) set_from_root = g_states_from_root = true;
  }
  struct ClearFlag {
    bool on;
    ~ClearFlag() {
      if (on) g_states_from_root = false;
    }
  } clear_flag{set_from_root};

  ModelNode* node = tree.ItemNode(item);
  int32_t* rec = model_node_entity(node);
  if (rec == nullptr) return 0;
  const int level = record_level(rec);
  ModelNode* origin_node = origin ? tree.ItemNode(origin) : nullptr;
  const bool was_visible = is_visible(rec);
  int changed = 0;

  if (flags & kTreeActive) {
    set_record_display_state(rec, v);
    tree.SetItemBold(item, v != 0);
    if (was_visible != (v != 0)) {
      set_visible(rec, v != 0);
      changed = 1;
    }
  }
  if (flags & kTreeColour) {
    entity_set_color(rec, value ? value->rgb : TreeStateValue{}.rgb);
    changed = 1;
  }
  const bool allowed = origin != nullptr || v == 0 || record_is_displayed(rec);
  const int shading = flags & (kTreeShaded | kTreeWireframe);
  if (shading && (is_surface_like_record(rec) || node->tree_kind == 4 || node->tree_kind == 2)) {
    entity_set_draw_flags(rec, DRAW_SHADED | DRAW_WIREFRAME, shading);
    changed = 1;
    if (force && record_is_displayed(rec) && !is_visible(rec)) set_visible(rec, true);
  }
  if (flags & (kTreeVisible | kTreeShaded | kTreeWireframe)) {
    if (shading && force) {
      if (!being_edited(rec)) set_visible(rec, true);
    } else if (value != nullptr && !being_edited(rec)) {
      if (allowed && (!g_states_from_root || current_level() < 2 || in_current_model(rec)))
        set_visible(rec, v != 0);
      else if (recurse)
        recurse = record_is_displayed(rec) ? 1 : 0;
    }
    const bool now_visible = is_visible(rec);
    if (now_visible != was_visible) {
      changed = 1;
      view_changed();
      if (level == 3 && now_visible) {
        const bool trim_or_box = entity_is_inter_curve(rec) || entity_is_texture_box(rec);
        if (!trim_or_box) {
          int32_t* object = enclosing_object(rec);
          if (object != nullptr && is_curve_object_kind(object) && !is_visible(object)) {
            set_visible(object, true);
            refresh_icon(tree, tree.ParentItem(item));
          }
        } else if (item == origin) {
          int32_t* related = nullptr;
          if (entity_is_inter_curve(rec))
            related = entity_texture_record(rec);
          else if (model_tree_hooks().texture_box_mesh)
            related = model_tree_hooks().texture_box_mesh(rec);
          if (related != nullptr) {
            set_visible(related, true);
            refresh_icon(tree, tree.ParentItem(item));
          }
        }
      }
    }
  }
  if (recurse) {
    if (level == 2)
      g_enclosing_object = rec;
    else if (level < 2)
      g_enclosing_object = nullptr;
    for (void* c = tree.FirstChild(item); c != nullptr; c = tree.NextSibling(c))
      if (tree_update_item_states(tree, c, origin, flags, value, recurse, force)) changed = 1;
  }
  if ((flags & (kTreeVisible | kTreeShaded | kTreeWireframe)) &&
      (item == origin || origin_node == nullptr || record_level(model_node_entity(origin_node)) < 2)) {
    refresh_icon(tree, item);
    if (item == origin && level > 1) refresh_icon(tree, enclosing_group_item(rec));
  }
  return changed;
}

void tree_autoselect(ModelTreeSink& tree, void* item, int depth, int* changed) {
  bool set_from_root = false;
  if (item == nullptr) {
    item = tree.RootItem();
    if (depth == 0 && !g_autoselect_from_root) set_from_root = g_autoselect_from_root = true;
  }
  struct ClearFlag {
    bool on;
    ~ClearFlag() {
      if (on) g_autoselect_from_root = false;
    }
  } clear_flag{set_from_root};
  if (item == nullptr) return;
  int ignored = 0;
  if (changed == nullptr) changed = &ignored;
  if (depth == 0) {
    *changed = 0;
    if (tree.first_node != nullptr) {
      g_first_autoselect = 0;
    } else {
      tree.first_node = tree.ItemNode(item);
      g_first_autoselect = 1;
    }
  }
  const bool asked = tree.select_cause == 3 || (display_values().autodraw && tree.select_cause > 0);
  if (!asked) return;
  if (depth == 0) {
    autoselect_one(tree, item, depth, changed);
  } else {
    for (void* it = item; it != nullptr; it = tree.NextSibling(it)) autoselect_one(tree, it, depth, changed);
  }
  if (depth == 0 && *changed) {
    if (g_first_autoselect == 2) {
      view_changed();
      g_first_autoselect = 0;
    }
    if (model_tree_hooks().recount_visible) model_tree_hooks().recount_visible();
    redraw("Autoselect");
  }
}

void tree_refresh_selection(ModelTreeSink& tree, void* extra, int selected_look) {
  if (model_list_head == nullptr) return;
  bool extra_selected = false;
  for (ModelNode* n = selection_first_node(); n != nullptr; n = selection_next_node(n)) {
    void* item = n->tree_item;
    if (item == nullptr) continue;
    if (item == extra) extra_selected = true;
    tree.SetItemBold(item, record_is_displayed(model_node_entity(n)));
    tree.SetItemSelected(item, selected_look != 0);
  }
  if (extra != nullptr && !extra_selected) {
    ModelNode* n = tree.ItemNode(extra);
    tree.SetItemBold(extra, n != nullptr && record_is_displayed(model_node_entity(n)));
    tree.SetItemSelected(extra, false);
  }
}

int tree_hide_selected(ModelTreeSink& tree) {
  void* const context = tree.context_item;
  void* const saved = tree.saved_context_item;
  int any = 0;
  TreeStateValue hidden;  // state 0
  const ModelTreeHooks& h = model_tree_hooks();
  if (h.draw_hold) h.draw_hold(1);
  for (ModelNode* n = selection_first_node(); n != nullptr; n = selection_next_node(n)) {
    void* item = n->tree_item;
    if (item == nullptr) continue;
    tree.context_item = item;
    if (tree_update_item_states(tree, item, item, kTreeVisible, &hidden, 1, 1)) {
      any = 1;
      if (h.fit_to_objects) h.fit_to_objects();
      redraw("CRVTreeCtrl::OnTreeHide");
    }
    if (saved != nullptr) tree.context_item = saved;
  }
  if (h.draw_hold) h.draw_hold(0);
  redraw("DoPopupHide");
  tree.context_item = context;
  tree.saved_context_item = saved;
  return any;
}

int tree_show_selected(ModelTreeSink& tree) {
  int any = 0;
  TreeStateValue shown;
  shown.state = 1;
  for (ModelNode* n = selection_first_node(); n != nullptr; n = selection_next_node(n)) {
    void* item = n->tree_item;
    if (item != nullptr && tree_update_item_states(tree, item, item, kTreeVisible, &shown, 1, 0)) any = 1;
  }
  return any;
}

int tree_shade_selected(ModelTreeSink& tree, int flags) {
  int last_found = 0;
  TreeStateValue on;
  on.state = 1;
  for (ModelNode* n = selection_first_node(); n != nullptr; n = selection_next_node(n)) {
    void* item = n->tree_item;
    last_found = item != nullptr ? 1 : 0;
    if (item != nullptr) tree_update_item_states(tree, item, item, flags, &on, 1, 0);
  }
  return last_found;
}

bool tree_can_rename(const ModelNode* node) {
  const int32_t* rec = model_node_entity(node);
  if (rec == nullptr) return false;
  if (node->tree_kind == 2) return true;
  // A texture box of a colour image: its file takes the new name.
  int kind = -1;
  return entity_is_texture_box(rec) && get_object_texture_kind(rec, &kind) && kind == 0;
}

std::string tree_label_prefix(const std::string& text) {
  const std::size_t dot = text.find('.');
  return cut_utf8(dot == std::string::npos ? text : text.substr(0, dot + 1), kLabelMax);
}

TreeRename tree_rename_texts(const std::string& prefix, const std::string& typed) {
  const std::size_t dot = typed.find('.');
  const std::string head = dot == std::string::npos ? typed : typed.substr(0, dot + 1);
  TreeRename r;
  if (head != prefix) {
    r.name = typed;
  } else {
    std::size_t from = prefix.size();
    while (from < typed.size() && typed[from] == ' ') ++from;
    r.name = typed.substr(from);
  }
  r.label = cut_utf8(prefix + " " + r.name, kLabelMax);
  return r;
}

int tree_rename_node(ModelNode* node, const std::string& name) {
  if (node == nullptr) return 0;
  const std::string label = cut_utf8(name, sizeof node->label - 1);
  std::snprintf(node->label, sizeof node->label, "%s", label.c_str());
  if (char* copy = static_cast<char*>(std::malloc(label.size() + 1))) {
    std::memcpy(copy, label.c_str(), label.size() + 1);
    std::free(node->name);
    node->name = copy;
  }
  int32_t* rec = model_node_entity(node);
  if (rec == nullptr) return 0;
  const std::string old = get_record_name(rec);
  set_record_name(rec, cut_utf8(name, get_record_maintype(rec) == GROUP ? 31 : 15).c_str());
  return old != get_record_name(rec) ? 1 : 0;
}

std::string tree_node_info_text(const ModelNode* node) {
  if (node == nullptr) {
    if (model_list_head == nullptr) return std::string();
    return "Select Model Tree item to\n\rget info and help";
  }
  const int32_t* rec = model_node_entity(node);
  if (rec == nullptr) return std::string();
  const ModelStatusTexts texts{GetLangText(40056), GetLangText(40055), GetLangText(40058)};
  return get_model_status_text(rec, 5, texts);
}
