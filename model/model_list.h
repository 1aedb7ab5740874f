// The model list: one node per record that the model tree shows.
#pragma once

#include <cstddef>
#include <cstdint>

struct ModelNode {
  char* name = nullptr;
  char label[32] = {};
  int32_t spare1 = 0;
  int32_t selected = 0;
  int32_t spare2 = 0;
  void* aux_block = nullptr;
  void* tree_item = nullptr;
  float box_min[3];
  float box_max[3];
  int32_t tree_kind = 0;
  int32_t* entity = nullptr;
  void* extra = nullptr;
  ModelNode* next = nullptr;
  ModelNode* prev = nullptr;
};

extern ModelNode* model_list_head;
extern ModelNode* current_node;

void model_list_shift_all(std::ptrdiff_t words);
