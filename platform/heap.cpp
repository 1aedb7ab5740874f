#include "platform/heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>

bool reserve_huge_page_heap(std::size_t bytes) {
  constexpr std::size_t kLimit = std::size_t{INT_MAX} / 2;
  if (bytes == 0) return false;
  if (bytes > kLimit) bytes = kLimit;
  const int pad = static_cast<int>(bytes);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, pad + (32 << 20));
  // The next growth takes the pad along; a block larger than the young
  // heap's free top forces it.
  mallopt(M_TOP_PAD, pad);
  auto* start = static_cast<char*>(sbrk(0));
  void* volatile probe = std::malloc(std::size_t{16} << 20);
  auto* end = static_cast<char*>(sbrk(0));
  std::free(probe);
  mallopt(M_TOP_PAD, 128 << 10);
  if (start == reinterpret_cast<char*>(-1) || end == reinterpret_cast<char*>(-1) || end <= start) return false;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(start) + page - 1) & ~(page - 1);
  const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(end) & ~(page - 1);
#ifdef MADV_HUGEPAGE
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
  return to > from;
}
