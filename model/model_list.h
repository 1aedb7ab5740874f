// The model list: one node per record that the model tree shows.
//
// Nodes hold pointers into model_buffer. Whoever moves records or the whole
// buffer while nodes exist brings the entity pointers up to date
// (model_list_relocate after a buffer move, model_nodes_shift_pointers after
// records moved inside it).
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>

struct ModelNode {
  char* name = nullptr;     // owned, std::malloc'ed, NUL-terminated
  char label[32] = {};      // tree item label, at most 31 characters
  int32_t spare1 = 0;
  int32_t selected = 0;     // 1 while the tree item is part of the selection
  int32_t spare2 = 0;
  void* aux_block = nullptr;  // owned (std::malloc), released by model_list_free only
  void* tree_item = nullptr;  // handle of the tree control item
  float box_min[3] = {FLT_MAX, FLT_MAX, FLT_MAX};     // empty box
  float box_max[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  int32_t tree_kind = 0;    // 4 ROOT entry, 2 group entry, 0 until set
  int32_t* entity = nullptr;  // the record in model_buffer, or null
  void* extra = nullptr;    // owned (std::malloc) drawing data, released with the node
  ModelNode* next = nullptr;
  ModelNode* prev = nullptr;
};

extern ModelNode* model_list_head;
// The node of the record the user works on; never relocated.
extern ModelNode* current_node;
// The model-buffer address at which the selection last saw the buffer.
extern int32_t* selection_model_base;

// A blank node named "newitem"; null when an allocation fails.
ModelNode* model_node_new();
// A node for entity named by a copy of name (empty text for null); null when
// an allocation fails.
ModelNode* model_node_create(int32_t* entity, const char* name);
// Releases name, extra and the node; does not unlink. 0 for null.
int model_node_free(ModelNode* node);
// Inserts node right after `after`, or in front of the head (becoming the
// head) without it. 0 for a null node.
int model_node_link(ModelNode* node, ModelNode* after);
// Joins the node's neighbours; the head and the node's own links stay.
int model_node_unlink(ModelNode* node);
// Releases every node with its blocks; head and current node become null.
int model_list_free();
std::size_t model_list_count();
ModelNode* model_node_find(const int32_t* entity);

// Adds words to the entity of every node that has one.
void model_list_shift_all(std::ptrdiff_t words);
// Adds n words to the record pointer of every node from first on whose pointer
// is set and not below a.
void model_nodes_shift_pointers(ModelNode* first, const int32_t* a, std::ptrdiff_t n);
// Adds n words to the record pointer of every node from first on that has one;
// returns the last node visited (null for an empty list).
ModelNode* model_nodes_shift(ModelNode* first, std::ptrdiff_t n);
// After the model buffer moved from old_base to new_base: shifts every set
// entity by the distance in whole words (bytes / 4, toward zero) and stores
// new_base in selection_model_base.
void model_list_relocate(const int32_t* old_base, int32_t* new_base);
// p moved from a buffer that began at old_base into the current
// model_buffer; unchanged when p or old_base is null, p lies below old_base,
// or old_base is the current base.
int32_t* translate_model_pointer(int32_t* p, const int32_t* old_base);

// Test support: frees the list and clears the three pointers.
void model_list_reset();
