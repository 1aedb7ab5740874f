#include "mesh/orient.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/parallel_reduce.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mesh/errors.h"
#include "mesh/kernel_values.h"
#include "mesh/leaf_index.h"
#include "mesh/mesh_context.h"
#include "mesh/pool.h"
#include "mesh/predicates.h"
#include "mesh/ray_parity.h"
#include "mesh/tolerance.h"
#include "mesh/topology.h"
#include "mesh/tree_walk.h"
#include "mesh/treequery.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"
#include "util/utilmem.h"

int& normal_probe_grouped = g_mesh_kernel.normal_probe_grouped;

namespace {

constexpr double kEps23 = 1.1920928955078125e-07;  // 2^-23
std::size_t g_parallel_level = kOrientParallelLevel;
constexpr std::size_t kOrientWindow = std::size_t{1} << 16;  // most triangles of a window
std::atomic<std::size_t> g_windows_worked{0};
bool g_turns_at_once = false;
std::size_t g_ray_index_from = 32;
bool g_ray_whole_count = false;

struct D3 {
  double x, y, z;
};
D3 d3(const float* p) { return {p[0], p[1], p[2]}; }
D3 d3(const MeshVertex* v) { return {v->x, v->y, v->z}; }
D3 operator-(const D3& a, const D3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator+(const D3& a, const D3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator*(double s, const D3& a) { return {s * a.x, s * a.y, s * a.z}; }
D3 cross(const D3& a, const D3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double norm(const D3& a) { return std::sqrt(dot(a, a)); }
// Unit vector; false when the length is below 2^-23 (or not finite).
bool unit(D3& a) {
  const double l = norm(a);
  if (!(l >= kEps23) || !std::isfinite(l)) return false;
  a = {a.x / l, a.y / l, a.z / l};
  return true;
}
void store(const D3& a, float* out) {
  out[0] = static_cast<float>(a.x);
  out[1] = static_cast<float>(a.y);
  out[2] = static_cast<float>(a.z);
}

bool has_corners(const TopoTriangle* t) { return t && t->v[0] && t->v[1] && t->v[2]; }

bool same_point(const MeshVertex* a, const MeshVertex* b) {
  return a == b || points_equal_tol(vertex_point(a), vertex_point(b), 3);
}

// toptri_edge_consistent on the corners of a and b.
bool edge_consistent_corners(MeshVertex* const* a, MeshVertex* const* b, int i) {
  if (!a[0] || !a[1] || !a[2] || !b[0] || !b[1] || !b[2] || i < 0 || i > 2) return false;
  const MeshVertex* p = a[i];
  const MeshVertex* q = a[(i + 1) % 3];
  for (int j = 0; j < 3; ++j)
    if (same_point(b[j], p)) return same_point(b[(j + 2) % 3], q);
  return false;
}

// ---- Turns waiting ------------------------------------------------------------------------
//
// The flood one by one decides each reached triangle's turn (the flips of
// toptri_align_to_neighbour, a permutation of its corners) and leaves it in
// three status bits of the triangle, reading every triangle as turned; the
// turns themselves (corners, neighbours, edge bits, texture corners and
// colours moved, flip parity) are made at the end of the flood, on all
// cores. Turn c puts corner kTurnCorner[c][x] at x and edge kTurnEdge[c][x]
// at x; 0 is none.
constexpr int kTurnBit = TRI_BIT_ORIENT_TURN;  // bits 60-62, clear outside a flood
constexpr int kTurnCorner[6][3] = {{0, 1, 2}, {1, 0, 2}, {2, 1, 0}, {0, 2, 1}, {1, 2, 0}, {2, 0, 1}};
// Edge x runs from corner x to x + 1: it is the edge that joined those corners.
constexpr auto kTurnEdge = [] {
  std::array<std::array<int, 3>, 6> e{};
  for (int c = 0; c < 6; ++c)
    for (int x = 0; x < 3; ++x) {
      const int a = kTurnCorner[c][x], b = kTurnCorner[c][(x + 1) % 3];
      e[c][x] = (a + 1) % 3 == b ? a : b;
    }
  return e;
}();

constexpr uint8_t kTurnMask = uint8_t{7} << (kTurnBit & 7);
int turn_of(const TopoTriangle* t) {
  const int c = (t->status[kTurnBit >> 3] & kTurnMask) >> (kTurnBit & 7);
  return c < 6 ? c : 0;
}
void set_turn(TopoTriangle* t, int c) {
  uint8_t& b = t->status[kTurnBit >> 3];
  b = static_cast<uint8_t>((b & ~kTurnMask) | (c << (kTurnBit & 7)));
}

// The corners of t as its waiting turn leaves them.
void turned_corners(const TopoTriangle* t, MeshVertex* out[3]) {
  const int c = turn_of(t);
  for (int x = 0; x < 3; ++x) out[x] = t->v[kTurnCorner[c][x]];
}

// The turn toptri_align_to_neighbour(t, nb, k) gives nb (no turn waiting),
// t's corners tv as turned: the same tests of the same points.
int align_turn(MeshVertex* const tv[3], const TopoTriangle* nb, int k, int dims) {
  if (!tv[0] || !tv[1] || !tv[2] || !has_corners(nb) || k < 0 || k > 2) return 0;
  const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
  const float* a = vertex_point(tv[k]);
  const float* b = vertex_point(tv[k1]);
  int at[3] = {0, 1, 2};
  auto is = [&](int p, const float* x) { return points_equal_tol(vertex_point(nb->v[at[p]]), x, dims) != 0; };
  if (!is(k1, b)) {
    if (is(k, b))
      std::swap(at[k1], at[k]);
    else if (is(k2, b))
      std::swap(at[k1], at[k2]);
  }
  if (!is(k2, a)) std::swap(at[k], at[k2]);
  int c = 0;
  while (kTurnCorner[c][0] != at[0] || kTurnCorner[c][1] != at[1]) ++c;
  return c;
}

// Makes t's waiting turn, flip by flip.
void make_turn(TopoTriangle* t) {
  const int c = turn_of(t);
  if (!c) return;
  set_turn(t, 0);
  int at[3] = {0, 1, 2};
  for (int x = 0; x < 3; ++x) {
    if (at[x] == kTurnCorner[c][x]) continue;
    int y = x + 1;
    while (at[y] != kTurnCorner[c][x]) ++y;
    toptri_flip(t, x, y);
    std::swap(at[x], at[y]);
  }
}

// Claims of a window's reaches on the triangles they reach, the smallest
// place kept for each: a table of open addresses kept from window to window,
// each entry emptied again by its winner.
class ClaimTable {
 public:
  // Room for n claims.
  void reserve(std::size_t n) {
    std::size_t want = 1024;
    while (want < 2 * n) want <<= 1;
    if (want <= size_) return;
    keys_.reset();
    best_.reset();
    size_ = 0;
    keys_ = std::make_unique<std::atomic<const TopoTriangle*>[]>(want);
    best_ = std::make_unique<std::atomic<uint32_t>[]>(want);
    for (std::size_t h = 0; h < want; ++h) best_[h].store(kFree, std::memory_order_relaxed);
    size_ = want;
    shift_ = 64;
    for (std::size_t s = want; s > 1; s >>= 1) --shift_;
  }
  // The entry of t, its claim lowered to at (any thread).
  uint32_t claim(const TopoTriangle* t, uint32_t at) {
    const std::size_t mask = size_ - 1;
    std::size_t h = static_cast<std::size_t>(
        (reinterpret_cast<uintptr_t>(t) * 0x9e3779b97f4a7c15ull) >> shift_);
    for (;;) {
      const TopoTriangle* k = keys_[h].load(std::memory_order_relaxed);
      if (!k && keys_[h].compare_exchange_strong(k, t, std::memory_order_relaxed)) break;
      if (k == t) break;
      h = (h + 1) & mask;
    }
    std::atomic<uint32_t>& b = best_[h];
    uint32_t cur = b.load(std::memory_order_relaxed);
    while (at < cur && !b.compare_exchange_weak(cur, at, std::memory_order_relaxed)) {
    }
    return static_cast<uint32_t>(h);
  }
  uint32_t best(uint32_t h) const { return best_[h].load(std::memory_order_relaxed); }
  void empty(uint32_t h) {
    keys_[h].store(nullptr, std::memory_order_relaxed);
    best_[h].store(kFree, std::memory_order_relaxed);
  }

 private:
  static constexpr uint32_t kFree = UINT32_MAX;
  std::unique_ptr<std::atomic<const TopoTriangle*>[]> keys_;
  std::unique_ptr<std::atomic<uint32_t>[]> best_;
  std::size_t size_ = 0;
  int shift_ = 64;
};

// Releases the entries of an inconsistent-edge table without touching links.
void inconsistent_table_clear(EdgeErrorTable* table, MeshContext* ctx) {
  for (int32_t i = 0; i < table->count; ++i) {
    EdgeErrorEntry* e = &table->entries[i];
    for (int32_t j = 0; j < e->count; ++j)
      if (e->uses[j].tri) tri_release(e->uses[j].tri, ctx);
    mm_free(e->uses);
  }
  mm_free(table->entries);
  table->entries = nullptr;
  table->count = 0;
  table->capacity = 0;
}

struct EdgeKeyHash {
  std::size_t operator()(const std::pair<const void*, const void*>& k) const {
    const std::size_t a = std::hash<const void*>()(k.first);
    const std::size_t b = std::hash<const void*>()(k.second);
    return a ^ (b + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
  }
};

// ---- Seed search -------------------------------------------------------------------------

// The walk of TreeSeedCursor (leaf cells left before right, each record
// stamped at its first sight with the current visit stamp, a finished leaf
// given `done` = 1) that can pass over a long run of cells no seed can come
// from on all cores, leaving the stamps and marks the walk in order leaves.
class SeedWalk {
 public:
  void start(TreeNode* root) {
    leaves_.clear();
    tree_walk_leaves(root, nullptr, 3, [&](TreeNode* n) {
      leaves_.push_back(n);
      return true;
    });
    leaf_ = 0;
    cell_ = leaves_.empty() ? nullptr : leaves_[0]->tris;
  }

  const std::vector<TreeNode*>& leaves() const { return leaves_; }

  // The next cell not yet stamped whose record may seed (wanted(r) with
  // r->topo set); null at the end.
  template <class Wanted>
  TriCell* next(MeshContext* ctx, Wanted&& wanted) {
    constexpr int kProbe = 4096;  // cells looked at in order before the jump
    const uint32_t stamp = ctx->visit_stamp;
    for (int passed = 0;; ++passed) {
      if (passed == kProbe) jump(stamp, wanted);
      TriCell* c = step(stamp);
      if (!c) return nullptr;
      if (wanted(c->tri)) return c;
    }
  }

 private:
  TriCell* step(uint32_t stamp) {
    while (leaf_ < leaves_.size()) {
      while (TriCell* c = cell_) {
        cell_ = c->next;
        TriRecord* r = c->tri;
        if (!r || r->stamp == stamp) continue;
        r->stamp = stamp;
        return c;
      }
      leaves_[leaf_]->done = 1;
      if (++leaf_ < leaves_.size()) cell_ = leaves_[leaf_]->tris;
    }
    return nullptr;
  }

  // Moves to the leaf of the first unstamped wanted cell, stamping on the
  // way what the walk in order would stamp and finishing the leaves passed.
  // A leaf found without such a cell is finished at once, also one beyond
  // the first with a seed: its records can seed nothing later either (a
  // record only ever stops being wanted), so the walk in order passes them
  // just the same.
  template <class Wanted>
  void jump(uint32_t stamp, Wanted& wanted) {
    using Range = tbb::blocked_range<std::size_t>;
    if (leaf_ + 1 >= leaves_.size()) return;
    const std::size_t from = leaf_ + 1, n = leaves_.size();
    auto stamp_of = [](TriRecord* r) {
      return std::atomic_ref<uint32_t>(r->stamp).load(std::memory_order_relaxed);
    };
    // The rest of the current leaf in order: a seed there ends the jump.
    for (const TriCell* c = cell_; c; c = c->next)
      if (c->tri && c->tri->stamp != stamp && wanted(c->tri)) return;
    auto seeds_or_finish = [&](TreeNode* leaf) {
      for (const TriCell* c = leaf->tris; c; c = c->next)
        if (c->tri && stamp_of(c->tri) != stamp && wanted(c->tri)) return true;
      for (TriCell* c = leaf->tris; c; c = c->next)
        if (c->tri) std::atomic_ref<uint32_t>(c->tri->stamp).store(stamp, std::memory_order_relaxed);
      leaf->done = 1;
      return false;
    };
    const std::size_t to = tbb::parallel_reduce(
        Range(from, n, 64), n,
        [&](const Range& rg, std::size_t best) {
          for (std::size_t i = rg.begin(); i != rg.end() && i < best; ++i)
            if (seeds_or_finish(leaves_[i])) return i;
          return best;
        },
        [](std::size_t a, std::size_t b) { return std::min(a, b); });
    // Every leaf before `to` was looked at and finished; the current one
    // holds no seed either.
    for (TriCell* c = cell_; c; c = c->next)
      if (c->tri) c->tri->stamp = stamp;
    leaves_[leaf_]->done = 1;
    leaf_ = to;
    cell_ = to < n ? leaves_[to]->tris : nullptr;
  }

  std::vector<TreeNode*> leaves_;
  std::size_t leaf_ = 0;
  TriCell* cell_ = nullptr;
};

// ---- Flood over a compact web ----------------------------------------------------------------
//
// The flood of a shell read from a copy of its web made on all cores: per
// triangle (by id) its neighbours' ids and, per edge, which of the
// neighbour's corners lie on the edge's two corners, so that the breadth-first
// walk in order touches only the copy. The walk gives the flood's order and
// each reached triangle's turn; a flood that would meet an inconsistent
// edge, a link out of the tree or to a removed triangle, a triangle oriented
// before or a corner missing gives up before anything changed, and the flood
// one by one runs instead.
struct WebTriangle {
  int32_t nb[3];     // neighbour's id by edge, -1 none
  uint8_t align[3];  // per edge: bits m and 3 + m, the neighbour's corner m on corner e and e + 1
  uint8_t same[3];   // the same by same_point
  uint8_t flags;     // kWebOdd: the flood gives up on reaching it; kWebLink: a link error
  uint8_t turn;      // turn from the corners as copied
  uint32_t flood;    // flood that reached it, 0 none, 1 oriented before the copy
};

// align_turn on the bits of an edge: a is corner ax of the edge.
constexpr int align_of(unsigned bits, int ax, int k) {
  const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
  int at[3] = {0, 1, 2};
  auto is = [&](int p, int x) { return (bits >> (3 * x + at[p])) & 1u; };
  auto swap = [&](int x, int y) {
    const int z = at[x];
    at[x] = at[y];
    at[y] = z;
  };
  const int a = ax, b = 1 - ax;
  if (!is(k1, b)) {
    if (is(k, b))
      swap(k1, k);
    else if (is(k2, b))
      swap(k1, k2);
  }
  if (!is(k2, a)) swap(k, k2);
  int c = 0;
  while (kTurnCorner[c][0] != at[0] || kTurnCorner[c][1] != at[1]) ++c;
  return c;
}
// edge_consistent_corners of q's edge (a on corner ax of the edge) with r turned tr.
constexpr bool consistent_of(unsigned bits, int ax, int tr) {
  const int a = ax, b = 1 - ax;
  auto on = [&](int x, int m) { return (bits >> (3 * x + m)) & 1u; };
  for (int jj = 0; jj < 3; ++jj)
    if (on(a, kTurnCorner[tr][jj])) return on(b, kTurnCorner[tr][(jj + 2) % 3]) != 0;
  return false;
}
// Both as tables: [bits][ax][k] and [bits][ax][tr].
constexpr auto kAlign = [] {
  std::array<std::array<std::array<uint8_t, 3>, 2>, 64> t{};
  for (unsigned b = 0; b < 64; ++b)
    for (int ax = 0; ax < 2; ++ax)
      for (int k = 0; k < 3; ++k) t[b][ax][k] = static_cast<uint8_t>(align_of(b, ax, k));
  return t;
}();
constexpr auto kConsistent = [] {
  std::array<std::array<std::array<bool, 6>, 2>, 64> t{};
  for (unsigned b = 0; b < 64; ++b)
    for (int ax = 0; ax < 2; ++ax)
      for (int tr = 0; tr < 6; ++tr) t[b][ax][tr] = consistent_of(b, ax, tr);
  return t;
}();
constexpr uint8_t kWebOdd = 1, kWebLink = 2;
std::size_t g_compact_level = 65536;  // least triangles of a pass using the copy
bool g_compact_on = true;
bool g_web_by_slot = false;  // tests: number the copy by pool slot at once
std::atomic<std::size_t> g_compact_floods{0};

class CompactWeb {
 public:
  // False when the tree's triangles are numbered one to one neither by id nor
  // by pool slot (or memory ran short); triangles: how many the context holds.
  bool build(const std::vector<TreeNode*>& leaves, std::size_t triangles, int dims) {
    by_slot_ = g_web_by_slot;
    if (!by_slot_ && !number(leaves, triangles)) {
      // Ids shared (a cover's triangles take ids of their own) or sparse.
      by_slot_ = true;
    }
    if (by_slot_) {
      slots_ = mesh_pool_slots(POOL_TRIANGLE);
      if (slots_.slot != sizeof(TopoTriangle) || !number(leaves, triangles)) return false;
    }
    return fill(dims);
  }

  // t's place in the copy, -1 when not in it.
  int32_t id_of(const TopoTriangle* t) const {
    if (!t) return -1;
    const int64_t k = number_of(t) - base_;
    return k >= 0 && static_cast<uint64_t>(k) < size_ && tris_[k] == t ? static_cast<int32_t>(k) : -1;
  }

 private:
  // t's number: its id, or its pool slot (-1 none).
  int64_t number_of(const TopoTriangle* t) const {
    if (!by_slot_) return t->id;
    // MeshPoolSlots::find with the slot's size known.
    constexpr std::size_t kSlot = sizeof(TopoTriangle);
    const auto p = reinterpret_cast<std::uintptr_t>(t);
    const std::vector<std::uintptr_t>& base = slots_.base;
    if (base.empty() || p < base[0]) return -1;
    const std::size_t c = static_cast<std::size_t>(std::upper_bound(base.begin(), base.end(), p) - base.begin()) - 1;
    const std::uintptr_t off = p - base[c];
    const std::size_t end = c + 1 < base.size() ? slots_.first[c + 1] : slots_.total;
    const std::size_t k = slots_.first[c] + off / kSlot;
    return off % kSlot == 0 && k < end ? static_cast<int64_t>(k) : -1;
  }

  // The table of the tree's triangles by number; false when two share one,
  // one has none, or the numbers are too sparse.
  bool number(const std::vector<TreeNode*>& leaves, std::size_t triangles) {
    using Range = tbb::blocked_range<std::size_t>;
    const std::size_t nl = leaves.size();
    using Span = std::pair<int64_t, int64_t>;  // least and largest number
    const Span span = tbb::parallel_reduce(
        Range(0, nl, 16), Span{INT64_MAX, -1},
        [&](const Range& rg, Span m) {
          for (std::size_t k = rg.begin(); k != rg.end(); ++k)
            for (const TriCell* c = leaves[k]->tris; c; c = c->next)
              if (c->tri && c->tri->topo) {
                const int64_t id = number_of(c->tri->topo);
                m = {std::min(m.first, id), std::max(m.second, id)};
              }
          return m;
        },
        [](Span a, Span b) { return Span{std::min(a.first, b.first), std::max(a.second, b.second)}; });
    if (span.first < (by_slot_ ? 0 : 1) || span.second < span.first ||
        span.second - span.first >= INT32_MAX)
      return false;
    base_ = span.first;
    const std::size_t n = static_cast<std::size_t>(span.second - span.first) + 1;
    if (triangles > n) return false;  // more triangles than numbers: some share one
    // Left uninitialised here: the pages are first touched on all cores.
    try {
      if (n > tris_capacity_) {
        tris_.reset();
        tris_.reset(new TopoTriangle*[n]);
        tris_capacity_ = n;
      }
    } catch (const std::bad_alloc&) {
      return false;
    }
    size_ = n;
    std::atomic<bool> clash{false};
    tbb::parallel_for(Range(0, n, 4096), [&](const Range& rg) {
      for (std::size_t k = rg.begin(); k != rg.end(); ++k) tris_[k] = nullptr;
    });
    std::atomic<std::size_t> count{0};
    tbb::parallel_for(Range(0, nl, 16), [&](const Range& rg) {
      std::size_t mine = 0;
      // Once two triangles share a number there is no copy: the rest is not looked at.
      for (std::size_t k = rg.begin(); k != rg.end() && !clash.load(std::memory_order_relaxed); ++k)
        for (const TriCell* c = leaves[k]->tris; c; c = c->next) {
          if (!c->tri || !c->tri->topo) continue;
          TopoTriangle* t = c->tri->topo;
          TopoTriangle* was = nullptr;
          if (std::atomic_ref<TopoTriangle*>(tris_[number_of(t) - base_]).compare_exchange_strong(was, t, std::memory_order_relaxed))
            ++mine;
          else if (was != t)
            clash.store(true, std::memory_order_relaxed);
        }
      count.fetch_add(mine, std::memory_order_relaxed);
    });
    if (clash.load()) return false;
    return n <= 4 * count.load() + 1024;  // else too sparse for a table by number
  }

  // The web of the numbered triangles.
  bool fill(int dims) {
    using Range = tbb::blocked_range<std::size_t>;
    const std::size_t n = size_;
    try {
      if (n > web_capacity_) {
        web_.reset();
        web_.reset(new WebTriangle[n]);
        web_capacity_ = n;
      }
    } catch (const std::bad_alloc&) {
      return false;
    }
    tbb::parallel_for(Range(0, n, 1024), [&](const Range& rg) {
      for (std::size_t k = rg.begin(); k != rg.end(); ++k) {
        WebTriangle& w = web_[k];
        const TopoTriangle* t = tris_[k];
        w.turn = 0;
        w.flags = 0;
        w.flood = 0;
        for (int j = 0; j < 3; ++j) {
          w.nb[j] = -1;
          w.align[j] = w.same[j] = 0;
        }
        if (!t) continue;
        if (toptri_bit(t, TRI_BIT_NORMAL_VALID)) w.flood = 1;
        bool odd = !has_corners(t) || turn_of(t) != 0;
        for (int j = 0; j < 3 && !odd; ++j) {
          const TopoTriangle* r = t->nb[j];
          if (!r) continue;
          const int32_t rk = id_of(r);
          if (rk < 0 || r->refs <= 0 || !has_corners(r)) {
            odd = true;
            break;
          }
          w.nb[j] = rk;
          const MeshVertex* e[2] = {t->v[j], t->v[(j + 1) % 3]};
          uint8_t al = 0, sm = 0;
          for (int x = 0; x < 2; ++x)
            for (int m = 0; m < 3; ++m) {
              if (points_equal_tol(vertex_point(r->v[m]), vertex_point(e[x]), dims))
                al = static_cast<uint8_t>(al | (1u << (3 * x + m)));
              if (same_point(r->v[m], e[x])) sm = static_cast<uint8_t>(sm | (1u << (3 * x + m)));
            }
          w.align[j] = al;
          w.same[j] = sm;
        }
        w.flags = static_cast<uint8_t>((odd ? kWebOdd : 0) | (toptri_has_link_error(t) ? kWebLink : 0));
      }
    });
    return true;
  }

 public:
  // Triangles reached by a flood one by one: no flood of the copy passes them.
  void reached(const TopoTriangle* t) {
    const int32_t k = id_of(t);
    if (k >= 0) web_[k].flood = 1;
  }

  // The flood from seed s (turned `turn` from its copied corners) in the
  // order the flood one by one reaches its triangles, each with its turn; false
  // when it gives up (nothing changed then). As there, the first round passes
  // over the edges of a triangle with a link error or to one, the triangles
  // left so follow in a second round over all their edges.
  bool flood(const TopoTriangle* s, int turn, std::vector<int32_t>& order) {
    order.clear();
    deferred_.clear();
    const int32_t k0 = id_of(s);
    if (k0 < 0 || (web_[k0].flags & kWebOdd) || web_[k0].flood) return false;
    const uint32_t me = ++floods_;
    web_[k0].flood = me;
    web_[k0].turn = static_cast<uint8_t>(turn);
    order.push_back(k0);
    if (!round(order, 0, me, true)) return undo(order);
    if (deferred_.empty()) return true;
    // The second round's queue: the triangles left, then those it reaches.
    const std::size_t first = order.size();
    order.insert(order.end(), deferred_.begin(), deferred_.end());
    if (!round(order, first, me, false)) return undo(order);
    // Each deferred triangle once in the order.
    std::size_t to = first;
    for (std::size_t k = first + deferred_.size(); k < order.size(); ++k) order[to++] = order[k];
    order.resize(to);
    return true;
  }
  TopoTriangle* triangle(int32_t k) const { return tris_[k]; }
  int turn(int32_t k) const { return web_[k].turn; }
  uint32_t flood_of(int32_t k) const { return web_[k].flood; }
  std::size_t size() const { return size_; }

 private:
  // The flood's queue from head on; links: the first round (passing over
  // link errors). False when the flood gives up.
  bool round(std::vector<int32_t>& queue, std::size_t head, uint32_t me, bool links) {
    for (; head < queue.size(); ++head) {
      const WebTriangle& q = web_[queue[head]];
      if (q.flags & kWebOdd) return false;
      if (head + 16 < queue.size()) __builtin_prefetch(&web_[queue[head + 16]]);
      if (head + 8 < queue.size())
        for (const int32_t nk : web_[queue[head + 8]].nb)
          if (nk >= 0) __builtin_prefetch(&web_[nk]);
      const int tq = q.turn;
      bool deferred = false;
      for (int i = 0; i < 3; ++i) {
        const int j = kTurnEdge[tq][i];
        const int32_t rk = q.nb[j];
        if (rk < 0) continue;
        WebTriangle& r = web_[rk];
        if (links && ((q.flags | r.flags) & kWebLink)) {
          if (!deferred) deferred_.push_back(queue[head]);
          deferred = true;
          continue;
        }
        // q's corner i (a) is its copied corner j or j + 1.
        const int ax = kTurnCorner[tq][i] == j ? 0 : 1;
        if (r.flood) {
          if (r.flood != me || !consistent(q.same[j], ax, r.turn)) return false;
          continue;
        }
        r.flood = me;
        r.turn = static_cast<uint8_t>(align(q.align[j], ax, i));
        queue.push_back(rk);
      }
    }
    return true;
  }
  bool undo(std::vector<int32_t>& order) {
    for (int32_t k : order) {
      web_[k].flood = 0;
      web_[k].turn = 0;
    }
    order.clear();
    return false;
  }
  static bool consistent(uint8_t bits, int ax, int tr) { return kConsistent[bits][ax][tr]; }
  static int align(uint8_t bits, int ax, int k) { return kAlign[bits][ax][k]; }

  std::unique_ptr<TopoTriangle*[]> tris_;
  std::unique_ptr<WebTriangle[]> web_;
  std::size_t size_ = 0, tris_capacity_ = 0, web_capacity_ = 0;
  int64_t base_ = 1;  // the least number, at place 0
  bool by_slot_ = false;
  MeshPoolSlots slots_;
  uint32_t floods_ = 1;
  std::vector<int32_t> deferred_;
};

// ---- Orientation pass ---------------------------------------------------------------------

enum class Step { kOk, kStop, kMemory };

class OrientPass {
 public:
  OrientPass(TreeNode* root, RepairRunState* rs, MeshContext* ctx, bool rays, bool copy)
      : root_(root), rs_(rs), ctx_(ctx), rays_(rays), copy_(copy) {
    mode_ = rs->orient_mode;
    sliver_limit_ = rs->fine_sliver ? 0.9999 : 0.996;
    // On one core the turns made where the triangles are reached cost less.
    at_once_ = g_turns_at_once || tbb::this_task_arena::max_concurrency() < 2;
  }

  Step run();

 private:
  bool is_sliver(const TopoTriangle* t) const;
  Step seed(TopoTriangle* s);
  Step propagate(std::vector<TopoTriangle*>& queue, int kind);
  Step visit(TopoTriangle* q, int kind, std::vector<TopoTriangle*>& queue);
  Step window_parallel(std::vector<TopoTriangle*>& queue, std::size_t head, std::size_t end,
                       int kind);
  // q's edge i against r, given the corners of both as turned.
  Step note_inconsistent(TopoTriangle* q, MeshVertex* const* qv, TopoTriangle* r,
                         MeshVertex* const* rv, int i);
  bool ray_parity(const TriRecord* skip, const float* point, const float* dir, int* parity,
                  int* reliable);
  void plane(TopoTriangle* t) { toptri_compute_plane(t, rs_->normal_flag, &rs_->orient_normals, nullptr, ctx_); }
  // The flood one by one reads no normal: a reached triangle is marked
  // oriented at once (as its plane would mark it) and its turn and plane
  // wait for flush_planes, on all cores, before anything reads it.
  void plane_later(TopoTriangle* t) {
    toptri_set_bit(t, TRI_BIT_NORMAL_VALID);
    pending_.push_back(t);
  }
  void flush_planes();
  // The flood the copy of the web found (order_) made: its triangles marked
  // oriented, turned and given their planes.
  Step flood_from_web();
  // The turns waiting on the reached triangles from pending_[turned_] on.
  void make_turns();

  TreeNode* root_;
  RepairRunState* rs_;
  MeshContext* ctx_;
  bool rays_;
  bool copy_;
  int mode_;
  double sliver_limit_;
  bool at_once_;
  std::vector<TopoTriangle*> queue_, deferred_, slivers_, pending_;
  std::size_t turned_ = 0;
  std::unordered_set<std::pair<const void*, const void*>, EdgeKeyHash> noted_;
  // Scratch of the windows on all cores: per slot of a window's triangle its
  // outcome, claim entry and the triangle it takes, per triangle whether it
  // is deferred.
  ClaimTable claims_;
  std::vector<uint8_t> code_, defer_;
  std::vector<uint32_t> entry_;
  std::vector<TopoTriangle*> won_;
  // Seeds whose rays decide nothing can be many: their rays go through an
  // index of the tree (which the pass does not change) after the first few.
  std::size_t rays_cast_ = 0;
  RayParityIndex ray_index_;
  // The copy of the web the floods read, when the pass is large enough.
  CompactWeb web_;
  bool web_ready_ = false;
  std::vector<int32_t> order_;
};

Step OrientPass::flood_from_web() {
  using Range = tbb::blocked_range<std::size_t>;
  g_compact_floods.fetch_add(1, std::memory_order_relaxed);
  const std::size_t n = order_.size();
  if (topo_poll_stop_n(n) != n) {
    // Nothing turned: the triangles stay as they were, only the copy knows them.
    for (std::size_t k = 1; k < n; ++k) web_.reached(web_.triangle(order_[k]));
    return Step::kStop;
  }
  // What flush_planes makes of the flood's reached triangles: in the
  // copy's order when they are most of it (the triangles lie in the order
  // of their ids), else in the flood's.
  const int flag = rs_->normal_flag;
  if (4 * n >= web_.size()) {
    const uint32_t me = web_.flood_of(order_[0]);
    const int32_t seed = order_[0];
    rs_->orient_normals += tbb::parallel_reduce(
        Range(0, web_.size(), 2048), 0,
        [&](const Range& rg, int count) {
          for (std::size_t k = rg.begin(); k != rg.end(); ++k) {
            const int32_t w = static_cast<int32_t>(k);
            if (w == seed || web_.flood_of(w) != me) continue;
            TopoTriangle* t = web_.triangle(w);
            toptri_set_bit(t, TRI_BIT_NORMAL_VALID);
            set_turn(t, web_.turn(w));
            make_turn(t);
            toptri_compute_plane(t, flag, &count, nullptr, ctx_);
          }
          return count;
        },
        [](int a, int b) { return a + b; });
    return Step::kOk;
  }
  rs_->orient_normals += tbb::parallel_reduce(
      Range(1, n, 1024), 0,
      [&](const Range& rg, int count) {
        for (std::size_t k = rg.begin(); k != rg.end(); ++k) {
          if (k + 16 < rg.end()) __builtin_prefetch(web_.triangle(order_[k + 16]));
          if (k + 8 < rg.end()) {
            const TopoTriangle* t = web_.triangle(order_[k + 8]);
            if (web_.turn(order_[k + 8])) toptri_prefetch_rgb(t);
            for (const MeshVertex* v : t->v) __builtin_prefetch(v);
          }
          TopoTriangle* t = web_.triangle(order_[k]);
          toptri_set_bit(t, TRI_BIT_NORMAL_VALID);
          set_turn(t, web_.turn(order_[k]));
          make_turn(t);
          toptri_compute_plane(t, flag, &count, nullptr, ctx_);
        }
        return count;
      },
      [](int a, int b) { return a + b; });
  return Step::kOk;
}

bool OrientPass::ray_parity(const TriRecord* skip, const float* point, const float* dir,
                            int* parity, int* reliable) {
  int err = 0;
  if (!ray_index_.built() && rays_cast_++ >= g_ray_index_from) {
    try {
      ray_index_.build(root_);
    } catch (const std::bad_alloc&) {
      // Without the index the rays go through the tree.
    }
  }
  // A seed reads the parity only of a reliable ray: the index may stop at
  // the first ambiguous crossing.
  if (ray_index_.built())
    return (g_ray_whole_count ? ray_index_.parity(skip, point, dir, parity, reliable, &err)
                              : ray_index_.decide(skip, point, dir, parity, reliable, &err)) != 0;
  return mesh_ray_parity(root_, nullptr, skip, point, dir, parity, reliable, rs_, &err, ctx_) != 0;
}

bool OrientPass::is_sliver(const TopoTriangle* t) const {
  for (int i = 0; i < 3; ++i) {
    D3 e1 = d3(t->v[(i + 1) % 3]) - d3(t->v[i]);
    D3 e2 = d3(t->v[(i + 2) % 3]) - d3(t->v[i]);
    if (!unit(e1) || !unit(e2)) return true;
    if (std::fabs(dot(e1, e2)) >= sliver_limit_) return true;
  }
  return false;
}

Step OrientPass::note_inconsistent(TopoTriangle* q, MeshVertex* const* qv, TopoTriangle* r,
                                   MeshVertex* const* rv, int i) {
  MeshVertex* a = qv[i];
  MeshVertex* b = qv[(i + 1) % 3];
  const void* lo = std::min(static_cast<const void*>(a), static_cast<const void*>(b), std::less<const void*>());
  const void* hi = std::max(static_cast<const void*>(a), static_cast<const void*>(b), std::less<const void*>());
  if (!noted_.insert({lo, hi}).second) return Step::kOk;
  ++rs_->orient_inconsistent;
  toptri_set_bit(q, TRI_BIT_INVERTED_NORMAL);
  toptri_set_bit(r, TRI_BIT_INVERTED_NORMAL);
  EdgeErrorEntry* e = nullptr;
  if (!edge_errors_add_edge(a, b, &rs_->inconsistent_edges, &e)) return Step::kMemory;
  // r's edge of a and b (toptri_edge_of_vertices), as turned.
  int j = -1;
  for (int k = 0; k < 3 && a && b && j < 0; ++k) {
    const MeshVertex* p = rv[k];
    const MeshVertex* n = rv[(k + 1) % 3];
    if ((p == a && n == b) || (p == b && n == a)) j = k;
  }
  if ((q->rec && !edge_entry_add_use(e, q->rec, i, nullptr)) ||
      (r->rec && !edge_entry_add_use(e, r->rec, j < 0 ? 0 : j, nullptr)))
    return Step::kMemory;
  return Step::kOk;
}

// One triangle of the flood, read as turned: its neighbours checked, their
// turns decided and the triangles queued.
Step OrientPass::visit(TopoTriangle* q, int kind, std::vector<TopoTriangle*>& queue) {
  const int turn = turn_of(q);
  MeshVertex* qv[3];
  turned_corners(q, qv);
  bool deferred = false;
  for (int i = 0; i < 3; ++i) {
    const int slot = kTurnEdge[turn][i];
    TopoTriangle* r = q->nb[slot];
    if (!r) continue;
    if (r->refs <= 0) {
      q->nb[slot] = nullptr;
      continue;
    }
    if (kind == 1 && (toptri_has_link_error(q) || toptri_has_link_error(r))) {
      if (!deferred) {
        deferred_.push_back(q);
        deferred = true;
      }
      continue;
    }
    if (toptri_bit(r, TRI_BIT_NORMAL_VALID)) {
      MeshVertex* rv[3];
      turned_corners(r, rv);
      if (!edge_consistent_corners(qv, rv, i)) {
        Step s = note_inconsistent(q, qv, r, rv, i);
        if (s != Step::kOk) return s;
      }
      continue;
    }
    if (mode_ == 1) continue;
    // Listed before it is turned: when memory runs out nothing waits unseen.
    plane_later(r);
    if (at_once_)
      toptri_align_to_neighbour(q, r, i, ctx_);
    else
      set_turn(r, align_turn(qv, r, i, static_cast<int>(ctx_->dims)));
    queue.push_back(r);
  }
  return Step::kOk;
}

// A window of the queue, queue[head, end), on all cores with the outcome of
// visiting its triangles one after another. A triangle the window reaches is
// taken by its first reach in queue order: each reach claims it with its
// place (4 x its triangle's place in the window + its slot) and the smallest
// claim wins; the later reaches check their edge with it as the winner will
// turn it, before it is turned. In the first flood a noted edge gives both
// triangles bit 33, a link error for the triangles visited after them: a
// window that would note one is visited one by one instead, nothing changed
// yet. Otherwise the winners turn their triangles on all cores and the
// deferred triangles, the noted edges and the reached triangles follow in
// queue order.
Step OrientPass::window_parallel(std::vector<TopoTriangle*>& queue, std::size_t head,
                                 std::size_t end, int kind) {
  using Range = tbb::blocked_range<std::size_t>;
  enum : uint8_t { kNone = 0, kBad = 1, kReach = 2, kWin = 3 };
  enum : int { kSawBad = 1, kSawReach = 2 };
  const std::size_t m = end - head;
  g_windows_worked.fetch_add(1, std::memory_order_relaxed);
  if (code_.size() < 3 * m) {
    code_.resize(3 * m);
    entry_.resize(3 * m);
    won_.resize(3 * m);
  }
  if (defer_.size() < m) defer_.resize(m);
  claims_.reserve(3 * m);
  const int dims = static_cast<int>(ctx_->dims);
  auto each = [&](int seen_mask, auto&& fn) {
    return tbb::parallel_reduce(
        Range(0, m, 64), 0,
        [&](const Range& rg, int seen) {
          for (std::size_t e = rg.begin(); e != rg.end(); ++e) seen |= fn(e);
          return seen;
        },
        [](int a, int b) { return a | b; }) & seen_mask;
  };
  // Classify every slot; the reaches claim, the oriented neighbours are checked.
  const int seen = each(kSawBad | kSawReach, [&](std::size_t e) {
    TopoTriangle* q = queue[head + e];
    const bool q_error = kind == 1 && toptri_has_link_error(q);
    uint8_t deferred = 0;
    int s = 0;
    for (int i = 0; i < 3; ++i) {
      TopoTriangle* r = q->nb[i];
      uint8_t c = kNone;
      if (!r) {
      } else if (r->refs <= 0) {
        q->nb[i] = nullptr;
      } else if (kind == 1 && (q_error || toptri_has_link_error(r))) {
        deferred = 1;
      } else if (toptri_bit(r, TRI_BIT_NORMAL_VALID)) {
        if (!toptri_edge_consistent(q, r, i)) c = kBad;
      } else if (mode_ != 1) {
        c = kReach;
        entry_[3 * e + i] = claims_.claim(r, static_cast<uint32_t>(4 * e + i));
      }
      code_[3 * e + i] = c;
      s |= c == kBad ? kSawBad : c == kReach ? kSawReach : 0;
    }
    defer_[e] = deferred;
    return s;
  });
  auto one_by_one = [&](uint8_t claimed) {
    for (std::size_t k = 0; k < 3 * m; ++k)
      if (code_[k] == claimed) claims_.empty(entry_[k]);
    for (std::size_t e = head; e < end; ++e) {
      Step s = visit(queue[e], kind, queue);
      if (s != Step::kOk) return s;
    }
    return Step::kOk;
  };
  if (kind == 1 && (seen & kSawBad)) return one_by_one(kReach);
  int bad = seen & kSawBad;
  if (seen & kSawReach) {
    // The losers check their edge with the triangle as its winner turns it.
    bad |= each(kSawBad, [&](std::size_t e) {
      TopoTriangle* q = queue[head + e];
      int s = 0;
      for (int i = 0; i < 3; ++i) {
        if (code_[3 * e + i] != kReach) continue;
        const uint32_t best = claims_.best(entry_[3 * e + i]);
        if (best == 4 * e + i) {
          code_[3 * e + i] = kWin;
          continue;
        }
        TopoTriangle* r = q->nb[i];
        const int turn = align_turn(queue[head + (best >> 2)]->v, r, static_cast<int>(best & 3), dims);
        MeshVertex* turned[3];
        for (int x = 0; x < 3; ++x) turned[x] = r->v[kTurnCorner[turn][x]];
        const bool ok = edge_consistent_corners(q->v, turned, i);
        code_[3 * e + i] = ok ? kNone : kBad;
        s |= ok ? 0 : kSawBad;
      }
      return s;
    });
    if (kind == 1 && bad) return one_by_one(kWin);
    each(0, [&](std::size_t e) {
      TopoTriangle* q = queue[head + e];
      for (int i = 0; i < 3; ++i) {
        if (code_[3 * e + i] != kWin) continue;
        TopoTriangle* r = q->nb[i];
        toptri_align_to_neighbour(q, r, i, ctx_);
        set_turn(r, 0);
        toptri_set_bit(r, TRI_BIT_NORMAL_VALID);
        claims_.empty(entry_[3 * e + i]);
        won_[3 * e + i] = r;
      }
      return 0;
    });
  }
  for (std::size_t e = 0; e < m; ++e) {
    TopoTriangle* q = queue[head + e];
    if (defer_[e]) deferred_.push_back(q);
    if (!bad && !(seen & kSawReach)) continue;
    for (int i = 0; i < 3; ++i) {
      const uint8_t c = code_[3 * e + i];
      if (c == kBad) {
        Step s = note_inconsistent(q, q->v, q->nb[i], q->nb[i]->v, i);
        if (s != Step::kOk) return s;
      } else if (c == kWin) {
        queue.push_back(won_[3 * e + i]);
        pending_.push_back(won_[3 * e + i]);
      }
    }
  }
  return Step::kOk;
}

// The flood waits on memory: the neighbours of a triangle a few places ahead
// in the queue, and the corners (and, when turns are made at once, the
// colours) of those nearer, are asked for early.
void prefetch_ahead(const std::vector<TopoTriangle*>& queue, std::size_t head, bool turns) {
  constexpr std::size_t kFarthest = 32, kFar = 16, kNear = 8;
  if (head + kFarthest < queue.size()) {
    const TopoTriangle* t = queue[head + kFarthest];
    __builtin_prefetch(t);
    __builtin_prefetch(t->status);
  }
  if (head + kFar < queue.size())
    for (const TopoTriangle* r : queue[head + kFar]->nb)
      if (r) {
        // A triangle spans two lines: its status and references lie in the second.
        __builtin_prefetch(r);
        __builtin_prefetch(r->status);
      }
  if (head + kNear < queue.size())
    for (const TopoTriangle* r : queue[head + kNear]->nb)
      if (r) {
        if (turns) toptri_prefetch_rgb(r);
        for (const MeshVertex* v : r->v)
          if (v) __builtin_prefetch(v);
      }
}

// Breadth first; wide runs of the queue go on all cores.
Step OrientPass::propagate(std::vector<TopoTriangle*>& queue, int kind) {
  if (kind == 3) {
    for (TopoTriangle* q : queue) {
      if (topo_poll_stop()) return Step::kStop;
      if (toptri_bit(q, TRI_BIT_DEGENERATE) || !toptri_bit(q, TRI_BIT_NORMAL_VALID))
        toptri_compute_plane(q, 1, &rs_->orient_normals, nullptr, ctx_);
    }
    queue.clear();
    return Step::kOk;
  }
  // Any run of the queue visited before the rest gives the flood one by one:
  // the windows on all cores end at the queue's end or at kOrientWindow.
  const bool windows =
      g_parallel_level != kOrientParallelLevel || tbb::this_task_arena::max_concurrency() > 1;
  std::size_t head = 0;
  while (head < queue.size()) {
    const std::size_t end = std::min(queue.size(), head + kOrientWindow);
    if (windows && end - head >= g_parallel_level) {
      if (topo_poll_stop_n(end - head) != end - head) return Step::kStop;
      make_turns();  // the window reads and turns the triangles themselves
      Step s = window_parallel(queue, head, end, kind);
      if (s != Step::kOk) return s;
      head = end;
      continue;
    }
    for (; head < end; ++head) {
      if (topo_poll_stop()) return Step::kStop;
      prefetch_ahead(queue, head, at_once_);
      Step s = visit(queue[head], kind, queue);
      if (s != Step::kOk) return s;
    }
  }
  queue.clear();
  return Step::kOk;
}

Step OrientPass::seed(TopoTriangle* s) {
  if (topo_poll_stop()) return Step::kStop;
  float centroid[3], normal[3];
  if (!toptri_centroid_normal(s, centroid, normal)) return Step::kOk;
  int seed_turn = 0;
  for (float& c : normal)
    if (std::fabs(c) < 0.1f) c = 0.0f;
  if (mode_ == 0) {
    if (!rays_) return Step::kOk;
    int parity = 0, reliable = 0;
    if (!ray_parity(s->rec, centroid, normal, &parity, &reliable)) return Step::kMemory;
    bool flip;
    if (reliable) {
      flip = parity == 1;
    } else {
      const float back[3] = {-normal[0], -normal[1], -normal[2]};
      if (!ray_parity(s->rec, centroid, back, &parity, &reliable)) return Step::kMemory;
      if (!reliable) return Step::kOk;
      flip = parity == 0;
    }
    ++rs_->orient_components;
    if (flip) toptri_flip(s, 1, 2);
    if (!rs_->flip_flag) toptri_flip(s, 1, 2);
    // The seed's corners as turned from the copy's: two flips of 1 and 2 are none.
    seed_turn = flip == !rs_->flip_flag ? 0 : 3;
  } else {
    ++rs_->orient_components;
  }
  set_turn(s, 0);
  plane(s);
  queue_.push_back(s);
  if (web_ready_ && web_.flood(s, seed_turn, order_)) {
    queue_.clear();
    Step st = Step::kOk;
    tbb::this_task_arena::isolate([&] { st = flood_from_web(); });
    return st;
  }
  Step st;
  try {
    st = propagate(queue_, 1);
    if (st == Step::kOk) st = propagate(deferred_, 2);
  } catch (...) {
    // The flood so far as it would have turned them.
    for (; turned_ < pending_.size(); ++turned_) make_turn(pending_[turned_]);
    throw;
  }
  if (web_ready_) {
    web_.reached(s);
    for (const TopoTriangle* t : pending_) web_.reached(t);
  }
  flush_planes();
  queue_.clear();
  return st;
}

void OrientPass::make_turns() {
  using Range = tbb::blocked_range<std::size_t>;
  constexpr std::size_t kOneByOne = 4096;  // fewer are turned on this thread
  if (pending_.size() - turned_ < kOneByOne) {
    for (; turned_ < pending_.size(); ++turned_) make_turn(pending_[turned_]);
    return;
  }
  tbb::parallel_for(Range(turned_, pending_.size(), 512), [&](const Range& rg) {
    for (std::size_t k = rg.begin(); k != rg.end(); ++k) make_turn(pending_[k]);
  });
  turned_ = pending_.size();
}

void OrientPass::flush_planes() {
  using Range = tbb::blocked_range<std::size_t>;
  const int flag = rs_->normal_flag;
  rs_->orient_normals += tbb::parallel_reduce(
      Range(0, pending_.size(), 1024), 0,
      [&](const Range& rg, int count) {
        for (std::size_t k = rg.begin(); k != rg.end(); ++k) {
          // The triangles lie apart: ask early for those a few places on.
          if (k + 16 < rg.end()) __builtin_prefetch(pending_[k + 16]);
          if (k + 8 < rg.end()) {
            const TopoTriangle* t = pending_[k + 8];
            if (turn_of(t)) toptri_prefetch_rgb(t);
            for (const MeshVertex* v : t->v) __builtin_prefetch(v);
          }
          make_turn(pending_[k]);
          toptri_compute_plane(pending_[k], flag, &count, nullptr, ctx_);
        }
        return count;
      },
      [](int a, int b) { return a + b; });
  pending_.clear();
  turned_ = 0;
}

Step OrientPass::run() {
  rs_->orient_components = 0;
  rs_->orient_normals = 0;
  rs_->orient_inconsistent = 0;
  inconsistent_table_clear(&rs_->inconsistent_edges, ctx_);
  if (!root_) return Step::kOk;
  try {
    // A shell of most of the tree floods it whole: the queue and the reached
    // triangles grow in place instead of moving to ever larger blocks.
    queue_.reserve(ctx_->tri_count);
    pending_.reserve(ctx_->tri_count);
  } catch (const std::bad_alloc&) {
    // They grow as they go.
  }
  tree_set_all_done(root_, 0);
  ++ctx_->visit_stamp;
  std::vector<TopoTriangle*> fallback;  // slivers that could seed, in search order
  std::size_t fallback_next = 0;
  SeedWalk cursor;
  cursor.start(root_);
  if (copy_ && g_compact_on && mode_ != 1 && ctx_->tri_count >= g_compact_level) {
    try {
      // Isolated: a pass run beside others (the objects of an output) must
      // not take up another's whole pass while it waits on its own loops.
      tbb::this_task_arena::isolate(
          [&] { web_ready_ = web_.build(cursor.leaves(), ctx_->tri_count, static_cast<int>(ctx_->dims)); });
    } catch (const std::bad_alloc&) {
      web_ready_ = false;
    }
  }
  // Outside mode 2 a triangle oriented or on a multiple edge is passed over.
  auto wanted = [this](const TriRecord* r) {
    const TopoTriangle* t = r->topo;
    return t && (mode_ == 2 || !(toptri_bit(t, TRI_BIT_NORMAL_VALID) ||
                                 toptri_bit(t, TRI_BIT_MULTI_EDGE)));
  };
  for (;;) {
    TopoTriangle* s = nullptr;
    while (TriCell* cell = cursor.next(ctx_, wanted)) {
      TopoTriangle* t = cell->tri->topo;
      if (!has_corners(t)) continue;
      // Oriented triangles seed nothing; only mode 2 looks at their shape.
      if (mode_ != 2 &&
          (toptri_bit(t, TRI_BIT_NORMAL_VALID) || toptri_bit(t, TRI_BIT_MULTI_EDGE)))
        continue;
      const bool sliver = mode_ != 1 && is_sliver(t);
      if (sliver && mode_ == 2) slivers_.push_back(t);
      if (toptri_bit(t, TRI_BIT_NORMAL_VALID) || toptri_bit(t, TRI_BIT_MULTI_EDGE)) continue;
      if (rs_->seed_filter && rs_->seed_filter(t, rs_) != 1) continue;
      if (sliver) {
        fallback.push_back(t);
        continue;
      }
      s = t;
      break;
    }
    if (!s) {
      // The search is exhausted: a sliver not reached so far seeds the rest.
      while (fallback_next < fallback.size() &&
             toptri_bit(fallback[fallback_next], TRI_BIT_NORMAL_VALID))
        ++fallback_next;
      if (fallback_next == fallback.size()) break;
      s = fallback[fallback_next++];
    }
    Step st = seed(s);
    if (st != Step::kOk) return st;
  }
  if (mode_ == 2) return propagate(slivers_, 3);
  return Step::kOk;
}

// ---- Inverted check -----------------------------------------------------------------------

Step orient_pass(TreeNode* root, bool rays, bool copy, RepairRunState* rs, MeshContext* ctx) {
  OrientPass pass(root, rs, ctx, rays, copy);
  return pass.run();
}

int count_bit33(TreeNode* root, MeshContext* ctx) {
  int n = 0;
  tree_for_each_triangle(root, ctx, [&](TopoTriangle* t) {
    if (toptri_bit(t, TRI_BIT_INVERTED_NORMAL)) ++n;
    return true;
  });
  return n;
}

Step inverted_check(TreeNode* root, bool rays, bool copy, RepairRunState* rs, MeshContext* ctx) {
  const int before = count_bit33(root, ctx);
  if (before == 0) {
    tree_for_each_triangle(root, ctx, [](TopoTriangle* t) {
      toptri_clear_bit(t, TRI_BIT_FLIP_PARITY);
      return true;
    });
    return Step::kOk;
  }
  int flipped = 0, unflipped = 0;
  ++ctx->visit_stamp;
  tree_count_bit49(root, &flipped, &unflipped, ctx);
  const bool major = unflipped >= flipped ? false : true;  // bit 49 of the majority
  // Flood from the majority's inverted triangles over inconsistent edges.
  ++ctx->visit_stamp;
  tree_clear_marks(root);
  std::vector<TopoTriangle*> queue;
  tree_for_each_triangle(root, ctx, [&](TopoTriangle* t) {
    if (toptri_bit(t, TRI_BIT_INVERTED_NORMAL) && toptri_bit(t, TRI_BIT_FLIP_PARITY) == major) {
      t->mark = 1;
      queue.push_back(t);
    }
    return true;
  });
  for (std::size_t head = 0; head < queue.size(); ++head) {
    TopoTriangle* p = queue[head];
    if (topo_poll_stop()) return Step::kStop;
    for (int i = 0; i < 3; ++i) {
      TopoTriangle* n = p->nb[i];
      if (!n || n->mark != 0 || toptri_bit(n, TRI_BIT_FLIP_PARITY) == major) continue;
      if (toptri_edge_consistent(p, n, i)) continue;
      toptri_flip(n, 1, 2);
      toptri_compute_plane(n, 1, nullptr, nullptr, ctx);
      n->mark = 1;
      queue.push_back(n);
    }
  }
  // Recount: an inconsistent edge held by exactly two triangles of the shell.
  tree_clear_marks(root);
  int32_t mark_value = 0;
  int after = 0;
  tree_for_each_triangle(root, ctx, [&](TopoTriangle* t) {
    toptri_clear_bit(t, TRI_BIT_INVERTED_NORMAL);
    for (int i = 0; i < 3; ++i) {
      TopoTriangle* n = t->nb[i];
      if (!n || toptri_edge_consistent(t, n, i)) continue;
      const MeshVertex* a = t->v[i];
      const MeshVertex* b = t->v[(i + 1) % 3];
      float box[6];
      box_of_points(vertex_point(a), vertex_point(b), box);
      box_widen(box, point_tolerance);
      ++mark_value;
      if (tree_count_edge_users(root, box, a, b, t->shell, mark_value, ctx) == 2) {
        toptri_set_bit(t, TRI_BIT_INVERTED_NORMAL);
        ++after;
      }
      break;
    }
    return true;
  });
  tree_clear_marks(root);
  if (after > before) {
    tree_reset_normals(root);
    return orient_pass(root, rays, copy, rs, ctx);
  }
  return Step::kOk;
}

// copy: the pass may flood over a copy of the web (see CompactWeb).
int orient_run(TreeNode* root, bool rays, bool copy, RepairRunState* rs, int* err, MeshContext* ctx) {
  if (!ctx) return 0;
  RepairRunState defaults{};
  if (!rs) {
    defaults.flip_flag = 1;
    defaults.normal_flag = 1;
    rs = &defaults;
  }
  Step st;
  try {
    st = orient_pass(root, rays, copy, rs, ctx);
    if (st == Step::kOk && STG_ED_ERROR_FILTER == 4) st = inverted_check(root, rays, copy, rs, ctx);
  } catch (const std::bad_alloc&) {
    st = Step::kMemory;
  }
  if (rs == &defaults) inconsistent_table_clear(&defaults.inconsistent_edges, ctx);
  if (st == Step::kMemory && err) *err = 1;
  return st == Step::kOk ? 1 : 0;
}

// ---- Probes along the normal ------------------------------------------------------------------

// The probe from near corner j of t, thickness against its normal n: from g
// to h, with the box the walks search (widened by the point tolerance). False
// when the corner has no direction to step in.
bool probe_segment(const TopoTriangle* t, const D3& n, double thickness, double step_factor, int j,
                   float* gf, float* hf, float* box) {
  const D3 p = d3(t->v[j]);
  D3 e1 = d3(t->v[(j + 1) % 3]) - p;
  D3 e2 = d3(t->v[(j + 2) % 3]) - p;
  const double l1 = norm(e1), l2 = norm(e2);
  if (!unit(e1) || !unit(e2)) return false;
  D3 bis = e1 + e2;
  if (!unit(bis)) return false;
  const double m = std::min(l1 / 2.0, l2);
  const double s = std::min(step_factor * point_tolerance, m / 2.0);
  const D3 g = p + s * bis;
  const D3 h = g - thickness * n;
  store(g, gf);
  store(h, hf);
  box_of_points(gf, hf, box);
  box_widen(box, point_tolerance);
  return true;
}

// Whether e's normal ne faces n (the probes' test, always this arithmetic).
bool faces(const D3& n, const float* ne) { return dot(n, d3(ne)) < -0.707; }

// Whether the probe g -> h meets e (normal ne) inside or on its boundary: 1,
// 0 when not, -1 when memory ran out.
int probe_meets(const TopoTriangle* e, const float* ne, const float* gf, const float* hf) {
  float pts[9];
  for (int k = 0; k < 3; ++k) {
    pts[3 * k] = e->v[k]->x;
    pts[3 * k + 1] = e->v[k]->y;
    pts[3 * k + 2] = e->v[k]->z;
  }
  float at[3];
  int e_err = 0, edge = -1, cls = HIT_NONE;
  double tt = 0.0;
  if (!segment_polygon_hit(pts, 3, ne, nullptr, gf, hf, at, &e_err, &edge, &cls, &tt))
    return e_err ? -1 : 0;
  return cls == HIT_INSIDE || cls == HIT_ON_BOUNDARY ? 1 : 0;
}

// A probe's normal as the walk reads it: the stored one when valid, else
// computed (not stored).
bool probe_normal(const TopoTriangle* e, float* ne) {
  if (toptri_bit(e, TRI_BIT_NORMAL_VALID)) {
    vec3_copy(e->normal, ne);
    return true;
  }
  return toptri_normal(e, ne) != 0;
}

// Whether a probe from near one of t's corners, thickness against its normal,
// meets a triangle facing t: every record of the tree whose box meets the
// probe's, one by one. step_factor bounds the step off the corner in point
// tolerances. 0 with *err on exhausted memory.
int probe_hits(TopoTriangle* t, const float* normal, double thickness, double step_factor,
               bool* hit, int* err, MeshContext* ctx) {
  *hit = false;
  const D3 n = d3(normal);
  for (int j = 0; j < 3 && !*hit; ++j) {
    float gf[3], hf[3], box[6];
    if (!probe_segment(t, n, thickness, step_factor, j, gf, hf, box)) continue;
    int status = 1;
    tree_walk_records(ctx->tree, ctx, box, [&](TriRecord* r) {
      TopoTriangle* e = r->topo;
      if (e == t || !has_corners(e) || toptri_bit(e, TRI_BIT_DEGENERATE)) return true;
      float ne[3];
      if (!probe_normal(e, ne)) return true;
      if (!faces(n, ne)) return true;
      if (toptri_area(e) <= kEps23) return true;
      const int met = probe_meets(e, ne, gf, hf);
      if (met < 0) {
        status = 0;
        return false;
      }
      if (met > 0) {
        *hit = true;
        return false;
      }
      return true;
    });
    if (!status) {
      if (err) *err = 1;
      return 0;
    }
  }
  return 1;
}

// The triangle's normal: the stored one when valid, else computed (and stored).
bool valid_normal(TopoTriangle* t, float* out) {
  if (!toptri_bit(t, TRI_BIT_NORMAL_VALID) && !toptri_compute_normal(t)) return false;
  vec3_copy(t->normal, out);
  return true;
}

// ---- Grouped probes ---------------------------------------------------------------------------
//
// A probe meets only triangles facing it, so the records are keyed by the
// direction of their normals (a cell of a cube map) and a walk passes over
// whole runs, leaves and subtrees of a key whose normals cannot face the
// probe. The bound of the dot product over a cell's normals is summed with the
// roundings of the test itself (products of floats are exact in doubles, sums
// round monotonically), so no record the test would try is passed over: the
// corner of a spike, many triangles in one plane, is one run. The records are
// found through a leaf index of the tree (the walk's leaves and boxes), the
// probes of the triangles run on all cores, and each triangle's answer is the
// one of the walk record by record. A triangle's normal is read as the walk
// reads it at the probing triangle's place in the list: before its own turn
// as it was, from its turn on as its turn left it.

constexpr uint32_t kNeverMet = 1;  // key of the records no probe meets
constexpr int kCellSide = 4;       // cube-map cells along a face's side
constexpr uint32_t kNoTurn = UINT32_MAX;

struct ProbeRecord {
  float before[3] = {0, 0, 0};  // the normal the walk reads before the triangle's turn
  float after[3] = {0, 0, 0};   // and from its turn on
  uint32_t turn = kNoTurn;      // list place of the triangle's own turn
  bool met = false;             // whole, not degenerate, not too small
  bool has_before = false;
  bool has_after = false;
};

struct NormalBound {
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
  double hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
};

// The cube-map cell of a finite normal, 0 for the zero vector.
uint32_t normal_cell(const float* n) {
  int a = 0;
  for (int k = 1; k < 3; ++k)
    if (std::fabs(n[k]) > std::fabs(n[a])) a = k;
  const double m = std::fabs(double(n[a]));
  if (!(m > 0.0)) return 0;
  auto side = [m](double c) { return std::clamp(static_cast<int>((c / m + 1.0) * 0.5 * kCellSide), 0, kCellSide - 1); };
  const int face = 2 * a + (n[a] < 0 ? 1 : 0);
  return static_cast<uint32_t>((face * kCellSide + side(n[(a + 1) % 3])) * kCellSide + side(n[(a + 2) % 3]));
}

bool finite3(const float* n) { return std::isfinite(n[0]) && std::isfinite(n[1]) && std::isfinite(n[2]); }

// The probe's answer for one triangle place: hits, or an error.
struct ProbeAnswer {
  uint8_t hits = 0;
  bool error = false;
};

class ProbeSearch {
 public:
  // The tree's records and the list's triangles (in order, nulls kept);
  // turns[k]: the walk gives the triangle at place k its own normal (valid_normal) there.
  ProbeSearch(MeshContext* ctx, const std::vector<TopoTriangle*>& list, const std::vector<bool>& turns) {
    leaf_index_build(ctx->tree, index_);
    recs_.resize(index_.records.size());
    std::unordered_map<const TopoTriangle*, uint32_t> place;
    place.reserve(list.size());
    for (std::size_t k = 0; k < list.size(); ++k)
      if (list[k] && turns[k]) place.emplace(list[k], static_cast<uint32_t>(k));
    for (std::size_t i = 0; i < index_.records.size(); ++i) {
      LeafRecord& lr = index_.records[i];
      lr.tag = static_cast<uint32_t>(i);
      ProbeRecord& r = recs_[i];
      const TopoTriangle* e = lr.topo;
      r.met = has_corners(e) && !toptri_bit(e, TRI_BIT_DEGENERATE) && toptri_area(e) > kEps23;
      if (!r.met) continue;
      r.has_before = probe_normal(e, r.before);
      if (auto it = place.find(e); it != place.end()) r.turn = it->second;
    }
  }

  // After the turns were taken: the normals they left, the keys and runs.
  void finish() {
    std::vector<uint32_t> record_key(recs_.size(), kNeverMet);
    for (std::size_t i = 0; i < recs_.size(); ++i) {
      ProbeRecord& r = recs_[i];
      if (!r.met) continue;
      if (r.turn != kNoTurn) {
        r.has_after = probe_normal(index_.records[i].topo, r.after);
      } else {
        r.has_after = r.has_before;
        vec3_copy(r.before, r.after);
      }
      if (!r.has_before && !r.has_after) continue;
      if ((r.has_before && !finite3(r.before)) || (r.has_after && !finite3(r.after))) {
        record_key[i] = 0;  // never passed over
        continue;
      }
      const uint32_t cell = normal_cell(r.has_before ? r.before : r.after);
      if (bounds_.size() <= cell) bounds_.resize(cell + 1);
      NormalBound& b = bounds_[cell];
      for (int side = 0; side < 2; ++side) {
        if (!(side == 0 ? r.has_before : r.has_after)) continue;
        const float* n = side == 0 ? r.before : r.after;
        for (int k = 0; k < 3; ++k) {
          b.lo[k] = std::min(b.lo[k], double(n[k]));
          b.hi[k] = std::max(b.hi[k], double(n[k]));
        }
      }
      record_key[i] = cell + 2;
    }
    std::vector<uint32_t> keys(index_.entries.size());
    for (std::size_t k = 0; k < keys.size(); ++k) keys[k] = record_key[index_.entries[k].record];
    leaf_runs_build(index_, std::move(keys), runs_);
  }

  // Whether a probe of t (at list place `place`, normal n) from near one of
  // its corners meets a triangle facing it: 1, 0, or -1 when memory ran out.
  int probe(const TopoTriangle* t, uint32_t place, const D3& n, double thickness,
            double step_factor, std::vector<int32_t>& stack) const {
    const auto passes = [&](uint32_t key) {
      if (key == kNeverMet) return true;
      const NormalBound& b = bounds_[key - 2];
      const double lower = std::min(n.x * b.lo[0], n.x * b.hi[0]) +
                           std::min(n.y * b.lo[1], n.y * b.hi[1]) +
                           std::min(n.z * b.lo[2], n.z * b.hi[2]);
      return lower >= -0.707;
    };
    static const std::vector<uint32_t> kKeepNone;
    for (int j = 0; j < 3; ++j) {
      float gf[3], hf[3], box[6];
      if (!probe_segment(t, n, thickness, step_factor, j, gf, hf, box)) continue;
      int state = 0;
      leaf_index_query_runs(index_, runs_, box, nullptr, stack, passes, kKeepNone,
                            [&](int32_t, const LeafEntry& en) {
                              if (state != 0 || en.topo == t) return;
                              const ProbeRecord& r = recs_[en.tag];
                              if (!r.met) return;
                              const bool late = r.turn != kNoTurn && place > r.turn;
                              const bool has = late ? r.has_after : r.has_before;
                              const float* ne = late ? r.after : r.before;
                              if (!has || !faces(n, ne)) return;
                              state = probe_meets(en.topo, ne, gf, hf);
                            });
      if (state != 0) return state;
    }
    return 0;
  }

 private:
  LeafIndex index_;
  LeafRuns runs_;
  std::vector<ProbeRecord> recs_;
  std::vector<NormalBound> bounds_;
};

// The probes of the places [0, n) in blocks, each block's places on all
// cores (one by one, in order, up to an error, while allocations are counted
// down for a test): probe(k, stack) answers place k. After each block
// done(from, to) sees the answers and says whether to go on; then the stop
// is polled. 0 when the user stopped, else 1.
template <class Probe, class Done>
int run_probe_blocks(std::size_t n, std::vector<ProbeAnswer>& answers, Probe&& probe, Done&& done) {
  constexpr std::size_t kBlock = 1024;
  answers.assign(n, ProbeAnswer{});
  const bool serial = mesh_alloc_countdown_armed();
  for (std::size_t from = 0; from < n; from += kBlock) {
    const std::size_t to = std::min(n, from + kBlock);
    if (serial) {
      std::vector<int32_t> stack;
      for (std::size_t k = from; k < to; ++k) {
        answers[k] = probe(k, stack);
        if (answers[k].error) break;
      }
    } else {
      tbb::parallel_for(tbb::blocked_range<std::size_t>(from, to, 8),
                        [&](const tbb::blocked_range<std::size_t>& r) {
                          std::vector<int32_t> stack;
                          for (std::size_t k = r.begin(); k != r.end(); ++k)
                            answers[k] = probe(k, stack);
                        });
    }
    if (!done(from, to)) return 1;
    if (topo_poll_stop_n(to - from) != to - from) return 0;
  }
  return 1;
}

}  // namespace

// ---- Normals ------------------------------------------------------------------------------------

int toptri_compute_plane(TopoTriangle* t, int compute, int* count, const TopoTriangle* other,
                         MeshContext* ctx) {
  (void)other;
  (void)ctx;
  if (!t) return 0;
  if (!compute) {
    toptri_set_bit(t, TRI_BIT_NORMAL_VALID);
    if (count) ++*count;
    return 1;
  }
  bool found = false;
  D3 n{0, 0, 0};
  if (has_corners(t)) {
    for (int i = 0; i < 3 && !found; ++i) {
      D3 e1 = d3(t->v[(i + 1) % 3]) - d3(t->v[i]);
      D3 e2 = d3(t->v[(i + 2) % 3]) - d3(t->v[i]);
      if (!unit(e1) || !unit(e2)) continue;
      const float c = static_cast<float>(dot(e1, e2));
      if (c > -0.996f && c < 0.996f) {
        n = cross(e1, e2);
        found = unit(n);
      }
    }
    if (!found) {
      double cosv = 0.0, height = -1.0;
      float d[3] = {0, 0, 0};
      int k = -1;
      const int ok = toptri_max_angle_altitude(t, &cosv, &height, d, &k);
      if ((ok || (k >= 0 && height >= point_tolerance)) && k >= 0) {
        D3 du = d3(d);
        D3 side = d3(t->v[(k + 2) % 3]) - d3(t->v[k]);
        if (unit(du) && unit(side)) {
          n = cross(du, side);
          found = unit(n);
        }
      }
    }
  }
  if (!found) {
    toptri_set_bit(t, TRI_BIT_DEGENERATE);
    t->normal[0] = t->normal[1] = t->normal[2] = 0.0f;
    toptri_set_bit(t, TRI_BIT_NORMAL_VALID);
    return 0;
  }
  store(n, t->normal);
  toptri_clear_bit(t, TRI_BIT_DEGENERATE);
  toptri_set_bit(t, TRI_BIT_NORMAL_VALID);
  if (count) ++*count;
  return 1;
}

int toptri_edge_consistent(const TopoTriangle* a, const TopoTriangle* b, int i) {
  return a && b && edge_consistent_corners(a->v, b->v, i) ? 1 : 0;
}

namespace {

void clear_bit_once(uint8_t& byte, uint8_t bit) {
  std::atomic_ref<uint8_t> a(byte);
  const uint8_t v = a.load(std::memory_order_relaxed);
  if (v & bit) a.store(static_cast<uint8_t>(v & ~bit), std::memory_order_relaxed);
}

// Clears bits 0 and 33 of every triangle under the node that is no hollowing
// triangle and the turn bits of all, subtrees on all cores; a triangle held by several leaves is
// cleared from each, hence the atomic byte loads and stores. *hollow tells
// whether a hollowing triangle was met.
void clear_normal_bits(TreeNode* node, std::atomic<bool>& hollow, int depth) {
  if (!node) return;
  if ((node->left || node->right) && depth < 12) {
    tbb::parallel_invoke([&] { clear_normal_bits(node->left, hollow, depth + 1); },
                         [&] { clear_normal_bits(node->right, hollow, depth + 1); });
    return;
  }
  constexpr int kValid = TRI_BIT_NORMAL_VALID, kInverted = TRI_BIT_INVERTED_NORMAL;
  tree_walk_leaves(node, nullptr, 3, [&](TreeNode* n) {
    for (TriCell* c = n->tris; c; c = c->next) {
      TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
      if (!t) continue;
      // The flood's turn bits start clear (a record read from elsewhere may
      // carry them).
      clear_bit_once(t->status[kTurnBit >> 3], kTurnMask);
      if (toptri_bit(t, TRI_BIT_HOLLOWING)) {
        hollow.store(true, std::memory_order_relaxed);
        continue;
      }
      // Nothing else changes these bytes meanwhile: a plain load and store
      // of the cleared value, only where a bit is set, loses nothing.
      clear_bit_once(t->status[kValid >> 3], static_cast<uint8_t>(1u << (kValid & 7)));
      clear_bit_once(t->status[kInverted >> 3], static_cast<uint8_t>(1u << (kInverted & 7)));
    }
    return true;
  });
}

// Hollowing triangles get a fresh normal, once per leaf that holds them.
void refresh_hollowing_normals(TreeNode* root) {
  tree_walk_leaves(root, nullptr, 3, [&](TreeNode* n) {
    for (TriCell* c = n->tris; c; c = c->next) {
      TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
      if (!t || !toptri_bit(t, TRI_BIT_HOLLOWING)) continue;
      if (has_corners(t)) toptri_compute_normal(t);
      toptri_set_bit(t, TRI_BIT_NORMAL_VALID);
    }
    return true;
  });
}

}  // namespace

void tree_reset_normals(TreeNode* root) {
  try {
    std::atomic<bool> hollow{false};
    clear_normal_bits(root, hollow, 0);
    if (hollow.load()) refresh_hollowing_normals(root);
  } catch (const std::bad_alloc&) {
    // A walk's stack could not grow; what was reached stays reset.
  }
}

void tree_reset_for_kept_orient(MeshContext* ctx) {
  if (!ctx || !ctx->tree) return;
  try {
    std::atomic<bool> hollow{false};
    constexpr int kValid = TRI_BIT_NORMAL_VALID, kInverted = TRI_BIT_INVERTED_NORMAL;
    tree_each_triangle_parallel(ctx, [&](TopoTriangle* t) {
      std::atomic_ref<int32_t>(t->mark).store(0, std::memory_order_relaxed);
      toptri_clear_bit(t, TRI_BIT_FLIP_PARITY);
      clear_bit_once(t->status[kTurnBit >> 3], kTurnMask);
      if (toptri_bit(t, TRI_BIT_HOLLOWING)) {
        hollow.store(true, std::memory_order_relaxed);
        return 0;
      }
      clear_bit_once(t->status[kValid >> 3], static_cast<uint8_t>(1u << (kValid & 7)));
      clear_bit_once(t->status[kInverted >> 3], static_cast<uint8_t>(1u << (kInverted & 7)));
      return 0;
    });
    if (hollow.load()) refresh_hollowing_normals(ctx->tree);
  } catch (const std::bad_alloc&) {
    // A walk's stack could not grow; what was reached stays reset.
  }
}

void trilist_refresh_normals(TriCell* list) {
  for (TriCell* c = list; c; c = c->next) {
    TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    float n[3];
    if (t && toptri_normal(t, n)) vec3_copy(n, t->normal);
  }
}

// ---- Orientation --------------------------------------------------------------------------------

int orient_mesh(TreeNode* root, RepairRunState* rs, int* err, MeshContext* ctx) {
  return orient_run(root, true, true, rs, err, ctx);
}

bool orient_shells_rays(const ShellArray* shells) {
  return !shells || shells->count <= 10000 || shells_open_count(shells, nullptr) <= shells->count / 2;
}

int orient_shells(TreeNode* root, ShellArray* shells, RepairRunState* rs, int* err,
                  MeshContext* ctx) {
  return orient_run(root, orient_shells_rays(shells), true, rs, err, ctx);
}

int orient_shells_with(TreeNode* root, bool rays, RepairRunState* rs, int* err, MeshContext* ctx) {
  // The objects of an output are oriented side by side, one core each: the
  // copy's loops on all cores gained nothing there (measured).
  mesh_context_edited(ctx);
  return orient_run(root, rays, false, rs, err, ctx);
}

void orient_set_parallel_level(std::size_t n) { g_parallel_level = n; }

void orient_set_compact_flood(bool on, std::size_t level) {
  g_compact_on = on;
  g_compact_level = level;
}

void orient_set_web_by_slot(bool on) { g_web_by_slot = on; }

std::size_t orient_compact_floods() { return g_compact_floods.load(); }

std::size_t orient_windows_worked() { return g_windows_worked.load(); }

void orient_set_turns_at_once(bool on) { g_turns_at_once = on; }

void orient_set_ray_index_from(std::size_t n) { g_ray_index_from = n; }

void orient_set_ray_whole_count(bool on) { g_ray_whole_count = on; }

int tree_count_inverted(MeshContext* ctx, int* count) {
  int n = 0;
  try {
    n = ctx ? count_bit33(ctx->tree, ctx) : 0;
  } catch (const std::bad_alloc&) {
    n = 0;
  }
  if (count) *count = n;
  return 1;
}

void tree_clear_flip_parity(MeshContext* ctx) {
  tree_each_triangle_parallel(ctx, [](TopoTriangle* t) {
    toptri_clear_bit(t, TRI_BIT_FLIP_PARITY);
    return 0;
  });
}

void tree_turn_all(MeshContext* ctx) {
  mesh_context_edited(ctx);
  tree_each_triangle_parallel(ctx, [ctx](TopoTriangle* t) {
    toptri_flip(t, 1, 2);
    toptri_compute_plane(t, 1, nullptr, nullptr, ctx);
    return 0;
  });
}

int tree_turn_back_turned(MeshContext* ctx) {
  return tree_each_triangle_parallel(ctx, [ctx](TopoTriangle* t) {
    if (!toptri_bit(t, TRI_BIT_FLIP_PARITY)) return 0;
    toptri_flip(t, 1, 2);
    toptri_compute_plane(t, 1, nullptr, nullptr, ctx);
    toptri_set_bit(t, TRI_BIT_INVERTED_NORMAL);
    return 1;
  });
}

// ---- Thin walls and classification ----------------------------------------------------------------

namespace {

// The list's triangles in order (nulls kept).
std::vector<TopoTriangle*> list_triangles(const TriCell* all) {
  std::vector<TopoTriangle*> tris;
  for (const TriCell* c = all; c; c = c->next) tris.push_back(c->tri->topo);
  return tris;
}

// The grouped search over ctx's tree for the places whose turn it is; takes
// the turns (valid_normal, in list order) and gives each place's normal.
// Null when no place takes a turn.
std::unique_ptr<ProbeSearch> probe_search_for(MeshContext* ctx, const std::vector<TopoTriangle*>& tris,
                                              const std::vector<bool>& turns,
                                              std::vector<std::array<float, 3>>& normals,
                                              std::vector<bool>& normal_ok) {
  normals.assign(tris.size(), {0.0f, 0.0f, 0.0f});
  normal_ok.assign(tris.size(), false);
  if (std::find(turns.begin(), turns.end(), true) == turns.end()) return nullptr;
  auto search = std::make_unique<ProbeSearch>(ctx, tris, turns);
  for (std::size_t k = 0; k < tris.size(); ++k)
    if (turns[k]) normal_ok[k] = valid_normal(tris[k], normals[k].data());
  search->finish();
  return search;
}

int mark_thin_walls_grouped(MeshContext* ctx, const TriCell* all, float thickness, int* marked) {
  const std::vector<TopoTriangle*> tris = list_triangles(all);
  std::vector<bool> turns(tris.size());
  for (std::size_t k = 0; k < tris.size(); ++k) turns[k] = has_corners(tris[k]);
  std::vector<std::array<float, 3>> normals;
  std::vector<bool> normal_ok;
  const auto search = probe_search_for(ctx, tris, turns, normals, normal_ok);
  if (!search) return 1;
  std::vector<ProbeAnswer> answers;
  int ok = 1;
  const int go_on = run_probe_blocks(
      tris.size(), answers,
      [&](std::size_t k, std::vector<int32_t>& stack) {
        ProbeAnswer a;
        if (!normal_ok[k]) return a;
        const int met = search->probe(tris[k], static_cast<uint32_t>(k), d3(normals[k].data()),
                                      thickness, 100.0, stack);
        a.hits = met > 0 ? 1 : 0;
        a.error = met < 0;
        return a;
      },
      [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
          if (answers[k].error) {
            ok = 0;
            return false;
          }
          if (answers[k].hits) {
            toptri_set_bit(tris[k], TRI_BIT_THIN_WALL);
            if (marked) ++*marked;
          }
        }
        return true;
      });
  return go_on ? ok : 0;
}

int mark_thin_walls_one_by_one(MeshContext* ctx, const TriCell* all, float thickness, int* marked) {
  int ok = 1;
  for (const TriCell* c = all; c && ok; c = c->next) {
    TopoTriangle* t = c->tri->topo;
    float n[3];
    if (!has_corners(t) || !valid_normal(t, n)) continue;
    bool hit = false;
    int err = 0;
    if (!probe_hits(t, n, thickness, 100.0, &hit, &err, ctx)) ok = 0;
    if (hit) {
      toptri_set_bit(t, TRI_BIT_THIN_WALL);
      if (marked) ++*marked;
    }
    if (topo_poll_stop()) return 0;
  }
  return ok;
}

// Whether a triangle's probes run in the thin-shell test.
bool open_triangle(const TopoTriangle* t) { return has_corners(t) && toptri_neighbour_count(t) < 3; }

// The thin-shell answer: hits of the open triangles' probes both ways over
// their number; the probes end once the answer is decided. -1 when the user
// stopped.
int thin_shell_grouped(MeshContext* ctx, const TriCell* all, double size) {
  const std::vector<TopoTriangle*> tris = list_triangles(all);
  std::vector<bool> turns(tris.size());
  int64_t open = 0;
  for (std::size_t k = 0; k < tris.size(); ++k) {
    turns[k] = open_triangle(tris[k]);
    if (turns[k]) ++open;
  }
  std::vector<std::array<float, 3>> normals;
  std::vector<bool> normal_ok;
  const auto search = probe_search_for(ctx, tris, turns, normals, normal_ok);
  if (!search) return 0;
  // Probing places still to come, for the most hits they may add.
  std::vector<int64_t> probing_after(tris.size() + 1, 0);
  for (std::size_t k = tris.size(); k-- > 0;) probing_after[k] = probing_after[k + 1] + (normal_ok[k] ? 1 : 0);
  int64_t hits = 0;
  int result = 0;
  std::vector<ProbeAnswer> answers;
  const int go_on = run_probe_blocks(
      tris.size(), answers,
      [&](std::size_t k, std::vector<int32_t>& stack) {
        ProbeAnswer a;
        if (!normal_ok[k]) return a;
        const D3 n = d3(normals[k].data());
        for (double offset : {-size / 5.0, size / 5.0})
          if (search->probe(tris[k], static_cast<uint32_t>(k), n, offset, 1000.0, stack) > 0) ++a.hits;
        return a;
      },
      [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) hits += answers[k].hits;
        if (hits > open / 2) {
          result = 1;
          return false;
        }
        return hits + 2 * probing_after[to] > open / 2;
      });
  return go_on ? result : -1;
}

int thin_shell_one_by_one(MeshContext* ctx, const TriCell* all, double size) {
  int open = 0, hits = 0;
  for (const TriCell* c = all; c; c = c->next) {
    TopoTriangle* t = c->tri->topo;
    if (!open_triangle(t)) continue;
    ++open;
    float n[3];
    if (!valid_normal(t, n)) continue;
    for (double offset : {-size / 5.0, size / 5.0}) {
      bool hit = false;
      int err = 0;
      probe_hits(t, n, offset, 1000.0, &hit, &err, ctx);
      if (hit) ++hits;
    }
    if (topo_poll_stop()) return -1;
  }
  return hits > open / 2 ? 1 : 0;
}

}  // namespace

int mesh_mark_thin_walls(MeshContext* ctx, float thickness, int* cleared, int* marked) {
  if (cleared) *cleared = 0;
  if (marked) *marked = 0;
  if (!ctx || !ctx->tree) return 1;
  TriCell* all = nullptr;
  ++ctx->visit_stamp;
  if (!tree_collect_all(ctx->tree, &all, nullptr, ctx)) {
    trilist_free(&all, ctx);
    return 0;
  }
  for (TriCell* c = all; c; c = c->next) {
    TopoTriangle* t = c->tri->topo;
    if (t && toptri_bit(t, TRI_BIT_THIN_WALL)) {
      toptri_clear_bit(t, TRI_BIT_THIN_WALL);
      if (cleared) ++*cleared;
    }
  }
  int ok = 1;
  try {
    ok = normal_probe_grouped ? mark_thin_walls_grouped(ctx, all, thickness, marked)
                              : mark_thin_walls_one_by_one(ctx, all, thickness, marked);
  } catch (const std::bad_alloc&) {
    ok = 0;
  }
  trilist_free(&all, ctx);
  return ok;
}

int mesh_is_thin_shell(MeshContext* ctx, bool* stopped) {
  if (stopped) *stopped = false;
  if (!ctx || !ctx->tree || ctx->tri_count < 3) return 0;
  TriCell* all = nullptr;
  int total = 0;
  ++ctx->visit_stamp;
  if (!tree_collect_all(ctx->tree, &all, &total, ctx)) {
    trilist_free(&all, ctx);
    return 0;
  }
  int result = 0;
  if (total >= 3) {
    const double size = box_max_side(ctx->tree->box);
    try {
      result = normal_probe_grouped ? thin_shell_grouped(ctx, all, size)
                                    : thin_shell_one_by_one(ctx, all, size);
    } catch (const std::bad_alloc&) {
      result = 0;
    }
    if (result < 0) {
      result = 0;
      if (stopped) *stopped = true;
    }
  }
  trilist_free(&all, ctx);
  return result;
}

int point_classify(const float* point, int* cls, int* err, MeshContext* ctx) {
  if (!point || !cls || !ctx) return 0;
  TreeNode* root = ctx->tree;
  *cls = 3;
  if (!root) return 1;
  try {
    float box[6];
    box_of_points(point, point, box);
    box_widen(box, point_tolerance);
    bool on = false;
    tree_walk_records(root, ctx, box, [&](TriRecord* r) {
      int inside = 0;
      double value = 0.0;
      if (has_corners(r->topo) && point_triangle_distance(r->topo, point, &inside, &value) &&
          std::fabs(value) < point_tolerance) {
        on = true;
        return false;
      }
      return true;
    });
    if (on) {
      *cls = 1;
      return 1;
    }
    if (!point_in_box(root->box, point, 3)) return 1;
    static const float dirs[5][3] = {{0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    int odd = 0;
    for (const auto& d : dirs) {
      int parity = 0, reliable = 0, e = 0;
      if (!mesh_ray_parity(root, nullptr, nullptr, point, d, &parity, &reliable, ctx->run_state,
                           &e, ctx)) {
        if (err) *err = 1;
        return 0;
      }
      if (reliable) {
        *cls = parity ? 2 : 3;
        return 1;
      }
      odd += parity;
    }
    *cls = odd >= 3 ? 2 : 3;
  } catch (const std::bad_alloc&) {
    if (err) *err = 1;
    return 0;
  }
  return 1;
}
