#include "transform/units.h"

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/io/file_input.h"

namespace {

// The group that holds rec (rec itself for a group), inside the tree whose
// top record is top; null when none.
int32_t* part_of(int32_t* rec, int32_t* top) {
  int32_t* p = rec;
  while (p && listdepth_of_subtype(rec_subtype(p)) > LEVEL_GROUP) {
    if (!top || p == top) return nullptr;
    p = find_parent_record(p, top);
  }
  return p;
}

int32_t* top_of(int32_t* rec) {
  for (int32_t* b : {model_buffer, work_buffer})
    if (b && rec >= b && rec < b + rec_totlen(b)) return b;
  return nullptr;
}

bool valid_unit(int32_t code) { return code >= UNIT_MICRON && code <= UNIT_KM; }

}  // namespace

int get_object_units(int32_t* rec) {
  if (!rec) return model_units;
  const int32_t level = listdepth_of_subtype(rec_subtype(rec));
  if (level == LEVEL_ROOT) {
    const int32_t u = get_record_word71(rec);
    return valid_unit(u) ? u : model_units;
  }
  int32_t* g = part_of(rec, top_of(rec));
  if (g) {
    const int32_t u = get_record_word71(g);
    if (valid_unit(u)) return u;
  }
  return model_units;
}

int set_object_units(int32_t* rec, int code) {
  if (!rec || code < UNIT_UNDEF || code > UNIT_KM) return 0;
  if (listdepth_of_subtype(rec_subtype(rec)) == LEVEL_ROOT) {
    // The ROOT's own code too: it is what get_object_units answers for it.
    set_record_word71(rec, code);
    rec_for_each_child(rec, [&](int32_t* g) {
      if (listdepth_of_subtype(rec_subtype(g)) == LEVEL_GROUP) set_record_word71(g, code);
      return true;
    });
    return 1;
  }
  int32_t* g = part_of(rec, top_of(rec));
  if (!g) return 0;
  set_record_word71(g, code);
  return 1;
}

void transform_init() { object_units_hook = get_object_units; }
