// Zeroing a large block of words without touching its untouched pages.
#pragma once

#include <cstddef>
#include <cstdint>

// Sets n words of a block from alloc_words to zero; its whole pages go back
// to the system and read as zeros again, so words never touched since cost
// nothing.
void zero_words(int32_t* block, std::size_t n);
