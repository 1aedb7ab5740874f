// Walks over the spatial tree of a mesh context, explicit stack, never
// recursion.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_reduce.h>

#include "mesh/mesh_context.h"
#include "mesh/pool.h"
#include "mesh/triangles.h"
#include "mesh/vecbox.h"
#include "util/huge_block.h"

// Calls fn(TreeNode* leaf) for each leaf of the tree under root, left before
// right, with stack as the walk's stack (cleared first). With a box, only
// nodes whose boxes meet it on the first dims axes are entered. fn answers
// false to end the walk; answers false then, true otherwise.
template <class Fn>
bool tree_walk_leaves(TreeNode* root, const float* box, int dims, std::vector<TreeNode*>& stack,
                      Fn&& fn) {
  stack.clear();
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    TreeNode* n = stack.back();
    stack.pop_back();
    if (box && !box_overlaps_inline(n->box, box, dims)) continue;
    if (n->left || n->right) {
      if (n->right) stack.push_back(n->right);
      if (n->left) stack.push_back(n->left);
      continue;
    }
    if (!fn(n)) return false;
  }
  return true;
}

// As above, with a stack of its own.
template <class Fn>
bool tree_walk_leaves(TreeNode* root, const float* box, int dims, Fn&& fn) {
  std::vector<TreeNode*> stack;
  return tree_walk_leaves(root, box, dims, stack, fn);
}

// Calls fn(TriRecord*) once for each record of the tree under root that has a
// topology triangle, under a fresh visit stamp, leaves left before right. With
// a box, only nodes and records whose boxes meet it on all three axes are
// visited (records are stamped before their box test). fn answers false to end
// the walk. Nothing happens (no new stamp) without root or ctx.
template <class Fn>
void tree_walk_records(TreeNode* root, MeshContext* ctx, const float* box, Fn&& fn) {
  if (!root || !ctx) return;
  const uint32_t stamp = ++ctx->visit_stamp;
  tree_walk_leaves(root, box, 3, [&](TreeNode* n) {
    for (TriCell* c = n->tris; c; c = c->next) {
      TriRecord* r = c->tri;
      if (!r || r->stamp == stamp) continue;
      r->stamp = stamp;
      if (!r->topo || (box && !box_overlaps_inline(r->box, box, 3))) continue;
      if (!fn(r)) return false;
    }
    return true;
  });
}

// Walks of big trees on all cores: the leaves in walk order cut into this
// many runs of about equal cell counts (the same runs for any number of
// threads); trees of fewer cells than tree_walk_parallel_cells() (65536 at
// start; tests lower it) are walked in place.
inline constexpr std::size_t kWalkRuns = 64;
inline std::size_t& tree_walk_parallel_cells() {
  static std::size_t cells = 65536;
  return cells;
}
// Records between the steps of a run of the ordered walk.
inline constexpr std::size_t kWalkBatch = 16;

// The default sized() of tree_walk_records_runs.
struct WalkNoSizes {
  void operator()(std::size_t, std::size_t) const {}
};

// Scratch array of n trivially copyable items, unwritten, in huge pages when
// big. Throws std::bad_alloc.
template <class U>
class WalkBlock {
 public:
  explicit WalkBlock(std::size_t n) : bytes_(n * sizeof(U)) {
    data_ = static_cast<U*>(huge_block_alloc(bytes_));
    if (!data_) throw std::bad_alloc();
  }
  ~WalkBlock() { huge_block_free(data_, bytes_); }
  WalkBlock(const WalkBlock&) = delete;
  WalkBlock& operator=(const WalkBlock&) = delete;
  U* data() { return data_; }

 private:
  std::size_t bytes_;
  U* data_;
};

// The leaves of the tree under root in walk order and where each run of
// them starts (runs + 1 places; run k is leaves[first[k] .. first[k + 1])).
// Empty when the tree has fewer than tree_walk_parallel_cells() cells. Throws
// std::bad_alloc.
struct TreeWalkRuns {
  std::vector<TreeNode*> leaves;
  std::vector<std::size_t> first;
};
inline void tree_leaf_runs(TreeNode* root, TreeWalkRuns& out);

// As tree_walk_records without a box, on all cores for a big tree: fn(r, &v)
// says whether record r gives a value v (it may be asked more than once for a
// record, on any thread: it only reads, or writes what may be written again), and take(run, r, v) is called once
// for each record that gives one. run (below kWalkRuns) is the run of leaves
// of the record's first cell in walk order, and within a run take comes in
// walk order (runs on their own threads), so that the runs' results joined
// in run order are those of the walk in place. A small tree, or any tree
// with one thread allowed, is walked in place as run 0. The context's visit
// stamp ends ahead by up to kWalkRuns + 1, no record's past it (on all cores
// a record keeps the stamp of the run that took it). The walk cannot be
// ended early. Corners: fn reads the corners of the record's triangle, which
// are fetched ahead for it. Bare: records without a triangle are asked too.
// sized(run, n), when given, is told before a run's first take that at most
// n takes come for it (a walk in place is run 0 with no bound given). Throws
// std::bad_alloc.
template <class T, bool Corners = false, bool Bare = false, class Fn, class Take,
          class Sized = WalkNoSizes>
void tree_walk_records_runs(TreeNode* root, MeshContext* ctx, Fn&& fn, Take&& take, Sized&& sized = {}) {
  if (!root || !ctx) return;
  // The walk in place, as run 0.
  const auto walk_in_place = [&] {
    if constexpr (Bare) {
      const uint32_t stamp = ++ctx->visit_stamp;
      tree_walk_leaves(root, nullptr, 3, [&](TreeNode* n) {
        for (TriCell* c = n->tris; c; c = c->next) {
          TriRecord* r = c->tri;
          if (!r || r->stamp == stamp) continue;
          r->stamp = stamp;
          T v{};
          if (fn(r, &v)) take(std::size_t{0}, r, v);
        }
        return true;
      });
    } else {
      tree_walk_records(root, ctx, nullptr, [&](TriRecord* r) {
        T v{};
        if (fn(r, &v)) take(std::size_t{0}, r, v);
        return true;
      });
    }
  };
  TreeWalkRuns runs;
  tree_leaf_runs(root, runs);
  const uint32_t s0 = ctx->visit_stamp;
  if (runs.first.empty() || s0 > std::numeric_limits<uint32_t>::max() - kWalkRuns - 1) {
    walk_in_place();
    return;
  }
  const std::size_t n = runs.first.size() - 1;
  const uint32_t last = s0 + static_cast<uint32_t>(n) + 1;
  if (tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism) <= 1) {
    // One thread: the walk in place, ending as the runs end.
    ctx->visit_stamp = last - 1;
    walk_in_place();
    return;
  }
  // A record with its value; the low bit set: no value.
  static_assert(alignof(TriRecord) > 1);
  struct Entry {
    std::uintptr_t rec;
    T v;
  };
  static_assert(std::is_trivially_copyable_v<Entry>);
  // Room for each run's cells side by side in one block.
  std::vector<std::size_t> at(n + 1, 0);
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t cells = 0;
    for (std::size_t i = runs.first[k]; i < runs.first[k + 1]; ++i) cells += runs.leaves[i]->count;
    at[k + 1] = at[k] + cells;
  }
  WalkBlock<Entry> block(at[n]);
  std::vector<std::size_t> used(n, 0);
  // Where each run's notes are: in the block, or in its own stretch.
  std::vector<Entry*> base(n, nullptr);
  std::vector<std::vector<Entry>> spill(n);
  // (run, record): the run took the record before an earlier run did.
  std::vector<std::vector<std::pair<std::size_t, TriRecord*>>> beaten(n);
  using Runs = tbb::blocked_range<std::size_t>;
  // Each record takes the stamp of the first run that holds it (stamps of
  // earlier walks are at most s0); a run notes the records it took on the
  // way...
  tbb::parallel_for(Runs(0, n, 1), [&](const Runs& rr) {
    for (std::size_t k = rr.begin(); k != rr.end(); ++k) {
      const uint32_t mine = s0 + 1 + static_cast<uint32_t>(k);
      Entry* out = block.data() + at[k];
      // The run's records in walk order into out, each leaf's in the stretch
      // its count gives (the rest of it empty), the cell lists of a few
      // leaves followed side by side: their cells lie apart in memory. A list
      // longer than its count sends the run to a stretch of its own, filled
      // leaf by leaf.
      const std::size_t room = at[k + 1] - at[k];
      std::size_t total = room;
      bool fits = true;
      {
        constexpr std::size_t kChains = 8;
        std::size_t pos = 0;
        for (std::size_t i0 = runs.first[k]; fits && i0 < runs.first[k + 1]; i0 += kChains) {
          TriCell* cur[kChains];
          std::size_t to[kChains], end[kChains], m = 0;
          for (std::size_t i = i0; i < std::min(runs.first[k + 1], i0 + kChains); ++i, ++m) {
            cur[m] = runs.leaves[i]->tris;
            to[m] = pos;
            pos += runs.leaves[i]->count;
            end[m] = pos;
          }
          for (bool more = true; more;) {
            more = false;
            for (std::size_t j = 0; j < m; ++j) {
              TriCell* c = cur[j];
              if (!c) continue;
              if (to[j] == end[j]) {
                fits = false;
                cur[j] = nullptr;
                continue;
              }
              out[to[j]++].rec = reinterpret_cast<std::uintptr_t>(c->tri);
              cur[j] = c->next;
              more = true;
            }
          }
          for (std::size_t j = 0; j < m; ++j)
            for (; to[j] < end[j]; ++to[j]) out[to[j]].rec = 0;
        }
      }
      if (!fits) {
        std::vector<Entry>& own = spill[k];
        for (std::size_t i = runs.first[k]; i < runs.first[k + 1]; ++i)
          for (TriCell* c = runs.leaves[i]->tris; c; c = c->next)
            own.push_back(Entry{reinterpret_cast<std::uintptr_t>(c->tri), T{}});
        out = own.data();
        total = own.size();
      }
      base[k] = out;
      // Then in steps a distance apart, so that the waits on memory overlap:
      // a record fetched ahead, claimed (its triangle fetched ahead), its
      // corners fetched ahead (Corners), handed to fn; the records taken
      // packed at the front of out in walk order.
      constexpr std::size_t kClaim = kWalkBatch, kCorners = 2 * kWalkBatch, kHand = 3 * kWalkBatch;
      std::size_t kept = 0;
      const auto claim = [&](std::size_t i) {
        auto* r = reinterpret_cast<TriRecord*>(out[i].rec);
        if (!r) return;
        std::atomic_ref<uint32_t> st(r->stamp);
        uint32_t seen = st.load(std::memory_order_relaxed);
        bool got = false;
        while (!(seen > s0 && seen <= mine)) {
          if (st.compare_exchange_weak(seen, mine, std::memory_order_relaxed)) {
            got = true;
            break;
          }
        }
        if (!got) {
          out[i].rec = 0;
          return;
        }
        // A later run that took it first drops it.
        if (seen > s0) beaten[k].push_back({seen - s0 - 1, r});
        if (r->topo) __builtin_prefetch(r->topo);
      };
      const auto corners = [&](std::size_t i) {
        if constexpr (Corners)
          if (const auto* r = reinterpret_cast<const TriRecord*>(out[i].rec))
            if (const TopoTriangle* t = r->topo)
              for (const MeshVertex* v : t->v) __builtin_prefetch(v);
      };
      const auto hand = [&](std::size_t i) {
        auto* r = reinterpret_cast<TriRecord*>(out[i].rec);
        if (!r) return;
        Entry e{out[i].rec | 1u, T{}};
        if ((Bare || r->topo) && fn(r, &e.v)) e.rec &= ~std::uintptr_t{1};
        out[kept++] = e;
      };
      for (std::size_t j = 0; j < total + kHand; ++j) {
        if (j < total && out[j].rec) __builtin_prefetch(reinterpret_cast<const void*>(out[j].rec));
        if (j >= kClaim && j - kClaim < total) claim(j - kClaim);
        if (j >= kCorners && j - kCorners < total) corners(j - kCorners);
        if (j >= kHand) hand(j - kHand);
      }
      used[k] = kept;
    }
  });
  // ...and keeps all but those an earlier run took after it.
  std::vector<std::vector<TriRecord*>> dropped(n);
  for (const auto& list : beaten)
    for (const auto& [k, r] : list) dropped[k].push_back(r);
  tbb::parallel_for(Runs(0, n, 1), [&](const Runs& rr) {
    for (std::size_t k = rr.begin(); k != rr.end(); ++k) {
      std::vector<TriRecord*>& drop = dropped[k];
      std::sort(drop.begin(), drop.end());
      // A filter of the dropped records: a record whose bit is clear is kept
      // without a search.
      const auto bit = [](const TriRecord* r) {
        return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(r) >> 3) * 0x9E3779B97F4A7C15ull >> 52);
      };
      uint64_t filter[64] = {};
      for (const TriRecord* r : drop) filter[bit(r) >> 6] |= uint64_t{1} << (bit(r) & 63);
      const Entry* got = base[k];
      const std::size_t count = used[k];
      sized(k, count);
      for (std::size_t j = 0; j < count; ++j) {
        const Entry& e = got[j];
        if (e.rec & 1u) continue;
        TriRecord* r = reinterpret_cast<TriRecord*>(e.rec);
        const std::size_t b = bit(r);
        if (((filter[b >> 6] >> (b & 63)) & 1u) && std::binary_search(drop.begin(), drop.end(), r)) continue;
        take(k, r, e.v);
      }
    }
  });
  ctx->visit_stamp = last;
}

// fn(r) for each record of the tree under root with a topology triangle, at
// least once and in no set order (on all cores for a big tree); the records
// end stamped as after tree_walk_records. For work whose result does not
// depend on order or repeats. Throws std::bad_alloc.
// Fetches ahead in a pass over recs[i] before end: the record 16 places on,
// its triangle 8 on and the triangle's corners 4 on.
inline void prefetch_records_ahead(TriRecord* const* recs, std::size_t i, std::size_t end) {
  if (i + 16 < end) __builtin_prefetch(recs[i + 16]);
  if (i + 8 < end)
    if (const TopoTriangle* t = recs[i + 8]->topo) __builtin_prefetch(t);
  if (i + 4 < end)
    if (const TopoTriangle* t = recs[i + 4]->topo)
      for (const MeshVertex* v : t->v) __builtin_prefetch(v);
}

template <class Fn>
void tree_walk_records_unordered(TreeNode* root, MeshContext* ctx, Fn&& fn) {
  if (!root || !ctx) return;
  TreeWalkRuns runs;
  tree_leaf_runs(root, runs);
  if (runs.first.empty()) {
    tree_walk_records(root, ctx, nullptr, [&](TriRecord* r) {
      fn(r);
      return true;
    });
    return;
  }
  const uint32_t stamp = ++ctx->visit_stamp;
  using Leaves = tbb::blocked_range<std::size_t>;
  tbb::parallel_for(Leaves(0, runs.leaves.size()), [&](const Leaves& lr) {
    // The records of the leaves first, the cell lists of a few followed side
    // by side (their cells lie apart in memory); then each record, its
    // triangle and the triangle's corners fetched ahead of fn.
    constexpr std::size_t kChains = 8;
    std::vector<TriRecord*> recs;
    for (std::size_t i0 = lr.begin(); i0 < lr.end(); i0 += kChains) {
      TriCell* cur[kChains];
      std::size_t m = 0;
      for (std::size_t i = i0; i < std::min(lr.end(), i0 + kChains); ++i) cur[m++] = runs.leaves[i]->tris;
      for (bool more = true; more;) {
        more = false;
        for (std::size_t j = 0; j < m; ++j)
          if (TriCell* c = cur[j]) {
            if (c->tri) recs.push_back(c->tri);
            cur[j] = c->next;
            more = true;
          }
      }
    }
    const std::size_t n = recs.size();
    for (std::size_t j = 0; j < n; ++j) {
      prefetch_records_ahead(recs.data(), j, n);
      TriRecord* r = recs[j];
      std::atomic_ref<uint32_t> st(r->stamp);
      if (st.load(std::memory_order_relaxed) != stamp) st.store(stamp, std::memory_order_relaxed);
      if (r->topo) fn(r);
    }
  });
}

// Every node of the tree under root: done = value.
inline void tree_set_all_done(TreeNode* root, uint32_t value) {
  std::vector<TreeNode*> stack;
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    TreeNode* n = stack.back();
    stack.pop_back();
    n->done = value;
    if (n->left) stack.push_back(n->left);
    if (n->right) stack.push_back(n->right);
  }
}

// Appends the leaves of the tree under n (not null) to leaves, left before
// right. Throws std::bad_alloc.
inline void tree_gather_leaves(TreeNode* n, std::vector<TreeNode*>& leaves) {
  if (n->left) {
    tree_gather_leaves(n->left, leaves);
    tree_gather_leaves(n->right, leaves);
  } else {
    leaves.push_back(n);
  }
}

// Stamps r unless it holds stamp already: true for the one caller, of those
// racing on all cores, that stamped it.
inline bool record_stamp_first(TriRecord* r, uint32_t stamp) {
  std::atomic_ref<uint32_t> st(r->stamp);
  uint32_t seen = st.load(std::memory_order_relaxed);
  return seen != stamp && st.compare_exchange_strong(seen, stamp, std::memory_order_relaxed);
}

// The reduction of each triangle of the tree, once, on all cores for a big
// tree: add(acc, t) into parts that start as init and join(a, b) joins;
// add must be safe to run at once on different triangles and the result
// must not depend on their order. The records end stamped with a fresh visit
// stamp, as tree_walk_records leaves them.
template <class T, class Add, class Join>
T tree_reduce_triangles(MeshContext* ctx, T init, Add&& add, Join&& join) {
  constexpr uint32_t kParallelFrom = 4096;
  if (!ctx || !ctx->tree) return init;
  std::vector<TreeNode*> leaves;
  if (ctx->tri_count >= kParallelFrom) {
    try {
      tree_gather_leaves(ctx->tree, leaves);
    } catch (const std::bad_alloc&) {
      leaves.clear();
    }
  }
  if (leaves.empty()) {
    T acc = init;
    tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
      add(acc, r->topo);
      return true;
    });
    return acc;
  }
  const uint32_t stamp = ++ctx->visit_stamp;
  using Range = tbb::blocked_range<std::size_t>;
  return tbb::parallel_reduce(
      Range(0, leaves.size(), 16), init,
      [&](const Range& range, T acc) {
        for (std::size_t i = range.begin(); i != range.end(); ++i)
          for (TriCell* c = leaves[i]->tris; c; c = c->next)
            if (c->tri && record_stamp_first(c->tri, stamp) && c->tri->topo) add(acc, c->tri->topo);
        return acc;
      },
      join);
}

// fn(TopoTriangle*) once for each triangle of the tree (tree_reduce_triangles)
// and the sum of its answers.
template <class Fn>
int32_t tree_each_triangle_parallel(MeshContext* ctx, Fn&& fn) {
  return tree_reduce_triangles(
      ctx, int32_t{0}, [&](int32_t& sum, TopoTriangle* t) { sum += fn(t); },
      [](int32_t a, int32_t b) { return a + b; });
}

// The records of up to n cells from c on into recs, each fetched ahead (cells
// without a record skipped); c moves past them. Answers how many.
inline std::size_t take_leaf_records(TriCell*& c, TriRecord** recs, std::size_t n) {
  std::size_t k = 0;
  for (; c && k < n; c = c->next) {
    if (!c->tri) continue;
    __builtin_prefetch(c->tri);
    recs[k++] = c->tri;
  }
  return k;
}

inline void tree_leaf_runs(TreeNode* root, TreeWalkRuns& out) {
  out.leaves.clear();
  out.first.clear();
  if (!root) return;
  tree_walk_leaves(root, nullptr, 3, [&](TreeNode* leaf) {
    out.leaves.push_back(leaf);
    return true;
  });
  std::size_t total = 0;
  for (const TreeNode* leaf : out.leaves) total += leaf->count;
  if (total < tree_walk_parallel_cells() || total == 0) {
    out.leaves.clear();
    return;
  }
  // Run k ends with the leaf that takes the cells past (k + 1) / runs of them.
  out.first.reserve(kWalkRuns + 1);
  out.first.push_back(0);
  std::size_t cells = 0;
  for (std::size_t i = 0; i < out.leaves.size() && out.first.size() < kWalkRuns; ++i) {
    cells += out.leaves[i]->count;
    if (cells * kWalkRuns >= total * out.first.size()) out.first.push_back(i + 1);
  }
  if (out.first.back() != out.leaves.size()) out.first.push_back(out.leaves.size());
}
