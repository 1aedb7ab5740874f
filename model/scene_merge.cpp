#include "model/scene_merge.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/finders.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/entity_kinds.h"

namespace {

using Words = std::vector<int32_t>;

constexpr const char* kDefaultMaterial = "default";
// Words cleared behind a tree that lost a record.
constexpr std::size_t kTailWords = 6;
// Longest material name the record holds.
constexpr std::size_t kMaterialNameMax = 15;

bool is_root(const int32_t* r) {
  return r != nullptr && rec_listtype(r) == NODE && listdepth_of_subtype(rec_subtype(r)) == 0;
}

// Minus the level of the first of the two that is not a ROOT; 0 when both are.
int not_root_error(const int32_t* a, const int32_t* b) {
  for (const int32_t* r : {a, b}) {
    if (r == nullptr) return -1;
    if (!is_root(r)) return -std::max(1, static_cast<int>(get_record_listdepth(r)));
  }
  return 0;
}

int32_t* first_child_of(int32_t* root, int32_t subtype) {
  int32_t* found = nullptr;
  if (!is_root(root)) return nullptr;
  rec_for_each_child(root, [&](int32_t* c) {
    if (rec_subtype(c) == subtype) found = c;
    return found == nullptr;
  });
  return found;
}

Words copy_of(const int32_t* r) { return Words(r, rec_end(r)); }

// Appends a copy of child to the list held in words.
void append_child(Words& list, const int32_t* child) {
  list.insert(list.end(), child, rec_end(child));
  list[W_DATALEN] += rec_totlen(child);
}

// A copy of a list's header holding no children.
Words empty_copy(const int32_t* list) {
  Words w(list, list + rec_headlen(list));
  w[W_DATALEN] = 0;
  return w;
}

// A material's name (its field holds at most kMaterialNameMax characters and
// may lack the closing zero in records read from files).
std::string material_name(const int32_t* m) {
  const char* s = get_record_name(m);
  return std::string(s, strnlen(s, kMaterialNameMax + 1));
}

bool same_name(const int32_t* a, const std::string& name) { return material_name(a) == name; }

// The first child of list named name, or null.
int32_t* child_named(int32_t* list, const std::string& name) {
  int32_t* found = nullptr;
  rec_for_each_child(list, [&](int32_t* c) {
    if (same_name(c, name)) found = c;
    return found == nullptr;
  });
  return found;
}

// Room for `need` words in the current model: the model buffer grows (and may
// move); another block must already hold them.
bool make_room(int32_t** current, std::size_t* capacity, std::size_t need) {
  if (*capacity >= need) return true;
  if (*current != model_buffer) return false;
  if (!grow_model_buffer(nullptr, &model_buffer, need)) return false;
  *current = model_buffer;
  *capacity = model_buffer_capacity;
  return true;
}

// Removes rec from the model's tree and clears the words just behind it.
void remove_from(int32_t* model, int32_t* rec) {
  const std::size_t removed = static_cast<std::size_t>(rec_totlen(rec));
  if (!delete_record(rec, model)) return;
  std::fill_n(rec_end(model), std::min(removed, kTailWords), 0);
}

// The words a merge needs in the current model: both trees and one more
// group of `extra` words, with the cleared tail.
std::size_t merge_need(const int32_t* current, const int32_t* incoming, std::size_t extra) {
  return static_cast<std::size_t>(rec_totlen(current)) +
         static_cast<std::size_t>(rec_totlen(incoming)) + extra + kTailWords;
}

// Replaces the current model's `old` group (may be null) by `merged`, at the
// end of the ROOT. The room was made before.
int put_at_end(int32_t* current, int32_t* old, const Words& merged) {
  if (old != nullptr) remove_from(current, old);
  return lastinsert(nullptr, current, merged.data()) != nullptr ? 1 : 0;
}

// The start every merge shares: both models checked, the incoming group of
// the kind group_of finds, and room made for the merge (with mine's words
// again when keep_mine). 1 to go on, with *theirs and *mine (may be null) as
// they are after the room was made; else the merge's result.
int merge_start(int32_t** current, std::size_t* capacity, int32_t* incoming,
                int32_t* (*group_of)(int32_t*), bool keep_mine, int32_t** theirs, int32_t** mine) {
  if (current == nullptr || capacity == nullptr) return -1;
  if (const int e = not_root_error(*current, incoming)) return e;
  *theirs = group_of(incoming);
  if (*theirs == nullptr || *current == incoming) return 0;
  const int32_t* old = keep_mine ? group_of(*current) : nullptr;
  const std::size_t mine_words = old ? static_cast<std::size_t>(rec_totlen(old)) : 0;
  if (!make_room(current, capacity, merge_need(*current, incoming, mine_words))) return 0;
  *mine = group_of(*current);
  return 1;
}

bool material_name_used(int32_t* current, int32_t* incoming, const std::string& name) {
  return find_material_by_name(current, name.c_str()) != nullptr ||
         find_material_by_name(incoming, name.c_str()) != nullptr;
}

// name + the first number from 2 that neither model uses for a material; the
// name is cut so that the number fits the record's name.
std::string free_material_name(int32_t* current, int32_t* incoming, const std::string& name) {
  for (long n = 2;; ++n) {
    const std::string number = std::to_string(n);
    const std::size_t keep = kMaterialNameMax > number.size() ? kMaterialNameMax - number.size() : 0;
    const std::string candidate = name.substr(0, keep) + number;
    if (!material_name_used(current, incoming, candidate)) return candidate;
  }
}

bool uses_material(const int32_t* r, const char* name) {
  return std::strncmp(get_record_material_name(r), name, kMaterialNameMax + 1) == 0;
}

int rename_below(int32_t* list, const char* old_name, const char* new_name) {
  int renamed = 0;
  rec_for_each_child(list, [&](int32_t* r) {
    if (rec_subtype(r) == MATERIALS) return true;
    if (is_surface_like_record(r) && uses_material(r, old_name)) {
      set_record_material_name(r, new_name);
      ++renamed;
    }
    if (rec_listtype(r) == NODE) renamed += rename_below(r, old_name, new_name);
    return true;
  });
  return renamed;
}

}  // namespace

int32_t* scene_of(int32_t* model) { return first_child_of(model, SCENE); }

int32_t* materials_of(int32_t* model) { return first_child_of(model, MATERIALS); }

bool both_have_scene(int32_t* current, int32_t* incoming) {
  return scene_of(current) != nullptr && scene_of(incoming) != nullptr;
}

bool both_have_materials(int32_t* current, int32_t* incoming) {
  return materials_of(current) != nullptr && materials_of(incoming) != nullptr;
}

int scene_merge_normalize(int32_t* incoming) {
  if (!is_root(incoming)) return 0;
  std::vector<int32_t*> parts;
  int scenes = 0, materials = 0;
  std::size_t part_words = 0;
  rec_for_each_child(incoming, [&](int32_t* c) {
    const int32_t t = rec_subtype(c);
    if (t != SCENE && t != MATERIALS) return true;
    (t == SCENE ? scenes : materials) += 1;
    parts.push_back(c);
    part_words += static_cast<std::size_t>(rec_totlen(c));
    return true;
  });
  if (scenes <= 1 && materials <= 1) return 1;

  // The scratch ROOT is sized from the parts: at every step it holds no more
  // than the parts merged so far, and a merge asks room for the scratch, the
  // part in its ROOT and one more group.
  Words root_header(static_cast<std::size_t>(get_header_length_for_subtype(ROOT)), 0);
  init_record(root_header.data(), NODE, ROOT);
  const std::size_t head = root_header.size();
  Words scratch(2 * (head + part_words) + head + kTailWords, 0);
  std::copy(root_header.begin(), root_header.end(), scratch.begin());
  for (int32_t* part : parts) {
    Words wrapped = root_header;
    append_child(wrapped, part);
    wrapped.resize(wrapped.size() + kTailWords, 0);
    int32_t* s = scratch.data();
    std::size_t capacity = scratch.size();
    const int r = rec_subtype(part) == SCENE ? scene_merge(&s, &capacity, wrapped.data())
                                             : materials_merge_replace(&s, &capacity, wrapped.data());
    if (r != 1) return 0;
  }
  std::vector<Words> merged;
  rec_for_each_child(scratch.data(), [&](int32_t* c) { return merged.push_back(copy_of(c)), true; });

  // Nothing merged is larger than the parts it replaces, so the incoming
  // buffer holds the rebuilt ROOT.
  for (;;) {
    int32_t* part = nullptr;
    rec_for_each_child(incoming, [&](int32_t* c) {
      if (rec_subtype(c) == SCENE || rec_subtype(c) == MATERIALS) part = c;
      return part == nullptr;
    });
    if (part == nullptr) break;
    if (!delete_record(part, incoming)) return 0;
  }
  for (const Words& m : merged)
    if (lastinsert(nullptr, incoming, m.data()) == nullptr) return 0;
  return 1;
}

int project_group_normalize(const int32_t* current, int32_t* incoming) {
  if (!is_root(incoming)) return 0;
  const bool current_has_data = current != nullptr && rec_datalen(current) > 0;
  Words first;
  bool any = false;
  for (;;) {
    int32_t* project = nullptr;
    rec_for_each_child(incoming, [&](int32_t* g) {
      if (is_project_group(g)) project = g;
      return project == nullptr;
    });
    if (project == nullptr) break;
    if (!any && !current_has_data) first = copy_of(project);
    any = true;
    if (!delete_record(project, incoming)) return 0;
  }
  if (!first.empty() && firstinsert(incoming, incoming, first.data()) == nullptr) return 0;
  return 1;
}

int scene_merge(int32_t** current, std::size_t* capacity, int32_t* incoming) {
  int32_t *theirs = nullptr, *mine = nullptr;
  const int start = merge_start(current, capacity, incoming, scene_of, false, &theirs, &mine);
  if (start != 1) return start;

  Words merged = copy_of(theirs);
  if (mine != nullptr) {
    int their_lights = 0;
    rec_for_each_child(theirs, [&](int32_t* c) { return their_lights += rec_subtype(c) == LIGHTOBJ, true; });
    int number = 0;
    rec_for_each_child(mine, [&](int32_t* c) {
      if (rec_subtype(c) == LIGHTOBJ && ++number > their_lights) append_child(merged, c);
      return true;
    });
  }
  return put_at_end(*current, mine, merged);
}

int materials_merge_replace(int32_t** current, std::size_t* capacity, int32_t* incoming) {
  int32_t *theirs = nullptr, *mine = nullptr;
  const int start = merge_start(current, capacity, incoming, materials_of, true, &theirs, &mine);
  if (start != 1) return start;

  Words merged;
  if (mine == nullptr) {
    merged = copy_of(theirs);
  } else {
    merged = empty_copy(theirs);
    rec_for_each_child(mine, [&](int32_t* m) {
      const int32_t* pick = child_named(theirs, material_name(m));
      append_child(merged, pick ? pick : m);
      return true;
    });
    rec_for_each_child(theirs, [&](int32_t* m) {
      if (child_named(mine, material_name(m)) == nullptr) append_child(merged, m);
      return true;
    });
  }
  return put_at_end(*current, mine, merged);
}

int materials_merge_rename(int32_t** current, std::size_t* capacity, int32_t* incoming) {
  int32_t *theirs = nullptr, *mine = nullptr;
  const int start = merge_start(current, capacity, incoming, materials_of, true, &theirs, &mine);
  if (start != 1) return start;

  if (mine == nullptr) {
    return put_at_end(*current, nullptr, copy_of(theirs));
  }
  rec_for_each_child(mine, [&](int32_t* m) {
    const std::string name = material_name(m);
    if (name == kDefaultMaterial) return true;
    int32_t* namesake = child_named(theirs, name);
    if (namesake == nullptr) return true;
    const std::string fresh = free_material_name(*current, incoming, name);
    set_record_name(namesake, fresh.c_str());
    material_rename_references(incoming, name.c_str(), fresh.c_str());
    return true;
  });
  Words merged = copy_of(mine);
  rec_for_each_child(theirs, [&](int32_t* m) {
    if (!same_name(m, kDefaultMaterial)) append_child(merged, m);
    return true;
  });
  return put_at_end(*current, mine, merged);
}

int material_rename_references(int32_t* tree, const char* old_name, const char* new_name) {
  if (tree == nullptr || old_name == nullptr || new_name == nullptr) return 0;
  return rename_below(tree, old_name, new_name);
}

int scene_delete(int32_t* model) {
  int32_t* scene = scene_of(model);
  if (scene == nullptr) return 0;
  remove_from(model, scene);
  return 1;
}

int materials_delete(int32_t* model) {
  int32_t* group = materials_of(model);
  if (group == nullptr) return 0;
  remove_from(model, group);
  return 1;
}
