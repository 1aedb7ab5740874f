#include "core/model_room.h"

#include "core/alloc.h"
#include "core/core_hooks.h"

int model_buffer_room(std::size_t words, int32_t** pos) {
  if (words <= model_buffer_capacity) return 1;
  int32_t* const old = model_buffer;
  if (!grow_model_buffer(pos, &model_buffer, words)) return 0;
  if (model_buffer != old) hook::model_list_relocate(old, model_buffer);
  return 1;
}
