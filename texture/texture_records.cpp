#include "texture/texture_records.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/alloc.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/entity_kinds.h"
#include "model/model_list.h"
#include "texture/texture_space.h"

namespace {

bool inside(const int32_t* p, const int32_t* tree) {
  if (!p || !tree) return false;
  const auto a = reinterpret_cast<std::uintptr_t>(p), b = reinterpret_cast<std::uintptr_t>(tree);
  return a >= b && a < b + sizeof(int32_t) * static_cast<std::uintptr_t>(rec_totlen(tree));
}

// The end of the tree (model or work buffer) that holds the record; null when
// it lies in neither.
const int32_t* tree_end_of(const int32_t* rec) {
  if (inside(rec, model_buffer)) return rec_end(model_buffer);
  if (inside(rec, work_buffer)) return rec_end(work_buffer);
  return nullptr;
}

bool is_texture_area(const int32_t* r) { return r && rec_subtype(r) == TEXTURE_BOX; }

// The image name of an area: its long name when not empty, else its name.
const char* image_name(const int32_t* area) {
  const char* l = get_texture_long_name(area);
  return l && *l ? l : get_record_name(area);
}

}  // namespace

int32_t* texture_list_after(int32_t* object, const int32_t* end, bool skip_temporary) {
  if (!object || !end) return nullptr;
  int32_t* r = rec_end(object);
  while (record_fits(r, end)) {
    const int32_t s = rec_subtype(r);
    if (s == TEXTURE_SPACE) return rec_listtype(r) == NODE ? r : nullptr;
    if (s != INTERSET2 && !(skip_temporary && s == INTERTMP)) return nullptr;
    r = rec_end(r);
  }
  return nullptr;
}

bool record_fits(const int32_t* r, const int32_t* end) {
  if (!r || !end || end - r < 4) return false;
  const int64_t h = r[W_HEADLEN], d = r[W_DATALEN];
  return h >= 4 && d >= 0 && h + d <= end - r;
}

int32_t* find_texture_list(int32_t* surface) {
  return texture_list_after(surface, tree_end_of(surface), false);
}

int32_t* get_texture_record(int n, int32_t* surface) {
  int32_t* list = find_texture_list(surface);
  if (!list || n < 0) return nullptr;
  int32_t* found = nullptr;
  rec_for_each_child(list, [&](int32_t* c) {
    if (is_texture_area(c) && n-- == 0) found = c;
    return !found;
  });
  return found;
}

int entity_texture_box(int32_t* surface) {
  int n = 0;
  rec_for_each_child(find_texture_list(surface), [&](int32_t* c) {
    n += is_texture_area(c);
    return true;
  });
  return n;
}

int entity_texture_count(int32_t* entity) {
  return entity && is_surface_like_record(entity) ? entity_texture_box(entity) : 0;
}

int32_t* entity_nth_texture(int n, int32_t* entity) {
  return entity && is_surface_like_record(entity) ? get_texture_record(n, entity) : nullptr;
}

bool has_texture_list(int32_t* surface) { return find_texture_list(surface) != nullptr; }
bool has_texture_area(int32_t* surface) { return get_texture_record(0, surface) != nullptr; }

int32_t* last_trim_record(int32_t* object) {
  if (!object) return nullptr;
  const int32_t* end = inside(object, model_buffer) ? rec_end(model_buffer) : nullptr;
  int32_t* last = object;
  for (int32_t* r = rec_end(object); record_fits(r, end) && rec_subtype(r) == INTERSET2;
       r = rec_end(r))
    last = r;
  return last;
}

int get_domain_if_surface(const int32_t* record, double* umin, double* umax, double* vmin,
                          double* vmax) {
  if (!record || !is_surface_like_record(record)) {
    *umin = *umax = *vmin = *vmax = 0;
    return 0;
  }
  return get_surface_domain(record, umin, umax, vmin, vmax);
}

int read_texture_area_box(const int32_t* area, double* ua, double* ub, double* va, double* vb) {
  if (!area || rec_datalen(area) < 6) {
    *ua = 0, *ub = 1, *va = 0, *vb = 1;
    return 0;
  }
  const int32_t* d = area + rec_headlen(area);
  *ua = word_float(d[0]), *va = word_float(d[1]);
  *ub = word_float(d[4]), *vb = word_float(d[5]);
  return 1;
}

int texture_kind_from_code(int32_t code, const char* name) {
  const bool named = name && *name;
  if (code < -1) return 0;
  if (code == -1) return 4;
  if (code == 0) return named ? 0 : 2;
  if (code == 1) return named ? 1 : 0;
  return 3;
}

int32_t texture_code_from_kind(int kind) {
  if (kind == 1) return 1;
  if (kind == 3) return 2;
  if (kind == 4) return -1;
  return 0;
}

int pattern_from_code(int32_t code) { return code >= 2 && code <= 8 ? code - 2 : 0; }
int32_t code_from_pattern(int pattern) { return pattern >= 0 && pattern <= 6 ? pattern + 2 : 0; }

namespace {
constexpr int32_t kMethodCodes[7] = {1, 2, 3, 6, 4, 8, 5};
}

int projection_from_code(int32_t code) {
  for (int m = 0; m < 7; ++m)
    if (kMethodCodes[m] == code) return m;
  return 1;
}

int32_t code_from_projection(int method) {
  return method >= 0 && method <= 6 ? kMethodCodes[method] : 2;
}

int get_object_texture_kind(const int32_t* area, int* kind) {
  if (!area) return 0;
  *kind = texture_kind_from_code(get_record_word14(area), image_name(area));
  return 1;
}

int get_object_texture_kind_name(const int32_t* area, std::string* text) {
  int kind = -1;
  const int ok = get_object_texture_kind(area, &kind);
  static constexpr int kIds[6] = {40993, 40994, 40995, 40996, 40997, 41002};
  static constexpr const char* kTexts[6] = {"color image", "bump map", "material",
                                            "solid texture", "bounding surface", "flattened surface"};
  const bool known = ok && kind >= 0 && kind <= 5;
  *text = known ? GetLangTextOr(kIds[kind], kTexts[kind]) : GetLangTextOr(40846, "Unknown");
  return ok;
}

bool is_bounding_area(const int32_t* area) {
  return is_texture_area(area) && texture_kind_from_code(get_record_word14(area), get_record_name(area)) == 4;
}

bool surface_has_bounding_area(int32_t* surface) {
  bool found = false;
  rec_for_each_child(find_texture_list(surface), [&](int32_t* c) {
    found = is_bounding_area(c);
    return !found;
  });
  return found;
}

bool surface_has_bounding_texture(int32_t* surface) {
  if (!surface || !is_surface_like_record(surface)) return false;
  const bool nothing = surface == model_buffer ? model_is_empty() : entity_is_empty(surface);
  return !nothing && surface_has_bounding_area(surface);
}

bool is_bounding_surface(const int32_t* record) {
  return record && is_surface_like_record(record) && rec_subtype(record) == BOUNDING;
}

namespace {

// Calls fn on the objects a bounding-surface search by level looks at.
template <class Fn>
void for_each_level_object(int32_t* record, Fn&& fn) {
  if (!record) return;
  const int level = listdepth_of_subtype(rec_subtype(record));
  if (level == LEVEL_OBJECT) {
    fn(record);
  } else if (level == LEVEL_GROUP) {
    rec_for_each_child(record, [&](int32_t* o) { return fn(o); });
  } else if (level == LEVEL_ROOT) {
    rec_for_each_child(record, [&](int32_t* g) {
      bool go_on = true;
      if (listdepth_of_subtype(rec_subtype(g)) == LEVEL_GROUP)
        rec_for_each_child(g, [&](int32_t* o) { return go_on = fn(o); });
      return go_on;
    });
  }
}

}  // namespace

bool holds_bounding_surface(int32_t* record) {
  bool found = false;
  for_each_level_object(record, [&](int32_t* o) {
    found = is_bounding_surface(o);
    return !found;
  });
  return found;
}

int count_bounding_surfaces_in(int32_t* record) {
  int n = 0;
  for_each_level_object(record, [&](int32_t* o) {
    n += rec_subtype(o) == BOUNDING;
    return true;
  });
  return n;
}

int list_bounding_surface_names_in(int32_t* record, const char** names, int max) {
  if (!record || !names) return 0;
  int n = 0;
  for_each_level_object(record, [&](int32_t* o) {
    if (n >= max) return false;
    if (rec_subtype(o) == BOUNDING) names[n++] = get_record_name(o);
    return true;
  });
  return n;
}

int find_bounding_surface(int32_t* record, const char* name, int32_t** found) {
  if (!record || !name) return 0;
  const int32_t s = rec_subtype(record);
  if (s == ROOT || get_maintype_of(s) == GROUP) {
    int hit = 0;
    rec_for_each_child(record, [&](int32_t* c) {
      hit = find_bounding_surface(c, name, found);
      return !hit;
    });
    return hit;
  }
  if (s != BOUNDING || std::strcmp(get_record_name(record), name) != 0) return 0;
  if (found) *found = record;
  return 1;
}

int count_bounding_surfaces() { return count_bounding_surfaces_in(model_buffer); }
int list_bounding_surface_names(const char** names, int max) {
  return list_bounding_surface_names_in(model_buffer, names, max);
}

namespace {

int corner_code(const float c[4]) {
  if (std::fabs(c[0] - c[1]) > 0.001f) return c[1] > c[0] ? 2 : 0;
  return c[2] > c[1] ? 6 : 4;
}

}  // namespace

int texture_orientation(const int32_t* area, int axis) {
  if (!area || rec_datalen(area) < 8) return 0;
  float c[4];
  if (axis == 1) get_points2d_x4(area, c);
  else get_points2d_y4(area, c);
  return corner_code(c);
}
