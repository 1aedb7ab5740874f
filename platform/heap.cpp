#include "platform/heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

// The block in front of the huge pages; kept for the life of the process.
void* g_front = nullptr;

std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

}  // namespace

bool reserve_huge_page_heap(std::size_t bytes) {
  constexpr std::size_t kLimit = std::size_t{INT_MAX} / 2;
  if (bytes == 0 || g_front) return false;
  if (bytes > kLimit) bytes = kLimit;
  const int pad = static_cast<int>(bytes);
  const std::size_t top = mallinfo2().keepcost;
  if (top > (std::size_t{16} << 20)) return false;
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, pad + (32 << 20));
  // Other threads allocate from it too, not from arenas of their own.
  mallopt(M_ARENA_MAX, 1);
  // A block a little larger than the heap's free top makes it grow by the
  // pad; the new top's header is then written just past the old end, before
  // the pages can be offered huge ones.
  constexpr std::size_t kPast = std::size_t{64} << 10;
  mallopt(M_TOP_PAD, pad);
  void* const old_end = sbrk(0);
  void* volatile probe = std::malloc(top + kPast);
  void* const new_end = sbrk(0);
  mallopt(M_TOP_PAD, 128 << 10);
  const bool grew = probe && old_end != reinterpret_cast<void*>(-1) && new_end != reinterpret_cast<void*>(-1) &&
                    address(new_end) > address(old_end) + bytes / 2;
  if (!grew) {
    std::free(probe);
    return false;
  }
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t from = (address(old_end) + page - 1) & ~(page - 1);
  const std::uintptr_t to = address(new_end) & ~(page - 1);
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
  const std::uintptr_t start = address(probe);
  std::free(probe);
  // The 2 MB block that holds the old end (partly mapped before, and with
  // the header written) stays in small pages: a block that is never used
  // covers it, so that what follows starts on a huge page.
  const std::uintptr_t first = (address(old_end) + kPast + page + kHugePage - 1) & ~(kHugePage - 1);
  if (first > start + 64) g_front = std::malloc(first - start - 64);
  return true;
}
