// Plain memory for large arrays, offered transparent huge pages: a table of
// millions of entries otherwise faults in one 4 KiB page at a time.
#pragma once

#include <cstddef>

inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// bytes (a multiple of kHugePageBytes) mapped on a huge-page boundary,
// untouched and offered huge pages; null when that fails. Give it back with
// munmap.
char* huge_pages_map(std::size_t bytes);

// From 1 MiB up, whole huge pages on huge-page boundaries, untouched until
// used (else malloc). Null when memory runs out. Give it back with
// huge_block_free and the same size.
void* huge_block_alloc(std::size_t bytes);
void huge_block_free(void* block, std::size_t bytes);
