// STUB: placeholder until the model list lands; replaced whole by its owner.
#include "model/model_list.h"

ModelNode* model_list_head = nullptr;
ModelNode* current_node = nullptr;

void model_list_shift_all(std::ptrdiff_t words) {
  for (ModelNode* n = model_list_head; n; n = n->next)
    if (n->entity) n->entity += words;
}
