#include "app/model_tree_build.h"

#include <array>
#include <cstdio>
#include <initializer_list>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/entity_kinds.h"
#include "model/entity_location.h"
#include "model/io/entity_names.h"
#include "model/model_list.h"
#include "model/io/model_walk.h"
#include "model/selection.h"

namespace {

// A language text, or its English default while no language gives one.
// The defaults count only for a record without flags.
bool is_visible(const int32_t* rec) { return (entity_get_draw_flags(rec, DRAW_VISIBLE) & DRAW_VISIBLE) != 0; }

bool in(int32_t v, std::initializer_list<int32_t> set) {
  for (int32_t s : set)
    if (s == v) return true;
  return false;
}

// Whether a group has children and none of its drawable children is hidden.
bool group_fully_shown(const int32_t* group) {
  bool any = false, hidden = false;
  rec_for_each_child(group, [&](const int32_t* c) {
    any = true;
    if ((is_surface_like_record(c) || is_curve_object_kind(c)) && !is_visible(c)) hidden = true;
    return !hidden;
  });
  return any && !hidden;
}

struct KindIcons {
  int visible, hidden;
};

KindIcons object_kind_icons(int32_t kind) {
  if (in(kind, {15, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 30, 31, 45, 78, 79, 104})) return {0, 8};
  if (in(kind, {5, 7, 9, 10, 11, 39, 41, 42, 50, 56})) return {14, 4};
  if (kind == 14) return {6, 7};
  if (kind == 16) return {12, 13};
  if (kind == 27) return {20, 20};
  if (kind == 46) return {22, 23};
  if (in(kind, {48, 88, 89})) return {24, 25};
  if (kind == 49) return {58, 59};
  if (kind >= 57 && kind <= 62) return {28 + 4 * (kind - 57), 29 + 4 * (kind - 57)};
  if (kind == 63) return {26, 27};
  if (in(kind, {64, 92})) return {30, 31};
  if (kind == 65) return {34, 35};
  if (in(kind, {66, 93})) return {38, 39};
  if (kind == 67) return {42, 43};
  if (kind == 68) return {46, 47};
  if (in(kind, {32, 33, 74, 76}) || (kind >= 94 && kind <= 103)) return {15, 18};
  if (in(kind, {36, 37})) return {17, 18};
  if (in(kind, {28, 29, 34, 35, 69, 72, 73, 75, 77}) || kind < 1 || kind > 104) return {5, 5};
  return {3, 4};
}

// Whether a point list's first and last points meet.
bool points_closed(const int32_t* list) {
  const int32_t n = rec_datalen(list);
  if (n < 6) return false;
  const int32_t* d = list + rec_headlen(list);
  for (int k = 0; k < 3; ++k)
    if (word_float(d[k]) != word_float(d[n - 3 + k])) return false;
  return true;
}

// The height of an object's first point, from its first point list.
bool first_point_z(const int32_t* object, float* z) {
  bool found = false;
  rec_for_each_child(object, [&](const int32_t* c) {
    if (rec_listtype(c) != NODE && rec_datalen(c) >= 3) {
      *z = word_float(c[rec_headlen(c) + 2]);
      found = true;
    }
    return !found;
  });
  return found;
}

std::string cut(std::string text, std::size_t n) {
  if (text.size() > n) text.resize(n);
  return text;
}

ModelTreeHooks g_hooks;

}  // namespace

ModelTreeHooks& model_tree_hooks() { return g_hooks; }

bool tree_build_shows_progress(int objects, int triangles) {
  return objects >= 1000 || triangles >= 100000;
}

int tree_icon_number(int visible, const int32_t* rec) {
  if (rec == nullptr) return 5;
  const bool shown = visible != 0;
  switch (listdepth_of_subtype(rec_subtype(rec))) {
    case 0:
      return 9;
    case 1: {
      const bool full = group_fully_shown(rec);
      const int32_t type = get_record_word20(rec);
      if (type == 1) return full ? 10 : 83;
      if (type == 2) return full ? 11 : 84;
      return full ? 2 : 82;
    }
    case 2: {
      if (rec_subtype(rec) == LIGHTOBJ) return 76;
      const KindIcons icons = object_kind_icons(entity_get_kind(rec));
      return shown ? icons.visible : icons.hidden;
    }
    case 3: {
      const int32_t lt = rec_listtype(rec);
      if (lt == 22 && rec_subtype(rec) == 107) return shown ? 78 : 80;
      if (lt == 21 && rec_subtype(rec) == TEXTURE_BOX) return shown ? 79 : 81;
      if (lt == 31) return shown ? 50 : 51;
      if (lt == 32) return shown ? 52 : 53;
      if (lt == 33 || lt == 34) {
        const bool closed = points_closed(rec);
        return shown ? (closed ? 52 : 50) : (closed ? 53 : 51);
      }
      return 5;
    }
    default:
      return 5;
  }
}

std::string tree_object_text(const int32_t* rec, int number) {
  char buf[64];
  if (rec_subtype(rec) == LIGHTOBJ) {
    const int n = light_index(rec);
    const std::string light = GetLangTextOr(41180, "Light ");
    if (n < 1)
      std::snprintf(buf, sizeof buf, "%s (?)", light.c_str());
    else
      std::snprintf(buf, sizeof buf, "%s %d", light.c_str(), n);
    return buf;
  }
  const int32_t kind = entity_get_kind(rec);
  if (kind == 48 || kind == 49) {
    float z = 0;
    first_point_z(rec, &z);
    if (z > 1e30f)
      return "Z=Infinity";
    std::snprintf(buf, sizeof buf, "Z=%.3f", static_cast<double>(z));
    return cut(buf, 32);
  }
  const char* name = kind_name(kind);
  std::snprintf(buf, sizeof buf, "%d. ", number);
  std::string text = cut(std::string(buf) + (name ? name : ""), 32);
  if (is_surface_like_record(rec)) {
    if (rec_subtype(rec) == BOUNDING) text += " (bnd)";
    if (rec_subtype(rec) == BFLAT) text += " (flat)";
  }
  return text;
}

int build_model_tree(ModelTreeSink& sink, int reuse_nodes) {
  if (model_buffer == nullptr) return 1;
  int objects = 0, triangles = 0;
  model_triangle_model_counts(&objects, &triangles);
  const bool progress = tree_build_shows_progress(objects, triangles);
  const std::string title = GetLangTextOr(41607, "Rendering");
  SetStatusText(title.c_str());
  if (progress) sink.ProgressBegin(title);

  // The last item made or reused at each level; level 0 starts with the
  // control's root item, which a rebuild reuses.
  std::array<void*, 10> last_item{};
  last_item[0] = sink.RootItem();
  std::array<bool, 10> listed{};  // the level's last record got an item
  sink.first_node = nullptr;
  ModelNode* prev = nullptr;
  int groups = 0, object_no = 0, sub_no = 0, surfaces_done = 0, last_percent = 0;
  int result = 1;
  ModelWalkCache cache;
  int level = 0, kind = 0;
  std::string name;
  for (int32_t* rec = ModelListGetNext(nullptr, &level, &name, &kind, &cache); rec != nullptr;
       rec = ModelListGetNext(rec, &level, &name, &kind, &cache)) {
    if (level < 0 || level > 8) continue;
    listed[static_cast<std::size_t>(level)] = false;
    last_item[static_cast<std::size_t>(level) + 1] = nullptr;
    listed[static_cast<std::size_t>(level) + 1] = false;
    TreeItemSpec item;
    item.level = level;
    item.bold = record_is_displayed(rec);
    if (level == 0) {
      item.text = GetLangTextOr(40247, "All");
      item.icon = 9;
    } else if (level == 1) {
      object_no = 0;
      if (!group_is_listed(rec)) continue;
      ++groups;
      if (get_record_flag_byte(rec) == 0) set_default_draw_flags(rec);
      item.text = cut(std::to_string(groups) + ". " + get_record_name(rec), 31);
      item.icon = tree_icon_number(1, rec);
    } else if (level == 2) {
      sub_no = 0;
      const bool object_listed = !entity_is_dimensioning(rec) &&
                          (is_surface_like_record(rec) || is_curve_object_kind(rec)) &&
                          entity_get_kind(rec) != 27;
      if (!object_listed) continue;
      ++object_no;
      if (rec_subtype(rec) != LIGHTOBJ) {
        // A byte of 0 reads as the defaults; it is stored before the wireframe bit is added.
        if (get_record_flag_byte(rec) == 0) set_default_draw_flags(rec);
        if (is_curve_object_kind(rec)) entity_set_draw_flags(rec, DRAW_WIREFRAME, DRAW_WIREFRAME);
        if (!item.bold) entity_set_draw_flags(rec, DRAW_VISIBLE, 0);
      }
      item.text = tree_object_text(rec, object_no);
      item.icon = tree_icon_number(is_visible(rec), rec);
      if (rec_subtype(rec) == LIGHTOBJ) item.bold = false;
    } else if (level == 3) {
      const int32_t lt = rec_listtype(rec);
      const bool curve = (lt >= 21 && lt <= 26) || (lt >= 31 && lt <= 36);
      if (!curve || rec_subtype(rec) == 108) continue;
      ++sub_no;
      if (get_record_flag_byte(rec) == 0) set_default_draw_flags(rec);
      entity_set_draw_flags(rec, DRAW_WIREFRAME, DRAW_WIREFRAME);
      item.text = cut(std::to_string(sub_no) + ". " + name, 32);
      item.icon = tree_icon_number(is_visible(rec), rec);
    } else {
      continue;
    }
    const std::size_t at = static_cast<std::size_t>(level);
    void* parent = level == 0 ? nullptr : last_item[at - 1];
    if (level > 0 && !listed[at - 1]) continue;  // inside a record without an item
    // An item left from an earlier build, reused in order.
    void* candidate = nullptr;
    if (level == 0)
      candidate = last_item[0];
    else if (last_item[at] != nullptr)
      candidate = sink.NextSibling(last_item[at]);
    else if (parent != nullptr)
      candidate = sink.FirstChild(parent);
    ModelNode* node = candidate ? sink.ItemNode(candidate) : nullptr;
    if (candidate != nullptr && node == nullptr && level == 0) MsgBoxOk("No m!");
    if (node == nullptr && reuse_nodes && level < 3) node = prev ? prev->next : model_list_head;
    if (node == nullptr) node = ModelListAdd(prev, nullptr, level == 0 ? "root" : name.c_str());
    if (node == nullptr) {
      MsgBoxOk("ModelListAdd failure!");
      result = 0;
      break;
    }
    model_node_set_entity(node, rec);
    node->tree_kind = level == 0 ? 4 : level == 1 ? 2 : 0;
    std::snprintf(node->label, sizeof node->label, "%s", level == 0 ? get_record_name(rec) : level == 1 ? get_record_name(rec) : item.text.c_str());
    item.node = node;
    void* handle = candidate;
    if (candidate != nullptr)
      sink.ReuseItem(candidate, item, level == 1 || level == 2);
    else
      handle = sink.AddItem(parent, item);
    node->tree_item = handle;
    last_item[at] = handle;
    listed[at] = true;
    prev = node;
    if (level >= 2) sink.context_item = handle;
    if (progress && level == 2 && is_surface_like_record(rec) && objects > 0) {
      const int percent = ++surfaces_done * 100 / objects;
      if (percent != last_percent) sink.ProgressPercent(last_percent = percent);
    }
  }
  // Display preparation of every drawable node.
  if (result && g_hooks.prepare_node != nullptr) {
    for (ModelNode* n = model_list_head; n != nullptr; n = n->next) {
      const int32_t* rec = model_node_entity(n);
      if (rec && (is_surface_like_record(rec) || is_curve_object_kind(rec))) g_hooks.prepare_node(n);
    }
  }
  if (progress) sink.ProgressEnd();
  if (g_hooks.view_changed) g_hooks.view_changed();
  SetStatusText("");
  return result;
}
