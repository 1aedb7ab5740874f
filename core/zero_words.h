// Zeroing a large block of words without touching its untouched pages.
#pragma once

#include <cstddef>
#include <cstdint>

// Sets n words of a block from alloc_words to zero; its whole pages go back
// to the system and read as zeros again, so words never touched since cost
// nothing.
void zero_words(int32_t* block, std::size_t n);

// As zero_words, but the pages that hold the first `keep` words, about to be
// written again, are cleared in place: they stay and do not fault in anew.
// A buffer refilled with a little each time then costs no page per refill,
// wherever its block starts in a page.
void zero_words_keeping(int32_t* block, std::size_t n, std::size_t keep);
