#include "model/model_list.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/alloc.h"
#include "core/finders.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "model/entity_kinds.h"
#include "core/header_fields.h"
#include "model/model_buffer.h"

// Program-wide state of the model list.
ModelNode* model_list_head = nullptr;
ModelNode* current_node = nullptr;
int32_t* selection_model_base = nullptr;
MeshGroupTopologyUpdate icktxt_update_topology = icktxt_update_topology_default;

namespace {

std::uint64_t g_list_generation = 0;

// A node whose name block of at least `size` bytes holds a copy of name.
ModelNode* make_node(const char* name, std::size_t size) {
  const std::size_t len = std::strlen(name);
  char* copy = static_cast<char*>(std::calloc(len + 1 > size ? len + 1 : size, 1));
  if (!copy) return nullptr;
  std::memcpy(copy, name, len);
  ModelNode* node = new (std::nothrow) ModelNode;
  if (!node) {
    std::free(copy);
    return nullptr;
  }
  node->name = copy;
  return node;
}

void release_node(ModelNode* node, bool with_aux) {
  ++g_list_generation;
  std::free(node->name);
  std::free(node->extra);
  if (with_aux) std::free(node->aux_block);
  delete node;
}

void node_box_reset(ModelNode* node) {
  for (int i = 0; i < 3; ++i) {
    node->box_min[i] = FLT_MAX;
    node->box_max[i] = -FLT_MAX;
  }
}

// Empties the boxes of the nodes of the records enclosing rec, up to (not
// including) the ROOT.
void empty_enclosing_boxes(int32_t* rec) {
  for (int32_t* p = find_parent_record(rec, model_buffer); p && p != model_buffer;
       p = find_parent_record(p, model_buffer))
    if (ModelNode* n = model_node_find(p)) node_box_reset(n);
}

bool is_attached_set(const int32_t* rec) {
  const int32_t s = rec_subtype(rec);
  return rec_listtype(rec) == NODE && (s == INTERSET2 || s == INTERTMP || s == TEXTURE_SPACE);
}

// The enclosing mesh group (ICKTXT) of a record, or null.
int32_t* enclosing_mesh_group(int32_t* rec) {
  for (int32_t* p = find_parent_record(rec, model_buffer); p && p != model_buffer;
       p = find_parent_record(p, model_buffer))
    if (rec_subtype(p) == ICKTXT) return p;
  return nullptr;
}

}  // namespace

std::uint64_t model_list_generation() { return g_list_generation; }

std::ptrdiff_t model_offset_of(const int32_t* p) {
  if (!p || !model_buffer || p < model_buffer || p >= model_buffer + model_buffer_capacity)
    return kNoEntity;
  return p - model_buffer;
}

int32_t* model_record_at(std::ptrdiff_t offset) {
  if (!model_buffer || offset < 0 || static_cast<std::size_t>(offset) >= model_buffer_capacity)
    return nullptr;
  return model_buffer + offset;
}

ModelNode* model_node_new() { return make_node("newitem", 10); }

ModelNode* model_node_create(int32_t* entity, const char* name) {
  ModelNode* node = make_node(name ? name : "", 2);
  if (node) node->entity = model_offset_of(entity);
  return node;
}

ModelNode* model_node_for_entity(int32_t* entity) {
  ModelNode* node = model_node_create(nullptr, nullptr);
  if (node) model_node_set_entity(node, entity);
  return node;
}

int32_t* model_node_entity(const ModelNode* node) {
  return node ? model_record_at(node->entity) : nullptr;
}

void model_node_set_entity(ModelNode* node, const int32_t* entity) {
  if (node) node->entity = model_offset_of(entity);
}

int model_node_free(ModelNode* node) {
  if (!node) return 0;
  release_node(node, false);
  return 1;
}

void model_node_release(ModelNode* node) {
  if (!node) return;
  ++g_list_generation;
  node->entity = kNoEntity;
  delete node;
}

int model_node_link(ModelNode* node, ModelNode* after) {
  if (!node) return 0;
  ++g_list_generation;
  if (after) {
    node->next = after->next;
    if (after->next) after->next->prev = node;
    after->next = node;
    node->prev = after;
  } else {
    node->next = model_list_head;
    node->prev = nullptr;
    if (model_list_head) model_list_head->prev = node;
    model_list_head = node;
  }
  return 1;
}

int model_node_unlink(ModelNode* node) {
  if (!node) return 0;
  ++g_list_generation;
  if (node->prev) node->prev->next = node->next;
  if (node->next) node->next->prev = node->prev;
  return 1;
}

int model_list_free() {
  ++g_list_generation;
  ModelNode* node = model_list_head;
  while (node) {
    ModelNode* next = node->next;
    release_node(node, true);
    node = next;
  }
  model_list_head = nullptr;
  current_node = nullptr;
  return 1;
}

std::size_t model_list_count() {
  std::size_t n = 0;
  for (const ModelNode* node = model_list_head; node; node = node->next) ++n;
  return n;
}

ModelNode* model_list_tail() {
  ModelNode* node = model_list_head;
  while (node && node->next) node = node->next;
  return node;
}

ModelNode* model_node_find_from(ModelNode* from, const int32_t* entity) {
  const std::ptrdiff_t off = model_offset_of(entity);
  if (off == kNoEntity) return nullptr;
  for (ModelNode* node = from; node; node = node->next)
    if (node->entity == off) return node;
  return nullptr;
}

ModelNode* model_node_find(const int32_t* entity) {
  return model_node_find_from(model_list_head, entity);
}

ModelNode* model_node_find_or_link(int32_t* entity) {
  if (ModelNode* n = model_node_find(entity)) return n;
  if (!model_list_head) return nullptr;
  ModelNode* n = model_node_for_entity(entity);
  if (n) model_node_link(n, model_list_tail());
  return n;
}

ModelNode* model_node_find_by_name(const char* text) {
  if (!text) return nullptr;
  for (ModelNode* node = model_list_head; node; node = node->next)
    if (node->name && std::strcmp(node->name, text) == 0) return node;
  return nullptr;
}

bool model_is_empty() { return !model_buffer || rec_datalen(model_buffer) == 0; }

int entity_contains(const int32_t* p, const int32_t* record) {
  if (p == record) return -1;
  if (!p || !record) return 0;
  return p > record && p < rec_end(record) ? 1 : 0;
}

int model_node_within(const ModelNode* a, const ModelNode* b) {
  const int32_t* ea = model_node_entity(a);
  const int32_t* eb = model_node_entity(b);
  if (!ea || !eb) return -1;
  return entity_contains(ea, eb) != 0 ? 1 : 0;
}

int32_t* entity_next(int32_t* record) { return record ? rec_end(record) : nullptr; }
int32_t* entity_data(int32_t* record) { return record ? rec_data(record) : nullptr; }

void model_list_shift_all(std::ptrdiff_t words) { model_nodes_shift(model_list_head, words); }

void model_nodes_shift_pointers(ModelNode* first, const int32_t* a, std::ptrdiff_t n) {
  const std::ptrdiff_t at = a && model_buffer ? a - model_buffer : 0;
  for (ModelNode* node = first; node; node = node->next)
    if (node->entity != kNoEntity && node->entity >= at) node->entity += n;
}

ModelNode* model_nodes_shift(ModelNode* first, std::ptrdiff_t n) {
  ModelNode* last = nullptr;
  for (ModelNode* node = first; node; node = node->next) {
    if (node->entity != kNoEntity) node->entity += n;
    last = node;
  }
  return last;
}

void model_list_relocate(const int32_t* /*old_base*/, int32_t* new_base) {
  selection_model_base = new_base;
}

int32_t* translate_model_pointer(int32_t* p, const int32_t* old_base) {
  const auto addr = [](const void* q) { return reinterpret_cast<std::uintptr_t>(q); };
  if (!p || !old_base || addr(p) < addr(old_base) || old_base == model_buffer) return p;
  const std::uintptr_t words = (addr(p) - addr(old_base)) / 4;
  return reinterpret_cast<int32_t*>(addr(model_buffer) + words * 4);
}

ModelNode* ModelListAdd(ModelNode* after, int32_t* entity, const char* name) {
  ModelNode* node = model_node_create(nullptr, name);
  if (!node) return nullptr;
  if (!model_list_head) {
    ++g_list_generation;
    model_list_head = node;
    model_node_set_entity(node, entity);
    return node;
  }
  if (!after) after = model_list_tail();
  model_node_link(node, after);
  if (!entity) return node;
  if (after->entity == kNoEntity || !model_node_entity(after)) {
    MsgBoxWarn("Internal error, problem appending tsr data.");
    return node;
  }
  // A copy, since the source may lie in the model buffer itself.
  const auto len = static_cast<std::size_t>(rec_totlen(entity));
  std::vector<int32_t> copy(entity, entity + len);
  model_buffer_reserve(nullptr, nullptr);
  const std::size_t need = static_cast<std::size_t>(rec_totlen(model_buffer)) + len;
  if (need > model_buffer_capacity) model_buffer_resize(nullptr, need + need / 2);
  int32_t* after_rec = model_node_entity(after);
  int32_t* at = nextinsert(after_rec, model_buffer, copy.data());
  if (!at) return node;
  const std::ptrdiff_t at_off = at - model_buffer;
  const auto size = static_cast<std::ptrdiff_t>(len);
  for (ModelNode* n = node->next; n; n = n->next)
    if (n->entity != kNoEntity && n->entity >= at_off) n->entity += size;
  taglist_shift_from(at_off, size);
  node->entity = at_off;
  return node;
}

int icktxt_update_topology_default(int32_t* /*group*/, const float* /*box*/) { return 1; }

void model_release_meshes() {
  if (!model_buffer) return;
  std::vector<MeshContext*> contexts;
  rec_for_each_child(model_buffer, [&](int32_t* group) {
    if (rec_subtype(group) != ICKTXT) return true;
    if (MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(group))) {
      try {
        contexts.push_back(ctx);
      } catch (const std::bad_alloc&) {
        mesh_context_free(ctx);
      }
      set_record_word26_ptr(group, 0);
    }
    return true;
  });
  mesh_contexts_drop(contexts.data(), contexts.size());
}

int model_list_delete(ModelNode* node) {
  if (!node) return 0;
  if (node == model_list_head) {
    model_release_meshes();
    if (model_buffer) delete_record(model_buffer, model_buffer);
    model_list_free();
    taglist_clear();
    free_model_arenas();
    selection_model_base = nullptr;
    return 1;
  }
  int32_t* rec = model_node_entity(node);
  if (!rec || !in_model_tree(rec) || rec == model_buffer) return 0;

  const std::ptrdiff_t current_off = current_node ? current_node->entity : kNoEntity;
  empty_enclosing_boxes(rec);

  // What goes: the record, a surface's attached sets, or an INTERSET2 /
  // TEXTURE_SPACE list whose only member the record is.
  int32_t* del = rec;
  int32_t* parent = find_parent_record(rec, model_buffer);
  const bool surface = is_surface_like_record(rec);
  if (parent && rec_subtype(rec) == INTER && rec_subtype(parent) == INTERSET2 &&
      count_children_of_subtype(parent, INTER) == 1)
    del = parent;
  else if (parent && rec_subtype(rec) == TEXTURE_BOX && rec_subtype(parent) == TEXTURE_SPACE &&
           count_children_of_subtype(parent, TEXTURE_BOX) == 1)
    del = parent;
  if (del != rec) empty_enclosing_boxes(del);
  if (int32_t* texture = entity_texture_record(rec)) {
    invalidate_record_bbox(texture);
    if (ModelNode* n = model_node_find(texture)) node_box_reset(n);
    empty_enclosing_boxes(texture);
  }

  const std::ptrdiff_t del_off = del - model_buffer;
  const std::ptrdiff_t words_before = rec_totlen(model_buffer);
  float box[6] = {};
  const bool has_box = surface && record_box(rec, box);
  const std::ptrdiff_t group_off =
      surface ? model_offset_of(enclosing_mesh_group(rec)) : kNoEntity;

  std::ptrdiff_t deleted = 0;
  if (surface) {
    const std::ptrdiff_t len = rec_totlen(rec);
    taglist_span_deleted(rec, len);
    if (delete_record(rec, model_buffer)) deleted += len;
    int32_t* at = model_buffer + del_off;
    while (at < rec_end(model_buffer) && is_attached_set(at) &&
           find_parent_record(at, model_buffer) == parent) {
      const std::ptrdiff_t l = rec_totlen(at);
      taglist_span_deleted(at, l);
      if (!delete_record(at, model_buffer)) break;
      deleted += l;
      at = model_buffer + del_off;
    }
  } else {
    const std::ptrdiff_t len = rec_totlen(del);
    taglist_span_deleted(del, len);
    if (delete_record(del, model_buffer)) deleted = len;
  }
  deleted = words_before - rec_totlen(model_buffer);
  const std::ptrdiff_t del_end = del_off + deleted;

  // Unlink the node and the nodes that stood for records inside the deleted
  // span; the nodes behind it move back by what went.
  ModelNode* before = node->prev;
  bool current_gone = current_off != kNoEntity && current_off >= del_off && current_off < del_end;
  ModelNode* kept = nullptr;
  for (ModelNode* n = model_list_head; n;) {
    ModelNode* next = n->next;
    const bool inside = n->entity != kNoEntity && n->entity >= del_off && n->entity < del_end;
    if (n == node || inside) {
      if (n == current_node) current_gone = true;
      if (n == model_list_head) model_list_head = next;
      model_node_unlink(n);
      if (before == n) before = n->prev;
      release_node(n, true);
    } else if (n->entity != kNoEntity && n->entity >= del_end) {
      n->entity -= deleted;
      if (!kept) kept = n;
    }
    n = next;
  }
  if (current_gone) current_node = before ? before : kept;

  if (surface && group_off != kNoEntity && group_off < del_off) {
    int32_t* group = model_record_at(group_off);
    if (group && !icktxt_update_topology(group, has_box ? box : nullptr)) return 0;
  }
  return 1;
}

void model_list_reset() {
  model_list_free();
  selection_model_base = nullptr;
  icktxt_update_topology = icktxt_update_topology_default;
  taglist_clear();
}
