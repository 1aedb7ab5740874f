// Union-find over indices 0..n-1 on all cores: the root of a set is always
// its smallest index, whatever order the unions came in.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "util/unfilled_vector.h"

// Made unwritten: whoever makes one sets every parent (parent[i] = i) first,
// on the threads that then use them.
using UnionParents = UnfilledVector<std::atomic<uint32_t>>;

// The root of x's set; halves the path on the way.
inline uint32_t union_find_root(UnionParents& parent, uint32_t x) {
  for (;;) {
    uint32_t p = parent[x].load(std::memory_order_relaxed);
    if (p == x) return x;
    const uint32_t g = parent[p].load(std::memory_order_relaxed);
    if (g != p) parent[x].compare_exchange_weak(p, g, std::memory_order_relaxed);
    x = g;
  }
}

// Joins the sets of a and b; safe beside other unions and root searches.
inline void union_find_unite(UnionParents& parent, uint32_t a, uint32_t b) {
  for (;;) {
    a = union_find_root(parent, a);
    b = union_find_root(parent, b);
    if (a == b) return;
    if (a < b) std::swap(a, b);
    uint32_t expected = a;  // the larger root goes under the smaller
    if (parent[a].compare_exchange_strong(expected, b, std::memory_order_relaxed)) return;
  }
}
