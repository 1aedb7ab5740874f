#include "util/huge_block.h"

#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HUGE_BLOCK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define HUGE_BLOCK_ASAN 1
#endif

namespace {

// Under AddressSanitizer every block comes from malloc, so that overruns
// show.
#ifdef HUGE_BLOCK_ASAN
constexpr std::size_t kHugeBlockFrom = SIZE_MAX;
#else
constexpr std::size_t kHugeBlockFrom = std::size_t{1} << 20;
#endif

std::size_t huge_block_bytes(std::size_t bytes) {
  return (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
}

}  // namespace

char* huge_pages_map(std::size_t bytes) {
  const std::size_t span = bytes + kHugePageBytes;
  void* m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  auto base = reinterpret_cast<std::uintptr_t>(m);
  const std::uintptr_t aligned = (base + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  if (aligned > base) munmap(m, aligned - base);
  const std::uintptr_t tail = aligned + bytes;
  if (base + span > tail) munmap(reinterpret_cast<void*>(tail), base + span - tail);
  madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
  return reinterpret_cast<char*>(aligned);
}

void* huge_block_alloc(std::size_t bytes) {
  if (bytes < kHugeBlockFrom) return std::malloc(bytes ? bytes : 1);
  if (bytes > SIZE_MAX - 2 * kHugePageBytes) return nullptr;
  return huge_pages_map(huge_block_bytes(bytes));
}

void huge_block_free(void* block, std::size_t bytes) {
  if (!block) return;
  if (bytes < kHugeBlockFrom)
    std::free(block);
  else
    munmap(block, huge_block_bytes(bytes));
}
