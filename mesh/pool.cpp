#include "mesh/pool.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include "mesh/mesh_context.h"
#include "mesh/triangles.h"
#include "util/huge_block.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MESH_POOL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MESH_POOL_ASAN 1
#endif

#ifdef MESH_POOL_ASAN
#include <sanitizer/asan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

long fail_countdown = -1;

// Slots keep pointer alignment; every pooled type needs no more.
constexpr std::size_t round_up(std::size_t n) {
  return (n + alignof(void*) - 1) / alignof(void*) * alignof(void*);
}

// Large chunks are mapped on huge-page boundaries and offered huge pages:
// meshes of millions of triangles otherwise spend most of their build time in
// page faults.
constexpr std::size_t kHugePage = kHugePageBytes;

void free_chunk(void* c, std::size_t bytes) {
  if (bytes >= kHugePage)
    munmap(c, bytes);
  else
    std::free(c);
}

struct Pool {
  std::size_t slot = 0;        // bytes per object, aligned
  std::size_t next_chunk = 256;  // objects in the next chunk
  std::vector<void*> chunks;
  std::vector<std::size_t> chunk_bytes;
  char* carve = nullptr;       // unused part of the newest chunk
  char* carve_end = nullptr;
  void* free_list = nullptr;
  std::size_t live = 0;
  std::size_t reserved = 0;

  explicit Pool(std::size_t size) : slot(round_up(size < sizeof(void*) ? sizeof(void*) : size)) {}
  ~Pool() { release(); }

  void* alloc() {
    // Fresh slots come zeroed from calloc or the mapping.
    const bool reused = free_list != nullptr;
    void* p = take();
    if (p && reused) std::memset(p, 0, slot);
    return p;
  }

  void* take() {
    void* p = nullptr;
    if (free_list) {
      p = free_list;
      POOL_UNPOISON(p, slot);
      std::memcpy(&free_list, p, sizeof(void*));
    } else {
      if (carve == carve_end && !grow()) return nullptr;
      p = carve;
      carve += slot;
    }
    ++live;
    return p;
  }

  std::size_t take_run(std::size_t n, char* out) {
    std::size_t got = 0;
    while (got < n && free_list) {
      void* p = free_list;
      POOL_UNPOISON(p, slot);
      std::memcpy(&free_list, p, sizeof(void*));
      std::memcpy(out + got++ * sizeof(void*), &p, sizeof(void*));
    }
    while (got < n) {
      if (carve == carve_end && !grow()) break;
      const std::size_t k = std::min(static_cast<std::size_t>(carve_end - carve) / slot, n - got);
      for (std::size_t i = 0; i < k; ++i) {
        void* p = carve + i * slot;
        std::memcpy(out + (got + i) * sizeof(void*), &p, sizeof(void*));
      }
      carve += k * slot;
      got += k;
    }
    live += got;
    return got;
  }

  void free(void* p) {
    std::memcpy(p, &free_list, sizeof(void*));
    free_list = p;
    POOL_POISON(p, slot);
    --live;
  }

  void free_chain(void* oldest, void* newest, std::size_t n) {
    std::memcpy(oldest, &free_list, sizeof(void*));
    free_list = newest;
#ifdef MESH_POOL_ASAN
    void* p = newest;
    for (std::size_t i = 0; i < n && p; ++i) {
      void* next = nullptr;
      std::memcpy(&next, p, sizeof(void*));
      POOL_POISON(p, slot);
      p = next;
    }
#endif
    live -= n;
  }

  // Records chunk c of bytes among the pool's chunks; false (c freed) when c
  // is null or the lists cannot grow.
  bool keep_chunk(char* c, std::size_t bytes) {
    if (!c) return false;
    try {
      chunks.push_back(c);
      chunk_bytes.push_back(bytes);
    } catch (const std::bad_alloc&) {
      if (chunks.size() > chunk_bytes.size()) chunks.pop_back();
      free_chunk(c, bytes);
      return false;
    }
    reserved += bytes;
    return true;
  }

  bool grow() {
    std::size_t bytes = next_chunk * slot;
    char* c = nullptr;
    if (bytes >= kHugePage) {
      bytes = (bytes + kHugePage - 1) & ~(kHugePage - 1);
      c = huge_pages_map(bytes);
    } else {
      c = static_cast<char*>(std::calloc(1, bytes));
    }
    if (!keep_chunk(c, bytes)) return false;
    carve = c;
    carve_end = c + bytes / slot * slot;
    if (next_chunk * slot < 4 * kHugePage) next_chunk *= 2;
    return true;
  }

  // n zeroed slots in one new chunk of their own; its pages are first touched
  // by whoever fills the slots.
  void* alloc_block(std::size_t n) {
    if (n == 0 || n > SIZE_MAX / slot / 2) return nullptr;
    std::size_t bytes = n * slot;
    char* c = nullptr;
    if (bytes >= kHugePage) {
      // Page-rounded only: blocks come in many sizes and huge-page rounding
      // would waste up to half of each. The whole huge pages inside are
      // still offered.
      bytes = (bytes + 4095) & ~std::size_t{4095};
      void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      c = m == MAP_FAILED ? nullptr : static_cast<char*>(m);
      if (c) madvise(c, bytes, MADV_HUGEPAGE);
    } else {
      c = static_cast<char*>(std::calloc(1, bytes));
    }
    if (!keep_chunk(c, bytes)) return nullptr;
    live += n;
    return c;
  }

  bool adopt_block(void* m, std::size_t bytes, std::size_t n) {
    if (m == nullptr || bytes < kHugePage || n == 0 || n > bytes / slot) return false;
    try {
      chunks.push_back(m);
      chunk_bytes.push_back(bytes);
    } catch (const std::bad_alloc&) {
      if (chunks.size() > chunk_bytes.size()) chunks.pop_back();
      return false;
    }
    reserved += bytes;
    live += n;
    return true;
  }

  void release() {
    live = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      POOL_UNPOISON(chunks[i], chunk_bytes[i]);
      free_chunk(chunks[i], chunk_bytes[i]);
    }
    chunks.clear();
    chunk_bytes.clear();
    carve = carve_end = nullptr;
    free_list = nullptr;
    reserved = 0;
    next_chunk = 256;
  }
};

Pool& pool(MeshPoolKind kind) {
  static Pool pools[POOL_KIND_COUNT] = {
      Pool(sizeof(MeshVertex)),   Pool(sizeof(TopoTriangle)), Pool(sizeof(TriRecord)),
      Pool(sizeof(TriCell)),      Pool(sizeof(TreeNode)),     Pool(sizeof(TriQueueCell)),
      Pool(sizeof(TriListSet)),   Pool(sizeof(TexCorners)),
  };
  return pools[kind];
}

}  // namespace

bool mesh_alloc_permitted() {
  if (fail_countdown < 0) return true;
  if (fail_countdown == 0) return false;
  --fail_countdown;
  return true;
}

void mesh_alloc_fail_after(long n) { fail_countdown = n; }

bool mesh_alloc_countdown_armed() { return fail_countdown >= 0; }

void* mesh_pool_alloc(MeshPoolKind kind) {
  if (!mesh_alloc_permitted()) return nullptr;
  return pool(kind).alloc();
}

void* mesh_pool_take(MeshPoolKind kind) {
  if (!mesh_alloc_permitted()) return nullptr;
  return pool(kind).take();
}

void* mesh_pool_alloc_block(MeshPoolKind kind, std::size_t n) {
  if (!mesh_alloc_permitted()) return nullptr;
  return pool(kind).alloc_block(n);
}

bool mesh_pool_adopt_block(MeshPoolKind kind, void* mapping, std::size_t bytes, std::size_t n) {
  return pool(kind).adopt_block(mapping, bytes, n);
}

std::size_t mesh_pool_take_run(MeshPoolKind kind, std::size_t n, void* out) {
  auto* at = static_cast<char*>(out);
  if (!mesh_alloc_countdown_armed()) return pool(kind).take_run(n, at);
  std::size_t got = 0;
  for (; got < n; ++got) {
    void* p = mesh_pool_take(kind);
    if (!p) break;
    std::memcpy(at + got * sizeof(void*), &p, sizeof(void*));
  }
  return got;
}

void mesh_pool_free_run(MeshPoolKind kind, const void* objs, std::size_t n) {
  if (n == 0) return;
  const auto* at = static_cast<const char*>(objs);
  const auto obj = [at](std::size_t k) {
    void* p = nullptr;
    std::memcpy(&p, at + k * sizeof(void*), sizeof(void*));
    return p;
  };
  // Each object holds the one returned before it, as the free list links them.
  using Range = tbb::blocked_range<std::size_t>;
  const auto link = [&](const Range& r) {
    for (std::size_t k = std::max<std::size_t>(r.begin(), 1); k < r.end(); ++k)
      std::memcpy(obj(k), at + (k - 1) * sizeof(void*), sizeof(void*));
  };
  constexpr std::size_t kGrain = 16384;
  if (n < 4 * kGrain)
    link(Range(0, n));
  else
    tbb::this_task_arena::isolate([&] { tbb::parallel_for(Range(0, n, kGrain), link); });
  pool(kind).free_chain(obj(0), obj(n - 1), n);
}

void mesh_pool_free(MeshPoolKind kind, void* obj) {
  if (obj) pool(kind).free(obj);
}

void mesh_pool_free_chain(MeshPoolKind kind, void* oldest, void* newest, std::size_t n) {
  if (oldest && newest && n > 0) pool(kind).free_chain(oldest, newest, n);
}

std::size_t mesh_pool_live(MeshPoolKind kind) { return pool(kind).live; }
std::size_t mesh_pool_reserved(MeshPoolKind kind) { return pool(kind).reserved; }

MeshPoolSlots mesh_pool_slots(MeshPoolKind kind) {
  const Pool& p = pool(kind);
  MeshPoolSlots s;
  s.slot = p.slot;
  std::vector<std::size_t> order(p.chunks.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return reinterpret_cast<std::uintptr_t>(p.chunks[a]) < reinterpret_cast<std::uintptr_t>(p.chunks[b]);
  });
  s.base.reserve(order.size());
  s.first.reserve(order.size());
  for (std::size_t i : order) {
    s.base.push_back(reinterpret_cast<std::uintptr_t>(p.chunks[i]));
    s.first.push_back(s.total);
    s.total += p.chunk_bytes[i] / p.slot;
  }
  return s;
}

namespace {

// Releases the pools that have no live object (every pool with all). The
// pages of large mappings go back on all cores first (the kernel frees them
// under a shared lock, where unmapping holds it alone); unmapping the emptied
// ranges then costs little.
void release_pools(bool all) {
  constexpr std::size_t kPiece = std::size_t{4} << 20;
  auto chosen = [all](const Pool& p) { return all || p.live == 0; };
  std::vector<std::pair<char*, std::size_t>> pieces;
  std::size_t mapped = 0;
  try {
    for (int k = 0; k < POOL_KIND_COUNT; ++k) {
      const Pool& p = pool(static_cast<MeshPoolKind>(k));
      if (!chosen(p)) continue;
      for (std::size_t i = 0; i < p.chunks.size(); ++i) {
        if (p.chunk_bytes[i] < kHugePage) continue;
        auto* c = static_cast<char*>(p.chunks[i]);
        for (std::size_t at = 0; at < p.chunk_bytes[i]; at += kPiece)
          pieces.emplace_back(c + at, std::min(kPiece, p.chunk_bytes[i] - at));
        mapped += p.chunk_bytes[i];
      }
    }
  } catch (const std::bad_alloc&) {
    pieces.clear();
  }
  if (mapped >= 16 * kPiece)
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, pieces.size(), 1),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                        for (std::size_t i = r.begin(); i != r.end(); ++i)
                          madvise(pieces[i].first, pieces[i].second, MADV_DONTNEED);
                      });
  for (int k = 0; k < POOL_KIND_COUNT; ++k) {
    Pool& p = pool(static_cast<MeshPoolKind>(k));
    if (chosen(p)) p.release();
  }
}

}  // namespace

void mesh_pools_trim() {
  release_pools(false);
  if (pool(POOL_TRIANGLE).live == 0) {
    toptri_clear_all_cuts();
    toptri_release_side_tables();
  }
}

void mesh_pools_release_all() {
  release_pools(true);
  toptri_clear_all_cuts();
  toptri_release_side_tables();
}
