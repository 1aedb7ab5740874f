#include "model/entity_location.h"

#include <functional>

#include "core/alloc.h"
#include "core/records.h"
#include "model/entity_kinds.h"

namespace {

int32_t level_of(const int32_t* rec) { return listdepth_of_subtype(rec_subtype(rec)); }

// Whether p lies in [rec, end of rec).
bool within(const int32_t* p, const int32_t* rec) {
  std::less<const int32_t*> lt;
  return p && rec && !lt(p, rec) && lt(p, rec_end(rec));
}

bool in_model(const int32_t* p) { return model_buffer && within(p, model_buffer); }

// Whether a child counts among its parent's listed children, by the parent's
// level.
bool listed_under(int32_t parent_level, const int32_t* child) {
  switch (parent_level) {
    case LEVEL_ROOT: return group_is_listed(child);
    case LEVEL_GROUP: return object_is_listed(child);
    case LEVEL_OBJECT: return subobject_is_listed(child);
    default: return true;
  }
}

// The child of parent that holds p, with the listed children counted up to
// it (itself included when listed); null when none holds p.
int32_t* child_holding(int32_t* parent, const int32_t* p, int32_t parent_level, int* count,
                       bool count_all = false) {
  int32_t* found = nullptr;
  int n = 0;
  rec_for_each_child(parent, [&](int32_t* c) {
    if (count_all || listed_under(parent_level, c)) ++n;
    if (within(p, c)) {
      found = c;
      return false;
    }
    return true;
  });
  *count = n;
  return found;
}

// The n-th listed child (by the parent's level), or null when there are
// fewer.
int32_t* nth_listed_child(int32_t* parent, int32_t parent_level, int n) {
  int32_t* found = nullptr;
  int i = 0;
  rec_for_each_child(parent, [&](int32_t* c) {
    if (listed_under(parent_level, c) && ++i == n) found = c;
    return !found;
  });
  return found;
}

// The last child of parent that `accept` takes; parent itself when none does
// (stepping back from the last child to the previous sibling, then to the
// parent).
template <class Accept>
int32_t* last_accepted_child(int32_t* parent, Accept&& accept) {
  int32_t* found = nullptr;
  rec_for_each_child(parent, [&](int32_t* c) {
    if (accept(c)) found = c;
    return true;
  });
  return found ? found : parent;
}

}  // namespace

bool group_is_listed(const int32_t* rec) {
  return rec && level_of(rec) == LEVEL_GROUP && record_is_listed(rec);
}

bool object_is_listed(const int32_t* rec) {
  return rec && level_of(rec) == LEVEL_OBJECT && record_is_listed(rec);
}

bool subobject_is_listed(const int32_t* rec) {
  if (!rec || level_of(rec) != LEVEL_SUBOBJECT || rec_subtype(rec) == FRAME) return false;
  const int32_t lt = rec_listtype(rec);
  return (lt >= 21 && lt <= 26) || (lt >= 31 && lt <= 36);
}

int entity_locate(const int32_t* entity, EntityLocation* out) {
  if (!out) return 0;
  *out = {};
  if (!entity || !in_model(entity)) return 0;
  if (level_of(entity) > LEVEL_SUBOBJECT) return 0;
  if (entity == model_buffer) return 1;
  int n = 0;
  int32_t* group = child_holding(model_buffer, entity, LEVEL_ROOT, &n);
  if (!group) return 0;
  out->group = n;
  if (group == entity) return 1;
  int32_t* object = child_holding(group, entity, LEVEL_GROUP, &n);
  if (!object) return 0;
  out->object = n;
  if (object == entity) return 1;
  if (!child_holding(object, entity, LEVEL_OBJECT, &n, true)) return 0;
  out->sub = n;
  return 1;
}

int32_t* entity_from_location(const EntityLocation& location) {
  if (!model_buffer) return nullptr;
  int32_t* root = model_buffer;
  if (location.group <= 0) return root;
  int32_t* group = nth_listed_child(root, LEVEL_ROOT, location.group);
  if (!group) group = last_accepted_child(root, group_is_listed);
  if (group == root || location.object <= 0) return group;
  int32_t* object = nth_listed_child(group, LEVEL_GROUP, location.object);
  if (!object)
    object = last_accepted_child(group, [](const int32_t* c) {
      return !is_interset_or_texture_space(c) && object_is_listed(c);
    });
  if (object == group || location.sub <= 0) return object;
  int32_t* sub = nullptr;
  int i = 0;
  rec_for_each_child(object, [&](int32_t* c) {
    sub = c;
    return ++i < location.sub;
  });
  return sub ? sub : object;
}

int entity_location_diff(const int32_t* first, const int32_t* second, EntityLocation* diff) {
  if (!diff) return 0;
  *diff = {};
  EntityLocation a, b;
  if (!entity_locate(first, &a) || !entity_locate(second, &b)) return 0;
  *diff = {b.group - a.group, b.object - a.object, b.sub - a.sub};
  return 1;
}

int entity_from_location_diff(const int32_t* base, const EntityLocation& diff, int32_t** out) {
  EntityLocation at;
  if (!out || !entity_locate(base, &at)) return 0;
  at.group += diff.group;
  at.object += diff.object;
  at.sub += diff.sub;
  *out = entity_from_location(at);
  return 1;
}

int entity_child_index(const int32_t* parent, const int32_t* child) {
  if (!parent || !child || !in_model(parent)) return 0;
  const int32_t lv = level_of(parent);
  int n = 0, found = 0;
  rec_for_each_child(const_cast<int32_t*>(parent), [&](int32_t* c) {
    const bool listed = listed_under(lv, c);
    if (listed) ++n;
    if (c == child) {
      found = listed ? n : 0;
      return false;
    }
    return true;
  });
  return found;
}
