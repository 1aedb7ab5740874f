// Word allocator and the model buffers.
#pragma once

#include <cstddef>
#include <cstdint>

extern int32_t* model_buffer;
extern std::size_t model_buffer_capacity;
extern int32_t* work_buffer;
extern std::size_t work_buffer_capacity;

int32_t* alloc_words(std::size_t n);
void free_words(int32_t* block);
