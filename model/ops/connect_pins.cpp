#include "model/ops/connect_pins.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/finders.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "curves/vector_angles.h"
#include "mesh/mesh_results.h"
#include "model/entity_kinds.h"
#include "model/io/entity_names.h"
#include "model/model_list.h"
#include "model/op_history.h"
#include "model/ops/boolean_ops.h"
#include "model/ops/tool_op_helpers.h"
#include "model/ops/transform_hooks.h"
#include "model/triangle_topology.h"

namespace {

constexpr int kNameWidth = 32;
constexpr int kDefaultDrawMask = 256;

float g_hole_scale = 1.0f;
std::ptrdiff_t g_owner_at = -1;

bool in_model(const int32_t* rec) {
  return model_buffer && rec && rec > model_buffer && rec < rec_end(model_buffer);
}

bool is_pin_kind(int32_t kind) {
  return kind == kKindPinSphere || kind == kKindPinCylinder || kind == kKindPinCone;
}

// A topological copy of rec when it is not one; empty when rec is one.
// Releases its context when it goes.
struct TopoCopy {
  std::vector<int32_t> words;
  ~TopoCopy() {
    if (!words.empty()) release_group_mesh_topology(words.data());
  }
  // rec itself, or its copy; null when the conversion failed.
  int32_t* of(int32_t* rec) {
    if (rec_subtype(rec) == ICKTXT) return rec;
    if (!convert_to_icktxt(rec, &words, ICKTXT_OBJECT_COLOUR) || words.empty()) return nullptr;
    return words.data();
  }
};

// A detached result taken over from the boolean run (whose own copy the next
// run replaces); its context goes with it unless it was placed.
struct Result {
  std::vector<int32_t> words;
  ~Result() {
    if (!words.empty()) release_group_mesh_topology(words.data());
  }
};

}  // namespace

float& connect_hole_scale() { return g_hole_scale; }

int is_connectors_group(const int32_t* rec) {
  if (!rec || get_record_listdepth(rec) == LEVEL_ROOT) return 0;
  int found = 0;
  rec_for_each_child(rec, [&](const int32_t* c) {
    found = is_pin_kind(get_record_word20(c));
    return !found;
  });
  return found;
}

int32_t* find_connectors_group(int32_t* model) {
  if (!in_model(model)) return nullptr;
  g_owner_at = model - model_buffer;
  int32_t* next = rec_end(model);
  if (next >= rec_end(model_buffer) || !is_connectors_group(next)) return nullptr;
  return next;
}

int32_t* connectors_group_create(int32_t* model, const std::string& text) {
  if (!in_model(model)) return nullptr;
  g_owner_at = model - model_buffer;
  std::vector<int32_t> g(static_cast<std::size_t>(get_header_length_for_subtype(GROUP)), 0);
  init_record(g.data(), NODE, GROUP);
  std::string name = entity_display_name(model);
  strip_paren_suffix(name);
  set_name_suffix(name, text, kNameWidth);
  set_record_name(g.data(), name.c_str());
  entity_set_color(g.data(), mesh_op_colours().connector);
  entity_set_draw_flags(g.data(), 0, entity_get_draw_flags(nullptr, kDefaultDrawMask));
  set_group_word20(g.data(), 1);
  model_buffer_make_room(g.size(), nullptr);
  int32_t* m = model_buffer + g_owner_at;
  const std::ptrdiff_t end = g_owner_at + rec_totlen(m);
  int32_t* at = nextinsert(m, model_buffer, g.data());
  if (at)
    model_nodes_shift_pointers(model_list_head, model_buffer + end,
                               static_cast<std::ptrdiff_t>(g.size()));
  return at;
}

int connectors_owner_record(int32_t** out) {
  *out = model_buffer && g_owner_at > 0 && g_owner_at < rec_totlen(model_buffer)
             ? model_buffer + g_owner_at
             : nullptr;
  return 0;
}

int pin_create(int type, float diameter, float length, const float point[3],
               const float direction[3], int /*flag1*/, int /*flag2*/) {
  TransformHooks& h = transform_hooks();
  if (!h.create_pin_primitive) return 0;
  float axis_dir[3] = {-direction[0], -direction[1], -direction[2]};
  PinPrimitive p;
  p.type = type;
  p.radius = diameter / 2.0;
  p.length = length;
  for (int k = 0; k < 3; ++k) p.position[k] = point[k];
  if (type == 2) p.position[2] += 0.001;
  int32_t* pin = h.create_pin_primitive(p);
  if (!pin) return 0;
  const double fix[3] = {point[0], point[1], point[2]};
  if (h.set_object_fixpoint) h.set_object_fixpoint(fix);
  // Made along +Z; turned onto the negated pick direction.
  const float axis[3] = {axis_dir[1], -axis_dir[0], 0.0f};  // -d x (0, 0, 1)
  float up[3] = {0, 0, 1};
  const double angle = vec_angle(axis_dir, up) * 180.0 / M_PI;
  if (angle != 0.0 && h.rotate_selection) {
    if (axis[0] == 0.0f && axis[1] == 0.0f) {
      const float x_axis[3] = {1, 0, 0};  // straight down: half a turn about X
      h.rotate_selection(static_cast<float>(-angle), x_axis);
    } else {
      h.rotate_selection(static_cast<float>(-angle), axis);
    }
  }
  if (ModelNode* cur = current_node)
    if (int32_t* rec = model_node_entity(cur)) entity_set_color(rec, mesh_op_colours().connector);
  return 1;
}

void scale_children_about_centres(int32_t* rec, float factor) {
  if (!rec) return;
  rec_for_each_child(rec, [&](int32_t* c) {
    float box[6];
    if (!record_box(c, box)) return true;
    const float centre[3] = {(box[0] + box[3]) / 2, (box[1] + box[4]) / 2, (box[2] + box[5]) / 2};
    float m[12];
    set_identity_3x4(m);
    translate_matrix_3x4(m, -centre[0], -centre[1], -centre[2]);
    scale_matrix_3x4(m, factor, factor, factor);
    translate_matrix_3x4(m, centre[0], centre[1], centre[2]);
    transform_record_3d(c, m);
    return true;
  });
}

int32_t* connect_models_with_pins(int remove, int32_t* connector, int32_t* hole,
                                  int32_t* connectors, const char* suffix,
                                  std::vector<int32_t*>* out) {
  if (out) out->clear();
  if (!in_model(connector) || !in_model(hole) || !in_model(connectors) || connector == hole)
    return nullptr;
  const std::ptrdiff_t connector_at = connector - model_buffer;
  const std::ptrdiff_t hole_at = hole - model_buffer;

  // The pins as a topological model, and the pins scaled for the holes.
  TopoCopy pins_topo;
  int32_t* pins = pins_topo.of(connectors);
  if (!pins) return nullptr;
  // A copy of plain records scales on its own; a topological group would
  // share its context.
  if (rec_subtype(connectors) == ICKTXT && g_hole_scale != 1.0f) return nullptr;
  std::vector<int32_t> scaled_words(connectors, rec_end(connectors));
  scale_children_about_centres(scaled_words.data(), g_hole_scale);
  TopoCopy scaled_topo;
  int32_t* scaled = rec_subtype(connectors) == ICKTXT ? connectors
                                                       : scaled_topo.of(scaled_words.data());
  if (!scaled) return nullptr;

  op_history_begin(connector, hole, op_cmd::ID_CONNECT_MODELS);

  // Both results read and kept before the model changes.
  Result united, cut;
  BooleanOperands ops;
  ops.a = model_buffer + connector_at;
  ops.b = pins;
  int32_t* r = boolean_run(BOOLEAN_UNION, 0, 0, ops, suffix, nullptr);
  if (!r) return nullptr;
  united.words.assign(r, rec_end(r));
  ops.a = model_buffer + hole_at;
  ops.b = scaled;
  r = boolean_run(BOOLEAN_DIFFERENCE, 0, 0, ops, suffix, nullptr);
  if (!r) return nullptr;
  cut.words.assign(r, rec_end(r));
  op_history_mark(united.words.data(), cut.words.data());

  // Appearance and display state from the operands.
  connector = model_buffer + connector_at;
  hole = model_buffer + hole_at;
  Appearance look[2];
  entity_get_appearance(connector, look[0].rgb, &look[0].flags);
  entity_get_appearance(hole, look[1].rgb, &look[1].flags);
  const int32_t sa = get_group_word20(connector), sb = get_group_word20(hole);
  const int32_t state = sa == 2 || sb == 2 ? 2 : (sa && sb) ? 1 : 0;
  Result* results[2] = {&united, &cut};
  for (int i = 0; i < 2; ++i) {
    int32_t* w = results[i]->words.data();
    set_group_word20(w, state);
    entity_set_appearance(w, look[i].rgb, look[i].flags);
  }
  const int k = connector_at < hole_at ? 0 : 1;

  // Where the connector model stands among its parent's children once both
  // operands are gone.
  int32_t* parent = find_parent_record(connector, model_buffer);
  if (!parent) return nullptr;
  std::ptrdiff_t parent_at = parent - model_buffer;
  // Without removal the results follow the connector model.
  int before = get_child_ordinal(connector, parent, 0) - (remove ? 1 : 0);
  if (remove && find_parent_record(hole, model_buffer) == parent && hole_at < connector_at)
    --before;

  // Room for both first, so that the swap cannot stop halfway.
  model_buffer_make_room(united.words.size() + cut.words.size(), nullptr);
  const std::ptrdiff_t first_del = std::max(connector_at, hole_at);
  const std::ptrdiff_t second_del = std::min(connector_at, hole_at);
  // A hole model in another group before the parent moves the parent.
  if (remove && hole_at < parent_at) parent_at -= rec_totlen(model_buffer + hole_at);
  if (remove && (!delete_model_record(model_buffer + first_del) ||
                 !delete_model_record(model_buffer + second_del)))
    return nullptr;

  std::vector<int32_t*> made;
  int32_t* point = nullptr;
  parent = model_buffer + parent_at;  // the parent lies before its children
  if (before > 0) {
    int n = 0;
    rec_for_each_child(parent, [&](int32_t* c) {
      if (++n == before) point = c;
      return !point;
    });
  }
  std::ptrdiff_t point_at = point ? point - model_buffer : -1;
  for (int i : {k, 1 - k}) {
    std::vector<int32_t>& w = results[i]->words;
    int32_t* p = model_buffer + parent_at;
    const std::ptrdiff_t end = point_at >= 0 ? point_at + rec_totlen(model_buffer + point_at)
                                             : parent_at + rec_headlen(p);
    int32_t* at = point_at >= 0 ? nextinsert(model_buffer + point_at, model_buffer, w.data())
                                : firstinsert(p, model_buffer, w.data());
    if (!at) break;
    model_nodes_shift_pointers(model_list_head, model_buffer + end,
                               static_cast<std::ptrdiff_t>(w.size()));
    w.clear();  // the context now belongs to the placed record
    point_at = at - model_buffer;
    made.push_back(at);
  }
  if (made.empty()) return nullptr;
  if (out) *out = made;
  return made.back();
}
