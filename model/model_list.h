// The model list: one node per record that the model tree shows, in the
// address order of their records.
//
// A node keeps its record as a word offset from the start of model_buffer,
// so a move of the whole buffer needs no update. Whoever inserts or removes
// records while nodes exist shifts the offsets behind the change point
// (model_nodes_shift_pointers, model_nodes_shift, model_list_shift_all).
//
// The list's program-wide state is the head, the current node and the
// selection's view of the buffer start, all defined in model_list.cpp.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>

// Offset of a node without a record.
constexpr std::ptrdiff_t kNoEntity = -1;

struct ModelNode {
  char* name = nullptr;     // owned, std::malloc'ed, NUL-terminated
  char label[32] = {};      // tree item label, at most 31 characters
  int32_t spare1 = 0;
  int32_t selected = 0;     // > 0 while the tree item is selected: its place in selection order
  int32_t spare2 = 0;
  void* aux_block = nullptr;  // owned (std::malloc), released by model_list_free only
  void* tree_item = nullptr;  // handle of the tree control item
  float box_min[3] = {FLT_MAX, FLT_MAX, FLT_MAX};     // empty box
  float box_max[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  int32_t tree_kind = 0;    // 4 ROOT entry, 2 group entry, 0 until set
  std::ptrdiff_t entity = kNoEntity;  // word offset of the record in model_buffer
  void* extra = nullptr;    // owned (std::malloc) drawing data, released with the node
  // The transforms composed onto a surface-like record since the node was
  // made (3 x 4, core/transform.h); the scene draws from the records.
  float display_matrix[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  int32_t has_display_matrix = 0;
  ModelNode* next = nullptr;
  ModelNode* prev = nullptr;
};

extern ModelNode* model_list_head;
// Counts the changes of the list's links and nodes (a node linked, unlinked
// or freed, the list freed): whoever keeps node pointers found by a walk
// knows them valid while the count stays.
std::uint64_t model_list_generation();
// The node of the record the user works on.
extern ModelNode* current_node;
// The model-buffer address at which the selection last saw the buffer.
extern int32_t* selection_model_base;

// Word offset of p in model_buffer, or kNoEntity when p is null or lies
// outside the buffer's capacity.
std::ptrdiff_t model_offset_of(const int32_t* p);
// The record at a word offset of model_buffer; null for kNoEntity, a negative
// offset, one beyond the capacity or without a model buffer.
int32_t* model_record_at(std::ptrdiff_t offset);

// A blank node named "newitem"; null when an allocation fails.
ModelNode* model_node_new();
// A node for entity (a record in model_buffer, or null) named by a copy of
// name (empty text for null); null when an allocation fails.
ModelNode* model_node_create(int32_t* entity, const char* name);
// model_node_create(null, null) with the entity set afterwards.
ModelNode* model_node_for_entity(int32_t* entity);
// The node's record, or null (also for a null node).
int32_t* model_node_entity(const ModelNode* node);
// Sets the node's record (null or a record outside model_buffer: none).
void model_node_set_entity(ModelNode* node, const int32_t* entity);
// Releases name, extra and the node; does not unlink. 0 for null.
int model_node_free(ModelNode* node);
// Clears the entity and releases the node block only.
void model_node_release(ModelNode* node);
// Inserts node right after `after`, or in front of the head (becoming the
// head) without it. 0 for a null node.
int model_node_link(ModelNode* node, ModelNode* after);
// Joins the node's neighbours; the head and the node's own links stay.
int model_node_unlink(ModelNode* node);
// Releases every node with its blocks; head and current node become null.
int model_list_free();
std::size_t model_list_count();
ModelNode* model_list_tail();

// First node from the head (or from `from`) whose record is entity; null for
// a null entity or when none is.
ModelNode* model_node_find(const int32_t* entity);
// The entity's node; when it has none and the list is not empty, a new node
// linked at the list's end; null otherwise.
ModelNode* model_node_find_or_link(int32_t* entity);
ModelNode* model_node_find_from(ModelNode* from, const int32_t* entity);
// First node whose name equals text exactly.
ModelNode* model_node_find_by_name(const char* text);
// True without a model buffer or when its ROOT holds no data words.
bool model_is_empty();
// -1 when either node has no record; 1 when a's record is b's or lies
// strictly inside it; else 0.
int model_node_within(const ModelNode* a, const ModelNode* b);
// -1 when p is record; 1 when p lies strictly inside record; else 0.
int entity_contains(const int32_t* p, const int32_t* record);
// The address just after the record (its next sibling) and its first data word.
int32_t* entity_next(int32_t* record);
int32_t* entity_data(int32_t* record);

// Adds words to the offset of every node that has a record.
void model_list_shift_all(std::ptrdiff_t words);
// Adds n words to the offset of every node from first on whose record lies at
// or behind a.
void model_nodes_shift_pointers(ModelNode* first, const int32_t* a, std::ptrdiff_t n);
// Adds n words to the offset of every node from first on that has a record;
// returns the last node visited (null for an empty list).
ModelNode* model_nodes_shift(ModelNode* first, std::ptrdiff_t n);
// After the model buffer moved from old_base to new_base: the offsets stay
// valid; stores new_base in selection_model_base.
void model_list_relocate(const int32_t* old_base, int32_t* new_base);
// p moved from a buffer that began at old_base into the current
// model_buffer; unchanged when p or old_base is null, p lies below old_base,
// or old_base is the current base.
int32_t* translate_model_pointer(int32_t* p, const int32_t* old_base);

// Creates a node for entity named name and links it after `after` (the tail
// when null; the head of an empty list). With an entity and an `after` that
// has a record, a copy of the entity's record is inserted right after
// after's record, the new node takes the copy and the nodes behind it move by
// the copy's length. When `after` has no record the node is linked without a
// record copy and the interface text "Internal error, problem appending tsr
// data." is shown. Null when the node cannot be made.
ModelNode* ModelListAdd(ModelNode* after, int32_t* entity, const char* name);

// Removes the node's record from the model with the nodes of everything
// inside it (see model_list.cpp). The head's node empties the whole model and
// list. 1 on success; 0 for a null node or when the topology update of the
// enclosing mesh group failed after the records went away (the list is
// brought in step with the model all the same).
int model_list_delete(ModelNode* node);
// Frees the mesh contexts of the model's groups and clears their handle words:
// all at once when the kernel's pools hold nothing else (the model going as a
// whole: File > New, a replacing open, the program's end).
void model_release_meshes();

// Rebuilds the face boxes and shells of a mesh group after records were
// deleted from it; box is the deleted record's box. Replaceable; the default
// answers 1.
using MeshGroupTopologyUpdate = int (*)(int32_t* group, const float box[6]);
extern MeshGroupTopologyUpdate icktxt_update_topology;
int icktxt_update_topology_default(int32_t* group, const float box[6]);

// Test support: frees the list and clears the three pointers and the hook.
void model_list_reset();

// General list helpers for any node type with next/prev fields.
template <class T>
void list_insert_after(T** head, T* node, T* after) {
  if (!node) return;
  if (!*head) {
    node->next = node->prev = nullptr;
    *head = node;
  } else if (after) {
    node->next = after->next;
    if (after->next) after->next->prev = node;
    after->next = node;
    node->prev = after;
  } else {
    node->prev = nullptr;
    node->next = *head;
    (*head)->prev = node;
    *head = node;
  }
}
template <class T>
void list_append(T** head, T* node) {
  T* tail = *head;
  while (tail && tail->next) tail = tail->next;
  list_insert_after(head, node, tail);
}
// Detaches node (fixing the head when it is the head); answers its old next.
template <class T>
T* list_detach(T** head, T* node) {
  if (!node) return nullptr;
  T* next = node->next;
  if (node->prev) node->prev->next = next;
  if (next) next->prev = node->prev;
  if (*head == node) *head = next;
  node->next = node->prev = nullptr;
  return next;
}
