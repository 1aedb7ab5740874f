#include "transform/model_utils.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/folder_registry.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/records.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "mesh/mesh_ops.h"
#include "mesh/triangles.h"
#include "mesh/vecbox.h"
#include "model/entity_kinds.h"
#include "model/io/mesh_model_file.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "surfaces/polygon_measure.h"
#include "transform/operations.h"
#include "transform/platform_shapes.h"

namespace {

constexpr int32_t kMsgNoVolume = 165;     // the record holds no volume to measure
constexpr int32_t kMsgVolumeTooSmall = 2784;
constexpr double kLeastVolume = 1e-6;

ModelUtilityServices g_services;

// Stored placements: translation part only is ever read, the whole 3 x 4
// kept as the placements are.
struct Placements {
  float t[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  float a[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  float b[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
};
Placements g_placements;

bool is_group_level(const int32_t* rec) { return get_record_maintype(rec) == GROUP; }

int32_t* first_child(int32_t* rec) {
  int32_t* out = nullptr;
  rec_for_each_child(rec, [&](int32_t* c) {
    out = c;
    return false;
  });
  return out;
}

// Clears the vertex marks of the model's triangle-model groups, skip's
// excepted.
void reset_model_vertex_marks(const int32_t* skip) {
  rec_for_each_child(model_buffer, [skip](int32_t* g) {
    if (g != skip && rec_subtype(g) == ICKTXT) reset_mesh_vertex_marks(g);
    return true;
  });
}

void move_named(const float m[12], int flag, const char* name) {
  if (!model_buffer || !name) return;
  const float s = flag == 0 ? -1.0f : 1.0f;
  const float dx = s * m[3], dy = s * m[7], dz = s * m[11];
  // Offsets, not pointers: a move may grow the buffer.
  std::vector<std::ptrdiff_t> matches;
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    const char* n = get_record_name(c);
    if (n && std::string_view(n) == name) matches.push_back(c - model_buffer);
    return true;
  });
  for (std::ptrdiff_t at : matches) {
    ModelNode* node = model_node_find(model_buffer + at);
    if (!node) continue;
    selection_clear();
    selection_add(node);
    current_node = node;
    move_selection(dx, dy, dz, 0, 0);
  }
}

}  // namespace

ModelUtilityServices& model_utility_services() { return g_services; }
void model_utility_services_reset() { g_services = {}; }

bool is_transformable_object(const int32_t* rec) {
  return rec && !entity_is_texture_box(rec) && !entity_is_inter_curve(rec);
}

bool entity_holds_platform(const int32_t* rec) {
  if (!rec) return true;
  const int32_t level = listdepth_of_subtype(rec_subtype(rec));
  if (level != LEVEL_GROUP && level != LEVEL_OBJECT) return false;
  auto platform_kind = [](const int32_t* r) {
    const int32_t kind = entity_get_kind(r);
    return kind == kPlatformBoxKind || kind == kPlatformCylinderKind;
  };
  // The platform's shell itself.
  if (platform_kind(rec)) return true;
  int32_t* group = const_cast<int32_t*>(rec);
  if (level == LEVEL_OBJECT) group = model_buffer ? find_parent_record(group, model_buffer) : nullptr;
  if (!group) return false;
  if (platform_kind(group)) return true;
  bool platform = false;
  rec_for_each_child(group, [&](int32_t* c) {
    platform = platform_kind(c);
    return !platform;
  });
  return platform;
}

namespace {

// measure_object_volume; clear_marks (a triangle model group): the group's
// vertex marks are cleared too, by the first walk of its mesh.
bool measure_volume(int32_t* rec, double* volume, bool clear_marks) {
  *volume = 0;
  if (!rec) return false;
  double v = 0;
  if (rec_subtype(rec) == ICKTXT) {
    rec_for_each_child(rec, [&](const int32_t* c) {
      double part = 0;
      if (rec_subtype(c) == ICSURF && mesh_object_volume(c, &part, clear_marks)) {
        v += part;
        clear_marks = false;
      }
      return true;
    });
    if (clear_marks) reset_mesh_vertex_marks(rec);
  } else if (rec_subtype(rec) == ICSURF) {
    mesh_object_volume(rec, &v);
  } else if (is_group_level(rec) && rec_subtype(rec) != ROOT) {
    rec_for_each_child(rec, [&](const int32_t* c) {
      if (rec_subtype(c) == POLYHD) {
        float part = 0;
        sum_polygon_volumes(c, &part);
        v += part;
      }
      return true;
    });
  } else if (rec_subtype(rec) == POLYHD) {
    float part = 0;
    sum_polygon_volumes(rec, &part);
    v = part;
  } else {
    show_message(kMsgNoVolume);
    return false;
  }
  *volume = std::fabs(v);
  return true;
}

}  // namespace

bool measure_object_volume(int32_t* rec, double* volume) { return measure_volume(rec, volume, false); }

int32_t* scale_object_to_volume(int32_t* rec, double* reached) {
  if (reached) *reached = std::numeric_limits<double>::quiet_NaN();
  if (!rec) return nullptr;
  float box[6];
  if (!get_record_bbox3d(rec, box, 0)) std::fill(box, box + 6, 0.0f);
  const float c[3] = {(box[0] + box[3]) / 2, (box[1] + box[4]) / 2, (box[2] + box[5]) / 2};
  double target = 0;
  int use[3] = {1, 1, 1};
  for (int pass = 1; pass <= 3; ++pass) {
    // A transform leaves the marks clear: later passes find them so.
    // A triangle model group's own marks are cleared by its volume's walk.
    const bool own_marks = pass == 1 && rec_subtype(rec) == ICKTXT;
    if (pass == 1) reset_model_vertex_marks(own_marks ? rec : nullptr);
    double v = 0;
    if (!measure_volume(rec, &v, own_marks)) return nullptr;
    if (!(v > kLeastVolume)) {
      show_message(kMsgVolumeTooSmall);
      return nullptr;
    }
    if (pass == 1) {
      if (!g_services.ask_volume || !g_services.ask_volume(v, &target, &use[0], &use[1], &use[2])) return nullptr;
    }
    const int axes = (use[0] != 0) + (use[1] != 0) + (use[2] != 0);
    const double q = target / v;
    double f = q;
    if (axes == 3) f = std::pow(q, 0.3333333333333333);
    else if (axes == 2) f = std::sqrt(q);
    float s[3];
    for (int k = 0; k < 3; ++k) s[k] = use[k] ? static_cast<float>(f) : 1.0f;
    // A correction that rounds to no change in single precision changes
    // nothing, and a later pass would measure the same again.
    if (s[0] == 1.0f && s[1] == 1.0f && s[2] == 1.0f) {
      if (pass > 1) {
        if (reached) *reached = v;
        break;
      }
      continue;
    }
    const float m[12] = {s[0], 0, 0, c[0] - s[0] * c[0], 0, s[1], 0, c[1] - s[1] * c[1],
                         0,    0, s[2], c[2] - s[2] * c[2]};
    transform_record_points(rec, m);
    if ((rec_listtype(rec) == NODE) && rec_subtype(rec) != ICKTXT && is_group_level(rec)) {
      rec_for_each_child(rec, [](int32_t* ch) {
        stamp_record_modified(ch, 9999);
        return true;
      });
    } else {
      stamp_record_modified(rec, 9999);
    }
  }
  return rec;
}

void set_pending_translation(float x, float y, float z) {
  set_identity_3x4(g_placements.t);
  g_placements.t[3] = x;
  g_placements.t[7] = y;
  g_placements.t[11] = z;
}

void pending_translation(float out[3]) {
  out[0] = g_placements.t[3];
  out[1] = g_placements.t[7];
  out[2] = g_placements.t[11];
}

void reset_jewelry_placements() {
  set_identity_3x4(g_placements.a);
  set_identity_3x4(g_placements.b);
}

void take_shank_placement() { std::copy(g_placements.t, g_placements.t + 12, g_placements.a); }
void take_setting_placement() { std::copy(g_placements.t, g_placements.t + 12, g_placements.b); }
void move_named_objects(int flag, const char* name) { move_named(g_placements.a, flag, name); }
void move_named_objects_by_setting(int flag, const char* name) { move_named(g_placements.b, flag, name); }
void placements_reset() { g_placements = {}; }

int mean_triangle_normal(TriCell* list, float out[3]) {
  out[0] = out[1] = out[2] = 0;
  int n = 0;
  for (TriCell* c = list; c; c = c->next) {
    if (!c->tri || !c->tri->topo) continue;
    TopoTriangle* t = c->tri->topo;
    if (!toptri_bit(t, TRI_BIT_NORMAL_VALID)) toptri_compute_normal(t);
    vec3_add(out, t->normal, out);
    ++n;
  }
  if (n > 0)
    for (int k = 0; k < 3; ++k) out[k] /= static_cast<float>(n);
  return n;
}

float largest_record_extent(int32_t* rec) {
  float box[6];
  if (!rec || !get_record_bbox3d(rec, box, 0)) return 200.0f;
  return std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
}

float pin_size_for_model(const ModelNode* node) {
  int32_t* rec = node ? model_node_entity(node) : nullptr;
  if (!rec) return 1.0f;
  if (rec_subtype(rec) == ROOT) rec = first_child(rec);
  if (rec && is_group_level(rec)) rec = first_child(rec);
  if (!rec || !is_surface_like_record(rec)) return 1.0f;
  return std::max(1.0f, largest_record_extent(rec) / 50.0f);
}

int32_t* create_pin_cylinder(const ModelNode* node, const float point[3], const char* name) {
  if (!model_buffer) model_block_init();
  const float r = pin_size_for_model(node);
  int32_t* read = read_model_file_aux(get_primitives_dir() / "cobj_cyl");
  if (!read) return nullptr;
  // The shape records: the children of the file's first group.
  int32_t* holder = rec_subtype(read) == ROOT ? first_child(read) : read;
  if (!holder || !(rec_listtype(holder) == NODE)) return nullptr;
  std::vector<int32_t> shape(holder + rec_headlen(holder), rec_end(holder));
  const float m[12] = {r, 0, 0, point[0], 0, r, 0, point[1], 0, 0, r, point[2]};
  std::vector<int32_t> group(100, 0);
  init_record(group.data(), NODE, GROUP);
  group[W_DATALEN] = 0;
  int32_t* g = lastinsert(model_buffer, model_buffer, group.data());
  if (!g) return nullptr;
  const std::ptrdiff_t g_at = g - model_buffer;
  set_record_name(g, name ? name : "");
  for (std::size_t at = 0; at + 4 <= shape.size();) {
    int32_t* s = shape.data() + at;
    const std::size_t len = static_cast<std::size_t>(rec_totlen(s));
    if (len < 4 || at + len > shape.size()) break;
    transform_record_3d(s, m);
    if (get_record_maintype(s) == SURFACE) set_record_subtype(s, PRIMIT);
    if (!lastinsert(model_buffer + g_at, model_buffer, s)) return nullptr;
    at += len;
  }
  g = model_buffer + g_at;
  int32_t* cyl = first_child(g);
  if (cyl && g_services.tessellate_surface && rec_subtype(cyl) == PRIMIT) {
    g_services.tessellate_surface(cyl, 0.1f);
    g = model_buffer + g_at;
    cyl = first_child(g);
  }
  static constexpr float kPinColour[3] = {1.0f, 0.5f, 1.0f};
  entity_set_color(g, kPinColour);
  entity_set_draw_flags(g, 0, entity_get_draw_flags(nullptr, 256));
  if (cyl) {
    set_record_word20(cyl, kPinCreationKind);
    entity_set_color(cyl, kPinColour);
    entity_set_draw_flags(cyl, 0, entity_get_draw_flags(nullptr, 256));
    if (is_surface_like_record(cyl)) {
      invalidate_record_bbox(cyl);
      float box[6];
      get_record_bbox3d(cyl, box, 1);
    }
  }
  set_record_word20(g, 1);
  return g;
}

void mark_pin_record(int32_t* rec) {
  if (!rec) return;
  const int32_t level = listdepth_of_subtype(rec_subtype(rec));
  if (level == LEVEL_OBJECT) {
    set_record_word20(rec, kPinCreationKind);
  } else if (level == LEVEL_GROUP) {
    if (int32_t* c = first_child(rec)) set_record_word20(c, kPinCreationKind);
  }
}

bool is_pin_kind(const int32_t* rec) {
  if (!rec) return false;
  const int32_t k = get_record_word20(rec);
  return k >= kPinKindFirst && k <= kPinKindLast;
}

bool has_pin_kind(const int32_t* rec) {
  if (!rec) return false;
  const int32_t level = listdepth_of_subtype(rec_subtype(rec));
  if (level == LEVEL_OBJECT) return is_pin_kind(rec);
  if (level == LEVEL_GROUP) return is_pin_kind(first_child(const_cast<int32_t*>(rec)));
  return false;
}

int32_t* find_pin_object(int32_t* rec) {
  if (!rec) return nullptr;
  const int32_t level = listdepth_of_subtype(rec_subtype(rec));
  if (level == LEVEL_ROOT) {
    int32_t* found = nullptr;
    rec_for_each_child(rec, [&](int32_t* c) {
      if (find_pin_object(c)) found = c;
      return found == nullptr;
    });
    return found;
  }
  if (level == LEVEL_GROUP) {
    int32_t* c = first_child(rec);
    return c && is_pin_kind(c) ? rec : nullptr;
  }
  if (!is_pin_kind(rec)) return nullptr;
  return model_buffer ? find_parent_record(rec, model_buffer) : nullptr;
}
