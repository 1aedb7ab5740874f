#include "bench/mesh_counts.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_reduce.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "mesh/mesh_context.h"
#include "mesh/pool.h"
#include "mesh/tree_walk.h"
#include "mesh/triangles.h"

namespace {

using Range = tbb::blocked_range<std::size_t>;

std::vector<TreeNode*> tree_leaves(TreeNode* root) {
  std::vector<TreeNode*> leaves;
  if (root != nullptr) tree_gather_leaves(root, leaves);
  return leaves;
}

constexpr std::size_t kSpan = std::size_t{1} << 16;  // names per block of the bucket passes
constexpr std::size_t kLeaves = 64;                  // leaves per run of the walks

// Edge uses grouped by their lower end's name: bucket v holds the far ends of
// the uses whose lower end is v, a far end with kPair set standing for two
// uses. open: edges of one use; multi: edges of more than two.
constexpr uint32_t kPair = uint32_t{1} << 31;

// The far ends [lo, hi) of one lower end, sorted here: adds its edges used
// once to sum.first and those used more than twice to sum.second.
void count_far_ends(uint32_t* lo, uint32_t* hi, std::pair<std::int64_t, std::int64_t>& sum) {
  if (hi - lo > 1) std::sort(lo, hi, [](uint32_t x, uint32_t y) { return (x & ~kPair) < (y & ~kPair); });
  for (uint32_t* i = lo; i != hi;) {
    uint32_t uses = 0;
    uint32_t* j = i;
    for (; j != hi && ((*j ^ *i) & ~kPair) == 0; ++j) uses += (*j & kPair) ? 2 : 1;
    if (uses == 1) ++sum.first;
    if (uses > 2) ++sum.second;
    i = j;
  }
}

struct Buckets {
  std::size_t names = 0;
  std::size_t spans = 0;
  std::unique_ptr<std::atomic<uint32_t>[]> at;  // sizes, then starts, then ends

  explicit Buckets(std::size_t n) : names(n), spans(n / kSpan + 1), at(new std::atomic<uint32_t>[n + 1]) {
    tbb::parallel_for(std::size_t{0}, spans, [&](std::size_t b) {
      for (std::size_t v = b * kSpan, e = std::min(names + 1, (b + 1) * kSpan); v < e; ++v)
        at[v].store(0, std::memory_order_relaxed);
    });
  }
  void count(std::size_t lo) { at[lo].fetch_add(1, std::memory_order_relaxed); }
  // Sizes become starts; the number of entries.
  std::size_t starts() {
    std::vector<uint32_t> span_start(spans + 1, 0);
    tbb::parallel_for(std::size_t{0}, spans, [&](std::size_t b) {
      uint32_t c = 0;
      for (std::size_t v = b * kSpan, e = std::min(names + 1, (b + 1) * kSpan); v < e; ++v)
        c += at[v].load(std::memory_order_relaxed);
      span_start[b + 1] = c;
    });
    for (std::size_t b = 0; b < spans; ++b) span_start[b + 1] += span_start[b];
    tbb::parallel_for(std::size_t{0}, spans, [&](std::size_t b) {
      uint32_t sum = span_start[b];
      for (std::size_t v = b * kSpan, e = std::min(names + 1, (b + 1) * kSpan); v < e; ++v) {
        const uint32_t c = at[v].load(std::memory_order_relaxed);
        at[v].store(sum, std::memory_order_relaxed);
        sum += c;
      }
    });
    return span_start[spans];
  }
  // Slot of the next entry of bucket lo (after starts()).
  uint32_t place(std::size_t lo) { return at[lo].fetch_add(1, std::memory_order_relaxed); }
  // After every entry is placed: bucket v ends where bucket v + 1 starts.
  std::pair<std::int64_t, std::int64_t> edges(uint32_t* far) {
    return tbb::parallel_reduce(
        Range(0, names, kSpan), std::pair<std::int64_t, std::int64_t>{0, 0},
        [&](const Range& r, std::pair<std::int64_t, std::int64_t> sum) {
          for (std::size_t v = r.begin(); v != r.end(); ++v) {
            uint32_t* lo = far + (v == 0 ? 0 : at[v - 1].load(std::memory_order_relaxed));
            uint32_t* hi = far + at[v].load(std::memory_order_relaxed);
            count_far_ends(lo, hi, sum);
          }
          return sum;
        },
        [](auto a, auto b) {
          return std::pair<std::int64_t, std::int64_t>{a.first + b.first, a.second + b.second};
        });
  }
};

std::size_t count_seen(const std::atomic<uint8_t>* seen, std::size_t names) {
  return tbb::parallel_reduce(
      Range(0, names, kSpan), std::size_t{0},
      [&](const Range& r, std::size_t sum) {
        for (std::size_t v = r.begin(); v != r.end(); ++v) sum += seen[v].load(std::memory_order_relaxed);
        return sum;
      },
      [](std::size_t x, std::size_t y) { return x + y; });
}

}  // namespace

// Slot numbers of a pool's objects (vertices), remembering the chunk of the
// last one.
class VertexNames {
 public:
  explicit VertexNames(const MeshPoolSlots& s) : s_(s) {}
  // True when v is where one of the pool's slots (of T) starts.
  template <class T>
  bool at_slot(const void* v) {
    const auto p = reinterpret_cast<std::uintptr_t>(v);
    if (p - lo_ >= bytes_ && (*this)(v) >= s_.total) return false;
    const std::uintptr_t off = p - lo_;
    return (s_.slot == sizeof(T) ? off % sizeof(T) : off % s_.slot) == 0;
  }
  std::size_t operator()(const void* v) {
    const auto p = reinterpret_cast<std::uintptr_t>(v);
    if (p - lo_ >= bytes_) {
      const std::size_t c = chunk(p);
      lo_ = s_.base[c];
      first_ = s_.first[c];
      const std::size_t end = c + 1 < s_.first.size() ? s_.first[c + 1] : s_.total;
      bytes_ = (end - first_) * s_.slot;
      if (p - lo_ >= bytes_) return s_.total;  // not a slot of the pool
    }
    const std::uintptr_t off = p - lo_;
    return first_ + (s_.slot == sizeof(MeshVertex) ? off / sizeof(MeshVertex) : off / s_.slot);
  }

 private:
  std::size_t chunk(std::uintptr_t p) const {
    std::size_t lo = 0, hi = s_.base.size();
    while (hi - lo > 1) {
      const std::size_t mid = (lo + hi) / 2;
      if (s_.base[mid] <= p)
        lo = mid;
      else
        hi = mid;
    }
    return lo;
  }
  const MeshPoolSlots& s_;
  std::uintptr_t lo_ = 0;
  std::size_t bytes_ = 0;
  std::size_t first_ = 0;
};

// The references and the triangle of a record slot that may be free (the
// pool's then: the address checker is told the read is meant).
static __attribute__((no_sanitize_address)) int32_t slot_refs(const TriRecord* r) { return r->refs; }
static __attribute__((no_sanitize_address)) const TopoTriangle* slot_topo(const TriRecord* r) { return r->topo; }

namespace {

// Contexts of at most this many triangles are counted on the calling thread.
constexpr std::size_t kFewTriangles = 4096;

// The counts of a small context in one walk of its leaves on this thread,
// with the entries of count_mesh_edges (linked) or of
// count_mesh_edges_by_corners, sorted instead of bucketed by the pool's
// names: its cost is what the context holds. Takes a visit stamp; the linked
// counting falls back to the corners as count_mesh_edges does.
MeshEdgeCounts count_few_edges(MeshContext* ctx, const MeshPoolSlots& slots, bool linked) {
  const std::size_t names = slots.total;
  const uint32_t stamp = ++ctx->visit_stamp;
  VertexNames name(slots);
  std::vector<uint32_t> seen;
  std::vector<uint64_t> entries;
  std::int64_t left = 0, pairs = 0;
  for (TreeNode* leaf : tree_leaves(ctx->tree))
    for (TriCell* c = leaf->tris; c != nullptr; c = c->next) {
      TriRecord* rec = c->tri;
      if (rec == nullptr || rec->stamp == stamp) continue;
      rec->stamp = stamp;
      const TopoTriangle* t = rec->topo;
      if (t == nullptr || t->v[0] == nullptr || t->v[1] == nullptr || t->v[2] == nullptr) continue;
      std::size_t id[3];
      for (std::size_t k = 0; k < 3; ++k) id[k] = linked ? name(t->v[k]) : slots.index(t->v[k]);
      if (id[0] >= names || id[1] >= names || id[2] >= names) continue;
      for (std::size_t k = 0; k < 3; ++k) seen.push_back(static_cast<uint32_t>(id[k]));
      for (std::size_t k = 0; k < 3; ++k) {
        const TopoTriangle* w = linked ? t->nb[k] : nullptr;
        const bool pair = w != nullptr && w != t;
        if (pair && std::less<const TopoTriangle*>()(w, t)) {
          ++left;
          continue;
        }
        pairs += pair ? 1 : 0;
        const std::size_t a = id[k], z = id[(k + 1) % 3];
        const auto lo = static_cast<uint32_t>(std::min(a, z));
        const auto hi = static_cast<uint32_t>(std::max(a, z));
        entries.push_back(static_cast<uint64_t>(lo) << 32 | (pair ? hi | kPair : hi));
      }
    }
  if (left != pairs) return count_few_edges(ctx, slots, false);
  MeshEdgeCounts out;
  std::sort(seen.begin(), seen.end());
  out.vertices = std::unique(seen.begin(), seen.end()) - seen.begin();
  constexpr uint64_t kEdge = ~uint64_t{kPair};
  std::sort(entries.begin(), entries.end(), [](uint64_t x, uint64_t y) { return (x & kEdge) < (y & kEdge); });
  for (std::size_t i = 0; i < entries.size();) {
    uint32_t uses = 0;
    std::size_t j = i;
    for (; j < entries.size() && ((entries[j] ^ entries[i]) & kEdge) == 0; ++j) uses += (entries[j] & kPair) ? 2 : 1;
    if (uses == 1) ++out.open_edges;
    if (uses > 2) ++out.multi_edges;
    i = j;
  }
  return out;
}

}  // namespace

// One walk on all cores takes each of the tree's records once, flags the
// vertices of the counted triangles and enters their edge uses by their lower
// end's block of names (kGroup names) in blocks of each thread. A use linked
// to a neighbour is one of the two uses of a matched pair (the links join
// uses of the same two vertices, both ways): the triangle at the lower
// address enters the two as one entry, the other leaves its use to it. The
// uses left must be as many as the pairs entered, or the counting falls back
// to the corners. Then each block of names gathers its entries from every
// thread, sorts them by lower end and counts each edge's uses from the sorted
// far ends. The walk goes over the record pool's slots in order when its live
// records are exactly the tree's (as many as the tree's triangles), else over
// the leaves' cell lists (a record there is taken by the leaf that stamps it
// first; one held by one cell only is stamped without an atomic exchange).
MeshEdgeCounts count_mesh_edges(MeshContext* ctx) {
  const MeshPoolSlots slots = mesh_pool_slots(POOL_VERTEX);
  const std::size_t names = slots.total;
  if (ctx->tri_count <= kFewTriangles) return count_few_edges(ctx, slots, names < kPair);
  if (names >= kPair) return count_mesh_edges_by_corners(ctx);
  constexpr std::size_t kGroupBits = 12;
  constexpr std::size_t kGroup = std::size_t{1} << kGroupBits;  // names per block of names
  constexpr std::size_t kBlock = 256;                           // entries per block
  const std::size_t groups = names / kGroup + 1;
  std::unique_ptr<std::atomic<uint8_t>[]> seen(new std::atomic<uint8_t>[names]);
  auto clear_seen = [&] {
    tbb::parallel_for(Range(0, names, kSpan), [&](const Range& r) {
      for (std::size_t v = r.begin(); v != r.end(); ++v) seen[v].store(0, std::memory_order_relaxed);
    });
  };
  clear_seen();
  // Entries: lower end in the high word, far end (kPair for two uses) in the
  // low word; each thread's entries of a block of names in full blocks but
  // the last (fill entries).
  struct Entries {
    std::vector<uint64_t*> blocks;
    std::size_t fill = kBlock;
  };
  constexpr std::size_t kSlab = 32;  // blocks per allocation
  struct Local {
    std::vector<Entries> by_group;
    std::vector<TriRecord*> recs;
    std::vector<std::unique_ptr<uint64_t[]>> slabs;
    std::size_t slab_fill = kSlab;
    uint64_t* block() {
      if (slab_fill == kSlab) {
        slabs.emplace_back(new uint64_t[kSlab * kBlock]);
        slab_fill = 0;
      }
      return slabs.back().get() + kBlock * slab_fill++;
    }
  };
  tbb::enumerable_thread_specific<Local> locals;
  std::atomic<std::int64_t> left{0}, pairs{0};
  const uint32_t stamp = ++ctx->visit_stamp;
  auto local_of = [&]() -> Local& {
    Local& l = locals.local();
    if (l.by_group.size() != groups) l.by_group.resize(groups);
    return l;
  };
  // A triangle's vertices flagged and its edge uses entered.
  auto enter = [&](const TopoTriangle* t, Local& local, VertexNames& name, std::int64_t& run_left,
                   std::int64_t& run_pairs) {
    if (t == nullptr || t->v[0] == nullptr || t->v[1] == nullptr || t->v[2] == nullptr) return;
    std::size_t id[3];
    for (std::size_t k = 0; k < 3; ++k) id[k] = name(t->v[k]);
    // Every vertex comes from the pool; anything else is not counted.
    if (id[0] >= names || id[1] >= names || id[2] >= names) return;
    for (std::size_t k = 0; k < 3; ++k) seen[id[k]].store(1, std::memory_order_relaxed);
    for (int k = 0; k < 3; ++k) {
      const TopoTriangle* w = t->nb[k];
      const bool linked = w != nullptr && w != t;
      if (linked && std::less<const TopoTriangle*>()(w, t)) {
        ++run_left;  // entered by w
        continue;
      }
      run_pairs += linked ? 1 : 0;
      const std::size_t a = id[k], z = id[k == 2 ? 0 : k + 1];
      const auto lo = static_cast<uint32_t>(std::min(a, z));
      const auto hi = static_cast<uint32_t>(std::max(a, z));
      Entries& e = local.by_group[lo >> kGroupBits];
      if (e.fill == kBlock) {
        e.blocks.push_back(local.block());
        e.fill = 0;
      }
      e.blocks.back()[e.fill++] = static_cast<uint64_t>(lo) << 32 | (linked ? hi | kPair : hi);
    }
  };
  // When the record pool holds as many live records as the tree holds
  // triangles, they are the tree's: its slots are walked in order instead of
  // the leaves' lists, taking the records held (refs above 0). Should the
  // slots held be more than the live records (a free slot's count left over),
  // the lists are walked after all.
  auto walk_pool = [&]() -> bool {
    const std::size_t live = mesh_pool_live(POOL_RECORD);
    if (live == 0 || live != ctx->tri_count) return false;
    const MeshPoolSlots rs = mesh_pool_slots(POOL_RECORD);
    const MeshPoolSlots ts = mesh_pool_slots(POOL_TRIANGLE);
    if (rs.slot < sizeof(TriRecord) || ts.slot < sizeof(TopoTriangle)) return false;
    constexpr std::size_t kRun = 4096;  // slots per task
    std::vector<std::pair<const char*, std::size_t>> runs;  // first slot, slots
    for (std::size_t c = 0; c < rs.base.size(); ++c) {
      const std::size_t end = c + 1 < rs.first.size() ? rs.first[c + 1] : rs.total;
      for (std::size_t at = rs.first[c]; at < end; at += kRun)
        runs.emplace_back(reinterpret_cast<const char*>(rs.base[c]) + (at - rs.first[c]) * rs.slot,
                          std::min(kRun, end - at));
    }
    std::atomic<std::size_t> held{0};
    tbb::parallel_for(Range(0, runs.size(), 1), [&](const Range& r) {
      Local& local = local_of();
      VertexNames name(slots), tri(ts);
      std::int64_t run_left = 0, run_pairs = 0;
      std::size_t run_held = 0;
      for (std::size_t i = r.begin(); i != r.end(); ++i) {
        const char* at = runs[i].first;
        const std::size_t n = runs[i].second;
        for (std::size_t q = 0; q < n; ++q, at += rs.slot) {
          const auto* rec = reinterpret_cast<const TriRecord*>(at);
          if (q + 8 < n) {  // the triangle a few slots ahead
            const TopoTriangle* t = slot_topo(reinterpret_cast<const TriRecord*>(at + 8 * rs.slot));
            if (tri.at_slot<TopoTriangle>(t)) {
              __builtin_prefetch(t);
              __builtin_prefetch(reinterpret_cast<const char*>(t) + 48);
            }
          }
          if (slot_refs(rec) <= 0) continue;
          ++run_held;
          // A triangle of the pool (a free slot's leftover may point anywhere).
          const TopoTriangle* t = slot_topo(rec);
          if (t != nullptr && !tri.at_slot<TopoTriangle>(t)) continue;
          enter(t, local, name, run_left, run_pairs);
        }
      }
      held.fetch_add(run_held, std::memory_order_relaxed);
      if (run_left) left.fetch_add(run_left, std::memory_order_relaxed);
      if (run_pairs) pairs.fetch_add(run_pairs, std::memory_order_relaxed);
    });
    return held.load() == live;
  };
  if (!walk_pool()) {
    // Start again from no entries.
    clear_seen();
    for (Local& l : locals) {
      l.by_group.clear();
      l.by_group.resize(groups);
      l.slabs.clear();
      l.slab_fill = kSlab;
    }
    left.store(0);
    pairs.store(0);
    const std::vector<TreeNode*> leaves = tree_leaves(ctx->tree);
    constexpr std::size_t kChains = 8;  // leaves whose cell lists are followed side by side
    tbb::parallel_for(Range(0, leaves.size(), kChains), [&](const Range& leaf_range) {
      Local& local = local_of();
      std::vector<TriRecord*>& recs = local.recs;
      VertexNames name(slots);
      std::int64_t run_left = 0, run_pairs = 0;
      for (std::size_t i0 = leaf_range.begin(); i0 < leaf_range.end(); i0 += kChains) {
        // The records of a few leaves first, their cell lists followed side by
        // side; then each record and its triangle fetched a few cells ahead.
        recs.clear();
        TriCell* cur[kChains];
        std::size_t chains = 0;
        for (std::size_t i = i0; i < std::min(leaf_range.end(), i0 + kChains); ++i)
          if (leaves[i]->tris != nullptr) cur[chains++] = leaves[i]->tris;
        while (chains > 0) {
          for (std::size_t j = 0; j < chains;) {
            TriCell* c = cur[j];
            if (c->tri != nullptr) recs.push_back(c->tri);
            if (c->next != nullptr) {
              cur[j++] = c->next;
            } else {
              cur[j] = cur[--chains];
            }
          }
        }
        const std::size_t n = recs.size();
        for (std::size_t q = 0; q < n; ++q) {
          if (q + 16 < n) __builtin_prefetch(recs[q + 16]);
          if (q + 8 < n) {
            const char* ahead = reinterpret_cast<const char*>(recs[q + 8]->topo);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 48);
          }
          TriRecord* rec = recs[q];
          std::atomic_ref<uint32_t> mark(rec->stamp);
          if (rec->refs == 1) {
            mark.store(stamp, std::memory_order_relaxed);
          } else {
            uint32_t was = mark.load(std::memory_order_relaxed);
            if (was == stamp || !mark.compare_exchange_strong(was, stamp, std::memory_order_relaxed)) continue;
          }
          enter(rec->topo, local, name, run_left, run_pairs);
        }
      }
      if (run_left) left.fetch_add(run_left, std::memory_order_relaxed);
      if (run_pairs) pairs.fetch_add(run_pairs, std::memory_order_relaxed);
    });
  }
  if (left.load() != pairs.load()) return count_mesh_edges_by_corners(ctx);
  MeshEdgeCounts out;
  out.vertices = static_cast<std::int64_t>(count_seen(seen.get(), names));
  seen.reset();
  std::vector<const Local*> all;
  for (const Local& l : locals)
    if (l.by_group.size() == groups) all.push_back(&l);
  const auto edges = tbb::parallel_reduce(
      Range(0, groups, 1), std::pair<std::int64_t, std::int64_t>{0, 0},
      [&](const Range& r, std::pair<std::int64_t, std::int64_t> sum) {
        std::vector<uint32_t> start(kGroup + 1), ends;
        for (std::size_t g = r.begin(); g != r.end(); ++g) {
          // The group's far ends ordered by lower end (counted out), then
          // each lower end's few far ends sorted.
          auto each = [&](auto&& fn) {
            for (const Local* l : all) {
              const Entries& e = l->by_group[g];
              for (std::size_t b = 0; b < e.blocks.size(); ++b) {
                const uint64_t* x = e.blocks[b];
                const std::size_t m = b + 1 == e.blocks.size() ? e.fill : kBlock;
                for (std::size_t i = 0; i < m; ++i) fn(x[i]);
              }
            }
          };
          std::fill(start.begin(), start.end(), 0);
          std::size_t n = 0;
          each([&](uint64_t x) {
            ++start[((x >> 32) & (kGroup - 1)) + 1];
            ++n;
          });
          if (n == 0) continue;
          for (std::size_t v = 0; v < kGroup; ++v) start[v + 1] += start[v];
          ends.resize(n);
          each([&](uint64_t x) { ends[start[(x >> 32) & (kGroup - 1)]++] = static_cast<uint32_t>(x); });
          // start[v] now ends lower end v's far ends.
          for (std::size_t v = 0; v < kGroup; ++v) {
            uint32_t* lo = ends.data() + (v == 0 ? 0 : start[v - 1]);
            uint32_t* hi = ends.data() + start[v];
            count_far_ends(lo, hi, sum);
          }
        }
        return sum;
      },
      [](auto a, auto b) {
        return std::pair<std::int64_t, std::int64_t>{a.first + b.first, a.second + b.second};
      });
  out.open_edges = edges.first;
  out.multi_edges = edges.second;
  return out;
}

// One walk of the tree's leaves on all cores takes each triangle once (the
// leaf that stamps its record first), keeps its corners' names, flags the
// vertices seen and counts each edge use in the bucket of its lower-named
// end; then each use's far end goes into its bucket and a bucket's few far
// ends, sorted, count the uses of each edge. The order of the walk depends on
// the threads, the counts do not.
MeshEdgeCounts count_mesh_edges_by_corners(MeshContext* ctx) {
  const std::vector<TreeNode*> leaves = tree_leaves(ctx->tree);
  const MeshPoolSlots slots = mesh_pool_slots(POOL_VERTEX);
  const std::size_t names = slots.total;
  Buckets buckets(names);
  std::unique_ptr<std::atomic<uint8_t>[]> seen(new std::atomic<uint8_t>[names]);
  tbb::parallel_for(Range(0, names, kSpan), [&](const Range& r) {
    for (std::size_t v = r.begin(); v != r.end(); ++v) seen[v].store(0, std::memory_order_relaxed);
  });
  // The corners' names of each run of leaves, three per triangle.
  std::vector<std::vector<uint32_t>> corner_names((leaves.size() + kLeaves - 1) / kLeaves);
  const uint32_t stamp = ++ctx->visit_stamp;
  tbb::parallel_for(std::size_t{0}, corner_names.size(), [&](std::size_t run) {
    const std::size_t lo = run * kLeaves, hi = std::min(leaves.size(), lo + kLeaves);
    std::size_t cells = 0;
    for (std::size_t i = lo; i < hi; ++i) cells += leaves[i]->count;
    std::vector<uint32_t>& out = corner_names[run];
    out.reserve(3 * cells);
    for (std::size_t i = lo; i < hi; ++i) {
      for (TriCell* c = leaves[i]->tris; c != nullptr; c = c->next) {
        TriRecord* rec = c->tri;
        if (rec == nullptr) continue;
        std::atomic_ref<uint32_t> mark(rec->stamp);
        uint32_t was = mark.load(std::memory_order_relaxed);
        if (was == stamp || !mark.compare_exchange_strong(was, stamp, std::memory_order_relaxed)) continue;
        const TopoTriangle* t = rec->topo;
        if (t == nullptr || t->v[0] == nullptr || t->v[1] == nullptr || t->v[2] == nullptr) continue;
        std::size_t id[3];
        for (std::size_t k = 0; k < 3; ++k) id[k] = slots.index(t->v[k]);
        // Every vertex comes from the pool; anything else is not counted.
        if (id[0] >= names || id[1] >= names || id[2] >= names) continue;
        for (std::size_t k = 0; k < 3; ++k) {
          seen[id[k]].store(1, std::memory_order_relaxed);
          out.push_back(static_cast<uint32_t>(id[k]));
        }
        for (std::size_t k = 0; k < 3; ++k) buckets.count(std::min(id[k], id[(k + 1) % 3]));
      }
    }
  });
  const std::size_t uses = buckets.starts();
  // Each use's far end into its bucket (in any order).
  std::unique_ptr<uint32_t[]> far(new uint32_t[std::max<std::size_t>(uses, 1)]);
  tbb::parallel_for(std::size_t{0}, corner_names.size(), [&](std::size_t run) {
    const std::vector<uint32_t>& id = corner_names[run];
    for (std::size_t i = 0; i + 3 <= id.size(); i += 3)
      for (std::size_t k = 0; k < 3; ++k) {
        const uint32_t a = id[i + k], b = id[i + (k + 1) % 3];
        far[buckets.place(std::min(a, b))] = std::max(a, b);
      }
  });
  std::vector<std::vector<uint32_t>>().swap(corner_names);
  MeshEdgeCounts out;
  out.vertices = static_cast<std::int64_t>(count_seen(seen.get(), names));
  const auto edges = buckets.edges(far.get());
  out.open_edges = edges.first;
  out.multi_edges = edges.second;
  return out;
}
