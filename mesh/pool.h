// Free-list pools for the mesh kernel's many small objects.
//
// Vertices, triangles, records, list cells, tree nodes and queue cells come
// from one program-wide pool per type: objects are carved from chunks that grow
// geometrically and freed objects go on a free list for reuse. Pools whose last
// object went back release their chunks in mesh_pools_trim().
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

enum MeshPoolKind : int {
  POOL_VERTEX = 0,
  POOL_TRIANGLE,
  POOL_RECORD,
  POOL_CELL,
  POOL_NODE,
  POOL_QUEUE_CELL,
  POOL_LIST_SET,
  POOL_TEX,
  POOL_KIND_COUNT
};

// A zero-filled object of the pool's type, or null when memory runs out.
void* mesh_pool_alloc(MeshPoolKind kind);
// n zeroed objects of the pool's type side by side, each freed on its own with
// mesh_pool_free; null when memory runs out or n is 0. The pages are untouched
// until used, so the threads that fill the objects fault them in.
void* mesh_pool_alloc_block(MeshPoolKind kind, std::size_t n);
// Takes an anonymous mapping of bytes (from mmap, at least 2 MiB) as a chunk
// holding n objects of the pool's type side by side from its start, each
// freed on its own with mesh_pool_free. The objects keep what the mapping
// holds: the caller fills every field. False (the mapping stays the
// caller's) when the mapping is too small for them or the pool cannot record it.
bool mesh_pool_adopt_block(MeshPoolKind kind, void* mapping, std::size_t bytes, std::size_t n);
// mesh_pool_alloc without the zero fill: the object mesh_pool_alloc would
// hand out, holding what it held (the caller writes every byte); null when
// memory runs out. For callers that fill many objects on all cores.
void* mesh_pool_take(MeshPoolKind kind);
// Up to n objects into out (an array of n object pointers of any type): those
// n calls of mesh_pool_take would hand out, in that order. Answers how many
// were taken (fewer when memory runs out).
std::size_t mesh_pool_take_run(MeshPoolKind kind, std::size_t n, void* out);
// Returns an object to its pool; null is ignored.
void mesh_pool_free(MeshPoolKind kind, void* obj);
// Returns the n objects of objs (an array of n object pointers of any type,
// none null) to their pool as n calls of mesh_pool_free in that order would;
// their first pointer-sized words are written here, on all cores for many.
void mesh_pool_free_run(MeshPoolKind kind, const void* objs, std::size_t n);
// Returns n objects chained through their first pointer-sized word, each
// holding the one returned before it (oldest's word is set here), as n calls
// of mesh_pool_free from oldest to newest would.
void mesh_pool_free_chain(MeshPoolKind kind, void* oldest, void* newest, std::size_t n);


// Objects of the kind handed out and not returned.
std::size_t mesh_pool_live(MeshPoolKind kind);
// Bytes held in chunks by the kind's pool.
std::size_t mesh_pool_reserved(MeshPoolKind kind);
// Frees the chunks of every pool that has no live object.
void mesh_pools_trim();
// Frees the chunks of every pool at once, live objects and all: for callers
// that know no object handed out is used again.
void mesh_pools_release_all();

// The slots of one pool's chunks numbered 0 .. total - 1, as they stand
// when taken: an object's number holds while no chunk comes or goes.
struct MeshPoolSlots {
  std::vector<std::uintptr_t> base;  // chunk starts, ascending
  std::vector<std::size_t> first;    // number of each chunk's first slot
  std::size_t slot = 0;              // bytes per slot
  std::size_t total = 0;             // slots in all chunks
  // Number of the slot that holds obj (an object of the pool).
  std::size_t index(const void* obj) const {
    const auto p = reinterpret_cast<std::uintptr_t>(obj);
    std::size_t lo = 0, hi = base.size();
    while (hi - lo > 1) {
      const std::size_t mid = (lo + hi) / 2;
      if (base[mid] <= p)
        lo = mid;
      else
        hi = mid;
    }
    return first[lo] + (p - base[lo]) / slot;
  }
  static constexpr std::size_t kNone = SIZE_MAX;
  // Number of the slot obj starts, kNone when it starts none; *below (when
  // given): the slots before it in its chunk.
  std::size_t find(const void* obj, std::size_t* below = nullptr) const {
    const auto p = reinterpret_cast<std::uintptr_t>(obj);
    if (base.empty() || slot == 0 || p < base[0]) return kNone;
    const std::size_t c = static_cast<std::size_t>(
        std::upper_bound(base.begin(), base.end(), p) - base.begin()) - 1;
    const std::size_t in_chunk = (c + 1 < first.size() ? first[c + 1] : total) - first[c];
    const std::uintptr_t off = p - base[c];
    if (off % slot != 0 || off / slot >= in_chunk) return kNone;
    if (below) *below = off / slot;
    return first[c] + off / slot;
  }
  // Whether obj starts one of the slots (see find).
  bool holds(const void* obj, std::size_t* below = nullptr) const {
    return find(obj, below) != kNone;
  }
};
// Throws std::bad_alloc.
MeshPoolSlots mesh_pool_slots(MeshPoolKind kind);

template <class T>
T* pool_new(MeshPoolKind kind) {
  return static_cast<T*>(mesh_pool_alloc(kind));
}

// Tests: after n more successful allocations of the kernel (pools and
// mesh_alloc) every allocation fails; a negative n switches this off.
void mesh_alloc_fail_after(long n);
// Consumes one allocation of the countdown; false when the allocation must fail.
bool mesh_alloc_permitted();
// Whether a countdown is running (work that allocates then runs in order).
bool mesh_alloc_countdown_armed();
