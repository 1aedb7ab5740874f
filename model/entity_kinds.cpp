#include "model/entity_kinds.h"

#include <cstring>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/scene.h"
#include "core/shell.h"
#include "core/finders.h"
#include "core/tree_edit.h"
#include "mesh/tricolour.h"
#include "model/model_list.h"

namespace {

int32_t level(const int32_t* rec) { return get_record_listdepth(rec); }
bool is_node_list(const int32_t* rec) { return rec_listtype(rec) == NODE; }

bool is_set_of(const int32_t* rec, int32_t subtype) {
  return rec && is_node_list(rec) && rec_subtype(rec) == subtype;
}

template <class Fn>
void each_child(int32_t* rec, Fn&& fn) {
  if (rec && is_node_list(rec)) rec_for_each_child(rec, fn);
}

}  // namespace

bool is_project_group(const int32_t* rec) {
  if (!rec || rec_listtype(rec) != NODE || get_record_maintype(rec) != GROUP) return false;
  if (rec_datalen(rec) < 4) return false;
  return rec_subtype(rec + rec_headlen(rec)) == PROJECT_NAME;
}

bool entity_has_polyhd(const int32_t* rec) {
  if (!rec) return false;
  const auto mesh = [](const int32_t* r) {
    return rec_subtype(r) == POLYHD || rec_subtype(r) == ICSURF;
  };
  if (level(rec) == LEVEL_OBJECT) return mesh(rec);
  if (level(rec) != LEVEL_GROUP) return false;
  bool found = false;
  each_child(const_cast<int32_t*>(rec), [&](int32_t* c) {
    found = mesh(c);
    return !found;
  });
  return found;
}

bool entity_is_curve_data(const int32_t* rec, int32_t listtype) {
  if (!rec || level(rec) != LEVEL_SUBOBJECT) return false;
  const int32_t lt = rec_listtype(rec);
  if (!((lt >= 21 && lt <= 26) || (lt >= 31 && lt <= 36))) return false;
  return listtype == 0 || lt == listtype;
}

bool entity_is_interset2(const int32_t* rec) {
  return rec && level(rec) > LEVEL_GROUP && is_set_of(rec, INTERSET2);
}

bool entity_is_inter_curve(const int32_t* rec) {
  return rec && level(rec) > LEVEL_OBJECT &&
         (rec_listtype(rec) == POLYL2 || rec_listtype(rec) == POLYG2) && rec_subtype(rec) == INTER;
}

bool entity_is_texture_box(const int32_t* rec) {
  return rec && level(rec) > LEVEL_OBJECT && rec_listtype(rec) == POLYL2 &&
         rec_subtype(rec) == TEXTURE_BOX;
}

bool is_attached_interset(const int32_t* object, const int32_t* set) {
  if (!object || !set || !model_buffer) return false;
  const int32_t* end = rec_end(model_buffer);
  for (const int32_t* p = rec_end(object); p < end; p = rec_end(p)) {
    if (is_set_of(p, INTERTMP) || is_set_of(p, TEXTURE_SPACE)) continue;
    return p == set;
  }
  return false;
}

bool entity_is_dimensioning(const int32_t* rec) {
  if (!rec) return false;
  return (level(rec) == LEVEL_GROUP && rec_subtype(rec) == DIMENSIONING) ||
         (level(rec) == LEVEL_OBJECT && rec_subtype(rec) == DIMENSION);
}

bool icsurf_has_triangles(const int32_t* face) {
  if (!face || rec_subtype(face) != ICSURF) return false;
  float lo[3], hi[3];
  if (!hook::mesh_subobject_bounds(face, lo, hi)) return false;
  return lo[0] <= hi[0] && lo[1] <= hi[1] && lo[2] <= hi[2];
}

bool entity_is_empty(const int32_t* rec) {
  if (!rec) return false;
  if (level(rec) == LEVEL_GROUP) return rec_datalen(rec) == 0;
  if (level(rec) != LEVEL_OBJECT) return false;
  if (rec_subtype(rec) == ICSURF) return !icsurf_has_triangles(rec);
  return rec_datalen(rec) == 0;
}

bool entity_has_model_object(const int32_t* rec, int filter) {
  if (!rec) return false;
  const auto fits = [filter](const int32_t* o) {
    if (!is_surface_like_record(o)) return false;
    if (filter == 1) return is_triangle_object_kind(o);
    if (filter == 2) return !is_triangle_object_kind(o);
    return true;
  };
  const int32_t lv = level(rec);
  if (lv == LEVEL_OBJECT) return fits(rec);
  bool found = false;
  each_child(const_cast<int32_t*>(rec), [&](int32_t* c) {
    found = lv == LEVEL_ROOT ? entity_has_model_object(c, filter) : fits(c);
    return !found;
  });
  return found;
}

bool entities_same_class(const int32_t* a, const int32_t* b) {
  if (!a || !b) return false;
  if (is_surface_like_record(a))
    return is_surface_like_record(b) && is_triangle_object_kind(a) == is_triangle_object_kind(b);
  return is_curve_object_kind(b) || entity_is_curve_data(b, 0);
}

bool record_is_listed(const int32_t* rec) {
  if (!rec) return false;
  const int32_t lv = level(rec);
  if (lv == LEVEL_GROUP) {
    const int32_t s = rec_subtype(rec);
    if (s == DIMENSIONING || s == MATERIALS || s == SCENE) return false;
    bool all_misc = rec_datalen(rec) > 0, project = false;
    rec_for_each_child(const_cast<int32_t*>(rec), [&](int32_t* c) {
      if (get_record_maintype(c) != 700 || rec_subtype(c) == 705) all_misc = false;
      if (rec_subtype(c) == 706) project = true;
      return true;
    });
    return !(all_misc && project);
  }
  if (lv == LEVEL_OBJECT)
    return !entity_is_dimensioning(rec) &&
           (is_surface_like_record(rec) || is_curve_object_kind(rec)) &&
           get_record_word20(rec) != 27;
  return false;
}

int32_t* entity_owner(int32_t* rec) {
  if (!rec || !model_buffer) return nullptr;
  if (rec == model_buffer) return rec;
  return find_parent_record(rec, model_buffer);
}

const char* entity_owner_name(int32_t* rec) {
  int32_t* owner = entity_owner(rec);
  return owner ? get_record_name(owner) : "";
}

int32_t* entity_previous_listed(int32_t* rec) {
  if (!rec || !model_buffer) return nullptr;
  if (rec == model_buffer) return rec;
  int32_t* parent = find_parent_record(rec, model_buffer);
  if (!parent) return nullptr;
  int32_t* found = nullptr;
  rec_for_each_child(parent, [&](int32_t* c) {
    if (c == rec) return false;
    if (!is_interset_or_texture_space(c) && record_is_listed(c)) found = c;
    return true;
  });
  return found ? found : parent;
}

bool has_child_named(int32_t* list, const char* name) {
  int32_t* out = nullptr;
  return list && name && find_child_by_name(&out, list, name) && out;
}

int32_t* root_current_record() {
  return model_buffer ? get_root_current_record(model_buffer) : nullptr;
}

int light_index(const int32_t* rec) {
  if (!rec || !model_buffer) return -1;
  const int n = count_scene_lights(model_buffer);
  for (int i = 1; i <= n; ++i)
    if (get_scene_light(model_buffer, i) == rec) return i;
  return -1;
}

std::string node_label_text(const ModelNode* node) {
  int32_t* e = model_node_entity(node);
  if (!e) return {};
  if (e == model_buffer) return "All";
  if (level(e) == LEVEL_GROUP) return node->label;
  if (level(e) == LEVEL_OBJECT) return std::string(entity_owner_name(e)) + "/" + node->label;
  return {};
}

int count_inter_children(const int32_t* list) {
  return list && is_node_list(list) ? count_children_of_subtype(list, INTER) : 0;
}

int32_t* first_inter_child(int32_t* list) {
  int32_t* found = nullptr;
  each_child(list, [&](int32_t* c) {
    if (rec_subtype(c) == INTER) found = c;
    return !found;
  });
  return found;
}

int count_texture_boxes(const int32_t* list) {
  return list && is_node_list(list) ? count_children_of_subtype(list, TEXTURE_BOX) : 0;
}

int32_t* first_texture_box(int32_t* list) {
  int32_t* found = nullptr;
  each_child(list, [&](int32_t* c) {
    if (rec_subtype(c) == TEXTURE_BOX) found = c;
    return !found;
  });
  return found;
}

int32_t* entity_texture_record(int32_t* inter) {
  if (!model_buffer || !entity_is_inter_curve(inter)) return nullptr;
  int32_t* set = find_parent_record(inter, model_buffer);
  if (!set || rec_subtype(set) != INTERSET2) return nullptr;
  int32_t* owner = find_parent_record(set, model_buffer);
  if (!owner) return nullptr;
  int32_t* found = nullptr;
  rec_for_each_child(owner, [&](int32_t* c) {
    if (c == set) return false;
    if (!is_interset_or_texture_space(c)) found = c;
    return true;
  });
  return found;
}

void entity_set_color_index(int32_t kind, int32_t* rec) {
  float rgb[3];
  kind_colour(kind, rgb);
  entity_set_color(rec, rgb);
}

int32_t* entity_set_color_tree(int32_t* rec, const float rgb[3]) {
  if (!rec) return nullptr;
  entity_set_color(rec, rgb);
  each_child(rec, [&](int32_t* c) {
    const int32_t kind = get_record_word20(c);
    if (kind_has_own_colour(kind) || is_curve_object_kind(c))
      entity_set_color_index(kind, c);
    else
      entity_set_color(c, rgb);
    return true;
  });
  return rec_end(rec);
}

void entity_set_color_deep(int32_t* rec, const float rgb[3]) {
  if (!rec) return;
  entity_set_color(rec, rgb);
  if (level(rec) != LEVEL_OBJECT || !is_triangle_object_kind(rec)) return;
  const float corners[3][3] = {{rgb[0], rgb[1], rgb[2]}, {rgb[0], rgb[1], rgb[2]},
                               {rgb[0], rgb[1], rgb[2]}};
  each_child(rec, [&](int32_t* c) {
    entity_set_color(c, rgb);
    if (rec_headlen(c) == 17) trirec_set_vertex_colors(c, corners);
    return true;
  });
}

void entity_reset_kind_colours(int32_t* rec) {
  if (!rec) return;
  const int32_t lv = level(rec);
  if (lv == LEVEL_ROOT || lv == LEVEL_GROUP) {
    each_child(rec, [](int32_t* c) {
      entity_reset_kind_colours(c);
      return true;
    });
    return;
  }
  entity_set_color_index(entity_get_kind(rec), rec);
}

int32_t* entity_set_draw_flags_tree(int32_t* rec, int value) {
  if (!rec) return nullptr;
  entity_set_draw_flags(rec, 0, value);
  const bool curve = is_curve_object_kind(rec);
  each_child(rec, [&](int32_t* c) {
    if (curve)
      entity_set_draw_flags(c, 11, DRAW_WIREFRAME);
    else
      entity_set_draw_flags(c, 0, value);
    return true;
  });
  return rec_end(rec);
}

void set_default_draw_flags(int32_t* rec) { entity_set_draw_flags(rec, 0, entity_get_draw_flags(nullptr, DRAW_MASK_DEFAULTS)); }

void entity_reset_draw_flags(int32_t* rec) {
  if (!rec) return;
  const int32_t lv = level(rec);
  if (lv == LEVEL_ROOT || lv == LEVEL_GROUP) {
    each_child(rec, [](int32_t* c) {
      entity_reset_draw_flags(c);
      return true;
    });
    return;
  }
  if (kind_has_fixed_flags(entity_get_kind(rec)))
    entity_set_draw_flags(rec, 11, 11);
  else if (is_curve_object_kind(rec))
    entity_set_draw_flags(rec, 0, DRAW_WIREFRAME);
  else
    set_default_draw_flags(rec);
}

void entity_reset_appearance(int32_t* rec) {
  if (!rec) return;
  const int32_t lv = level(rec);
  if (lv == LEVEL_ROOT) {
    each_child(rec, [](int32_t* c) {
      entity_reset_appearance(c);
      return true;
    });
    return;
  }
  if (lv == LEVEL_GROUP) {
    entity_set_color(rec, kind_colours[0]);
    each_child(rec, [](int32_t* c) {
      entity_reset_appearance(c);
      return true;
    });
    return;
  }
  entity_set_color_index(entity_get_kind(rec), rec);
  entity_reset_draw_flags(rec);
}

void node_set_visible(ModelNode* node, bool on) {
  int32_t* e = model_node_entity(node);
  if (!e) return;
  // A zero byte reads as the defaults (visible): hide from the merged flags.
  const int flags = entity_get_draw_flags(e, 0);
  entity_set_draw_flags(e, 0, on ? flags | DRAW_VISIBLE : flags & ~DRAW_VISIBLE);
}

bool node_is_visible(const ModelNode* node) {
  const int32_t* e = model_node_entity(node);
  return e && (entity_get_draw_flags(e, DRAW_VISIBLE) & DRAW_VISIBLE);
}

int entity_get_appearance(const int32_t* rec, float rgb[3], int* flags) {
  const int has = entity_get_color(rec, rgb);
  if (flags) *flags = entity_get_draw_flags(rec, 0);
  return has;
}

void entity_set_appearance(int32_t* rec, const float rgb[3], int flags) {
  entity_set_color_tree(rec, rgb);
  entity_set_draw_flags_tree(rec, flags);
}

std::vector<Appearance> entity_save_appearances(int32_t* rec) {
  std::vector<Appearance> out;
  if (!rec || level(rec) == LEVEL_ROOT) return out;
  const auto save = [&](const int32_t* r) {
    Appearance a;
    entity_get_appearance(r, a.rgb, &a.flags);
    out.push_back(a);
  };
  save(rec);
  if (level(rec) == LEVEL_GROUP)
    each_child(rec, [&](int32_t* c) {
      save(c);
      return true;
    });
  return out;
}

void entity_apply_appearances(int32_t* rec, const std::vector<Appearance>& saved) {
  if (!rec || saved.empty()) return;
  entity_set_color(rec, saved[0].rgb);
  entity_set_draw_flags(rec, 0, saved[0].flags);
  if (level(rec) != LEVEL_GROUP) return;
  std::size_t i = 1;
  each_child(rec, [&](int32_t* c) {
    if (i >= saved.size()) return false;
    entity_set_color(c, saved[i].rgb);
    entity_set_draw_flags(c, 0, saved[i].flags);
    ++i;
    return true;
  });
}

void entity_tree_stamp_modified(int32_t* entity) {
  if (!entity) return;
  stamp_record_modified(entity, 1);
  if (rec_listtype(entity) != NODE) return;
  rec_for_each_child(entity, [](int32_t* c) {
    entity_tree_stamp_modified(c);
    return true;
  });
}

int node_refresh_triangle_model(ModelNode* node) {
  int32_t* e = model_node_entity(node);
  if (!e || entity_is_empty(e) || !is_triangle_object_kind(e)) return 0;
  stamp_record_modified(e, 1);
  free_entity_display_lists(e);
  return 1;
}

int model_list_refresh_triangle_models() {
  if (!model_list_head) return 0;
  for (ModelNode* n = model_list_head; n; n = n->next) node_refresh_triangle_model(n);
  return 1;
}
