#include "mesh/tree_build.h"

#include <algorithm>
#include <atomic>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/combinable.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/parallel_reduce.h>

#include "mesh/pool.h"
#include "mesh/triangles.h"
#include "mesh/vecbox.h"
#include "util/unfilled_vector.h"

namespace {

using Flags = UnfilledVector<uint8_t>;
// Record numbers in list order.
using Stream = UnfilledVector<uint32_t>;

// The records in list order: a run downwards in memory from the first (as a
// read makes them) is kept as its first alone.
struct Records {
  TriRecord* top = nullptr;
  UnfilledVector<TriRecord*> list;
  TriRecord* operator[](std::size_t k) const { return top ? top - k : list[k]; }
};

constexpr std::size_t kParallelBuild = 65536;
std::size_t g_parallel_from = kParallelBuild;
bool g_line_splits = true;
bool g_fine_leaf_blocks = true;

// Items looked ahead in walks through scattered memory.
constexpr std::size_t kAhead = 8;

// Streams from this long are split on their own task.
constexpr std::size_t kTaskStream = 4096;
// Shorter streams are taken record by record through their subtree instead of
// being split in halves level by level.
constexpr std::size_t kWalkStream = 8192;

// The insertion's three-axis box test.
inline bool overlaps(const float* a, const float* b) {
  return static_cast<bool>((a[0] <= b[3]) & (b[0] <= a[3]) & (a[1] <= b[4]) & (b[1] <= a[4]) &
                           (a[2] <= b[5]) & (b[2] <= a[5]));
}

// The halves of a node differ from it only in the split axis: a box that
// overlaps the node overlaps the lower half when it starts at or below the
// middle (bit 0) and the upper one when it ends at or above it (bit 1).
inline unsigned sides(const float* b, uint32_t axis, float mid) {
  return static_cast<unsigned>(b[axis] <= mid) | (static_cast<unsigned>(mid <= b[axis + 3]) << 1);
}

// Where a node splits on axis.
inline float middle(const float* box, uint32_t axis) {
  return static_cast<float>((static_cast<double>(box[axis]) + box[axis + 3]) * 0.5);
}

// A node of the replayed tree; a leaf's items are record numbers in the order
// they were pushed (its list is their reverse).
struct Node {
  std::unique_ptr<Node> left, right;
  float mid = 0;  // where it is split (an inner node)
  uint32_t axis = 0;
  float box[6];
  std::vector<uint32_t> items;
  uint32_t split_retry = 0;
};

// A split the one-by-one build would first have checked against the cell
// budget: while record k was inserted, adding `copies` cells.
struct SplitEvent {
  uint32_t k;
  uint32_t copies;
};

struct PerThread {
  uint32_t max_depth = 0;
  uint32_t max_leaf = 0;
  uint64_t drops = 0;  // cells of a split that went to neither half
  std::vector<SplitEvent> splits;
};

struct Replay {
  const Records* records = nullptr;
  const TriRecord* rec(std::size_t k) const { return (*records)[k]; }
  uint32_t bucket = 0;
  uint32_t depth_limit = 0;
  uint32_t deepen_threshold = 0;
  // The one-by-one build's tree-wide counts while the prefix is replayed in
  // order (exact); the halves replayed apart keep theirs per thread.
  uint64_t leaf_cells = 0;
  uint64_t tri_count = 0;
  // Splits the cell budget refused while in order.
  uint64_t refused = 0;
  PerThread prefix;
  bool in_order = true;
  tbb::combinable<PerThread> local;
  // The first record apart after which a leaf held more than the depth
  // threshold; the replay apart stops past it.
  std::atomic<uint32_t> trigger{UINT32_MAX};

  void note_trigger(uint32_t k) {
    uint32_t seen = trigger.load(std::memory_order_relaxed);
    while (k < seen && !trigger.compare_exchange_weak(seen, k, std::memory_order_relaxed)) {
    }
  }
  bool past_trigger(uint32_t k) const { return k > trigger.load(std::memory_order_relaxed); }
  // Cells copied by the splits made apart, and the count that stops them.
  std::atomic<uint64_t> copies{0};
  uint64_t copy_limit = UINT64_MAX;
  std::atomic<bool> overflow{false};

  void add_cell() {
    if (in_order) ++leaf_cells;
  }

  // split_is_useful, with its axis; the cell budget at once while in order,
  // else checked afterwards.
  bool useful(Node& n, uint32_t depth, uint32_t k, PerThread& pt, uint32_t& axis) {
    const std::size_t count = n.items.size();
    if (count < n.split_retry) return false;
    axis = depth % 3;
    float mid = middle(n.box, axis);
    const float* box = rec(k)->box;
    unsigned sk = sides(box, axis, mid);
    uint64_t total = 1 + count, in_l = sk & 1, in_r = sk >> 1;
    bool same_boxes = true;
    unsigned same = 7;
    for (uint32_t j : n.items) {
      const float* b = rec(j)->box;
      const unsigned sj = sides(b, axis, mid);
      in_l += sj & 1;
      in_r += sj >> 1;
      same_boxes = same_boxes && std::memcmp(b, box, sizeof rec(j)->box) == 0;
      same &= tree_same_spans(b, box);
    }
    if (const uint32_t line = tree_split_axis(depth, same); line != axis) {
      axis = line;
      mid = middle(n.box, axis);
      sk = sides(box, axis, mid);
      in_l = sk & 1;
      in_r = sk >> 1;
      for (uint32_t j : n.items) {
        const unsigned sj = sides(rec(j)->box, axis, mid);
        in_l += sj & 1;
        in_r += sj >> 1;
      }
    }
    const uint64_t copies = in_l + in_r > total ? in_l + in_r - total : 0;
    const bool over_budget =
        in_order && leaf_cells + copies > 8 * (tri_count + 1) + 4ull * bucket;
    if (over_budget) ++refused;  // only while in order
    if ((same_boxes && in_l == total && in_r == total) || over_budget) {
      n.split_retry = count > UINT32_MAX / 2 ? UINT32_MAX : static_cast<uint32_t>(2 * count);
      return false;
    }
    if (!in_order)
      pt.splits.push_back(SplitEvent{k, static_cast<uint32_t>(std::min<uint64_t>(copies, UINT32_MAX))});
    return true;
  }

  // At a leaf: takes k, or splits and answers false (k goes on in the halves).
  bool take(Node& n, uint32_t depth, uint32_t k, PerThread& pt) {
    pt.max_depth = std::max(pt.max_depth, depth);
    uint32_t axis = 0;
    if (n.items.size() < bucket || depth >= depth_limit || !useful(n, depth, k, pt, axis)) {
      n.items.push_back(k);
      add_cell();
      pt.max_leaf = std::max<uint32_t>(pt.max_leaf, static_cast<uint32_t>(n.items.size()));
      if (!in_order && depth_limit < 16 && n.items.size() > deepen_threshold) note_trigger(k);
      return true;
    }
    const uint64_t copied = split(n, axis, pt);
    if (!in_order && copies.fetch_add(copied, std::memory_order_relaxed) + copied > copy_limit) {
      overflow.store(true, std::memory_order_relaxed);
      note_trigger(0);
    }
    if (!in_order && depth_limit < 16 &&
        std::max(n.left->items.size(), n.right->items.size()) > deepen_threshold)
      note_trigger(k);
    return false;
  }

  // insert_walk over the replayed subtree n.
  // Record k overlaps n.
  void insert(Node* n, uint32_t depth, uint32_t k, PerThread& pt) {
    const float* b = rec(k)->box;
    for (;; n = n->right.get(), ++depth) {
      if (!n->left && take(*n, depth, k, pt)) return;
      const unsigned s = sides(b, n->axis, n->mid);
      if (s & 1) insert(n->left.get(), depth + 1, k, pt);
      if (!(s & 2)) return;
    }
  }

  // The subtree n at depth takes stream[from...] in order; leaves and halves
  // on their own tasks.
  void run(Node& n, uint32_t depth, Stream& stream, std::size_t from) {
    std::size_t pos = from;
    if (stream.size() - pos < kWalkStream) {
      // Short streams walk the subtree record by record, as the insertions do.
      PerThread& pt = local.local();
      for (; pos < stream.size() && !past_trigger(stream[pos]); ++pos)
        insert(&n, depth, stream[pos], pt);
      return;
    }
    if (!n.left) {
      PerThread& pt = local.local();
      while (pos < stream.size() && !past_trigger(stream[pos]) && take(n, depth, stream[pos], pt))
        ++pos;
      if (pos == stream.size() || past_trigger(stream[pos])) return;
    }
    // The rest of the stream goes on in the halves.
    Stream ls, rs;
    halves(n, stream, pos, ls, rs);
    Stream().swap(stream);
    Node& l = *n.left;
    Node& r = *n.right;
    if (ls.size() + rs.size() >= kTaskStream) {
      tbb::parallel_invoke([&] { run(l, depth + 1, ls, 0); }, [&] { run(r, depth + 1, rs, 0); });
    } else {
      run(l, depth + 1, ls, 0);
      run(r, depth + 1, rs, 0);
    }
  }

  // The tree as it stands in an array for the walks to the leaves: a node
  // is its split (axis, middle) and its halves, a half with kLeaf set being
  // that leaf's number (the leaves numbered in walk order).
  static constexpr uint32_t kLeaf = 1u << 31;
  struct FlatNode {
    float mid;
    uint32_t axis;
    uint32_t left, right;
  };
  struct FlatTree {
    std::vector<FlatNode> nodes;
    uint32_t root = 0;
    uint32_t depth = 0;  // of the deepest leaf
    uint32_t add(const Node* n, uint32_t d, uint32_t& leaves) {
      depth = std::max(depth, d);
      if (!n->left) return kLeaf | leaves++;
      const auto at = static_cast<uint32_t>(nodes.size());
      nodes.push_back(FlatNode{n->mid, n->axis, 0, 0});
      const uint32_t l = add(n->left.get(), d + 1, leaves);
      const uint32_t r = add(n->right.get(), d + 1, leaves);
      nodes[at].left = l;
      nodes[at].right = r;
      return at;
    }
    // Calls hit(leaf) for each leaf box b reaches, in walk order (b overlaps
    // the root); stack: room for depth + 1 halves.
    template <typename Hit>
    void reach(const float* b, uint32_t* stack, Hit&& hit) const {
      std::size_t sp = 0;
      uint32_t c = root;
      for (;;) {
        while (!(c & kLeaf)) {
          const FlatNode& x = nodes[c];
          const unsigned s = sides(b, x.axis, x.mid);
          if (s == 3) {
            stack[sp++] = x.right;
            c = x.left;
          } else if (s) {
            c = s == 1 ? x.left : x.right;
          } else {
            break;
          }
        }
        if (c & kLeaf) hit(c & ~kLeaf);
        if (sp == 0) return;
        c = stack[--sp];
      }
    }
  };

  // A leaf as it stood before a pass apart reached it.
  struct Kept {
    Node* leaf;
    std::vector<uint32_t> items;
    uint32_t split_retry;
  };
  // The leaves the last pass apart reached, as they were.
  std::vector<Kept> kept;

  // Takes the last pass apart back: the tree as it was before it.
  void take_back() {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, kept.size(), 16),
                      [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i) {
        Kept& k = kept[i];
        k.leaf->left.reset();
        k.leaf->right.reset();
        k.leaf->items = std::move(k.items);
        k.leaf->split_retry = k.split_retry;
      }
    });
    kept.clear();
  }

  // Every leaf of the tree as it stands takes, in order, the records
  // [next, n) of the stream that reach it (found in one walk per record), the
  // leaves on all cores; the leaves reached are kept as they were.
  void run_leaves(Node& top, const Flags& placed, std::size_t next,
                  std::size_t n) {
    using Range = tbb::blocked_range<std::size_t>;
    std::vector<Node*> leaves;
    std::vector<uint32_t> depth;
    collect_leaves(&top, 0, leaves, depth);
    const std::size_t nl = leaves.size();
    const std::size_t block = leaf_block(n - next, nl);
    const std::size_t blocks = (n - next + block - 1) / block;
    // at[q * nl + i]: records of block q for leaf i, then where they go in
    // leaf i's stream.
    std::vector<uint32_t> at(blocks * nl, 0);
    // Each placed record of block q goes to every leaf it reaches, one block
    // to a task: counted first, then placed. A record that reaches one leaf
    // keeps it in between (else kMany), the others are walked again.
    constexpr uint32_t kMany = UINT32_MAX;
    UnfilledVector<uint32_t> only(n - next);
    FlatTree flat;
    {
      uint32_t leaf_count = 0;
      flat.root = flat.add(&top, 0, leaf_count);
    }
    // fn(i, mine, stack) for each placed record i of the blocks, mine its
    // block's row of at, on all cores.
    auto each_placed = [&](auto&& fn) {
      tbb::parallel_for(Range(0, blocks, 1), [&](const Range& r) {
        std::vector<uint32_t> stack(flat.depth + 1);
        for (std::size_t q = r.begin(); q != r.end(); ++q) {
          uint32_t* mine = at.data() + q * nl;
          const std::size_t end = std::min(n, next + (q + 1) * block);
          for (std::size_t i = next + q * block; i < end; ++i)
            if (placed[i]) fn(i, mine, stack.data());
        }
      });
    };
    each_placed([&](std::size_t i, uint32_t* mine, uint32_t* stack) {
      uint32_t hits = 0, first = 0;
      flat.reach(rec(i)->box, stack, [&](uint32_t leaf) {
        ++mine[leaf];
        first = hits++ == 0 ? leaf : first;
      });
      only[i - next] = hits == 1 ? first : kMany;
    });
    // Leaf-major: leaf i's records of every block, block by block.
    std::vector<Stream> parts(nl);
    for (std::size_t i = 0; i < nl; ++i) {
      uint32_t pos = 0;
      for (std::size_t q = 0; q < blocks; ++q) {
        const uint32_t c = at[q * nl + i];
        at[q * nl + i] = pos;
        pos += c;
      }
      parts[i].resize(pos);
    }
    each_placed([&](std::size_t i, uint32_t* mine, uint32_t* stack) {
      const uint32_t leaf = only[i - next];
      if (leaf != kMany) {
        parts[leaf][mine[leaf]++] = static_cast<uint32_t>(i);
        return;
      }
      flat.reach(rec(i)->box, stack, [&](uint32_t leaf) {
        parts[leaf][mine[leaf]++] = static_cast<uint32_t>(i);
      });
    });
    UnfilledVector<uint32_t>().swap(only);
    std::vector<uint32_t>().swap(at);
    kept.clear();
    for (std::size_t i = 0; i < nl; ++i)
      if (!parts[i].empty()) kept.push_back(Kept{leaves[i], {}, leaves[i]->split_retry});
    tbb::parallel_for(Range(0, kept.size(), 16), [&](const Range& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i) kept[i].items = kept[i].leaf->items;
    });
    tbb::parallel_for(Range(0, nl, 1), [&](const Range& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i) run(*leaves[i], depth[i], parts[i], 0);
    });
  }

  // Records of a block of run_leaves for span records and nl leaves: short
  // spans in many blocks, so that their walks run on all cores, but no more
  // than about 1M counts in all (or the blocks of the longest).
  static std::size_t leaf_block(std::size_t span, std::size_t nl) {
    constexpr std::size_t kLeast = 1024, kMost = 1 << 14, kCounts = 1 << 20;
    if (!g_fine_leaf_blocks) return kMost;
    const std::size_t block = std::clamp<std::size_t>(span / 64, kLeast, kMost);
    const std::size_t per_block = std::max<std::size_t>(kCounts / std::max<std::size_t>(nl, 1), 1);
    return std::min(kMost, std::max(block, span / per_block + 1));
  }

  static void collect_leaves(Node* n, uint32_t d, std::vector<Node*>& leaves,
                             std::vector<uint32_t>& depth) {
    if (n->left) {
      collect_leaves(n->left.get(), d + 1, leaves, depth);
      collect_leaves(n->right.get(), d + 1, leaves, depth);
      return;
    }
    leaves.push_back(n);
    depth.push_back(d);
  }

  // stream[from...] filtered by the halves of n, in order; long
  // streams in blocks on all cores. A short stream's room becomes the lower
  // half's.
  void halves(const Node& n, Stream& stream, std::size_t from, Stream& ls,
              Stream& rs) {
    const std::size_t len = stream.size() - from;
    const uint32_t axis = n.axis;
    const float mid = n.mid;
    constexpr std::size_t kBlock = 1 << 14;
    if (len < 4 * kBlock) {
      rs.resize(len);
      std::size_t w = 0, v = 0;
      for (std::size_t j = from; j < stream.size(); ++j) {
        const uint32_t k = stream[j];
        const unsigned s = sides(rec(k)->box, axis, mid);
        stream[w] = k;
        w += s & 1;
        rs[v] = k;
        v += s >> 1;
      }
      stream.resize(w);
      rs.resize(v);
      ls = std::move(stream);
      return;
    }
    using Range = tbb::blocked_range<std::size_t>;
    const std::size_t blocks = (len + kBlock - 1) / kBlock;
    Flags side(len);  // bit 0 lower half, bit 1 upper half
    std::vector<std::size_t> at_l(blocks + 1, 0), at_r(blocks + 1, 0);
    tbb::parallel_for(Range(0, blocks, 1), [&](const Range& r) {
      for (std::size_t q = r.begin(); q != r.end(); ++q) {
        std::size_t nl = 0, nr = 0;
        const std::size_t end = std::min(len, (q + 1) * kBlock);
        for (std::size_t j = q * kBlock; j < end; ++j) {
          const auto f = static_cast<uint8_t>(sides(rec(stream[from + j])->box, axis, mid));
          side[j] = f;
          nl += f & 1;
          nr += f >> 1;
        }
        at_l[q + 1] = nl;
        at_r[q + 1] = nr;
      }
    });
    for (std::size_t q = 0; q < blocks; ++q) {
      at_l[q + 1] += at_l[q];
      at_r[q + 1] += at_r[q];
    }
    ls.resize(at_l.back());
    rs.resize(at_r.back());
    tbb::parallel_for(Range(0, blocks, 1), [&](const Range& r) {
      for (std::size_t q = r.begin(); q != r.end(); ++q) {
        std::size_t il = at_l[q], ir = at_r[q];
        const std::size_t end = std::min(len, (q + 1) * kBlock);
        for (std::size_t j = q * kBlock; j < end; ++j) {
          if (side[j] & 1) ls[il++] = stream[from + j];
          if (side[j] & 2) rs[ir++] = stream[from + j];
        }
      }
    });
  }

  // split_leaf: the list (items from the last pushed) goes to the halves;
  // an item in both gets a new cell in the upper one.
  uint64_t split(Node& n, uint32_t axis, PerThread& pt) {
    n.axis = axis;
    n.left = std::make_unique<Node>();
    n.right = std::make_unique<Node>();
    Node& l = *n.left;
    Node& r = *n.right;
    box_copy(n.box, l.box);
    box_copy(n.box, r.box);
    const float mid = middle(n.box, axis);
    n.mid = mid;
    l.box[axis + 3] = mid;
    r.box[axis] = mid;
    l.items.reserve(n.items.size());
    r.items.reserve(n.items.size());
    uint64_t copied = 0;
    for (std::size_t i = n.items.size(); i-- > 0;) {
      const uint32_t j = n.items[i];
      const unsigned s = sides(rec(j)->box, axis, mid);
      const bool in_l = (s & 1) != 0, in_r = (s & 2) != 0;
      if (in_l) l.items.push_back(j);
      if (in_r) r.items.push_back(j);
      if (in_l && in_r) {
        add_cell();
        ++copied;
      }
      if (!in_l && !in_r) ++pt.drops;
    }
    std::vector<uint32_t>().swap(n.items);
    pt.max_leaf = std::max<uint32_t>(
        pt.max_leaf, static_cast<uint32_t>(std::max(l.items.size(), r.items.size())));
    return copied;
  }
};

void gather(Node* n, std::vector<Node*>& nodes, std::vector<Node*>& leaves) {
  nodes.push_back(n);
  if (n->left) {
    gather(n->left.get(), nodes, leaves);
    gather(n->right.get(), nodes, leaves);
  } else {
    leaves.push_back(n);
  }
}

uint64_t cells_of(const Node& n) {
  if (n.left) return cells_of(*n.left) + cells_of(*n.right);
  return n.items.size();
}

// Whether the cell budget allows the splits made apart (their records from
// `first` on). The tree's cell count while record k was inserted is at most
// the cells of records up to k in the tree now plus the cells dropped (the
// count is never lowered). counted: per record, whether it adds to tri_count.
bool splits_within_budget(std::vector<SplitEvent>& splits, const Node& top, uint64_t drops,
                          const Flags& counted, std::size_t first,
                          uint32_t bucket) {
  if (splits.empty()) return true;
  std::sort(splits.begin(), splits.end(),
            [](const SplitEvent& x, const SplitEvent& y) { return x.k < y.k; });
  std::vector<const Node*> leaves;
  std::vector<const Node*> stack{&top};
  uint64_t cells = drops;
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->left) {
      stack.push_back(n->right.get());
      stack.push_back(n->left.get());
    } else {
      leaves.push_back(n);
      cells += n->items.size();
    }
  }
  const uint64_t floor = 4ull * bucket;
  std::vector<SplitEvent> close;  // splits the whole tree's cells would not allow
  std::vector<uint64_t> close_counted;
  uint64_t counted_before = static_cast<uint64_t>(
      std::count(counted.begin(), counted.begin() + static_cast<std::ptrdiff_t>(first), 1));
  std::size_t i = first;
  for (const SplitEvent& split : splits) {
    if (split.k > i) {
      counted_before += static_cast<uint64_t>(
          std::count(counted.begin() + static_cast<std::ptrdiff_t>(i),
                     counted.begin() + static_cast<std::ptrdiff_t>(split.k), 1));
      i = split.k;
    }
    if (cells + split.copies > 8 * (counted_before + 1) + floor) {
      close.push_back(split);
      close_counted.push_back(counted_before);
    }
  }
  if (close.empty()) return true;
  // Cells by the first close split at or after their record (records past
  // the last one count for none).
  const uint32_t last = close.back().k;
  tbb::combinable<std::vector<uint64_t>> part(
      [&] { return std::vector<uint64_t>(close.size(), 0); });
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, leaves.size(), 16),
                    [&](const tbb::blocked_range<std::size_t>& r) {
    std::vector<uint64_t>& mine = part.local();
    for (std::size_t i = r.begin(); i != r.end(); ++i)
      for (uint32_t j : leaves[i]->items) {
        if (j > last) continue;
        auto it = std::lower_bound(close.begin(), close.end(), j,
                                   [](const SplitEvent& x, uint32_t v) { return x.k < v; });
        ++mine[static_cast<std::size_t>(it - close.begin())];
      }
  });
  std::vector<uint64_t> upto(close.size(), 0);
  part.combine_each([&](const std::vector<uint64_t>& v) {
    for (std::size_t c = 0; c < v.size(); ++c) upto[c] += v[c];
  });
  uint64_t sum = drops;
  for (std::size_t c = 0; c < close.size(); ++c) {
    sum += upto[c];
    if (sum + close[c].copies > 8 * (close_counted[c] + 1) + floor) return false;
  }
  return true;
}

// tri_assign_id on every record in list order, ctx->tri_count before record i
// being the records counted before it, on all cores. Before a record with a
// triangle the last id becomes max(last id, tri_count) and a triangle without
// id takes the next one, so a run of records turns the last id x into
// max(x + a, b): such steps compose, block by block.
constexpr std::size_t kIdBlock = 1 << 14;
constexpr int64_t kNoFloor = INT64_MIN / 4;

struct IdStep {
  int64_t a = 0;             // ids the block's triangles take
  int64_t b = kNoFloor;      // the floor, less the count before the block
  uint64_t counted = 0;      // records of the block counted
  bool takes = false;        // a triangle of the block has no id
};

// The step of record i (triangle topo, t counted before it in its block).
inline void id_step_add(IdStep& s, const TopoTriangle* topo, int64_t t) {
  if (!topo) return;
  const int64_t z = topo->id == 0;
  s.a += z;
  s.b = std::max(s.b, t) + z;
  s.takes = s.takes || z != 0;
}

// The ids from the blocks' steps; false (nothing changed) when an id would
// pass INT32_MAX.
bool assign_ids_in_order(const Records& recs, const Flags& counted, std::size_t n,
                         const std::vector<IdStep>& step, MeshContext* ctx) {
  using Range = tbb::blocked_range<std::size_t>;
  const std::size_t blocks = step.size();
  std::vector<uint64_t> count_at(blocks + 1, 0);
  for (std::size_t q = 0; q < blocks; ++q) count_at[q + 1] = count_at[q] + step[q].counted;
  std::vector<int64_t> last_at(blocks + 1);
  last_at[0] = ctx->last_id;
  for (std::size_t q = 0; q < blocks; ++q) {
    const int64_t floor =
        step[q].b == kNoFloor ? kNoFloor : step[q].b + static_cast<int64_t>(count_at[q]);
    last_at[q + 1] = std::max(last_at[q] + step[q].a, floor);
    if (last_at[q + 1] > INT32_MAX) return false;
  }
  tbb::parallel_for(Range(0, blocks, 1), [&](const Range& r) {
    for (std::size_t q = r.begin(); q != r.end(); ++q) {
      if (!step[q].takes) continue;
      int64_t x = last_at[q];
      auto t = static_cast<int64_t>(count_at[q]);
      const std::size_t end = std::min(n, (q + 1) * kIdBlock);
      for (std::size_t i = q * kIdBlock; i < end; ++i) {
        if (TopoTriangle* topo = recs[i]->topo) {
          x = std::max(x, t);
          if (topo->id == 0) topo->id = static_cast<int32_t>(++x);
        }
        t += counted[i];
      }
    }
  });
  ctx->last_id = static_cast<int32_t>(last_at[blocks]);
  ctx->tri_count = static_cast<uint32_t>(count_at[blocks]);
  return true;
}

// Ids given to the records' triangles ahead: records [q * kIdBlock, upto[q])
// of each block; taken back (to 0) unless kept.
struct Numbered {
  Numbered(const Records& r, std::size_t blocks) : recs(r), upto(blocks, 0) {}
  Numbered(const Numbered&) = delete;
  Numbered& operator=(const Numbered&) = delete;
  ~Numbered() {
    for (std::size_t q = 0; q < upto.size(); ++q) clear(q);
  }
  void take_back() {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, upto.size(), 1),
                      [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t q = r.begin(); q != r.end(); ++q) clear(q);
    });
  }
  void clear(std::size_t q) {
    for (std::size_t i = q * kIdBlock; i < upto[q]; ++i) recs[i]->topo->id = 0;
    upto[q] = 0;
  }
  void keep() { upto.assign(upto.size(), 0); }
  const Records& recs;
  std::vector<std::size_t> upto;
};

// The cells of a list that hold a record, in list order. A list that is one
// run of adjacent cells from the head downwards (as a read makes it) is kept
// as its head alone.
class ListCells {
 public:
  // count: the records as the caller knows them.
  void walk(TriCell* head, std::size_t count, std::size_t& null_cells) {
    if (head && count >= kCheckRun && run_on_all_cores(head, count)) return;
    const auto top = reinterpret_cast<std::uintptr_t>(head);
    const auto rec_top = reinterpret_cast<std::uintptr_t>(head ? head->tri : nullptr);
    std::size_t i = 0;
    bool recs_run = true;
    TriCell* c = head;
    for (; c && c->tri && reinterpret_cast<std::uintptr_t>(c) == top - i * sizeof(TriCell); c = c->next) {
      recs_run = recs_run && reinterpret_cast<std::uintptr_t>(c->tri) == rec_top - i * sizeof(TriRecord);
      ++i;
    }
    if (!c) {
      top_ = head;
      n_ = i;
      if (recs_run && i > 0) rec_top_ = head->tri;
      return;
    }
    list_.reserve(i + 1024);
    for (c = head; c; c = c->next) {
      if (c->tri)
        list_.push_back(c);
      else
        ++null_cells;
    }
    n_ = list_.size();
  }
  std::size_t size() const { return n_; }
  static constexpr std::size_t kCheckRun = 1 << 16;
  // The records too are a run downwards from the first cell's: that record.
  TriRecord* record_run() const { return rec_top_; }
  bool is_run() const { return top_ != nullptr; }
  TriCell* operator[](std::size_t i) const { return top_ ? top_ - i : list_[i]; }

 private:
  // Whether the list is the run of count cells downwards from head, holding
  // records (checked on all cores where the cells lie in one chunk of the
  // pool, so that every cell read is the pool's).
  bool run_on_all_cores(TriCell* head, std::size_t count) {
    const MeshPoolSlots slots = mesh_pool_slots(POOL_CELL);
    if (slots.slot != sizeof(TriCell) || slots.base.empty()) return false;
    std::size_t below = 0;
    if (!slots.holds(head, &below) || below + 1 < count) return false;
    using Range = tbb::blocked_range<std::size_t>;
    const auto rec_top = reinterpret_cast<std::uintptr_t>(head->tri);
    struct Seen {
      bool cells = true, recs = true;
    };
    const Seen seen = tbb::parallel_reduce(
        Range(0, count, 1 << 14), Seen{},
        [&](const Range& r, Seen s) {
          if (s.cells) check_run(head, r.begin(), r.end(), count, rec_top, s.cells, s.recs);
          return s;
        },
        [](Seen a, Seen b) { return Seen{a.cells && b.cells, a.recs && b.recs}; });
    if (!seen.cells) return false;
    top_ = head;
    n_ = count;
    if (seen.recs) rec_top_ = head->tri;
    return true;
  }
  // Cells [from, to) of the supposed run from top: each holds a record and
  // links to the one below (the last of count to none). The cells are the
  // pool's but may be free ones.
  __attribute__((no_sanitize("address"))) static void check_run(
      const TriCell* top, std::size_t from, std::size_t to, std::size_t count,
      std::uintptr_t rec_top, bool& cells, bool& recs) {
    for (std::size_t i = from; i < to; ++i) {
      const TriCell* c = top - i;
      const TriCell* below = i + 1 < count ? top - (i + 1) : nullptr;
      if (!c->tri || c->next != below) {
        cells = false;
        return;
      }
      recs = recs && reinterpret_cast<std::uintptr_t>(c->tri) == rec_top - i * sizeof(TriRecord);
    }
  }

  TriCell* top_ = nullptr;  // a run: cell i is top_ - i
  TriRecord* rec_top_ = nullptr;
  std::size_t n_ = 0;
  std::vector<TriCell*> list_;
};

// Frees a chain of cells in order.
void free_chain(TriCell* c, MeshContext* ctx) { trilist_free(&c, ctx); }

// pooled: the new nodes and cells come from the pools one by one (slots freed
// before first), not in a block of their own each.
int build(TriCell** list, std::size_t count, bool consume, bool clear_stamps, bool pooled,
          MeshContext* ctx) {
  using Range = tbb::blocked_range<std::size_t>;
  ListCells cells;  // the list's cells holding a record, in list order
  std::size_t null_cells = 0;
  cells.walk(*list, count, null_cells);
  const std::size_t n = cells.size();
  if (n >= UINT32_MAX - 1) return -1;
  // Filled on all cores below, not zeroed first.
  Records recs;
  {
    // A run of records downwards from the first cell's needs no list.
    const auto top = reinterpret_cast<std::uintptr_t>(n ? cells[0]->tri : nullptr);
    const bool run = cells.record_run() || (n > 0 && !cells.is_run() && tbb::parallel_reduce(
        Range(0, n, 1 << 14), true,
        [&](const Range& r, bool ok) {
          for (std::size_t i = r.begin(); ok && i != r.end(); ++i)
            ok = reinterpret_cast<std::uintptr_t>(cells[i]->tri) == top - i * sizeof(TriRecord);
          return ok;
        },
        [](bool x, bool y) { return x && y; }));
    if (run)
      recs.top = cells[0]->tri;
    else
      recs.list.resize(n);
  }
  // counted: the insertion adds to tri_count (it is not refused at a leaf).
  // placed: it reaches a leaf.
  UnfilledVector<uint8_t> counted(n), placed(n);
  TreeNode* root = ctx->tree;
  const bool refuse = ctx->duplicate_cb != nullptr;
  // Whether every record has a triangle without id: then the ids are simply
  // the next ones in list order.
  std::atomic<bool> all_fresh{true};
  // The blocks' steps of the ids (see assign_ids_in_order).
  std::vector<IdStep> id_steps((n + kIdBlock - 1) / kIdBlock);
  // While every record has a triangle without id, the ids are simply the
  // next ones in list order: given on the way, each block's from its start
  // up to the first record that has an id or no triangle, and taken back
  // unless all were given and the tree is built.
  const bool may_number =
      ctx->last_id >= 0 && n <= static_cast<std::size_t>(INT32_MAX - ctx->last_id);
  Numbered numbered(recs, id_steps.size());
  tbb::parallel_for(Range(0, id_steps.size(), 1), [&](const Range& r) {
    bool fresh = true;
    for (std::size_t q = r.begin(); q != r.end(); ++q) {
      IdStep& step = id_steps[q];
      const std::size_t end = std::min(n, (q + 1) * kIdBlock);
      bool numbering = may_number;
      numbered.upto[q] = q * kIdBlock;
      for (std::size_t i = q * kIdBlock; i < end; ++i) {
        // The triangles fetched ahead, then (for the point test) their
        // corners' points.
        if (i + 2 * kAhead < end) {
          const TriRecord* a = recs.top ? recs[i + 2 * kAhead] : cells[i + 2 * kAhead]->tri;
          if (const TopoTriangle* t = a->topo) {
            __builtin_prefetch(t->v, 0);
            __builtin_prefetch(&t->id, 1);
          }
        }
        if (refuse && i + kAhead < end) {
          const TriRecord* a = recs.top ? recs[i + kAhead] : cells[i + kAhead]->tri;
          if (const TopoTriangle* t = a->topo)
            for (const MeshVertex* v : t->v) __builtin_prefetch(v, 0);
        }
        TriRecord* rec = recs.top ? recs[i] : cells[i]->tri;
        if (!recs.top) recs.list[i] = rec;
        if (clear_stamps && rec->stamp != 0) rec->stamp = 0;
        const bool reaches = overlaps(root->box, rec->box);
        const bool refused = reaches && refuse && trirec_is_point_sized(root, rec) != 0;
        counted[i] = !refused;
        placed[i] = reaches && !refused;
        const bool no_id = rec->topo && rec->topo->id == 0;
        fresh = fresh && no_id;
        id_step_add(step, rec->topo, static_cast<int64_t>(step.counted));
        step.counted += counted[i];
        if (numbering && no_id) {
          rec->topo->id = ctx->last_id + 1 + static_cast<int32_t>(i);
        } else if (numbering) {
          numbering = false;
          numbered.upto[q] = i;
        }
      }
      if (numbering) numbered.upto[q] = end;
    }
    if (!fresh) all_fresh.store(false, std::memory_order_relaxed);
  });
  if (!all_fresh.load() || !may_number) numbered.take_back();
  // In order while the depth limit may still grow, for a start of the list;
  // the rest apart, the depth and bucket fixed. When a leaf apart passes the
  // depth threshold, the depth grows at the next record: the part apart is
  // taken back (the tree as it was before it) and replayed in order up to
  // that record, and the rest goes apart again.
  Replay replay;
  replay.records = &recs;
  replay.bucket = ctx->bucket_size;
  replay.depth_limit = ctx->depth_limit;
  replay.deepen_threshold = ctx->deepen_threshold;
  std::unique_ptr<Node> top = std::make_unique<Node>();
  box_copy(root->box, top->box);
  PerThread all;  // the part done: in order and apart (when it stood)
  std::size_t next = 0;
  // In order from next up to `until` and on while the depth is to grow.
  auto in_order = [&](std::size_t until, bool to_full_depth) {
    replay.in_order = true;
    replay.refused = 0;
    replay.prefix = std::move(all);
    replay.tri_count = static_cast<uint64_t>(
        std::count(counted.begin(), counted.begin() + static_cast<std::ptrdiff_t>(next), 1));
    replay.leaf_cells = replay.prefix.drops + cells_of(*top);
    for (; next < n; ++next) {
      const bool deepen =
          replay.depth_limit < 16 && replay.prefix.max_leaf > replay.deepen_threshold;
      if ((to_full_depth && replay.depth_limit >= 16) || (next >= until && !deepen)) break;
      if (deepen) {
        ++replay.depth_limit;
        replay.bucket *= 2;
        replay.deepen_threshold = 10u * replay.bucket;
      }
      if (placed[next]) replay.insert(top.get(), 0, static_cast<uint32_t>(next), replay.prefix);
      replay.tri_count += counted[next];
    }
    all = std::move(replay.prefix);
    replay.prefix = PerThread{};
    replay.in_order = false;
  };
  // After a replay whose part apart copied past the budget of the whole list
  // (splits that copy nearly every triangle, as a fan on one edge makes), the
  // next ones go in order at once, every eighth trying apart again: the same
  // tree either way.
  const bool all_in_order = ctx->replay_in_order % 8 != 0;
  bool gave_up = false;
  if (all_in_order)
    in_order(n, false);
  else
    in_order(std::max<std::size_t>(n / 32, 4096), true);
  // Records apart in windows while the depth may grow, each twice the last
  // (back to the first size after the depth grew): a window the depth grows
  // in is taken back, and the shorter the window, the less work is lost. So
  // too at full depth after the budget refused a split in order (caps that
  // fan round one corner): a window whose splits pass the budget grows, and
  // the first that does not sends the rest in order.
  const std::size_t first_window = std::max<std::size_t>(n / 32, 4096);
  std::size_t window = first_window;
  while (next < n) {
    const bool probe = replay.depth_limit < 16 || replay.refused > 0;
    const std::size_t end = probe ? std::min(n, next + window) : n;
    replay.trigger.store(UINT32_MAX);
    replay.copies.store(0);
    replay.overflow.store(false);
    // Copies past the budget of the whole list: a split on the way was
    // refused: the part apart goes in order.
    replay.copy_limit = 8 * (static_cast<uint64_t>(n) + 1) + 4ull * replay.bucket;
    replay.local.clear();
    replay.run_leaves(*top, placed, next, end);
    uint32_t trigger = replay.trigger.load();
    PerThread apart;
    replay.local.combine_each([&](const PerThread& pt) {
      apart.max_depth = std::max(apart.max_depth, pt.max_depth);
      apart.max_leaf = std::max(apart.max_leaf, pt.max_leaf);
      apart.drops += pt.drops;
      apart.splits.insert(apart.splits.end(), pt.splits.begin(), pt.splits.end());
    });
    replay.local.clear();
    const bool overflow = replay.overflow.load();
    gave_up = gave_up || overflow;
    bool rest_in_order = false;
    if (overflow ||
        (trigger == UINT32_MAX &&
         !splits_within_budget(apart.splits, *top, all.drops + apart.drops, counted,
                               next, replay.bucket))) {
      trigger = static_cast<uint32_t>(end - 2);  // all of it in order
      rest_in_order = replay.depth_limit >= 16;
    }
    if (trigger == UINT32_MAX) {
      all.max_depth = std::max(all.max_depth, apart.max_depth);
      all.max_leaf = std::max(all.max_leaf, apart.max_leaf);
      all.drops += apart.drops;
      next = end;
      window *= 2;
      replay.kept.clear();
      continue;
    }
    replay.take_back();
    window = first_window;
    in_order(rest_in_order ? n : static_cast<std::size_t>(trigger) + 2, false);
  }
  ctx->replay_in_order = all_in_order ? ctx->replay_in_order + 1 : (gave_up ? 1 : 0);
  // The replay is the one-by-one build's tree: make it.
  std::vector<Node*> nodes, leaves;
  gather(top.get(), nodes, leaves);
  const std::size_t leaf_count = leaves.size();
  if (leaf_count >= UINT32_MAX) return -1;
  uint64_t cells_total = all.drops;
  for (Node* leaf : leaves) cells_total += leaf->items.size();
  std::vector<std::size_t> fresh_at(leaf_count + 1, 0);  // new cells of each leaf
  std::vector<uint32_t> first_leaf;
  if (consume) {
    // Each record's cell goes to the first leaf holding it: every leaf
    // lowers the record's mark to itself where it sees a later one (two
    // leaves may race, leaving either), then the leaves before the mark found
    // on a second pass lower it in turn.
    first_leaf.assign(n, UINT32_MAX);
    tbb::parallel_for(Range(0, leaf_count, 16), [&](const Range& r) {
      for (std::size_t li = r.begin(); li != r.end(); ++li) {
        const auto leaf = static_cast<uint32_t>(li);
        const std::vector<uint32_t>& items = leaves[li]->items;
        for (std::size_t j = 0; j < items.size(); ++j) {
          if (j + kAhead < items.size()) __builtin_prefetch(&first_leaf[items[j + kAhead]], 1);
          std::atomic_ref<uint32_t> f(first_leaf[items[j]]);
          if (leaf < f.load(std::memory_order_relaxed)) f.store(leaf, std::memory_order_relaxed);
        }
      }
    });
  }
  // New cells of each leaf; a leaf before a record's mark is put aside. The
  // marks do not change while the leaves are counted.
  using Lower = std::vector<std::pair<uint32_t, uint32_t>>;
  tbb::combinable<Lower> lower;
  tbb::parallel_for(Range(0, leaf_count, 16), [&](const Range& r) {
    for (std::size_t li = r.begin(); li != r.end(); ++li) {
      std::size_t fresh = 0;
      const auto leaf = static_cast<uint32_t>(li);
      const std::vector<uint32_t>& items = leaves[li]->items;
      if (!consume) {
        fresh_at[li + 1] = items.size();
        continue;
      }
      for (std::size_t j = 0; j < items.size(); ++j) {
        if (j + kAhead < items.size()) __builtin_prefetch(&first_leaf[items[j + kAhead]]);
        const uint32_t mark = first_leaf[items[j]];
        fresh += mark != leaf;
        if (leaf < mark) lower.local().emplace_back(items[j], leaf);
      }
      fresh_at[li + 1] = fresh;
    }
  });
  // A leaf put aside takes the record's cell from the leaf holding the mark
  // (counted without a new cell for it, the other with one): the counts
  // change hands, the lowest leaf winning in any order.
  lower.combine_each([&](const Lower& v) {
    for (const auto& [k, leaf] : v) {
      const uint32_t mark = first_leaf[k];
      if (leaf >= mark) continue;
      --fresh_at[leaf + 1];
      ++fresh_at[mark + 1];
      first_leaf[k] = leaf;
    }
  });
  lower.clear();
  for (std::size_t li = 0; li < leaf_count; ++li) fresh_at[li + 1] += fresh_at[li];
  const std::size_t fresh_total = fresh_at.back();
  std::vector<TreeNode*> made(nodes.size());
  std::vector<TreeNode*> leaf_nodes;
  leaf_nodes.reserve(leaf_count);
  TreeNode* node_block = nullptr;
  TriCell* cell_block = nullptr;
  std::vector<TreeNode*> pooled_nodes;
  std::vector<TriCell*> pooled_cells;
  if (pooled) {
    pooled_nodes.reserve(nodes.size() - 1);
    pooled_cells.reserve(fresh_total);
    bool ok = true;
    while (ok && pooled_nodes.size() + 1 < nodes.size()) {
      auto* t = pool_new<TreeNode>(POOL_NODE);
      ok = t != nullptr;
      if (ok) pooled_nodes.push_back(t);
    }
    while (ok && pooled_cells.size() < fresh_total) {
      auto* c = pool_new<TriCell>(POOL_CELL);
      ok = c != nullptr;
      if (ok) pooled_cells.push_back(c);
    }
    if (!ok) {
      for (TreeNode* t : pooled_nodes) mesh_pool_free(POOL_NODE, t);
      for (TriCell* c : pooled_cells) mesh_pool_free(POOL_CELL, c);
      return -1;
    }
  } else {
    node_block = nodes.size() > 1
                     ? static_cast<TreeNode*>(mesh_pool_alloc_block(POOL_NODE, nodes.size() - 1))
                     : nullptr;
    cell_block = fresh_total > 0
                     ? static_cast<TriCell*>(mesh_pool_alloc_block(POOL_CELL, fresh_total))
                     : nullptr;
    if ((nodes.size() > 1 && !node_block) || (fresh_total > 0 && !cell_block)) {
      // Back to the pools one by one, as they were handed out.
      for (std::size_t i = 0; node_block && i + 1 < nodes.size(); ++i)
        mesh_pool_free(POOL_NODE, node_block + i);
      for (std::size_t i = 0; cell_block && i < fresh_total; ++i)
        mesh_pool_free(POOL_CELL, cell_block + i);
      return -1;
    }
  }

  // Ids as the insertions assign them, tri_count counting up on the way.
  if (all_fresh.load() && may_number) {
    // tri_count never passes last_id here: no record is skipped.
    numbered.keep();
    ctx->last_id += static_cast<int32_t>(n);
    ctx->tri_count = static_cast<uint32_t>(std::count(counted.begin(), counted.end(), 1));
  } else if (!assign_ids_in_order(recs, counted, n, id_steps, ctx)) {
    // Ids past INT32_MAX: as the insertions give them.
    uint32_t tri_count = 0;
    for (std::size_t i = 0; i < n; ++i) {
      ctx->tri_count = tri_count;
      tri_assign_id(recs[i], 0, ctx);
      tri_count += counted[i];
    }
    ctx->tri_count = tri_count;
  }
  ctx->depth_limit = replay.depth_limit;
  ctx->bucket_size = replay.bucket;
  ctx->deepen_threshold = replay.deepen_threshold;
  ctx->max_depth = all.max_depth;
  ctx->max_leaf = all.max_leaf;
  ctx->leaf_cells = static_cast<uint32_t>(cells_total);

  // The cells no leaf took (freed at the end, in list order) are chained
  // while the list is whole.
  TriCell* left = nullptr;
  std::size_t untaken = 0;
  if (consume) {
    untaken = tbb::parallel_reduce(
        Range(0, n, 1 << 14), std::size_t{0},
        [&](const Range& r, std::size_t sum) {
          for (std::size_t i = r.begin(); i != r.end(); ++i) sum += first_leaf[i] == UINT32_MAX;
          return sum;
        },
        [](std::size_t a, std::size_t b) { return a + b; });
  }
  if (consume && untaken + null_cells == 0) {
    *list = nullptr;
  } else if (consume) {
    // The cells no leaf took, freed in list order.
    TriCell** tail = &left;
    std::size_t k = 0;
    for (TriCell* c = *list; c;) {
      TriCell* next = c->next;
      const bool taken = c->tri && k < n && cells[k] == c && first_leaf[k] != UINT32_MAX;
      if (c->tri && k < n && cells[k] == c) ++k;
      if (!taken) {
        c->next = nullptr;
        *tail = c;
        tail = &c->next;
      }
      c = next;
    }
    *list = nullptr;
  }
  // Nodes in walk order, the root first.
  made[0] = root;
  for (std::size_t i = 1; i < nodes.size(); ++i)
    made[i] = pooled ? pooled_nodes[i - 1] : node_block + (i - 1);
  {
    // Preorder numbering, as gather's.
    std::size_t at = 0;
    struct Walk {
      std::vector<TreeNode*>& made;
      std::vector<TreeNode*>& leaf_nodes;
      std::size_t& at;
      void operator()(Node* e, TreeNode* t) {
        box_copy(e->box, t->box);
        t->split_retry = e->split_retry;
        t->done = 0;
        t->count = 0;
        t->tris = nullptr;
        if (!e->left) {
          t->left = t->right = nullptr;
          leaf_nodes.push_back(t);
          return;
        }
        TreeNode* l = made[++at];
        t->left = l;
        (*this)(e->left.get(), l);
        TreeNode* r = made[++at];
        t->right = r;
        (*this)(e->right.get(), r);
      }
    } walk{made, leaf_nodes, at};
    walk(top.get(), root);
    // Leaf lists: the last pushed first.
    tbb::parallel_for(Range(0, leaf_count, 16), [&](const Range& r) {
      for (std::size_t li = r.begin(); li != r.end(); ++li) {
        const std::vector<uint32_t>& items = leaves[li]->items;
        TreeNode* t = leaf_nodes[li];
        std::size_t fresh = fresh_at[li];
        TriCell* head = nullptr;
        for (std::size_t j = 0; j < items.size(); ++j) {
          if (j + kAhead < items.size()) {
            const uint32_t a = items[j + kAhead];
            if (consume && first_leaf[a] == li)
              __builtin_prefetch(cells[a], 1);
            else
              __builtin_prefetch(recs[a], 1);
          }
          const uint32_t k = items[j];
          TriCell* c;
          if (consume && first_leaf[k] == li) {
            c = cells[k];
          } else {
            c = pooled ? pooled_cells[fresh++] : cell_block + fresh++;
            c->tri = recs[k];
            std::atomic_ref<int32_t>(recs[k]->refs).fetch_add(1, std::memory_order_relaxed);
          }
          c->next = head;
          head = c;
        }
        t->tris = head;
        t->count = static_cast<uint32_t>(items.size());
      }
    });
  }
  free_chain(left, ctx);
  return 1;
}

// tree_build_parallel for lists of at least `from` records (build: pooled).
int build_from(TriCell** list, uint32_t count, bool consume, bool clear_stamps, bool pooled,
               std::size_t from, MeshContext* ctx) {
  if (!ctx->tree || ctx->tree->left || ctx->tree->tris || ctx->dims != 3 || ctx->tree_param_cb)
    return -1;
  if (ctx->duplicate_cb && ctx->duplicate_cb != trirec_is_point_sized) return -1;
  std::size_t n = 0;
  for (TriCell* c = *list; c && n < from; c = c->next) n += c->tri != nullptr;
  if (n < from) return -1;
  try {
    return build(list, count, consume, clear_stamps, pooled, ctx);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

}  // namespace

int tree_build_parallel(TriCell** list, uint32_t count, bool consume, bool clear_stamps,
                        MeshContext* ctx) {
  const int built = build_from(list, count, consume, clear_stamps, false, g_parallel_from, ctx);
#ifdef __GLIBC__
  // The replay's lists were spread over the threads' heaps: their free room
  // goes back to the system rather than stay beside what comes next.
  if (built == 1 && count >= g_parallel_from) malloc_trim(0);
#endif
  return built;
}

int tree_build_replay(TriCell** list, uint32_t count, MeshContext* ctx) {
  return build_from(list, count, false, false, true, 0, ctx);
}

uint32_t tree_split_axis(uint32_t depth, unsigned same) {
  const uint32_t axis = depth % 3;
  // The depth's axis and exactly one more.
  const unsigned others = same & 7u & ~(1u << axis);
  if (!g_line_splits || !(same >> axis & 1u) || others == 0 || (others & (others - 1)) != 0)
    return axis;
  return static_cast<uint32_t>(__builtin_ctz(~same & 7u));
}

void tree_parallel_build_from(std::size_t n) { g_parallel_from = n; }

void tree_line_splits(bool on) { g_line_splits = on; }

void tree_fine_leaf_blocks(bool on) { g_fine_leaf_blocks = on; }

void tree_build_state_reset() {
  g_parallel_from = kParallelBuild;
  g_line_splits = true;
  g_fine_leaf_blocks = true;
}
