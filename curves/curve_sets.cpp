#include "curves/curve_sets.h"

#include <vector>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/finders.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/msgout.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"

namespace {

// The GROUP that holds rec (a GROUP is its own), or null.
int32_t* group_of(int32_t* rec) {
  while (rec && get_record_listdepth(rec) > LEVEL_GROUP) rec = find_parent_record(rec, model_buffer);
  return rec && get_record_listdepth(rec) == LEVEL_GROUP ? rec : nullptr;
}

int32_t* last_child_of_subtype(int32_t* group, int32_t subtype) {
  int32_t* last = nullptr;
  rec_for_each_child(group, [&](int32_t* c) {
    if (rec_subtype(c) == subtype) last = c;
    return true;
  });
  return last;
}

}  // namespace

int32_t* make_curve_set(int32_t* start, int set_type) {
  if (!in_model_tree(start)) return nullptr;
  if (start == model_buffer) {
    show_message(168);
    return nullptr;
  }
  const int32_t subtype = set_type == SECTIONSET || set_type == DPROJSET ? set_type : TMPSET;
  std::vector<int32_t> set(static_cast<std::size_t>(get_header_length_for_subtype(subtype)) + 4, 0);
  init_record(set.data(), NODE, subtype);
  set_record_word20(set.data(), curve_set_object_kind(subtype));

  const std::ptrdiff_t start_at = start - model_buffer;
  if (!model_buffer_room(static_cast<std::size_t>(rec_totlen(model_buffer)) + set.size() + 16))
    return nullptr;
  int32_t* group = group_of(model_buffer + start_at);
  if (!group) return nullptr;

  int32_t* after = nullptr;
  if (subtype == TMPSET) after = last_child_of_subtype(group, SECTIONSET);
  if (!after) after = last_child_of_subtype(group, DPROJSET);
  if (!after) {
    // A file name at the group's head keeps its place.
    int32_t* head = nullptr;
    rec_for_each_child(group, [&](int32_t* c) {
      head = c;
      return false;
    });
    if (head && rec_subtype(head) == FILE_NAME) after = head;
  }
  int32_t* made = after ? nextinsert(after, model_buffer, set.data())
                        : firstinsert(group, model_buffer, set.data());
  if (made) hook::model_list_shift_from(made, rec_totlen(made));
  return made;
}

int32_t curve_set_object_kind(int32_t subtype) {
  switch (subtype) {
    case SECTIONSET: return 79;
    case DPROJSET: return 78;
    case SPROJSET: return 104;
    default: return 31;
  }
}

int curve_set_kind_of(const int32_t* rec) {
  if (!rec) return 0;
  const int depth = get_record_listdepth(rec);
  const int32_t* object = nullptr;
  if (depth == LEVEL_OBJECT)
    object = rec;
  else if (depth == LEVEL_SUBOBJECT && in_model_tree(rec))
    object = find_parent_record(const_cast<int32_t*>(rec), model_buffer);
  if (!object) return 0;
  const int32_t s = rec_subtype(object);
  return s == DPROJSET || s == SPROJSET || s == SECTIONSET || s == TMPSET ? s : 0;
}

int group_curve_set_hint(const int32_t* rec) {
  return model_group_holds(rec, DPROJSET) && !model_group_holds(rec, SECTIONSET) ? 2 : 1;
}

int view_kind_plane(int view_kind) {
  if (view_kind == 0 || view_kind == 3) return 1;
  if (view_kind == 1 || view_kind == 4) return 2;
  if (view_kind == 2 || view_kind == 5) return 3;
  return 0;
}

int curve_plane_of(int view_kind, const int32_t* rec) {
  if (view_kind != -1 || !rec) {
    const int plane = view_kind_plane(view_kind);
    return plane ? plane : 3;
  }
  float box[6];
  if (!get_record_bbox3d(const_cast<int32_t*>(rec), box, 0)) return 1;
  for (int axis = 0; axis < 3; ++axis)
    if (box[axis + 3] - box[axis] < 0.001f) return axis + 1;
  return 1;
}
