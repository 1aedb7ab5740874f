#include "model/selection.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <new>

#include "core/alloc.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/operation_status.h"
#include "core/record_types.h"
#include "core/records.h"
#include "mesh/mesh_context.h"
#include "model/entity_kinds.h"
#include "model/model_list.h"

namespace {

// Selection marks count up from 1 in the order items were selected.
int32_t g_selection_counter = 0;

int32_t level_of(const int32_t* rec) { return listdepth_of_subtype(rec_subtype(rec)); }

// Whether the entity has nothing that could be drawn.
bool nothing_to_draw(const int32_t* e) {
  if (!e) return true;
  if (level_of(e) == LEVEL_ROOT) return rec_datalen(e) == 0;
  return entity_is_empty(e);
}

// The entities of the walk: the selected nodes' (several selected) or the
// current node's.
template <class Fn>
void each_selected_entity(Fn&& fn) {
  int32_t* current = model_node_entity(current_node);
  if (!current_node || nothing_to_draw(current)) return;
  if (!selection_is_multiple()) {
    fn(current);
    return;
  }
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n)) {
    int32_t* e = model_node_entity(n);
    if (!nothing_to_draw(e)) fn(e);
  }
}

// The triangle models the walk takes from one entity, in order; fn answers
// false to stop.
template <class Fn>
bool each_triangle_model(int32_t* e, Fn&& fn) {
  if (entity_is_triangle_model(e) && !fn(e)) return false;
  if (!entity_has_model_object(e, 2)) return true;
  bool go = true;
  const auto children = [&](int32_t* group) {
    rec_for_each_child(group, [&](int32_t* c) {
      if (entity_is_triangle_model(c)) go = fn(c);
      return go;
    });
  };
  if (level_of(e) == LEVEL_ROOT) {
    rec_for_each_child(e, [&](int32_t* g) {
      if (level_of(g) == LEVEL_GROUP) children(g);
      return go;
    });
  } else if (level_of(e) == LEVEL_GROUP) {
    children(e);
  }
  return go;
}

}  // namespace

namespace {

// The selected nodes of the list in selection order (ties in list order),
// made anew after the list or the marks changed, so that a walk over a
// selection of many nodes does not scan the list at every step.
struct SelectionOrder {
  std::uint64_t list_generation = 0;
  std::uint64_t marks_generation = 0;
  bool valid = false;
  std::vector<ModelNode*> nodes;
};
SelectionOrder g_order;
std::uint64_t g_marks_generation = 0;

// The order, or null when it could not be made (the callers then scan).
const std::vector<ModelNode*>* selection_order() {
  if (g_order.valid && g_order.list_generation == model_list_generation() &&
      g_order.marks_generation == g_marks_generation)
    return &g_order.nodes;
  g_order.valid = false;
  try {
    g_order.nodes.clear();
    for (ModelNode* n = model_list_head; n; n = n->next)
      if (n->selected > 0) g_order.nodes.push_back(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  std::stable_sort(g_order.nodes.begin(), g_order.nodes.end(),
                   [](const ModelNode* a, const ModelNode* b) { return a->selected < b->selected; });
  g_order.list_generation = model_list_generation();
  g_order.marks_generation = g_marks_generation;
  g_order.valid = true;
  return &g_order.nodes;
}

}  // namespace

ModelNode* selection_first_node() {
  if (const auto* order = selection_order()) return order->empty() ? nullptr : order->front();
  ModelNode* best = nullptr;
  for (ModelNode* n = model_list_head; n; n = n->next)
    if (n->selected > 0 && (!best || n->selected < best->selected)) best = n;
  return best;
}

ModelNode* selection_next_node(const ModelNode* node) {
  if (!node || node->selected <= 0) return nullptr;
  if (const auto* order = selection_order()) {
    const auto after = std::upper_bound(
        order->begin(), order->end(), node->selected,
        [](int32_t mark, const ModelNode* n) { return mark < n->selected; });
    return after == order->end() ? nullptr : *after;
  }
  ModelNode* best = nullptr;
  for (ModelNode* n = model_list_head; n; n = n->next)
    if (n->selected > node->selected && (!best || n->selected < best->selected)) best = n;
  return best;
}

int selection_count() {
  if (const auto* order = selection_order()) return static_cast<int>(order->size());
  int count = 0;
  for (const ModelNode* n = model_list_head; n; n = n->next) count += n->selected > 0 ? 1 : 0;
  return count;
}

bool selection_is_multiple() { return selection_count() > 1; }

void selection_clear() {
  ++g_marks_generation;
  for (ModelNode* n = model_list_head; n; n = n->next) n->selected = 0;
  g_selection_counter = 0;
}

void selection_add(ModelNode* node) {
  if (node && node->selected <= 0) {
    ++g_marks_generation;
    node->selected = ++g_selection_counter;
  }
}

void selection_set(ModelNode* node) {
  selection_clear();
  selection_add(node);
}

void selection_add_items(ModelNode* const* nodes, std::size_t count) {
  for (std::size_t i = 0; nodes && i < count; ++i) selection_add(nodes[i]);
}

void selection_remove(ModelNode* node) {
  if (!node || node->selected <= 0) return;
  ++g_marks_generation;
  node->selected = 0;
  if (selection_count() == 0) g_selection_counter = 0;
}

int selection_contains(const ModelNode* node) {
  if (!node) return 0;
  if (node->selected > 0) return 1;
  for (const ModelNode* n = model_list_head; n; n = n->next)
    if (n != node && n->selected > 0 && model_node_within(node, n) == 1) return 2;
  return 0;
}

void selection_rebuild_top_level(int32_t* result) {
  selection_clear();
  model_list_free();
  if (!model_buffer) return;
  ModelNode* tail = model_node_create(model_buffer, "ROOT");
  model_node_link(tail, nullptr);
  ModelNode* chosen = tail;
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    ModelNode* n = model_node_create(c, get_record_name(c));
    if (!n) return false;
    model_node_link(n, tail);
    tail = n;
    if (c == result) chosen = n;
    return true;
  });
  selection_add(chosen);
  current_node = chosen;
}

int float_text_decimals = 3;

std::string format_int_text(long long value) { return std::to_string(value); }

std::string format_float_text(double value) {
  char buf[400];
  const int decimals = float_text_decimals < 0 ? 0 : float_text_decimals > 12 ? 12 : float_text_decimals;
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

bool interactive_op_active() { return GetOperationStatus() != 0; }

int icktxt_triangle_count(const int32_t* group) {
  if (!group || rec_subtype(group) != ICKTXT) return 0;
  const MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(group));
  return ctx ? static_cast<int>(ctx->tri_count) : 0;
}

bool entity_is_triangle_model(const int32_t* rec) {
  return rec && level_of(rec) == LEVEL_OBJECT && is_surface_like_record(rec);
}

int model_triangle_model_counts(int* models, int* triangles) {
  if (!models || !triangles) return 0;
  *models = 0;
  *triangles = 0;
  if (!model_buffer) return 1;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (level_of(g) != LEVEL_GROUP) return true;
    *models += count_triangle_models(g);
    *triangles += icktxt_triangle_count(g);
    return true;
  });
  return 1;
}

int count_triangle_models(const int32_t* entity) {
  if (!entity) return 0;
  int n = 0;
  const auto children = [&](const int32_t* group) {
    rec_for_each_child(group, [&](const int32_t* c) {
      n += entity_is_triangle_model(c) ? 1 : 0;
      return true;
    });
  };
  if (level_of(entity) == LEVEL_ROOT) {
    rec_for_each_child(entity, [&](const int32_t* g) {
      if (level_of(g) == LEVEL_GROUP) children(g);
      return true;
    });
  } else if (level_of(entity) == LEVEL_GROUP) {
    children(entity);
  }
  return n;
}

int selected_triangle_model_count() {
  int n = 0;
  each_selected_entity([&](int32_t* e) {
    n += entity_is_triangle_model(e) ? 1 : 0;
    if (entity_has_model_object(e, 2)) n += count_triangle_models(e);
  });
  return n;
}

int collect_selected_triangle_models(int32_t** models, int capacity) {
  if (!models || capacity <= 0) return 0;
  int n = 0;
  each_selected_entity([&](int32_t* e) {
    each_triangle_model(e, [&](int32_t* m) {
      if (n >= capacity) return false;
      models[n++] = m;
      return true;
    });
  });
  return n;
}

int collect_selected_locations(EntityLocation* locations, int capacity) {
  if (!locations || capacity <= 0) return 0;
  int n = 0;
  each_selected_entity([&](int32_t* e) {
    each_triangle_model(e, [&](int32_t* m) {
      if (n >= capacity) return false;
      if (entity_locate(m, &locations[n])) ++n;
      return true;
    });
  });
  return n;
}

int reassign_selected_entities(const EntityLocation* locations) {
  if (!locations || !selection_is_multiple()) return 0;
  int i = 0;
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n))
    model_node_set_entity(n, entity_from_location(locations[i++]));
  return 1;
}

int save_selection_locations(std::vector<EntityLocation>* out) {
  if (!out) return 0;
  out->clear();
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n)) {
    EntityLocation loc;
    entity_locate(model_node_entity(n), &loc);
    out->push_back(loc);
  }
  return out->empty() ? 0 : 1;
}

int restore_selection_locations(const std::vector<EntityLocation>& locations) {
  if (locations.empty()) return 0;
  selection_clear();
  for (const EntityLocation& loc : locations)
    selection_add(model_node_find(entity_from_location(loc)));
  return 1;
}

bool node_is_selected_alone(const ModelNode* node) {
  return node && selection_count() > 0 && node->selected > 0;
}

bool selection_has_texture_item() {
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n)) {
    const int32_t* e = model_node_entity(n);
    if (entity_is_inter_curve(e) || entity_is_texture_box(e)) return true;
  }
  return false;
}

void selection_box(float lo[3], float hi[3], int32_t** first) {
  for (int a = 0; a < 3; ++a) {
    lo[a] = FLT_MAX;
    hi[a] = -FLT_MAX;
  }
  *first = nullptr;
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n)) {
    int32_t* rec = model_record_at(n->entity);
    if (!rec) continue;
    if (!*first) *first = rec;
    if (n->box_min[0] > n->box_max[0]) {
      float b[6];
      if (get_record_bbox3d(rec, b, 1))
        for (int a = 0; a < 3; ++a) {
          n->box_min[a] = b[a];
          n->box_max[a] = b[a + 3];
        }
    }
    if (n->box_min[0] > n->box_max[0]) continue;
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], n->box_min[a]);
      hi[a] = std::max(hi[a], n->box_max[a]);
    }
  }
}
