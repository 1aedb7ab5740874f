#include "mesh/mesh_context.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <span>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_reduce.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/parallel_sort.h>

#include "core/shell.h"
#include "mesh/kept_result.h"
#include "mesh/kept_walks.h"
#include "mesh/kernel_values.h"
#include "mesh/mesh_read.h"
#include "mesh/pointer_map.h"
#include "mesh/treequery.h"
#include "mesh/pool.h"
#include "mesh/record_places.h"
#include "mesh/tolerance.h"
#include "mesh/tree_build.h"
#include "mesh/tree_walk.h"
#include "mesh/vecbox.h"
#include "util/unfilled_vector.h"

double coordinate_limit = 1e10;
double plane_parallel_cos = 0.9998;
double plane_distance_factor = 10.0;
int& tree_refile_listed = g_mesh_kernel.tree_refile_listed;
unsigned long long& tree_refile_indexed = g_mesh_kernel.tree_refile_indexed;
unsigned long long& tree_point_indexed = g_mesh_kernel.tree_point_indexed;
unsigned& tree_remove_split_min = g_mesh_kernel.tree_remove_split_min;
bool& tree_remove_marks_apart = g_mesh_kernel.tree_remove_marks_apart;
bool& tree_collect_box_apart = g_mesh_kernel.tree_collect_box_apart;
unsigned& tree_insert_split_min = g_mesh_kernel.tree_insert_split_min;
bool& tree_insert_by_leaves = g_mesh_kernel.tree_insert_by_leaves;
unsigned long long& tree_insert_leaf_batches = g_mesh_kernel.tree_insert_leaf_batches;

namespace {

// ---- Tool hooks state ---------------------------------------------------------

struct ToolHookState {
  int last_percent = -1;
  bool aborted = false;  // sticky: only the first stop prints
  bool has_name = false;
  std::string name;
};
ToolHookState& hooks() {
  static ToolHookState s;
  return s;
}

// ---- Handle table -------------------------------------------------------------

// A handle is (generation << 21) | slot number: each slot counts its own
// generations, so a handle kept past its context's end finds nothing, also
// when the slot holds a newer context (until that slot was taken 1023 times
// more). The table holds up to 2^21 - 1 contexts, more groups than a model's
// memory takes.
constexpr int32_t kSlotBits = 21;
constexpr std::size_t kMaxSlots = (std::size_t{1} << kSlotBits) - 1;
constexpr int32_t kMaxGeneration = (int32_t{1} << (31 - kSlotBits)) - 1;

struct HandleSlot {
  MeshContext* ctx = nullptr;
  int32_t generation = 0;  // of the slot's last context
};

struct HandleTable {
  // Slots are never dropped: a slot keeps its generation through a reset,
  // so that handles made before it do not find the contexts made after it.
  std::vector<HandleSlot> slots;
  std::unordered_map<const MeshContext*, std::size_t> slot_of;  // contexts holding a slot
  std::set<std::size_t> free_slots;                             // empty slots below the end

  void clear() {
    slot_of.clear();
    free_slots.clear();
    for (std::size_t i = 0; i < slots.size(); ++i) {
      slots[i].ctx = nullptr;
      free_slots.insert(free_slots.end(), i);
    }
  }
};

HandleTable& handle_table() {
  static HandleTable t;
  return t;
}

void drop_handle(MeshContext* ctx) {
  HandleTable& t = handle_table();
  auto it = t.slot_of.find(ctx);
  if (it == t.slot_of.end()) return;
  const std::size_t slot = it->second;
  t.slot_of.erase(it);
  t.slots[slot].ctx = nullptr;  // the generation stays for the slot's next context
  try {
    t.free_slots.insert(slot);
  } catch (const std::bad_alloc&) {
    // The slot is not reused; the context is freed all the same.
  }
}

// The context record itself and what it owns besides its tree (already freed
// or left to the pools) and run state; its handle stops answering.
void free_context_record(MeshContext* ctx) {
  kept_result_free(ctx);
  tree_locator_off(ctx);
  ctx->tree = nullptr;
  mesh_free(ctx->cb_data, 0, nullptr);
  mesh_free(ctx->alloc_ctx, 0, nullptr);
  drop_handle(ctx);
  mesh_free(ctx, sizeof(MeshContext), nullptr);
}

int32_t handle_of(std::size_t slot, int32_t generation) {
  return generation << kSlotBits | static_cast<int32_t>(slot + 1);
}

int neighbour_class(const TopoTriangle* t) {
  int n = (t->nb[0] != nullptr) + (t->nb[1] != nullptr) + (t->nb[2] != nullptr);
  return n == 3 ? 2 : 1;
}

// ---- Tree helpers -----------------------------------------------------------

// The three-axis test without early exits: the walks' outcomes here are
// hard to predict, and the answer is the same.
inline bool overlaps(const float* a, const float* b, uint32_t dims) {
  if (dims == 3)
    return static_cast<bool>((a[0] <= b[3]) & (b[0] <= a[3]) & (a[1] <= b[4]) & (b[1] <= a[4]) &
                             (a[2] <= b[5]) & (b[2] <= a[5]));
  return box_overlaps_inline(a, b, static_cast<int>(dims));
}

TreeNode* new_node(const float* box) {
  TreeNode* n = pool_new<TreeNode>(POOL_NODE);
  if (!n) return nullptr;
  if (box)
    box_copy(box, n->box);
  else
    box_init_empty(n->box);
  return n;
}

void note_leaf_size(TreeNode* leaf, MeshContext* ctx) {
  if (leaf->count > ctx->max_leaf) ctx->max_leaf = leaf->count;
}

// ---- Leaf locator -------------------------------------------------------------

// Leaves of at least this many cells get an index when a removal reaches them.
constexpr uint32_t kLocateMin = 64;
// Leaves of at least this many cells get a corner index when a point
// collection reaches them.
constexpr uint32_t kCornerMin = 128;

}  // namespace

// Per big leaf, its cells by the grid cells (of four point tolerances) that
// their triangles' corners lie in, each cell with a key of its place in the
// list: smaller nearer the head. Corners that are not finite or are too far
// out for the grid are left out (no point the collections ask for can be
// within the tolerance of them).
struct CornerIndex {
  struct Entry {
    int64_t place;
    uint8_t n;          // distinct grid cells of the corners
    uint64_t keys[3];
    uint32_t at[3];     // slot in each grid cell's bucket
  };
  double side = 0;      // side of a grid cell
  float tolerance = 0;  // the point tolerance it was made for
  int64_t head = 0;     // place key of the list's head
  PointerMap<const TriCell*, Entry> cells;
  std::unordered_map<uint64_t, std::vector<TriCell*>> buckets;
};

// Per indexed leaf, the cell before each record's cell (null: the head). A
// leaf that holds a record twice is not indexed (refused); its removals walk
// the list. An index that cannot be kept up (no memory) is dropped.
struct LeafLocator {
  struct Slots {
    bool refused = false;
    PointerMap<TriRecord*, TriCell*> before;
  };
  std::unordered_map<TreeNode*, Slots> leaves;
  std::unordered_map<TreeNode*, CornerIndex> corners;
};

namespace {

// Coordinates farther out than this many grid cells are not filed.
constexpr double kGridReach = 1099511627776.0;  // 2^40

// The grid cell number of a coordinate; false when it is not filed.
bool grid_cell(float x, double side, int64_t* cell) {
  const double q = std::floor(double(x) / side);
  if (!(std::fabs(q) <= kGridReach)) return false;
  *cell = static_cast<int64_t>(q);
  return true;
}

uint64_t grid_key(int64_t x, int64_t y, int64_t z) {
  uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
  h ^= static_cast<uint64_t>(z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 32);
}

// Files the cell under its corners' grid cells with the place key.
void corner_add(CornerIndex& ci, TriCell* c, int64_t place) {
  CornerIndex::Entry e{};
  e.place = place;
  const TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
  for (int k = 0; t && k < 3; ++k) {
    const MeshVertex* v = t->v[k];
    if (!v) continue;
    int64_t x, y, z;
    if (!grid_cell(v->x, ci.side, &x) || !grid_cell(v->y, ci.side, &y) ||
        !grid_cell(v->z, ci.side, &z))
      continue;
    const uint64_t key = grid_key(x, y, z);
    if (std::find(e.keys, e.keys + e.n, key) == e.keys + e.n) e.keys[e.n++] = key;
  }
  auto [it, fresh] = ci.cells.emplace(c, e);
  if (!fresh) throw std::bad_alloc();  // a cell twice: not kept up
  CornerIndex::Entry& in = it->second;
  for (uint8_t k = 0; k < in.n; ++k) {
    std::vector<TriCell*>& b = ci.buckets[in.keys[k]];
    in.at[k] = static_cast<uint32_t>(b.size());
    b.push_back(c);
  }
}

void corner_remove(CornerIndex& ci, const TriCell* c) {
  auto it = ci.cells.find(c);
  if (it == ci.cells.end()) return;
  const CornerIndex::Entry& e = it->second;
  for (uint8_t k = 0; k < e.n; ++k) {
    auto b = ci.buckets.find(e.keys[k]);
    std::vector<TriCell*>& v = b->second;
    TriCell* last = v.back();
    v[e.at[k]] = last;
    v.pop_back();
    if (last != c) {
      CornerIndex::Entry& moved = ci.cells.find(last)->second;
      for (uint8_t j = 0; j < moved.n; ++j)
        if (moved.keys[j] == e.keys[k]) moved.at[j] = e.at[k];
    }
    if (v.empty()) ci.buckets.erase(b);
  }
  ci.cells.erase(it);
}

CornerIndex* corner_index_of(TreeNode* leaf, LeafLocator* loc) {
  if (!loc || loc->corners.empty()) return nullptr;
  auto it = loc->corners.find(leaf);
  return it == loc->corners.end() ? nullptr : &it->second;
}

void locator_forget(TreeNode* n, MeshContext* ctx) {
  if (ctx->leaf_locator) {
    ctx->leaf_locator->leaves.erase(n);
    ctx->leaf_locator->corners.erase(n);
  }
}

// Drops the leaf's index of cells by record; its corner index (when it has
// one) is kept up by the caller.
void locator_forget_records(TreeNode* n, MeshContext* ctx) {
  if (ctx->leaf_locator) ctx->leaf_locator->leaves.erase(n);
}

// After c was pushed on the leaf's list.
void locator_pushed(TreeNode* leaf, TriCell* c, MeshContext* ctx) {
  LeafLocator* loc = ctx->leaf_locator;
  if (!loc) return;
  if (CornerIndex* ci = corner_index_of(leaf, loc)) {
    try {
      corner_add(*ci, c, ci->head - 1);
      --ci->head;
    } catch (const std::bad_alloc&) {
      loc->corners.erase(leaf);
    }
  }
  if (loc->leaves.empty()) return;
  auto it = loc->leaves.find(leaf);
  if (it == loc->leaves.end() || it->second.refused) return;
  auto& before = it->second.before;
  try {
    if (!before.emplace(c->tri, nullptr).second) {
      before.clear();
      it->second.refused = true;
      return;
    }
    if (c->next) before[c->next->tri] = c;
  } catch (const std::bad_alloc&) {
    loc->leaves.erase(it);
  }
}

// The index of a big leaf, made on first use; null when the leaf is small,
// refused, or no locator is on.
LeafLocator::Slots* locator_slots(TreeNode* leaf, MeshContext* ctx) {
  LeafLocator* loc = ctx->leaf_locator;
  if (!loc || leaf->count < kLocateMin) return nullptr;
  try {
    auto [it, fresh] = loc->leaves.try_emplace(leaf);
    LeafLocator::Slots& s = it->second;
    if (fresh) {
      s.before.reserve(leaf->count);
      TriCell* prev = nullptr;
      for (TriCell* c = leaf->tris; c; prev = c, c = c->next)
        if (!c->tri || !s.before.emplace(c->tri, prev).second) {
          s.before.clear();
          s.refused = true;
          break;
        }
    }
    return s.refused ? nullptr : &s;
  } catch (const std::bad_alloc&) {
    loc->leaves.erase(leaf);
    return nullptr;
  }
}

// The link to rec's first cell in the leaf, null when it has none.
TriCell** first_cell_link(TreeNode* leaf, TriRecord* rec, MeshContext* ctx) {
  if (LeafLocator::Slots* s = locator_slots(leaf, ctx)) {
    auto it = s->before.find(rec);
    if (it == s->before.end()) return nullptr;
    return it->second ? &it->second->next : &leaf->tris;
  }
  for (TriCell** p = &leaf->tris; *p; p = &(*p)->next)
    if ((*p)->tri == rec) return p;
  return nullptr;
}

// Unlinks the cell *link holds (rec's first in the leaf) and returns it.
TriCell* unlink_cell(TreeNode* leaf, TriCell** link, MeshContext* ctx) {
  TriCell* c = *link;
  *link = c->next;
  --leaf->count;
  if (ctx->leaf_cells > 0) --ctx->leaf_cells;
  LeafLocator* loc = ctx->leaf_locator;
  if (CornerIndex* ci = corner_index_of(leaf, loc)) corner_remove(*ci, c);
  if (!loc || loc->leaves.empty()) return c;
  auto it = loc->leaves.find(leaf);
  if (it == loc->leaves.end() || it->second.refused) return c;
  auto& before = it->second.before;
  auto at = before.find(c->tri);
  TriCell* prev = at->second;
  before.erase(at);
  if (c->next) before.find(c->next->tri)->second = prev;
  return c;
}

// Moves a record's cell in the indexed leaf to the head of its list (and to
// the head's place in the corner index ci when given). at: the record's
// entry in s; head: the entry of the head's record when known (null: looked
// up). Answers the record's entry, the head's after the move.
TriCell** leaf_cell_to_head(TreeNode* leaf, TriCell** at, TriCell** head, LeafLocator::Slots& s,
                            CornerIndex* ci) {
  TriCell* prev = *at;
  if (!prev) return at;  // at the head already
  TriCell* c = prev->next;
  if (ci) ci->cells.find(c)->second.place = --ci->head;
  prev->next = c->next;
  if (c->next) s.before.find(c->next->tri)->second = prev;
  (head ? *head : s.before.find(leaf->tris->tri)->second) = c;
  c->next = leaf->tris;
  leaf->tris = c;
  *at = nullptr;
  return at;
}

}  // namespace

void tree_locator_on(MeshContext* ctx) {
  if (!ctx->leaf_locator) ctx->leaf_locator = new LeafLocator;
}

void tree_locator_off(MeshContext* ctx) {
  delete ctx->leaf_locator;
  ctx->leaf_locator = nullptr;
}

void tree_locator_corners_moved(MeshContext* ctx) {
  if (ctx->leaf_locator) ctx->leaf_locator->corners.clear();
}

bool tree_locator_consistent(const MeshContext* ctx) {
  if (!ctx->leaf_locator) return true;
  for (const auto& [leaf, ci] : ctx->leaf_locator->corners) {
    if (leaf->left || ci.cells.size() != leaf->count) return false;
    CornerIndex fresh;
    fresh.side = ci.side;
    std::size_t filed = 0;
    int64_t last = INT64_MIN;
    for (TriCell* c = leaf->tris; c; c = c->next) {
      auto at = ci.cells.find(c);
      if (at == ci.cells.end() || at->second.place <= last) return false;
      last = at->second.place;
      if (at->second.place < ci.head) return false;
      corner_add(fresh, c, 0);
      const CornerIndex::Entry& now = fresh.cells.find(c)->second;
      const CornerIndex::Entry& e = at->second;
      if (now.n != e.n || !std::equal(e.keys, e.keys + e.n, now.keys)) return false;
      for (uint8_t k = 0; k < e.n; ++k) {
        auto b = ci.buckets.find(e.keys[k]);
        if (b == ci.buckets.end() || e.at[k] >= b->second.size() || b->second[e.at[k]] != c)
          return false;
      }
      filed += e.n;
    }
    std::size_t in_buckets = 0;
    for (const auto& b : ci.buckets) in_buckets += b.second.size();
    if (in_buckets != filed) return false;
  }
  for (const auto& [leaf, s] : ctx->leaf_locator->leaves) {
    if (s.refused) {
      if (!s.before.empty()) return false;
      continue;
    }
    if (leaf->left || s.before.size() != leaf->count) return false;
    const TriCell* prev = nullptr;
    for (const TriCell* c = leaf->tris; c; prev = c, c = c->next) {
      auto at = s.before.find(c->tri);
      if (at == s.before.end() || at->second != prev) return false;
    }
  }
  return true;
}

namespace {

// Pushes a new cell holding a new reference to rec on the leaf.
bool leaf_add(TreeNode* leaf, TriRecord* rec, MeshContext* ctx) {
  TriCell* c = pool_new<TriCell>(POOL_CELL);
  if (!c) return false;
  c->tri = tri_addref(rec);
  c->next = leaf->tris;
  leaf->tris = c;
  ++leaf->count;
  ++ctx->leaf_cells;
  note_leaf_size(leaf, ctx);
  locator_pushed(leaf, c, ctx);
  return true;
}

// Pushes an existing cell (with its reference) on the leaf.
void leaf_take_cell(TreeNode* leaf, TriCell* c, MeshContext* ctx) {
  c->next = leaf->tris;
  leaf->tris = c;
  ++leaf->count;
  note_leaf_size(leaf, ctx);
  locator_pushed(leaf, c, ctx);
}

void free_subtree(TreeNode* n, MeshContext* ctx) {
  if (!n) return;
  locator_forget(n, ctx);
  if (n->left) {
    free_subtree(n->left, ctx);
    free_subtree(n->right, ctx);
    n->left = n->right = nullptr;
  }
  trilist_free(&n->tris, ctx);
  mesh_pool_free(POOL_NODE, n);
}

// Splits a full leaf into two halves on axis and moves its triangles.
[[gnu::noinline]] bool split_leaf(TreeNode* n, uint32_t axis, MeshContext* ctx) {
  TreeNode* l = new_node(nullptr);
  if (!l) return false;
  TreeNode* r = new_node(nullptr);
  if (!r) {
    mesh_pool_free(POOL_NODE, l);
    return false;
  }
  uint32_t dims = ctx->dims;
  for (uint32_t i = 0; i < dims && i < 3; ++i) {
    l->box[i] = r->box[i] = n->box[i];
    l->box[i + 3] = r->box[i + 3] = n->box[i + 3];
  }
  float mid = static_cast<float>((static_cast<double>(n->box[axis]) + n->box[axis + 3]) * 0.5);
  l->box[axis + 3] = mid;
  r->box[axis] = mid;
  n->left = l;
  n->right = r;
  locator_forget(n, ctx);

  // Each cell keeps its reference and moves to the first half it overlaps; a
  // triangle in both halves gets a second cell in the upper one.
  TriCell* c = n->tris;
  n->tris = nullptr;
  n->count = 0;
  bool ok = true;
  while (c) {
    TriCell* next = c->next;
    TriRecord* rec = c->tri;
    bool in_l = overlaps(rec->box, l->box, dims);
    bool in_r = overlaps(rec->box, r->box, dims);
    if (in_l) {
      leaf_take_cell(l, c, ctx);
      if (in_r && !leaf_add(r, rec, ctx)) {
        c = next;
        ok = false;
        break;
      }
    } else if (in_r) {
      leaf_take_cell(r, c, ctx);
    } else {
      tricell_free(c, ctx);
    }
    c = next;
  }
  if (!ok) {
    while (c) {
      TriCell* next = c->next;
      tricell_free(c, ctx);
      c = next;
    }
  }
  return ok;
}

// Leaf cells per triangle of the tree up to which full leaves are split (and
// a floor of a few buckets for small trees): coincident or nearly coincident
// triangles would otherwise be copied into every leaf down to the depth limit.
constexpr uint64_t kCellsPerTriangle = 8;
constexpr uint64_t kCellsFloorBuckets = 4;

// What a split of the full leaf over nbox at depth k would do (rec about to
// join it; each(f) calls f with the box of each of the leaf's records, list
// order): the axis, the cells it would add, and whether its halves could
// part the records at all.
struct SplitVerdict {
  uint32_t axis;
  uint64_t copies;
  bool parts;
};

template <class EachBox>
SplitVerdict split_verdict(const float* nbox, uint32_t k, const TriRecord* rec, uint32_t dims, EachBox each) {
  SplitVerdict v{dims ? k % dims : 0, 0, true};
  float lbox[6], rbox[6];
  auto halves = [&] {
    box_copy(nbox, lbox);
    box_copy(nbox, rbox);
    const float mid =
        static_cast<float>((static_cast<double>(nbox[v.axis]) + nbox[v.axis + 3]) * 0.5);
    lbox[v.axis + 3] = mid;
    rbox[v.axis] = mid;
  };
  halves();
  uint64_t total = 1, in_l = overlaps(rec->box, lbox, dims), in_r = overlaps(rec->box, rbox, dims);
  bool same_boxes = true;
  unsigned same = 7;
  each([&](const float* b) {
    ++total;
    in_l += overlaps(b, lbox, dims);
    in_r += overlaps(b, rbox, dims);
    same_boxes = same_boxes && std::memcmp(b, rec->box, sizeof rec->box) == 0;
    same &= tree_same_spans(b, rec->box);
  });
  if (const uint32_t line = tree_split_axis(k, same); dims == 3 && line != v.axis) {
    v.axis = line;
    halves();
    in_l = overlaps(rec->box, lbox, dims);
    in_r = overlaps(rec->box, rbox, dims);
    each([&](const float* b) {
      in_l += overlaps(b, lbox, dims);
      in_r += overlaps(b, rbox, dims);
    });
  }
  v.copies = in_l + in_r > total ? in_l + in_r - total : 0;
  v.parts = !(same_boxes && in_l == total && in_r == total);
  return v;
}

// The budget of leaf cells a split may not take the tree past.
uint64_t split_budget(uint64_t tri_count, uint32_t bucket_size) {
  return kCellsPerTriangle * (tri_count + 1) + kCellsFloorBuckets * bucket_size;
}

uint32_t doubled_retry(uint32_t count) { return count > UINT32_MAX / 2 ? UINT32_MAX : 2 * count; }

// Whether splitting the full leaf n at depth k (rec about to join it) is of
// use, and on which axis (tree_split_axis): not when both halves would hold
// every triangle and all of them have the same box (no later split can part
// them either), nor when its copies would take the tree's cells past the
// budget. A refused leaf is not tried again before its count doubles.
[[gnu::noinline]] bool split_is_useful(TreeNode* n, uint32_t k, const TriRecord* rec,
                                       MeshContext* ctx, uint32_t& axis) {
  if (n->count < n->split_retry) return false;
  const SplitVerdict v = split_verdict(n->box, k, rec, ctx->dims, [n](auto f) {
    for (const TriCell* c = n->tris; c; c = c->next) f(c->tri->box);
  });
  axis = v.axis;
  if (!v.parts || ctx->leaf_cells + v.copies > split_budget(ctx->tri_count, ctx->bucket_size)) {
    n->split_retry = doubled_retry(n->count);
    return false;
  }
  return true;
}

// The last cell of each leaf that a row of appending insertions reached, so
// that a big leaf's list is walked to its end once, not once per insertion.
// Good while only those insertions change the tree: a cell pushed at a
// leaf's head leaves its last cell last, and a leaf that splits is no leaf
// any more.
using LeafTails = std::unordered_map<const TreeNode*, TriCell*>;

struct InsertWalk {
  TriRecord* rec;
  int refusal;
  TriCell* spare = nullptr;  // a cell holding a reference to rec, for the first leaf
  bool last = false;         // the new cells go behind a leaf's others
  LeafTails* tails = nullptr;  // with last: the leaves' last cells known so far
};

// Adds rec behind the leaf's cells (no locator).
bool leaf_append(TreeNode* leaf, TriRecord* rec, LeafTails* tails, MeshContext* ctx) {
  TriCell* c = pool_new<TriCell>(POOL_CELL);
  if (!c) return false;
  c->tri = tri_addref(rec);
  c->next = nullptr;
  TriCell** end = &leaf->tris;
  if (tails) {
    try {
      TriCell*& known = (*tails)[leaf];
      if (known) end = &known->next;
      while (*end) end = &(*end)->next;
      known = c;
    } catch (const std::bad_alloc&) {
      tails->clear();
      while (*end) end = &(*end)->next;
    }
  } else {
    while (*end) end = &(*end)->next;
  }
  *end = c;
  ++leaf->count;
  ++ctx->leaf_cells;
  note_leaf_size(leaf, ctx);
  return true;
}

// Adds rec to the leaf, in the walk's spare cell while it has one.
bool leaf_put(TreeNode* leaf, InsertWalk& w, MeshContext* ctx) {
  if (w.last && !ctx->leaf_locator) return leaf_append(leaf, w.rec, w.tails, ctx);
  if (!w.spare) return leaf_add(leaf, w.rec, ctx);
  leaf_take_cell(leaf, w.spare, ctx);
  w.spare = nullptr;
  ++ctx->leaf_cells;
  return true;
}

// Left half first, then the right one (the loop's next turn).
bool insert_walk(TreeNode* n, uint32_t depth, InsertWalk& w, MeshContext* ctx) {
  for (;; n = n->right, ++depth) {
    if (!overlaps(n->box, w.rec->box, ctx->dims)) return true;
    if (n->left) {
      if (!insert_walk(n->left, depth + 1, w, ctx)) return false;
      continue;
    }
    w.refusal = ctx->duplicate_cb ? ctx->duplicate_cb(n, w.rec) : 0;
    if (w.refusal) return true;
    if (depth > ctx->max_depth) ctx->max_depth = depth;
    uint32_t axis = 0;
    if (n->count < ctx->bucket_size || depth >= ctx->depth_limit ||
        !split_is_useful(n, depth, w.rec, ctx, axis))
      return leaf_put(n, w, ctx);
    if (!split_leaf(n, axis, ctx)) return false;
    if (!insert_walk(n->left, depth + 1, w, ctx)) return false;
  }
}

bool add_unique_walk(TreeNode* n, TriRecord* rec, MeshContext* ctx) {
  if (!overlaps(n->box, rec->box, ctx->dims)) return true;
  if (n->left) return add_unique_walk(n->left, rec, ctx) && add_unique_walk(n->right, rec, ctx);
  for (TriCell* c = n->tris; c; c = c->next)
    if (c->tri == rec) return true;
  return leaf_add(n, rec, ctx);
}

struct RemoveWalk {
  TriRecord* rec;
  bool stop = false;
  bool emptied = false;
  bool removed = false;
};

bool is_empty_leaf(const TreeNode* n) { return !n->left && n->count == 0; }

// Removal walk; on the way back up, an inner node whose halves are both empty
// leaves becomes an empty leaf itself. Only nodes on the walked paths can have
// changed, so this gives the same tree as collapsing the whole tree.
void remove_walk(TreeNode* n, RemoveWalk& w, MeshContext* ctx) {
  if (w.stop || w.rec->refs <= 0) return;
  if (!overlaps(n->box, w.rec->box, ctx->dims)) return;
  if (n->left) {
    remove_walk(n->left, w, ctx);
    remove_walk(n->right, w, ctx);
    if (w.emptied && is_empty_leaf(n->left) && is_empty_leaf(n->right)) {
      free_subtree(n->left, ctx);
      free_subtree(n->right, ctx);
      n->left = n->right = nullptr;
      n->count = 0;
    }
    return;
  }
  if (n->count > 0) {
    if (TriCell** p = first_cell_link(n, w.rec, ctx)) {
      TriCell* c = unlink_cell(n, p, ctx);
      w.removed = true;
      bool last = w.rec->refs == 1;
      tricell_free(c, ctx);
      if (last) w.stop = true;
    }
  }
  if (n->count == 0) w.emptied = true;
}

// Removal of many records in one walk. sub holds the indices of the records
// whose boxes meet n's box: the nodes that their own removal walks would
// visit. A leaf loses the first cell of each of them; an inner node that one
// of them reaches collapses when both halves end up empty leaves, as after
// the single removals in any order.
struct BulkRemoval {
  TriRecord* const* recs;
  std::vector<char> removed;
};

// An inner node whose halves both ended empty leaves becomes an empty leaf.
void bulk_remove_collapse(TreeNode* n, MeshContext* ctx) {
  if (is_empty_leaf(n->left) && is_empty_leaf(n->right)) {
    free_subtree(n->left, ctx);
    free_subtree(n->right, ctx);
    n->left = n->right = nullptr;
    n->count = 0;
  }
}

// A leaf loses the first cell of each of the records sub names.
void bulk_remove_leaf(TreeNode* n, const std::vector<uint32_t>& sub, BulkRemoval& w, MeshContext* ctx) {
  if (n->count == 0) return;
  const uint32_t stamp = ++ctx->visit_stamp;
  for (uint32_t i : sub) w.recs[i]->stamp = stamp;
  if (LeafLocator::Slots* s = locator_slots(n, ctx)) {
    // A big leaf with an index: each record's cell (its only one) looked up
    // there; the list ends as the walk below leaves it.
    for (uint32_t i : sub) {
      TriRecord* rec = w.recs[i];
      auto at = s->before.find(rec);
      if (at == s->before.end()) continue;
      TriCell* c = unlink_cell(n, at->second ? &at->second->next : &n->tris, ctx);
      rec->stamp = stamp - 1;
      tricell_free(c, ctx);
    }
    for (uint32_t i : sub)
      if (w.recs[i]->stamp != stamp) w.removed[i] = 1;
    return;
  }
  locator_forget_records(n, ctx);
  CornerIndex* ci = corner_index_of(n, ctx->leaf_locator);
  for (TriCell** p = &n->tris; *p;) {
    TriRecord* rec = (*p)->tri;
    if (rec != nullptr && rec->stamp == stamp) {
      rec->stamp = stamp - 1;  // one cell per leaf
      TriCell* c = *p;
      *p = c->next;
      --n->count;
      if (ctx->leaf_cells > 0) --ctx->leaf_cells;
      if (ci) corner_remove(*ci, c);
      tricell_free(c, ctx);
      continue;
    }
    p = &(*p)->next;
  }
  for (uint32_t i : sub)
    if (w.recs[i]->stamp != stamp) w.removed[i] = 1;
}

void bulk_remove_walk(TreeNode* n, const std::vector<uint32_t>& sub, BulkRemoval& w,
                      MeshContext* ctx) {
  if (n->left) {
    for (TreeNode* half : {n->left, n->right}) {
      std::vector<uint32_t> part;
      for (uint32_t i : sub)
        if (overlaps(half->box, w.recs[i]->box, ctx->dims)) part.push_back(i);
      if (!part.empty()) bulk_remove_walk(half, part, w, ctx);
    }
    bulk_remove_collapse(n, ctx);
    return;
  }
  bulk_remove_leaf(n, sub, w, ctx);
}

// The walk above in two passes: the records' shares of the leaves, split
// on all cores (halves apart while both get many records), from a copy of
// their boxes; then the leaves' removals and the nodes' collapses in the
// walk's order on one core. The steps, and what they free, in the same order.
struct RemovalStep {
  TreeNode* node;
  bool leaf;
  std::vector<uint32_t> sub;  // of a leaf
};
struct RemovalSteps {
  // Each piece: the steps of its two halves (when split apart), then its own.
  struct Piece {
    std::unique_ptr<RemovalSteps> first, second;
    std::vector<RemovalStep> steps;
  };
  std::vector<Piece> pieces;
  std::vector<RemovalStep>& steps() {
    if (pieces.empty()) pieces.emplace_back();
    return pieces.back().steps;
  }
};

void removal_shares(TreeNode* n, std::vector<uint32_t> sub, const float* boxes, RemovalSteps& out,
                    std::size_t split_min, uint32_t dims) {
  if (!n->left) {
    out.steps().push_back({n, true, std::move(sub)});
    return;
  }
  TreeNode* const halves[2] = {n->left, n->right};
  std::vector<uint32_t> part[2];
  for (int h = 0; h < 2; ++h) {
    // The records meet n's box: a half's side that lies on n's, or beyond
    // it, holds for each of them; the others are tested.
    const float* hb = halves[h]->box;
    int lows[3], highs[3], nl = 0, nh = 0;
    for (int k = 0; k < static_cast<int>(dims); ++k) {
      if (hb[k] > n->box[k]) lows[nl++] = k;
      if (hb[k + 3] < n->box[k + 3]) highs[nh++] = k;
    }
    if (nl + nh == 1) {
      // The usual split: one side, one coordinate of each box.
      const int at = nl ? lows[0] + 3 : highs[0];
      const float v = nl ? hb[lows[0]] : hb[highs[0] + 3];
      for (uint32_t i : sub) {
        const float b = boxes[6 * static_cast<std::size_t>(i) + static_cast<std::size_t>(at)];
        if (nl ? v <= b : b <= v) part[h].push_back(i);
      }
    } else {
      for (uint32_t i : sub) {
        const float* b = boxes + 6 * static_cast<std::size_t>(i);
        bool in = true;
        for (int k = 0; k < nl; ++k) in = in && hb[lows[k]] <= b[lows[k] + 3];
        for (int k = 0; k < nh; ++k) in = in && b[highs[k]] <= hb[highs[k] + 3];
        if (in) part[h].push_back(i);
      }
    }
  }
  std::vector<uint32_t>().swap(sub);
  if (part[0].size() >= split_min && part[1].size() >= split_min) {
    RemovalSteps::Piece& piece = out.pieces.emplace_back();
    piece.first = std::make_unique<RemovalSteps>();
    piece.second = std::make_unique<RemovalSteps>();
    RemovalSteps* apart[2] = {piece.first.get(), piece.second.get()};
    const auto half = [&](int h) { removal_shares(halves[h], std::move(part[h]), boxes, *apart[h], split_min, dims); };
    tbb::parallel_invoke([&] { half(0); }, [&] { half(1); });
  } else {
    for (int h = 0; h < 2; ++h)
      if (!part[h].empty()) removal_shares(halves[h], std::move(part[h]), boxes, out, split_min, dims);
  }
  out.steps().push_back({n, false, {}});
}

void replay_removal(RemovalSteps& steps, BulkRemoval& w, MeshContext* ctx) {
  for (RemovalSteps::Piece& piece : steps.pieces) {
    if (piece.first) replay_removal(*piece.first, w, ctx);
    if (piece.second) replay_removal(*piece.second, w, ctx);
    for (RemovalStep& step : piece.steps) {
      if (step.leaf) {
        bulk_remove_leaf(step.node, step.sub, w, ctx);
        std::vector<uint32_t>().swap(step.sub);
      } else {
        bulk_remove_collapse(step.node, ctx);
      }
    }
  }
}

bool push_ref(TriCell** list, TriRecord* rec, int* count, MeshContext* ctx) {
  TriCell* c = pool_new<TriCell>(POOL_CELL);
  if (!c) return false;
  c->tri = tri_addref(rec);
  c->next = *list;
  *list = c;
  rec->stamp = ctx->visit_stamp;
  if (count) ++*count;
  return true;
}

// With taken, each record taken is appended to it too; when that runs out of
// memory, taken is emptied and the walk goes on without it.
bool collect_all_walk(TreeNode* n, TriCell** list, int* count, MeshContext* ctx,
                      std::vector<TriRecord*>** taken = nullptr) {
  if (n->left)
    return collect_all_walk(n->left, list, count, ctx, taken) &&
           collect_all_walk(n->right, list, count, ctx, taken);
  for (TriCell* c = n->tris; c; c = c->next) {
    if (c->tri->stamp == ctx->visit_stamp) continue;
    if (!push_ref(list, c->tri, count, ctx)) return false;
    if (taken && *taken) {
      try {
        (*taken)->push_back(c->tri);
      } catch (const std::bad_alloc&) {
        (*taken)->clear();
        *taken = nullptr;
      }
    }
  }
  return true;
}

bool collect_box_walk(TreeNode* n, const float* box, TriCell** list, int* count,
                      MeshContext* ctx) {
  if (!overlaps(n->box, box, ctx->dims)) return true;
  if (n->left)
    return collect_box_walk(n->left, box, list, count, ctx) &&
           collect_box_walk(n->right, box, list, count, ctx);
  for (TriCell* c = n->tris; c; c = c->next) {
    TriRecord* r = c->tri;
    if (r->stamp != ctx->visit_stamp && overlaps(r->box, box, ctx->dims) &&
        !push_ref(list, r, count, ctx))
      return false;
  }
  return true;
}

// The leaf's corner index for the collections at points, made on first use
// of a big leaf; null when the leaf is small, the tolerance is not a
// positive number, or no locator is on. One made for another tolerance is
// made again.
CornerIndex* corner_index_built(TreeNode* leaf, MeshContext* ctx) {
  LeafLocator* loc = ctx->leaf_locator;
  const float tol = point_tolerance;
  if (!loc || !(tol > 0.0f) || !std::isfinite(tol)) return nullptr;
  if (auto it = loc->corners.find(leaf); it != loc->corners.end()) {
    if (it->second.tolerance == tol) return &it->second;
    loc->corners.erase(it);
  }
  if (leaf->count < kCornerMin) return nullptr;
  try {
    CornerIndex& ci = loc->corners[leaf];
    ci.tolerance = tol;
    ci.side = 4.0 * double(tol);
    ci.cells.reserve(leaf->count);
    ci.buckets.reserve(leaf->count);
    int64_t place = 0;
    for (TriCell* c = leaf->tris; c; c = c->next) corner_add(ci, c, place++);
    return &ci;
  } catch (const std::bad_alloc&) {
    loc->corners.erase(leaf);
    return nullptr;
  }
}

struct PointWalk {
  const float* box;
  const float* p;
  TriCell** list;
  int* count;
  bool indexed;  // p within the grid's reach: big leaves are read through their corner index
  std::vector<uint64_t> keys;
  std::vector<std::pair<int64_t, TriCell*>> found;
};

// Takes the cell's record as the point collection does.
bool point_take(const TriCell* c, PointWalk& w, MeshContext* ctx) {
  TriRecord* r = c->tri;
  if (!r || r->stamp == ctx->visit_stamp || !overlaps(r->box, w.box, ctx->dims) || !r->topo)
    return true;
  for (const MeshVertex* v : r->topo->v)
    if (points_equal_tol_v(v, w.p, 3)) return push_ref(w.list, r, w.count, ctx);
  return true;
}

bool collect_point_walk(TreeNode* n, PointWalk& w, MeshContext* ctx) {
  if (!overlaps(n->box, w.box, ctx->dims)) return true;
  if (n->left) return collect_point_walk(n->left, w, ctx) && collect_point_walk(n->right, w, ctx);
  CornerIndex* ci = w.indexed ? corner_index_built(n, ctx) : nullptr;
  if (!ci) {
    for (TriCell* c = n->tris; c; c = c->next)
      if (!point_take(c, w, ctx)) return false;
    return true;
  }
  // The grid cells within twice the tolerance of p (a corner within the
  // tolerance lies in one of them), their cells in list order.
  const double reach = 2.0 * double(ci->tolerance);
  int64_t lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    lo[a] = static_cast<int64_t>(std::floor((double(w.p[a]) - reach) / ci->side));
    hi[a] = static_cast<int64_t>(std::floor((double(w.p[a]) + reach) / ci->side));
  }
  w.keys.clear();
  for (int64_t x = lo[0]; x <= hi[0]; ++x)
    for (int64_t y = lo[1]; y <= hi[1]; ++y)
      for (int64_t z = lo[2]; z <= hi[2]; ++z) w.keys.push_back(grid_key(x, y, z));
  std::sort(w.keys.begin(), w.keys.end());
  w.keys.erase(std::unique(w.keys.begin(), w.keys.end()), w.keys.end());
  w.found.clear();
  for (uint64_t key : w.keys)
    if (auto b = ci->buckets.find(key); b != ci->buckets.end())
      for (TriCell* c : b->second) w.found.emplace_back(ci->cells.find(c)->second.place, c);
  std::sort(w.found.begin(), w.found.end());
  // Contexts may be walked on several threads at once.
  std::atomic_ref(tree_point_indexed).fetch_add(1, std::memory_order_relaxed);
  for (std::size_t k = 0; k < w.found.size(); ++k)
    if ((k == 0 || w.found[k].second != w.found[k - 1].second) && !point_take(w.found[k].second, w, ctx))
      return false;
  return true;
}

bool collect_set_walk(TreeNode* n, int32_t set, const float* box, TriCell** list, int* count,
                      MeshContext* ctx) {
  if (box && !overlaps(n->box, box, 3)) return true;
  if (n->left)
    return collect_set_walk(n->left, set, box, list, count, ctx) &&
           collect_set_walk(n->right, set, box, list, count, ctx);
  for (TriCell* c = n->tris; c; c = c->next) {
    TriRecord* r = c->tri;
    if (r->stamp == ctx->visit_stamp) continue;
    r->stamp = ctx->visit_stamp;
    if (r->topo && toptri_set_id(r->topo) == set && !push_ref(list, r, count, ctx)) return false;
  }
  return true;
}

// A tree's nodes in the orders its free takes them, and its lists' cells in
// the order the lists would free them.
struct TreeCells {
  std::vector<TreeNode*> pre, post;
  std::vector<TriCell*> cells;
};
bool gather_tree_cells(TreeNode* root, TreeCells& out, const uint32_t* stamp, bool* unsound);
void release_tree_cells(TreeCells& t, MeshContext* ctx);

void free_run_state(RepairRunState* rs, MeshContext* ctx) {
  if (!rs) return;
  trilist_free(&rs->edge_error_tris, ctx);
  rs->edge_error_tri_count = 0;
  edge_errors_free(&rs->edge_errors, ctx);
  edge_errors_free(&rs->inconsistent_edges, ctx);
  trilist_free(&rs->removed_duplicates, ctx);
  for (TriCell*& l : rs->error_lists) trilist_free(&l, ctx);
  mesh_free(rs->params, sizeof(SeparationParams), nullptr);
  mesh_free(rs, sizeof(RepairRunState), nullptr);
}

}  // namespace

// ---- Context ----------------------------------------------------------------

void mesh_context_init(uint32_t dims, void* cb_data, TriReleaseFn release_cb,
                       LeafRefuseFn duplicate_cb, TreeParamFn tree_param_cb, MeshContext* ctx) {
  ctx->tree = nullptr;
  ctx->tri_count = 0;
  ctx->deepen_threshold = 0;
  ctx->depth_limit = 16;
  ctx->bucket_size = 128;
  ctx->visit_stamp = 0;
  ctx->dims = dims;
  ctx->release_cb = release_cb;
  ctx->cb_data = cb_data;
  ctx->duplicate_cb = duplicate_cb;
  ctx->tree_param_cb = tree_param_cb;
  ctx->alloc_ctx = nullptr;
  ctx->max_depth = 0;
  ctx->max_leaf = 0;
  ctx->leaf_cells = 0;
  ctx->replay_in_order = 0;
  ctx->leaf_locator = nullptr;
  ctx->welded_tolerance = -1.0f;
  ctx->welded_tri_count = 0;
  ctx->edit_serial = 0;
  ctx->kept = nullptr;
}

void weld_record_carry(const WeldRecord& kept, uint32_t from_count, uint32_t welded,
                       MeshContext* to) {
  const bool covers = kept.tolerance >= 0.0f && kept.tri_count == from_count;
  to->welded_tolerance = covers ? kept.tolerance : -1.0f;
  to->welded_tri_count = covers ? welded : 0;
}

void weld_record_carry(const MeshContext* from, uint32_t from_count, uint32_t welded,
                       MeshContext* to) {
  weld_record_carry(from ? weld_record_of(from) : WeldRecord{}, from_count, welded, to);
}

WeldRecord weld_record_of(const MeshContext* ctx) {
  return {ctx->welded_tolerance, ctx->welded_tri_count};
}

void weld_record_restore(MeshContext* ctx, const WeldRecord& kept) {
  ctx->welded_tolerance = kept.tolerance;
  ctx->welded_tri_count = kept.tri_count;
}

void weld_record_drop(MeshContext* ctx) {
  if (!ctx) return;
  mesh_context_edited(ctx);
  ctx->welded_tolerance = -1.0f;
  ctx->welded_tri_count = 0;
}

void* mesh_alloc(std::size_t size, void*) {
  if (size == 0 || !mesh_alloc_permitted()) return nullptr;
  return std::calloc(1, size);
}

void mesh_free(void* mem, std::size_t, void*) { std::free(mem); }

MeshContext* mesh_context_new() {
  meshpart_state_reset();  // every new context starts the separation tool afresh
  auto* opt = static_cast<ToolOptionBlock*>(mesh_alloc(sizeof(ToolOptionBlock), nullptr));
  auto* ctx = static_cast<MeshContext*>(mesh_alloc(sizeof(MeshContext), nullptr));
  auto* rs = static_cast<RepairRunState*>(mesh_alloc(sizeof(RepairRunState), nullptr));
  auto* params = static_cast<SeparationParams*>(mesh_alloc(sizeof(SeparationParams), nullptr));
  if (!opt || !ctx || !rs || !params) {
    std::fputs("memory end\n", stderr);
    mesh_free(opt, 0, nullptr);
    mesh_free(ctx, 0, nullptr);
    mesh_free(rs, 0, nullptr);
    mesh_free(params, 0, nullptr);
    return nullptr;
  }
  mesh_context_init(3, opt, trirec_release_topo, trirec_is_point_sized, nullptr, ctx);
  ctx->run_state = rs;
  opt->run_state = rs;
  rs->neighbour_predicate = neighbour_class;
  rs->params = params;
  rs->correction_level = 1;
  return ctx;
}

int mesh_tree_build_list(uint32_t count, const float* box, int* err, MeshContext* ctx,
                         TriCell* list) {
  TreeNode* root = tree_create(box, 0, 0, count, ctx);
  if (!root) {
    if (err) *err = 1;
    return 0;
  }
  ctx->tree = root;
  if (tree_build_parallel(&list, count, false, false, ctx) == 1) return 1;
  for (TriCell* c = list; c; c = c->next) {
    if (!c->tri) continue;
    int inserted = 0;
    tri_assign_id(c->tri, 0, ctx);
    if (!tree_insert_triangle(c->tri, &inserted, ctx)) {
      if (err) *err = 1;
      return 0;
    }
  }
  return 1;
}

int mesh_tree_build_consume(TriCell** list, uint32_t count, const float* box, int* err,
                            MeshContext* ctx) {
  TreeNode* root = tree_create(box, 0, 0, count, ctx);
  if (!root) {
    for (TriCell* c = *list; c; c = c->next)
      if (c->tri) c->tri->stamp = 0;
    if (err) *err = 1;
    trilist_free(list, ctx);
    return 0;
  }
  ctx->tree = root;
  if (tree_build_parallel(list, count, true, true, ctx) == 1) return 1;
  for (TriCell* c = *list; c; c = c->next)
    if (c->tri) c->tri->stamp = 0;
  // Cells the tree did not take, freed at the end in list order.
  TriCell* left = nullptr;
  TriCell** left_tail = &left;
  TriCell* c = *list;
  *list = nullptr;
  int ok = 1;
  while (c) {
    TriCell* next = c->next;
    TriCell* spare = c;
    if (c->tri) {
      tri_assign_id(c->tri, 0, ctx);
      ok = tree_insert_cell(&spare, nullptr, ctx);
    }
    if (spare) {
      spare->next = nullptr;
      *left_tail = spare;
      left_tail = &spare->next;
    }
    if (!ok) {
      if (err) *err = 1;
      *left_tail = next;
      break;
    }
    c = next;
  }
  trilist_free(&left, ctx);
  return ok;
}

int mesh_tree_build(TriCell* list, uint32_t count, const float* box, int* err, MeshContext* ctx) {
  for (TriCell* c = list; c; c = c->next)
    if (c->tri) c->tri->stamp = 0;
  return mesh_tree_build_list(count, box, err, ctx, list);
}

void mesh_context_free(MeshContext* ctx) {
  if (!ctx) return;
  tree_walk_drop(ctx);
  // The neighbour check's walk gathers the cells the tree's free takes: with
  // every link sound the check only stamps. Otherwise the check runs itself
  // (stamping the same) and the tree is freed as before.
  TreeCells gathered;
  bool at_once = false;
  if (ctx->tree) {
    const uint32_t stamp = ctx->visit_stamp + 1;
    bool unsound = true;
    at_once = gather_tree_cells(ctx->tree, gathered, &stamp, &unsound) && !unsound;
    if (at_once) {
      ctx->visit_stamp = stamp;
    } else {
      gathered = TreeCells{};
      trilist_check_neighbours(nullptr, ctx);
    }
  }
  RepairRunState* rs = ctx->run_state;
  ctx->run_state = nullptr;
  free_run_state(rs, ctx);
  if (at_once)
    release_tree_cells(gathered, ctx);
  else
    tree_free(ctx);
  free_context_record(ctx);
  mesh_pools_trim();
}

namespace {

void gather_nodes(TreeNode* n, std::vector<TreeNode*>& leaves, std::size_t& nodes) {
  for (; n; n = n->right) {
    ++nodes;
    if (!n->left) {
      leaves.push_back(n);
      return;
    }
    gather_nodes(n->left, leaves, nodes);
  }
}

// True when the pools hold nothing but the trees of the contexts: their
// nodes, the cells of their leaves (counted by walking the lists), one record
// per tree triangle and one triangle per record.
bool pools_hold_only_trees(MeshContext* const* ctxs, std::size_t n) {
  if (mesh_pool_live(POOL_QUEUE_CELL) != 0 || mesh_pool_live(POOL_LIST_SET) != 0) return false;
  std::size_t tris = 0;
  for (std::size_t i = 0; i < n; ++i) tris += ctxs[i]->tri_count;
  if (mesh_pool_live(POOL_RECORD) != tris ||
      mesh_pool_live(POOL_TRIANGLE) != mesh_pool_live(POOL_RECORD))
    return false;
  std::vector<TreeNode*> leaves;
  std::size_t nodes = 0;
  try {
    for (std::size_t i = 0; i < n; ++i) gather_nodes(ctxs[i]->tree, leaves, nodes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (nodes != mesh_pool_live(POOL_NODE)) return false;
  // The cell lists of a few leaves followed side by side (their cells lie
  // apart in memory: one list alone waits on every cell).
  constexpr std::size_t kChains = 8;
  const std::size_t cells = tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, leaves.size(), 4 * kChains), std::size_t{0},
      [&](const tbb::blocked_range<std::size_t>& r, std::size_t sum) {
        for (std::size_t i0 = r.begin(); i0 < r.end(); i0 += kChains) {
          const TriCell* cur[kChains];
          std::size_t chains = 0;
          for (std::size_t i = i0; i < std::min(r.end(), i0 + kChains); ++i)
            if (leaves[i]->tris) cur[chains++] = leaves[i]->tris;
          while (chains > 0) {
            for (std::size_t j = 0; j < chains;) {
              ++sum;
              if (cur[j]->next) {
                cur[j] = cur[j]->next;
                ++j;
              } else {
                cur[j] = cur[--chains];
              }
            }
          }
        }
        return sum;
      },
      [](std::size_t a, std::size_t b) { return a + b; });
  return cells == mesh_pool_live(POOL_CELL);
}

}  // namespace

void mesh_contexts_drop(MeshContext* const* ctxs, std::size_t n) {
  // Each context once, in the order given.
  auto first_time = [ctxs](std::size_t i) {
    return ctxs[i] && std::find(ctxs, ctxs + i, ctxs[i]) == ctxs + i;
  };
  std::vector<MeshContext*> set;
  try {
    std::unordered_set<const MeshContext*> seen;
    for (std::size_t i = 0; i < n; ++i)
      if (ctxs[i] && seen.insert(ctxs[i]).second) set.push_back(ctxs[i]);
  } catch (const std::bad_alloc&) {
    for (std::size_t i = 0; i < n; ++i)
      if (first_time(i)) mesh_context_free(ctxs[i]);
    return;
  }
  if (set.empty()) return;
  for (MeshContext* ctx : set) {
    RepairRunState* rs = ctx->run_state;
    ctx->run_state = nullptr;
    free_run_state(rs, ctx);
  }
  if (!pools_hold_only_trees(set.data(), set.size())) {
    for (MeshContext* ctx : set) mesh_context_free(ctx);
    return;
  }
  // Nothing outside the trees refers to their objects: no links to repair
  // and no reference counts to follow.
  for (MeshContext* ctx : set) free_context_record(ctx);
  mesh_pools_release_all();
}

void mesh_context_drop(MeshContext* ctx) { mesh_contexts_drop(&ctx, 1); }

// A full table (2^21 - 1 contexts alive) throws std::bad_alloc as a table
// that cannot grow does: a context never gets handle 0.
int32_t mesh_context_handle(MeshContext* ctx) {
  if (!ctx) return 0;
  HandleTable& t = handle_table();
  if (auto it = t.slot_of.find(ctx); it != t.slot_of.end())
    return handle_of(it->second, t.slots[it->second].generation);
  // The lowest empty slot, else a new one.
  std::size_t slot = t.free_slots.empty() ? t.slots.size() : *t.free_slots.begin();
  if (slot == t.slots.size() && slot >= kMaxSlots) throw std::bad_alloc();
  const auto taken = t.slot_of.emplace(ctx, slot).first;
  if (slot == t.slots.size()) {
    try {
      t.slots.emplace_back();
    } catch (...) {
      t.slot_of.erase(taken);
      throw;
    }
  }
  t.free_slots.erase(slot);
  const int32_t last = t.slots[slot].generation;
  const int32_t generation = last >= kMaxGeneration ? 1 : last + 1;
  t.slots[slot] = HandleSlot{ctx, generation};
  return handle_of(slot, generation);
}

MeshContext* mesh_context_from_handle(int32_t handle) {
  if (handle <= 0) return nullptr;
  const HandleTable& t = handle_table();
  const std::size_t slot = static_cast<std::size_t>(handle & static_cast<int32_t>(kMaxSlots));
  const int32_t generation = handle >> kSlotBits;
  if (slot == 0 || slot > t.slots.size()) return nullptr;
  const HandleSlot& e = t.slots[slot - 1];
  return e.ctx && e.generation == generation ? e.ctx : nullptr;
}

// ---- Tool hooks -------------------------------------------------------------

int tool_abort_poll() {
  ToolHookState& h = hooks();
  if (progress_poll() && !progress_stop_flag) return 1;
  if (h.aborted) return 0;
  if (h.has_name) {
    std::fprintf(stderr, "%s: program aborted by the user\n", h.name.c_str());
    std::fflush(stderr);
  }
  h.aborted = true;
  return 0;
}

int tool_progress(int percent) {
  ToolHookState& h = hooks();
  if (percent != h.last_percent) {
    progress_set_percent(percent);
    h.last_percent = percent;
  }
  return tool_abort_poll();
}

void tool_set_name(const char* name) {
  ToolHookState& h = hooks();
  h.has_name = name != nullptr;
  h.name = name ? name : "";
}

const char* tool_name() {
  ToolHookState& h = hooks();
  return h.has_name ? h.name.c_str() : nullptr;
}

void mesh_kernel_state_reset() {
  coordinate_limit = 1e10;
  plane_parallel_cos = 0.9998;
  plane_distance_factor = 10.0;
  hooks() = ToolHookState{};
  handle_table().clear();
  mesh_alloc_fail_after(-1);
}

// ---- Spatial tree -------------------------------------------------------------

TreeNode* tree_create(const float* box, uint32_t bucket, uint32_t depth, uint32_t count,
                      MeshContext* ctx) {
  TreeNode* root = new_node(box);
  if (!root) return nullptr;
  // The counts describe the new tree alone: a context whose earlier tree was
  // freed must not deepen or budget this one by that tree's leaves.
  ctx->tri_count = 0;
  weld_record_drop(ctx);
  ctx->max_depth = 0;
  ctx->max_leaf = 0;
  ctx->leaf_cells = 0;
  if (bucket != 0 && depth != 0) {
    ctx->depth_limit = depth;
    ctx->bucket_size = bucket;
    ctx->tree_param_cb = nullptr;
    return root;
  }
  if (ctx->tree_param_cb) {
    ctx->tree_param_cb(count, ctx);
    return root;
  }
  uint32_t b = count < 200000u ? 32u : (count < 400000u ? 64u : 128u);
  uint32_t q = count / b;
  double d = q > 2 ? std::log10(static_cast<double>(q)) / std::log10(2.0) : 2.0;
  double lim = std::floor(d) + 1.0;
  ctx->depth_limit = lim > 16.0 ? 16u : static_cast<uint32_t>(lim);
  ctx->bucket_size = b;
  ctx->deepen_threshold = 10u * b;
  return root;
}

namespace {

// A leaf an insertion's walk reaches, with its depth.
struct ReachedLeaf {
  TreeNode* node;
  uint32_t depth;
};

// The leaves of the tree as it stands that rec's box meets, in the walk's
// order (only reads the tree).
void reached_leaves(TreeNode* n, uint32_t depth, const TriRecord* rec, uint32_t dims,
                    std::vector<ReachedLeaf>& out) {
  for (;; n = n->right, ++depth) {
    if (!overlaps(n->box, rec->box, dims)) return;
    if (!n->left) {
      out.push_back({n, depth});
      return;
    }
    reached_leaves(n->left, depth + 1, rec, dims, out);
  }
}

// With reached (the leaves the record's box met in the tree as it stood
// before: leaves only split since), the walk starts at each of them in turn:
// the same leaves in the same order as from the root.
int insert_record(InsertWalk& w, int* inserted, MeshContext* ctx,
                  const std::span<const ReachedLeaf>* reached = nullptr) {
  weld_record_drop(ctx);
  if (ctx->depth_limit < 16 && ctx->max_leaf > ctx->deepen_threshold) {
    ++ctx->depth_limit;
    ctx->bucket_size *= 2;
    ctx->deepen_threshold = 10u * ctx->bucket_size;
  }
  if (reached) {
    for (const ReachedLeaf& r : *reached)
      if (!insert_walk(r.node, r.depth, w, ctx)) return 0;
  } else if (ctx->tree && !insert_walk(ctx->tree, 0, w, ctx)) {
    return 0;
  }
  if (w.refusal) {
    if (inserted) *inserted = 0;
  } else {
    if (inserted) *inserted = 1;
    ++ctx->tri_count;
  }
  return 1;
}

// ---- Insertion of a batch leaf by leaf ------------------------------------------
//
// The records of a batch go into the leaves of the tree as it stood before
// it: those leaves' subtrees grow apart from one another, so each is worked
// out on its own (on all cores), as the one-by-one insertions would grow it.
// The pools then hand out the batch's new nodes and cells in the one-by-one
// order (record after record, each one's leaves in walk order, each leaf's
// takes as they come), and the subtrees are written on all cores.

// Per block of records: the leaves each reaches, and where its run starts.
struct ReachedBlock {
  std::vector<ReachedLeaf> leaves;
  std::vector<uint32_t> first;
};

struct SimNode {
  float box[6];
  int32_t left = -1, right = -1;
  int32_t head = -1;  // first cell
  uint32_t count = 0;
  uint32_t split_retry = 0;
  int32_t made = -1;  // -1: the reached leaf itself; else its number among the leaf's new nodes
};

struct SimCell {
  TriRecord* tri;
  int32_t next;
  int32_t made;   // -1: a cell that exists (real); else its number among the leaf's new cells
  TriCell* real;
};

// One reached leaf's subtree as the batch grows it.
struct SimLeaf {
  TreeNode* node = nullptr;
  uint32_t depth = 0;
  std::size_t entries_from = 0, entries_to = 0;  // its run in the entries sorted by leaf
  std::vector<SimNode> nodes;
  std::vector<SimCell> cells;
  TriCell* old_head = nullptr;  // the leaf's list as it was: kOldList in a chain stands for it
  uint32_t made_nodes = 0, made_cells = 0;
  uint64_t added = 0;  // leaf cells added
  std::vector<std::pair<uint32_t, uint64_t>> splits;  // each split's record and the cells it copies
  uint32_t max_leaf = 0, max_depth = 0;
  bool failed = false;
};

struct SimParams {
  uint32_t dims, bucket_size, depth_limit;
};

// The end of a chain that goes on with the leaf's list as it was (its cells
// are copied only when the leaf splits).
constexpr int32_t kOldList = -2;

// f(record) for each cell of the chain from head on.
template <class F>
void sim_each_record(const SimLeaf& s, int32_t head, F f) {
  int32_t c = head;
  for (; c >= 0; c = s.cells[static_cast<std::size_t>(c)].next) f(s.cells[static_cast<std::size_t>(c)].tri);
  if (c == kOldList)
    for (const TriCell* o = s.old_head; o; o = o->next) f(o->tri);
}

// Copies the leaf's list as it was into the chain of node k (its tail).
void sim_take_old_list(SimLeaf& s, int32_t k) {
  int32_t last = -1, c = s.nodes[static_cast<std::size_t>(k)].head;
  for (; c >= 0; c = s.cells[static_cast<std::size_t>(c)].next) last = c;
  if (c != kOldList) return;
  int32_t first = -1, prev = -1;
  for (TriCell* o = s.old_head; o; o = o->next) {
    const auto i = static_cast<int32_t>(s.cells.size());
    s.cells.push_back({o->tri, -1, -1, o});
    (prev >= 0 ? s.cells[static_cast<std::size_t>(prev)].next : first) = i;
    prev = i;
  }
  (last >= 0 ? s.cells[static_cast<std::size_t>(last)].next : s.nodes[static_cast<std::size_t>(k)].head) = first;
}

void sim_push(SimLeaf& s, int32_t node, int32_t cell) {
  SimNode& n = s.nodes[static_cast<std::size_t>(node)];
  s.cells[static_cast<std::size_t>(cell)].next = n.head;
  n.head = cell;
  ++n.count;
  s.max_leaf = std::max(s.max_leaf, n.count);
}

// leaf_put: the record's own cell while it has one (spare), else a new one.
void sim_put(SimLeaf& s, int32_t node, TriRecord* rec, TriCell*& spare) {
  SimCell c{rec, -1, -1, spare};
  if (spare)
    spare = nullptr;
  else
    c.made = static_cast<int32_t>(s.made_cells++);
  s.cells.push_back(c);
  ++s.added;
  sim_push(s, node, static_cast<int32_t>(s.cells.size() - 1));
}

// split_leaf.
void sim_split(SimLeaf& s, int32_t k, uint32_t axis, const SimParams& p) {
  SimNode halves[2];
  for (SimNode& h : halves) {
    box_init_empty(h.box);
    for (uint32_t i = 0; i < p.dims && i < 3; ++i) {
      h.box[i] = s.nodes[static_cast<std::size_t>(k)].box[i];
      h.box[i + 3] = s.nodes[static_cast<std::size_t>(k)].box[i + 3];
    }
    h.made = static_cast<int32_t>(s.made_nodes++);
  }
  const float* b = s.nodes[static_cast<std::size_t>(k)].box;
  const float mid = static_cast<float>((static_cast<double>(b[axis]) + b[axis + 3]) * 0.5);
  halves[0].box[axis + 3] = mid;
  halves[1].box[axis] = mid;
  const auto l = static_cast<int32_t>(s.nodes.size());
  s.nodes.push_back(halves[0]);
  s.nodes.push_back(halves[1]);
  sim_take_old_list(s, k);
  SimNode& n = s.nodes[static_cast<std::size_t>(k)];
  n.left = l;
  n.right = l + 1;
  int32_t c = std::exchange(n.head, -1);
  n.count = 0;
  while (c >= 0) {
    const int32_t next = s.cells[static_cast<std::size_t>(c)].next;
    TriRecord* rec = s.cells[static_cast<std::size_t>(c)].tri;
    const bool in_l = overlaps(rec->box, s.nodes[static_cast<std::size_t>(l)].box, p.dims);
    const bool in_r = overlaps(rec->box, s.nodes[static_cast<std::size_t>(l) + 1].box, p.dims);
    if (in_l) {
      sim_push(s, l, c);
      if (in_r) {
        TriCell* none = nullptr;
        sim_put(s, l + 1, rec, none);
      }
    } else if (in_r) {
      sim_push(s, l + 1, c);
    } else {
      s.failed = true;  // a cell no half takes is freed: the one-by-one way
      return;
    }
    c = next;
  }
}

// insert_walk, without the refusal (a refused record reaches no leaf here)
// and with the budget taken as met (checked for the whole batch after).
void sim_walk(SimLeaf& s, int32_t k, uint32_t depth, uint32_t r, TriRecord* rec, TriCell*& spare,
              const SimParams& p) {
  for (;; k = s.nodes[static_cast<std::size_t>(k)].right, ++depth) {
    if (s.failed || !overlaps(s.nodes[static_cast<std::size_t>(k)].box, rec->box, p.dims)) return;
    if (s.nodes[static_cast<std::size_t>(k)].left >= 0) {
      sim_walk(s, s.nodes[static_cast<std::size_t>(k)].left, depth + 1, r, rec, spare, p);
      continue;
    }
    s.max_depth = std::max(s.max_depth, depth);
    SimNode& n = s.nodes[static_cast<std::size_t>(k)];
    bool split = n.count >= p.bucket_size && depth < p.depth_limit && n.count >= n.split_retry;
    uint32_t axis = 0;
    if (split) {
      const SplitVerdict v = split_verdict(n.box, depth, rec, p.dims, [&s, &n](auto f) {
        sim_each_record(s, n.head, [&f](const TriRecord* t) { f(t->box); });
      });
      axis = v.axis;
      if (!v.parts) {
        n.split_retry = doubled_retry(n.count);
        split = false;
      } else {
        s.splits.emplace_back(r, v.copies);
      }
    }
    if (!split) return sim_put(s, k, rec, spare);
    sim_split(s, k, axis, p);
    sim_walk(s, s.nodes[static_cast<std::size_t>(k)].left, depth + 1, r, rec, spare, p);
  }
}

// Objects taken from a pool for the batch (given back unless kept).
template <class T>
struct TakenRun {
  MeshPoolKind kind;
  std::vector<T*> objs;
  bool kept = false;
  bool take(std::size_t n) {
    objs.resize(n);
    const std::size_t got = n ? mesh_pool_take_run(kind, n, objs.data()) : 0;
    objs.resize(got);
    return got == n;
  }
  ~TakenRun() {
    if (kept) return;
    for (std::size_t i = objs.size(); i-- > 0;) mesh_pool_free(kind, objs[i]);
  }
};

// Whether the work splits: with one thread the one-pass loops are quicker.
bool several_threads() {
  return tbb::this_task_arena::max_concurrency() > 1 &&
         tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism) > 1;
}

// Forced ids of a batch on all cores: with every record a triangle's they
// run on from max(last_id, tri_count) in record order, as one by one (a
// refused record takes its id too; only tri_count skips it). A triangle met
// twice (its id then not the one given) leaves the ids to be given again one
// by one.
bool forced_ids_at_once(TriCell** cells, std::size_t count, const std::vector<char>& refused,
                        const std::vector<ReachedBlock>& blocks, std::size_t block_size, CellIds ids,
                        MeshContext* ctx) {
  constexpr std::size_t kGrain = 4096;
  if (ids != CellIds::kForce || count < kGrain || !several_threads()) return false;
  const int64_t first = std::max<int64_t>(ctx->last_id, ctx->tri_count);
  if (first + static_cast<int64_t>(count) >= INT32_MAX || ctx->tri_count + uint64_t{count} > UINT32_MAX)
    return false;
  using Range = tbb::blocked_range<std::size_t>;
  const auto all = [&](auto&& holds) {
    return tbb::parallel_reduce(
        Range(0, count, kGrain), true,
        [&](const Range& r, bool ok) {
          for (std::size_t i = r.begin(); ok && i != r.end(); ++i) ok = holds(i);
          return ok;
        },
        [](bool a, bool b) { return a && b; });
  };
  // A batch left to go one by one writes every id again (they are forced).
  const auto id_of = [first](std::size_t i) { return static_cast<int32_t>(first + 1 + static_cast<int64_t>(i)); };
  if (!all([&](std::size_t i) {
        TopoTriangle* t = cells[i]->tri->topo;
        if (t) std::atomic_ref<int32_t>(t->id).store(id_of(i), std::memory_order_relaxed);
        return t != nullptr;
      }))
    return false;
  if (!all([&](std::size_t i) {
        return std::atomic_ref<int32_t>(cells[i]->tri->topo->id).load(std::memory_order_relaxed) == id_of(i);
      }))
    return false;
  // A record in some leaf gave its cell to the first.
  const std::size_t inserted = tbb::parallel_reduce(
      Range(0, count, kGrain), std::size_t{0},
      [&](const Range& r, std::size_t sum) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
          if (refused[i]) continue;
          ++sum;
          const ReachedBlock& k = blocks[i / block_size];
          if (k.first[i % block_size + 1] > k.first[i % block_size]) cells[i] = nullptr;
        }
        return sum;
      },
      [](std::size_t a, std::size_t b) { return a + b; });
  ctx->last_id = id_of(count - 1);
  ctx->tri_count = static_cast<uint32_t>(ctx->tri_count + inserted);
  return true;
}

// The batch cells[from, from + count) leaf by leaf (ids as tree_insert_cells
// gives them); blocks holds the leaves each record reaches. False, with
// nothing changed, when the one-by-one way must run: a refusal test other
// than the point-size one, a locator, an allocation countdown, the tree
// deepening or the cell budget binding during the batch, a cell freed by a
// split, memory running out.
bool insert_batch_by_leaves(TriCell** cells, std::size_t from, std::size_t count,
                            const std::vector<ReachedBlock>& blocks, std::size_t block_size, CellIds ids,
                            MeshContext* ctx) try {
  if (ctx->leaf_locator || mesh_alloc_countdown_armed()) return false;
  if (ctx->duplicate_cb && ctx->duplicate_cb != trirec_is_point_sized) return false;
  const std::size_t nblocks = (count + block_size - 1) / block_size;
  // The entries (record, leaf) in the one-by-one order.
  std::vector<std::size_t> base(nblocks + 1, 0);
  for (std::size_t b = 0; b < nblocks; ++b) base[b + 1] = base[b] + blocks[b].leaves.size();
  const std::size_t entries = base[nblocks];
  if (entries >= UINT32_MAX) return false;
  struct Entry {
    TreeNode* node;
    uint32_t index;  // in the one-by-one order
  };
  std::vector<Entry> by_leaf(entries);
  std::vector<uint32_t> entry_record(entries);
  std::vector<uint32_t> depth_of(entries);  // of each entry's leaf
  std::vector<char> refused(count, 0);
  tbb::parallel_for(std::size_t{0}, nblocks, [&](std::size_t b) {
    const ReachedBlock& k = blocks[b];
    for (std::size_t j = 0; j + 1 < k.first.size(); ++j) {
      const std::size_t r = b * block_size + j;
      if (ctx->duplicate_cb && k.first[j + 1] > k.first[j] && trirec_is_point_sized(nullptr, cells[from + r]->tri))
        refused[r] = 1;
      for (uint32_t e = k.first[j]; e < k.first[j + 1]; ++e) {
        const auto at = static_cast<uint32_t>(base[b] + e);
        by_leaf[at] = {k.leaves[e].node, at};
        depth_of[at] = k.leaves[e].depth;
        entry_record[at] = static_cast<uint32_t>(r);
      }
    }
  });
  tbb::parallel_sort(by_leaf.begin(), by_leaf.end(), [](const Entry& a, const Entry& b) {
    return a.node != b.node ? std::less<const TreeNode*>()(a.node, b.node) : a.index < b.index;
  });
  std::vector<SimLeaf> leaves;
  for (std::size_t e = 0; e < entries; ++e)
    if (e == 0 || by_leaf[e].node != by_leaf[e - 1].node) {
      if (!leaves.empty()) leaves.back().entries_to = e;
      SimLeaf& s = leaves.emplace_back();
      s.node = by_leaf[e].node;
      s.depth = depth_of[by_leaf[e].index];
      s.entries_from = e;
    }
  if (!leaves.empty()) leaves.back().entries_to = entries;
  // Each entry's new nodes and cells.
  std::vector<uint32_t> made_nodes(entries, 0), made_cells(entries, 0);
  const SimParams p{ctx->dims, ctx->bucket_size, ctx->depth_limit};
  tbb::parallel_for(std::size_t{0}, leaves.size(), [&](std::size_t l) {
    SimLeaf& s = leaves[l];
    SimNode root;
    box_copy(s.node->box, root.box);
    s.old_head = s.node->tris;
    root.head = s.old_head ? kOldList : -1;
    root.count = s.node->count;
    root.split_retry = s.node->split_retry;
    s.nodes.push_back(root);
    for (std::size_t e = s.entries_from; e < s.entries_to && !s.failed; ++e) {
      const uint32_t at = by_leaf[e].index;
      const uint32_t r = entry_record[at];
      if (refused[r]) continue;
      // The record's own cell goes to its first leaf.
      TriCell* spare = at == 0 || entry_record[at - 1] != r ? cells[from + r] : nullptr;
      const uint32_t nodes_before = s.made_nodes, cells_before = s.made_cells;
      sim_walk(s, 0, s.depth, r, cells[from + r]->tri, spare, p);
      made_nodes[at] = s.made_nodes - nodes_before;
      made_cells[at] = s.made_cells - cells_before;
    }
  });
  uint64_t added = 0;
  uint32_t max_leaf = ctx->max_leaf, max_depth = ctx->max_depth;
  for (const SimLeaf& s : leaves) {
    if (s.failed) return false;
    added += s.added;
    max_leaf = std::max(max_leaf, s.max_leaf);
    max_depth = std::max(max_depth, s.max_depth);
  }
  // No insertion of the batch may deepen the tree, and no split meet the
  // budget: the cells before a split are at most those of the records up to
  // its own, the budget that of the records inserted before it.
  if (ctx->depth_limit < 16 && max_leaf > ctx->deepen_threshold) return false;
  if (uint64_t{ctx->leaf_cells} + added > UINT32_MAX) return false;
  // The running counts by record (the leaf cells after it, the records
  // inserted before it) and by entry (where its takes start in the pools'
  // order), block by block from each block's start. On several threads each
  // block's sums first, their running sums over the blocks, then each block
  // filled on all cores; on one, the blocks in turn.
  struct Sums {
    uint64_t inserted = 0, cells = 0, nodes = 0, made = 0;
  };
  std::vector<uint64_t> cells_upto(count), inserted_before(count);
  std::vector<uint32_t> node_at(entries), cell_at(entries);
  const auto run_block = [&](std::size_t b, Sums m, bool write) {
    const ReachedBlock& k = blocks[b];
    for (std::size_t j = 0; j + 1 < k.first.size(); ++j) {
      const std::size_t r = b * block_size + j;
      if (write) inserted_before[r] = m.inserted;
      if (!refused[r]) {
        ++m.inserted;
        m.cells += k.first[j + 1] > k.first[j];
        for (uint32_t e = k.first[j]; e < k.first[j + 1]; ++e) m.cells += made_cells[base[b] + e];
      }
      if (write) cells_upto[r] = m.cells;
    }
    for (std::size_t e = base[b]; e < base[b + 1]; ++e) {
      if (write) {
        node_at[e] = static_cast<uint32_t>(m.nodes);
        cell_at[e] = static_cast<uint32_t>(m.made);
      }
      m.nodes += made_nodes[e];
      m.made += made_cells[e];
    }
    return m;
  };
  Sums all_sums;
  all_sums.cells = ctx->leaf_cells;
  if (several_threads()) {
    std::vector<Sums> starts(nblocks + 1);
    tbb::parallel_for(std::size_t{0}, nblocks, [&](std::size_t b) { starts[b + 1] = run_block(b, Sums{}, false); });
    starts[0] = all_sums;
    for (std::size_t b = 0; b < nblocks; ++b) {
      starts[b + 1].inserted += starts[b].inserted;
      starts[b + 1].cells += starts[b].cells;
      starts[b + 1].nodes += starts[b].nodes;
      starts[b + 1].made += starts[b].made;
    }
    all_sums = starts[nblocks];
    if (all_sums.nodes < UINT32_MAX && all_sums.made < UINT32_MAX)
      tbb::parallel_for(std::size_t{0}, nblocks, [&](std::size_t b) { run_block(b, starts[b], true); });
  } else {
    for (std::size_t b = 0; b < nblocks; ++b) all_sums = run_block(b, all_sums, true);
  }
  const uint64_t all_nodes = all_sums.nodes, all_cells = all_sums.made;
  if (all_nodes >= UINT32_MAX || all_cells >= UINT32_MAX) return false;
  for (const SimLeaf& s : leaves)
    for (const auto& [r, copies] : s.splits)
      if (cells_upto[r] + copies > split_budget(ctx->tri_count + inserted_before[r], ctx->bucket_size))
        return false;
  TakenRun<TreeNode> node_run{POOL_NODE, {}};
  TakenRun<TriCell> cell_run{POOL_CELL, {}};
  if (!node_run.take(all_nodes) || !cell_run.take(all_cells)) return false;
  node_run.kept = cell_run.kept = true;
  // From here on nothing fails.
  weld_record_drop(ctx);
  // The ids (which only the count of records inserted before decides) and
  // the cells the records gave to their first leaves on one core while the
  // others write the subtrees.
  const auto assign_ids = [&] {
    if (forced_ids_at_once(cells + from, count, refused, blocks, block_size, ids, ctx)) return;
    constexpr std::size_t kAhead = 8;
    for (std::size_t r = 0; r < count; ++r) {
      if (r + kAhead < count) __builtin_prefetch(cells[from + r + kAhead]->tri->topo, 1);
      if (ids != CellIds::kKeep) tri_assign_id(cells[from + r]->tri, ids == CellIds::kForce, ctx);
      if (refused[r]) continue;
      ++ctx->tri_count;
      // A record in some leaf gave its cell to the first.
      const ReachedBlock& k = blocks[r / block_size];
      if (k.first[r % block_size + 1] > k.first[r % block_size]) cells[from + r] = nullptr;
    }
  };
  const auto write = [&] { tbb::parallel_for(std::size_t{0}, leaves.size(), [&](std::size_t l) {
    SimLeaf& s = leaves[l];
    std::vector<TreeNode*> nodes(s.made_nodes);
    std::vector<TriCell*> made(s.made_cells);
    uint32_t n_done = 0, c_done = 0;
    for (std::size_t e = s.entries_from; e < s.entries_to; ++e) {
      const uint32_t at = by_leaf[e].index;
      for (uint32_t j = 0; j < made_nodes[at]; ++j) nodes[n_done++] = node_run.objs[node_at[at] + j];
      for (uint32_t j = 0; j < made_cells[at]; ++j) made[c_done++] = cell_run.objs[cell_at[at] + j];
    }
    const auto node_of = [&](int32_t k) -> TreeNode* {
      if (k < 0) return nullptr;
      const int32_t m = s.nodes[static_cast<std::size_t>(k)].made;
      return m < 0 ? s.node : nodes[static_cast<std::size_t>(m)];
    };
    const auto cell_of = [&](int32_t c) {
      if (c == kOldList) return s.old_head;
      if (c < 0) return static_cast<TriCell*>(nullptr);
      const SimCell& x = s.cells[static_cast<std::size_t>(c)];
      return x.made < 0 ? x.real : made[static_cast<std::size_t>(x.made)];
    };
    for (std::size_t c = 0; c < s.cells.size(); ++c) {
      const SimCell& x = s.cells[c];
      TriCell* real = cell_of(static_cast<int32_t>(c));
      if (x.made >= 0) {
        std::atomic_ref<int32_t>(x.tri->refs).fetch_add(1, std::memory_order_relaxed);
        real->tri = x.tri;
      }
      real->next = cell_of(x.next);
    }
    for (std::size_t k = 0; k < s.nodes.size(); ++k) {
      const SimNode& x = s.nodes[k];
      TreeNode* real = node_of(static_cast<int32_t>(k));
      if (x.made >= 0) {
        std::memset(static_cast<void*>(real), 0, sizeof(TreeNode));
        box_copy(x.box, real->box);
      }
      real->count = x.count;
      real->tris = cell_of(x.head);
      real->left = node_of(x.left);
      real->right = node_of(x.right);
      real->split_retry = x.split_retry;
    }
  }); };
  tbb::parallel_invoke(assign_ids, write);
  ctx->leaf_cells = static_cast<uint32_t>(ctx->leaf_cells + added);
  ctx->max_leaf = max_leaf;
  ctx->max_depth = max_depth;
  ++tree_insert_leaf_batches;
  return true;
} catch (const std::bad_alloc&) {
  return false;
}

}  // namespace

int tree_insert_cells(TriCell** cells, std::size_t n, CellIds ids, MeshContext* ctx) {
  constexpr std::size_t kBatch = 1 << 17, kBlock = 256;
  int all = 1;
  std::size_t i = 0;
  const auto one = [&](const std::span<const ReachedLeaf>* reached) {
    if (ids != CellIds::kKeep) tri_assign_id(cells[i]->tri, ids == CellIds::kForce, ctx);
    InsertWalk w{cells[i]->tri, 0, cells[i]};
    if (!insert_record(w, nullptr, ctx, reached)) all = 0;
    cells[i] = w.spare;
  };
  if (ctx->tree && n >= tree_insert_split_min) {
    try {
      std::vector<ReachedBlock> blocks(kBatch / kBlock);
      while (i < n) {
        const std::size_t from = i, count = std::min(kBatch, n - from);
        tbb::parallel_for(std::size_t{0}, (count + kBlock - 1) / kBlock, [&](std::size_t b) {
          ReachedBlock& k = blocks[b];
          k.leaves.clear();
          k.first.clear();
          for (std::size_t r = from + b * kBlock; r < std::min(from + count, from + (b + 1) * kBlock); ++r) {
            k.first.push_back(static_cast<uint32_t>(k.leaves.size()));
            reached_leaves(ctx->tree, 0, cells[r]->tri, ctx->dims, k.leaves);
          }
          k.first.push_back(static_cast<uint32_t>(k.leaves.size()));
        });
        if (tree_insert_by_leaves && insert_batch_by_leaves(cells, from, count, blocks, kBlock, ids, ctx)) {
          i = from + count;
          continue;
        }
        for (; i < from + count; ++i) {
          const ReachedBlock& k = blocks[(i - from) / kBlock];
          const std::size_t j = (i - from) % kBlock;
          const std::span<const ReachedLeaf> reached(k.leaves.data() + k.first[j], k.first[j + 1] - k.first[j]);
          one(&reached);
        }
      }
    } catch (const std::bad_alloc&) {
      // The rest from the root.
    }
  }
  for (; i < n; ++i) one(nullptr);
  return all;
}

int tree_insert_cells_in_runs(TriCell** list, CellIds ids, std::size_t (*poll)(std::size_t), MeshContext* ctx) {
  constexpr std::size_t kRun = 65536;
  std::vector<TriCell*> run, records;
  try {
    run.reserve(kRun);
    records.reserve(kRun);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  TriCell* c = *list;
  *list = nullptr;
  TriCell** tail = list;
  while (c) {
    run.clear();
    records.clear();
    for (; c && run.size() < kRun; c = c->next) run.push_back(c);
    const std::size_t polled = poll ? poll(run.size()) : run.size();
    for (std::size_t k = 0; k < polled; ++k)
      if (run[k]->tri) records.push_back(run[k]);
    const int ok = tree_insert_cells(records.data(), records.size(), ids, ctx);
    // A cell no leaf took keeps its place; one without a record too.
    std::size_t r = 0;
    for (std::size_t k = 0; k < polled; ++k)
      if (TriCell* left = run[k]->tri ? records[r++] : run[k]) {
        left->next = nullptr;
        *tail = left;
        tail = &left->next;
      }
    if (!ok || polled < run.size()) {
      *tail = polled < run.size() ? run[polled] : c;
      return ok ? -1 : 0;
    }
  }
  return 1;
}

int tree_insert_triangle(TriRecord* rec, int* inserted, MeshContext* ctx) {
  InsertWalk w{rec, 0};
  return insert_record(w, inserted, ctx);
}

int tree_insert_triangle_last(TriRecord* rec, int* inserted, MeshContext* ctx) {
  InsertWalk w{rec, 0};
  w.last = true;
  return insert_record(w, inserted, ctx);
}

int tree_insert_triangles_last(TriRecord* const* recs, std::size_t n, MeshContext* ctx) {
  LeafTails tails;
  for (std::size_t i = 0; i < n; ++i) {
    tri_assign_id(recs[i], 0, ctx);
    InsertWalk w{recs[i], 0};
    w.last = true;
    w.tails = &tails;
    if (!insert_record(w, nullptr, ctx)) return 0;
  }
  return 1;
}

int tree_insert_cell(TriCell** cell, int* inserted, MeshContext* ctx) {
  InsertWalk w{(*cell)->tri, 0, *cell};
  const int ok = insert_record(w, inserted, ctx);
  *cell = w.spare;
  return ok;
}

int tree_add_triangle_unique(TreeNode* node, TriRecord* rec, MeshContext* ctx) {
  if (!node) return 1;
  return add_unique_walk(node, rec, ctx) ? 1 : 0;
}

void tree_remove_triangle(TriRecord* rec, MeshContext* ctx) {
  weld_record_drop(ctx);
  RemoveWalk w;
  w.rec = rec;
  if (ctx->tree) remove_walk(ctx->tree, w, ctx);
  if (w.removed) --ctx->tri_count;
}

namespace {

// The walk below for records listed once, on all cores: each live record
// stamped seen, sub the places of those that meet the tree's box. False when
// a record is listed twice (or room ran out), with the live records' stamps
// left below seen for the walk on one core.
bool tree_remove_marks_listed(TriRecord* const* recs, std::size_t n, uint32_t seen, std::vector<uint32_t>& sub,
                              MeshContext* ctx) {
  if (!tree_remove_marks_apart || n >= UINT32_MAX) return false;
  using Range = tbb::blocked_range<std::size_t>;
  constexpr std::size_t kGrain = 8192;
  const auto live = [recs](std::size_t i) { return recs[i] != nullptr && recs[i]->refs > 0; };
  std::vector<char> meets;
  try {
    meets.assign(n, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::atomic<bool> twice{false};
  const float* tree_box = ctx->tree->box;
  const uint32_t dims = ctx->dims;
  tbb::parallel_for(Range(0, n, kGrain), [&](const Range& r) {
    bool mine = false;
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      if (!live(i)) continue;
      TriRecord* rec = recs[i];
      mine |= std::atomic_ref<uint32_t>(rec->stamp).exchange(seen, std::memory_order_relaxed) == seen;
      meets[i] = overlaps(tree_box, rec->box, dims) ? 1 : 0;
    }
    if (mine) twice.store(true, std::memory_order_relaxed);
  });
  if (twice.load()) {
    tbb::parallel_for(Range(0, n, kGrain), [&](const Range& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i)
        if (live(i)) recs[i]->stamp = seen - 1;
    });
    return false;
  }
  std::size_t m = 0;
  for (char c : meets) m += static_cast<std::size_t>(c);
  try {
    sub.reserve(m);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (std::size_t i = 0; i < n; ++i)
    if (meets[i]) sub.push_back(static_cast<uint32_t>(i));
  return true;
}

}  // namespace

void tree_remove_triangles(TriRecord* const* recs, std::size_t n, MeshContext* ctx) {
  if (!ctx->tree || n == 0) return;
  weld_record_drop(ctx);
  // A record listed twice is removed once.
  std::vector<uint32_t> sub;
  const uint32_t seen = ++ctx->visit_stamp;
  if (n < tree_remove_split_min || !tree_remove_marks_listed(recs, n, seen, sub, ctx)) {
    sub.clear();
    sub.reserve(n);
    // The records lie far apart: each is asked for some entries ahead.
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < n; ++i) {
      if (i + kAhead < n && recs[i + kAhead]) __builtin_prefetch(recs[i + kAhead], 1);
      TriRecord* rec = recs[i];
      if (rec == nullptr || rec->refs <= 0 || rec->stamp == seen) continue;
      rec->stamp = seen;
      if (overlaps(ctx->tree->box, rec->box, ctx->dims)) sub.push_back(static_cast<uint32_t>(i));
    }
  }
  if (sub.empty()) return;
  BulkRemoval w{recs, std::vector<char>(n, 0)};
  if (sub.size() >= tree_remove_split_min) {
    // Only the boxes of the records in sub are written and read.
    UnfilledVector<float> boxes(6 * n);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, sub.size(), 4096), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t k = r.begin(); k != r.end(); ++k)
        std::copy(recs[sub[k]]->box, recs[sub[k]]->box + 6, &boxes[6 * static_cast<std::size_t>(sub[k])]);
    });
    RemovalSteps steps;
    removal_shares(ctx->tree, std::move(sub), boxes.data(), steps,
                   std::max<std::size_t>(tree_remove_split_min / 4, 1), ctx->dims);
    UnfilledVector<float>().swap(boxes);
    replay_removal(steps, w, ctx);
  } else {
    bulk_remove_walk(ctx->tree, sub, w, ctx);
  }
  for (char r : w.removed) ctx->tri_count -= r;
}

// Room tree_refile_in_place reuses from call to call (a stitch refiles
// hundreds of thousands of small sets), one per thread.
struct RefileScratch {
  RecordPlaces place;
  std::vector<TreeNode*> leaves;
  std::vector<std::pair<uint32_t, uint32_t>> hits;
  std::vector<uint32_t> hit_count;
  PointerMap<TreeNode*, uint32_t> number_of;
  std::vector<std::pair<TreeNode*, uint32_t>> stack;
  std::vector<uint32_t> reach_first, reach, wanted;
  std::vector<LeafLocator::Slots*> indexed;
  std::vector<TriCell**> entries;
  std::vector<TriCell*> taken, order, list;
  std::vector<std::size_t> first;
};

bool tree_refile_in_place(TriRecord* const* recs, std::size_t n, bool bulk, MeshContext* ctx) {
  if (n == 0) return true;
  // Records are refiled when their corners moved.
  weld_record_drop(ctx);
  if (!ctx->tree || n >= UINT32_MAX) return false;
  // In bulk every record of the tree would leave it: its leaves empty.
  if (bulk && n >= ctx->tri_count) return false;
  if (ctx->duplicate_cb && ctx->duplicate_cb != trirec_is_point_sized) return false;
  // Each record's place in the list; a record listed twice is refused.
  thread_local RefileScratch scratch;
  // Room past 65,536 entries is let go after the call.
  struct Trim {
    RefileScratch& s;
    ~Trim() {
      constexpr std::size_t kKept = 1 << 16;
      if (s.order.capacity() > kKept) std::vector<TriCell*>().swap(s.order);
      if (s.list.capacity() > kKept) std::vector<TriCell*>().swap(s.list);
      if (s.hits.capacity() > kKept) {
        std::vector<std::pair<uint32_t, uint32_t>>().swap(s.hits);
        std::vector<uint32_t>().swap(s.reach);
        std::vector<TriCell**>().swap(s.entries);
      }
      if (s.wanted.capacity() > kKept) {
        std::vector<uint32_t>().swap(s.wanted);
        std::vector<TriCell*>().swap(s.taken);
      }
    }
  } trim{scratch};
  RecordPlaces& place = scratch.place;
  place.reset(n);
  for (std::size_t i = 0; i < n; ++i) {
    const TriRecord* r = recs[i];
    bool added = false;
    if (!r || r->refs < 2) return false;
    place.add(r, static_cast<uint32_t>(i), &added);
    if (!added) return false;
    if (ctx->duplicate_cb && ctx->duplicate_cb(nullptr, recs[i])) return false;
  }
  // The leaves each record's walk reaches (the insertion's and the removal's),
  // with the places of the records that reach them, in list order.
  std::vector<TreeNode*>& leaves = scratch.leaves;
  std::vector<std::pair<uint32_t, uint32_t>>& hits = scratch.hits;  // leaf number, record place
  std::vector<uint32_t>& hit_count = scratch.hit_count;              // by leaf number
  PointerMap<TreeNode*, uint32_t>& number_of = scratch.number_of;    // once the leaves are many
  leaves.clear();
  hits.clear();
  hit_count.clear();
  number_of.clear();
  auto leaf_number = [&](TreeNode* node) {
    constexpr std::size_t kScanned = 32;
    if (leaves.size() <= kScanned) {
      for (std::size_t l = 0; l < leaves.size(); ++l)
        if (leaves[l] == node) return static_cast<uint32_t>(l);
    } else {
      if (number_of.empty())
        for (std::size_t l = 0; l < leaves.size(); ++l)
          number_of.emplace(leaves[l], static_cast<uint32_t>(l));
      if (auto it = number_of.find(node); it != number_of.end()) return it->second;
    }
    const auto l = static_cast<uint32_t>(leaves.size());
    leaves.push_back(node);
    hit_count.push_back(0);
    if (!number_of.empty()) number_of.emplace(node, l);
    return l;
  };
  uint32_t max_depth = ctx->max_depth, max_leaf = ctx->max_leaf;
  uint64_t most_cells = 0, all_cells = 0;
  uint32_t outside = 0;  // records in no leaf: an insertion counts them
  std::vector<std::pair<TreeNode*, uint32_t>>& stack = scratch.stack;
  constexpr std::size_t kAhead = 8;  // records and slots fetched ahead
  for (std::size_t i = 0; i < n; ++i) {
    const TriRecord* r = recs[i];
    if (i + kAhead < n) __builtin_prefetch(recs[i + kAhead]->box);
    uint64_t cells = 0;
    stack.assign(1, {ctx->tree, 0u});
    while (!stack.empty()) {
      auto [node, depth] = stack.back();
      stack.pop_back();
      if (!overlaps(node->box, r->box, ctx->dims)) continue;
      if (node->left) {
        // Empty halves that a removal walk would merge.
        if (is_empty_leaf(node->left) && is_empty_leaf(node->right)) return false;
        stack.push_back({node->right, depth + 1});
        stack.push_back({node->left, depth + 1});
        continue;
      }
      const uint32_t before = node->count - 1;  // its count when the record goes back in
      if (node->count < 2 ||
          !(before < ctx->bucket_size || depth >= ctx->depth_limit || before < node->split_retry))
        return false;
      const uint32_t l = leaf_number(node);
      hits.emplace_back(l, static_cast<uint32_t>(i));
      // In bulk the leaf would empty.
      if (++hit_count[l] >= node->count && bulk) return false;
      ++cells;
      max_depth = std::max(max_depth, depth);
      max_leaf = std::max(max_leaf, node->count);
    }
    most_cells = std::max(most_cells, cells);
    all_cells += cells;
    outside += cells == 0;
  }
  if (ctx->leaf_cells < (bulk ? all_cells : most_cells)) return false;
  if (ctx->depth_limit < 16 && max_leaf > ctx->deepen_threshold) return false;
  // Every record must be in each leaf it reaches (its first cell there is
  // the one removed); in bulk another cell stays. Each leaf's list as the
  // steps leave it: those cells at its head, the record listed last first,
  // then the others in their order. A leaf with an index (a big one, the
  // locator on) has them looked up there and moved through it; the others
  // are listed.
  // The places of the records that reach each leaf, in list order:
  // reach[reach_first[l] .. reach_first[l + 1]).
  std::vector<uint32_t>& reach_first = scratch.reach_first;
  std::vector<uint32_t>& reach = scratch.reach;
  reach_first.assign(leaves.size() + 1, 0);
  reach.resize(hits.size());
  for (std::size_t l = 0; l < leaves.size(); ++l) reach_first[l + 1] = reach_first[l] + hit_count[l];
  for (const auto& [l, i] : hits) reach[reach_first[l + 1] - hit_count[l]--] = i;
  auto reached = [&](std::size_t l) {
    return std::span<const uint32_t>(reach.data() + reach_first[l], reach_first[l + 1] - reach_first[l]);
  };
  std::vector<LeafLocator::Slots*>& indexed = scratch.indexed;
  indexed.assign(leaves.size(), nullptr);
  // The entries of the records that reach each indexed leaf, by place in reach.
  std::vector<TriCell**>& entries = scratch.entries;
  entries.assign(reach.size(), nullptr);
  // Room for every cell of the listed leaves at once: growing in steps would
  // copy the lists again and again (and touch new pages each time).
  std::size_t cells_in_leaves = 0;
  uint32_t longest = 0;
  for (std::size_t l = 0; l < leaves.size(); ++l) {
    TreeNode* leaf = leaves[l];
    const auto places = reached(l);
    if (bulk && leaf->count <= places.size()) return false;
    if (!tree_refile_listed)
      if (LeafLocator::Slots* s = locator_slots(leaf, ctx)) {
        for (std::size_t k = reach_first[l]; k < reach_first[l + 1]; ++k) {
          const uint32_t i = reach[k];
          // The entry must name the record's cell: an index not kept up is refused.
          auto at = s->before.find(recs[i]);
          if (at == s->before.end()) return false;
          const TriCell* c = at->second ? at->second->next : leaf->tris;
          if (!c || c->tri != recs[i]) return false;
          entries[k] = &at->second;
        }
        indexed[l] = s;
        continue;
      }
    cells_in_leaves += leaf->count;
    longest = std::max(longest, leaf->count);
  }
  std::vector<uint32_t>& wanted = scratch.wanted;  // leaf number + 1 while its cell is looked for
  wanted.assign(n, 0);
  std::vector<TriCell*>& taken = scratch.taken;
  taken.assign(n, nullptr);
  std::vector<TriCell*>& order = scratch.order;
  order.clear();
  order.reserve(cells_in_leaves);
  std::vector<std::size_t>& first = scratch.first;
  first.assign(leaves.size() + 1, 0);
  std::vector<TriCell*>& list = scratch.list;  // a leaf's cells in list order
  list.clear();
  list.reserve(longest);
  for (std::size_t l = 0; l < leaves.size(); ++l) {
    first[l] = order.size();
    if (indexed[l]) continue;
    TreeNode* leaf = leaves[l];
    const auto places = reached(l);
    const auto number = static_cast<uint32_t>(l + 1);
    for (uint32_t i : places) wanted[i] = number;
    std::size_t found = 0;
    list.clear();
    for (TriCell* c = leaf->tris; c; c = c->next) list.push_back(c);
    // The cells not taken move to the front of `list`, in their order.
    std::size_t kept = 0;
    for (std::size_t j = 0; j < list.size(); ++j) {
      if (j + kAhead < list.size()) place.prefetch(list[j + kAhead]->tri);
      TriCell* c = list[j];
      const uint32_t at = place.find(c->tri);
      if (at != RecordPlaces::kNone && wanted[at] == number) {
        wanted[at] = 0;
        taken[at] = c;
        ++found;
      } else {
        list[kept++] = c;
      }
    }
    if (found != places.size()) return false;
    for (std::size_t k = places.size(); k-- > 0;) order.push_back(taken[places[k]]);
    order.insert(order.end(), list.begin(), list.begin() + static_cast<std::ptrdiff_t>(kept));
  }
  first[leaves.size()] = order.size();
  unsigned long long moved = 0;  // cells moved through an index
  for (std::size_t l = 0; l < leaves.size(); ++l) {
    TreeNode* leaf = leaves[l];
    if (LeafLocator::Slots* s = indexed[l]) {
      // Each record's cell to the head in list order: the last one ends first.
      CornerIndex* ci = corner_index_of(leaf, ctx->leaf_locator);
      // Entries stay in place while only their cells move.
      TriCell** head = nullptr;
      for (std::size_t k = reach_first[l]; k < reach_first[l + 1]; ++k)
        head = leaf_cell_to_head(leaf, entries[k], head, *s, ci);
      moved += reach_first[l + 1] - reach_first[l];
      continue;
    }
    locator_forget_records(leaf, ctx);
    TriCell** link = &leaf->tris;
    for (std::size_t k = first[l]; k < first[l + 1]; ++k) {
      *link = order[k];
      link = &order[k]->next;
    }
    *link = nullptr;
    // The corner index takes the new order's places.
    if (CornerIndex* ci = corner_index_of(leaf, ctx->leaf_locator)) {
      ci->head = 0;
      for (std::size_t k = first[l]; k < first[l + 1]; ++k)
        ci->cells.find(order[k])->second.place = static_cast<int64_t>(k - first[l]);
    }
  }
  ctx->max_depth = max_depth;
  ctx->max_leaf = max_leaf;
  ctx->tri_count += outside;
  // Contexts may be refiled on several threads at once.
  if (moved) std::atomic_ref(tree_refile_indexed).fetch_add(moved, std::memory_order_relaxed);
  return true;
}

bool tree_refill(TriRecord* const* recs, std::size_t n, MeshContext* ctx) {
  TreeNode* root = ctx->tree;
  if (n == 0 || n >= UINT32_MAX || !root || root->left || root->tris || root->count != 0 ||
      root->split_retry != 0 || root->done != 0 || ctx->tri_count != 0 || ctx->leaf_cells != 0)
    return false;
  // A largest leaf left from before that would deepen the tree at once.
  if (ctx->depth_limit < 16 && ctx->max_leaf > ctx->deepen_threshold) return false;
  // Ids all given, so that the replay's numbering leaves them.
  if (static_cast<int64_t>(ctx->last_id) < static_cast<int64_t>(n)) return false;
  std::vector<TriRecord*> sorted(recs, recs + n);
  for (const TriRecord* r : sorted)
    if (!r || r->refs <= 0 || !r->topo || r->topo->id == 0) return false;
  std::sort(sorted.begin(), sorted.end(), std::less<TriRecord*>());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return false;
  std::vector<TriCell> list(n);
  for (std::size_t i = 0; i < n; ++i) {
    list[i].tri = recs[i];
    list[i].next = i + 1 < n ? &list[i + 1] : nullptr;
  }
  TriCell* head = list.data();
  weld_record_drop(ctx);
  const uint32_t max_depth = ctx->max_depth, max_leaf = ctx->max_leaf;
  // The replay fills the root's list directly: an index the removals left
  // of it would not follow.
  locator_forget(root, ctx);
  if (tree_build_replay(&head, static_cast<uint32_t>(n), ctx) != 1) return false;
  ctx->max_depth = std::max(max_depth, ctx->max_depth);
  ctx->max_leaf = std::max(max_leaf, ctx->max_leaf);
  return true;
}

void tree_detach_triangle(TriRecord* rec, MeshContext* ctx) {
  weld_record_drop(ctx);
  tri_addref(rec);
  RemoveWalk w;
  w.rec = rec;
  if (ctx->tree) remove_walk(ctx->tree, w, ctx);
  --ctx->tri_count;
  --rec->refs;
}

namespace {

// The nodes under n in the order free_subtree meets them (pre) and lets them
// go (post). Throws std::bad_alloc.
void gather_free_order(TreeNode* n, std::vector<TreeNode*>& pre, std::vector<TreeNode*>& post) {
  pre.push_back(n);
  if (n->left) {
    gather_free_order(n->left, pre, post);
    gather_free_order(n->right, pre, post);
  }
  post.push_back(n);
}

// The tree's cells gathered on all cores. With stamp given, each leaf's
// records are stamped on the way and *unsound tells whether one's triangle
// has a link the neighbour check would drop, as the check's walk of the
// leaves does. False for a tree below tree_free_run_cells(), when memory
// runs out or when a list's length is not its count.
bool gather_tree_cells(TreeNode* root, TreeCells& out, const uint32_t* stamp, bool* unsound) {
  std::vector<std::size_t> at;
  try {
    gather_free_order(root, out.pre, out.post);
    at.resize(out.post.size() + 1, 0);
    for (std::size_t i = 0; i < out.post.size(); ++i) at[i + 1] = at[i] + out.post[i]->count;
    if (at.back() < tree_free_run_cells() || at.back() == 0) return false;
    out.cells.resize(at.back());
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::atomic<bool> sound{true}, bad_link{false};
  using Range = tbb::blocked_range<std::size_t>;
  tbb::parallel_for(Range(0, out.post.size(), 8), [&](const Range& r) {
    bool found = false;
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      const bool leaf = !out.post[i]->left;
      std::size_t k = at[i];
      TriCell* c = out.post[i]->tris;
      for (; c && k < at[i + 1]; c = c->next) {
        out.cells[k++] = c;
        if (!stamp || !leaf || !c->tri) continue;
        std::atomic_ref<uint32_t>(c->tri->stamp).store(*stamp, std::memory_order_relaxed);
        if (!found && c->tri->topo) found = toptri_has_unsound_link(c->tri->topo) != 0;
      }
      if (c || k != at[i + 1]) sound.store(false, std::memory_order_relaxed);
    }
    if (found) bad_link.store(true, std::memory_order_relaxed);
  });
  if (unsound) *unsound = bad_link.load();
  return sound.load();
}

// The gathered tree freed: its cells as one run (tricells_free_run), then its
// nodes, as free_subtree gives them back.
void release_tree_cells(TreeCells& t, MeshContext* ctx) {
  for (TreeNode* n : t.pre) locator_forget(n, ctx);
  for (TreeNode* n : t.post) n->tris = nullptr;
  tricells_free_run(t.cells.data(), t.cells.size(), ctx);
  for (TreeNode* n : t.post) {
    n->left = n->right = nullptr;
    mesh_pool_free(POOL_NODE, n);
  }
}

// free_subtree of the whole tree with the cells of every list freed as one
// run in the order the lists would free them, gathered on all cores: the
// same pools and releases. False, with nothing changed, when
// gather_tree_cells is.
bool free_tree_at_once(TreeNode* root, MeshContext* ctx) {
  TreeCells t;
  if (!gather_tree_cells(root, t, nullptr, nullptr)) return false;
  release_tree_cells(t, ctx);
  return true;
}

}  // namespace

void tree_free(MeshContext* ctx) {
  if (ctx->tree && !free_tree_at_once(ctx->tree, ctx)) free_subtree(ctx->tree, ctx);
}

void tree_stamp_past_records(MeshContext* ctx) {
  if (!ctx || !ctx->tree) return;
  // The nodes first; their lists are then read on all cores.
  std::vector<TreeNode*> nodes;
  std::vector<TreeNode*> stack{ctx->tree};
  while (!stack.empty()) {
    TreeNode* n = stack.back();
    stack.pop_back();
    nodes.push_back(n);
    if (n->left) stack.push_back(n->left);
    if (n->right) stack.push_back(n->right);
  }
  using Stamp = decltype(ctx->visit_stamp);
  ctx->visit_stamp = tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, nodes.size(), 64), ctx->visit_stamp,
      [&nodes](const tbb::blocked_range<std::size_t>& r, Stamp top) {
        for (std::size_t i = r.begin(); i != r.end(); ++i)
          for (const TriCell* c = nodes[i]->tris; c; c = c->next)
            if (c->tri && c->tri->stamp > top) top = c->tri->stamp;
        return top;
      },
      [](Stamp a, Stamp b) { return std::max(a, b); });
}

int tree_collect_all(TreeNode* node, TriCell** list, int* count, MeshContext* ctx) {
  if (!node) return 1;
  return collect_all_walk(node, list, count, ctx) ? 1 : 0;
}

int tree_take_all(MeshContext* ctx, TriCell** list, int* count) {
  if (!ctx->tree) return 1;
  // The leaves left before right, as the collection walks them.
  std::vector<TreeNode*> leaves;
  try {
    leaves = tree_leaves_in_order(ctx->tree);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  TriCell* spare = nullptr;
  for (TreeNode* n : leaves) {
    TriCell* c = n->tris;
    n->tris = nullptr;
    n->count = 0;
    while (c) {
      TriCell* next = c->next;
      if (c->tri->stamp == ctx->visit_stamp) {
        c->next = spare;
        spare = c;
      } else {
        c->tri->stamp = ctx->visit_stamp;
        c->next = *list;
        *list = c;
        if (count) ++*count;
      }
      c = next;
    }
  }
  trilist_free(&spare, ctx);
  tree_free(ctx);
  ctx->tree = nullptr;
  return 1;
}

int tree_collect_all_listed(TreeNode* node, TriCell** list, int* count, MeshContext* ctx,
                            std::vector<TriRecord*>* taken) {
  taken->clear();
  if (!node) return 1;
  std::vector<TriRecord*>* listing = taken;
  try {
    taken->reserve(ctx->tri_count);
  } catch (const std::bad_alloc&) {
    listing = nullptr;
  }
  const bool ok = collect_all_walk(node, list, count, ctx, &listing);
  std::reverse(taken->begin(), taken->end());
  return ok ? 1 : 0;
}

int tree_collect_in_box(TreeNode* node, const float* box, TriCell** list, int* count,
                        MeshContext* ctx) {
  if (!node) return 1;
  return collect_box_walk(node, box, list, count, ctx) ? 1 : 0;
}

int tree_collect_at_point(TreeNode* node, const float* box, const float* p, TriCell** list,
                          int* count, MeshContext* ctx) {
  if (!node) return 1;
  PointWalk w{box, p, list, count, ctx->leaf_locator != nullptr, {}, {}};
  if (w.indexed) {
    // Far enough inside the grid's reach that the cells around p are filed.
    const float tol = point_tolerance;
    const double side = 4.0 * double(tol);
    for (int a = 0; a < 3; ++a)
      w.indexed = w.indexed && tol > 0.0f && std::fabs(double(p[a]) / side) <= kGridReach / 2;
  }
  return collect_point_walk(node, w, ctx) ? 1 : 0;
}

namespace {

// The grid cells (of four tolerances) a point's reach (twice the tolerance)
// meets: a corner within the tolerance of the point lies in one of them.
// False when the point lies too far out for the grid.
bool point_cells(const float* p, double side, std::vector<uint64_t>& keys) {
  const double reach = side / 2.0;
  int64_t lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    const double qlo = std::floor((double(p[a]) - reach) / side);
    const double qhi = std::floor((double(p[a]) + reach) / side);
    if (!(std::fabs(qlo) <= kGridReach / 2) || !(std::fabs(qhi) <= kGridReach / 2)) return false;
    lo[a] = static_cast<int64_t>(qlo);
    hi[a] = static_cast<int64_t>(qhi);
  }
  for (int64_t x = lo[0]; x <= hi[0]; ++x)
    for (int64_t y = lo[1]; y <= hi[1]; ++y)
      for (int64_t z = lo[2]; z <= hi[2]; ++z) keys.push_back(grid_key(x, y, z));
  return true;
}

// A record a point's collection takes in a leaf at the cell's place.
struct PointHit {
  uint32_t point;
  uint32_t place;
  TriRecord* rec;
};

// The collections one by one through tree_collect_at_point.
bool collect_at_points_each(TreeNode* node, const float* boxes, const float* points, std::size_t n,
                            PointTakeFn take, void* data, MeshContext* ctx) {
  std::vector<TriRecord*> recs;
  for (std::size_t k = 0; k < n; ++k) {
    TriCell* near = nullptr;
    ++ctx->visit_stamp;
    const int ok = tree_collect_at_point(node, boxes + 6 * k, points + 3 * k, &near, nullptr, ctx);
    recs.clear();
    for (TriCell* c = near; c; c = c->next) recs.push_back(c->tri);
    trilist_free(&near, ctx);
    if (!ok) throw std::bad_alloc();
    if (!take(data, k, recs.data(), recs.size())) break;
  }
  return true;
}

}  // namespace

int tree_collect_at_points(TreeNode* node, const float* boxes, const float* points, std::size_t n,
                           PointTakeFn take, void* data, MeshContext* ctx) {
  if (n == 0) return 1;
  using Range = tbb::blocked_range<std::size_t>;
  try {
    const float tol = point_tolerance;
    bool gridded = node && tol > 0.0f && std::isfinite(tol) && n < UINT32_MAX;
    const double side = 4.0 * double(tol);
    // Each point's grid cells: keys[key_at[k] .. key_at[k + 1]).
    std::vector<uint64_t> keys;
    std::vector<std::size_t> key_at{0};
    for (std::size_t k = 0; gridded && k < n; ++k) {
      gridded = point_cells(points + 3 * k, side, keys);
      key_at.push_back(keys.size());
    }
    if (!gridded) return collect_at_points_each(node, boxes, points, n, take, data, ctx) ? 1 : 0;
    // The tree's nodes in the walk's order (left before right), with their
    // children; leaf_of numbers the leaves in that order.
    std::vector<TreeNode*> nodes{node};
    std::vector<uint32_t> kids;  // two per node, UINT32_MAX for none
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      TreeNode* nd = nodes[k];
      for (TreeNode* c : {nd->left, nd->right}) {
        kids.push_back(nd->left && c ? static_cast<uint32_t>(nodes.size()) : UINT32_MAX);
        if (nd->left && c) nodes.push_back(c);
      }
    }
    std::vector<uint32_t> leaf_of(nodes.size(), UINT32_MAX);
    std::vector<TreeNode*> leaves;
    {
      std::vector<uint32_t> stack{0};
      while (!stack.empty()) {
        const uint32_t at = stack.back();
        stack.pop_back();
        if (!nodes[at]->left) {
          leaf_of[at] = static_cast<uint32_t>(leaves.size());
          leaves.push_back(nodes[at]);
          continue;
        }
        for (int side_k = 1; side_k >= 0; --side_k)
          if (kids[2 * at + side_k] != UINT32_MAX) stack.push_back(kids[2 * at + side_k]);
      }
    }
    const auto leaf_count = static_cast<uint32_t>(leaves.size());
    // The leaves each point's walk reaches: every box from the root down
    // meets the point's box. In blocks of points on all cores.
    const uint32_t dims = ctx->dims;
    constexpr std::size_t kBlock = 1024;
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> reach((n + kBlock - 1) / kBlock);  // leaf, point
    tbb::parallel_for(Range(0, reach.size()), [&](const Range& rg) {
      std::vector<uint32_t> stack;
      for (std::size_t b = rg.begin(); b != rg.end(); ++b)
        for (std::size_t k = b * kBlock; k < std::min(n, (b + 1) * kBlock); ++k) {
          const float* box = boxes + 6 * k;
          stack.assign(1, 0);
          while (!stack.empty()) {
            const uint32_t at = stack.back();
            stack.pop_back();
            if (!overlaps(nodes[at]->box, box, dims)) continue;
            if (leaf_of[at] != UINT32_MAX) {
              reach[b].emplace_back(leaf_of[at], static_cast<uint32_t>(k));
              continue;
            }
            for (int side_k = 1; side_k >= 0; --side_k)
              if (kids[2 * at + side_k] != UINT32_MAX) stack.push_back(kids[2 * at + side_k]);
          }
        }
    });
    // By leaf, each leaf's points in order.
    std::vector<std::size_t> point_at(leaf_count + 1, 0);
    for (const auto& r : reach)
      for (const auto& lp : r) ++point_at[lp.first + 1];
    for (std::size_t l = 0; l < leaf_count; ++l) point_at[l + 1] += point_at[l];
    std::vector<uint32_t> leaf_points(point_at[leaf_count]);
    {
      std::vector<std::size_t> at(point_at.begin(), point_at.end() - 1);
      for (auto& r : reach) {
        for (const auto& lp : r) leaf_points[at[lp.first]++] = lp.second;
        std::vector<std::pair<uint32_t, uint32_t>>().swap(r);
      }
    }
    // Each reached leaf's takes, its cells in order, on all cores: its
    // corners looked up among the grid cells of the points that reach it.
    std::vector<std::vector<PointHit>> found(leaf_count);
    tbb::parallel_for(Range(0, leaf_count, 1), [&](const Range& rg) {
      // The points' grid keys in an open table (a free slot's point is none).
      std::vector<std::pair<uint64_t, uint32_t>> near;
      for (std::size_t l = rg.begin(); l != rg.end(); ++l) {
        if (point_at[l] == point_at[l + 1]) continue;
        std::size_t filed = 0;
        for (std::size_t i = point_at[l]; i < point_at[l + 1]; ++i)
          filed += key_at[leaf_points[i] + 1] - key_at[leaf_points[i]];
        std::size_t mask = 15;
        while (mask < 2 * filed) mask = 2 * mask + 1;
        near.assign(mask + 1, {0, UINT32_MAX});
        for (std::size_t i = point_at[l]; i < point_at[l + 1]; ++i) {
          const uint32_t k = leaf_points[i];
          for (std::size_t j = key_at[k]; j < key_at[k + 1]; ++j) {
            std::size_t h = keys[j] & mask;
            while (near[h].second != UINT32_MAX) h = (h + 1) & mask;
            near[h] = {keys[j], k};
          }
        }
        uint32_t place = 0;
        for (const TriCell* c = leaves[l]->tris; c; c = c->next, ++place) {
          TriRecord* r = c->tri;
          if (!r || !r->topo) continue;
          for (const MeshVertex* v : r->topo->v) {
            int64_t x, y, z;
            if (!v || !grid_cell(v->x, side, &x) || !grid_cell(v->y, side, &y) || !grid_cell(v->z, side, &z))
              continue;
            const uint64_t key = grid_key(x, y, z);
            for (std::size_t h = key & mask; near[h].second != UINT32_MAX; h = (h + 1) & mask) {
              if (near[h].first != key) continue;
              const uint32_t k = near[h].second;
              if (points_equal_tol_v(v, points + 3 * std::size_t(k), 3) &&
                  overlaps(r->box, boxes + 6 * std::size_t(k), dims))
                found[l].push_back({k, place, r});
            }
          }
        }
      }
    });
    // By point, each point's in the walk's order (leaf, then place).
    struct Take {
      uint64_t order;
      TriRecord* rec;
    };
    std::vector<std::size_t> first(n + 1, 0);
    for (const std::vector<PointHit>& f : found)
      for (const PointHit& h : f) ++first[h.point + 1];
    for (std::size_t k = 0; k < n; ++k) first[k + 1] += first[k];
    std::vector<Take> takes(first[n]);
    {
      std::vector<std::size_t> at(first.begin(), first.end() - 1);
      for (std::size_t l = 0; l < found.size(); ++l) {
        for (const PointHit& h : found[l]) takes[at[h.point]++] = {(uint64_t(l) << 32) | h.place, h.rec};
        std::vector<PointHit>().swap(found[l]);
      }
    }
    std::vector<TriRecord*> recs;
    for (std::size_t k = 0; k < n; ++k) {
      // Each record once, at its first cell in the walk; the newest taken
      // first, as a collection lists them.
      const auto from = takes.begin() + static_cast<std::ptrdiff_t>(first[k]);
      const auto to = takes.begin() + static_cast<std::ptrdiff_t>(first[k + 1]);
      std::sort(from, to, [](const Take& a, const Take& b) {
        if (a.rec != b.rec) return std::less<const TriRecord*>()(a.rec, b.rec);
        return a.order < b.order;
      });
      const auto end = std::unique(from, to, [](const Take& a, const Take& b) { return a.rec == b.rec; });
      std::sort(from, end, [](const Take& a, const Take& b) { return a.order > b.order; });
      recs.clear();
      ++ctx->visit_stamp;
      for (auto it = from; it != end; ++it) {
        it->rec->stamp = ctx->visit_stamp;
        recs.push_back(it->rec);
      }
      if (!take(data, k, recs.data(), recs.size())) break;
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int trilist_collect_in_box(const TriCell* list, const float* box, TriCell** out, int* count,
                           MeshContext* ctx) {
  for (const TriCell* c = list; c; c = c->next) {
    TriRecord* r = c->tri;
    if (r && r->stamp != ctx->visit_stamp && overlaps(r->box, box, ctx->dims) &&
        !push_ref(out, r, count, ctx))
      return 0;
  }
  return 1;
}

int tree_collect_set(TreeNode* node, int32_t set, TriCell** list, int* count, int* err,
                     MeshContext* ctx) {
  if (!node || collect_set_walk(node, set, nullptr, list, count, ctx)) return 1;
  if (err) *err = 1;
  return 0;
}

int tree_collect_set_in_box(TreeNode* node, int32_t set, const float* box, TriCell** list,
                            int* count, int* err, MeshContext* ctx) {
  if (!node || collect_set_walk(node, set, box, list, count, ctx)) return 1;
  if (err) *err = 1;
  return 0;
}

int tree_collect_set_cells(TreeNode* node, int32_t set, TriCell** list, std::vector<TriCell*>* cells,
                           int* count, int* err, MeshContext* ctx) {
  cells->clear();
  const auto fail = [&] {
    trilist_free(list, ctx);
    cells->clear();
    if (err) *err = 1;
    return 0;
  };
  try {
    if (!node || *list || mesh_alloc_countdown_armed()) {
      // In place, then the cells gathered.
      if (!tree_collect_set(node, set, list, count, err, ctx)) return fail();
      for (TriCell* c = *list; c; c = c->next) cells->push_back(c);
      return 1;
    }
    // Each run's records in walk order; one cell each, taken as pushes in
    // walk order take them, the later on top.
    std::vector<std::vector<TriRecord*>> runs(kWalkRuns);
    tree_walk_records_runs<char>(
        node, ctx, [set](const TriRecord* r, char*) { return toptri_set_id(r->topo) == set; },
        [&](std::size_t k, TriRecord* r, char) { runs[k].push_back(r); },
        [&](std::size_t k, std::size_t n) { runs[k].reserve(n); });
    std::vector<std::size_t> at(kWalkRuns + 1, 0);
    for (std::size_t k = 0; k < kWalkRuns; ++k) at[k + 1] = at[k] + runs[k].size();
    const std::size_t m = at[kWalkRuns];
    cells->resize(m);
    if (tricells_take_run(cells->data(), m, true) != m) {
      cells->clear();
      if (err) *err = 1;
      return 0;
    }
    // Each run pushed onto the run before it, on a thread of its own.
    std::vector<TriCell*>& c = *cells;
    const uint32_t stamp = ctx->visit_stamp;
    tbb::parallel_for(std::size_t{0}, kWalkRuns, [&](std::size_t k) {
      TriCell* under = at[k] ? c[at[k] - 1] : nullptr;
      trilist_push_run(&under, c.data() + at[k], runs[k].size(), runs[k].data(), false, &stamp,
                       SIZE_MAX);
    });
    std::reverse(c.begin(), c.end());
    *list = m ? c.front() : nullptr;
    if (count) *count += static_cast<int>(m);
    return 1;
  } catch (const std::bad_alloc&) {
    return fail();
  }
}

int tree_collect_set_in_box_cells(TreeNode* node, int32_t set, const float* box, TriCell** list,
                                  std::vector<TriCell*>* cells, int* count, int* err, MeshContext* ctx) {
  cells->clear();
  if (!box) return tree_collect_set_cells(node, set, list, cells, count, err, ctx);
  bool whole = false;
  if (tree_collect_box_apart && node && !*list && ctx->tri_count >= tree_walk_parallel_cells()) {
    try {
      // The leaves the walk in the box passes by. When none holds a record
      // of the set, the walk of the whole tree takes the same records in
      // the same order.
      std::vector<TreeNode*> outside, stack{node};
      while (!stack.empty()) {
        TreeNode* n = stack.back();
        stack.pop_back();
        if (overlaps(n->box, box, 3)) {
          if (n->left) {
            stack.push_back(n->right);
            stack.push_back(n->left);
          }
          continue;
        }
        // Passed by: all its leaves.
        const std::vector<TreeNode*> below = tree_leaves_in_order(n);
        outside.insert(outside.end(), below.begin(), below.end());
      }
      whole = !tbb::parallel_reduce(
          tbb::blocked_range<std::size_t>(0, outside.size(), 16), false,
          [&](const tbb::blocked_range<std::size_t>& r, bool held) {
            for (std::size_t i = r.begin(); !held && i != r.end(); ++i)
              for (const TriCell* c = outside[i]->tris; !held && c; c = c->next)
                held = c->tri->topo && toptri_set_id(c->tri->topo) == set;
            return held;
          },
          [](bool a, bool b) { return a || b; });
    } catch (const std::bad_alloc&) {
      whole = false;
    }
  }
  if (whole) return tree_collect_set_cells(node, set, list, cells, count, err, ctx);
  if (!tree_collect_set_in_box(node, set, box, list, count, err, ctx)) return 0;
  try {
    for (TriCell* c = *list; c; c = c->next) cells->push_back(c);
  } catch (const std::bad_alloc&) {
    trilist_free(list, ctx);
    cells->clear();
    if (err) *err = 1;
    return 0;
  }
  return 1;
}

int tree_find_leaf(TreeNode* node, const float* p, TreeNode** result, MeshContext* ctx) {
  if (!node || !point_in_box(node->box, p, static_cast<int>(ctx->dims))) return 0;
  if (!node->left) {
    if (!*result) *result = node;
    return 1;
  }
  return tree_find_leaf(node->left, p, result, ctx) || tree_find_leaf(node->right, p, result, ctx);
}
