#include "transform/drain_holes.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/records.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "curves/vector_angles.h"
#include "model/io/entity_names.h"
#include "model/model_list.h"
#include "model/op_history.h"
#include "model/ops/boolean_ops.h"
#include "model/ops/tool_op_helpers.h"
#include "model/triangle_topology.h"
#include "transform/fixpoint.h"
#include "transform/operations.h"
#include "transform/primitive_params.h"
#include "transform/primitive_shells.h"

namespace {

constexpr float kDefaultColour[3] = {1.0f, 0.5f, 0.0f};
constexpr int kNameWidth = 32;
constexpr double kPi = 3.141592654;

float g_colour[3] = {kDefaultColour[0], kDefaultColour[1], kDefaultColour[2]};
std::ptrdiff_t g_target_at = -1;
std::ptrdiff_t g_holes_at = -1;
float g_direction[3] = {0, 0, 1};
double g_fix[3] = {0, 0, 0};

bool in_model(const int32_t* rec) {
  return model_buffer && rec && rec > model_buffer && rec < rec_end(model_buffer);
}

int32_t* record_at(std::ptrdiff_t at) {
  return model_buffer && at > 0 && at < rec_totlen(model_buffer) ? model_buffer + at : nullptr;
}

int32_t* find_hole_group() {
  int32_t* found = nullptr;
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    if (get_record_listdepth(c) == LEVEL_GROUP &&
        std::strcmp(get_record_name(c), kDrainHoleGroupName) == 0)
      found = c;
    return !found;
  });
  return found;
}

// The node of a record of the model, linked at the list's end when it has
// none (the record is the model's last); null without a list.
// A result taken over from the boolean run; its mesh goes with it unless it
// was placed in the model.
struct Result {
  std::vector<int32_t> words;
  ~Result() {
    if (!words.empty()) release_group_mesh_topology(words.data());
  }
};

}  // namespace

float (&drain_hole_colour())[3] { return g_colour; }

void drain_hole_reset() {
  g_target_at = g_holes_at = -1;
  for (int k = 0; k < 3; ++k) g_colour[k] = kDefaultColour[k];
  g_direction[0] = g_direction[1] = 0;
  g_direction[2] = 1;
  g_fix[0] = g_fix[1] = g_fix[2] = 0;
}

int32_t* drain_hole_begin(int32_t* target) {
  if (!in_model(target)) return nullptr;
  g_target_at = target - model_buffer;
  int32_t* holes = append_shape_group(kDrainHoleGroupName, g_colour,
                                      entity_get_draw_flags(nullptr, DRAW_MASK_DEFAULTS));
  if (!holes) return nullptr;
  g_holes_at = holes - model_buffer;
  return holes;
}

int drain_hole_add(double d, double w, int shape, double px, double py, double pz, double nx,
                   double ny, double nz) {
  g_direction[0] = static_cast<float>(-nx);
  g_direction[1] = static_cast<float>(-ny);
  g_direction[2] = static_cast<float>(-nz);
  g_fix[0] = px, g_fix[1] = py, g_fix[2] = pz;
  const double length = 2.1 * w;
  // The shapes go into the hole group.
  if (int32_t* holes = record_at(g_holes_at))
    if (ModelNode* n = model_node_find_or_link(holes)) current_node = n;
  int32_t* shell = nullptr;
  if (shape == kDrainHoleRound) {
    CylinderParams p;
    get_cylinder_params(&p);
    p.height = length;
    p.radius = d / 2;
    p.x = px, p.y = py, p.z = pz;
    p.placement = 1, p.direction = 2, p.hollow = 0, p.reserved = 0, p.wall = 0;
    shell = create_cylinder_primitive(p);
  } else {
    BoxParams p;
    get_box_params(&p);
    p.x_length = p.y_length = std::fabs(d);
    p.z_length = length;
    p.x = px, p.y = py, p.z = pz;
    p.placement = 1, p.hollow = 0, p.wall = 0;
    shell = create_box_primitive(p);
  }
  if (!shell) return 0;
  // The new shape is the one turned, whatever node the document made current.
  if (ModelNode* n = model_node_find_or_link(shell)) current_node = n;
  set_object_fixpoint(px, py, pz, 0);
  if (int32_t* rec = current_node ? model_node_entity(current_node) : nullptr) {
    drain_hole_orient(rec);
    entity_set_color(rec, g_colour);
  }
  return 1;
}

int drain_hole_orient(int32_t* /*record*/) {
  float z[3] = {0, 0, 1};
  float dir[3] = {g_direction[0], g_direction[1], g_direction[2]};
  float axis[3] = {dir[1] * z[2] - dir[2] * z[1], dir[2] * z[0] - dir[0] * z[2],
                   dir[0] * z[1] - dir[1] * z[0]};
  const double angle = vec_angle(dir, z);
  if (angle == 0.0) return 1;
  if (axis[0] == 0.0f && axis[1] == 0.0f && axis[2] == 0.0f) {
    // Straight down: the shapes are symmetric about their centre, so half a
    // turn about x serves.
    axis[0] = 1;
  }
  // The current shape alone is turned (not whatever else is selected).
  ModelNode* node = current_node;
  int32_t* rec = node ? model_node_entity(node) : nullptr;
  if (!rec) return 0;
  const float degrees = static_cast<float>(angle * 180.0 / kPi);
  float m[12];
  set_identity_3x4(m);
  translate_matrix_3x4(m, static_cast<float>(-g_fix[0]), static_cast<float>(-g_fix[1]),
                       static_cast<float>(-g_fix[2]));
  rotate_matrix_about_axis(m, -degrees, axis);
  translate_matrix_3x4(m, static_cast<float>(g_fix[0]), static_cast<float>(g_fix[1]),
                       static_cast<float>(g_fix[2]));
  transform_record_points(rec, m);
  finish_node_transform(node, m);
  refresh_cached_boxes(rec);
  return 1;
}

int32_t* drain_hole_finish(int32_t** target_out, const char* suffix) {
  if (target_out) *target_out = nullptr;
  int32_t* target = record_at(g_target_at);
  if (!target) return nullptr;
  if (get_record_listdepth(target) == LEVEL_GROUP)
    op_history_begin(target, nullptr, op_cmd::ID_DRAIN_HOLE);
  int32_t* holes = find_hole_group();
  if (!holes) return nullptr;

  // The shapes as one triangle model in the hole group's place.
  if (rec_subtype(holes) != ICKTXT) {
    std::vector<int32_t> words;
    if (!convert_to_icktxt(holes, &words, ICKTXT_OBJECT_COLOUR) || words.empty()) return nullptr;
    const std::ptrdiff_t holes_at = holes - model_buffer;
    const std::ptrdiff_t old_len = rec_totlen(holes);
    const std::size_t need =
        static_cast<std::size_t>(rec_totlen(model_buffer)) + words.size() + 100;
    if (!model_buffer_room(need) ||
        !replace_record(model_buffer + holes_at, model_buffer, words.data())) {
      release_group_mesh_topology(words.data());
      return nullptr;
    }
    // The mesh now belongs to the model's record.
    set_record_word26_ptr(words.data(), 0);
    model_nodes_shift_pointers(model_list_head, model_buffer + holes_at + old_len,
                               static_cast<std::ptrdiff_t>(words.size()) - old_len);
    holes = model_buffer + holes_at;
  }

  BooleanOperands ops;
  ops.a = model_buffer + g_target_at;
  ops.b = holes;
  int32_t* r = boolean_run(BOOLEAN_DIFFERENCE, 0, 0, ops, suffix ? suffix : "", nullptr);
  if (!r) return nullptr;
  Result result;
  result.words.assign(r, rec_end(r));

  // The hole group goes; the result takes the target's place.
  holes = find_hole_group();
  if (holes) {
    const std::ptrdiff_t holes_at = holes - model_buffer;
    const std::ptrdiff_t len = rec_totlen(holes);
    if (!delete_model_record(holes)) return nullptr;
    if (holes_at < g_target_at) g_target_at -= len;
  }
  g_holes_at = -1;
  target = model_buffer + g_target_at;
  const std::ptrdiff_t old_len = rec_totlen(target);
  const std::size_t need =
      static_cast<std::size_t>(rec_totlen(model_buffer)) + result.words.size() + 100;
  if (!model_buffer_room(need)) return nullptr;
  target = model_buffer + g_target_at;
  release_group_mesh_topology(target);
  if (!replace_record(target, model_buffer, result.words.data())) return nullptr;
  result.words.clear();  // the mesh now belongs to the model's record
  model_nodes_shift_pointers(model_list_head, model_buffer + g_target_at + old_len,
                             rec_totlen(model_buffer + g_target_at) - old_len);
  target = model_buffer + g_target_at;
  op_history_mark(target, nullptr);
  std::string name = get_record_name(target);
  strip_paren_suffix(name);
  set_name_suffix(name, suffix ? suffix : "", kNameWidth);
  set_record_name(target, name.c_str());
  if (target_out) *target_out = target;
  return target;
}
