#include "curves/record_state_tests.h"

#include "core/alloc.h"
#include "core/finders.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"

namespace {

bool visible_surface(const int32_t* r) {
  return get_record_maintype(r) == SURFACE && get_record_listdepth(r) == LEVEL_OBJECT &&
         record_is_displayed(r);
}

// Visits the model's visible surfaces in tree order until fn answers false.
template <class Fn>
void for_each_visible_surface(Fn&& fn) {
  if (!model_buffer) return;
  bool go_on = true;
  auto walk = [&](auto&& self, int32_t* list) -> void {
    rec_for_each_child(list, [&](int32_t* c) {
      if (visible_surface(c))
        go_on = fn(c);
      else if (c[W_LISTTYPE] == NODE && get_record_listdepth(c) < LEVEL_OBJECT)
        self(self, c);
      return go_on;
    });
  };
  walk(walk, model_buffer);
}

}  // namespace

bool in_curve_set(const int32_t* rec) { return model_group_holds(rec, DPROJSET); }
bool in_section_set(const int32_t* rec) { return model_group_holds(rec, SECTIONSET); }
bool in_sproj_set(const int32_t* rec) { return model_group_holds(rec, SPROJSET); }
bool in_surface_group(const int32_t* rec) { return model_group_holds(rec, SURFACE); }

bool is_subobject_record(const int32_t* rec) {
  return rec && get_record_listdepth(rec) == LEVEL_SUBOBJECT;
}

bool is_curve_object(const int32_t* rec) {
  if (!rec) return false;
  const int32_t m = get_record_maintype(rec);
  return m == LINESET || m == CURVESET;
}

bool is_surface_record(const int32_t* rec) { return rec && get_record_maintype(rec) == SURFACE; }

bool surface_has_trims(const int32_t* rec) {
  if (!is_surface_record(rec) || !in_model_tree(rec)) return false;
  const int32_t* next = rec_end(rec);
  // The next record must lie wholly inside the tree, not merely begin there.
  const int32_t* end = rec_end(model_buffer);
  if (end - next < 4) return false;
  return rec_subtype(next) == INTERSET2 && next + rec_totlen(next) <= end;
}

int32_t* first_model_surface() {
  int32_t* first = nullptr;
  for_each_visible_surface([&](int32_t* s) {
    first = s;
    return false;
  });
  return first;
}

namespace {

// The marked surfaces of the model counted up to `enough`.
int count_marked_surfaces(int enough) {
  int n = 0;
  if (!model_buffer) return 0;
  auto walk = [&](auto&& self, int32_t* list) -> void {
    rec_for_each_child(list, [&](int32_t* c) {
      if (get_record_maintype(c) == SURFACE) {
        if (record_state_bit1_set(c)) ++n;
      } else if (c[W_LISTTYPE] == NODE) {
        self(self, c);
      }
      return n < enough;
    });
  };
  walk(walk, model_buffer);
  return n;
}

}  // namespace

bool surface_marked() { return count_marked_surfaces(1) >= 1; }

bool two_surfaces_marked() { return count_marked_surfaces(2) >= 2; }

bool model_has_two_surfaces() {
  int n = 0;
  for_each_visible_surface([&](int32_t*) { return ++n < 2; });
  return n >= 2;
}
