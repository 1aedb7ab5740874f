// STUB: placeholder bodies until the allocator lands; replaced whole by its owner.
#include "core/alloc.h"

#include <cstdlib>

int32_t* model_buffer = nullptr;
std::size_t model_buffer_capacity = 800000;
int32_t* work_buffer = nullptr;
std::size_t work_buffer_capacity = 400000;

int32_t* alloc_words(std::size_t n) { return static_cast<int32_t*>(std::calloc(n ? n : 1, 4)); }
void free_words(int32_t* block) { std::free(block); }
