#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/finders.h"
#include "core/folder_registry.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/transform.h"
#include "vrml/vrml_convert.h"
#include "vrml/vrml_import.h"
#include "vrml/vrml_new_object.h"
#include "vrml/vrml_nodes.h"
#include "vrml/vrml_state.h"
#include "vrml/vrml_transform.h"

namespace {

struct PrimitiveKind {
  const char* object_name;
  int32_t kind;         // object kind, header word 20
  float range_a[2];     // texture rectangle
  float range_b[2];
  int message_id;
  const char* message;  // the primitive's text of the failure message
};

constexpr PrimitiveKind kBox{"Box", 64, {0, 4}, {0, 3}, 40485, "/primitives/cobj_box"};
constexpr PrimitiveKind kSphere{"Sphere", 65, {0, 16}, {0, 7}, 40486, "/primitives/cobj_ball"};
constexpr PrimitiveKind kCylinder{"Cylinder", 66, {0, 16}, {0, 1}, 40487, "/primitives/cobj_cyl"};
constexpr PrimitiveKind kCone{"Cone", 67, {0, 16}, {0, 2}, 40488, "/primitives/cobj_cone"};

// The first surface-like record of the tree, depth first.
int32_t* first_surface(int32_t* tree) {
  if (is_surface_like_record(tree)) return tree;
  if (rec_listtype(tree) != NODE) return nullptr;
  int32_t* found = nullptr;
  rec_for_each_child(tree, [&](int32_t* c) {
    found = first_surface(c);
    return found == nullptr;
  });
  return found;
}

void starts_object(const PrimitiveKind& k) {
  if (!get_vrml_new_object()) return;
  VrmlContext& c = vrml_context();
  vrml_finish_mesh_object();
  std::vector<int32_t> group(static_cast<size_t>(get_header_length_for_subtype(GROUP)), 0);
  init_record(group.data(), NODE, GROUP);
  set_record_name(group.data(), k.object_name);
  c.make_room(group.size(), false);
  c.append_object(group.data());
  set_vrml_new_object(0);
}

// Reads one part file, sizes and places it and appends it to the current
// object. False when the file cannot be read (after the message).
bool add_part(const PrimitiveKind& k, const char* file, const float size_matrix[12],
              const std::string& texture, const std::string& material, bool starts_here) {
  const auto read = vrml_import_hooks().read_model_file_aux;
  const std::filesystem::path path = get_primitives_dir() / file;
  int32_t* tree = read ? read(path) : nullptr;
  int32_t* part = tree ? first_surface(tree) : nullptr;
  if (!part) {
    const std::string text = GetLangTextOr(40241, "Couldn't open primitive file") + ": " +
                             GetLangTextOr(k.message_id, k.message);
    MsgBoxWarn(text.c_str());
    return false;
  }
  transform_record_3d(part, size_matrix);
  set_record_subtype(part, PRIMIT);
  transform_record_3d(part, vrml_import_transform());

  VrmlContext& c = vrml_context();
  // Room for the part and its texture space.
  c.make_room(static_cast<size_t>(rec_totlen(part)) + 1000, false);
  if (starts_here) starts_object(k);
  int32_t* rec = c.append_to_current(part);
  if (!material.empty()) set_record_material_name(rec, material.c_str());
  set_record_word20(rec, k.kind);
  if (!material.empty()) {
    if (const int32_t* m = find_material_by_name(model_buffer, material.c_str())) {
      float rgb[3];
      vrml_material_colour(m, &rgb[0], &rgb[1], &rgb[2]);
      entity_set_color(rec, rgb);
    }
  } else {
    float rgb[3] = {1.0f, 0.5f, 1.0f};
    if (const auto front = vrml_import_hooks().front_colour) front(rgb);
    entity_set_color(rec, rgb);
  }
  entity_set_draw_flags(rec, 0, entity_get_draw_flags(nullptr, DRAW_MASK_DEFAULTS));
  const int was_forced = bbox_force_recompute() ? 1 : 0;
  set_bbox_force_recompute(1);
  float box[6];
  get_record_bbox3d(rec, box, 0);
  set_bbox_force_recompute(was_forced);
  if (!texture.empty()) {
    const std::filesystem::path image = vrml_find_texture_file(texture);
    const auto attach = vrml_import_hooks().attach_texture_space;
    if (image.empty())
      c.missing_textures.push_back(texture);
    else if (attach)
      attach(rec, c.root(), image, k.range_a[0], k.range_a[1], k.range_b[0], k.range_b[1]);
  }
  return true;
}

void identity(float m[12]) { set_identity_3x4(m); }

// The gatherers a primitive shape runs before it converts.
void gather(QvTraversalState& state, std::string& texture, std::string& material) {
  gatherTextureTransform(state);
  gatherTransform(state);
  int repeat_s = 0, repeat_t = 0;
  gatherTexture(state, texture, repeat_s, repeat_t);
  gatherMaterial(state, material);
}

}  // namespace

void vrml_box_to_model(const float size[3], const std::string& texture, const std::string& material) {
  float m[12];
  identity(m);
  scale_matrix_3x4(m, size[0] / 2, size[1] / 2, size[2] / 2);
  add_part(kBox, "cobj_box", m, texture, material, true);
}

void vrml_sphere_to_model(float radius, const std::string& texture, const std::string& material) {
  float m[12];
  identity(m);
  scale_matrix_3x4(m, radius, radius, radius);
  add_part(kSphere, "cobj_ball", m, texture, material, true);
}

void vrml_cylinder_to_model(bool bottom, float height, float radius, bool side, bool top,
                            const std::string& texture, const std::string& material) {
  float m[12];
  identity(m);
  scale_matrix_3x4(m, radius, radius, height / 2);
  rotate_matrix_3x4(m, static_cast<float>(-90.0 * 3.141592654 / 180.0), 1);
  translate_matrix_3x4(m, 0, 0, 0);
  // The object starts before the parts, so that it stands even when they
  // cannot be read.
  starts_object(kCylinder);
  const std::pair<bool, const char*> parts[] = {
      {side, "cobj_cylside"}, {bottom, "cobj_cylbottom"}, {top, "cobj_cyltop"}};
  for (const auto& [wanted, file] : parts)
    if (wanted && !add_part(kCylinder, file, m, texture, material, false)) return;
}

void vrml_cone_to_model(float bottom_radius, float height, bool side, bool bottom,
                        const std::string& texture, const std::string& material) {
  float m[12];
  identity(m);
  scale_matrix_3x4(m, bottom_radius, bottom_radius, height);
  rotate_matrix_3x4(m, static_cast<float>(90.0 * 3.141592654 / 180.0), 1);
  translate_matrix_3x4(m, 0, height / 2, 0);
  translate_matrix_3x4(m, 0, 0, 0);
  const std::pair<bool, const char*> parts[] = {{side, "cobj_coneside"}, {bottom, "cobj_conebottom"}};
  for (const auto& [wanted, file] : parts)
    if (wanted && !add_part(kCone, file, m, texture, material, true)) return;
}

void vrml_primitive_node_to_model(QvBox& node, QvTraversalState& state) {
  std::string texture, material;
  gather(state, texture, material);
  vrml_box_to_model(node.size.value, texture, material);
}

void vrml_primitive_node_to_model(QvSphere& node, QvTraversalState& state) {
  std::string texture, material;
  gather(state, texture, material);
  vrml_sphere_to_model(node.radius.value, texture, material);
}

void vrml_primitive_node_to_model(QvCylinder& node, QvTraversalState& state) {
  std::string texture, material;
  gather(state, texture, material);
  vrml_cylinder_to_model(node.bottom.value != 0, node.height.value, node.radius.value,
                         node.side.value != 0, node.top.value != 0, texture, material);
}

void vrml_primitive_node_to_model(QvCone& node, QvTraversalState& state) {
  std::string texture, material;
  gather(state, texture, material);
  vrml_cone_to_model(node.bottomRadius.value, node.height.value, node.side.value != 0,
                     node.bottom.value != 0, texture, material);
}
