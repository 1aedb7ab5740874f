#include "model/model_list.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/alloc.h"

ModelNode* model_list_head = nullptr;
ModelNode* current_node = nullptr;
int32_t* selection_model_base = nullptr;

namespace {

std::uintptr_t addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

int32_t* shift_words(int32_t* p, std::ptrdiff_t n) {
  return reinterpret_cast<int32_t*>(addr(p) + static_cast<std::uintptr_t>(n) * 4u);
}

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
  std::free(node->name);
  std::free(node->extra);
  if (with_aux) std::free(node->aux_block);
  delete node;
}

}  // namespace

ModelNode* model_node_new() { return make_node("newitem", 10); }

ModelNode* model_node_create(int32_t* entity, const char* name) {
  ModelNode* node = make_node(name ? name : "", 2);
  if (node) node->entity = entity;
  return node;
}

int model_node_free(ModelNode* node) {
  if (!node) return 0;
  release_node(node, false);
  return 1;
}

int model_node_link(ModelNode* node, ModelNode* after) {
  if (!node) return 0;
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
  if (node->prev) node->prev->next = node->next;
  if (node->next) node->next->prev = node->prev;
  return 1;
}

int model_list_free() {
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

ModelNode* model_node_find(const int32_t* entity) {
  if (!entity) return nullptr;
  for (ModelNode* node = model_list_head; node; node = node->next)
    if (node->entity == entity) return node;
  return nullptr;
}

void model_list_shift_all(std::ptrdiff_t words) {
  for (ModelNode* node = model_list_head; node; node = node->next)
    if (node->entity) node->entity = shift_words(node->entity, words);
}

void model_nodes_shift_pointers(ModelNode* first, const int32_t* a, std::ptrdiff_t n) {
  for (ModelNode* node = first; node; node = node->next)
    if (node->entity && addr(node->entity) >= addr(a)) node->entity = shift_words(node->entity, n);
}

ModelNode* model_nodes_shift(ModelNode* first, std::ptrdiff_t n) {
  ModelNode* last = nullptr;
  for (ModelNode* node = first; node; node = node->next) {
    if (node->entity) node->entity = shift_words(node->entity, n);
    last = node;
  }
  return last;
}

void model_list_relocate(const int32_t* old_base, int32_t* new_base) {
  if (old_base && new_base && old_base != new_base) {
    const auto bytes = static_cast<std::ptrdiff_t>(addr(new_base) - addr(old_base));
    model_list_shift_all(bytes / 4);
  }
  selection_model_base = new_base;
}

int32_t* translate_model_pointer(int32_t* p, const int32_t* old_base) {
  if (!p || !old_base || addr(p) < addr(old_base) || old_base == model_buffer) return p;
  const std::uintptr_t words = (addr(p) - addr(old_base)) / 4;
  return reinterpret_cast<int32_t*>(addr(model_buffer) + words * 4);
}

void model_list_reset() {
  model_list_free();
  selection_model_base = nullptr;
}
