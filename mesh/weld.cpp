#include "mesh/weld.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_sort.h>

#include "mesh/pool.h"
#include "mesh/tolerance.h"
#include "mesh/topology.h"
#include "mesh/tree_walk.h"
#include "mesh/vecbox.h"

namespace {

// ---- Arena ---------------------------------------------------------------------------------

struct ArenaBlock {
  char* mem;
  std::size_t size;
};

struct Arena {
  std::vector<ArenaBlock> blocks;  // kept while a scope is open
  std::size_t cur = 0;             // block of the next allocation
  std::size_t used = 0;            // bytes taken from it
  int depth = 0;

  void release() {
    for (ArenaBlock& b : blocks) std::free(b.mem);
    blocks.clear();
    cur = used = 0;
  }
};

Arena& arena() {
  static Arena a;
  return a;
}

constexpr std::size_t kMinBlock = std::size_t{1} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// A block of the arena; large blocks ask for huge pages, which the first
// touch then maps 512 small pages at a time.
char* block_alloc(std::size_t& size) {
  if (size < 2 * kHugePage) return static_cast<char*>(std::aligned_alloc(64, size));
  size = (size + kHugePage - 1) & ~(kHugePage - 1);
  auto* mem = static_cast<char*>(std::aligned_alloc(kHugePage, size));
#ifdef MADV_HUGEPAGE
  if (mem) madvise(mem, size, MADV_HUGEPAGE);
#endif
  return mem;
}

bool has_corners(const TopoTriangle* t) { return t && t->v[0] && t->v[1] && t->v[2]; }

inline const float* corner_point(TopoTriangle* const* tris, uint32_t idx) {
  return vertex_point(tris[idx / 3]->v[idx % 3]);
}

inline bool same_key(const PointKey& a, const PointKey& b) {
  return a.k[0] == b.k[0] && a.k[1] == b.k[1] && a.k[2] == b.k[2];
}

inline bool has_nan(const float* p) {
  return std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2]);
}

// Corner slot c of t takes vertex v.
inline void slot_take(TopoTriangle* t, int c, MeshVertex* v) {
  MeshVertex* old = t->v[c];
  if (old == v) return;
  t->v[c] = vertex_addref(v);
  if (old) vertex_release(old);
}

inline bool within(double a, double b, double t) { return std::fabs(a - b) <= t; }

// The float of a float_sort_key (+0 for either zero).
inline float sort_key_float(uint32_t key) {
  return std::bit_cast<float>((key & 0x80000000u) ? (key & 0x7fffffffu) : ~key);
}

inline bool points_within(const float* a, const float* b, double t) {
  return within(a[2], b[2], t) && within(a[1], b[1], t) && within(a[0], b[0], t);
}

void cube_around(const float* p, double h, float* box) {
  for (int i = 0; i < 3; ++i) {
    box[i] = static_cast<float>(p[i] - h);
    box[i + 3] = static_cast<float>(p[i] + h);
  }
}

// Grows rec's box to hold p and adds rec to the leaves it now reaches.
bool grow_record_to(TriRecord* rec, const float* p, MeshContext* ctx) {
  if (point_in_box(rec->box, p, 3)) return true;
  box_add_point(rec->box, p);
  return tree_add_triangle_unique(ctx->tree, rec, ctx) != 0;
}

// Corner counts from which the point grouping runs on all cores.
constexpr std::size_t kParallelCorners = std::size_t{1} << 12;
// Corners of one step of the exact weld between stop polls.
constexpr std::size_t kWeldBlock = std::size_t{1} << 18;

// Open-addressing table of exact points (keys of x, y, z) and group + 1.
struct PointSlot {
  uint32_t k[3];
  uint32_t group;  // 0: empty slot
};

inline uint64_t point_hash(const uint32_t* k) {
  uint64_t h = (static_cast<uint64_t>(k[0]) | (static_cast<uint64_t>(k[1]) << 32)) *
               0x9E3779B97F4A7C15ull;
  h ^= h >> 29;
  h += static_cast<uint64_t>(k[2]) * 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 31;
  return h;
}

PointSlot* grow_point_table(ScratchScope& scope, PointSlot* table, std::size_t& cap) {
  std::size_t new_cap = cap * 2;
  PointSlot* bigger = scope.alloc_zero<PointSlot>(new_cap);
  if (!bigger) return nullptr;
  for (std::size_t i = 0; i < cap; ++i) {
    if (table[i].group == 0) continue;
    std::size_t h = point_hash(table[i].k) & (new_cap - 1);
    while (bigger[h].group != 0) h = (h + 1) & (new_cap - 1);
    bigger[h] = table[i];
  }
  cap = new_cap;
  return bigger;
}

void leaf_weld(TreeNode* node, double tol) {
  if (!node) return;
  if (node->left) {
    leaf_weld(node->left, tol);
    leaf_weld(node->right, tol);
    return;
  }
  for (TriCell* a = node->tris; a; a = a->next) {
    for (TriCell* b = a->next; b; b = b->next) {
      TriRecord* ra = a->tri;
      TriRecord* rb = b->tri;
      if (!ra || !rb || ra == rb || !ra->topo || !rb->topo) continue;
      if (!box_overlaps_inline(ra->box, rb->box, 3)) continue;
      TopoTriangle* ta = ra->topo;
      TopoTriangle* tb = rb->topo;
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
          MeshVertex* va = ta->v[i];
          MeshVertex* vb = tb->v[j];
          if (!va || !vb || va == vb) continue;
          if (!points_within(vertex_point(va), vertex_point(vb), tol)) continue;
          if (vb->refs < va->refs)
            slot_take(tb, j, va);
          else
            slot_take(ta, i, vb);
        }
      }
    }
  }
}

// Nearest vertex within tol of p among the corners of the listed triangles;
// the scan ends at `stop` (not examined). The first of equally near ones wins.
MeshVertex* nearest_vertex(const TriCell* list, const float* p, double tol,
                           const TopoTriangle* stop) {
  MeshVertex* best = nullptr;
  double best_d = 0.0;
  for (const TriCell* c = list; c; c = c->next) {
    TopoTriangle* u = c->tri ? c->tri->topo : nullptr;
    if (!u) continue;
    if (u == stop) break;
    for (int m = 0; m < 3; ++m) {
      MeshVertex* v = u->v[m];
      if (!v) continue;
      const float* q = vertex_point(v);
      if (!points_within(p, q, tol)) continue;
      double dx = static_cast<double>(q[0]) - p[0];
      double dy = static_cast<double>(q[1]) - p[1];
      double dz = static_cast<double>(q[2]) - p[2];
      double d = dx * dx + dy * dy + dz * dz;
      if (!best || d < best_d) {
        best = v;
        best_d = d;
      }
    }
  }
  return best;
}

bool collect_cube(const float* p, double tol, TriCell** list, MeshContext* ctx) {
  float cube[6];
  cube_around(p, tol, cube);
  ++ctx->visit_stamp;
  return tree_collect_in_box(ctx->tree, cube, list, nullptr, ctx) != 0;
}

void set_err(int* err) {
  if (err) *err = 1;
}

}  // namespace

// ---- Work memory -------------------------------------------------------------------------

ScratchScope::ScratchScope() {
  Arena& a = arena();
  block_ = a.cur;
  used_ = a.used;
  ++a.depth;
}

ScratchScope::~ScratchScope() {
  Arena& a = arena();
  a.cur = block_;
  a.used = used_;
  if (--a.depth == 0) a.release();
}

void* ScratchScope::raw(std::size_t n, std::size_t size, bool zero) {
  alignas(64) static char empty[64];
  if (n == 0) return empty;
  if (n > (static_cast<std::size_t>(-1) - 63) / size || !mesh_alloc_permitted()) return nullptr;
  std::size_t bytes = (n * size + 63) & ~std::size_t{63};
  Arena& a = arena();
  char* p = nullptr;
  while (a.cur < a.blocks.size()) {
    ArenaBlock& b = a.blocks[a.cur];
    if (b.size - a.used >= bytes) {
      p = b.mem + a.used;
      a.used += bytes;
      break;
    }
    ++a.cur;
    a.used = 0;
  }
  if (!p) {
    std::size_t size_new = std::max(bytes, kMinBlock);
    char* mem = block_alloc(size_new);
    if (!mem) return nullptr;
    try {
      a.blocks.push_back(ArenaBlock{mem, size_new});
    } catch (...) {
      std::free(mem);
      return nullptr;
    }
    a.cur = a.blocks.size() - 1;
    a.used = bytes;
    p = mem;
  }
  if (zero) std::memset(p, 0, n * size);
  return p;
}

bool gather_triangles(TriCell* list, ScratchScope& scope, TopoTriangle**& tris, std::size_t& n) {
  std::size_t len = 0;
  for (TriCell* c = list; c; c = c->next) ++len;
  n = 0;
  tris = scope.alloc<TopoTriangle*>(len);
  if (!tris) return false;
  for (TriCell* c = list; c; c = c->next) {
    TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (has_corners(t)) tris[n++] = t;
  }
  return true;
}

// ---- Sorting ---------------------------------------------------------------------------

static int point_keys_sort_parallel(PointKey* keys, PointKey* tmp, std::size_t n, int words);
namespace {
int shared_vertex_groups(TopoTriangle* const* tris, std::size_t n, uint32_t* group, std::size_t* groups,
                         bool points_distinct = false);
}  // namespace

// Key counts from which the passes run on all cores.
constexpr std::size_t kParallelKeySort = std::size_t{1} << 17;

int point_keys_sort(PointKey* keys, PointKey* tmp, std::size_t n, int words) {
  if (n < 2 || words < 1) return 1;
  if (words > 3) words = 3;
  if (n >= kParallelKeySort) return point_keys_sort_parallel(keys, tmp, n, words);
  constexpr int kBits = 11;
  constexpr std::size_t kRadix = std::size_t{1} << kBits;
  constexpr uint32_t kMask = kRadix - 1;
  const int digits = 3 * words;  // three 11-bit digits per word
  ScratchScope scope;
  std::size_t* hist = scope.alloc_zero<std::size_t>(static_cast<std::size_t>(digits) * kRadix);
  if (!hist) return 0;
  // Digit d counts from the least significant: word words-1-d/3, shift 11*(d%3).
  for (std::size_t i = 0; i < n; ++i) {
    for (int d = 0; d < digits; ++d) {
      uint32_t w = keys[i].k[words - 1 - d / 3];
      ++hist[static_cast<std::size_t>(d) * kRadix + ((w >> (kBits * (d % 3))) & kMask)];
    }
  }
  PointKey* src = keys;
  PointKey* dst = tmp;
  for (int d = 0; d < digits; ++d) {
    std::size_t* h = &hist[static_cast<std::size_t>(d) * kRadix];
    const int word = words - 1 - d / 3;
    const int shift = kBits * (d % 3);
    if (h[(src[0].k[word] >> shift) & kMask] == n) continue;  // one bucket: nothing moves
    std::size_t sum = 0;
    for (std::size_t b = 0; b < kRadix; ++b) {
      std::size_t c = h[b];
      h[b] = sum;
      sum += c;
    }
    for (std::size_t i = 0; i < n; ++i) dst[h[(src[i].k[word] >> shift) & kMask]++] = src[i];
    std::swap(src, dst);
  }
  if (src != keys) std::memcpy(static_cast<void*>(keys), src, n * sizeof(PointKey));
  return 1;
}

// Counts the set flags of first[0, m) in blocks of `block` entries and turns
// each block's count into the number of set flags before it; answers the total.
static std::size_t count_block_firsts(const uint8_t* first, std::size_t m, std::size_t block,
                                      std::size_t blocks, std::size_t* block_firsts) {
  tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
    const std::size_t end = std::min(m, (b + 1) * block);
    std::size_t c = 0;
    for (std::size_t k = b * block; k < end; ++k) c += first[k];
    block_firsts[b] = c;
  });
  std::size_t total = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    std::size_t c = block_firsts[b];
    block_firsts[b] = total;
    total += c;
  }
  return total;
}

// Block-major counts at[b * parts + q] of partition q in block b become each
// block's first place in its partition, partitions one after another;
// part_end[q] is where partition q starts, part_end[parts] the total.
static void partition_starts(std::size_t* at, std::size_t blocks, std::size_t parts, std::size_t* part_end) {
  std::size_t sum = 0;
  for (std::size_t q = 0; q < parts; ++q) {
    part_end[q] = sum;
    for (std::size_t b = 0; b < blocks; ++b) {
      const std::size_t c = at[b * parts + q];
      at[b * parts + q] = sum;
      sum += c;
    }
  }
  part_end[parts] = sum;
}

// point_keys_sort with each pass on all cores: the keys in fixed blocks, each
// block counts its digits, the places go bucket-major and block order within
// a bucket, and each block moves its keys in order; the same passes as the
// sequential sort, so the same order whatever the number of threads.
static int point_keys_sort_parallel(PointKey* keys, PointKey* tmp, std::size_t n, int words) {
  constexpr int kBits = 11;
  constexpr std::size_t kRadix = std::size_t{1} << kBits;
  constexpr uint32_t kMask = kRadix - 1;
  constexpr std::size_t kBlock = std::size_t{1} << 16;
  const std::size_t blocks = (n + kBlock - 1) / kBlock;
  const int digits = 3 * words;
  ScratchScope scope;
  std::size_t* count = scope.alloc<std::size_t>(blocks * kRadix);
  std::size_t* bucket_start = scope.alloc<std::size_t>(kRadix + 1);
  if (!count || !bucket_start) return 0;
  PointKey* src = keys;
  PointKey* dst = tmp;
  for (int d = 0; d < digits; ++d) {
    const int word = words - 1 - d / 3;
    const int shift = kBits * (d % 3);
    auto digit = [=](const PointKey& k) { return (k.k[word] >> shift) & kMask; };
    tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
      std::size_t* c = count + b * kRadix;
      std::fill(c, c + kRadix, std::size_t{0});
      const std::size_t hi = std::min(n, (b + 1) * kBlock);
      for (std::size_t i = b * kBlock; i < hi; ++i) ++c[digit(src[i])];
    });
    const uint32_t first = digit(src[0]);
    std::size_t in_first = 0;
    for (std::size_t b = 0; b < blocks; ++b) in_first += count[b * kRadix + first];
    if (in_first == n) continue;  // one bucket: nothing moves
    partition_starts(count, blocks, kRadix, bucket_start);
    tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
      std::size_t* at = count + b * kRadix;
      const std::size_t hi = std::min(n, (b + 1) * kBlock);
      for (std::size_t i = b * kBlock; i < hi; ++i) dst[at[digit(src[i])]++] = src[i];
    });
    std::swap(src, dst);
  }
  if (src != keys)
    tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
      const std::size_t lo = b * kBlock, hi = std::min(n, lo + kBlock);
      std::memcpy(static_cast<void*>(keys + lo), src + lo, (hi - lo) * sizeof(PointKey));
    });
  return 1;
}

// Corner point groups on all cores, numbered as the sequential table numbers
// them: corners are spread over partitions by the hash of their point, each
// partition finds the first corner of every point in corner order, and a
// prefix count over the first corners numbers the groups in order of first
// appearance. The points are read from the triangles in corner order only;
// each partition then runs through its own copies of the keys.
static int corner_point_groups_parallel(TopoTriangle* const* tris, std::size_t m, uint32_t* group,
                                 std::size_t* groups) {
  constexpr int kPartBits = 9;
  constexpr std::size_t kParts = std::size_t{1} << kPartBits;
  constexpr std::size_t kBlockTris = std::size_t{1} << 13;
  const std::size_t n = m / 3;
  const std::size_t blocks = (n + kBlockTris - 1) / kBlockTris;
  ScratchScope scope;
  std::size_t* start = scope.alloc_zero<std::size_t>(blocks * kParts + 1);
  uint8_t* first = scope.alloc<uint8_t>(m);  // 1: the first corner of its point (or not finite)
  std::size_t* part_end = scope.alloc<std::size_t>(kParts + 1);
  std::size_t* block_firsts = scope.alloc<std::size_t>(blocks + 1);
  if (!start || !first || !part_end || !block_firsts) return 0;
  // Calls f(k, key, part) for the corners of block b; part is kParts for a
  // point with a NaN coordinate.
  auto each_corner = [&](std::size_t b, auto&& f) {
    const std::size_t lo = b * kBlockTris, hi = std::min(n, lo + kBlockTris);
    for (std::size_t i = lo; i < hi; ++i) {
      if (i + 8 < hi) __builtin_prefetch(tris[i + 8]);
      if (i + 4 < hi) {
        const TopoTriangle* t = tris[i + 4];
        __builtin_prefetch(t->v[0]);
        __builtin_prefetch(t->v[1]);
        __builtin_prefetch(t->v[2]);
      }
      for (std::size_t c = 0; c < 3; ++c) {
        const float* p = vertex_point(tris[i]->v[c]);
        const uint32_t key[3] = {float_sort_key(p[0]), float_sort_key(p[1]), float_sort_key(p[2])};
        const std::size_t part =
            has_nan(p) ? kParts : static_cast<std::size_t>(point_hash(key) >> (64 - kPartBits));
        f(3 * i + c, key, part);
      }
    }
  };
  // Count per block and partition.
  tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
    std::size_t* count = start + b * kParts;
    each_corner(b, [&](std::size_t k, const uint32_t*, std::size_t part) {
      if (part == kParts) {
        first[k] = 1;
        group[k] = static_cast<uint32_t>(k);
      } else {
        ++count[part];
      }
    });
  });
  // Offsets: partition-major, block order within a partition.
  partition_starts(start, blocks, kParts, part_end);
  // The partitions' keys are copied and grouped in rounds, a share of the
  // partitions each, so that the copies take less room.
  constexpr std::size_t kRounds = 2, kRoundParts = kParts / kRounds;
  std::size_t most = (m + 3) / 4;  // the copies' room later holds one number per corner
  for (std::size_t r = 0; r < kRounds; ++r)
    most = std::max(most, part_end[(r + 1) * kRoundParts] - part_end[r * kRoundParts]);
  PointSlot* ent = scope.alloc<PointSlot>(most);  // key and corner, by partition in corner order
  if (!ent) return 0;
  tbb::enumerable_thread_specific<std::vector<PointSlot>> tables;
  for (std::size_t r = 0; r < kRounds; ++r) {
    const std::size_t q_lo = r * kRoundParts, q_hi = q_lo + kRoundParts, base = part_end[q_lo];
    tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
      std::size_t* at = start + b * kParts;
      each_corner(b, [&](std::size_t k, const uint32_t* key, std::size_t part) {
        if (part >= q_lo && part < q_hi)
          ent[at[part]++ - base] = PointSlot{{key[0], key[1], key[2]}, static_cast<uint32_t>(k)};
      });
    });
    // Per partition: the first corner of each point; group[k] = that corner.
    tbb::parallel_for(q_lo, q_hi, [&](std::size_t q) {
      const std::size_t lo = part_end[q] - base, hi = part_end[q + 1] - base;
      if (lo == hi) return;
      std::size_t cap = 64;
      while (cap < 2 * (hi - lo)) cap <<= 1;
      std::vector<PointSlot>& table = tables.local();
      table.assign(cap, PointSlot{{0, 0, 0}, 0});
      const std::size_t mask = cap - 1;
      for (std::size_t i = lo; i < hi; ++i) {
        const PointSlot& e = ent[i];
        const uint32_t k = e.group;
        std::size_t h = point_hash(e.k) & mask;
        while (table[h].group != 0 &&
               !(table[h].k[0] == e.k[0] && table[h].k[1] == e.k[1] && table[h].k[2] == e.k[2]))
          h = (h + 1) & mask;
        if (table[h].group != 0) {
          group[k] = table[h].group - 1;
          first[k] = 0;
        } else {
          table[h] = PointSlot{{e.k[0], e.k[1], e.k[2]}, k + 1};
          group[k] = k;
          first[k] = 1;
        }
      }
    });
  }
  // Group numbers of the first corners: how many first corners precede them.
  auto* number = reinterpret_cast<uint32_t*>(ent);  // the keys are no longer needed
  const std::size_t total = count_block_firsts(first, m, 3 * kBlockTris, blocks, block_firsts);
  tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
    const std::size_t end = std::min(m, 3 * (b + 1) * kBlockTris);
    auto c = static_cast<uint32_t>(block_firsts[b]);
    for (std::size_t k = 3 * b * kBlockTris; k < end; ++k) {
      number[k] = c;
      c += first[k];
    }
  });
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, m, 3 * kBlockTris), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t k = r.begin(); k != r.end(); ++k) group[k] = number[group[k]];
  });
  if (groups) *groups = total;
  return 1;
}

// The sort key of point k of xyz (three floats each) into key; answers the point.
static const float* point_sort_key(const float* xyz, std::size_t k, uint32_t* key) {
  const float* p = xyz + 3 * k;
  key[0] = float_sort_key(p[0]);
  key[1] = float_sort_key(p[1]);
  key[2] = float_sort_key(p[2]);
  return p;
}

// Groups of points side by side (three floats each), numbered as the
// sequential table numbers them: each point's partition comes from the hash
// of its point; per partition, a table small enough for the caches finds the
// first point of every place in point order (the points of the partition
// fetched ahead of use); a prefix count over the first points numbers the
// groups in order of first appearance.
static int flat_point_groups(const float* xyz, std::size_t m, uint32_t* group, std::size_t* groups) {
  constexpr int kPartBits = 6;
  constexpr std::size_t kParts = std::size_t{1} << kPartBits;
  constexpr uint8_t kNoPart = 0xff;  // a point with a NaN coordinate
  constexpr uint8_t kInBlock = 0xfe;  // a point met earlier in its block
  constexpr std::size_t kBlock = std::size_t{1} << 14;  // points
  const std::size_t blocks = (m + kBlock - 1) / kBlock;
  ScratchScope scope;
  uint8_t* part = scope.alloc<uint8_t>(m);   // partition of each point
  uint8_t* first = scope.alloc<uint8_t>(m);  // 1: the first point of its place (or not finite)
  uint32_t* order = scope.alloc<uint32_t>(m);  // the points by partition, in point order
  std::size_t* at = scope.alloc_zero<std::size_t>(blocks * kParts);
  std::size_t* part_end = scope.alloc<std::size_t>(kParts + 1);
  std::size_t* block_firsts = scope.alloc<std::size_t>(blocks + 1);
  if (!part || !first || !order || !at || !part_end || !block_firsts) return 0;
  auto key_of = [&](std::size_t k, uint32_t* key) { return point_sort_key(xyz, k, key); };
  // Points repeat mostly close together: within each block a table small
  // enough for the caches sends a point met earlier in the block to its first
  // one there (group[k]); the first ones get the partition of the hash of
  // their key, counted per block.
  tbb::enumerable_thread_specific<std::vector<PointSlot>> near;
  tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
    std::size_t* count = at + b * kParts;
    std::vector<PointSlot>& table = near.local();
    constexpr std::size_t kCap = 2 * kBlock;
    // A slot is taken when it names a point of this block: the table is
    // cleared once per thread, not per block.
    if (table.size() != kCap) table.assign(kCap, PointSlot{{0, 0, 0}, 0});
    const std::size_t lo = b * kBlock, e = std::min(m, (b + 1) * kBlock);
    auto taken = [&](const PointSlot& t) { return static_cast<std::size_t>(t.group) - 1 - lo < e - lo; };
    for (std::size_t k = lo; k < e; ++k) {
      uint32_t key[3];
      if (has_nan(key_of(k, key))) {
        part[k] = kNoPart;
        first[k] = 1;
        group[k] = static_cast<uint32_t>(k);
        continue;
      }
      const uint64_t hash = point_hash(key);
      std::size_t h = hash & (kCap - 1);
      while (taken(table[h]) &&
             !(table[h].k[0] == key[0] && table[h].k[1] == key[1] && table[h].k[2] == key[2]))
        h = (h + 1) & (kCap - 1);
      if (taken(table[h])) {
        part[k] = kInBlock;
        first[k] = 0;
        group[k] = table[h].group - 1;
        continue;
      }
      table[h] = PointSlot{{key[0], key[1], key[2]}, static_cast<uint32_t>(k) + 1};
      part[k] = static_cast<uint8_t>(hash >> (64 - kPartBits));
      ++count[part[k]];
    }
  });
  partition_starts(at, blocks, kParts, part_end);
  tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
    std::size_t* pos = at + b * kParts;
    for (std::size_t k = b * kBlock, e = std::min(m, (b + 1) * kBlock); k < e; ++k)
      if (part[k] < kParts) order[pos[part[k]]++] = static_cast<uint32_t>(k);
  });
  // Per partition, in point order: the first point of each place names it
  // (group[k] = that point's index). The tables are small enough for the caches.
  std::atomic<bool> out_of_memory{false};
  tbb::enumerable_thread_specific<std::vector<PointSlot>> tables;
  tbb::parallel_for(std::size_t{0}, kParts, [&](std::size_t q) {
    const std::size_t lo = part_end[q], hi = part_end[q + 1];
    if (lo == hi) return;
    std::vector<PointSlot>& table = tables.local();
    std::size_t cap = 1024, used = 0;
    while (cap < (hi - lo) / 2) cap <<= 1;
    try {
      table.assign(cap, PointSlot{{0, 0, 0}, 0});
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
      return;
    }
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = lo; i < hi; ++i) {
      if (i + kAhead < hi) __builtin_prefetch(xyz + 3 * static_cast<std::size_t>(order[i + kAhead]));
      const std::size_t k = order[i];
      uint32_t key[3];
      key_of(k, key);
      std::size_t mask = cap - 1, h = point_hash(key) & mask;
      while (table[h].group != 0 &&
             !(table[h].k[0] == key[0] && table[h].k[1] == key[1] && table[h].k[2] == key[2]))
        h = (h + 1) & mask;
      if (table[h].group != 0) {
        group[k] = table[h].group - 1;
        first[k] = 0;
        continue;
      }
      table[h] = PointSlot{{key[0], key[1], key[2]}, static_cast<uint32_t>(k) + 1};
      group[k] = static_cast<uint32_t>(k);
      first[k] = 1;
      if (2 * ++used <= cap) continue;
      // Twice the room, the entries placed again.
      try {
        std::vector<PointSlot> bigger(2 * cap, PointSlot{{0, 0, 0}, 0});
        cap *= 2;
        for (const PointSlot& e : table) {
          if (e.group == 0) continue;
          std::size_t g = point_hash(e.k) & (cap - 1);
          while (bigger[g].group != 0) g = (g + 1) & (cap - 1);
          bigger[g] = e;
        }
        table.swap(bigger);
      } catch (const std::bad_alloc&) {
        out_of_memory = true;
        return;
      }
    }
  });
  if (out_of_memory) return 0;
  // A point met earlier in its block takes what the first one there found.
  tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
    for (std::size_t k = b * kBlock, e = std::min(m, (b + 1) * kBlock); k < e; ++k)
      if (part[k] == kInBlock) group[k] = group[group[k]];
  });
  // Group numbers: the first points count in order; the others take the
  // number of the first point of their place.
  const std::size_t total = count_block_firsts(first, m, kBlock, blocks, block_firsts);
  tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
    const std::size_t end = std::min(m, (b + 1) * kBlock);
    auto c = static_cast<uint32_t>(block_firsts[b]);
    for (std::size_t k = b * kBlock; k < end; ++k)
      if (first[k]) group[k] = c++;
  });
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, m, kBlock), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t k = r.begin(); k != r.end(); ++k)
      if (!first[k]) group[k] = group[group[k]];
  });
  if (groups) *groups = total;
  return 1;
}

// flat_point_groups with the keys of the partitions' points copied into the
// caller's room, so that each partition runs through its keys in order
// rather than fetching its points, and the vertices made as the groups are
// numbered; flag[k] tells what point k is:
//   0 - 63    the first of its place in its block, in partition flag[k]
//   kFirst    the first of its place (or not finite)
//   kRepeat   a later point of a place: group[k] names the first one
//   kInBlock  a later point of a place in its block: group[k] names the first one there
// Until the numbering, group[k] of a first point counts the points of its
// place found so far.
static MeshVertex* room_point_vertices(const float* xyz, std::size_t m, uint32_t* group, std::size_t* groups,
                                       PointSlot* ent, uint8_t* flag, MeshVertex* (*alloc)(std::size_t)) {
  constexpr int kPartBits = 6;
  constexpr std::size_t kParts = std::size_t{1} << kPartBits;
  constexpr uint8_t kFirst = 0x80, kRepeat = 0x81, kInBlock = 0xfe;
  constexpr std::size_t kBlock = std::size_t{1} << 14;  // points
  const std::size_t blocks = (m + kBlock - 1) / kBlock;
  ScratchScope scope;
  std::size_t* at = scope.alloc_zero<std::size_t>(blocks * kParts);
  std::size_t* part_end = scope.alloc<std::size_t>(kParts + 1);
  std::size_t* block_firsts = scope.alloc<std::size_t>(blocks + 1);
  if (!at || !part_end || !block_firsts) return nullptr;
  auto key_of = [&](std::size_t k, uint32_t* key) { return point_sort_key(xyz, k, key); };
  // Within each block a table small enough for the caches sends a point met
  // earlier in the block to its first one there; the first ones get the
  // partition of the hash of their key, counted per block. A slot is taken
  // when it names a point of the block: each thread clears its table once.
  // The table holds point numbers + 1; the block's points are in the caches.
  tbb::enumerable_thread_specific<std::vector<uint32_t>> near;
  tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
    std::size_t* count = at + b * kParts;
    std::vector<uint32_t>& table = near.local();
    constexpr std::size_t kCap = 2 * kBlock;
    if (table.size() != kCap) table.assign(kCap, 0);
    const std::size_t lo = b * kBlock, e = std::min(m, (b + 1) * kBlock);
    auto taken = [&](uint32_t t) { return static_cast<std::size_t>(t) - 1 - lo < e - lo; };
    for (std::size_t k = lo; k < e; ++k) {
      uint32_t key[3];
      if (has_nan(key_of(k, key))) {
        flag[k] = kFirst;
        group[k] = 1;
        continue;
      }
      const uint64_t hash = point_hash(key);
      std::size_t h = hash & (kCap - 1);
      for (; taken(table[h]); h = (h + 1) & (kCap - 1)) {
        // Equal keys: equal bits, or both zeros of either sign.
        const float* o = xyz + 3 * static_cast<std::size_t>(table[h] - 1);
        const float* q = xyz + 3 * k;
        auto same = [](float a, float b) {
          const auto x = std::bit_cast<uint32_t>(a), y = std::bit_cast<uint32_t>(b);
          return x == y || ((x | y) << 1) == 0;
        };
        if (same(o[0], q[0]) && same(o[1], q[1]) && same(o[2], q[2])) break;
      }
      if (taken(table[h])) {
        flag[k] = kInBlock;
        group[k] = table[h] - 1;
        ++group[group[k]];
        continue;
      }
      table[h] = static_cast<uint32_t>(k) + 1;
      group[k] = 1;
      flag[k] = static_cast<uint8_t>(hash >> (64 - kPartBits));
      ++count[flag[k]];
    }
  });
  partition_starts(at, blocks, kParts, part_end);
  // The partitions' keys, each partition's in point order.
  tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
    std::size_t* pos = at + b * kParts;
    for (std::size_t k = b * kBlock, e = std::min(m, (b + 1) * kBlock); k < e; ++k) {
      if (flag[k] >= kParts) continue;
      PointSlot& d = ent[pos[flag[k]]++];
      key_of(k, d.k);
      d.group = static_cast<uint32_t>(k);
    }
  });
  // Per partition, in point order: the first point of each place names it.
  std::atomic<bool> out_of_memory{false};
  tbb::enumerable_thread_specific<std::vector<PointSlot>> tables;
  tbb::parallel_for(std::size_t{0}, kParts, [&](std::size_t q) {
    const std::size_t lo = part_end[q], hi = part_end[q + 1];
    if (lo == hi) return;
    std::vector<PointSlot>& table = tables.local();
    std::size_t cap = 1024, used = 0;
    while (cap < 2 * (hi - lo)) cap <<= 1;
    try {
      table.assign(cap, PointSlot{{0, 0, 0}, 0});
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
      return;
    }
    // The counts and flags of the points ahead are fetched early.
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = lo; i < hi; ++i) {
      if (i + kAhead < hi) {
        __builtin_prefetch(group + ent[i + kAhead].group, 1);
        __builtin_prefetch(flag + ent[i + kAhead].group, 1);
      }
      const PointSlot& e = ent[i];
      const uint32_t k = e.group;
      std::size_t mask = cap - 1, h = point_hash(e.k) & mask;
      while (table[h].group != 0 &&
             !(table[h].k[0] == e.k[0] && table[h].k[1] == e.k[1] && table[h].k[2] == e.k[2]))
        h = (h + 1) & mask;
      if (table[h].group != 0) {
        const uint32_t j = table[h].group - 1;
        group[j] += group[k];
        group[k] = j;
        flag[k] = kRepeat;
        continue;
      }
      table[h] = PointSlot{{e.k[0], e.k[1], e.k[2]}, k + 1};
      flag[k] = kFirst;
      if (2 * ++used <= cap) continue;
      // Twice the room, the entries placed again.
      try {
        std::vector<PointSlot> bigger(2 * cap, PointSlot{{0, 0, 0}, 0});
        cap *= 2;
        for (const PointSlot& t : table) {
          if (t.group == 0) continue;
          std::size_t g = point_hash(t.k) & (cap - 1);
          while (bigger[g].group != 0) g = (g + 1) & (cap - 1);
          bigger[g] = t;
        }
        table.swap(bigger);
      } catch (const std::bad_alloc&) {
        out_of_memory = true;
        return;
      }
    }
  });
  if (out_of_memory) return nullptr;
  // The first points count in order and make their vertices. A point met
  // earlier in its block takes what the first one there has by then: its
  // number when it is a first point, else the first point of its place,
  // named as for a later point.
  tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
    std::size_t c = 0;
    for (std::size_t k = b * kBlock, e = std::min(m, (b + 1) * kBlock); k < e; ++k) c += flag[k] == kFirst;
    block_firsts[b] = c;
  });
  std::size_t total = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t c = block_firsts[b];
    block_firsts[b] = total;
    total += c;
  }
  MeshVertex* verts = alloc(total);
  if (!verts) return nullptr;
  tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
    auto c = static_cast<uint32_t>(block_firsts[b]);
    for (std::size_t k = b * kBlock, e = std::min(m, (b + 1) * kBlock); k < e; ++k) {
      if (flag[k] == kFirst) {
        MeshVertex& v = verts[c];
        v.x = xyz[3 * k];
        v.y = xyz[3 * k + 1];
        v.z = xyz[3 * k + 2];
        v.refs = static_cast<int32_t>(group[k]);
        group[k] = c++;
      } else if (flag[k] == kInBlock) {
        const uint32_t j = group[k];
        group[k] = group[j];
        flag[k] = flag[j] == kFirst ? kInBlock : kRepeat;
      }
    }
  });
  // A later point takes the number of the first one of its place.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, m, kBlock), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t k = r.begin(); k != r.end(); ++k)
      if (flag[k] == kRepeat) group[k] = group[group[k]];
  });
  if (groups) *groups = total;
  return verts;
}

int corner_point_groups(TopoTriangle* const* tris, std::size_t n, uint32_t* group,
                        std::size_t* groups) {
  const std::size_t m = 3 * n;
  if (m >= 0xffffffffu) return 0;
  if (m >= kParallelCorners) {
    // Where corners at one point share a vertex (after the shared read or a
    // weld) the vertices' points are grouped, numbered alike.
    const int shared = shared_vertex_groups(tris, n, group, groups);
    if (shared != 0) return shared > 0 ? 1 : 0;
  }
  return corner_point_groups_of_points(tris, n, group, groups);
}

int corner_point_groups_of_points(TopoTriangle* const* tris, std::size_t n, uint32_t* group,
                                  std::size_t* groups) {
  const std::size_t m = 3 * n;
  if (m >= 0xffffffffu) return 0;
  if (m >= kParallelCorners) return corner_point_groups_parallel(tris, m, group, groups);
  ScratchScope scope;
  std::size_t cap = 64;
  while (cap < n) cap <<= 1;
  PointSlot* table = scope.alloc_zero<PointSlot>(cap);
  if (!table) return 0;
  // The keys and hashes of the next corners are made ahead and their slots
  // fetched early: the table is far larger than the caches.
  constexpr std::size_t kAhead = 16;
  struct Pending {
    uint32_t k[3];
    bool nan;
    uint64_t h;
  } ring[kAhead];
  auto prepare = [&](std::size_t k) {
    Pending& q = ring[k % kAhead];
    const float* p = corner_point(tris, static_cast<uint32_t>(k));
    q.nan = has_nan(p);
    q.k[0] = float_sort_key(p[0]);
    q.k[1] = float_sort_key(p[1]);
    q.k[2] = float_sort_key(p[2]);
    q.h = point_hash(q.k);
    __builtin_prefetch(&table[q.h & (cap - 1)]);
  };
  for (std::size_t k = 0; k < std::min(kAhead, m); ++k) prepare(k);
  std::size_t count = 0;
  for (std::size_t k = 0; k < m; ++k) {
    Pending q = ring[k % kAhead];
    if (k + 3 * kAhead < m) __builtin_prefetch(tris[(k + 3 * kAhead) / 3]);
    if (k + 2 * kAhead < m) {
      std::size_t f = k + 2 * kAhead;
      __builtin_prefetch(tris[f / 3]->v[f % 3]);
    }
    if (k + kAhead < m) prepare(k + kAhead);
    if (q.nan) {
      group[k] = static_cast<uint32_t>(count++);
      continue;
    }
    std::size_t mask = cap - 1;
    std::size_t h = q.h & mask;
    while (table[h].group != 0 &&
           !(table[h].k[0] == q.k[0] && table[h].k[1] == q.k[1] && table[h].k[2] == q.k[2]))
      h = (h + 1) & mask;
    if (table[h].group != 0) {
      group[k] = table[h].group - 1;
      continue;
    }
    group[k] = static_cast<uint32_t>(count++);
    table[h] = PointSlot{{q.k[0], q.k[1], q.k[2]}, static_cast<uint32_t>(count)};
    if (2 * count > cap && !(table = grow_point_table(scope, table, cap))) return 0;
  }
  if (groups) *groups = count;
  return 1;
}

int point_groups(const float* xyz, std::size_t m, uint32_t* group, std::size_t* groups) {
  if (m >= 0xffffffffu) return 0;
  if (m == 0) {
    if (groups) *groups = 0;
    return 1;
  }
  return flat_point_groups(xyz, m, group, groups);
}

MeshVertex* point_vertices_in(const float* xyz, std::size_t m, uint32_t* group, std::size_t* groups,
                              void* key_room, uint8_t* flag_room, MeshVertex* (*alloc)(std::size_t)) {
  if (m == 0 || m >= 0xffffffffu) return nullptr;
  return room_point_vertices(xyz, m, group, groups, static_cast<PointSlot*>(key_room), flag_room, alloc);
}

int corner_point_ranks(TopoTriangle* const* tris, std::size_t n, uint32_t* rank) {
  // Group equal points first, then sort one point per group.
  ScratchScope scope;
  const std::size_t m = 3 * n;
  std::size_t g = 0;
  uint32_t* group = scope.alloc<uint32_t>(m);
  if (!group || !corner_point_groups(tris, n, group, &g)) return 0;
  PointKey* keys = scope.alloc<PointKey>(g);
  PointKey* tmp = scope.alloc<PointKey>(g);
  uint32_t* first = scope.alloc<uint32_t>(g);  // a corner of each group
  if (!keys || !tmp || !first) return 0;
  // The first corner of each group (the least), then its point's key.
  constexpr std::size_t kBlock = std::size_t{1} << 14;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, g, kBlock),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      std::fill(first + r.begin(), first + r.end(), UINT32_MAX);
                    });
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, m, kBlock),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t k = r.begin(); k != r.end(); ++k) {
                        std::atomic_ref<uint32_t> f(first[group[k]]);
                        uint32_t now = f.load(std::memory_order_relaxed);
                        while (k < now && !f.compare_exchange_weak(now, static_cast<uint32_t>(k),
                                                                    std::memory_order_relaxed)) {
                        }
                      }
                    });
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, g, kBlock),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t q = r.begin(); q != r.end(); ++q) {
                        const float* p = corner_point(tris, first[q]);
                        keys[q] = PointKey{{float_sort_key(p[0]), float_sort_key(p[1]),
                                            float_sort_key(p[2])},
                                           static_cast<uint32_t>(q)};
                      }
                    });
  if (!point_keys_sort(keys, tmp, g, 3)) return 0;
  // Groups rank apart unless their points are equal; NaN groups stay apart.
  uint32_t* group_rank = first;
  uint32_t r = 0;
  for (std::size_t q = 0; q < g; ++q) {
    bool joins = q > 0 && same_key(keys[q], keys[q - 1]) &&
                 !has_nan(corner_point(tris, first[keys[q].idx]));
    if (q > 0 && !joins) ++r;
    tmp[q].idx = r;
  }
  for (std::size_t q = 0; q < g; ++q) group_rank[keys[q].idx] = tmp[q].idx;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, m, kBlock),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t k = r.begin(); k != r.end(); ++k) rank[k] = group_rank[group[k]];
                    });
  return 1;
}

// ---- Welds -------------------------------------------------------------------------------

int vertices_weld_exact(TriCell* list, int, MeshContext*) {
  ScratchScope scope;
  TopoTriangle** tris = nullptr;
  std::size_t n = 0;
  if (!gather_triangles(list, scope, tris, n)) return 0;
  return vertices_weld_exact_tris(tris, n);
}

namespace {

// Releases the listed vertices (nulls skipped), each held by one reference,
// as vertex_release one after the other would: they go back to the pool as
// one chain in list order, linked on all cores. freed has room for n.
void release_sole_vertices(MeshVertex* const* old, std::size_t n, MeshVertex** freed) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (old[i]) freed[count++] = old[i];
  if (count == 0) return;
  using Range = tbb::blocked_range<std::size_t>;
  tbb::parallel_for(Range(0, count, std::size_t{1} << 14), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      freed[i]->refs = 0;
      // Each freed vertex holds the one freed before it; the pool links the first.
      if (i > 0) std::memcpy(static_cast<void*>(freed[i]), &freed[i - 1], sizeof(void*));
    }
  });
  mesh_pool_free_chain(POOL_VERTEX, freed[0], freed[count - 1], count);
}

}  // namespace

void mark_vertices_first_corner(TopoTriangle* const* tris, std::size_t n, bool preset) {
  constexpr std::size_t kGrain = std::size_t{1} << 14;
  using Range = tbb::blocked_range<std::size_t>;
  auto mark = [](MeshVertex* v) { return std::atomic_ref<int32_t>(v->mark); };
  if (!preset)
    tbb::parallel_for(Range(0, n, kGrain), [&](const Range& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i)
        for (MeshVertex* v : tris[i]->v) mark(v).store(INT32_MAX, std::memory_order_relaxed);
    });
  tbb::parallel_for(Range(0, n, kGrain), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      for (std::size_t c = 0; c < 3; ++c) {
        const auto k = static_cast<int32_t>(3 * i + c);
        auto a = mark(tris[i]->v[c]);
        int32_t seen = a.load(std::memory_order_relaxed);
        while (k < seen && !a.compare_exchange_weak(seen, k, std::memory_order_relaxed)) {
        }
      }
    }
  });
}

bool vertices_mostly_own(TopoTriangle* const* tris, std::size_t n) {
  std::size_t sole = 0, looked = 0;
  for (std::size_t i = 0; i < std::min<std::size_t>(n, 1024); ++i, looked += 3)
    for (const MeshVertex* v : tris[i]->v) sole += v->refs == 1;
  return 2 * sole > looked;
}

namespace {

bool corners_mostly_fresh(TopoTriangle* const* tris, std::size_t n) { return vertices_mostly_own(tris, n); }

// Corner groups from the vertices when corners at one point mostly share a
// vertex already (as the shared reader or an exact weld leaves them): each
// vertex is named by its first corner (its scratch mark, cleared again after)
// and only the named vertices' points are grouped. Answers 1 when no two
// vertices have one point, with group[k] (when group is given) numbered as
// corner_point_groups numbers them; 0 when two vertices share a point or most
// corners have vertices of their own (the corners must be grouped); -1 when
// memory runs out. With points_distinct the caller knows that no two of the
// vertices have one point, which is then not looked at again.
int shared_vertex_groups(TopoTriangle* const* tris, std::size_t n, uint32_t* group, std::size_t* groups,
                         bool points_distinct) {
  const std::size_t m = 3 * n;
  if (m == 0 || m > static_cast<std::size_t>(INT32_MAX)) return 0;
  if (corners_mostly_fresh(tris, n)) return 0;
  constexpr std::size_t kGrain = std::size_t{1} << 14;
  using Range = tbb::blocked_range<std::size_t>;
  auto mark = [](MeshVertex* v) { return std::atomic_ref<int32_t>(v->mark); };
  mark_vertices_first_corner(tris, n);
  auto clear_marks = [&]() {
    tbb::parallel_for(Range(0, n, kGrain), [&](const Range& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i)
        for (MeshVertex* v : tris[i]->v) mark(v).store(0, std::memory_order_relaxed);
    });
  };
  auto vertex = [&](std::size_t k) { return tris[k / 3]->v[k % 3]; };
  ScratchScope scope;
  // Each corner's vertex named by its first corner, read once; every later
  // step works on these names.
  auto* first = scope.alloc<uint32_t>(m);
  if (!first) {
    clear_marks();
    return -1;
  }
  auto is_first = [&](std::size_t k) { return first[k] == k; };
  // The named vertices' points, in order of their first corners.
  const std::size_t blocks = (m + kGrain - 1) / kGrain;
  std::vector<std::size_t> at(blocks + 1, 0);
  tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
    std::size_t c = 0;
    for (std::size_t k = b * kGrain, e = std::min(m, (b + 1) * kGrain); k < e; ++k) {
      first[k] = static_cast<uint32_t>(vertex(k)->mark);
      c += is_first(k);
    }
    at[b + 1] = c;
  });
  // The marks go back to 0, through the first corners.
  auto clear_first_marks = [&]() {
    tbb::parallel_for(Range(0, m, kGrain), [&](const Range& r) {
      for (std::size_t k = r.begin(); k != r.end(); ++k)
        if (is_first(k)) vertex(k)->mark = 0;
    });
  };
  for (std::size_t b = 0; b < blocks; ++b) at[b + 1] += at[b];
  const std::size_t u = at[blocks];
  if (2 * u > m) {
    clear_first_marks();
    return 0;
  }
  float* xyz = points_distinct ? nullptr : scope.alloc<float>(3 * u);
  uint32_t* vgroup = points_distinct ? nullptr : scope.alloc<uint32_t>(u);
  // Whether a vertex's point has a NaN, at its first corner.
  auto* nan_at = scope.alloc<uint8_t>(m);
  if ((!points_distinct && (!xyz || !vgroup)) || !nan_at) {
    clear_first_marks();
    return -1;
  }
  tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
    std::size_t q = at[b];
    for (std::size_t k = b * kGrain, e = std::min(m, (b + 1) * kGrain); k < e; ++k)
      if (is_first(k)) {
        const float* p = vertex_point(vertex(k));
        if (xyz) std::memcpy(xyz + 3 * q++, p, 3 * sizeof(float));
        nan_at[k] = has_nan(p) ? 1 : 0;
      }
  });
  std::size_t g = u;
  if (!points_distinct && !point_groups(xyz, u, vgroup, &g)) {
    clear_first_marks();
    return -1;
  }
  if (g != u) {
    clear_first_marks();
    return 0;
  }
  if (group) {
    // As the corners' grouping numbers them: a finite vertex's corners are one
    // group, numbered at its first corner; every corner at a point with a NaN
    // is a group of its own.
    auto opens = [&](std::size_t k) { return is_first(k) || nan_at[first[k]]; };
    tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
      std::size_t c = 0;
      for (std::size_t k = b * kGrain, e = std::min(m, (b + 1) * kGrain); k < e; ++k) c += opens(k);
      at[b + 1] = c;
    });
    at[0] = 0;
    for (std::size_t b = 0; b < blocks; ++b) at[b + 1] += at[b];
    g = at[blocks];
    tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
      auto c = static_cast<uint32_t>(at[b]);
      for (std::size_t k = b * kGrain, e = std::min(m, (b + 1) * kGrain); k < e; ++k)
        if (opens(k)) group[k] = c++;
    });
    tbb::parallel_for(Range(0, m, kGrain), [&](const Range& r) {
      for (std::size_t k = r.begin(); k != r.end(); ++k)
        if (!opens(k)) group[k] = group[first[k]];
    });
  }
  clear_first_marks();
  if (groups) *groups = g;
  return 1;
}

// Each vertex of the triangles taken once, by whichever of its corners claims
// its scratch mark first: taken[k] says corner k took its vertex, at[b] counts
// those taken before block b of kTakeGrain triangles.
constexpr std::size_t kTakeGrain = std::size_t{1} << 14;

struct TakenVertices {
  uint8_t* taken = nullptr;
  std::size_t* at = nullptr;
  std::size_t blocks = 0;
  std::size_t count = 0;
};

// False when memory runs out. The taken vertices keep mark 1 until
// release_taken clears it.
bool take_vertices(TopoTriangle* const* tris, std::size_t n, ScratchScope& scope, TakenVertices* tv) {
  const std::size_t m = 3 * n;
  auto mark = [](MeshVertex* v) { return std::atomic_ref<int32_t>(v->mark); };
  const std::size_t blocks = (n + kTakeGrain - 1) / kTakeGrain;
  uint8_t* taken = scope.alloc<uint8_t>(m);
  std::size_t* at = scope.alloc<std::size_t>(blocks + 1);
  if (!taken || !at) return false;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, kTakeGrain), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i)
      for (MeshVertex* v : tris[i]->v) mark(v).store(0, std::memory_order_relaxed);
  });
  at[0] = 0;
  tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
    std::size_t c = 0;
    for (std::size_t i = b * kTakeGrain, e = std::min(n, (b + 1) * kTakeGrain); i < e; ++i)
      for (std::size_t k = 0; k < 3; ++k) {
        auto a = mark(tris[i]->v[k]);
        const bool first = a.load(std::memory_order_relaxed) == 0 && a.exchange(1, std::memory_order_relaxed) == 0;
        taken[3 * i + k] = first;
        c += first;
      }
    at[b + 1] = c;
  });
  for (std::size_t b = 0; b < blocks; ++b) at[b + 1] += at[b];
  *tv = TakenVertices{taken, at, blocks, at[blocks]};
  return true;
}

// Clears the taken vertices' marks, handing each to emit(slot, vertex) with
// slots 0.. in corner order.
template <class Emit>
void release_taken(TopoTriangle* const* tris, std::size_t n, const TakenVertices& tv, Emit&& emit) {
  const std::size_t m = 3 * n;
  tbb::parallel_for(std::size_t{0}, tv.blocks, [&](std::size_t b) {
    std::size_t slot = tv.at[b];
    for (std::size_t k = 3 * b * kTakeGrain, e = std::min(m, 3 * (b + 1) * kTakeGrain); k < e; ++k) {
      if (!tv.taken[k]) continue;
      MeshVertex* v = tris[k / 3]->v[k % 3];
      v->mark = 0;
      emit(slot++, v);
    }
  });
}

// shared_vertex_groups' answer without the groups, in one pass over the
// triangles on all cores: each vertex met (its scratch mark cleared) goes into
// one table by point, which tells whether two vertices have one point; a small
// table per thread skips the vertices it met lately. A table word holds the
// vertex's address (below 2^47) under bits of its point's hash, so that only a
// word of the same bits needs a look at its vertex. The answer does not depend
// on the order the vertices arrive in, nor on a triangle coming twice.
constexpr int kAddressBits = 47;
constexpr uint64_t kAddress = (uint64_t{1} << kAddressBits) - 1;

class ApartTable {
 public:
  // Room for `room` vertices in a table of about room / 0.7 words.
  bool init(ScratchScope& scope, std::size_t room) {
    room_ = room;
    cap_ = std::max<std::size_t>(1024, room / 7 * 10);
    words_ = scope.alloc<uint64_t>(cap_);
    if (!words_) return false;
    using Range = tbb::blocked_range<std::size_t>;
    tbb::parallel_for(Range(0, cap_, std::size_t{1} << 16), [&](const Range& r) {
      std::memset(static_cast<void*>(words_ + r.begin()), 0, (r.end() - r.begin()) * sizeof(uint64_t));
    });
    return true;
  }
  // 1 apart; 0 two vertices have one point; -2 more vertices than the room
  // (or an address above 2^47).
  int answer() const {
    if (together_.load()) return 0;
    return full_.load() || entries_.load() > room_ ? -2 : 1;
  }
  bool degenerate() const { return degenerate_.load(); }

  // The work of one task; finish() ends it.
  class Task {
   public:
    Task(ApartTable& t, std::vector<MeshVertex*>& near) : t_(t), near_(near) {
      if (near_.empty()) near_.assign(kNear, nullptr);
      skip_ = t_.together_.load(std::memory_order_relaxed) || t_.full_.load(std::memory_order_relaxed);
    }
    void triangle(MeshVertex* const* v) {
      degenerate_ = degenerate_ || v[0] == v[1] || v[1] == v[2] || v[0] == v[2];
      for (int c = 0; c < 3; ++c) {
        MeshVertex* w = v[c];
        const auto bits = reinterpret_cast<uint64_t>(w);
        MeshVertex*& seen = near_[static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> (64 - kNearBits))];
        if (seen == w) continue;
        seen = w;
        std::atomic_ref<int32_t> mark(w->mark);
        if (mark.load(std::memory_order_relaxed) != 0) mark.store(0, std::memory_order_relaxed);
        if (!skip_) queue(w, bits);
      }
    }
    void finish() {
      for (std::size_t k = pending_ > kAhead ? pending_ - kAhead : 0; k < pending_ && !skip_; ++k)
        add(ring_[k % kAhead]);
      if (added_) t_.entries_.fetch_add(added_, std::memory_order_relaxed);
      if (two_) t_.together_.store(true, std::memory_order_relaxed);
      if (degenerate_) t_.degenerate_.store(true, std::memory_order_relaxed);
    }

   private:
    static constexpr int kNearBits = 12;
    static constexpr std::size_t kNear = std::size_t{1} << kNearBits;
    static constexpr std::size_t kAhead = 8;  // vertices whose table words are fetched ahead
    static constexpr std::size_t kFlush = 64;  // vertices added before the count is told
    struct Pending {
      uint64_t word;
      std::size_t h;
    };

    // Vertex v joins the ring; the one it pushes out goes in.
    void queue(MeshVertex* v, uint64_t bits) {
      const float* p = vertex_point(v);
      if (has_nan(p)) return;
      if (bits > kAddress) {
        t_.full_.store(true, std::memory_order_relaxed);
        skip_ = true;
        return;
      }
      const uint32_t key[3] = {float_sort_key(p[0]), float_sort_key(p[1]), float_sort_key(p[2])};
      const uint64_t hash = point_hash(key);
      const auto h = static_cast<std::size_t>((static_cast<unsigned __int128>(hash) * t_.cap_) >> 64);
      __builtin_prefetch(&t_.words_[h]);
      Pending& q = ring_[pending_++ % kAhead];
      if (pending_ > kAhead) add(q);
      q = Pending{hash << kAddressBits | bits, h};
    }
    // The word in the table from slot h on, or another vertex at its point.
    void add(const Pending& q) {
      if (skip_) return;
      std::size_t h = q.h;
      for (std::size_t probes = 0; probes < t_.cap_; ++probes) {
        std::atomic_ref<uint64_t> slot(t_.words_[h]);
        uint64_t held = slot.load(std::memory_order_relaxed);
        if (held == 0 && slot.compare_exchange_strong(held, q.word, std::memory_order_relaxed)) {
          if (++added_ == kFlush) {
            if (t_.entries_.fetch_add(added_, std::memory_order_relaxed) + added_ > t_.room_)
              t_.full_.store(true, std::memory_order_relaxed);
            added_ = 0;
            skip_ = t_.full_.load(std::memory_order_relaxed) || t_.together_.load(std::memory_order_relaxed);
          }
          return;
        }
        if (held == q.word) return;
        if ((held ^ q.word) <= kAddress) {
          const float* p = vertex_point(reinterpret_cast<const MeshVertex*>(q.word & kAddress));
          const float* o = vertex_point(reinterpret_cast<const MeshVertex*>(held & kAddress));
          if (float_sort_key(p[0]) == float_sort_key(o[0]) && float_sort_key(p[1]) == float_sort_key(o[1]) &&
              float_sort_key(p[2]) == float_sort_key(o[2])) {
            two_ = skip_ = true;
            return;
          }
        }
        if (++h == t_.cap_) h = 0;
      }
      t_.full_.store(true, std::memory_order_relaxed);
      skip_ = true;
    }

    ApartTable& t_;
    std::vector<MeshVertex*>& near_;
    Pending ring_[kAhead];
    std::size_t pending_ = 0;
    std::size_t added_ = 0;
    bool skip_ = false;  // two vertices at one point found, or the table full
    bool two_ = false;
    bool degenerate_ = false;
  };

 private:
  uint64_t* words_ = nullptr;
  std::size_t cap_ = 0;
  std::size_t room_ = 0;
  std::atomic<std::size_t> entries_{0};
  std::atomic<bool> together_{false}, full_{false}, degenerate_{false};
};

// A table with room for `room` vertices run over the triangles by
// feed(table, nears): 1, 0, -2 as ApartTable::answer, -1 when memory runs
// out.
template <class Feed>
int apart_pass(std::size_t room, bool first, bool* degenerate, Feed&& feed) {
  ScratchScope scope;
  ApartTable table;
  if (!table.init(scope, room)) return -1;
  tbb::enumerable_thread_specific<std::vector<MeshVertex*>> nears;
  feed(table, nears, first);
  const int answer = table.answer();
  if (answer == 1 && degenerate) *degenerate = table.degenerate();
  return answer;
}

// A closed mesh has about half as many vertices as triangles: a table with
// room for a few more first; else room for the 3 n / 2 vertices beyond which
// the corners are grouped instead. feed(table, nears, first): first is true
// for the first pass only.
template <class Feed>
int apart_passes(std::size_t n, bool* degenerate, Feed&& feed) {
  int apart = apart_pass(n / 2 + n / 64 + 64, true, degenerate, feed);
  if (apart != -2) return apart;
  apart = apart_pass(3 * n / 2, false, degenerate, feed);
  return apart == -2 ? 0 : apart;
}

int shared_vertices_apart(TopoTriangle* const* tris, std::size_t n, bool* degenerate = nullptr) {
  const std::size_t m = 3 * n;
  if (m == 0 || m > static_cast<std::size_t>(INT32_MAX)) return 0;
  if (corners_mostly_fresh(tris, n)) return 0;
  return apart_passes(n, degenerate, [&](ApartTable& table, auto& nears, bool) {
    constexpr std::size_t kFetch = 8;  // triangles whose vertices are fetched ahead
    using Range = tbb::blocked_range<std::size_t>;
    tbb::parallel_for(Range(0, n, kTakeGrain), [&](const Range& r) {
      ApartTable::Task task(table, nears.local());
      for (std::size_t i = r.begin(); i != r.end(); ++i) {
        if (i + 2 * kFetch < r.end()) __builtin_prefetch(tris[i + 2 * kFetch]);
        if (i + kFetch < r.end()) {
          const TopoTriangle* t = tris[i + kFetch];
          __builtin_prefetch(t->v[0]);
          __builtin_prefetch(t->v[1]);
          __builtin_prefetch(t->v[2]);
        }
        task.triangle(tris[i]->v);
      }
      task.finish();
    });
  });
}

}  // namespace

int vertices_shared_apart(TopoTriangle* const* tris, std::size_t n, bool* degenerate) {
  return shared_vertices_apart(tris, n, degenerate);
}

int tree_vertices_shared_apart(TreeNode* root, uint32_t stamp, std::size_t n, bool* degenerate,
                               std::size_t* triangles, std::size_t* cornerless) {
  *triangles = *cornerless = 0;
  if (!root) return 0;
  std::vector<TreeNode*> leaves;
  try {
    tree_gather_leaves(root, leaves);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  // Corners mostly of vertices of their own: the first triangles tell.
  std::size_t sole = 0, looked = 0;
  for (std::size_t i = 0; i < leaves.size() && looked < 3 * 1024; ++i)
    for (const TriCell* c = leaves[i]->tris; c && looked < 3 * 1024; c = c->next) {
      const TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
      if (!has_corners(t)) continue;
      for (const MeshVertex* v : t->v) sole += v->refs == 1;
      looked += 3;
    }
  if (2 * sole > looked) return 0;
  std::atomic<std::size_t> with{0}, without{0};
  // Records stamped and counted as a collection stamps them, each at its
  // first sight; a later pass runs over every cell.
  auto feed = [&](ApartTable& table, auto& nears, bool first) {
    // Cells of a leaf are taken a batch at a time: their records fetched,
    // then their triangles, then the triangles' vertices a few ahead.
    constexpr std::size_t kBatch = 64;
    constexpr std::size_t kAhead = 6;
    using Range = tbb::blocked_range<std::size_t>;
    tbb::parallel_for(Range(0, leaves.size(), 16), [&](const Range& r) {
      ApartTable::Task task(table, nears.local());
      std::size_t have = 0, lack = 0;
      TriRecord* recs[kBatch];
      TopoTriangle* batch[kBatch];
      auto run = [&](std::size_t len) {
        std::size_t got = 0;
        for (std::size_t j = 0; j < len; ++j) {
          TriRecord* rec = recs[j];
          if (first && !record_stamp_first(rec, stamp)) continue;
          if (rec->topo) __builtin_prefetch(rec->topo);
          batch[got++] = rec->topo;
        }
        for (std::size_t j = 0; j < got; ++j) {
          if (j + kAhead < got && batch[j + kAhead]) {
            for (MeshVertex* v : batch[j + kAhead]->v) __builtin_prefetch(v);
          }
          TopoTriangle* t = batch[j];
          if (!has_corners(t)) {
            ++lack;
            continue;
          }
          ++have;
          task.triangle(t->v);
        }
      };
      for (std::size_t i = r.begin(); i != r.end(); ++i) {
        for (TriCell* c = leaves[i]->tris; c;) run(take_leaf_records(c, recs, kBatch));
      }
      task.finish();
      if (first) {
        with.fetch_add(have, std::memory_order_relaxed);
        without.fetch_add(lack, std::memory_order_relaxed);
      }
    });
  };
  const int apart = apart_passes(n, degenerate, feed);
  *triangles = with.load();
  *cornerless = without.load();
  return apart;
}

int vertices_weld_exact_tris(TopoTriangle* const* tris, std::size_t n, bool apart_checked) {
  const int shared = apart_checked ? 0 : shared_vertices_apart(tris, n);
  if (shared != 0) {
    if (shared < 0) return 0;
    // Nothing moves; the stop polls of the corners are made all the same.
    return topo_poll_stop_n(3 * n) == 3 * n ? 1 : 0;
  }
  ScratchScope scope;
  const std::size_t m = 3 * n;
  std::size_t g = 0;
  uint32_t* group = scope.alloc<uint32_t>(m);
  // Shared vertices that are not apart cannot group the corners: the points do.
  const int grouped = apart_checked ? corner_point_groups(tris, n, group, &g)
                                    : corner_point_groups_of_points(tris, n, group, &g);
  if (!group || !grouped) return 0;
  // The first corner of each group by the tie rule (triangle id, then corner)
  // donates its vertex: the smallest (id, corner) word of the group.
  auto* best = scope.alloc<uint64_t>(g);
  if (!best) return 0;
  constexpr std::size_t kGrain = std::size_t{1} << 14;
  using Range = tbb::blocked_range<std::size_t>;
  tbb::parallel_for(Range(0, g, kGrain), [&](const Range& r) {
    for (std::size_t q = r.begin(); q != r.end(); ++q) best[q] = UINT64_MAX;
  });
  tbb::parallel_for(Range(0, n, kGrain), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      const uint64_t id = static_cast<uint32_t>(tris[i]->id) ^ 0x80000000u;
      for (std::size_t k = 3 * i; k < 3 * i + 3; ++k) {
        const uint64_t word = id << 32 | k;
        std::atomic_ref<uint64_t> b(best[group[k]]);
        uint64_t seen = b.load(std::memory_order_relaxed);
        while (word < seen && !b.compare_exchange_weak(seen, word, std::memory_order_relaxed)) {
        }
      }
    }
  });
  // Corners take their group's vertex a block at a time: the new references
  // on all cores, then the old vertices released in corner order, as one
  // corner after the other would. A stop ends the merge at the corner whose
  // poll answered it.
  auto** old = scope.alloc<MeshVertex*>(std::min(m, kWeldBlock));
  auto** freed = scope.alloc<MeshVertex*>(std::min(m, kWeldBlock));
  if (!old || !freed) return 0;
  for (std::size_t a = 0; a < m; a += kWeldBlock) {
    std::size_t b = std::min(m, a + kWeldBlock), stop = b;
    for (std::size_t k = a; k < b; ++k) {
      if (topo_poll_stop()) {
        stop = k;
        break;
      }
    }
    std::atomic<bool> shared_old{false};  // an old vertex held by more than its corner
    tbb::parallel_for(Range(a, stop, kGrain), [&](const Range& r) {
      bool shared = false;
      for (std::size_t k = r.begin(); k != r.end(); ++k) {
        const auto p = static_cast<uint32_t>(best[group[k]]);
        MeshVertex*& slot = tris[k / 3]->v[k % 3];
        MeshVertex* v = tris[p / 3]->v[p % 3];
        if (p == k || slot == v) {
          old[k - a] = nullptr;
          continue;
        }
        old[k - a] = slot;
        shared = shared || slot->refs != 1;
        slot = v;
        std::atomic_ref<int32_t>(v->refs).fetch_add(1, std::memory_order_relaxed);
      }
      if (shared) shared_old.store(true, std::memory_order_relaxed);
    });
    if (shared_old.load()) {
      for (std::size_t k = a; k < stop; ++k) {
        if (k + 16 < stop && old[k + 16 - a]) __builtin_prefetch(old[k + 16 - a]);
        if (old[k - a]) vertex_release(old[k - a]);
      }
    } else {
      release_sole_vertices(old, stop - a, freed);
    }
    if (stop < b) return 0;
  }
  return 1;
}

namespace {

// The tolerance weld's sweep sorts the corners by point (the sweep's axis
// first; equal points in tie order: triangle id, then corner) and runs through
// them: a corner not yet taken takes every later one within the tolerance,
// skipping those taken, up to the first that is not. Corners at one finite
// point always go together, so the sweep runs on units (the corners of one
// point in tie order, the first its head); a point that is not finite is
// within nothing. A gap wider than the tolerance on the first axis ends every
// run, so the stretches between such gaps are worked on all cores.

constexpr uint8_t kUnitFinite = 1;   // the unit's point is finite
constexpr uint8_t kUnitUniform = 2;  // all its corners hold one vertex

// Units of the sweep: corners[beg[u]..beg[u + 1]) in tie order, the point of
// the head (three floats), flags and the head's tie word.
struct WeldUnits {
  std::size_t count = 0;
  uint32_t* beg = nullptr;
  uint32_t* corners = nullptr;
  float* point = nullptr;
  uint8_t* flags = nullptr;
  uint64_t* head_tie = nullptr;

  bool alloc(ScratchScope& scope, std::size_t units, std::size_t m) {
    beg = scope.alloc<uint32_t>(units + 1);
    corners = scope.alloc<uint32_t>(m);
    point = scope.alloc<float>(3 * units);
    flags = scope.alloc<uint8_t>(units);
    head_tie = scope.alloc<uint64_t>(units);
    return beg && corners && point && flags && head_tie;
  }
};

using WeldRange = tbb::blocked_range<std::size_t>;
constexpr std::size_t kWeldGrain = std::size_t{1} << 12;
constexpr std::size_t kTriGrain = std::size_t{1} << 14;

inline uint64_t tie_word(const int32_t* ids, uint32_t k) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(ids[k / 3]) ^ 0x80000000u) << 32) | k;
}

// Sorts each unit's corners in tie order and sets its head's tie word.
void units_order_corners(WeldUnits& u, const int32_t* ids) {
  tbb::parallel_for(WeldRange(0, u.count, kWeldGrain), [&](const WeldRange& r) {
    for (std::size_t q = r.begin(); q != r.end(); ++q) {
      uint32_t* lo = u.corners + u.beg[q];
      uint32_t* hi = u.corners + u.beg[q + 1];
      if (hi - lo > 1) {
        std::sort(lo, hi, [ids](uint32_t a, uint32_t b) { return tie_word(ids, a) < tie_word(ids, b); });
      }
      u.head_tie[q] = tie_word(ids, *lo);
    }
  });
}

// Units of the corners' current points: the exact point groups.
bool units_from_points(TopoTriangle* const* tris, std::size_t n, const int32_t* ids,
                       ScratchScope& scope, WeldUnits& u, WeldUnits& spare, bool points_distinct) {
  const std::size_t m = 3 * n;
  uint32_t* group = scope.alloc<uint32_t>(m);
  std::size_t g = 0;
  if (!group) return false;
  // Corners welded exactly before are grouped by their vertices; each such
  // unit's corners hold one vertex already.
  const int shared = shared_vertex_groups(tris, n, group, &g, points_distinct);
  if (shared < 0 || (shared == 0 && !corner_point_groups_of_points(tris, n, group, &g))) return false;
  const uint8_t finite_flags = shared > 0 ? kUnitFinite | kUnitUniform : kUnitFinite;
  if (!u.alloc(scope, g, m) || !spare.alloc(scope, g, m)) return false;
  u.count = g;
  uint32_t* at = spare.beg;  // fill positions
  tbb::parallel_for(WeldRange(0, g + 1, kWeldGrain), [&](const WeldRange& r) {
    for (std::size_t q = r.begin(); q != r.end(); ++q) u.beg[q] = 0;
  });
  tbb::parallel_for(WeldRange(0, m, kWeldGrain), [&](const WeldRange& r) {
    for (std::size_t k = r.begin(); k != r.end(); ++k)
      std::atomic_ref<uint32_t>(u.beg[group[k] + 1]).fetch_add(1, std::memory_order_relaxed);
  });
  for (std::size_t q = 0; q < g; ++q) u.beg[q + 1] += u.beg[q];
  tbb::parallel_for(WeldRange(0, g, kWeldGrain), [&](const WeldRange& r) {
    for (std::size_t q = r.begin(); q != r.end(); ++q) at[q] = u.beg[q];
  });
  tbb::parallel_for(WeldRange(0, m, kWeldGrain), [&](const WeldRange& r) {
    for (std::size_t k = r.begin(); k != r.end(); ++k) {
      const uint32_t pos = std::atomic_ref<uint32_t>(at[group[k]]).fetch_add(1, std::memory_order_relaxed);
      u.corners[pos] = static_cast<uint32_t>(k);
    }
  });
  units_order_corners(u, ids);
  tbb::parallel_for(WeldRange(0, g, kWeldGrain), [&](const WeldRange& r) {
    for (std::size_t q = r.begin(); q != r.end(); ++q) {
      const uint32_t h = u.corners[u.beg[q]];
      const float* p = corner_point(tris, h);
      std::memcpy(u.point + 3 * q, p, 3 * sizeof(float));
      const bool finite = std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
      u.flags[q] = finite ? finite_flags : 0;
    }
  });
  return true;
}

// Whether the tolerance weld has nothing to do: corners at one point already
// share one vertex and no sweep would join two vertices. Each vertex is taken
// once by whichever corner claims its scratch mark first (cleared again
// after). Mostly no two taken points are within t on every axis (equal points
// are), which a look along x tells: each point is compared with those
// following it within t on x, up to a budget of pairs. Otherwise each sweep's
// order is checked: with every unit one vertex, a sweep joins nothing when no
// two points next to each other in its order are within t (a head meets only
// its neighbour), and the next sweep then has the same units. 1 yes; 0 no;
// -1 when memory runs out. The answer does not depend on the triangles' order
// or the threads.
//
// With `close_is_no`, two taken points within t on every axis answer 0 at
// once (for the weld, which then finds what joins; without joins it changes
// nothing).
// Whether the tolerance weld takes the apart check's sorted points as the
// proof that no two vertices have one point (off: it groups the points again).
bool g_distinct_from_sort = true;
// Welds that took that proof.
std::atomic<std::size_t> g_distinct_taken{0};

// With `taken`, its vertices are those the triangles' corners would take,
// in any order (the points are sorted before any look), their marks clear.
int tol_vertices_apart(TopoTriangle* const* tris, std::size_t n, double t, bool close_is_no = false,
                       bool* distinct = nullptr, const WeldTakenVertices* taken = nullptr) {
  if (distinct) *distinct = false;
  const std::size_t m = 3 * n;
  if (m == 0 || m > static_cast<std::size_t>(INT32_MAX)) return 0;
  if (corners_mostly_fresh(tris, n)) return 0;
  using Range = tbb::blocked_range<std::size_t>;
  ScratchScope scope;
  struct Keys {
    uint32_t k[3];
    float at(int axis) const { return sort_key_float(k[axis]); }
  };
  auto key_of = [](const MeshVertex* v) {
    const float* p = vertex_point(v);
    return Keys{{float_sort_key(p[0]), float_sort_key(p[1]), float_sort_key(p[2])}};
  };
  std::size_t u = 0;
  Keys* pts = nullptr;
  if (taken) {
    u = taken->count;
    if (2 * u > m) return 0;
    pts = scope.alloc<Keys>(u);
    if (!pts) return -1;
    tbb::parallel_for(Range(0, u, kWeldGrain), [&](const Range& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i) pts[i] = key_of(taken->vertices[i]);
    });
  } else {
    TakenVertices tv;
    if (!take_vertices(tris, n, scope, &tv)) return -1;
    u = tv.count;
    pts = 2 * u > m ? nullptr : scope.alloc<Keys>(u);
    release_taken(tris, n, tv, [&](std::size_t slot, const MeshVertex* v) {
      if (pts) pts[slot] = key_of(v);
    });
    if (2 * u > m) return 0;
    if (!pts) return -1;
  }
  auto sort_from = [&](int first) {
    const int second = (first + 1) % 3, third = (first + 2) % 3;
    tbb::parallel_sort(pts, pts + u, [=](const Keys& a, const Keys& b) {
      if (a.k[first] != b.k[first]) return a.k[first] < b.k[first];
      if (a.k[second] != b.k[second]) return a.k[second] < b.k[second];
      return a.k[third] < b.k[third];
    });
  };
  auto close = [&](const Keys& a, const Keys& b) {
    return within(a.at(2), b.at(2), t) && within(a.at(1), b.at(1), t) && within(a.at(0), b.at(0), t);
  };
  // First whether any two points are within t: each is compared with those
  // following it within t on x, up to a budget of pairs.
  sort_from(0);
  if (distinct && g_distinct_from_sort) {
    // Equal points lie side by side now.
    std::atomic<bool> equal{false};
    tbb::parallel_for(Range(1, std::max<std::size_t>(u, 1), kTriGrain), [&](const Range& r) {
      for (std::size_t i = r.begin(); i != r.end() && !equal.load(std::memory_order_relaxed); ++i)
        if (pts[i - 1].k[0] == pts[i].k[0] && pts[i - 1].k[1] == pts[i].k[1] && pts[i - 1].k[2] == pts[i].k[2])
          equal.store(true, std::memory_order_relaxed);
    });
    *distinct = !equal.load();
  }
  const std::size_t budget = 8 * u + 4096;
  std::atomic<std::size_t> pairs{0};
  std::atomic<bool> ended{false}, found_close{false};
  tbb::parallel_for(Range(0, u, kWeldGrain), [&](const Range& r) {
    std::size_t local = 0;
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      if (ended.load(std::memory_order_relaxed)) return;
      const float x = pts[i].at(0);
      for (std::size_t j = i + 1; j < u && within(x, pts[j].at(0), t); ++j) {
        if (close(pts[i], pts[j])) {
          found_close.store(true, std::memory_order_relaxed);
          ended.store(true, std::memory_order_relaxed);
          return;
        }
        if (++local == 1024) {
          if (pairs.fetch_add(local, std::memory_order_relaxed) + local > budget) {
            ended.store(true, std::memory_order_relaxed);
            return;
          }
          local = 0;
        }
      }
    }
  });
  if (!ended.load()) return 1;
  if (close_is_no && found_close.load()) return 0;
  // Close points, or too many to tell: with every unit of the sweeps one
  // vertex, a sweep joins nothing when no two points next to each other in
  // its order are within t (a head meets only its neighbour), and the next
  // sweep then has the same units.
  for (int first = 0; first < 3; ++first) {
    if (first > 0) sort_from(first);
    std::atomic<bool> found{false};
    tbb::parallel_for(Range(1, std::max<std::size_t>(u, 1), kTriGrain), [&](const Range& r) {
      if (found.load(std::memory_order_relaxed)) return;
      for (std::size_t i = r.begin(); i != r.end(); ++i) {
        if (close(pts[i - 1], pts[i])) {
          found.store(true, std::memory_order_relaxed);
          return;
        }
      }
    });
    if (found.load()) return 0;
  }
  return 1;
}

// One sweep with `first` the leading axis. Corners move to the vertex of their
// run's head; vertices left without references go back to the pool in the
// order the corners gave them up. *merged tells whether any two units joined.
// Unless `last`, u becomes the next sweep's units. 0 when the stop poll
// answered (after the merges before it) or memory ran out.
int weld_tol_sweep(TopoTriangle* const* tris, const int32_t* ids, std::size_t m, int first, double t,
                   WeldUnits& u, WeldUnits& spare, bool* merged, bool last) {
  ScratchScope scope;
  const std::size_t count = u.count;
  PointKey* keys = scope.alloc<PointKey>(count);
  float* sp = scope.alloc<float>(3 * count);   // points in sorted order
  uint32_t* rep = scope.alloc<uint32_t>(count);  // sorted position of the run's head
  uint8_t* taken = scope.alloc_zero<uint8_t>(count);
  uint32_t* nfreed = scope.alloc_zero<uint32_t>(count);
  auto** oldest = scope.alloc<MeshVertex*>(count);  // per sorted unit: its chain of vertices
  auto** newest = scope.alloc<MeshVertex*>(count);  // given back, and the chain before it
  auto** before = scope.alloc<MeshVertex*>(count);
  if (!keys || !sp || !rep || !taken || !nfreed || !oldest || !newest || !before) return 0;
  tbb::parallel_for(WeldRange(0, count, kWeldGrain), [&](const WeldRange& r) {
    for (std::size_t q = r.begin(); q != r.end(); ++q) {
      const float* p = u.point + 3 * q;
      keys[q] = PointKey{{float_sort_key(p[first]), float_sort_key(p[(first + 1) % 3]),
                          float_sort_key(p[(first + 2) % 3])},
                         static_cast<uint32_t>(q)};
    }
  });
  const uint64_t* head_tie = u.head_tie;
  tbb::parallel_sort(keys, keys + count, [head_tie](const PointKey& a, const PointKey& b) {
    if (a.k[0] != b.k[0]) return a.k[0] < b.k[0];
    if (a.k[1] != b.k[1]) return a.k[1] < b.k[1];
    if (a.k[2] != b.k[2]) return a.k[2] < b.k[2];
    return head_tie[a.idx] < head_tie[b.idx];
  });
  tbb::parallel_for(WeldRange(0, count, kWeldGrain), [&](const WeldRange& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i)
      std::memcpy(sp + 3 * i, u.point + 3 * std::size_t{keys[i].idx}, 3 * sizeof(float));
  });
  // Stretches between gaps on the first axis, a few per core.
  auto gap_before = [&](std::size_t i) {
    return i == 0 || !within(sp[3 * (i - 1) + first], sp[3 * i + first], t);
  };
  const std::size_t pieces = std::max<std::size_t>(1, std::min<std::size_t>(count / 4096, 1024));
  std::vector<std::size_t> cut(pieces + 1, count);
  cut[0] = 0;
  for (std::size_t c = 1; c < pieces; ++c) {
    std::size_t s = std::max(c * (count / pieces), cut[c - 1]);
    while (s < count && !gap_before(s)) ++s;
    cut[c] = s;
  }
  tbb::parallel_for(std::size_t{0}, pieces, [&](std::size_t c) {
    const std::size_t hi = cut[c + 1];
    for (std::size_t i = cut[c]; i < hi; ++i) {
      if (taken[i]) continue;
      rep[i] = static_cast<uint32_t>(i);
      const float* q = sp + 3 * i;
      for (std::size_t j = i + 1; j < hi; ++j) {
        if (taken[j]) continue;
        if (!points_within(q, sp + 3 * j, t)) break;
        taken[j] = 1;
        rep[j] = static_cast<uint32_t>(i);
      }
    }
  });
  // The sweep polls once per corner in sorted order; a stop ends it before
  // the head whose poll answered it.
  const std::size_t stop = topo_poll_stop_n(m);
  std::size_t heads_done = count;  // runs whose heads come before the stop
  if (stop < m) {
    std::size_t pos = 0;
    heads_done = 0;
    while (heads_done < count && pos < stop) {
      const uint32_t q = keys[heads_done].idx;
      pos += u.beg[q + 1] - u.beg[q];
      ++heads_done;
    }
  }
  // Corners take their head's vertex, one unit at a time; a unit's old
  // vertices are held by its own corners only, so their counts drop here.
  // Those left without references are chained as the pool chains what it is
  // given (each to the one before), a chain per unit in tie order.
  std::atomic<bool> joined{false};
  tbb::parallel_for(WeldRange(0, count, kWeldGrain / 4), [&](const WeldRange& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      const uint32_t q = keys[i].idx;
      const uint32_t head = rep[i];
      if (head >= heads_done || !(u.flags[q] & kUnitFinite)) continue;
      if (head != i) joined.store(true, std::memory_order_relaxed);
      if (head == i && (u.flags[q] & kUnitUniform)) continue;
      const uint32_t hc = u.corners[u.beg[keys[head].idx]];
      MeshVertex* nv = tris[hc / 3]->v[hc % 3];
      std::atomic_ref<int32_t> nv_refs(nv->refs);
      uint32_t gone = 0;
      MeshVertex* first_gone = nullptr;
      MeshVertex* last_gone = nullptr;
      for (uint32_t j = u.beg[q]; j < u.beg[q + 1]; ++j) {
        const uint32_t k = u.corners[j];
        MeshVertex*& slot = tris[k / 3]->v[k % 3];
        MeshVertex* old = slot;
        if (old == nv) continue;
        slot = nv;
        nv_refs.fetch_add(1, std::memory_order_relaxed);
        if (old->refs > 0 && --old->refs == 0) {
          if (last_gone)
            std::memcpy(static_cast<void*>(old), &last_gone, sizeof(void*));
          else
            first_gone = old;
          last_gone = old;
          ++gone;
        }
      }
      nfreed[i] = gone;
      oldest[i] = first_gone;
      newest[i] = last_gone;
    }
  });
  // The units' chains joined in sorted order and given back at once.
  MeshVertex* chain_oldest = nullptr;
  MeshVertex* chain_newest = nullptr;
  std::size_t chain_n = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (nfreed[i] == 0) continue;
    before[i] = chain_newest;
    if (!chain_oldest) chain_oldest = oldest[i];
    chain_newest = newest[i];
    chain_n += nfreed[i];
  }
  tbb::parallel_for(WeldRange(0, count, kWeldGrain), [&](const WeldRange& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i)
      if (nfreed[i] != 0 && before[i]) std::memcpy(static_cast<void*>(oldest[i]), &before[i], sizeof(void*));
  });
  mesh_pool_free_chain(POOL_VERTEX, chain_oldest, chain_newest, chain_n);
  if (stop < m) return 0;
  *merged = joined.load();
  if (last) return 1;
  if (!*merged) {
    tbb::parallel_for(WeldRange(0, count, kWeldGrain), [&](const WeldRange& r) {
      for (std::size_t q = r.begin(); q != r.end(); ++q)
        if (u.flags[q] & kUnitFinite) u.flags[q] |= kUnitUniform;
    });
    return 1;
  }
  // The next sweep's units: each head with the units it took, which follow it
  // in sorted order.
  uint32_t* head_pos = nfreed;
  std::size_t heads = 0;
  spare.beg[0] = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const uint32_t q = keys[i].idx;
    if (rep[i] == i) {
      head_pos[heads++] = static_cast<uint32_t>(i);
      spare.beg[heads] = spare.beg[heads - 1];
    }
    spare.beg[heads] += u.beg[q + 1] - u.beg[q];
  }
  spare.count = heads;
  tbb::parallel_for(WeldRange(0, heads, kWeldGrain / 4), [&](const WeldRange& r) {
    for (std::size_t w = r.begin(); w != r.end(); ++w) {
      const std::size_t lo = head_pos[w], hi = w + 1 < heads ? head_pos[w + 1] : count;
      uint32_t* dst = spare.corners + spare.beg[w];
      uint32_t* at = dst;
      for (std::size_t i = lo; i < hi; ++i) {
        const uint32_t q = keys[i].idx;
        at = std::copy(u.corners + u.beg[q], u.corners + u.beg[q + 1], at);
      }
      if (hi - lo > 1)
        std::sort(dst, at, [ids](uint32_t a, uint32_t b) { return tie_word(ids, a) < tie_word(ids, b); });
      const uint32_t q = keys[lo].idx;
      spare.head_tie[w] = tie_word(ids, dst[0]);
      std::memcpy(spare.point + 3 * w, u.point + 3 * std::size_t{q}, 3 * sizeof(float));
      spare.flags[w] = (u.flags[q] & kUnitFinite) ? (kUnitFinite | kUnitUniform) : 0;
    }
  });
  std::swap(u, spare);
  return 1;
}

}  // namespace

void weld_tol_set_distinct_from_sort(bool on) { g_distinct_from_sort = on; }
std::size_t weld_tol_distinct_from_sort_taken() { return g_distinct_taken.load(); }

int vertices_apart_tol(TopoTriangle* const* tris, std::size_t n, const float* tol) {
  const double t = tol ? static_cast<double>(*tol) : 0.0;
  return t >= 0.0 ? tol_vertices_apart(tris, n, t) : 0;
}

int vertices_weld_tol(TriCell* list, int, const float* tol, MeshContext*) {
  ScratchScope scope;
  TopoTriangle** tris = nullptr;
  std::size_t n = 0;
  if (!gather_triangles(list, scope, tris, n)) return 0;
  return vertices_weld_tol_tris(tris, n, tol);
}

int vertices_weld_tol_tris(TopoTriangle* const* tris, std::size_t n, const float* tol) {
  return vertices_weld_tol_tris_taken(tris, n, tol, nullptr);
}

int vertices_weld_tol_tris_taken(TopoTriangle* const* tris, std::size_t n, const float* tol,
                                 const WeldTakenVertices* taken, bool* unmoved) {
  if (unmoved) *unmoved = false;
  const double t = tol ? static_cast<double>(*tol) : 0.0;
  const std::size_t m = 3 * n;
  if (m >= 0xffffffffu) return 0;
  // Nothing moves; each sweep's stop polls are made all the same.
  auto polls_only = [&] {
    for (int sweep = 0; sweep < 3; ++sweep)
      if (topo_poll_stop_n(m) < m) return 0;
    if (unmoved) *unmoved = true;
    return 1;
  };
  // Nothing is within such a tolerance, not even equal points.
  if (!(t >= 0.0)) return polls_only();
  if (m == 0) {
    if (unmoved) *unmoved = true;
    return 1;
  }
  bool distinct = false;
  if (tol_vertices_apart(tris, n, t, true, &distinct, taken) > 0) return polls_only();
  ScratchScope scope;
  auto* ids = scope.alloc<int32_t>(n);
  if (!ids) return 0;
  tbb::parallel_for(WeldRange(0, n, kWeldGrain), [&](const WeldRange& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) ids[i] = tris[i]->id;
  });
  WeldUnits units, spare;
  if (distinct) ++g_distinct_taken;
  if (!units_from_points(tris, n, ids, scope, units, spare, distinct)) return 0;
  for (int first = 0; first < 3; ++first) {
    bool merged = false;
    if (!weld_tol_sweep(tris, ids, m, first, t, units, spare, &merged, first == 2)) return 0;
  }
  return 1;
}

int tree_weld_close_vertices(TreeNode* root, MeshContext*) {
  leaf_weld(root, static_cast<double>(point_tolerance));
  return 1;
}

namespace {

// After a weld: a user stop ends the merge; only a failure falls back to the
// leaf weld over root.
int merge_outcome(int ok, TreeNode* root, int* err, MeshContext* ctx) {
  if (ok) return 1;
  if (topology_state().stop_answered) return 0;
  if (ctx && root && tree_weld_close_vertices(root, ctx)) return 1;
  set_err(err);
  return 0;
}

}  // namespace

int topo_merge_vertices(TriCell* list, int count, const float* tol, int* err, MeshContext* ctx) {
  topology_state().stop_answered = 0;
  weld_record_drop(ctx);  // the whole build records its own
  const int ok = (tol && *tol > 0.0f) ? vertices_weld_tol(list, count, tol, ctx)
                                      : vertices_weld_exact(list, count, ctx);
  return merge_outcome(ok, ctx ? ctx->tree : nullptr, err, ctx);
}

int topo_merge_vertex_array(TopoTriangle* const* tris, std::size_t n, const float* tol, TreeNode* root,
                            int* err, MeshContext* ctx) {
  topology_state().stop_answered = 0;
  weld_record_drop(ctx);  // the whole build records its own
  const int ok = (tol && *tol > 0.0f) ? vertices_weld_tol_tris(tris, n, tol) : vertices_weld_exact_tris(tris, n);
  return merge_outcome(ok, root, err, ctx);
}

// ---- Snapping ------------------------------------------------------------------------------

int trirec_snap_vertices(TriRecord* rec, int* err, MeshContext* ctx) {
  TopoTriangle* t = rec ? rec->topo : nullptr;
  if (!t || !ctx) return 1;
  const double tol = point_tolerance;
  for (int k = 0; k < 3; ++k) {
    if (!t->v[k]) continue;
    float p[3] = {t->v[k]->x, t->v[k]->y, t->v[k]->z};
    TriCell* list = nullptr;
    if (!collect_cube(p, tol, &list, ctx)) {
      trilist_free(&list, ctx);
      set_err(err);
      return 0;
    }
    MeshVertex* found = nearest_vertex(list, p, tol, t);
    trilist_free(&list, ctx);
    if (!found) continue;
    if (found != t->v[k]) {
      slot_take(t, k, found);
      if (!grow_record_to(rec, vertex_point(found), ctx)) {
        set_err(err);
        return 0;
      }
    }
    // Corners near the found vertex elsewhere give theirs up for it.
    if (!collect_cube(vertex_point(found), tol, &list, ctx)) {
      trilist_free(&list, ctx);
      set_err(err);
      return 0;
    }
    vertex_addref(found);  // kept alive while corners move
    bool ok = true;
    for (TriCell* c = list; c && ok; c = c->next) {
      TriRecord* ur = c->tri;
      TopoTriangle* u = ur ? ur->topo : nullptr;
      if (!u) continue;
      bool changed = false;
      for (int m = 0; m < 3; ++m) {
        MeshVertex* v = u->v[m];
        if (!v || v == found) continue;
        if (!points_within(vertex_point(found), vertex_point(v), tol)) continue;
        slot_take(u, m, found);
        changed = true;
      }
      if (changed && !grow_record_to(ur, vertex_point(found), ctx)) ok = false;
    }
    trilist_free(&list, ctx);
    vertex_release(found);
    if (!ok) {
      set_err(err);
      return 0;
    }
  }
  return 1;
}

int trilist_snap_vertices(TriCell* list, int* err, MeshContext* ctx) {
  if (!ctx) return 1;
  const double tol = point_tolerance;
  for (TriCell* c = list; c; c = c->next) {
    TriRecord* rec = c->tri;
    TopoTriangle* t = rec ? rec->topo : nullptr;
    if (!t) continue;
    for (int k = 0; k < 3; ++k) {
      if (!t->v[k]) continue;
      float p[3] = {t->v[k]->x, t->v[k]->y, t->v[k]->z};
      TriCell* around = nullptr;
      if (!collect_cube(p, tol, &around, ctx)) {
        trilist_free(&around, ctx);
        set_err(err);
        return 0;
      }
      MeshVertex* found = nearest_vertex(around, p, tol, nullptr);
      trilist_free(&around, ctx);
      if (!found || found == t->v[k]) continue;
      slot_take(t, k, found);
      if (!grow_record_to(rec, vertex_point(found), ctx)) {
        set_err(err);
        return 0;
      }
    }
  }
  return 1;
}

// ---- Closeness -----------------------------------------------------------------------------

int coord_close_axis(const float* a, const float* b, const float* tol, int axis) {
  if (axis < 0 || axis > 2) return 0;
  double t = tol ? static_cast<double>(*tol) : 0.0;
  return within(a[axis], b[axis], t) ? 1 : 0;
}

int coord_close_x(const float* a, const float* b, const float* tol) {
  return coord_close_axis(a, b, tol, 0);
}
int coord_close_y(const float* a, const float* b, const float* tol) {
  return coord_close_axis(a, b, tol, 1);
}
int coord_close_z(const float* a, const float* b, const float* tol) {
  return coord_close_axis(a, b, tol, 2);
}

int points_close_tol(const float* a, const float* b, const float* tol) {
  return coord_close_z(a, b, tol) && coord_close_y(a, b, tol) && coord_close_x(a, b, tol);
}
