// The process heap over the system's pages.
#pragma once

#include <cstddef>

// Grows the heap by about `bytes` of address space (no memory yet) and offers
// it transparent huge pages, so that tens of megabytes of arrays fault in
// 2 MB at a time instead of 4 KB; blocks up to 32 MB of every thread then
// come from it (one arena for all threads) and its free top is kept. Memory
// beyond it comes in small pages as before. Call once at start-up, before
// threads allocate; true when the heap grew.
bool reserve_huge_page_heap(std::size_t bytes);
