#include "mesh/topology.h"

#include <algorithm>
#include <chrono>
#include <bit>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_reduce.h>
#include <oneapi/tbb/parallel_sort.h>

#include "core/shell.h"
#include "mesh/kernel_values.h"
#include "mesh/pool.h"
#include "mesh/triquery.h"
#include "mesh/tree_cells.h"
#include "mesh/tree_walk.h"
#include "mesh/tritri.h"
#include "mesh/turn_area.h"
#include "mesh/vecbox.h"
#include "mesh/weld.h"
#include "util/unfilled_vector.h"

int& edge_uses_sorted_in_place = g_mesh_kernel.edge_uses_sorted_in_place;
int& guarded_run_rebuilt = g_mesh_kernel.guarded_run_rebuilt;
int& guarded_edges_apart = g_mesh_kernel.guarded_edges_apart;
int& open_collect_walked = g_mesh_kernel.open_collect_walked;
int& guarded_on_slots = g_mesh_kernel.guarded_on_slots;
int& edge_fill_walks = g_mesh_kernel.edge_fill_walks;
int& edge_fill_reads = g_mesh_kernel.edge_fill_reads;

namespace {

TopologyState g_state;

// Meshes from this many triangles are matched on all cores.
constexpr std::size_t kParallelMatch = 4096;
std::size_t g_parallel_match = kParallelMatch;
// Collections taken from a weld's kept list.
std::size_t g_walked_taken = 0;
// Whether the tolerance weld takes its vertices from the collection's walks,
// and how often it did.
bool g_weld_takes_collection = true;
// Whether the tolerance weld's collection clears status bits when asked
// (off: the caller's own walk clears them).
bool g_bits_cleared_on_collection = true;
std::size_t g_weld_collection_taken = 0;

void set_err(int* err) {
  if (err) *err = 1;
}

bool has_corners(const TopoTriangle* t) { return t && t->v[0] && t->v[1] && t->v[2]; }

// Clears the status bits of mask (bit n for status bit n).
void status_clear(TopoTriangle* t, uint64_t mask) {
  if (!t) return;
  for (int i = 0; i < 8; ++i) t->status[i] = static_cast<uint8_t>(t->status[i] & ~(mask >> (8 * i)));
}

// std::reverse of a long list, its halves' swaps on all cores.
void reverse_on_all_cores(TopoTriangle** tris, std::size_t n) {
  using Range = tbb::blocked_range<std::size_t>;
  if (n < (std::size_t{1} << 16)) {
    std::reverse(tris, tris + n);
    return;
  }
  tbb::parallel_for(Range(0, n / 2, std::size_t{1} << 14), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) std::swap(tris[i], tris[n - 1 - i]);
  });
}

int neighbour_count(const TopoTriangle* t) {
  return (t->nb[0] != nullptr) + (t->nb[1] != nullptr) + (t->nb[2] != nullptr);
}

bool marks_clash(const TopoTriangle* a, const TopoTriangle* b) {
  return (toptri_bit(a, TRI_BIT_INPUT_MARK_A) && toptri_bit(b, TRI_BIT_INPUT_MARK_B)) ||
         (toptri_bit(a, TRI_BIT_INPUT_MARK_B) && toptri_bit(b, TRI_BIT_INPUT_MARK_A));
}

bool has_dup_or_overlap(const TopoTriangle* t) {
  return toptri_bit(t, TRI_BIT_DUPLICATE) || toptri_bit(t, TRI_BIT_OVERLAP);
}

// ---- Collection filters ------------------------------------------------------------

int filter_all(TriRecord*, RepairRunState*) { return 1; }

int filter_open(TriRecord* rec, RepairRunState*) {
  const TopoTriangle* t = rec->topo;
  return (t && neighbour_count(t) < 3) ? 1 : 2;
}

int filter_open_in_shell(TriRecord* rec, RepairRunState*) {
  const TopoTriangle* t = rec->topo;
  return (t && t->shell == g_state.current_shell && neighbour_count(t) < 3) ? 1 : 2;
}

int filter_set_pass(TriRecord* rec, RepairRunState*) {
  const TopoTriangle* t = rec->topo;
  return (t && toptri_set_id(t) == g_state.current_pass && neighbour_count(t) < 3) ? 1 : 2;
}

int filter_open_or_set(TriRecord* rec, RepairRunState*) {
  const TopoTriangle* t = rec->topo;
  if (!t) return 2;
  return neighbour_count(t) < 3 || toptri_set_id(t) == g_state.open_or_set ? 1 : 2;
}

int filter_degenerate(TriRecord* rec, RepairRunState*) {
  const TopoTriangle* t = rec->topo;
  if (!t) return 2;
  return (t->v[0] == t->v[1] || t->v[1] == t->v[2] || t->v[0] == t->v[2]) ? 1 : 2;
}

// filter_open_or_set and filter_open, each with the degenerate triangles too.
int filter_open_or_set_or_degenerate(TriRecord* rec, RepairRunState* rs) {
  return filter_open_or_set(rec, rs) == 1 || filter_degenerate(rec, rs) == 1 ? 1 : 2;
}
int filter_open_or_degenerate(TriRecord* rec, RepairRunState* rs) {
  return filter_open(rec, rs) == 1 || filter_degenerate(rec, rs) == 1 ? 1 : 2;
}

// Filters that only read the record and its triangle, so that a collection
// may ask them on all cores, and more than once for a record.
bool filter_is_pure(RunTriFilter f) {
  return f == filter_open || f == filter_open_in_shell || f == filter_set_pass ||
         f == filter_open_or_set || f == filter_degenerate ||
         f == filter_open_or_set_or_degenerate || f == filter_open_or_degenerate;
}

bool push_record(TriCell** list, TriRecord* rec, int* count, MeshContext* ctx) {
  TriCell* c = trilist_push(list, 0, ctx);
  if (!c) return false;
  c->tri = tri_addref(rec);
  if (count) ++*count;
  return true;
}

bool collect_walk(TreeNode* n, RunTriFilter filter, RepairRunState* rs, TriCell** list,
                  int* count, MeshContext* ctx) {
  if (n->left)
    return collect_walk(n->left, filter, rs, list, count, ctx) &&
           collect_walk(n->right, filter, rs, list, count, ctx);
  for (TriCell* c = n->tris; c; c = c->next) {
    TriRecord* r = c->tri;
    if (!r || r->stamp == ctx->visit_stamp) continue;
    r->stamp = ctx->visit_stamp;
    int answer = filter ? filter(r, rs) : 1;
    if ((answer == 0 || answer == 1) && !push_record(list, r, count, ctx)) return false;
  }
  return true;
}

// collect_walk with a pure filter asked on all cores: put(r) for each record
// it takes, in walk order, each at its first sight, and every record seen
// ends stamped, as in the walk. false when memory ran out or put answered
// false.
template <class Put>
bool walk_taken_parallel(TreeNode* root, RunTriFilter filter, RepairRunState* rs,
                         MeshContext* ctx, Put&& put) {
  std::vector<TreeNode*> leaves;
  std::vector<std::vector<TriRecord*>> taken;
  try {
    tree_gather_leaves(root, leaves);
    taken.resize(leaves.size());
  } catch (const std::bad_alloc&) {
    return false;
  }
  const uint32_t stamp = ctx->visit_stamp;
  std::atomic<bool> failed{false};
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, leaves.size(), 16),
                    [&](const tbb::blocked_range<std::size_t>& range) {
    for (std::size_t i = range.begin(); i != range.end(); ++i) {
      for (TriCell* c = leaves[i]->tris; c; c = c->next) {
        TriRecord* r = c->tri;
        if (!r) continue;
        const int answer = filter(r, rs);
        if (answer != 0 && answer != 1) {
          std::atomic_ref<uint32_t>(r->stamp).store(stamp, std::memory_order_relaxed);
          continue;
        }
        try {
          taken[i].push_back(r);
        } catch (const std::bad_alloc&) {
          failed.store(true, std::memory_order_relaxed);
          return;
        }
      }
    }
  });
  if (failed.load()) return false;
  for (const std::vector<TriRecord*>& leaf : taken) {
    for (TriRecord* r : leaf) {
      if (r->stamp == stamp) continue;
      r->stamp = stamp;
      if (!put(r)) return false;
    }
  }
  return true;
}

// The records go on the list.
bool collect_walk_parallel(TreeNode* root, RunTriFilter filter, RepairRunState* rs,
                           TriCell** list, int* count, MeshContext* ctx) {
  return walk_taken_parallel(root, filter, rs, ctx,
                             [&](TriRecord* r) { return push_record(list, r, count, ctx); });
}

// Trees from this many triangles are collected on all cores when the filter
// allows it.
constexpr uint32_t kParallelCollect = 4096;

bool collect_with(TreeNode* root, RunTriFilter filter, RepairRunState* rs, TriCell** list,
                  int* count, MeshContext* ctx) {
  *list = nullptr;
  if (count) *count = 0;
  ++ctx->visit_stamp;
  if (!root) return true;
  const bool parallel = filter_is_pure(filter) && ctx->tri_count >= kParallelCollect;
  if (parallel ? collect_walk_parallel(root, filter, rs, list, count, ctx)
               : collect_walk(root, filter, rs, list, count, ctx))
    return true;
  trilist_free(list, ctx);
  if (count) *count = 0;
  return false;
}

// The vertices of the collected triangles' corners, each once, taken on the
// collection's last walks (see collect_triangles_kept).
struct CornerVertices {
  std::unique_ptr<const MeshVertex*[]> buffer;
  WeldTakenVertices taken;
  bool valid = false;
  // Whether a listed triangle has two corner slots on one vertex, when the
  // counting walk told (on the walks on all cores).
  bool degenerate_known = false;
  bool degenerate = false;
};

// The triangles with three corners that a collection of every record would
// list, in its order (the walk's last first), stamped as it stamps them, in
// an array instead of list cells; *cornerless (when given) counts the records
// left out for want of corners. false on exhausted memory.
//
// On all cores: each record first takes the number of the first leaf that
// holds it (in its stamp, as an atomic minimum), each leaf lists the records
// it holds first, and the leaves' lists are joined in leaf order.
//
// keep(r) (asked on all cores, maybe more than once for a record) leaves out
// the records it refuses; they are stamped all the same.
//
// With corners (on the walks on all cores), *corners gets each vertex of the
// listed triangles' corners once, in no fixed order, their marks cleared
// after, or is left not valid; the marks then end as the weld's own take
// would leave them.
//
// Every record's triangle (listed or not) loses the status bits of clear
// (bit n for status bit n) on the way.
template <class Vec, class Keep>
bool collect_triangles_kept(TreeNode* root, Vec& tris, MeshContext* ctx, std::size_t* cornerless,
                            Keep&& keep, CornerVertices* corners = nullptr, uint64_t clear = 0) {
  ++ctx->visit_stamp;
  if (cornerless) *cornerless = 0;
  if (!root) return true;
  const uint32_t stamp = ctx->visit_stamp;
  std::vector<TreeNode*> leaves;
  std::vector<uint32_t> offset;
  try {
    tree_gather_leaves(root, leaves);
    offset.assign(leaves.size() + 1, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Marks: unseen; first held by leaf i (i); taken by leaf i (i | kTaken).
  // A stamp that could pass for a leaf's taken mark is walked in order.
  constexpr uint32_t kUnseen = UINT32_MAX, kTaken = 0x80000000u;
  if (leaves.size() >= kTaken - 1 || ((stamp & kTaken) && (stamp & ~kTaken) < leaves.size())) {
    try {
      tris.reserve(ctx->tri_count);
      for (TreeNode* leaf : leaves) {
        for (TriCell* c = leaf->tris; c; c = c->next) {
          TriRecord* r = c->tri;
          if (!r || r->stamp == stamp) continue;
          r->stamp = stamp;
          if (clear) status_clear(r->topo, clear);
          if (!keep(r)) continue;
          if (has_corners(r->topo))
            tris.push_back(r->topo);
          else if (cornerless)
            ++*cornerless;
        }
      }
    } catch (const std::bad_alloc&) {
      return false;
    }
    std::reverse(tris.begin(), tris.end());  // a collection pushes each at the head
    return true;
  }
  using Range = tbb::blocked_range<std::size_t>;
  auto stamp_of = [](TriRecord* r) { return std::atomic_ref<uint32_t>(r->stamp); };
  auto each_leaf = [&](auto&& body) {
    tbb::parallel_for(Range(0, leaves.size(), 16), [&](const Range& range) {
      for (std::size_t i = range.begin(); i != range.end(); ++i) body(i, static_cast<uint32_t>(i));
    });
  };
  each_leaf([&](std::size_t i, uint32_t) {
    for (TriCell* c = leaves[i]->tris; c; c = c->next)
      if (c->tri) stamp_of(c->tri).store(kUnseen, std::memory_order_relaxed);
  });
  each_leaf([&](std::size_t i, uint32_t leaf) {
    for (TriCell* c = leaves[i]->tris; c; c = c->next) {
      if (!c->tri) continue;
      auto st = stamp_of(c->tri);
      uint32_t seen = st.load(std::memory_order_relaxed);
      while (leaf < seen && !st.compare_exchange_weak(seen, leaf, std::memory_order_relaxed)) {
      }
    }
  });
  // A leaf takes the records it holds first, once each (also one it holds
  // twice): counted, then placed, the list reversed as it is filled (a
  // collection pushes each at the head).
  // With corners, the count also clears the corners' scratch marks (as the
  // weld's own take does), keeping those it found set; the placing then
  // takes each vertex by its first corner to claim the mark and the marks
  // are cleared after. Where the weld would take nothing (corners mostly of
  // their own) the kept marks go back.
  std::atomic<std::size_t> lacking{0};
  std::atomic<bool> marked{false}, flat{false};
  auto vertex_mark = [](const MeshVertex* v) { return std::atomic_ref<int32_t>(const_cast<MeshVertex*>(v)->mark); };
  using KeptMarks = std::vector<std::pair<const MeshVertex*, int32_t>>;
  tbb::enumerable_thread_specific<KeptMarks> kept_marks;
  auto restore_marks = [&] {
    for (const KeptMarks& k : kept_marks)
      for (const auto& [v, was] : k) vertex_mark(v).store(was, std::memory_order_relaxed);
  };
  each_leaf([&](std::size_t i, uint32_t leaf) {
    uint32_t n = 0, without = 0;
    KeptMarks* kept = nullptr;
    for (TriCell* c = leaves[i]->tris; c; c = c->next) {
      TriRecord* r = c->tri;
      if (!r || stamp_of(r).load(std::memory_order_relaxed) != leaf) continue;
      stamp_of(r).store(leaf | kTaken, std::memory_order_relaxed);
      if (clear) status_clear(r->topo, clear);
      if (!keep(r)) continue;
      if (!has_corners(r->topo)) {
        ++without;
        continue;
      }
      ++n;
      if (!corners) continue;
      const TopoTriangle* t = r->topo;
      if (t->v[0] == t->v[1] || t->v[1] == t->v[2] || t->v[0] == t->v[2]) flat.store(true, std::memory_order_relaxed);
      for (const MeshVertex* v : r->topo->v) {
        auto mark = vertex_mark(v);
        if (mark.load(std::memory_order_relaxed) == 0) continue;
        // A mark that cannot be kept stays set: the weld then takes its own.
        try {
          if (!kept) kept = &kept_marks.local();
          if (kept->size() == kept->capacity()) kept->reserve(std::max<std::size_t>(64, 2 * kept->capacity()));
        } catch (const std::bad_alloc&) {
          marked.store(true, std::memory_order_relaxed);
          continue;
        }
        if (const int32_t was = mark.exchange(0, std::memory_order_relaxed)) kept->emplace_back(v, was);
      }
    }
    offset[i + 1] = n;
    if (without) lacking.fetch_add(without, std::memory_order_relaxed);
  });
  if (cornerless) *cornerless = lacking.load();
  if (corners) {
    corners->degenerate_known = true;
    corners->degenerate = flat.load();
  }
  for (std::size_t i = 0; i < leaves.size(); ++i) offset[i + 1] += offset[i];
  try {
    tris.resize(offset.back());
  } catch (const std::bad_alloc&) {
    // Every record stamped, none left with a leaf's mark.
    each_leaf([&](std::size_t i, uint32_t) {
      for (TriCell* c = leaves[i]->tris; c; c = c->next)
        if (c->tri) stamp_of(c->tri).store(stamp, std::memory_order_relaxed);
    });
    restore_marks();
    return false;
  }
  const std::size_t m = 3 * tris.size();
  if (corners && !marked.load() && m > 0) corners->buffer.reset(new (std::nothrow) const MeshVertex*[m]);
  const MeshVertex** taken = corners ? corners->buffer.get() : nullptr;
  std::atomic<std::size_t> filled{0};
  each_leaf([&](std::size_t i, uint32_t leaf) {
    std::size_t at = tris.size() - offset[i];
    constexpr std::size_t kRun = 256;
    const MeshVertex* run[kRun];
    std::size_t len = 0;
    auto flush = [&] {
      const std::size_t to = filled.fetch_add(len, std::memory_order_relaxed);
      std::memcpy(static_cast<void*>(taken + to), run, len * sizeof(run[0]));
      len = 0;
    };
    for (TriCell* c = leaves[i]->tris; c; c = c->next) {
      TriRecord* r = c->tri;
      if (!r || stamp_of(r).load(std::memory_order_relaxed) != (leaf | kTaken)) continue;
      stamp_of(r).store(stamp, std::memory_order_relaxed);
      if (!has_corners(r->topo) || !keep(r)) continue;
      tris[--at] = r->topo;
      if (!taken) continue;
      for (const MeshVertex* v : r->topo->v) {
        auto mark = vertex_mark(v);
        if (mark.load(std::memory_order_relaxed) != 0 || mark.exchange(1, std::memory_order_relaxed) != 0) continue;
        run[len++] = v;
        if (len == kRun) flush();
      }
    }
    if (len) flush();
  });
  if (taken) {
    const std::size_t u = filled.load();
    tbb::parallel_for(Range(0, u, std::size_t{1} << 14), [&](const Range& r) {
      for (std::size_t k = r.begin(); k != r.end(); ++k) vertex_mark(taken[k]).store(0, std::memory_order_relaxed);
    });
    corners->taken = WeldTakenVertices{taken, u};
    corners->valid = true;
  }
  if (corners && (!taken || vertices_mostly_own(tris.data(), tris.size()))) restore_marks();
  return true;
}

template <class Vec>
bool collect_triangles(TreeNode* root, Vec& tris, MeshContext* ctx,
                       std::size_t* cornerless = nullptr, CornerVertices* corners = nullptr,
                       uint64_t clear = 0) {
  return collect_triangles_kept(root, tris, ctx, cornerless, [](const TriRecord*) { return true; }, corners,
                                clear);
}

// Whether one of the first records of the walk (some dozens) has a neighbour:
// a tree linked before is then not swept for the slots' matching.
bool first_records_linked(TreeNode* root) {
  int looked = 0;
  bool linked = false;
  std::vector<TreeNode*> stack{root};
  while (!stack.empty() && looked < 64 && !linked) {
    TreeNode* n = stack.back();
    stack.pop_back();
    if (n->left) {
      stack.push_back(n->right);
      stack.push_back(n->left);
      continue;
    }
    for (TriCell* c = n->tris; c && looked < 64 && !linked; c = c->next, ++looked)
      linked = c->tri && c->tri->topo && neighbour_count(c->tri->topo) > 0;
  }
  return linked;
}

// The triangles with three corners of the list collect_with would make with a
// pure filter, in its order, stamped as it stamps them, in an array instead of
// list cells; from kParallelCollect triangles (else false with nothing done).
// false also when memory ran out.
bool collect_pure_triangles(TreeNode* root, RunTriFilter filter, RepairRunState* rs,
                            std::vector<TopoTriangle*>& tris, MeshContext* ctx) {
  tris.clear();
  if (!root || !filter_is_pure(filter) || ctx->tri_count < kParallelCollect) return false;
  // A tree linked before has few open triangles: the walk asks the filter
  // once per record and joins only those.
  if (open_collect_walked > 0 || (open_collect_walked < 0 && first_records_linked(root))) {
    ++ctx->visit_stamp;
    try {
      tris.reserve(ctx->tri_count);
    } catch (const std::bad_alloc&) {
      return false;
    }
    const bool ok = walk_taken_parallel(root, filter, rs, ctx, [&](TriRecord* r) {
      if (has_corners(r->topo)) tris.push_back(r->topo);
      return true;
    });
    std::reverse(tris.begin(), tris.end());  // a collection pushes each at the head
    return ok;
  }
  return collect_triangles_kept(root, tris, ctx, nullptr, [filter, rs](TriRecord* r) {
    const int answer = filter(r, rs);
    return answer == 0 || answer == 1;
  });
}

// Every leaf's records on all cores, each range of leaves by a part that
// make() returns: part(r, t) for the triangle with corners of each record
// the walk stamps first (stamp_first) or of every record (then a triangle
// may come more than once), part.cornerless() for the others, part.done()
// at the end.
template <class Make>
void each_leaf_record(const std::vector<TreeNode*>& leaves, bool stamp_first, uint32_t stamp, Make&& make) {
  using Range = tbb::blocked_range<std::size_t>;
  tbb::parallel_for(Range(0, leaves.size(), 16), [&](const Range& range) {
    auto part = make();
    constexpr std::size_t kStep = 64;
    TriRecord* recs[kStep];
    for (std::size_t i = range.begin(); i != range.end(); ++i) {
      for (TriCell* c = leaves[i]->tris; c;) {
        const std::size_t k = take_leaf_records(c, recs, kStep);
        std::size_t taken = 0;
        for (std::size_t j = 0; j < k; ++j) {
          TriRecord* r = recs[j];
          if (stamp_first && !record_stamp_first(r, stamp)) continue;
          if (!r->topo) {
            part.cornerless();
            continue;
          }
          __builtin_prefetch(r->topo);
          recs[taken++] = r;
        }
        for (std::size_t j = 0; j < taken; ++j) {
          TriRecord* r = recs[j];
          if (!has_corners(r->topo))
            part.cornerless();
          else
            part(r, r->topo);
        }
      }
    }
    part.done();
  });
}

// A range of leaves' part of collect_triangles_unordered: its triangles
// gathered in a buffer of its own, then put at the next free place of out.
class CollectPart {
 public:
  CollectPart(std::atomic<std::size_t>& filled, std::atomic<std::size_t>& lacking, TopoTriangle** out,
              std::size_t room)
      : filled_(filled), lacking_(lacking), out_(out), room_(room) {}
  void cornerless() { ++without_; }
  void operator()(TriRecord*, TopoTriangle* t) {
    buffer_[len_++] = t;
    if (len_ == kBuffer) flush();
  }
  void done() {
    if (len_) flush();
    if (without_) lacking_.fetch_add(without_, std::memory_order_relaxed);
  }

 private:
  static constexpr std::size_t kBuffer = 512;
  void flush() {
    const std::size_t at = filled_.fetch_add(len_, std::memory_order_relaxed);
    if (at < room_) std::memcpy(out_ + at, buffer_, std::min(len_, room_ - at) * sizeof(TopoTriangle*));
    len_ = 0;
  }
  std::atomic<std::size_t>& filled_;
  std::atomic<std::size_t>& lacking_;
  TopoTriangle** out_;
  std::size_t room_;
  TopoTriangle* buffer_[kBuffer];
  std::size_t len_ = 0, without_ = 0;
};

// The triangles collect_triangles lists, in no fixed order, every record
// stamped as it stamps them: in one walk of the leaves on all cores, each
// record taken by the leaf that stamps it first. false when memory ran out or
// the tree holds more records than the context counts (nothing else is then
// known about the stamps).
template <class Vec>
bool collect_triangles_unordered(TreeNode* root, Vec& tris,
                                 MeshContext* ctx, std::size_t* cornerless) {
  ++ctx->visit_stamp;
  *cornerless = 0;
  tris.clear();
  if (!root) return true;
  const uint32_t stamp = ctx->visit_stamp;
  const std::size_t room = ctx->tri_count;
  std::vector<TreeNode*> leaves;
  try {
    tree_gather_leaves(root, leaves);
    tris.resize(room);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::atomic<std::size_t> filled{0}, lacking{0};
  each_leaf_record(leaves, true, stamp, [&] { return CollectPart(filled, lacking, tris.data(), room); });
  if (filled.load() > room) return false;
  tris.resize(filled.load());
  *cornerless = lacking.load();
  return true;
}

// The context's triangles for steps whose outcome does not depend on their
// order: unordered from the parallel size on, else as collect_triangles
// lists them.
template <class Vec>
bool collect_triangles_any_order(TreeNode* root, Vec& tris, MeshContext* ctx,
                                std::size_t* cornerless, bool* ordered) {
  *ordered = ctx->tri_count < g_parallel_match;
  if (!*ordered && collect_triangles_unordered(root, tris, ctx, cornerless)) return true;
  *ordered = true;
  tris.clear();
  return collect_triangles(root, tris, ctx, cornerless);
}

// Whether a triangle has two corner slots on one vertex.
template <class Vec>
bool any_degenerate(const Vec& tris) {
  using Range = tbb::blocked_range<std::size_t>;
  return tbb::parallel_reduce(
      Range(0, tris.size(), std::size_t{1} << 14), false,
      [&](const Range& r, bool any) {
        for (std::size_t i = r.begin(); !any && i != r.end(); ++i) {
          const TopoTriangle* t = tris[i];
          any = t->v[0] == t->v[1] || t->v[1] == t->v[2] || t->v[0] == t->v[2];
        }
        return any;
      },
      [](bool a, bool b) { return a || b; });
}

// Collects with a filter installed in the run state for the pass (the caller's
// filter is restored).
bool collect_installed(TreeNode* root, RunTriFilter filter, RepairRunState* rs, TriCell** list,
                       int* count, MeshContext* ctx) {
  if (!rs) return collect_with(root, filter, rs, list, count, ctx);
  RunTriFilter saved = rs->filter;
  rs->filter = filter;
  bool ok = collect_with(root, rs->filter, rs, list, count, ctx);
  rs->filter = saved;
  return ok;
}

void clear_run_results(RepairRunState* rs, MeshContext* ctx) {
  if (!rs) return;
  rs->result_counters[0] = rs->result_counters[1] = rs->result_counters[2] = 0;
  trilist_free(&rs->edge_error_tris, ctx);
  rs->edge_error_tri_count = 0;
  edge_errors_free(&rs->edge_errors, ctx);
}

bool stopped() { return g_state.stop_answered != 0; }

// ---- Edge records -----------------------------------------------------------------------
//
// Triangles of the list in list order and a number per corner that stands
// for its point in the sort keys: equal numbers for equal points. Ordered
// numbers ascend with the points in (x, y, z) order, so keys compare as the
// coordinates do; unordered ones only group equal points (enough where the
// order of the runs does not matter).
struct EdgeInput {
  TopoTriangle** tris = nullptr;
  std::size_t n = 0;
  uint32_t* rank = nullptr;
  uint32_t groups = UINT32_MAX;  // point numbers in use (unordered ones); max: not known

  bool build(TriCell* list, bool ordered, ScratchScope& scope) {
    if (!gather_triangles(list, scope, tris, n)) return false;
    return rank_corners(ordered, scope);
  }
  // Over triangles with three corners, in their order (kept by the caller).
  bool build(TopoTriangle** from, std::size_t count, bool ordered, ScratchScope& scope) {
    tris = from;
    n = count;
    return rank_corners(ordered, scope);
  }
  bool rank_corners(bool ordered, ScratchScope& scope) {
    rank = scope.alloc<uint32_t>(3 * n);
    if (!rank) return false;
    if (ordered) return corner_point_ranks(tris, n, rank) != 0;
    std::size_t g = 0;
    if (!corner_point_groups(tris, n, rank, &g)) return false;
    if (g < UINT32_MAX) groups = static_cast<uint32_t>(g);
    return true;
  }
  uint32_t corner_rank(std::size_t tri, int corner) const { return rank[3 * tri + corner]; }
};

inline bool same_pair(const PointKey& a, const PointKey& b) {
  return a.k[0] == b.k[0] && a.k[1] == b.k[1];
}

// Links edge a of t and edge b of u (the records' own ends: t_start when the
// record of t stands for corner a, u_start likewise); u's edge takes t's
// vertex objects. false when refused.
bool edge_link(TopoTriangle* t, int a, bool t_start, TopoTriangle* u, int b, bool u_start) {
  if (toptri_same_vertices(t, u)) return false;
  if ((t->nb[a] && t->nb[a] != u) || (u->nb[b] && u->nb[b] != t)) return false;
  t->nb[a] = u;
  u->nb[b] = t;
  int a1 = (a + 1) % 3, b1 = (b + 1) % 3;
  MeshVertex* own = t_start ? t->v[a] : t->v[a1];
  MeshVertex* other = t_start ? t->v[a1] : t->v[a];
  MeshVertex* want_b = u_start ? own : other;
  MeshVertex* want_b1 = u_start ? other : own;
  MeshVertex* old_b = u->v[b];
  MeshVertex* old_b1 = u->v[b1];
  if (old_b != want_b) u->v[b] = vertex_addref(want_b);
  if (old_b1 != want_b1) u->v[b1] = vertex_addref(want_b1);
  if (old_b != want_b) vertex_release(old_b);
  if (old_b1 != want_b1) vertex_release(old_b1);
  return true;
}

// Tie order of edge records: triangle id, then the record's position (edge,
// then end).
struct EdgeTieLess {
  TopoTriangle* const* tris;
  uint32_t per_tri;  // records per triangle
  bool operator()(const PointKey& a, const PointKey& b) const {
    int32_t ia = tris[a.idx / per_tri]->id, ib = tris[b.idx / per_tri]->id;
    if (ia != ib) return ia < ib;
    return a.idx < b.idx;
  }
};

// Keys in pair order, a run of one pair in tie order: one total order (the
// record indexes differ), sorted on all cores in place.
void sort_edge_keys(PointKey* keys, std::size_t m, const EdgeInput& in, uint32_t per_tri) {
  EdgeTieLess tie{in.tris, per_tri};
  tbb::parallel_sort(keys, keys + m, [&tie](const PointKey& a, const PointKey& b) {
    if (a.k[0] != b.k[0]) return a.k[0] < b.k[0];
    if (a.k[1] != b.k[1]) return a.k[1] < b.k[1];
    return tie(a, b);
  });
}

// The two records of each triangle edge (record 6 i + 2 e: from corner e to
// corner e + 1; the next one the other way) as keys of their points' numbers,
// sorted as sort_edge_keys sorts them. The order is total, so any way of
// sorting gives the same keys: on all cores, each key is put straight into
// the bucket of its first point (places taken in any order) and each bucket
// is sorted on its own, the triangles' ids read once into a table. A key
// array filled in record order and sorted whole when the points span many
// more numbers than there are keys or memory is short. Answers the buckets'
// ends (bucket b from the end of bucket b - 1, the first from 0) in scope's
// memory, or null after a whole sort; *buckets their count.
const uint32_t* edge_keys_sorted(PointKey* keys, const EdgeInput& in, ScratchScope& scope,
                                 std::size_t* buckets_out) {
  using Range = tbb::blocked_range<std::size_t>;
  constexpr std::size_t kBlock = std::size_t{1} << 13;
  const std::size_t n = in.n, m = 6 * n;
  const auto each_key = [&in](std::size_t i, auto&& put) {
    for (int e = 0; e < 3; ++e) {
      const uint32_t a = in.corner_rank(i, e), b = in.corner_rank(i, (e + 1) % 3);
      const auto r = static_cast<uint32_t>(6 * i + 2 * static_cast<std::size_t>(e));
      put(PointKey{{a, b, 0}, r});
      put(PointKey{{b, a, 0}, r + 1});
    }
  };
  const uint32_t top = tbb::parallel_reduce(
      Range(0, 3 * n, kBlock), uint32_t{0},
      [&in](const Range& r, uint32_t hi) {
        for (std::size_t k = r.begin(); k != r.end(); ++k) hi = std::max(hi, in.rank[k]);
        return hi;
      },
      [](uint32_t x, uint32_t y) { return std::max(x, y); });
  const std::size_t buckets = static_cast<std::size_t>(top) + 1;
  *buckets_out = 0;
  // at[b + 1] counts bucket b's keys; summed, at[b] is bucket b's first
  // place, and each key put there moves it on to end where the bucket ends.
  // It outlives the ids, which are taken after it.
  const bool by_buckets = m < UINT32_MAX && buckets <= m;
  uint32_t* at = by_buckets ? scope.alloc_zero<uint32_t>(buckets + 1) : nullptr;
  ScratchScope ids_scope;
  int32_t* ids = by_buckets ? ids_scope.alloc<int32_t>(n) : nullptr;
  if (!ids || !at) {
    tbb::parallel_for(Range(0, n, kBlock), [&](const Range& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i)
        each_key(i, [keys](const PointKey& k) { keys[k.idx] = k; });
    });
    sort_edge_keys(keys, m, in, 6);
    return nullptr;
  }
  tbb::parallel_for(Range(0, n, kBlock), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      ids[i] = in.tris[i]->id;
      for (int c = 0; c < 3; ++c)
        std::atomic_ref<uint32_t>(at[in.corner_rank(i, c) + 1]).fetch_add(2, std::memory_order_relaxed);
    }
  });
  for (std::size_t b = 1; b <= buckets; ++b) at[b] += at[b - 1];
  tbb::parallel_for(Range(0, n, kBlock), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i)
      each_key(i, [keys, at](const PointKey& k) {
        keys[std::atomic_ref<uint32_t>(at[k.k[0]]).fetch_add(1, std::memory_order_relaxed)] = k;
      });
  });
  const auto less = [ids](const PointKey& x, const PointKey& y) {
    if (x.k[1] != y.k[1]) return x.k[1] < y.k[1];
    const int32_t ix = ids[x.idx / 6], iy = ids[y.idx / 6];
    if (ix != iy) return ix < iy;
    return x.idx < y.idx;
  };
  tbb::parallel_for(Range(0, buckets, 4096), [&](const Range& r) {
    for (std::size_t b = r.begin(); b != r.end(); ++b) {
      PointKey* first = keys + (b ? at[b - 1] : 0);
      PointKey* last = keys + at[b];
      if (last - first > 16) {
        std::sort(first, last, less);
        continue;
      }
      for (PointKey* i = first + 1; i < last; ++i) {
        const PointKey k = *i;
        PointKey* j = i;
        for (; j > first && less(k, j[-1]); --j) *j = j[-1];
        *j = k;
      }
    }
  });
  *buckets_out = buckets;
  return at;
}

// ---- Guarded matching ----------------------------------------------------------------
//
// Two records per triangle edge (start: own point corner e; end: corner e+1),
// record index 6 i + 2 e + end; both ends of an edge are consumed together.
struct Directed {
  const EdgeInput& in;
  PointKey* keys = nullptr;
  std::size_t m = 0;
  uint8_t* consumed = nullptr;  // per triangle edge
  uint64_t links = 0;           // made so far
  // Where the keys of each first point end (edge_keys_sorted), or null.
  const uint32_t* bucket_ends = nullptr;
  std::size_t buckets = 0;

  explicit Directed(const EdgeInput& e) : in(e) {}
  TopoTriangle* tri(uint32_t r) const { return in.tris[r / 6]; }
  static int edge(uint32_t r) { return static_cast<int>((r / 2) % 3); }
  static bool is_start(uint32_t r) { return (r & 1u) == 0; }
  bool alive(uint32_t r) const { return consumed[r / 2] == 0; }
  bool link(uint32_t p, uint32_t q) {
    if (!edge_link(tri(p), edge(p), is_start(p), tri(q), edge(q), is_start(q))) return false;
    consumed[p / 2] = 1;
    consumed[q / 2] = 1;
    ++links;
    return true;
  }
};

struct PairEntry {
  uint32_t rec;
  int open;
  int32_t id;
  int32_t set_id;
  uint32_t pos = 0;  // place in the run
};

// The n records from keys[k] marked and in pairing order: fewest open edges
// first, then lower id; equal entries keep run order.
void run_table(Directed& d, std::size_t k, std::size_t n, PairEntry* table, MeshContext* ctx) {
  ScratchScope scope;
  TopoTriangle** tris = scope.alloc<TopoTriangle*>(n);
  int* open = scope.alloc<int>(n);
  for (std::size_t i = 0; i < n; ++i) {
    uint32_t r = d.keys[k + i].idx;
    TopoTriangle* t = d.tri(r);
    toptri_set_bit(t, TRI_BIT_MULTI_EDGE);
    toptri_set_bit(t, TRI_BIT_MULTI_EDGE_IN_SHELL);
    if (tris) tris[i] = t;
    table[i] = PairEntry{r, 0, t->id, toptri_set_id(t), static_cast<uint32_t>(i)};
  }
  if (tris && open) toptri_open_edge_counts(tris, n, open, ctx);
  for (std::size_t i = 0; i < n; ++i)
    table[i].open = tris && open ? open[i] : toptri_open_edge_count(d.tri(table[i].rec), ctx);
  std::stable_sort(table, table + n, [](const PairEntry& a, const PairEntry& b) {
    if (a.open != b.open) return a.open < b.open;
    return a.id < b.id;
  });
}

// Whether two unused entries next in a run link in the overlap mode.
bool overlap_pairs(TopoTriangle* a, TopoTriangle* b, bool marks) {
  return !toptri_same_vertices(a, b) && !tripair_overlap(a, b, 1, nullptr) &&
         !(marks && marks_clash(a, b));
}

// What the plain pairing does with entry a and a later candidate b.
enum class RunStep { stop, skip, link };
RunStep plain_step(TopoTriangle* a, TopoTriangle* b, bool marks, int pass) {
  if (marks && marks_clash(a, b)) return RunStep::stop;
  bool flagged = has_dup_or_overlap(a) || has_dup_or_overlap(b);
  if (pass == 0 ? flagged : !flagged) return RunStep::skip;
  if (toptri_same_vertices(a, b) || tripair_overlap(a, b, 0, nullptr)) return RunStep::skip;
  return RunStep::link;
}

// Multi-edge pairing of one run (n records from keys[k]).
bool edge_run_pair(Directed& d, std::size_t k, std::size_t n, int overlap_mode, int pass,
                   MeshContext* ctx) {
  ScratchScope scope;
  PairEntry* table = scope.alloc<PairEntry>(n);
  if (!table) return false;
  run_table(d, k, n, table, ctx);
  const bool marks = g_state.ignore_input_marks == 0;
  if (overlap_mode) {
    for (std::size_t i = 0; i < n; ++i) {
      if (!d.alive(table[i].rec)) continue;
      std::size_t j = i + 1;
      while (j < n && !d.alive(table[j].rec)) ++j;
      if (j >= n) break;
      if (overlap_pairs(d.tri(table[i].rec), d.tri(table[j].rec), marks))
        d.link(table[i].rec, table[j].rec);
    }
    return true;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (pass == 1 && i + 1 == n) break;
    if (!d.alive(table[i].rec)) continue;
    TopoTriangle* a = d.tri(table[i].rec);
    for (std::size_t j = (pass == 0 ? i + 1 : 0); j < n; ++j) {
      if (j == i || !d.alive(table[j].rec)) continue;
      RunStep step = plain_step(a, d.tri(table[j].rec), marks, pass);
      if (step == RunStep::stop) break;
      if (step == RunStep::skip) continue;
      d.link(table[i].rec, table[j].rec);
      break;
    }
  }
  return true;
}

// A run's table kept while the pass walks the run: the pairing of the run's
// tail from a later record is the pairing of the table's entries from that
// place on (links share equal points only, so the open-edge counts and their
// order stay), in a list that drops the entries found used or passed.
class RunTable {
 public:
  // Whether keys[k] lies in the run kept.
  bool holds(std::size_t k) const { return n0_ && k >= k0_ && k < k0_ + n0_; }
  std::size_t end() const { return k0_ + n0_; }

  // The run of n records from keys[k] in pairing order, the members marked.
  bool build(Directed& d, std::size_t k, std::size_t n, MeshContext* ctx) {
    k0_ = k;
    n0_ = 0;
    from_ = 0;
    try {
      table_.resize(n);
      at_.resize(n);
      tail_.resize(n);
      next_.resize(n + 1);
      prev_.resize(n + 1);
    } catch (const std::bad_alloc&) {
      return false;
    }
    run_table(d, k, n, table_.data(), ctx);
    for (std::size_t i = 0; i < n; ++i) at_[table_[i].pos] = static_cast<uint32_t>(i);
    uint32_t last = 0;
    for (std::size_t p = n; p-- > 0;) tail_[p] = last = std::max(last, at_[p]);
    const auto end = static_cast<uint32_t>(n);
    for (uint32_t i = 0; i <= end; ++i) {
      next_[i] = i == end ? 0 : i + 1;
      prev_[i] = i == 0 ? end : i - 1;
    }
    if (n == 0) next_[0] = prev_[0] = 0;
    n0_ = n;
    quiet_ = false;
    return true;
  }

  // What edge_run_pair does to the records from keys[k] to the run's end.
  void pair_from(Directed& d, std::size_t k, int overlap_mode, int pass) {
    const auto s = static_cast<uint32_t>(k - k0_);
    for (; from_ < s; ++from_) {
      const uint32_t x = at_[from_];
      quiet_ = quiet_ && next_[x] != x;  // still listed
      quiet_prev_ = prev_[x];
      quiet_next_ = next_[x];
      drop(x);
    }
    const uint32_t end = static_cast<uint32_t>(n0_), last = tail_[s];
    const bool marks = g_state.ignore_input_marks == 0;
    auto live = [&](uint32_t i) {  // the first entry from i on still unused
      while (i != end && !d.alive(table_[i].rec)) {
        uint32_t nx = next_[i];
        drop(i);
        i = nx;
      }
      return i;
    };
    if (overlap_mode) {
      // After a walk that linked nothing, with no link made since, the walk
      // from the next place meets the same neighbours but the two around the
      // one entry dropped: it links nothing unless those two do.
      if (quiet_ && d.links == quiet_links_ && s == quiet_s_ + 1) {
        quiet_s_ = s;
        const uint32_t p = quiet_prev_, q = quiet_next_;
        if (p == end || q == end ||
            !overlap_pairs(d.tri(table_[p].rec), d.tri(table_[q].rec), marks))
          return;
      }
      quiet_ = false;
      const uint64_t before = d.links;
      for (uint32_t i = live(next_[end]); i != end; i = live(next_[i])) {
        uint32_t j = live(next_[i]);
        if (j == end) break;
        if (overlap_pairs(d.tri(table_[i].rec), d.tri(table_[j].rec), marks))
          d.link(table_[i].rec, table_[j].rec);
      }
      if (d.links == before) {
        quiet_ = true;
        quiet_links_ = d.links;
        quiet_s_ = s;
      }
      return;
    }
    for (uint32_t i = live(next_[end]); i != end; i = live(next_[i])) {
      if (pass == 1 && i == last) break;
      TopoTriangle* a = d.tri(table_[i].rec);
      for (uint32_t j = live(pass == 0 ? next_[i] : next_[end]); j != end; j = live(next_[j])) {
        if (j == i) continue;
        RunStep step = plain_step(a, d.tri(table_[j].rec), marks, pass);
        if (step == RunStep::stop) break;
        if (step == RunStep::skip) continue;
        d.link(table_[i].rec, table_[j].rec);
        break;
      }
    }
  }

 private:
  void drop(uint32_t i) {
    if (next_[i] == i) return;  // dropped before
    next_[prev_[i]] = next_[i];
    prev_[next_[i]] = prev_[i];
    next_[i] = prev_[i] = i;
  }
  std::size_t k0_ = 0, n0_ = 0;
  uint32_t from_ = 0;                   // places before it are dropped
  std::vector<PairEntry> table_;        // pairing order
  std::vector<uint32_t> at_;            // place -> table entry
  std::vector<uint32_t> tail_;          // the last table entry of the places from p on
  std::vector<uint32_t> next_, prev_;   // list of the entries kept; n0_ heads it
  // The last overlap walk linked nothing (from place quiet_s_, with
  // quiet_links_ links made); the neighbours of the entry dropped last.
  bool quiet_ = false;
  uint64_t quiet_links_ = 0;
  uint32_t quiet_s_ = 0, quiet_prev_ = 0, quiet_next_ = 0;
};

// Asks once per program run whether to stop on an edge of n triangles; true
// when the user chose to stop.
bool ask_multi_edge_stop(std::size_t n) {
  if (n < 102 || g_state.multi_edge_question_asked) return false;
  g_state.multi_edge_question_asked = 1;
  char text[200];
  std::snprintf(text, sizeof text,
                "There are %zu triangles sharing the same edge,\r\nthe input file is probably "
                "corrupted.\r\n\r\nStop processing the model?",
                n);
  if (!MsgBoxYesNoInRun(text, 1)) return false;
  progress_stop_flag = 1;
  g_state.stop_answered = 1;
  return true;
}

// Links the record at keys[k] (unused) to the first later unused record of
// its run that neither overlaps it nor clashes by marks; stops at the first
// that does.
void link_first_partner(Directed& d, std::size_t k, int overlap_mode) {
  const uint32_t p = d.keys[k].idx;
  TopoTriangle* t = d.tri(p);
  for (std::size_t j = k + 1; j < d.m; ++j) {
    uint32_t r = d.keys[j].idx;
    if (!d.alive(r)) continue;
    TopoTriangle* u = d.tri(r);
    if (u == t) continue;
    if (d.keys[j].k[0] != d.keys[k].k[0]) break;
    if (d.keys[j].k[1] != d.keys[k].k[1]) break;  // sorted: a different partner is greater
    if (tripair_overlap(t, u, overlap_mode, nullptr)) break;
    if (g_state.ignore_input_marks == 0 && marks_clash(t, u)) break;
    d.link(p, r);
    break;
  }
}

// One guarded pass over the sorted records; false on memory or stop.
bool guarded_pass(Directed& d, int skip_multi, int overlap_mode, int pass, MeshContext* ctx) {
  const std::size_t m = d.m;
  RunTable run;
  const bool kept = guarded_run_rebuilt == 0;
  for (std::size_t k = 0; k < m; ++k) {
    // The pass waits on memory: the triangles a few keys ahead, and the
    // corners of those nearer, are asked for early.
    constexpr std::size_t kFar = 16, kNear = 8;
    if (k + kFar < m) {
      const uint32_t r = d.keys[k + kFar].idx;
      const char* t = reinterpret_cast<const char*>(d.tri(r));
      __builtin_prefetch(t);
      __builtin_prefetch(t + 64);
      __builtin_prefetch(&d.consumed[r / 2]);
    }
    if (k + kNear < m)
      for (const MeshVertex* v : d.tri(d.keys[k + kNear].idx)->v)
        if (v) __builtin_prefetch(v);
    uint32_t p = d.keys[k].idx;
    if (!d.alive(p)) continue;
    if (topo_poll_stop()) return false;
    std::size_t n = 1;
    if (kept && run.holds(k)) {
      n = run.end() - k;
    } else {
      while (k + n < m && same_pair(d.keys[k + n], d.keys[k])) ++n;
    }
    if (n >= 3) {
      if (ask_multi_edge_stop(n)) return false;
      ++g_state.multi_edge_count;
      if (skip_multi) {
        for (std::size_t i = 0; i < n; ++i) {
          TopoTriangle* t = d.tri(d.keys[k + i].idx);
          toptri_set_bit(t, TRI_BIT_MULTI_EDGE);
          if (t->shell == g_state.current_shell) toptri_set_bit(t, TRI_BIT_MULTI_EDGE_IN_SHELL);
        }
        k += n - 1;
      } else if (kept) {
        if (!run.holds(k) && !run.build(d, k, n, ctx)) return false;
        run.pair_from(d, k, overlap_mode, pass);
      } else if (!edge_run_pair(d, k, n, overlap_mode, pass, ctx)) {
        return false;
      }
      continue;
    }
    link_first_partner(d, k, overlap_mode);
  }
  return true;
}

// The corner of record r's triangle at the record's first point (second with
// second).
const MeshVertex* record_corner(const Directed& d, uint32_t r, bool second) {
  const int e = Directed::edge(r);
  const bool at_start = Directed::is_start(r) != second;
  return d.tri(r)->v[at_start ? e : (e + 1) % 3];
}

// Whether the pass may take its edges on all cores: no run of three or more
// records, and in each run the corners at one point hold one vertex object.
// Then a link changes no vertex, and an edge's two runs (a-b, b-a) read and
// write only the links and use marks of their own records.
bool runs_apart(const Directed& d) {
  using Range = tbb::blocked_range<std::size_t>;
  return tbb::parallel_reduce(
      Range(0, d.m, std::size_t{1} << 14), true,
      [&](const Range& range, bool apart) {
        for (std::size_t k = range.begin(); apart && k != range.end(); ++k) {
          if (k > 0 && same_pair(d.keys[k - 1], d.keys[k])) continue;
          std::size_t n = 1;
          while (k + n < d.m && same_pair(d.keys[k + n], d.keys[k])) ++n;
          if (n >= 3) return false;
          const uint32_t a = d.keys[k].idx;
          for (std::size_t i = 1; apart && i < n; ++i) {
            const uint32_t b = d.keys[k + i].idx;
            apart = record_corner(d, a, false) == record_corner(d, b, false) &&
                    record_corner(d, a, true) == record_corner(d, b, true);
          }
        }
        return apart;
      },
      [](bool a, bool b) { return a && b; });
}

// Both guarded passes for keys whose runs are apart: each edge's runs in key
// order, as the serial passes meet them.
void guarded_passes_apart(Directed& d, int overlap_mode, bool second_pass) {
  const auto pair_less = [](const PointKey& a, const PointKey& b) {
    return a.k[0] != b.k[0] ? a.k[0] < b.k[0] : a.k[1] < b.k[1];
  };
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, d.m, std::size_t{1} << 12),
      [&](const tbb::blocked_range<std::size_t>& range) {
        Directed local(d.in);
        local.keys = d.keys;
        local.m = d.m;
        local.consumed = d.consumed;
        for (std::size_t k = range.begin(); k != range.end(); ++k) {
          const PointKey& key = d.keys[k];
          if (key.k[0] > key.k[1] || (k > 0 && same_pair(d.keys[k - 1], key))) continue;
          std::size_t n = 1;
          while (k + n < d.m && same_pair(d.keys[k + n], key)) ++n;
          std::size_t q = d.m, qn = 0;  // the mirror run b-a
          if (key.k[0] != key.k[1]) {
            // The mirror run comes later, among the keys of its first point
            // when their bucket is known.
            const PointKey mirror{{key.k[1], key.k[0], 0}, 0};
            std::size_t from = k + n, to = d.m;
            if (d.bucket_ends && mirror.k[0] < d.buckets) {
              from = std::max<std::size_t>(from, mirror.k[0] ? d.bucket_ends[mirror.k[0] - 1] : 0);
              to = std::max<std::size_t>(from, d.bucket_ends[mirror.k[0]]);
            }
            q = static_cast<std::size_t>(
                std::lower_bound(d.keys + from, d.keys + to, mirror, pair_less) - d.keys);
            while (q + qn < d.m && same_pair(d.keys[q + qn], mirror)) ++qn;
          }
          for (int pass = 0; pass < (second_pass ? 2 : 1); ++pass) {
            for (std::size_t i = 0; i < n; ++i)
              if (local.alive(d.keys[k + i].idx)) link_first_partner(local, k + i, overlap_mode);
            for (std::size_t i = 0; i < qn; ++i)
              if (local.alive(d.keys[q + i].idx)) link_first_partner(local, q + i, overlap_mode);
          }
        }
      });
}

// ---- Tree search ---------------------------------------------------------------------------

bool lists_neighbour(const TopoTriangle* r, const TopoTriangle* t) {
  return r->nb[0] == t || r->nb[1] == t || r->nb[2] == t;
}

// The tree's triangles by corner, in the order a walk of the tree first
// meets them, for the edge-error fills of one search: the tree does not
// change during a search, and on a fan or spike every box holds the hub, so
// a walk by box passes all triangles for each new error edge. Made at the
// fill after the first `edge_fill_walks` ones, or once the walks have read
// as many cells as the tree has triangles; until then, and when memory runs
// out, the fills walk the tree.
class CornerUsers {
  struct Corner {
    const MeshVertex* v;
    uint32_t first, n;  // its records: recs_[first, first + n)
  };

 public:
  explicit CornerUsers(TreeNode* root) : root_(root) {}

  // A walk in place of fill read this many cells.
  void walked(uint64_t cells) { read_ += cells; }

  // Fills e with the triangles having its edge (within box) as the tree walk
  // would. False when it left that to the walk (*ok untouched); else *ok
  // false when memory ran out adding a use.
  bool fill(EdgeErrorEntry* e, const float* box, MeshContext* ctx, bool* ok) {
    if (off_ || !root_) return false;
    if (!made_) {
      if (walks_ < edge_fill_walks &&
          (edge_fill_reads <= 0 || read_ < uint64_t{ctx->tri_count} * edge_fill_reads)) {
        ++walks_;
        return false;
      }
      if (!make(ctx)) return false;
    }
    *ok = true;
    const Corner* a = find(e->end_a);
    const Corner* b = find(e->end_b);
    if (!a || !b) return true;
    const Corner r = a->n <= b->n ? *a : *b;
    const int dims = static_cast<int>(ctx->dims);
    for (uint32_t k = r.first; k < r.first + r.n; ++k) {
      TriRecord* rec = recs_[k];
      TopoTriangle* u = rec->topo;
      if (!u || !box_overlaps_inline(rec->box, box, dims)) continue;
      int j = -1;
      if (!toptri_edge_of_vertices(e->end_a, e->end_b, u, &j)) continue;
      if (!edge_entry_add_use(e, rec, j, nullptr)) {
        *ok = false;
        return true;
      }
      toptri_set_bit(u, TRI_BIT_MULTI_EDGE);
      toptri_set_bit(u, TRI_BIT_MULTI_EDGE_IN_SHELL);
    }
    return true;
  }

 private:
  // The records in walk order (a record once, at its first leaf), filed by
  // their distinct corners.
  bool make(MeshContext* ctx) {
    try {
      TreeCells tree;
      tree_cells_collect(root_, nullptr, ctx->tri_count, tree);
      std::vector<std::pair<const MeshVertex*, uint32_t>> at;  // corner, record
      at.reserve(3 * tree.recs.size());
      for (std::size_t i = 0; i < tree.recs.size(); ++i) {
        const TopoTriangle* u = tree.recs[i]->topo;
        const MeshVertex* seen[3];
        int m = 0;
        for (const MeshVertex* v : u->v)
          if (v && std::find(seen, seen + m, v) == seen + m) {
            seen[m++] = v;
            at.emplace_back(v, static_cast<uint32_t>(i));
          }
      }
      tbb::parallel_sort(at.begin(), at.end(), [](const auto& x, const auto& y) {
        return std::less<const MeshVertex*>()(x.first, y.first) ||
               (x.first == y.first && x.second < y.second);
      });
      recs_.resize(at.size());
      for (std::size_t k = 0; k < at.size(); ++k) {
        recs_[k] = tree.recs[at[k].second];
        if (k == 0 || at[k].first != at[k - 1].first)
          corners_.push_back(Corner{at[k].first, static_cast<uint32_t>(k), 0});
        ++corners_.back().n;
      }
    } catch (const std::bad_alloc&) {
      off_ = true;
      corners_ = {};
      recs_ = {};
      return false;
    }
    made_ = true;
    return true;
  }

  // v's records, by corner in ascending address.
  const Corner* find(const MeshVertex* v) const {
    auto it = std::lower_bound(corners_.begin(), corners_.end(), v,
                               [](const Corner& c, const MeshVertex* x) {
                                 return std::less<const MeshVertex*>()(c.v, x);
                               });
    return it != corners_.end() && it->v == v ? &*it : nullptr;
  }

  TreeNode* root_;
  int walks_ = 0;
  uint64_t read_ = 0;  // cells the walks read
  bool made_ = false;
  bool off_ = false;
  std::vector<Corner> corners_;
  std::vector<TriRecord*> recs_;
};

int edge_error_add_in(MeshVertex* a, MeshVertex* b, EdgeErrorTable* table, TriRecord* rec,
                      MeshContext* ctx, CornerUsers* users);

bool note_edge_error(TriRecord* rec, int i, RepairRunState* rs, MeshContext* ctx,
                     CornerUsers* users) {
  if (!rs) return true;
  TopoTriangle* t = rec->topo;
  ++rs->edge_error_tri_count;
  if (!push_record(&rs->edge_error_tris, rec, nullptr, ctx)) return false;
  return edge_error_add_in(t->v[i], t->v[(i + 1) % 3], &rs->edge_errors, rec, ctx, users) != 0;
}

// Leaves from this size on are searched through an index of their edges:
// a leaf of thousands of coincident triangles would otherwise be scanned
// once per open edge.
constexpr uint32_t kIndexedLeaf = 512;

struct VertexPair {
  const MeshVertex* a;
  const MeshVertex* b;
  bool operator==(const VertexPair&) const = default;
};
struct VertexPairHash {
  std::size_t operator()(const VertexPair& k) const {
    uint64_t h = reinterpret_cast<uintptr_t>(k.a) * 0x9E3779B97F4A7C15ull;
    h ^= reinterpret_cast<uintptr_t>(k.b) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
  }
};
VertexPair vertex_pair(const MeshVertex* a, const MeshVertex* b) {
  return a < b ? VertexPair{a, b} : VertexPair{b, a};
}

// Calls f(edge, triangle) for each distinct edge of each triangle with corners
// of the leaf, in list order.
template <class F>
void for_leaf_edges(const TreeNode* leaf, F&& f) {
  for (TriCell* c = leaf->tris; c; c = c->next) {
    TopoTriangle* r = c->tri ? c->tri->topo : nullptr;
    if (!r || !has_corners(r)) continue;
    VertexPair keys[3];
    for (int j = 0; j < 3; ++j) {
      keys[j] = vertex_pair(r->v[j], r->v[(j + 1) % 3]);
      bool seen = false;
      for (int q = 0; q < j; ++q) seen = seen || keys[q] == keys[j];
      if (!seen) f(keys[j], r);
    }
  }
}

// A leaf's triangles with corners by edge, in list order; next_diff skips a
// run of triangles on the same vertices.
struct LeafEdgeIndex {
  struct Entry {
    TopoTriangle* r;
    uint32_t next_diff;
  };
  std::unordered_map<VertexPair, std::vector<Entry>, VertexPairHash> edges;

  explicit LeafEdgeIndex(const TreeNode* leaf) {
    edges.reserve(leaf->count);
    for_leaf_edges(leaf, [&](const VertexPair& key, TopoTriangle* r) { edges[key].push_back(Entry{r, 0}); });
    for (auto& [key, list] : edges) link_runs(list);
  }

  // Each entry's next_diff: the place after its run of triangles on the same
  // vertices.
  static void link_runs(std::vector<Entry>& list) {
    for (std::size_t i = list.size(); i-- > 0;) {
      const bool same = i + 1 < list.size() && toptri_same_vertices(list[i + 1].r, list[i].r);
      list[i].next_diff = same ? list[i + 1].next_diff : static_cast<uint32_t>(i + 1);
    }
  }
  // The first triangle of the list whose vertices are not t's, or null.
  static TopoTriangle* first_other_in(const std::vector<Entry>& list, const TopoTriangle* t) {
    std::size_t i = 0;
    while (i < list.size()) {
      if (!toptri_same_vertices(list[i].r, t)) return list[i].r;
      i = list[i].next_diff;
    }
    return nullptr;
  }

  // The first triangle of the leaf's list with edge a-b whose vertices are
  // not t's, or null.
  TopoTriangle* first_other(const MeshVertex* a, const MeshVertex* b, const TopoTriangle* t) const {
    auto it = edges.find(vertex_pair(a, b));
    return it == edges.end() ? nullptr : first_other_in(it->second, t);
  }
};

struct EdgeSearch {
  TriRecord* rec;
  TopoTriangle* t;
  int i;
  std::unordered_map<const TreeNode*, LeafEdgeIndex>* leaf_index = nullptr;
  bool resolved = false;
  CornerUsers* users = nullptr;
};

// Links t's edge s.i with r (which has that edge) or notes an edge error.
bool link_found(TopoTriangle* r, EdgeSearch& s, RepairRunState* rs, MeshContext* ctx) {
  TopoTriangle* t = s.t;
  const MeshVertex* a = t->v[s.i];
  const MeshVertex* b = t->v[(s.i + 1) % 3];
  for (int j = 0; j < 3; ++j) {
    const MeshVertex* x = r->v[j];
    const MeshVertex* y = r->v[(j + 1) % 3];
    if (!((x == a && y == b) || (x == b && y == a))) continue;
    if (!r->nb[j]) {
      t->nb[s.i] = r;
      r->nb[j] = t;
    } else if (!lists_neighbour(r, t) && !note_edge_error(s.rec, s.i, rs, ctx, s.users)) {
      return false;
    }
  }
  s.resolved = true;
  return true;
}

bool search_node(TreeNode* node, EdgeSearch& s, RepairRunState* rs, MeshContext* ctx) {
  if (s.resolved) return true;
  if (!point_in_box(node->box, vertex_point(s.t->v[s.i]), 3)) return true;
  if (node->left) {
    if (!search_node(node->left, s, rs, ctx)) return false;
    return s.resolved || search_node(node->right, s, rs, ctx);
  }
  TopoTriangle* t = s.t;
  if (t->nb[s.i]) {
    s.resolved = true;
    return true;
  }
  MeshVertex* a = t->v[s.i];
  MeshVertex* b = t->v[(s.i + 1) % 3];
  if (node->count >= kIndexedLeaf && s.leaf_index) {
    auto it = s.leaf_index->find(node);
    if (it == s.leaf_index->end()) it = s.leaf_index->emplace(node, LeafEdgeIndex(node)).first;
    TopoTriangle* r = it->second.first_other(a, b, t);
    return r ? link_found(r, s, rs, ctx) : true;
  }
  for (TriCell* c = node->tris; c; c = c->next) {
    TopoTriangle* r = c->tri ? c->tri->topo : nullptr;
    if (!r || r == t || !has_corners(r) || !toptri_edge_of_vertices(a, b, r, nullptr)) continue;
    if (toptri_same_vertices(r, t)) continue;
    return link_found(r, s, rs, ctx);
  }
  return true;
}

// ---- Edge-error entries --------------------------------------------------------------------

struct EdgeKey {
  uintptr_t a, b;
  bool operator==(const EdgeKey&) const = default;
};
struct EdgeKeyHash {
  std::size_t operator()(const EdgeKey& k) const {
    uint64_t h = static_cast<uint64_t>(k.a) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<uint64_t>(k.b) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
  }
};

EdgeKey edge_key(const MeshVertex* a, const MeshVertex* b) {
  auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  return x < y ? EdgeKey{x, y} : EdgeKey{y, x};
}

// Look-up index over the entries of the edge-error table last used, so that
// finding an entry does not scan the table.
struct EdgeErrorIndex {
  const EdgeErrorTable* table = nullptr;
  int32_t indexed = 0;
  std::unordered_map<EdgeKey, int32_t, EdgeKeyHash> map;

  void rebuild(const EdgeErrorTable* t) {
    map.clear();
    table = t;
    indexed = 0;
  }
  void catch_up(const EdgeErrorTable* t) {
    if (t != table || t->count < indexed) rebuild(t);
    for (; indexed < t->count; ++indexed) {
      const EdgeErrorEntry& e = t->entries[indexed];
      map.emplace(edge_key(e.end_a, e.end_b), indexed);
    }
  }
  EdgeErrorEntry* find(EdgeErrorTable* t, const MeshVertex* a, const MeshVertex* b) {
    catch_up(t);
    auto it = map.find(edge_key(a, b));
    if (it == map.end()) return nullptr;
    EdgeErrorEntry* e = &t->entries[it->second];
    if ((e->end_a == a && e->end_b == b) || (e->end_a == b && e->end_b == a)) return e;
    // The table was refilled behind our back: index it afresh.
    rebuild(t);
    catch_up(t);
    it = map.find(edge_key(a, b));
    return it == map.end() ? nullptr : &t->entries[it->second];
  }
};

EdgeErrorIndex& error_index() {
  static EdgeErrorIndex idx;
  return idx;
}

bool fill_walk(TreeNode* n, const float* box, EdgeErrorEntry* e, MeshContext* ctx,
               uint64_t* read) {
  if (!box_overlaps_inline(n->box, box, static_cast<int>(ctx->dims))) return true;
  if (n->left)
    return fill_walk(n->left, box, e, ctx, read) && fill_walk(n->right, box, e, ctx, read);
  for (TriCell* c = n->tris; c; c = c->next) {
    ++*read;
    TriRecord* r = c->tri;
    if (!r || r->stamp == ctx->visit_stamp) continue;
    r->stamp = ctx->visit_stamp;
    TopoTriangle* u = r->topo;
    if (!u || !box_overlaps_inline(r->box, box, static_cast<int>(ctx->dims))) continue;
    int j = -1;
    // The entry is new and each record comes once.
    if (!toptri_edge_of_vertices(e->end_a, e->end_b, u, &j)) continue;
    if (!edge_entry_add_use(e, r, j, nullptr)) return false;
    toptri_set_bit(u, TRI_BIT_MULTI_EDGE);
    toptri_set_bit(u, TRI_BIT_MULTI_EDGE_IN_SHELL);
  }
  return true;
}

}  // namespace

namespace {

// The kept triangles in walk order with every record stamped afresh (as a
// collection stamps them), when they are still root's: the same root and
// triangle count, and as many records in its leaves, each met once and each
// with a triangle with corners. walked is emptied either way.
bool walked_triangles_take(TreeNode* root, UnfilledVector<TopoTriangle*>& tris, MeshContext* ctx,
                           WalkedTriangles* walked) {
  WalkedTriangles kept = std::move(*walked);
  *walked = WalkedTriangles{};
  if (kept.tris.empty() || !root || root != ctx->tree || kept.root != root || kept.tri_count != ctx->tri_count)
    return false;
  // Records without a triangle with corners count apart (a collection would
  // have left them out).
  constexpr int64_t kBare = int64_t{1} << 32;
  const int64_t met = tree_reduce_triangles(
      ctx, int64_t{0}, [](int64_t& sum, const TopoTriangle* t) { sum += has_corners(t) ? 1 : kBare; },
      [](int64_t a, int64_t b) { return a + b; });
  if (met != static_cast<int64_t>(kept.tris.size())) return false;
  tris = std::move(kept.tris);
  reverse_on_all_cores(tris.data(), tris.size());
  ++g_walked_taken;
  return true;
}

}  // namespace

bool tree_triangles_last_first(TreeNode* root, std::vector<TopoTriangle*>& tris, MeshContext* ctx,
                               std::size_t* cornerless) {
  tris.clear();
  return collect_triangles(root, tris, ctx, cornerless);
}

bool tree_open_triangles_last_first(TreeNode* root, std::vector<TopoTriangle*>& tris, MeshContext* ctx) {
  return collect_pure_triangles(root, filter_open, nullptr, tris, ctx);
}

namespace {

// Every record's triangle in walk order (see tree_triangles_in_walk_order).
template <class Vec>
bool triangles_in_walk_order(TreeNode* root, Vec& tris, MeshContext* ctx) {
  std::size_t cornerless = 0;
  tris.clear();
  if (collect_triangles(root, tris, ctx, &cornerless) && cornerless == 0) {
    reverse_on_all_cores(tris.data(), tris.size());
    return true;
  }
  try {
    tris.clear();
    tris.reserve(ctx->tri_count);
    tree_walk_records(root, ctx, nullptr, [&](TriRecord* r) {
      if (r->topo) tris.push_back(r->topo);
      return true;
    });
  } catch (const std::bad_alloc&) {
    tris.clear();
    return false;
  }
  return true;
}

}  // namespace

bool tree_triangles_in_walk_order(TreeNode* root, UnfilledVector<TopoTriangle*>& tris, MeshContext* ctx,
                                  WalkedTriangles* walked) {
  if (walked && walked_triangles_take(root, tris, ctx, walked)) return true;
  return triangles_in_walk_order(root, tris, ctx);
}

bool tree_triangles_in_walk_order(TreeNode* root, std::vector<TopoTriangle*>& tris, MeshContext* ctx) {
  return triangles_in_walk_order(root, tris, ctx);
}

// ---- State and polling ---------------------------------------------------------------------

TopologyState& topology_state() { return g_state; }

void topology_state_reset() {
  g_state = TopologyState{};
  g_parallel_match = kParallelMatch;
  error_index().rebuild(nullptr);
}

namespace {
std::chrono::steady_clock::time_point g_last_poll{};
thread_local bool t_quiet_polls = false;
}  // namespace

TopoQuietPolls::TopoQuietPolls() : was_(t_quiet_polls) { t_quiet_polls = true; }
TopoQuietPolls::~TopoQuietPolls() { t_quiet_polls = was_; }

int topo_poll_stop() {
  if (t_quiet_polls) return 0;
  const uint32_t c = ++g_state.poll_counter;
  if (c % 1000u != 0) {
    // While a progress window shows a run to the user, steps that take long
    // between two calls: the clock every 16th call.
    if ((c & 15u) != 0 || !file_progress_shown() ||
        std::chrono::steady_clock::now() - g_last_poll < std::chrono::milliseconds(100))
      return 0;
  }
  return topo_poll_stop_now();
}

int topo_poll_stop_now() {
  if (t_quiet_polls) return 0;
  g_last_poll = std::chrono::steady_clock::now();
  const int go_on = progress_poll();
  if (progress_stop_flag || !go_on) {
    g_state.stop_answered = 1;
    return 1;
  }
  return 0;
}

std::size_t topo_poll_stop_n(std::size_t n) {
  if (t_quiet_polls) return n;
  std::size_t done = 0;
  while (done < n) {
    // Calls up to the next one that polls (one at a time near the counter's wrap).
    const uint32_t c = g_state.poll_counter;
    const std::size_t quiet = c > UINT32_MAX - 1000u ? 0 : 999u - c % 1000u;
    if (quiet > 0) {
      const std::size_t skip = std::min(quiet, n - done);
      g_state.poll_counter = c + static_cast<uint32_t>(skip);
      done += skip;
      continue;
    }
    ++done;
    if (topo_poll_stop()) return done - 1;
  }
  return n;
}

void topo_parallel_match_from(std::size_t n) { g_parallel_match = n; }
std::size_t topo_walked_taken() { return g_walked_taken; }
void topo_set_weld_takes_from_collection(bool on) { g_weld_takes_collection = on; }
void topo_set_bits_cleared_on_collection(bool on) { g_bits_cleared_on_collection = on; }
std::size_t topo_weld_collection_taken() { return g_weld_collection_taken; }

// ---- Steps ------------------------------------------------------------------------------------

int tree_collect_filtered(TreeNode* root, TriCell** list, int* count, RepairRunState* rs,
                          MeshContext* ctx) {
  return collect_with(root, rs ? rs->filter : nullptr, rs, list, count, ctx) ? 1 : 0;
}

int topo_remove_degenerate(TreeNode* root, RepairRunState*, int* err, MeshContext* ctx) {
  TriCell* list = nullptr;
  if (!collect_with(root, filter_degenerate, nullptr, &list, nullptr, ctx)) {
    set_err(err);
    return 0;
  }
  // Unlinked one by one, taken out of the tree in one walk.
  std::vector<TriRecord*> gone;
  try {
    std::size_t n = 0;
    for (TriCell* c = list; c; c = c->next) ++n;
    gone.reserve(n);
  } catch (const std::bad_alloc&) {
    trilist_free(&list, ctx);
    set_err(err);
    return 0;
  }
  bool stopped = false;
  for (TriCell* c = list; c; c = c->next) {
    if (topo_poll_stop()) {
      stopped = true;
      break;
    }
    if (c->tri->topo) {
      toptri_detach_neighbours(c->tri->topo);
      toptri_detach_cuts(c->tri->topo);
    }
    gone.push_back(c->tri);
  }
  tree_remove_triangles(gone.data(), gone.size(), ctx);
  trilist_free(&list, ctx);
  return stopped ? 0 : 1;
}

namespace {


// Whether every corner of a point group holds the same vertex object: then no
// link changes a corner's vertex and the runs touch nothing in common (each
// neighbour slot belongs to one record, so to one run).
bool corners_share_vertices(const EdgeInput& in, uint32_t groups, ScratchScope& scope) {
  MeshVertex** rep = scope.alloc_zero<MeshVertex*>(groups);
  if (!rep) return false;
  std::atomic<bool> shared{true};
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, in.n, 1 << 14),
                    [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      for (int k = 0; k < 3; ++k) {
        MeshVertex* v = in.tris[i]->v[k];
        MeshVertex* seen = nullptr;
        std::atomic_ref<MeshVertex*> slot(rep[in.corner_rank(i, k)]);
        if (!slot.compare_exchange_strong(seen, v, std::memory_order_relaxed) && seen != v) {
          shared.store(false, std::memory_order_relaxed);
          return;
        }
      }
    }
  });
  return shared.load();
}

// Links the records of one bucket (recs[begin, end), records whose lower
// point is the bucket's) as the sequential matching does: sorted by higher
// point, triangle id and record; each run of one higher point pairs its
// records in order. used(p) and use(p) read and set the consumed flag of the
// record at position p (after the sort). poll_stop is asked once per record
// (before a run's links for its first record, after them for the others);
// true stops the bucket and answers false.
template <class Less, class Higher, class IsStart, class Used, class Use, class PollStop>
bool link_bucket(uint32_t* recs, std::size_t begin, std::size_t end, int drop_multi,
                 TopoTriangle* const* tris, const Less& less, const Higher& higher,
                 const IsStart& is_start, const Used& used, const Use& use,
                 const PollStop& poll_stop) {
  // Small buckets (nearly all) read each record's keys once, in the order
  // of less: higher point, triangle id, record.
  struct Key {
    uint32_t hi;
    int32_t id;
    uint32_t r;
  };
  constexpr std::size_t kSmall = 32;
  Key key[kSmall];
  const std::size_t len = end - begin;
  const bool small = len <= kSmall;
  if (small) {
    for (std::size_t x = 0; x < len; ++x) {
      const uint32_t r = recs[begin + x];
      const Key k{higher(r), tris[r / 3]->id, r};
      std::size_t y = x;
      for (; y > 0 && (k.hi != key[y - 1].hi   ? k.hi < key[y - 1].hi
                       : k.id != key[y - 1].id ? k.id < key[y - 1].id
                                               : k.r < key[y - 1].r);
           --y)
        key[y] = key[y - 1];
      key[y] = k;
    }
    for (std::size_t x = 0; x < len; ++x) recs[begin + x] = key[x].r;
  } else {
    std::sort(recs + begin, recs + end, less);
  }
  auto hi_at = [&](std::size_t p) { return small ? key[p - begin].hi : higher(recs[p]); };
  std::size_t i = begin;
  while (i < end) {
    if (poll_stop()) return false;
    std::size_t j = i + 1;
    const uint32_t hi = hi_at(i);
    while (j < end && hi_at(j) == hi) ++j;
    if (!(drop_multi && j - i >= 3)) {
      for (std::size_t p = i; p < j; ++p) {
        if (used(p)) continue;
        std::size_t x = p + 1;
        while (x < j && used(x)) ++x;
        if (x >= j) break;
        const uint32_t rp = recs[p], rq = recs[x];
        if (edge_link(tris[rp / 3], static_cast<int>(rp % 3), is_start(rp), tris[rq / 3],
                      static_cast<int>(rq % 3), is_start(rq))) {
          use(p);
          use(x);
        }
      }
    }
    for (std::size_t k = i + 1; k < j; ++k)
      if (poll_stop()) return false;
    i = j;
  }
  return true;
}

// Records of one edge: the same higher end; ties by triangle id, then edge,
// then list order.
template <class Higher>
auto edge_record_order(Higher higher, TopoTriangle* const* tris) {
  return [higher, tris](uint32_t x, uint32_t y) {
    uint32_t hx = higher(x), hy = higher(y);
    if (hx != hy) return hx < hy;
    int32_t ix = tris[x / 3]->id, iy = tris[y / 3]->id;
    if (ix != iy) return ix < iy;
    return x < y;
  };
}

// Every edge is one run of records; the links depend only on the records of
// each run and their tie order, not on the order of the runs, so the runs are
// found by bucketing the edges on their lower point number. When the corners
// of each point share one vertex, the buckets are filled and linked on all
// cores (a bucket's records are sorted with full tie-breaks, so the order in
// which they were placed does not matter).
int match_exact(EdgeInput& in, int drop_multi, ScratchScope& scope) {
  const std::size_t m = 3 * in.n;
  if (m >= 0xffffffffu) return 0;
  uint32_t groups = in.groups;
  if (groups == UINT32_MAX) {
    groups = 0;
    for (std::size_t k = 0; k < m; ++k) groups = std::max(groups, in.rank[k] + 1);
  }
  uint32_t* start = scope.alloc_zero<uint32_t>(static_cast<std::size_t>(groups) + 1);
  uint32_t* recs = scope.alloc<uint32_t>(m);  // 3 i + e, bucketed by the lower end
  uint8_t* consumed = scope.alloc_zero<uint8_t>(m);
  if (!start || !recs || !consumed) return 0;
  auto lower = [&](uint32_t r) {
    return std::min(in.rank[r], in.rank[r - r % 3 + (r % 3 + 1) % 3]);
  };
  auto higher = [&](uint32_t r) {
    return std::max(in.rank[r], in.rank[r - r % 3 + (r % 3 + 1) % 3]);
  };
  auto zero_length = [&](uint32_t r) {
    return in.rank[r] == in.rank[r - r % 3 + (r % 3 + 1) % 3];
  };
  TopoTriangle** tris = in.tris;
  auto less = edge_record_order(higher, tris);
  auto is_start = [&](uint32_t r) {
    std::size_t t = r / 3;
    int e = static_cast<int>(r % 3);
    return in.corner_rank(t, e) < in.corner_rank(t, (e + 1) % 3);
  };
  auto used = [&](std::size_t p) { return consumed[recs[p]] != 0; };
  auto use = [&](std::size_t p) { consumed[recs[p]] = 1; };
  if (in.n >= g_parallel_match && corners_share_vertices(in, groups, scope)) {
    using Range = tbb::blocked_range<std::size_t>;
    // start[q + 1] counts bucket q, then becomes its start; cursor fills it.
    uint32_t* cursor = scope.alloc<uint32_t>(static_cast<std::size_t>(groups) + 1);
    if (!cursor) return 0;
    tbb::parallel_for(Range(0, m, 1 << 15), [&](const Range& r) {
      for (std::size_t k = r.begin(); k != r.end(); ++k) {
        const auto x = static_cast<uint32_t>(k);
        if (!zero_length(x))
          std::atomic_ref<uint32_t>(start[lower(x) + 1]).fetch_add(1, std::memory_order_relaxed);
      }
    });
    for (uint32_t q = 0; q < groups; ++q) start[q + 1] += start[q];
    std::memcpy(cursor, start, (static_cast<std::size_t>(groups) + 1) * sizeof(uint32_t));
    tbb::parallel_for(Range(0, m, 1 << 15), [&](const Range& r) {
      for (std::size_t k = r.begin(); k != r.end(); ++k) {
        const auto x = static_cast<uint32_t>(k);
        if (zero_length(x)) continue;
        recs[std::atomic_ref<uint32_t>(cursor[lower(x)]).fetch_add(1, std::memory_order_relaxed)] = x;
      }
    });
    // Blocks of buckets, the stop polled before each as often as the
    // sequential matching polls in it (once per record).
    constexpr uint32_t kBlock = 1u << 16;
    for (uint32_t q0 = 0; q0 < groups; q0 += kBlock) {
      const uint32_t q1 = groups - q0 > kBlock ? q0 + kBlock : groups;
      const std::size_t records = start[q1] - start[q0];
      if (topo_poll_stop_n(records) != records) return 0;
      tbb::parallel_for(Range(q0, q1, 256), [&](const Range& r) {
        for (std::size_t q = r.begin(); q != r.end(); ++q)
          link_bucket(recs, start[q], start[q + 1], drop_multi, tris, less, higher, is_start,
                      used, use, [] { return false; });
      });
    }
    return 1;
  }
  // A zero-length edge is never linked.
  for (uint32_t r = 0; r < m; ++r)
    if (!zero_length(r)) ++start[lower(r) + 1];
  for (uint32_t q = 0; q < groups; ++q) start[q + 1] += start[q];
  for (uint32_t r = 0; r < m; ++r)
    if (!zero_length(r)) recs[start[lower(r)]++] = r;
  // start[q] is now the end of bucket q.
  std::size_t begin = 0;
  for (uint32_t q = 0; q < groups; ++q) {
    std::size_t end = start[q];
    if (!link_bucket(recs, begin, end, drop_multi, tris, less, higher, is_start, used, use,
                     [] { return topo_poll_stop() != 0; }))
      return 0;
    begin = end;
  }
  return 1;
}

// ---- Matching by vertex objects ---------------------------------------------
//
// When every vertex has a point of its own (as a weld leaves them) the vertex
// objects stand for the points, and with multi edges left open the links do
// not depend on any order: an edge is linked when exactly two records (of
// triangles not on the same three vertices) have its two ends. The vertices
// are numbered in order of the corner that claims each (their scratch marks
// hold the numbers, cleared to 0 after) and put in a hash table of their
// points, which tells whether two of them share a point. An edge's record
// goes on the list of its lower end (by address); the lists run through the
// records' own neighbour slots, all empty while the matching runs, and each
// list is linked on its own.

inline bool point_has_nan(const float* p) { return p[0] != p[0] || p[1] != p[1] || p[2] != p[2]; }

inline bool addr_less(const MeshVertex* a, const MeshVertex* b) {
  return std::less<const MeshVertex*>()(a, b);
}

inline uint64_t vertex_key_hash(const uint32_t* k) {
  uint64_t h = (static_cast<uint64_t>(k[0]) << 32 | k[1]) * 0x9E3779B97F4A7C15ull;
  h ^= h >> 29;
  h += static_cast<uint64_t>(k[2]) * 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  return h * 0x94D049BB133111EBull;
}

inline void vertex_keys(const MeshVertex* v, uint32_t* k) {
  const float* p = vertex_point(v);
  for (int c = 0; c < 3; ++c) k[c] = float_sort_key(p[c]);
}

constexpr uint32_t kNoEntry = UINT32_MAX;

// A record (3 i + e) kept in a neighbour slot while it waits on a list; the
// slot never reads as null.
inline TopoTriangle* list_link(uint32_t next) {
  return reinterpret_cast<TopoTriangle*>(static_cast<uintptr_t>(next) + 1);
}
inline uint32_t list_next(const TopoTriangle* link) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(link) - 1);
}

// Records on the lists of link_lists: numbers 3 i + e of the triangle list,
// each slot holding the next record as list_link does.
struct NumberedRecords {
  using Handle = uint32_t;
  static constexpr Handle kEnd = kNoEntry;
  TopoTriangle* const* tris;
  TopoTriangle* tri(Handle h) const { return tris[h / 3]; }
  static uint32_t edge(Handle h) { return h % 3; }
  static Handle next(const TopoTriangle* slot) { return list_next(slot); }
  void fetch(Handle h) const { __builtin_prefetch(&tris[h / 3]); }
};
// Records as the triangle's address with the edge in its low bits and bit 2
// set, each slot holding the next record as it is (bit 2 alone at the end):
// a slot on a list never reads as a triangle's address.
struct TaggedRecords {
  using Handle = std::uintptr_t;
  static constexpr Handle kTag = 4;
  static constexpr Handle kEnd = kTag;
  static Handle of(const TopoTriangle* t, uint32_t e) { return reinterpret_cast<Handle>(t) | kTag | e; }
  static bool listed(const TopoTriangle* slot) { return (reinterpret_cast<Handle>(slot) & kTag) != 0; }
  static TopoTriangle* tri(Handle h) { return reinterpret_cast<TopoTriangle*>(h & ~Handle{7}); }
  static uint32_t edge(Handle h) { return static_cast<uint32_t>(h & 3); }
  static Handle next(const TopoTriangle* slot) { return reinterpret_cast<Handle>(slot); }
  static void fetch(Handle h) { __builtin_prefetch(tri(h)); }
};
static_assert(alignof(TopoTriangle) >= 8);

// Takes the records off each of the lists heads[0, lists) (their slots
// emptied) and sorts them by their higher end; for each higher end
// on_edge(h0, h1, n) is told its first two records (h1 is h0 when n is 1) and
// how many share it, and answers the neighbour slots it filled. Answers their
// sum.
template <class Records, class OnEdge>
std::size_t link_lists(const Records& recs, const typename Records::Handle* head, std::size_t lists,
                       OnEdge&& on_edge) {
  using Range = tbb::blocked_range<std::size_t>;
  using Handle = typename Records::Handle;
  constexpr Handle kEnd = Records::kEnd;
  struct Use {
    const MeshVertex* hi;
    Handle h;
  };
  tbb::enumerable_thread_specific<std::vector<Use>> spill;
  std::atomic<std::size_t> linked{0};
  tbb::parallel_for(Range(0, lists, 1024), [&](const Range& range) {
    std::size_t links = 0;
    // Takes record h off its list: its use, and the next record.
    auto take = [&](Handle h, Use& use) {
      TopoTriangle* t = recs.tri(h);
      const uint32_t e = Records::edge(h);
      MeshVertex* a = t->v[e];
      MeshVertex* b = t->v[e == 2 ? 0 : e + 1];
      use = Use{addr_less(a, b) ? b : a, h};
      const Handle next = Records::next(t->nb[e]);
      t->nb[e] = nullptr;
      return next;
    };
    auto link_uses = [&](Use* uses, std::size_t len) {
      if (len < 2) return;
      std::sort(uses, uses + len, [](const Use& x, const Use& y) {
        return x.hi != y.hi ? addr_less(x.hi, y.hi) : x.h < y.h;
      });
      for (std::size_t x = 0; x < len;) {
        std::size_t y = x + 1;
        while (y < len && uses[y].hi == uses[x].hi) ++y;
        links += on_edge(uses[x].h, uses[y - x >= 2 ? x + 1 : x].h, y - x);
        x = y;
      }
    };
    // Several lists walked side by side, so that their records are fetched
    // together; a list longer than a cursor holds is finished on its own.
    constexpr std::size_t kWays = 8, kSmall = 32;
    struct Cursor {
      Handle h;
      uint32_t len;
      Use uses[kSmall];
    } cur[kWays];
    std::size_t q = range.begin(), active = 0;
    auto load = [&](Cursor& c) {
      while (q != range.end() && head[q] == kEnd) ++q;
      if (q == range.end()) return false;
      c.h = head[q++];
      c.len = 0;
      recs.fetch(c.h);
      return true;
    };
    while (active < kWays && load(cur[active])) ++active;
    while (active > 0) {
      for (std::size_t j = 0; j < active;) {
        Cursor& c = cur[j];
        if (c.len == kSmall) {
          std::vector<Use>& big = spill.local();
          big.assign(c.uses, c.uses + kSmall);
          for (Handle h = c.h; h != kEnd;) {
            Use use;
            h = take(h, use);
            big.push_back(use);
          }
          link_uses(big.data(), big.size());
          c.h = kEnd;
        } else {
          c.h = take(c.h, c.uses[c.len++]);
          if (c.h != kEnd) {
            recs.fetch(c.h);
            ++j;
            continue;
          }
          link_uses(c.uses, c.len);
        }
        if (!load(c)) {
          if (j != --active) c = cur[active];
          continue;
        }
        ++j;
      }
    }
    if (links) linked.fetch_add(links, std::memory_order_relaxed);
  });
  return linked.load();
}

// link_lists' edges as the exact matching links them: an end shared by
// exactly two records.
template <class Records>
auto exact_pairs(Records recs) {
  return [recs](typename Records::Handle h0, typename Records::Handle h1, std::size_t n) -> std::size_t {
    if (n != 2) return 0;
    TopoTriangle* t = recs.tri(h0);
    TopoTriangle* w = recs.tri(h1);
    const auto a = static_cast<int>(Records::edge(h0));
    const auto b = static_cast<int>(Records::edge(h1));
    return edge_link(t, a, addr_less(t->v[a], t->v[(a + 1) % 3]), w, b, addr_less(w->v[b], w->v[(b + 1) % 3]))
               ? 2
               : 0;
  };
}

// Links as match_exact over the same triangles would with multi edges left
// open (with their point groups; every corner of a group then holds the
// group's vertex, so no link changes a vertex). 1 linked, with *closed set
// when every triangle then has three neighbours; 0 when a triangle already
// has a neighbour or is listed twice, two vertices have one point or a point
// has a NaN (nothing changed); -1 when memory ran out or a stop was asked.
int match_by_vertices(TopoTriangle* const* tris, std::size_t n, int drop_multi,
                      ScratchScope& outer, bool* closed) {
  *closed = false;
  const std::size_t m = 3 * n;
  if (!drop_multi || m == 0 || m >= static_cast<std::size_t>(INT32_MAX)) return 0;
  using Range = tbb::blocked_range<std::size_t>;
  constexpr std::size_t kGrain = std::size_t{1} << 13;  // triangles per block
  constexpr int32_t kFree = INT32_MAX;
  const std::size_t blocks = (n + kGrain - 1) / kGrain;
  auto mark = [](MeshVertex* v) { return std::atomic_ref<int32_t>(v->mark); };
  auto nb_slot = [&](uint32_t r) { return std::atomic_ref<TopoTriangle*>(tris[r / 3]->nb[r % 3]); };
  uint32_t* at = outer.alloc<uint32_t>(blocks + 1);
  if (!at) return -1;
  // body(i, count) for the triangles of each block, on all cores: at[b + 1]
  // gets the block's count; true when a body answered true.
  auto each_block = [&](auto&& body) {
    std::atomic<bool> any{false};
    tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
      uint32_t c = 0;
      bool hit = false;
      for (std::size_t i = b * kGrain, e = std::min(n, (b + 1) * kGrain); i < e; ++i)
        hit = body(i, c) || hit;
      at[b + 1] = c;
      if (hit) any.store(true, std::memory_order_relaxed);
    });
    at[0] = 0;
    for (std::size_t b = 0; b < blocks; ++b) at[b + 1] += at[b];
    return any.load();
  };
  auto clear_marks = [&]() {
    tbb::parallel_for(Range(0, n, kGrain), [&](const Range& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i)
        for (MeshVertex* v : tris[i]->v) mark(v).store(0, std::memory_order_relaxed);
    });
  };
  auto empty_slots = [&]() {
    tbb::parallel_for(Range(0, n, kGrain), [&](const Range& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i)
        for (TopoTriangle*& s : tris[i]->nb) s = nullptr;
    });
  };
  // Every mark free; every neighbour slot must be empty.
  if (each_block([&](std::size_t i, uint32_t&) {
        TopoTriangle* t = tris[i];
        for (MeshVertex* v : t->v) mark(v).store(kFree, std::memory_order_relaxed);
        return t->nb[0] || t->nb[1] || t->nb[2];
      })) {
    clear_marks();
    return 0;
  }
  // Each vertex claimed by one of its corners (its mark then holds the corner).
  const bool nan = each_block([&](std::size_t i, uint32_t& c) {
    bool bad = false;
    for (std::size_t k = 3 * i; k < 3 * i + 3; ++k) {
      MeshVertex* v = tris[i]->v[k - 3 * i];
      int32_t seen = kFree;
      if (mark(v).load(std::memory_order_relaxed) != kFree ||
          !mark(v).compare_exchange_strong(seen, static_cast<int32_t>(k), std::memory_order_relaxed))
        continue;
      ++c;
      bad = bad || point_has_nan(vertex_point(v));
    }
    return bad;
  });
  const std::size_t u = at[blocks];
  std::size_t cap = 64;
  while (cap < 2 * u) cap <<= 1;
  // Claiming corners by point, each in the low bits of its word below the
  // high bits of its point's hash (never all ones: the corners are fewer).
  uint32_t* table = nan ? nullptr : outer.alloc<uint32_t>(cap);
  const int corner_bits = std::bit_width(m);
  const uint32_t corner_mask = (uint32_t{1} << corner_bits) - 1;
  if (!table) {
    clear_marks();
    return nan ? 0 : -1;
  }
  tbb::parallel_for(Range(0, cap, std::size_t{1} << 16), [&](const Range& r) {
    std::memset(static_cast<void*>(table + r.begin()), 0xff, (r.end() - r.begin()) * sizeof(uint32_t));
  });
  // The claiming corners number their vertices (mark -1 - number) and put
  // them in the table: two vertices meeting in one slot's point share it.
  const std::size_t mask = cap - 1;
  const bool shared = [&] {
    std::atomic<bool> any{false};
    tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
      // Claimers in batches, their slots fetched ahead.
      constexpr std::size_t kBatch = 16;
      struct Claim {
        uint32_t k;
        uint32_t key[3];
        std::size_t h;
        uint32_t tag;
      } batch[kBatch];
      std::size_t len = 0;
      auto insert = [&](const Claim& c) {
        const uint32_t word = c.tag | c.k;
        for (std::size_t h = c.h;; h = (h + 1) & mask) {
          std::atomic_ref<uint32_t> slot(table[h]);
          uint32_t seen = kNoEntry;
          if (slot.compare_exchange_strong(seen, word, std::memory_order_relaxed)) return true;
          if ((seen & ~corner_mask) != c.tag) continue;
          const uint32_t other_k = seen & corner_mask;
          uint32_t other[3];
          vertex_keys(tris[other_k / 3]->v[other_k % 3], other);
          if (other[0] == c.key[0] && other[1] == c.key[1] && other[2] == c.key[2]) return false;
        }
      };
      auto flush = [&] {
        bool ok = true;
        for (std::size_t j = 0; j < len; ++j) ok = insert(batch[j]) && ok;
        len = 0;
        if (!ok) any.store(true, std::memory_order_relaxed);
      };
      uint32_t number = at[b];
      for (std::size_t k = 3 * b * kGrain, e = std::min(m, 3 * (b + 1) * kGrain); k < e; ++k) {
        MeshVertex* v = tris[k / 3]->v[k % 3];
        if (mark(v).load(std::memory_order_relaxed) != static_cast<int32_t>(k)) continue;
        mark(v).store(-1 - static_cast<int32_t>(number++), std::memory_order_relaxed);
        Claim& c = batch[len++];
        c.k = static_cast<uint32_t>(k);
        vertex_keys(v, c.key);
        const uint64_t hash = vertex_key_hash(c.key);
        c.h = hash & mask;
        c.tag = static_cast<uint32_t>(hash >> 32) & ~corner_mask;
        __builtin_prefetch(&table[c.h]);
        if (len == kBatch) flush();
      }
      flush();
    });
    return any.load();
  }();
  if (shared) {
    clear_marks();
    return 0;
  }
  // The table's room then holds the first record of each vertex's list.
  auto* head = reinterpret_cast<uint32_t*>(table);
  tbb::parallel_for(Range(0, u, std::size_t{1} << 16), [&](const Range& r) {
    std::memset(static_cast<void*>(head + r.begin()), 0xff, (r.end() - r.begin()) * sizeof(uint32_t));
  });
  // Every edge of two ends onto the list of its lower end. A record found on
  // a list already belongs to a triangle listed twice.
  const bool twice = each_block([&](std::size_t i, uint32_t& c) {
    TopoTriangle* t = tris[i];
    bool again = false;
    for (uint32_t e = 0; e < 3; ++e) {
      MeshVertex* a = t->v[e];
      MeshVertex* b = t->v[e == 2 ? 0 : e + 1];
      if (a == b) continue;
      const auto q = static_cast<std::size_t>(-1 - mark(addr_less(a, b) ? a : b).load(std::memory_order_relaxed));
      const auto r = static_cast<uint32_t>(3 * i + e);
      const uint32_t next = std::atomic_ref<uint32_t>(head[q]).exchange(r, std::memory_order_relaxed);
      again = nb_slot(r).exchange(list_link(next), std::memory_order_relaxed) != nullptr || again;
      ++c;
    }
    return again;
  });
  if (twice) {
    empty_slots();
    clear_marks();
    return 0;
  }
  // The stop is polled once per record, as the sequential matching polls.
  const std::size_t records = at[blocks];
  if (topo_poll_stop_n(records) != records) {
    empty_slots();
    clear_marks();
    return -1;
  }
  const std::size_t linked = link_lists(NumberedRecords{tris}, head, u, exact_pairs(NumberedRecords{tris}));
  clear_marks();
  *closed = linked == m;
  return 1;
}

// The vertex pool's slots as numbers of the vertex objects.
struct VertexSlots {
  MeshPoolSlots s;
  std::vector<std::uintptr_t> end;  // end of each chunk's slots

  bool take() {
    try {
      s = mesh_pool_slots(POOL_VERTEX);
      end.resize(s.base.size());
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (std::size_t c = 0; c < s.base.size(); ++c) {
      const std::size_t count = (c + 1 < s.base.size() ? s.first[c + 1] : s.total) - s.first[c];
      end[c] = s.base[c] + count * s.slot;
    }
    return s.slot != 0;
  }
  // The slot number of v, or SIZE_MAX when v is no slot of the pool; chunk
  // is the chunk of the last look-up, tried first.
  std::size_t index(const MeshVertex* v, std::size_t& chunk) const {
    const auto p = reinterpret_cast<std::uintptr_t>(v);
    if (!(chunk < end.size() && p >= s.base[chunk] && p < end[chunk])) {
      const auto it = std::upper_bound(s.base.begin(), s.base.end(), p);
      if (it == s.base.begin()) return SIZE_MAX;
      chunk = static_cast<std::size_t>(it - s.base.begin()) - 1;
      if (p >= end[chunk]) return SIZE_MAX;
    }
    const std::uintptr_t off = p - s.base[chunk];
    // Slots of the vertex's own size divide without a division instruction.
    constexpr std::size_t kSize = sizeof(MeshVertex);
    if (s.slot == kSize) return off % kSize != 0 ? SIZE_MAX : s.first[chunk] + off / kSize;
    if (off % s.slot != 0) return SIZE_MAX;
    return s.first[chunk] + off / s.slot;
  }
  MeshVertex* vertex(std::size_t idx) const {
    const auto it = std::upper_bound(s.first.begin(), s.first.end(), idx);
    const std::size_t c = static_cast<std::size_t>(it - s.first.begin()) - 1;
    return reinterpret_cast<MeshVertex*>(s.base[c] + (idx - s.first[c]) * s.slot);
  }
};

// Vertex claims a part of the sweep below holds back, and its edge chains
// (a power of two).
constexpr std::size_t kSweepBatch = 16, kSweepChains = 128;

// The guarded matching of triangles with no neighbour whose points are
// their vertex objects, when no edge has three records: an edge of two
// triangles links them unless they overlap in overlap_mode or their input
// marks clash, the lower id first, as guarded_passes_apart decides it. The
// lists' pairs are noted in the slots first (each record's slot naming its
// partner's record); an edge of three or more records, or of two triangles
// of one id, empties every slot again and answers false. each walks every
// record's triangle (maybe more than once).
template <class Each>
bool link_guarded(const TaggedRecords::Handle* head, std::size_t lists, int overlap_mode, Each&& each) {
  std::atomic<bool> other{false};
  auto slot = [](TopoTriangle*& s) { return std::atomic_ref<TopoTriangle*>(s); };
  link_lists(TaggedRecords{}, head, lists,
             [&](TaggedRecords::Handle h0, TaggedRecords::Handle h1, std::size_t n) -> std::size_t {
               if (n >= 3) other.store(true, std::memory_order_relaxed);
               if (n != 2) return 0;
               TopoTriangle* t = TaggedRecords::tri(h0);
               TopoTriangle* w = TaggedRecords::tri(h1);
               if (t->id == w->id) other.store(true, std::memory_order_relaxed);
               t->nb[TaggedRecords::edge(h0)] = reinterpret_cast<TopoTriangle*>(h1);
               w->nb[TaggedRecords::edge(h1)] = reinterpret_cast<TopoTriangle*>(h0);
               return 0;
             });
  // Every slot emptied, or each noted pair decided by its lower triangle.
  const bool back = other.load();
  const bool marks = g_state.ignore_input_marks == 0;
  struct Decide {
    bool back, marks;
    int overlap_mode;
    decltype(slot) at;
    void cornerless() {}
    void operator()(const TriRecord*, TopoTriangle* t) {
      for (uint32_t a = 0; a < 3; ++a) {
        const auto h = reinterpret_cast<TaggedRecords::Handle>(at(t->nb[a]).load(std::memory_order_relaxed));
        if (!TaggedRecords::listed(reinterpret_cast<TopoTriangle*>(h))) continue;
        if (back) {
          at(t->nb[a]).store(nullptr, std::memory_order_relaxed);
          continue;
        }
        TopoTriangle* u = TaggedRecords::tri(h);
        if (u->id < t->id) continue;  // u decides
        const bool link = !toptri_same_vertices(t, u) && !tripair_overlap(t, u, overlap_mode, nullptr) &&
                          !(marks && marks_clash(t, u));
        at(u->nb[TaggedRecords::edge(h)]).store(link ? t : nullptr, std::memory_order_relaxed);
        at(t->nb[a]).store(link ? u : nullptr, std::memory_order_relaxed);
      }
    }
    void done() {}
  };
  each(false, 0, [&] { return Decide{back, marks, overlap_mode, slot}; });
  return !back;
}

// match_by_vertices over the triangles of the tree (collected as
// collect_triangles_unordered collects them) when each is its record's and
// has no neighbour, without listing them: one walk of the leaves stamps the
// records and takes each triangle once. The vertices are numbered by their
// pool slots instead of through their marks, so the first corner that meets
// a vertex (a byte per slot) clears its mark and puts its point in the table
// of points, and every edge goes on the list of its lower end at once (a
// triangle found linked is left alone and the lists are undone after). 1 linked, with
// *closed set when every triangle then has three neighbours; -1 when memory
// ran out or a stop was asked; 0 when the triangles are matched otherwise
// (not as above, fewer than the parallel size, vertices not all from the
// pool, a pool far larger than the corners, two vertices on one point or a
// NaN point), with the neighbour slots as they were and the marks cleared.
// *cornerless counts the records without corners.
//
// With guarded (its overlap mode), the triangles are linked as the guarded
// matching's passes link them when its runs are apart (link_guarded); 0 also
// when an edge has three or more records, two triangles of an edge one id or
// a triangle an edge of one vertex. The stop is not polled then.
int match_tree_by_vertex_slots(TreeNode* root, MeshContext* ctx, ScratchScope& scope, bool* closed,
                               std::size_t* cornerless, const int* guarded = nullptr) {
  *closed = false;
  *cornerless = 0;
  using Range = tbb::blocked_range<std::size_t>;
  std::vector<TreeNode*> leaves;
  try {
    tree_gather_leaves(root, leaves);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  auto each = [&](bool stamp_first, uint32_t stamp, auto&& make) {
    each_leaf_record(leaves, stamp_first, stamp, make);
  };
  // Sizes from the records the context counts (their corners at most).
  const std::size_t most = 3 * static_cast<std::size_t>(ctx->tri_count);
  if (most >= static_cast<std::size_t>(INT32_MAX)) return 0;
  VertexSlots vs;
  if (!vs.take()) return 0;
  const std::size_t total = vs.s.total;
  if (total == 0 || total > 2 * most + (std::size_t{1} << 16) || total >= (std::size_t{1} << 31))
    return 0;
  std::size_t cap = 64;
  while (cap < 2 * std::min(total, most)) cap <<= 1;
  uint8_t* seen = scope.alloc<uint8_t>(total);
  auto* head = scope.alloc<TaggedRecords::Handle>(total);
  uint32_t* table = scope.alloc<uint32_t>(cap);
  if (!seen || !head || !table) return -1;
  tbb::parallel_for(Range(0, total, std::size_t{1} << 16), [&](const Range& r) {
    std::memset(seen + r.begin(), 0, r.end() - r.begin());
    std::fill(head + r.begin(), head + r.end(), TaggedRecords::kEnd);
  });
  tbb::parallel_for(Range(0, cap, std::size_t{1} << 16), [&](const Range& r) {
    std::memset(static_cast<void*>(table + r.begin()), 0xff, (r.end() - r.begin()) * sizeof(uint32_t));
  });
  // Every triangle's slots on a list emptied, and its corners' marks cleared.
  struct Undo {
    bool marks;
    void cornerless() {}
    void operator()(const TriRecord*, TopoTriangle* t) {
      for (TopoTriangle*& s : t->nb)
        if (TaggedRecords::listed(s)) std::atomic_ref<TopoTriangle*>(s).store(nullptr, std::memory_order_relaxed);
      if (marks)
        for (MeshVertex* v : t->v) std::atomic_ref<int32_t>(v->mark).store(0, std::memory_order_relaxed);
    }
    void done() {}
  };
  auto undo = [&](bool marks) { each(false, 0, [&] { return Undo{marks}; }); };
  // Points in the table: the slot number in the low bits of a word below the
  // high bits of its point's hash (never all ones: the slots are fewer).
  const int slot_bits = std::bit_width(total);
  const uint32_t slot_mask = (uint32_t{1} << slot_bits) - 1;
  const std::size_t mask = cap - 1;
  std::atomic<bool> foreign{false}, shared{false}, nan{false};
  std::atomic<std::size_t> listed{0};
  // The second walk: each triangle's corners and edges.
  struct Sweep {
    const VertexSlots& vs;
    uint8_t* seen;
    TaggedRecords::Handle* head;
    uint32_t* table;
    std::size_t mask;
    uint32_t slot_mask;
    std::atomic<bool>& foreign;
    std::atomic<bool>& shared;
    std::atomic<bool>& nan;
    std::atomic<std::size_t>& listed;
    std::atomic<std::size_t>& found;
    std::atomic<std::size_t>& lacking;
    std::atomic<bool>& unclean;
    struct Claim {
      uint32_t idx;
      uint32_t key[3];
      std::size_t h;
      uint32_t tag;
    } batch[kSweepBatch];
    std::size_t len = 0;
    bool same = false, bad = false, alien = false;
    std::size_t chunk = SIZE_MAX;
    std::size_t c = 0;
    // Edges of one lower end gather on a chain of their own (an entry by the
    // end's slot) that joins its list in one exchange when another end takes
    // its entry, or at the end: the lists are linked in any order.
    struct Chain {
      std::size_t q;
      TaggedRecords::Handle first, last;
    } chain[kSweepChains];
    std::size_t n = 0, without = 0;
    bool dirty = false, flat = false;
    std::atomic<bool>* flat_out = nullptr;

    bool insert(const Claim& cl) {
      const uint32_t word = cl.tag | cl.idx;
      for (std::size_t h = cl.h;; h = (h + 1) & mask) {
        std::atomic_ref<uint32_t> slot(table[h]);
        uint32_t was = kNoEntry;
        if (slot.compare_exchange_strong(was, word, std::memory_order_relaxed)) return true;
        if ((was & ~slot_mask) != cl.tag) continue;
        uint32_t other[3];
        vertex_keys(vs.vertex(was & slot_mask), other);
        if (other[0] == cl.key[0] && other[1] == cl.key[1] && other[2] == cl.key[2]) return false;
      }
    }
    void flush() {
      for (std::size_t j = 0; j < len; ++j) same = !insert(batch[j]) || same;
      len = 0;
    }
    void join(const Chain& ch) {
      const auto next = std::atomic_ref<TaggedRecords::Handle>(head[ch.q]).exchange(ch.first, std::memory_order_relaxed);
      TaggedRecords::tri(ch.last)->nb[TaggedRecords::edge(ch.last)] = reinterpret_cast<TopoTriangle*>(next);
    }
    void push(std::size_t q, TopoTriangle* t, uint32_t k) {
      const TaggedRecords::Handle h = TaggedRecords::of(t, k);
      ++c;
      Chain& ch = chain[q & (kSweepChains - 1)];
      if (ch.q == q) {
        t->nb[k] = reinterpret_cast<TopoTriangle*>(ch.first);
        ch.first = h;
        return;
      }
      if (ch.q != SIZE_MAX) join(ch);
      __builtin_prefetch(&head[q], 1);
      ch = Chain{q, h, h};
    }
    void join_all() {
      for (Chain& ch : chain) {
        if (ch.q != SIZE_MAX) join(ch);
        ch.q = SIZE_MAX;
      }
    }
    void cornerless() { ++without; }
    void operator()(const TriRecord* r, TopoTriangle* t) {
      ++n;
      if (alien || dirty) return;
      // Its slots are written here only: empty now, empty before.
      if (t->rec != r || t->nb[0] || t->nb[1] || t->nb[2]) {
        dirty = true;
        return;
      }
      std::size_t idx[3];
      for (int k = 0; k < 3; ++k) {
        MeshVertex* v = t->v[k];
        idx[k] = vs.index(v, chunk);
        if (idx[k] == SIZE_MAX) {
          alien = true;
          return;
        }
        std::atomic_ref<uint8_t> first(seen[idx[k]]);
        if (first.load(std::memory_order_relaxed) || first.exchange(1, std::memory_order_relaxed))
          continue;
        std::atomic_ref<int32_t> mark(v->mark);
        if (mark.load(std::memory_order_relaxed) != 0) mark.store(0, std::memory_order_relaxed);
        bad = bad || point_has_nan(vertex_point(v));
        Claim& cl = batch[len++];
        cl.idx = static_cast<uint32_t>(idx[k]);
        vertex_keys(v, cl.key);
        const uint64_t hash = vertex_key_hash(cl.key);
        cl.h = hash & mask;
        cl.tag = static_cast<uint32_t>(hash >> 32) & ~slot_mask;
        __builtin_prefetch(&table[cl.h]);
        if (len == kSweepBatch) flush();
      }
      for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t k1 = k == 2 ? 0 : k + 1;
        MeshVertex* a = t->v[k];
        MeshVertex* w = t->v[k1];
        if (a == w) {
          flat = true;
          continue;
        }
        push(addr_less(a, w) ? idx[k] : idx[k1], t, k);
      }
    }
    void done() {
      join_all();
      flush();
      listed.fetch_add(c, std::memory_order_relaxed);
      found.fetch_add(n, std::memory_order_relaxed);
      lacking.fetch_add(without, std::memory_order_relaxed);
      if (dirty) unclean.store(true, std::memory_order_relaxed);
      if (flat) flat_out->store(true, std::memory_order_relaxed);
      if (alien) foreign.store(true, std::memory_order_relaxed);
      if (same) shared.store(true, std::memory_order_relaxed);
      if (bad) nan.store(true, std::memory_order_relaxed);
    }
  };
  std::atomic<std::size_t> found{0}, lacking{0};
  std::atomic<bool> unclean{false}, flat{false};
  ++ctx->visit_stamp;
  each(true, ctx->visit_stamp, [&] {
    Sweep sweep{vs, seen, head, table, mask, slot_mask, foreign, shared, nan, listed, found, lacking,
                unclean, {}, 0, false, false, false, SIZE_MAX, 0, {}, 0, 0, false};
    for (auto& ch : sweep.chain) ch.q = SIZE_MAX;
    sweep.flat_out = &flat;
    return sweep;
  });
  *cornerless = lacking.load();
  const std::size_t n = found.load();
  if (unclean.load() || foreign.load() || shared.load() || nan.load() || n < g_parallel_match ||
      (guarded && flat.load())) {
    undo(true);
    return 0;
  }
  if (guarded) return link_guarded(head, total, *guarded, each) ? 1 : 0;
  // The stop is polled once per record, as the sequential matching polls.
  const std::size_t records = listed.load();
  if (topo_poll_stop_n(records) != records) {
    undo(false);
    return -1;
  }
  *closed = link_lists(TaggedRecords{}, head, total, exact_pairs(TaggedRecords{})) == 3 * n;
  return 1;
}

}  // namespace

int edges_match_exact(TriCell* list, int, int drop_multi, MeshContext*) {
  ScratchScope scope;
  EdgeInput in;
  if (!in.build(list, false, scope)) return 0;
  return match_exact(in, drop_multi, scope);
}

int topo_link_exact(TreeNode* root, RepairRunState* rs, int* err, MeshContext* ctx) {
  if (rs && rs->filter) {
    TriCell* list = nullptr;
    int count = 0;
    if (!tree_collect_filtered(root, &list, &count, rs, ctx)) {
      set_err(err);
      return 0;
    }
    const int ok = edges_match_exact(list, count, 1, ctx);
    trilist_free(&list, ctx);
    return ok && topo_search_neighbours(root, rs, err, ctx);
  }
  bool closed = false;
  // A matching that fails without a stop ran out of memory.
  const int stop_before = g_state.stop_answered;
  g_state.stop_answered = 0;
  auto failed = [&] {
    if (!stopped()) set_err(err);
    g_state.stop_answered |= stop_before;
    return 0;
  };
  if (ctx->tri_count >= g_parallel_match) {
    ScratchScope scope;
    std::size_t cornerless = 0;
    bool all_linked = false;
    const int by_slots = match_tree_by_vertex_slots(root, ctx, scope, &all_linked, &cornerless);
    if (by_slots < 0) return failed();
    if (by_slots == 1) {
      g_state.stop_answered |= stop_before;
      return all_linked && cornerless == 0 ? 1 : topo_search_neighbours(root, rs, err, ctx);
    }
  }
  {
    ScratchScope scope;
    UnfilledVector<TopoTriangle*> tris;  // the collection writes every entry
    std::size_t cornerless = 0;
    bool ordered = true;
    if (!collect_triangles_any_order(root, tris, ctx, &cornerless, &ordered)) {
      set_err(err);
      return 0;
    }
    // Welded meshes are matched on their vertex objects, without a point
    // number per corner; the others on the points, in collection order.
    bool all_linked = false;
    const int by_vertices = tris.size() >= g_parallel_match
                                ? match_by_vertices(tris.data(), tris.size(), 1, scope, &all_linked)
                                : 0;
    if (by_vertices < 0) return failed();
    if (by_vertices == 0 && !ordered) {
      tris.clear();
      if (!collect_triangles(root, tris, ctx, &cornerless)) {
        set_err(err);
        return 0;
      }
    }
    if (by_vertices == 0) {
      EdgeInput in;
      in.tris = tris.data();
      in.n = tris.size();
      if (!in.rank_corners(false, scope) || !match_exact(in, 1, scope)) return failed();
    }
    // Every triangle linked on all three edges: the search would find no
    // triangle with a free edge to start from.
    if (by_vertices == 1) {
      closed = all_linked && cornerless == 0;
    } else if (cornerless == 0) {
      using Range = tbb::blocked_range<std::size_t>;
      closed = tbb::parallel_reduce(
          Range(0, tris.size(), std::size_t{1} << 14), true,
          [&](const Range& r, bool all) {
            for (std::size_t i = r.begin(); all && i != r.end(); ++i)
              all = neighbour_count(tris[i]) == 3;
            return all;
          },
          [](bool a, bool b) { return a && b; });
    }
  }
  g_state.stop_answered |= stop_before;
  return closed ? 1 : topo_search_neighbours(root, rs, err, ctx);
}

namespace {

// grouped: in's corner numbers only group equal points. Runs apart are
// paired the same whatever order their points' numbers take; otherwise the
// corners are ranked in point order and the keys sorted again.
int match_guarded(EdgeInput& in, ScratchScope& scope, int skip_multi, int overlap_mode,
                  MeshContext* ctx, bool grouped = false) {
  Directed d(in);
  d.m = 6 * in.n;
  d.keys = scope.alloc<PointKey>(d.m);
  d.consumed = scope.alloc_zero<uint8_t>(3 * in.n);
  if (!d.keys || !d.consumed) return 0;
  d.bucket_ends = edge_keys_sorted(d.keys, in, scope, &d.buckets);
  if (guarded_edges_apart && runs_apart(d)) {
    guarded_passes_apart(d, overlap_mode, !skip_multi && !overlap_mode);
    return 1;
  }
  if (grouped) {
    if (!in.rank_corners(true, scope)) return 0;
    d.bucket_ends = edge_keys_sorted(d.keys, in, scope, &d.buckets);
  }
  if (!guarded_pass(d, skip_multi, overlap_mode, 0, ctx)) return 0;
  if (!skip_multi && !overlap_mode && !guarded_pass(d, skip_multi, overlap_mode, 1, ctx))
    return 0;
  return 1;
}

}  // namespace

int edges_match_guarded(TriCell* list, int, int skip_multi, int overlap_mode, MeshContext* ctx) {
  ScratchScope scope;
  EdgeInput in;
  if (!in.build(list, true, scope)) return 0;
  return match_guarded(in, scope, skip_multi, overlap_mode, ctx);
}

namespace {

// A big leaf's triangles with corners on the asked edges, by edge, in list
// order: the part of its LeafEdgeIndex the searches read.
struct AskedEdges {
  std::unordered_map<VertexPair, std::vector<LeafEdgeIndex::Entry>, VertexPairHash> edges;

  void fill(const TreeNode* leaf) {
    for_leaf_edges(leaf, [&](const VertexPair& key, TopoTriangle* r) {
      auto it = edges.find(key);
      if (it != edges.end()) it->second.push_back(LeafEdgeIndex::Entry{r, 0});
    });
    for (auto& [key, list] : edges) LeafEdgeIndex::link_runs(list);
  }
  // As LeafEdgeIndex::first_other; *asked false when a-b was not asked.
  TopoTriangle* first_other(const MeshVertex* a, const MeshVertex* b, const TopoTriangle* t,
                            bool* asked) const {
    auto it = edges.find(vertex_pair(a, b));
    *asked = it != edges.end();
    if (!*asked) return nullptr;
    return LeafEdgeIndex::first_other_in(it->second, t);
  }
};
using LeafIndexes = std::unordered_map<const TreeNode*, const AskedEdges*>;

// The leaves holding a point, left before right.
void leaves_at(const TreeNode* node, const float* p, std::vector<const TreeNode*>& out) {
  if (!point_in_box(node->box, p, 3)) return;
  if (node->left) {
    leaves_at(node->left, p, out);
    if (node->right) leaves_at(node->right, p, out);
    return;
  }
  out.push_back(node);
}

// The leaves holding each vertex a thread asked for (many open edges start at
// the hub of a fan, which lies in many leaves), while the tree stays as it is.
class VertexLeaves {
 public:
  explicit VertexLeaves(const TreeNode* root) : root_(root) {}

  std::pair<const TreeNode* const*, const TreeNode* const*> of(const MeshVertex* v) {
    auto [it, added] = at_.try_emplace(v, std::pair<uint32_t, uint32_t>{0, 0});
    if (added) {
      const auto from = static_cast<uint32_t>(leaves_.size());
      leaves_at(root_, vertex_point(v), leaves_);
      it->second = {from, static_cast<uint32_t>(leaves_.size())};
    }
    return {leaves_.data() + it->second.first, leaves_.data() + it->second.second};
  }

 private:
  const TreeNode* root_;
  std::unordered_map<const MeshVertex*, std::pair<uint32_t, uint32_t>> at_;
  std::vector<const TreeNode*> leaves_;
};

// The triangle the search of edge i of t would link it with, or null: the
// first in the leaves holding the edge's first corner, left before right,
// in leaf order, that has the edge and not t's vertices (in a big leaf, as
// its index tells). Linking changes no leaf, so this is known before any
// link is made. A big leaf without an index sets *big.
TopoTriangle* edge_candidate(VertexLeaves& at, const TopoTriangle* t, int i,
                             const LeafIndexes& indexes, bool* big) {
  const MeshVertex* a = t->v[i];
  const MeshVertex* b = t->v[(i + 1) % 3];
  const auto [first, last] = at.of(a);
  for (const TreeNode* const* n = first; n != last; ++n) {
    const TreeNode* node = *n;
    if (node->count >= kIndexedLeaf) {
      auto it = indexes.find(node);
      bool asked = false;
      TopoTriangle* r = it == indexes.end() ? nullptr : it->second->first_other(a, b, t, &asked);
      if (!asked) *big = true;
      if (r) return r;
      continue;
    }
    for (TriCell* c = node->tris; c; c = c->next) {
      TopoTriangle* r = c->tri ? c->tri->topo : nullptr;
      if (!r || r == t || !has_corners(r) || !toptri_edge_of_vertices(a, b, r, nullptr)) continue;
      if (toptri_same_vertices(r, t)) continue;
      return r;
    }
  }
  return nullptr;
}

// The leaves of the search's size for an index that hold edge i of t's first
// corner, each with the edge.
using AskedEdge = std::pair<const TreeNode*, VertexPair>;
void big_leaves_at(VertexLeaves& at, const TopoTriangle* t, int i, std::vector<AskedEdge>& out) {
  const auto [first, last] = at.of(t->v[i]);
  for (const TreeNode* const* n = first; n != last; ++n)
    if ((*n)->count >= kIndexedLeaf) out.push_back({*n, vertex_pair(t->v[i], t->v[(i + 1) % 3])});
}

// Long lists: the searches run on all cores first (the indexes of the big
// leaves they reach built first, also on all cores), then their finds are
// linked one after another in list order, as the searches one by one would.
std::size_t g_parallel_search = 256;
bool g_open_or_set_joined = true;

bool search_neighbours_parallel(TriCell* list, TreeNode* root, RepairRunState* rs, int* err,
                                MeshContext* ctx, CornerUsers& users, bool* done) {
  *done = false;
  struct Open {
    TriCell* cell;
    int i;
    TopoTriangle* found;
  };
  std::vector<Open> open;
  std::vector<TriCell*> cells;
  std::vector<AskedEdge> asked;
  std::vector<std::size_t> starts;  // of each leaf's run in asked
  std::vector<AskedEdges> built;
  LeafIndexes indexes;
  tbb::enumerable_thread_specific<VertexLeaves> vertex_leaves(root);
  using Range = tbb::blocked_range<std::size_t>;
  try {
    for (TriCell* c = list; c; c = c->next) {
      cells.push_back(c);
      TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
      if (!t || !has_corners(t)) continue;
      for (int i = 0; i < 3; ++i)
        if (!t->nb[i]) open.push_back({c, i, nullptr});
    }
    if (open.size() < g_parallel_search) return true;
    tbb::enumerable_thread_specific<std::vector<AskedEdge>> reached;
    tbb::parallel_for(Range(0, open.size(), 64), [&](const Range& r) {
      std::vector<AskedEdge>& mine = reached.local();
      VertexLeaves& at = vertex_leaves.local();
      for (std::size_t k = r.begin(); k != r.end(); ++k)
        big_leaves_at(at, open[k].cell->tri->topo, open[k].i, mine);
    });
    for (const std::vector<AskedEdge>& part : reached)
      asked.insert(asked.end(), part.begin(), part.end());
    std::sort(asked.begin(), asked.end(), [](const AskedEdge& x, const AskedEdge& y) {
      return std::less<const TreeNode*>()(x.first, y.first);
    });
    for (std::size_t k = 0; k < asked.size(); ++k)
      if (k == 0 || asked[k].first != asked[k - 1].first) starts.push_back(k);
    starts.push_back(asked.size());
    built.resize(starts.size() - 1);
    tbb::parallel_for(Range(0, built.size(), 1), [&](const Range& r) {
      for (std::size_t k = r.begin(); k != r.end(); ++k) {
        built[k].edges.reserve(starts[k + 1] - starts[k]);
        for (std::size_t e = starts[k]; e < starts[k + 1]; ++e) built[k].edges[asked[e].second];
        built[k].fill(asked[starts[k]].first);
      }
    });
    indexes.reserve(built.size());
    for (std::size_t k = 0; k < built.size(); ++k) indexes.emplace(asked[starts[k]].first, &built[k]);
  } catch (const std::bad_alloc&) {
    return true;  // the searches one by one
  }
  std::atomic<bool> big{false};
  try {
    tbb::parallel_for(Range(0, open.size(), 16), [&](const Range& r) {
      bool mine = false;
      VertexLeaves& at = vertex_leaves.local();
      for (std::size_t k = r.begin(); k != r.end() && !mine; ++k)
        open[k].found = edge_candidate(at, open[k].cell->tri->topo, open[k].i, indexes, &mine);
      if (mine) big.store(true, std::memory_order_relaxed);
    });
  } catch (const std::bad_alloc&) {
    return true;  // nothing linked yet: the searches one by one
  }
  if (big.load()) return true;  // the searches one by one
  *done = true;
  std::size_t k = 0;
  for (TriCell* c : cells) {
    if (topo_poll_stop()) return false;
    for (; k < open.size() && open[k].cell == c; ++k) {
      TopoTriangle* t = c->tri->topo;
      if (t->nb[open[k].i] || !open[k].found) continue;
      EdgeSearch s{c->tri, t, open[k].i, nullptr, false, &users};
      if (!link_found(open[k].found, s, rs, ctx)) {
        set_err(err);
        return false;
      }
    }
  }
  return true;
}

}  // namespace

void topo_set_parallel_search(std::size_t n) { g_parallel_search = n; }
void topo_set_open_or_set_joined(bool on) { g_open_or_set_joined = on; }

int topo_search_neighbours_list(TriCell* list, TreeNode* root, RepairRunState* rs, int* err,
                                MeshContext* ctx) {
  bool done = false;
  CornerUsers users(root);
  if (root && !search_neighbours_parallel(list, root, rs, err, ctx, users, &done)) return 0;
  if (done) return 1;
  std::unordered_map<const TreeNode*, LeafEdgeIndex> leaf_index;  // leaves do not change here
  for (TriCell* c = list; c; c = c->next) {
    if (topo_poll_stop()) return 0;
    TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (!t || !has_corners(t)) continue;
    for (int i = 0; i < 3; ++i) {
      if (t->nb[i]) continue;
      EdgeSearch s{c->tri, t, i, &leaf_index, false, &users};
      if (!search_node(root, s, rs, ctx)) {
        set_err(err);
        return 0;
      }
    }
  }
  return 1;
}

int topo_search_neighbours(TreeNode* root, RepairRunState* rs, int* err, MeshContext* ctx) {
  // Links are only added here, so the triangles without a free edge when the
  // search starts can be left out of the walk.
  TriCell* list = nullptr;
  if (!collect_with(root, filter_open, nullptr, &list, nullptr, ctx)) {
    set_err(err);
    return 0;
  }
  const int ok = topo_search_neighbours_list(list, root, rs, err, ctx);
  trilist_free(&list, ctx);
  return ok;
}

namespace {

// Smallest triangle first (its area the same whichever corner it starts at);
// equal areas by triangle id, then edge. Each use's
// area is worked out once; the stable sort sees the same comparisons either
// way, so the order is the one the in-place comparison gives.
void sort_edge_uses(EdgeErrorEntry* e) {
  struct Ranked {
    double area;
    int32_t id;
    EdgeUse use;
  };
  auto before = [](double ax, int32_t ix, int32_t ex, double ay, int32_t iy, int32_t ey) {
    if (ax != ay) return ax < ay;
    if (ix != iy) return ix < iy;
    return ex < ey;
  };
  auto id_of = [](const EdgeUse& u) { return u.tri->topo ? u.tri->topo->id : 0; };
  std::vector<Ranked> ranked;
  if (!edge_uses_sorted_in_place && e->count > 1) {
    try {
      ranked.reserve(static_cast<std::size_t>(e->count));
    } catch (const std::bad_alloc&) {
      ranked.clear();
    }
  }
  if (ranked.capacity() == 0) {
    std::stable_sort(e->uses, e->uses + e->count, [&](const EdgeUse& x, const EdgeUse& y) {
      return before(toptri_area_any_turn(x.tri->topo), id_of(x), x.edge,
                    toptri_area_any_turn(y.tri->topo),
                    id_of(y), y.edge);
    });
    return;
  }
  for (int32_t i = 0; i < e->count; ++i)
    ranked.push_back(
        Ranked{toptri_area_any_turn(e->uses[i].tri->topo), id_of(e->uses[i]), e->uses[i]});
  std::stable_sort(ranked.begin(), ranked.end(), [&](const Ranked& x, const Ranked& y) {
    return before(x.area, x.id, x.use.edge, y.area, y.id, y.use.edge);
  });
  for (int32_t i = 0; i < e->count; ++i) e->uses[i] = ranked[static_cast<std::size_t>(i)].use;
}

}  // namespace

namespace {

int edge_error_add_in(MeshVertex* a, MeshVertex* b, EdgeErrorTable* table, TriRecord* rec,
                      MeshContext* ctx, CornerUsers* users) {
  EdgeErrorIndex& idx = error_index();
  if (idx.find(table, a, b)) return 1;
  EdgeErrorEntry* e = nullptr;
  if (!edge_errors_add_edge(a, b, table, &e)) return 0;
  idx.catch_up(table);
  if (!rec || !ctx->tree) return 1;
  bool ok = true;
  if (!users || !users->fill(e, rec->box, ctx, &ok)) {
    ++ctx->visit_stamp;
    uint64_t read = 0;
    ok = fill_walk(ctx->tree, rec->box, e, ctx, &read);
    if (users) users->walked(read);
  }
  if (!ok) return 0;
  sort_edge_uses(e);
  return 1;
}

}  // namespace

int edge_error_add(MeshVertex* a, MeshVertex* b, EdgeErrorTable* table, TriRecord* rec,
                   MeshContext* ctx) {
  return edge_error_add_in(a, b, table, rec, ctx, nullptr);
}

// ---- Entry operations -------------------------------------------------------------------------

namespace {

// topo_merge_vertices over the triangles a collection without a filter
// lists, in its order, without the list.
int merge_all_vertices(TreeNode* root, const float* tol, int* err, MeshContext* ctx) {
  g_state.stop_answered = 0;
  std::vector<TopoTriangle*> tris;
  if (!collect_triangles(root, tris, ctx)) {
    set_err(err);
    return 0;
  }
  return topo_merge_vertex_array(tris.data(), tris.size(), tol, root, err, ctx);
}

// edges_match_exact over the list of a collection without a filter (multi
// edges left open): on the vertex objects without a list when they allow it.
// *closed tells when it then linked every triangle on all three edges, every
// record with corners (no vertex moved).
int match_all_exact(TreeNode* root, int* err, MeshContext* ctx, bool* closed) {
  *closed = false;
  if (ctx->tri_count >= g_parallel_match) {
    ScratchScope scope;
    bool all_linked = false;
    std::size_t cornerless = 0;
    const int by_slots = match_tree_by_vertex_slots(root, ctx, scope, &all_linked, &cornerless);
    *closed = by_slots > 0 && all_linked && cornerless == 0;
    if (by_slots != 0) return by_slots > 0 ? 1 : 0;
  }
  TriCell* list = nullptr;
  int count = 0;
  if (!tree_collect_filtered(root, &list, &count, nullptr, ctx)) {
    set_err(err);
    return 0;
  }
  const int ok = edges_match_exact(list, count, 1, ctx);
  trilist_free(&list, ctx);
  return ok;
}

// Collect, weld, collect again and match exactly (the tree search when the
// matching fails); steps shared by the set builds. Without a filter every
// triangle takes part and no list is made. *closed (when given) as
// match_all_exact tells it.
int build_pass(TreeNode* root, const float* tol, RepairRunState* rs, int* err,
               MeshContext* ctx, bool remove_degenerate, bool* closed = nullptr) {
  const bool merge = !(rs && rs->skip_vertex_merge);
  int ok = 0;
  bool all_linked = false;
  if (!(rs && rs->filter)) {
    if (merge && !merge_all_vertices(root, tol, err, ctx)) return 0;
    if (remove_degenerate && !topo_remove_degenerate(root, rs, err, ctx)) return 0;
    ok = match_all_exact(root, err, ctx, &all_linked);
  } else {
    TriCell* list = nullptr;
    int count = 0;
    if (!tree_collect_filtered(root, &list, &count, rs, ctx)) {
      set_err(err);
      return 0;
    }
    if (merge && !topo_merge_vertices(list, count, tol, err, ctx)) {
      trilist_free(&list, ctx);
      return 0;
    }
    trilist_free(&list, ctx);
    if (remove_degenerate && !topo_remove_degenerate(root, rs, err, ctx)) return 0;
    if (!tree_collect_filtered(root, &list, &count, rs, ctx)) {
      set_err(err);
      return 0;
    }
    ok = edges_match_exact(list, count, 1, ctx);
    trilist_free(&list, ctx);
  }
  if (closed) *closed = ok && all_linked;
  if (ok) return 1;
  if (stopped()) return 0;
  if (topo_search_neighbours(root, rs, err, ctx)) return 1;
  if (!stopped()) set_err(err);
  return 0;
}

}  // namespace

int topo_build(TreeNode* root, const float* tol, RepairRunState* rs, int* err,
               MeshContext* ctx) {
  mesh_context_edited(ctx);
  ScratchScope scope;  // the steps share work memory
  g_state.stop_answered = 0;
  clear_run_results(rs, ctx);
  // An exact weld leaves triangles welded with a tolerance as they were.
  const bool whole = !(rs && (rs->filter || rs->skip_vertex_merge)) && root == ctx->tree;
  const float weld_tolerance = tol && *tol > 0.0f ? *tol : 0.0f;
  const bool keep_record = weld_tolerance == 0.0f && ctx->welded_tolerance > 0.0f &&
                           ctx->welded_tri_count == ctx->tri_count;
  const float kept_tolerance = ctx->welded_tolerance;
  bool closed = false;
  if (!build_pass(root, tol, rs, err, ctx, true, &closed)) return 0;
  // Every triangle linked all round without a vertex moved: no triangle became
  // degenerate and the search would find no free edge to start from.
  if (!closed && (!topo_remove_degenerate(root, rs, err, ctx) ||
                  !topo_search_neighbours(root, rs, err, ctx)))
    return 0;
  if (whole) {
    ctx->welded_tolerance = keep_record ? kept_tolerance : weld_tolerance;
    ctx->welded_tri_count = ctx->tri_count;
  }
  return 1;
}

namespace {

// What collect_with(filter) lists after topo_remove_degenerate: taken from one
// walk with_degenerate (filter's triangles and the degenerate ones) while
// that finds no degenerate triangle; otherwise the removal and the walk of
// its own.
bool collect_after_degenerate(TreeNode* root, RunTriFilter with_degenerate, RunTriFilter filter,
                              RepairRunState* rs, TriCell** list, int* count, int* err,
                              MeshContext* ctx) {
  if (!collect_with(root, with_degenerate, rs, list, count, ctx)) {
    set_err(err);
    return false;
  }
  bool any = false;
  for (TriCell* c = *list; c && !any; c = c->next)
    any = c->tri && filter_degenerate(c->tri, rs) == 1;
  if (!any) return true;
  trilist_free(list, ctx);
  if (count) *count = 0;
  if (!topo_remove_degenerate(root, rs, err, ctx)) return false;
  if (!collect_with(root, filter, rs, list, count, ctx)) {
    set_err(err);
    return false;
  }
  return true;
}

// topo_build_open_or_set without the weld: the matching over the open
// triangles and the set's, the search where it fails, the degenerate ones
// taken out before each.
int open_or_set_unwelded(TreeNode* root, RepairRunState* rs, int* err, MeshContext* ctx) {
  TriCell* list = nullptr;
  int count = 0;
  const RunTriFilter saved = rs->filter;
  rs->filter = filter_open_or_set;
  bool ok = collect_after_degenerate(root, filter_open_or_set_or_degenerate, filter_open_or_set,
                                     rs, &list, &count, err, ctx);
  if (ok && !edges_match_exact(list, count, 1, ctx)) {
    if (stopped()) {
      ok = false;
    } else if (!topo_search_neighbours(root, rs, err, ctx)) {
      if (!stopped()) set_err(err);
      ok = false;
    }
  }
  trilist_free(&list, ctx);
  g_state.open_or_set = -1;
  rs->filter = saved;
  if (!ok || !collect_after_degenerate(root, filter_open_or_degenerate, filter_open, nullptr,
                                       &list, nullptr, err, ctx))
    return 0;
  const int searched = topo_search_neighbours_list(list, root, rs, err, ctx);
  trilist_free(&list, ctx);
  return searched;
}

}  // namespace

int topo_build_open_or_set(TreeNode* root, const float* tol, int32_t set, RepairRunState* rs,
                           int* err, MeshContext* ctx) {
  if (!rs) return topo_build(root, tol, rs, err, ctx);
  ScratchScope scope;  // the steps share work memory
  g_state.stop_answered = 0;
  clear_run_results(rs, ctx);
  g_state.open_or_set = set;
  if (rs->skip_vertex_merge && g_open_or_set_joined)
    return open_or_set_unwelded(root, rs, err, ctx);
  const RunTriFilter saved = rs->filter;
  rs->filter = filter_open_or_set;
  const int passed = build_pass(root, tol, rs, err, ctx, true);
  g_state.open_or_set = -1;
  rs->filter = saved;
  if (!passed) return 0;
  if (!topo_remove_degenerate(root, rs, err, ctx)) return 0;
  return topo_search_neighbours(root, rs, err, ctx);
}

int topo_build_by_set(TreeNode* root, const float* tol, RepairRunState* rs, int* err,
                      MeshContext* ctx) {
  ScratchScope scope;  // the steps share work memory
  g_state.stop_answered = 0;
  clear_run_results(rs, ctx);
  if (!g_state.set_passes) return build_pass(root, tol, rs, err, ctx, true);
  RepairRunState local{};
  RepairRunState* run = rs ? rs : &local;
  RunTriFilter saved = run->filter;
  run->filter = filter_set_pass;
  int result = 1;
  for (int32_t pass = 1; pass <= g_state.set_pass_count; ++pass) {
    g_state.current_pass = pass;
    if (!build_pass(root, tol, run, err, ctx, false)) {
      result = 0;
      break;
    }
  }
  run->filter = saved;
  if (run == &local) clear_run_results(&local, ctx);
  return result;
}

namespace {

// topo_prepare_vertices; *whole_weld tells when every triangle was welded
// with tol; *cleared (when given) when the collection cleared the status
// bits of clear of every triangle.
int prepare_vertices(TreeNode* root, const float* tol, RepairRunState* rs, int* err,
                     MeshContext* ctx, bool* whole_weld, UnfilledVector<TopoTriangle*>* walked,
                     uint64_t clear, bool* cleared) {
  ScratchScope scope;  // the steps share work memory
  g_state.stop_answered = 0;
  clear_run_results(rs, ctx);
  TriCell* list = nullptr;
  int count = 0;
  if (!(rs && rs->skip_vertex_merge)) {
    // The weld, as topo_merge_vertices runs it, on the triangles without a
    // list (whose placing walk writes every entry).
    UnfilledVector<TopoTriangle*> tris;
    std::size_t cornerless = 0;
    const bool exact = !(tol && *tol > 0.0f);
    int welded = 0;
    // Whether a triangle has two corner slots on one vertex, when the apart
    // check tells.
    bool degenerate = false, degenerate_known = false;
    // Whether tris holds the collection of every record, in its order.
    bool listed = false;
    if (exact && ctx->tri_count >= g_parallel_match) {
      // Whether the vertices stand apart already (when the exact weld has
      // nothing to do), on the leaves: the records are stamped as the
      // collection stamps them and the list is made only for a weld.
      std::size_t n = 0;
      const int apart =
          tree_vertices_shared_apart(root, ++ctx->visit_stamp, ctx->tri_count, &degenerate, &n, &cornerless);
      if (apart > 0) {
        degenerate_known = true;
        // Nothing moves; the stop polls of the corners are made all the same.
        welded = topo_poll_stop_n(3 * n) == 3 * n ? 1 : 0;
      } else if (apart == 0) {
        if (!collect_triangles(root, tris, ctx, &cornerless)) {
          set_err(err);
          return 0;
        }
        listed = true;
        welded = vertices_weld_exact_tris(tris.data(), tris.size(), true);
      }
    } else {
      // Whether the vertices stand apart already does not depend on the
      // triangles' order.
      bool ordered = true;
      // The tolerance weld's vertices taken on the collection's walks.
      CornerVertices corners;
      const uint64_t clear_now = !exact && cleared && g_bits_cleared_on_collection ? clear : 0;
      if (!(exact ? collect_triangles_any_order(root, tris, ctx, &cornerless, &ordered)
                  : collect_triangles(root, tris, ctx, &cornerless, g_weld_takes_collection ? &corners : nullptr,
                                      clear_now))) {
        set_err(err);
        return 0;
      }
      if (clear_now) *cleared = true;
      if (!exact) {
        if (corners.valid) ++g_weld_collection_taken;
        bool unmoved = false;
        welded = vertices_weld_tol_tris_taken(tris.data(), tris.size(), tol,
                                              corners.valid ? &corners.taken : nullptr, &unmoved);
        // No corner moved: the counting walk's answer stands.
        if (welded && unmoved && corners.degenerate_known) {
          degenerate_known = true;
          degenerate = corners.degenerate;
        }
      } else {
        const int apart = vertices_shared_apart(tris.data(), tris.size(), &degenerate);
        if (apart > 0) {
          degenerate_known = true;
          welded = topo_poll_stop_n(3 * tris.size()) == 3 * tris.size() ? 1 : 0;
        } else if (apart == 0) {
          if (!ordered) {
            tris.clear();
            if (!collect_triangles(root, tris, ctx, &cornerless)) {
              set_err(err);
              return 0;
            }
          }
          welded = vertices_weld_exact_tris(tris.data(), tris.size(), true);
        }
      }
      listed = ordered;
    }
    *whole_weld = welded != 0;
    if (!welded) {
      if (stopped()) return 0;
      if (!tree_weld_close_vertices(ctx->tree, ctx)) {
        set_err(err);
        return 0;
      }
      return topo_remove_degenerate(root, rs, err, ctx);
    }
    // Every triangle with three corners of its own: the removal's walk would
    // only stamp the records again.
    if (cornerless == 0 && !(degenerate_known ? degenerate : any_degenerate(tris))) {
      // The weld moved corners only: the records stay where the list found them.
      if (walked && listed) *walked = std::move(tris);
      return 1;
    }
    return topo_remove_degenerate(root, rs, err, ctx);
  }
  if (!collect_installed(root, filter_all, rs, &list, &count, ctx)) {
    set_err(err);
    return 0;
  }
  trilist_free(&list, ctx);
  return topo_remove_degenerate(root, rs, err, ctx);
}

}  // namespace

int topo_prepare_vertices(TreeNode* root, const float* tol, RepairRunState* rs, int* err,
                          MeshContext* ctx) {
  return topo_prepare_vertices_walked(root, tol, rs, err, ctx, nullptr);
}

int topo_prepare_vertices_walked(TreeNode* root, const float* tol, RepairRunState* rs, int* err,
                                 MeshContext* ctx, WalkedTriangles* walked, uint64_t clear, bool* cleared) {
  bool whole_weld = false;
  if (walked) *walked = WalkedTriangles{};
  if (cleared) *cleared = false;
  const int ok = prepare_vertices(root, tol, rs, err, ctx, &whole_weld, walked ? &walked->tris : nullptr,
                                  clear, cleared);
  if (walked && ok && !walked->tris.empty()) {
    walked->root = root;
    walked->tri_count = ctx->tri_count;
  } else if (walked) {
    walked->tris.clear();
  }
  if (root == ctx->tree) {
    ctx->welded_tolerance = ok && whole_weld ? (tol && *tol > 0.0f ? *tol : 0.0f) : -1.0f;
    ctx->welded_tri_count = ctx->tri_count;
  }
  return ok;
}

int topo_match_edges(TreeNode* root, int overlap_mode, RepairRunState* rs, int* err,
                     MeshContext* ctx) {
  ScratchScope scope;  // the steps share work memory
  g_state.stop_answered = 0;
  RunTriFilter filter = filter_open;
  int skip_multi = 0;
  int mode_overlap = overlap_mode;
  if (g_state.matching_mode == 2 || g_state.matching_mode == 3) {
    filter = g_state.matching_mode == 3 ? filter_open_in_shell : filter_open;
    skip_multi = 1;
    mode_overlap = 1;
  }
  int ok = 0;
  // Triangles without neighbours on vertex objects of their own points:
  // linked on the pool's slots when no edge has three records.
  if (filter == filter_open && guarded_edges_apart && guarded_on_slots && ctx->tri_count >= g_parallel_match &&
      !first_records_linked(root)) {
    ScratchScope slots;
    bool closed = false;
    std::size_t cornerless = 0;
    // Short of memory before anything changed, the records are sorted instead.
    if (match_tree_by_vertex_slots(root, ctx, slots, &closed, &cornerless, &mode_overlap) > 0) return 1;
  }
  std::vector<TopoTriangle*> tris;
  if (collect_pure_triangles(root, filter, rs, tris, ctx)) {
    // A big tree's triangles in an array, as the list would hold them.
    ScratchScope inner;
    EdgeInput in;
    // The runs are first told apart on point groups, ranked only when needed.
    const bool grouped = guarded_edges_apart != 0;
    ok = in.build(tris.data(), tris.size(), !grouped, inner) &&
         match_guarded(in, inner, skip_multi, mode_overlap, ctx, grouped);
  } else {
    TriCell* list = nullptr;
    int count = 0;
    if (!collect_installed(root, filter, rs, &list, &count, ctx)) {
      set_err(err);
      return 0;
    }
    ok = edges_match_guarded(list, count, skip_multi, mode_overlap, ctx);
    trilist_free(&list, ctx);
  }
  if (ok) return 1;
  if (stopped()) return 0;
  if (topo_search_neighbours(root, rs, err, ctx)) return 1;
  if (!stopped()) set_err(err);
  return 0;
}

int topo_relink(TreeNode* root, RepairRunState* rs, int* err, MeshContext* ctx) {
  g_state.stop_answered = 0;
  clear_run_results(rs, ctx);
  if (!topo_remove_degenerate(root, rs, err, ctx)) return 0;
  return topo_search_neighbours(root, rs, err, ctx);
}
