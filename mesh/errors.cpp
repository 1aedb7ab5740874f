#include "mesh/errors.h"

#include <algorithm>
#include <chrono>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <numbers>
#include <unordered_map>
#include <utility>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_sort.h>
#include <tbb/task_arena.h>

#include "core/header_fields.h"
#include "core/shell.h"
#include "mesh/edge_fans.h"
#include "mesh/flat_hubs.h"
#include "mesh/leaf_index.h"
#include "mesh/mesh_context.h"
#include "mesh/kernel_values.h"
#include "mesh/orient.h"
#include "mesh/tolerance.h"
#include "mesh/topology.h"
#include "mesh/treequery.h"
#include "mesh/tri_order.h"
#include "mesh/triquery.h"
#include "mesh/tritri.h"
#include "mesh/vecbox.h"
#include "util/unfilled_vector.h"

int& STG_ED_ERROR_FILTER = g_mesh_kernel.STG_ED_ERROR_FILTER;
int& STG_ED_ERROR_FILTER_COEFF = g_mesh_kernel.STG_ED_ERROR_FILTER_COEFF;
int& STG_ED_REPAIR_TYPE = g_mesh_kernel.STG_ED_REPAIR_TYPE;
int& check_group_min = g_mesh_kernel.check_group_min;
int& duplicate_sort_min = g_mesh_kernel.duplicate_sort_min;
int& check_skip_crossed = g_mesh_kernel.check_skip_crossed;
int& check_pass_fixed = g_mesh_kernel.check_pass_fixed;
int& check_fan_windows = g_mesh_kernel.check_fan_windows;

void error_settings_reset() {
  const MeshKernelState start;
  STG_ED_ERROR_FILTER = start.STG_ED_ERROR_FILTER;
  STG_ED_ERROR_FILTER_COEFF = start.STG_ED_ERROR_FILTER_COEFF;
  STG_ED_REPAIR_TYPE = start.STG_ED_REPAIR_TYPE;
}

namespace {

// Pairs of two classes of copies take their facts from a table (else every
// pair is tested, as before).
bool g_class_facts = true;
// Places of each thread's table of class pair facts (0: a map keeping every
// pair of classes met, as before).
constexpr std::size_t kClassFactPlaces = std::size_t{1} << 15;
std::size_t g_class_fact_places = kClassFactPlaces;
// Tasks of the checker whose results are held at once (0: every task between
// two stop polls; kWindowByCores: four per core, at least 64, growing over
// tasks of few facts).
constexpr std::size_t kWindowByCores = SIZE_MAX;
std::size_t g_result_window = kWindowByCores;
// Windows walked in the leaf index's order until a crossing is recorded.
bool g_walks_by_index = true;
bool g_rising_walks = true;
// Where the list's boxes do not start in list order on axis 0, walks pass
// over the boxes starting below all those listed from the walker on (off:
// on the texture accept's widened boxes it gained nothing).
bool g_rising_floors = false;
std::atomic<std::size_t> g_rising_checks{0};

constexpr uint64_t B(int n) { return uint64_t{1} << n; }

inline bool all(uint64_t s, uint64_t m) { return (s & m) == m; }

// Errors with their qualifiers, as the levels 2 and 3 pair them.
constexpr uint64_t kPairsFull[] = {
    B(TRI_BIT_INVERTED_NORMAL) | B(TRI_BIT_INVERTED_COUNTS),
    B(TRI_BIT_DUPLICATE) | B(TRI_BIT_DUPLICATE_SUBSTANTIAL),
    B(TRI_BIT_INTERSECT) | B(TRI_BIT_INTERSECT_SUBSTANTIAL),
    B(TRI_BIT_MULTI_EDGE) | B(TRI_BIT_MULTI_EDGE_SUBSTANTIAL),
    B(TRI_BIT_OVERLAP) | B(TRI_BIT_OVERLAP_SUBSTANTIAL),
    B(TRI_BIT_DUPLICATE_IN_SHELL) | B(TRI_BIT_DUPLICATE_IN_SHELL_SUBSTANTIAL),
    B(TRI_BIT_INTERSECT_IN_SHELL) | B(TRI_BIT_INTERSECT_IN_SHELL_SUBSTANTIAL),
    B(TRI_BIT_MULTI_EDGE_IN_SHELL) | B(TRI_BIT_MULTI_EDGE_IN_SHELL_SUBSTANTIAL),
    B(TRI_BIT_OVERLAP_IN_SHELL) | B(TRI_BIT_OVERLAP_IN_SHELL_SUBSTANTIAL)};
constexpr uint64_t kPairsShell[] = {
    B(TRI_BIT_INVERTED_NORMAL) | B(TRI_BIT_INVERTED_COUNTS),
    B(TRI_BIT_DUPLICATE_IN_SHELL) | B(TRI_BIT_DUPLICATE_IN_SHELL_SUBSTANTIAL),
    B(TRI_BIT_INTERSECT_IN_SHELL) | B(TRI_BIT_INTERSECT_IN_SHELL_SUBSTANTIAL),
    B(TRI_BIT_MULTI_EDGE_IN_SHELL) | B(TRI_BIT_MULTI_EDGE_IN_SHELL_SUBSTANTIAL),
    B(TRI_BIT_OVERLAP_IN_SHELL) | B(TRI_BIT_OVERLAP_IN_SHELL_SUBSTANTIAL)};

constexpr uint64_t kShowMask =
    B(TRI_BIT_ERROR_CODE_5) | B(TRI_BIT_ERROR_CODE_6) | B(TRI_BIT_DUPLICATE) |
    B(TRI_BIT_DUPLICATE_IN_SHELL) | B(TRI_BIT_OVERLAP) | B(TRI_BIT_OVERLAP_IN_SHELL) |
    B(TRI_BIT_INTERSECT) | B(TRI_BIT_INTERSECT_IN_SHELL) | B(TRI_BIT_MULTI_EDGE) |
    B(TRI_BIT_MULTI_EDGE_IN_SHELL) | B(TRI_BIT_GAP);

int filter_word(uint64_t s, int context, int bit) {
  const bool gap =
      context != 3 && (bit == -1 || bit == 31) && all(s, B(TRI_BIT_GAP) | B(TRI_BIT_GAP_COUNTS));
  const int level = STG_ED_ERROR_FILTER;
  if (STG_ED_REPAIR_TYPE == 1) {
    if (s & B(TRI_BIT_THIN_WALL)) return 1;
    constexpr uint64_t any = B(TRI_BIT_GAP) | B(TRI_BIT_INVERTED_NORMAL) |
                             B(TRI_BIT_DUPLICATE_IN_SHELL) | B(TRI_BIT_INTERSECT_IN_SHELL) |
                             B(TRI_BIT_MULTI_EDGE_IN_SHELL) | B(TRI_BIT_OVERLAP_IN_SHELL);
    if (!(s & any)) return 0;
    switch (level) {
      case 1:
        return (s & (B(TRI_BIT_INVERTED_NORMAL) | B(TRI_BIT_DUPLICATE_IN_SHELL) |
                     B(TRI_BIT_INTERSECT_IN_SHELL) | B(TRI_BIT_MULTI_EDGE_IN_SHELL) |
                     B(TRI_BIT_OVERLAP_IN_SHELL))) ||
               gap;
      case 2:
      case 3:
        if (gap) return 1;
        for (uint64_t m : kPairsShell)
          if (all(s, m)) return 1;
        return 0;
      case 4:
        return gap || all(s, B(TRI_BIT_INVERTED_NORMAL) | B(TRI_BIT_INVERTED_COUNTS));
      default:
        return 0;
    }
  }
  if (s & (B(TRI_BIT_THIN_WALL) | B(TRI_BIT_NO_DRAFT))) return 1;
  constexpr uint64_t any = B(TRI_BIT_GAP) | B(TRI_BIT_INVERTED_NORMAL) | B(TRI_BIT_DUPLICATE) |
                           B(TRI_BIT_DUPLICATE_IN_SHELL) | B(TRI_BIT_OVERLAP) |
                           B(TRI_BIT_OVERLAP_IN_SHELL) | B(TRI_BIT_INTERSECT) |
                           B(TRI_BIT_INTERSECT_IN_SHELL) | B(TRI_BIT_MULTI_EDGE) |
                           B(TRI_BIT_MULTI_EDGE_IN_SHELL);
  if (!(s & any)) return 0;
  switch (level) {
    case 1:
      return (s & (any & ~B(TRI_BIT_GAP))) || gap;
    case 2:
    case 3:
      if (gap) return 1;
      for (uint64_t m : kPairsFull)
        if (all(s, m)) return 1;
      return 0;
    case 4:
      return gap || all(s, B(TRI_BIT_INVERTED_NORMAL) | B(TRI_BIT_INVERTED_COUNTS));
    default:
      return 0;
  }
}

// Sets bit x on each of a and b that lacks it, counting each newly flagged one.
void flag_pair(TopoTriangle* a, TopoTriangle* b, int x, std::size_t* count) {
  for (TopoTriangle* t : {a, b}) {
    if (toptri_bit(t, x)) continue;
    toptri_set_bit(t, x);
    if (count) ++*count;
  }
}

// ---- Checker walk -------------------------------------------------------------------

// ---- Parallel pair check ------------------------------------------------------------
//
// The checker classifies each pair once, with a the earlier of the two in the
// list. Which bits a pair sets depends on the bits its triangles already carry
// (a test is skipped when both carry its bit), so the order of the pairs
// matters. The work is split in two: worker threads compute, per pair, the
// facts that do not depend on any bit (same corners, overlap, intersection,
// shared edges); then one thread applies the facts in list order, the order of
// a one-thread run. A pair with none of the three finds ("plain") has one
// effect whatever the bits: edge counters and the inverted-normal bits, which
// commute; only the others are kept for the ordered pass.

enum PairFact : uint16_t {
  kSame = 1,         // the same three vertex objects
  kOverlap = 2,
  kOverlapSub = 4,   // substantial
  kCross = 8,
  kCrossSub = 16,
  kCrossOom = 32,    // memory ran out in the intersection test
  kNotOpposed = 64,  // linked neighbours running the same way over their edge
  kEdge0 = 128,      // b also holds a's edge 0 (1, 2: the next two bits)
  kCrossSkipped = 1024,  // not tested for crossing: both carry the bit by then
  kShallow = 2048,       // touching, or crossing shallower than the minimum depth
};

// ---- Crossings that can change nothing ------------------------------------------------
//
// A pair reaching the intersection rule when both triangles already carry the
// bit of its kind (in the shell or across shells) sets nothing, counts
// nothing and takes no substantial bit: it goes on as a plain pair. A whole
// pair without a common edge never has the same corners and holds no edge
// of the other, so once both carry the bit its crossing test cannot change
// anything. A walk's pair that crosses and neither overlaps nor has the same
// corners always reaches that rule at its turn and leaves both with the bit;
// walks record the first of them for each later triangle (bits only grow
// during the check), and a later walk skips the test when both are sure to
// have the bit by its turn. Which tests are skipped hangs on thread timing,
// the results never do.

struct CrossedBy {
  struct Free {
    void operator()(uint32_t* p) const { std::free(p); }
  };
  // By list place, two words (kind 0 across shells, 1 in the shell): the
  // least list place + 1 of a walk holding a sure crossing with that
  // triangle (0: none). Zeroed pages that stay untouched until a crossing.
  std::unique_ptr<uint32_t[], Free> by;
  std::atomic<bool> any{false};  // a word was written

  void start(std::size_t n) {
    by.reset(static_cast<uint32_t*>(std::calloc(2 * n, sizeof(uint32_t))));
    if (!by) throw std::bad_alloc();
  }
  bool empty() const { return !by; }
  // Whether t is sure to carry the bit of kind k before the walk of list
  // place + 1 own.
  bool before(const TopoTriangle* t, int k, uint32_t own) const {
    if (toptri_bit(t, k ? TRI_BIT_INTERSECT_IN_SHELL : TRI_BIT_INTERSECT)) return true;
    if (t->mark <= 0 || !any.load(std::memory_order_relaxed)) return false;
    const uint32_t w = std::atomic_ref<uint32_t>(by[2 * (static_cast<std::size_t>(t->mark) - 1) + k])
                           .load(std::memory_order_relaxed);
    return w != 0 && w < own;
  }
  void note(const TopoTriangle* t, int k, uint32_t own) {
    if (t->mark <= 0) return;
    if (!any.load(std::memory_order_relaxed)) any.store(true, std::memory_order_relaxed);
    std::atomic_ref<uint32_t> w(by[2 * (static_cast<std::size_t>(t->mark) - 1) + k]);
    uint32_t cur = w.load(std::memory_order_relaxed);
    while ((cur == 0 || own < cur) && !w.compare_exchange_weak(cur, own, std::memory_order_relaxed)) {
    }
  }
};

// One walk's view: its a (list place + 1 own) and the kinds of bit a is sure
// to carry from here on. With in_order the walk's pairs are applied in walk
// order, so a sure crossing gives a the bit for the pairs after it.
struct CrossSkip {
  CrossedBy* crossed = nullptr;
  uint32_t own = 0;
  bool in_order = true;
  bool a_has[2] = {false, false};

  void start(CrossedBy* c, const TopoTriangle* a, uint32_t place, bool ordered) {
    crossed = c;
    own = place;
    in_order = ordered;
    for (int k = 0; k < 2; ++k) a_has[k] = c->before(a, k, own);
  }
  bool any() const { return a_has[0] || a_has[1]; }
  bool both(const TopoTriangle* a, const TopoTriangle* b) const {
    const int k = a->shell == b->shell ? 1 : 0;
    return a_has[k] && crossed->before(b, k, own);
  }
  // After the pair's facts f: a sure crossing gives both the bit.
  void after(const TopoTriangle* a, const TopoTriangle* b, uint16_t f) {
    if ((f & (kSame | kOverlap | kCross | kCrossOom)) != kCross) return;
    const int k = a->shell == b->shell ? 1 : 0;
    if (in_order) a_has[k] = true;
    crossed->note(b, k, own);
  }
};

// ---- Pairs whose outcome is sure to be nothing ------------------------------------------
//
// Once a walk's a carries an intersection bit, a pair reaching the crossing
// rule when the partner is sure to carry the bit too changes nothing (see
// above); a whole pair without a common edge gets there unless the two fold
// onto each other: vertex neighbours whose normals are not equal (nor
// opposite) and unconnected triangles whose planes are not near parallel
// never do. When the two are not linked either, the pair is plain with no
// edge and no link: nothing. A walk passes over such a pair at its sighting,
// reading the partner's corners, normal and shell from a table by list place
// (in the list's order, near the walk's) and its sure crossings from
// CrossedBy's words, never the partner itself.

struct FixedView {
  const MeshVertex* v[3];
  float normal[3];
  int32_t shell;
  bool distinct;    // three distinct corners
  bool degenerate;  // bit 9: never folds onto anything
};

struct FixedViews {
  std::vector<FixedView> by_place;  // by list place; empty until a crossing was recorded

  void build(const std::vector<TriRecord*>& order) {
    by_place.resize(order.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, order.size(), 4096),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                        for (std::size_t i = r.begin(); i != r.end(); ++i) {
                          const TopoTriangle* t = order[i]->topo;
                          FixedView& w = by_place[i];
                          for (int k = 0; k < 3; ++k) {
                            w.v[k] = t->v[k];
                            w.normal[k] = t->normal[k];
                          }
                          w.shell = t->shell;
                          w.distinct = t->v[0] && t->v[1] && t->v[2] && t->v[0] != t->v[1] &&
                                       t->v[1] != t->v[2] && t->v[0] != t->v[2];
                          w.degenerate = toptri_bit(t, TRI_BIT_DEGENERATE) != 0;
                        }
                      });
  }
  // Whether the walk of a (skip started) passes over the sighted entry e.
  bool passes(const TopoTriangle* a, const FixedView& av, const CrossSkip& skip,
              const LeafEntry& e) const {
    if (e.tag == 0 || !av.distinct) return false;
    const std::size_t place = e.tag - 1;
    const FixedView& bv = by_place[place];
    if (!bv.distinct) return false;
    const int k = av.shell == bv.shell ? 1 : 0;
    if (!skip.a_has[k]) return false;
    const uint32_t w = std::atomic_ref<uint32_t>(skip.crossed->by[2 * place + k])
                           .load(std::memory_order_relaxed);
    if (w == 0 || w >= skip.own) return false;
    if (e.topo == a->nb[0] || e.topo == a->nb[1] || e.topo == a->nb[2]) return false;
    int shared = 0;
    for (const MeshVertex* v : av.v) shared += v == bv.v[0] || v == bv.v[1] || v == bv.v[2];
    if (shared > 1) return false;
    if (av.degenerate || bv.degenerate) return true;
    if (shared == 1) {
      // tripair_normals_equal's test.
      bool same = true, opposite = true;
      for (int c = 0; c < 3; ++c) {
        if (!(std::fabs(double(av.normal[c]) - bv.normal[c]) <= 1e-6)) same = false;
        if (!(std::fabs(double(av.normal[c]) + bv.normal[c]) <= 1e-6)) opposite = false;
      }
      return !same && !opposite;
    }
    // tripair_planes_close's first test.
    const double d = double(av.normal[0]) * bv.normal[0] + double(av.normal[1]) * bv.normal[1] +
                     double(av.normal[2]) * bv.normal[2];
    return !(std::fabs(d) >= plane_parallel_cos);
  }
};

struct PairEntry {
  TopoTriangle* b;
  uint16_t facts;
};

// What the ordered pass needs of one a.
struct AEntry {
  TopoTriangle* a;
  uint8_t counters[3];   // plain partners holding a's edge i (up to 2)
  uint32_t first_pair;   // in ChunkResult::pairs
  uint32_t pair_count;
  bool member = false;   // a member of a coincident group (its edge counts go to the group)
  bool fan = false;      // a member of an edge fan (its pairs with the members passed over follow)
};

struct ChunkResult {
  std::vector<AEntry> as;
  std::vector<PairEntry> pairs;
  std::vector<std::pair<TopoTriangle*, TopoTriangle*>> inverted;  // plain, same-way neighbours
  // Empty, its room kept.
  void clear() {
    as.clear();
    pairs.clear();
    inverted.clear();
  }
};

bool share_a_vertex(const TopoTriangle* a, const TopoTriangle* b) {
  for (const MeshVertex* v : a->v)
    if (v && (v == b->v[0] || v == b->v[1] || v == b->v[2])) return true;
  return false;
}

// The canonical copies of the partners of a task's walks (near walks share
// partners), in a few places by a hash of the triangle: a triangle at
// another's place takes it over. Triangles do not change while walks run;
// the copies are dropped at each task's start.
class CanonicalCache {
 public:
  void clear() { of_.fill(nullptr); }
  const TopoTriangle& get(const TopoTriangle* t) {
    const std::size_t at = static_cast<std::size_t>(
        (reinterpret_cast<std::uintptr_t>(t) >> 4) * 0x9E3779B97F4A7C15ull >> (64 - kBits));
    if (of_[at] != t) {
      copy_[at] = tri_canonical_copy(*t);
      of_[at] = t;
    }
    return copy_[at];
  }

 private:
  static constexpr unsigned kBits = 8;
  std::array<const TopoTriangle*, std::size_t{1} << kBits> of_{};
  std::array<TopoTriangle, std::size_t{1} << kBits> copy_{};
};

// A triangle's canonical copy (tri_canonical_copy), made at its first use:
// a walk's own triangle meets each of its partners unchanged. Its partners'
// copies come from partners when given.
struct CanonicalCopy {
  const TopoTriangle* of = nullptr;
  TopoTriangle copy{};
  CanonicalCache* partners = nullptr;
  const TopoTriangle& get(const TopoTriangle* t) {
    if (of != t) {
      copy = tri_canonical_copy(*t);
      of = t;
    }
    return copy;
  }
};

// The answers of tripair_classify's tests for one pair, adjacency found once.
// With skip, a whole pair without a common edge whose two triangles are sure
// to carry the bit by its turn takes kCrossSkipped instead of the test.
// a_copy, when given, holds a's canonical copy for the crossing test.
uint16_t pair_facts(TopoTriangle* a, TopoTriangle* b, int overlap_mode, int shared_edge,
                    const CrossSkip* skip = nullptr, CanonicalCopy* a_copy = nullptr) {
  uint16_t f = 0;
  int sub = 0, ea = 0, eb = 0, shallow = 0;
  const bool whole = a->v[0] && a->v[1] && a->v[2] && b->v[0] && b->v[1] && b->v[2];
  // Which edges of a are edges of b.
  auto add_edge_flags = [&] {
    for (int i = 0; i < 3; ++i) {
      int j = 0;
      if (toptri_edge_of_vertices(a->v[i], a->v[(i + 1) % 3], b, &j))
        f |= static_cast<uint16_t>(kEdge0 << i);
    }
  };
  // Whether a and b cross; kCrossOom when the test ran out of memory.
  auto add_cross_flags = [&] {
    int crossing = 0;
    sub = 0;
    const int done =
        a_copy && whole
            ? a_copy->partners
                  ? tripair_intersect_canonical(a_copy->get(a), a_copy->partners->get(b),
                                                &crossing, &sub, &shallow)
                  : tripair_intersect_canonical(a_copy->get(a), tri_canonical_copy(*b),
                                                &crossing, &sub, &shallow)
            : tripair_intersect(a, b, &crossing, &sub, &shallow);
    if (!done)
      f |= kCrossOom;
    else if (crossing)
      f |= kCross | (sub ? kCrossSub : 0);
  };
  if (tripair_shared_edge(a, b, &ea, &eb)) {
    if (toptri_same_vertices(a, b)) f |= kSame;
    // Edge neighbours never intersect.
    if (tripair_fold_overlap(a, b, ea, eb, error_min_size, &sub))
      f |= kOverlap | (sub ? kOverlapSub : 0);
    if (shared_edge) add_edge_flags();
  } else if (whole) {
    // Whole triangles without a common edge: tripair_overlap's and
    // tripair_intersect's dispatch, the adjacency found once. Such a pair
    // never has the same vertices nor holds an edge of the other.
    int ci = -1, cj = -1;
    const bool vertex = tripair_shared_vertex(a, b, &ci, &cj) != 0;
    if (vertex ? tripair_vertex_overlap(a, b, ci, cj, error_min_size, &sub)
               : tripair_coplanar_overlap(a, b, error_min_size, overlap_mode, &sub, &shallow))
      f |= kOverlap | (sub ? kOverlapSub : 0);
    // A vertex neighbour in a near-parallel plane touches and never crosses.
    if (skip && skip->both(a, b))
      f |= kCrossSkipped;
    else if (!vertex || !tripair_planes_close(a, b, nullptr, 1))
      add_cross_flags();
  } else {
    if (toptri_same_vertices(a, b)) f |= kSame;
    if (tripair_overlap(a, b, overlap_mode, &sub)) f |= kOverlap | (sub ? kOverlapSub : 0);
    add_cross_flags();
    if (shared_edge && share_a_vertex(a, b)) add_edge_flags();
  }
  // Contacts count where the pair holds nothing deeper.
  if (shallow && !(f & (kSame | kOverlap | kCross | kCrossOom))) f |= kShallow;
  if (shared_edge) {
    int sa = 0, sb = 0;
    if (tripair_neighbour_slots(a, b, &sa, &sb) && !tripair_edge_opposed(a, b, sa, sb))
      f |= kNotOpposed;
  }
  return f;
}

// The facts of pairs of two classes found on one thread, links apart, in a
// table of a power of two places by a hash of the two classes: a pair of two
// other classes at the same place takes it over, and the facts it held are
// found again when asked. A map keeps every pair instead (places 0).
class ClassFacts {
 public:
  // Empty, with room for places (rounded up to a power of two).
  void start(std::size_t places) {
    map_.clear();
    if (places == 0) {
      key_.clear();
      return;
    }
    std::size_t n = 1;
    while (n < places) n *= 2;
    key_.assign(n, kEmpty);
    facts_.assign(n, 0);
    shift_ = 64;
    for (std::size_t m = n; m > 1; m /= 2) --shift_;
  }
  bool ready(std::size_t places) const {
    return places == 0 ? key_.empty() : key_.size() >= places && key_.size() < 2 * places;
  }
  // Started for places unless it is already (its facts kept).
  void ready_for(std::size_t places) {
    if (!ready(places)) start(places);
  }
  // The facts kept for key, or null.
  const uint16_t* find(uint64_t key) const {
    if (key_.empty()) {
      auto it = map_.find(key);
      return it == map_.end() ? nullptr : &it->second;
    }
    const std::size_t at = place(key);
    return key_[at] == key ? &facts_[at] : nullptr;
  }
  void put(uint64_t key, uint16_t facts) {
    if (key_.empty()) {
      map_.emplace(key, facts);
      return;
    }
    const std::size_t at = place(key);
    key_[at] = key;
    facts_[at] = facts;
  }

 private:
  static constexpr uint64_t kEmpty = UINT64_MAX;  // classes are below kNoClass
  std::size_t place(uint64_t key) const {
    return shift_ >= 64 ? 0 : static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  std::vector<uint64_t> key_;
  std::vector<uint16_t> facts_;
  unsigned shift_ = 64;
  std::unordered_map<uint64_t, uint16_t> map_;
};

struct WalkScratch {
  std::vector<TopoTriangle*> seen;  // partners of the current a, first sighting first
  SeenRecords seen_set;  // the same by record place
  std::vector<int32_t> stack;    // nodes still to visit
  std::vector<uint32_t> keep;    // entries still tried in the runs passed over
  std::vector<uint32_t> merged;
  HubScratch hub;
  ClassFacts class_facts;  // (class of a, class of b): facts, links apart
  CanonicalCache partners;  // of one task's walks
};

// ---- Copies: triangles on one set of vertex objects ----------------------------------

struct SetKey {
  const MeshVertex* v[3];  // ascending
  int32_t shell;
  uint32_t place;
  bool same_vertices(const SetKey& o) const {
    return v[0] == o.v[0] && v[1] == o.v[1] && v[2] == o.v[2];
  }
};
using SetKeys = std::vector<SetKey, UnfilledAllocator<SetKey>>;

// fn(s, e) for each run [s, e) of keys on one vertex set.
template <class Fn>
void each_vertex_set(const SetKeys& keys, Fn&& fn) {
  for (std::size_t s = 0; s < keys.size();) {
    std::size_t e = s + 1;
    while (e < keys.size() && keys[e].same_vertices(keys[s])) ++e;
    fn(s, e);
    s = e;
  }
}

bool same_class(const TopoTriangle* a, const TopoTriangle* b) {
  return a->v[0] == b->v[0] && a->v[1] == b->v[1] && a->v[2] == b->v[2] &&
         toptri_bit(a, TRI_BIT_DEGENERATE) == toptri_bit(b, TRI_BIT_DEGENERATE) &&
         std::memcmp(a->normal, b->normal, sizeof a->normal) == 0;
}

// ---- Classes of copies -------------------------------------------------------------
//
// Triangles on the same vertex objects in the same corner order, with one
// normal and degenerate bit (a class) answer every pair test alike, the
// neighbour links apart. Copies that form no group (welded within tolerance
// their boxes differ) walk one by one, but the facts of a pair of two
// classes of several members are found once per thread.

constexpr uint32_t kNoClass = UINT32_MAX;

// Bit h of a table of bits, set by several threads; whether it was set.
bool set_bit_shared(std::vector<uint64_t>& bits, uint64_t h) {
  const uint64_t bit = uint64_t{1} << (h & 63);
  std::atomic_ref<uint64_t> word(bits[h >> 6]);
  if (word.load(std::memory_order_relaxed) & bit) return true;
  return (word.fetch_or(bit, std::memory_order_relaxed) & bit) != 0;
}

// The hashes of the listed triangles' vertex sets, marked by list place
// from any thread.
struct SetHashes {
  static constexpr uint32_t kNone = UINT32_MAX;
  unsigned shift = 12;  // at least 16 bits a triangle
  std::vector<uint64_t> once, twice;
  UnfilledVector<uint32_t> hash;  // by list place

  void start(std::size_t n) {
    while (shift < 31 && (std::size_t{1} << shift) < 16 * n) ++shift;
    once.assign(std::size_t{1} << (shift - 6), 0);
    twice.assign(once.size(), 0);
    hash.resize(n);
  }
  bool ready() const { return !once.empty(); }
  void mark(const TopoTriangle* t, std::size_t i) {
    if (!(t->v[0] && t->v[1] && t->v[2])) {
      hash[i] = kNone;
      return;
    }
    // The same for the three corners in any order.
    uint64_t h = 0;
    for (const MeshVertex* p : t->v) {
      const uint64_t x = reinterpret_cast<std::uintptr_t>(p) * 0x9E3779B97F4A7C15ull;
      h += x ^ (x >> 29);
    }
    h = (h ^ (h >> 31)) * 0xBF58476D1CE4E5B9ull >> (64 - shift);
    hash[i] = static_cast<uint32_t>(h);
    if (set_bit_shared(once, h)) set_bit_shared(twice, h);
  }
  bool met_twice(std::size_t i) const {
    const uint32_t h = hash[i];
    return h != kNone && ((twice[h >> 6] >> (h & 63)) & 1) != 0;
  }
};

// The keys of the listed triangles with three corners that may have a copy,
// sorted by vertex set, then list place: every run of one vertex set with
// two keys or more (a copies run) and no other run of more than one key.
// A hash of each vertex set marks a table of bits, met again a second one:
// a set whose hash was met once is alone (a hash met twice may be two sets,
// which then make runs of one).
// sets: every listed triangle marked already, or not started.
SetKeys whole_set_keys(const std::vector<TriRecord*>& order, const LeafIndex& index, bool whole,
                       SetHashes&& sets) {
  using Range = tbb::blocked_range<std::size_t>;
  const std::size_t n = order.size();
  if (!sets.ready()) {
    sets.start(n);
    // With the whole tree listed, each record once, the triangles are read
    // in the index's order (near one another), their places from their marks.
    if (whole && index.records.size() == n && n < INT32_MAX)
      tbb::parallel_for(Range(0, n, 4096), [&](const Range& r) {
        for (std::size_t k = r.begin(); k != r.end(); ++k) {
          const TopoTriangle* t = index.records[k].topo;
          sets.mark(t, static_cast<std::size_t>(t->mark) - 1);
        }
      });
    else
      tbb::parallel_for(Range(0, n, 4096), [&](const Range& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) sets.mark(order[i]->topo, i);
      });
  }
  auto met_twice = [&sets](std::size_t i) { return sets.met_twice(i); };
  // The keys of blocks of places on all cores, in any order: the sort below
  // is total.
  constexpr std::size_t kBlock = 16384;
  std::vector<SetKeys> parts((n + kBlock - 1) / kBlock);
  tbb::parallel_for(Range(0, parts.size(), 1), [&](const Range& r) {
    for (std::size_t b = r.begin(); b != r.end(); ++b)
      for (std::size_t i = b * kBlock; i < std::min(n, (b + 1) * kBlock); ++i)
        if (met_twice(i)) {
          SetKey k;
          toptri_vertex_set(order[i]->topo, k.v);
          k.shell = 0;
          k.place = static_cast<uint32_t>(i);
          parts[b].push_back(k);
        }
  });
  std::size_t total = 0;
  for (const SetKeys& p : parts) total += p.size();
  SetKeys keys;
  keys.reserve(total);
  for (const SetKeys& p : parts) keys.insert(keys.end(), p.begin(), p.end());
  const std::less<const MeshVertex*> before;
  tbb::parallel_sort(keys.begin(), keys.end(), [&before](const SetKey& x, const SetKey& y) {
    for (int k = 0; k < 3; ++k)
      if (x.v[k] != y.v[k]) return before(x.v[k], y.v[k]);
    return x.place < y.place;
  });
  return keys;
}

// Each listed triangle's class by list place; kNoClass for a triangle alone
// in its class. Only copies (runs of one vertex set of whole_set_keys) are
// sorted into classes.
std::vector<uint32_t> copy_classes(const std::vector<TriRecord*>& order, const SetKeys& keys) {
  std::vector<uint32_t> cls(order.size(), kNoClass);
  const std::less<const MeshVertex*> before;
  std::vector<uint32_t> run;  // list places
  uint32_t next = 0;
  each_vertex_set(keys, [&](std::size_t s, std::size_t e) {
    if (e - s < 2) return;
    // The run by corner order, normal, degenerate bit, list place.
    run.clear();
    for (std::size_t k = s; k < e; ++k) run.push_back(keys[k].place);
    std::sort(run.begin(), run.end(), [&](uint32_t p, uint32_t q) {
      const TopoTriangle *x = order[p]->topo, *y = order[q]->topo;
      for (int k = 0; k < 3; ++k)
        if (x->v[k] != y->v[k]) return before(x->v[k], y->v[k]);
      for (int k = 0; k < 3; ++k)
        if (x->normal[k] != y->normal[k]) return x->normal[k] < y->normal[k];
      const bool dx = toptri_bit(x, TRI_BIT_DEGENERATE), dy = toptri_bit(y, TRI_BIT_DEGENERATE);
      if (dx != dy) return dy;
      return p < q;
    });
    for (std::size_t i = 0; i < run.size();) {
      std::size_t j = i + 1;
      while (j < run.size() && same_class(order[run[j]]->topo, order[run[i]]->topo)) ++j;
      if (j - i > 1) {
        for (std::size_t k = i; k < j; ++k) cls[run[k]] = next;
        ++next;
      }
      i = j;
    }
  });
  return cls;
}

// tripair_classify's rules on a pair's facts and the bits set so far. False
// when memory ran out in the pair's intersection test.
bool apply_pair(TopoTriangle* a, TopoTriangle* b, uint16_t f, int shared_edge,
                int counters[3], PairFlagCounts* counts) {
  const bool same_shell = a->shell == b->shell;
  const int dup = same_shell ? TRI_BIT_DUPLICATE_IN_SHELL : TRI_BIT_DUPLICATE;
  const int ovl = same_shell ? TRI_BIT_OVERLAP_IN_SHELL : TRI_BIT_OVERLAP;
  const int isc = same_shell ? TRI_BIT_INTERSECT_IN_SHELL : TRI_BIT_INTERSECT;
  if (!(toptri_bit(a, dup) && toptri_bit(b, dup)) && (f & kSame)) {
    flag_pair(a, b, dup, &counts->duplicates);
    return true;
  }
  if (!(toptri_bit(a, ovl) && toptri_bit(b, ovl)) && (f & kOverlap)) {
    flag_pair(a, b, ovl, &counts->overlaps);
    if (f & kOverlapSub) {
      toptri_set_bit(a, ovl + 1);
      toptri_set_bit(b, ovl + 1);
    }
    return true;
  }
  if (!(toptri_bit(a, isc) && toptri_bit(b, isc))) {
    if (f & kCrossOom) return false;
    if (f & kCross) {
      flag_pair(a, b, isc, &counts->intersections);
      if (f & kCrossSub) {
        toptri_set_bit(a, isc + 1);
        toptri_set_bit(b, isc + 1);
      }
      return true;
    }
  }
  if (shared_edge) {
    for (int k = 0; k < 3; ++k)
      if (f & (kEdge0 << k)) ++counters[k];
    if (f & kNotOpposed) {
      toptri_set_bit(a, TRI_BIT_INVERTED_NORMAL);
      toptri_set_bit(b, TRI_BIT_INVERTED_NORMAL);
    }
  }
  if (f & kShallow) {
    toptri_set_bit(a, TRI_BIT_SHALLOW_CROSSING);
    toptri_set_bit(b, TRI_BIT_SHALLOW_CROSSING);
  }
  return true;
}

// ---- Coincident groups -------------------------------------------------------------
//
// A group is a set of triangles of the list on the same three vertex objects,
// in any corner order, all in one shell or each in a shell of its own (their
// pairs then take the bits of another shell), and with one box. Its members fall into a
// few classes by corner order, normal and degenerate bit: a pair test answers
// the same for any two members of the same two classes, the neighbour links
// apart. Two members always have the same corners and never cross, so their
// pairs only read and write the members' duplicate and overlap bits. When no
// pair of a member with an outside triangle has the same corners or an
// overlap (crossings are allowed), nothing else reads or writes those bits,
// and the pairs among members are replayed in bulk after the ordered pass:
// sharing a box, every member meets the later members in list order; the
// first member's pairs give every member the duplicate bit, and from then on
// a pair's outcome only depends on the overlap bits of its two members.
// Members take no walk of their own: one survey finds the outside partners
// of all of them. Their pairs with crossing outside partners are applied in
// the ordered pass at the member's turn; plain ones only add edge counts and
// inverted-normal bits, which commute. Outside triangles still walk over the
// members as before.

// Pairs that take their turn in the ordered pass; shallow ones only mark
// both triangles there.
constexpr uint16_t kNotPlain = kSame | kOverlap | kCross | kCrossOom | kShallow;
constexpr std::size_t kMaxGroupClasses = 12;
constexpr std::size_t kSurveyFolds = 64;  // fan members a survey tries before its walk

struct CoincidentGroup {
  std::vector<TopoTriangle*> members;  // in list order
  std::vector<uint8_t> cls;            // each member's class
  std::vector<uint32_t> slot;          // each member's place among its class
  std::vector<std::vector<uint32_t>> class_members;  // member indices of each class, ascending
  std::vector<uint16_t> inner;  // [c * classes + d]: facts of a member of class c with a later one of d, links apart
  std::vector<uint32_t> later_pos;    // outside partners' list places (+1; UINT32_MAX unlisted), sorted
  std::vector<uint8_t> later_edges;   // [k * classes + c]: kEdge bits of partner k's plain pair with class c
  std::vector<std::pair<uint32_t, TopoTriangle*>> cross;  // partners not plain to some class, walk order
  std::vector<uint16_t> cross_facts;  // [k * classes + c]: facts of class c with cross partner k, links apart
  bool isolated = false;
  bool across = false;  // every member in a shell of its own (else all in one)

  std::size_t classes() const { return class_members.size(); }
  TopoTriangle* rep(std::size_t c) const { return members[class_members[c][0]]; }
};

bool same_box(const TriRecord* a, const TriRecord* b) {
  for (int k = 0; k < 6; ++k)
    if (!(a->box[k] == b->box[k])) return false;
  return true;
}

bool groupable(const TopoTriangle* t) {
  return t->v[0] && t->v[1] && t->v[2] && t->v[0] != t->v[1] && t->v[1] != t->v[2] &&
         t->v[0] != t->v[2] && !toptri_bit(t, TRI_BIT_HOLLOWING);
}

// kNotOpposed when a and b are linked neighbours running the same way over
// their edge (with shared_edge), else 0.
uint16_t link_fact(const TopoTriangle* a, const TopoTriangle* b, int shared_edge) {
  int sa = 0, sb = 0;
  return shared_edge && tripair_neighbour_slots(a, b, &sa, &sb) &&
                 !tripair_edge_opposed(a, b, sa, sb)
             ? kNotOpposed
             : 0;
}

// The class of the triangle marked with list place + 1 (kNoClass without).
uint32_t mark_class(const std::vector<uint32_t>& classes, int64_t mark) {
  return classes.empty() || mark <= 0 ? kNoClass : classes[static_cast<std::size_t>(mark) - 1];
}

// The facts of a and b (of classes ca and cb) through the thread's table of
// class pairs, links apart; test() finds them for a pair without both
// classes or not in the table.
template <class Test>
uint16_t class_pair_facts(const TopoTriangle* a, const TopoTriangle* b, uint32_t ca, uint32_t cb,
                          int shared_edge, ClassFacts& table, Test&& test) {
  if (ca == kNoClass || cb == kNoClass) return test();
  const uint64_t key = uint64_t{ca} << 32 | cb;
  if (const uint16_t* known = table.find(key))
    return static_cast<uint16_t>(*known | link_fact(a, b, shared_edge));
  const uint16_t f = test();
  // A test that ran out of memory is tried again with the next pair, a
  // skipped one by the next pair that needs it.
  if (!(f & (kCrossOom | kCrossSkipped))) table.put(key, static_cast<uint16_t>(f & ~kNotOpposed));
  return f;
}

// The groupable triangles' keys sorted by vertex set, then shell, then list
// place, from runs of whole_set_keys (whole_keys) with at least min members:
// a shorter run makes no group.
SetKeys groupable_keys(const std::vector<TriRecord*>& order, const SetKeys& whole_keys,
                       std::size_t min) {
  SetKeys keys;
  each_vertex_set(whole_keys, [&](std::size_t s, std::size_t e) {
    if (e - s < min) return;
    const std::size_t first = keys.size();
    for (std::size_t k = s; k < e; ++k) {
      const TopoTriangle* t = order[whole_keys[k].place]->topo;
      if (!groupable(t)) continue;
      SetKey key = whole_keys[k];
      key.shell = t->shell;
      keys.push_back(key);
    }
    std::stable_sort(keys.begin() + static_cast<std::ptrdiff_t>(first), keys.end(),
                     [](const SetKey& x, const SetKey& y) { return x.shell < y.shell; });
  });
  return keys;
}

// Groups of at least check_group_min members among the listed triangles,
// whose whole_set_keys are whole_keys.
std::vector<CoincidentGroup> find_groups(const std::vector<TriRecord*>& order,
                                         const SetKeys& whole_keys) {
  std::vector<CoincidentGroup> groups;
  if (check_group_min < 2) return groups;
  SetKeys keys = groupable_keys(order, whole_keys, static_cast<std::size_t>(check_group_min));
  auto same_set = [](const SetKey& x, const SetKey& y) {
    return x.same_vertices(y) && x.shell == y.shell;
  };
  const auto min = static_cast<std::size_t>(check_group_min);
  // The keys [s, e) in order as one group (too few members: none).
  auto add_group = [&](std::size_t s, std::size_t e, bool across) {
    CoincidentGroup g;
    g.across = across;
    const TriRecord* first = order[keys[s].place];
    for (std::size_t k = s; k < e; ++k) {
      const TriRecord* r = order[keys[k].place];
      // A copy with another box stays outside; its pairs with the members
      // then keep the group walking.
      if (!same_box(r, first)) continue;
      std::size_t c = 0;
      while (c < g.classes() && !same_class(g.rep(c), r->topo)) ++c;
      if (c == kMaxGroupClasses) {
        g.members.clear();
        break;
      }
      if (c == g.classes()) g.class_members.emplace_back();
      g.slot.push_back(static_cast<uint32_t>(g.class_members[c].size()));
      g.class_members[c].push_back(static_cast<uint32_t>(g.members.size()));
      g.cls.push_back(static_cast<uint8_t>(c));
      g.members.push_back(r->topo);
    }
    if (g.members.size() >= min) groups.push_back(std::move(g));
  };
  each_vertex_set(keys, [&](std::size_t s, std::size_t e) {
    // Copies each in a shell of its own make one group, in list order.
    bool across = e - s >= min;
    for (std::size_t k = s + 1; k < e && across; ++k) across = keys[k].shell != keys[k - 1].shell;
    if (across) {
      std::sort(keys.begin() + std::ptrdiff_t(s), keys.begin() + std::ptrdiff_t(e),
                [](const SetKey& x, const SetKey& y) { return x.place < y.place; });
      add_group(s, e, true);
    } else {
      // Else the copies of each shell.
      for (std::size_t r = s; r < e;) {
        std::size_t q = r + 1;
        while (q < e && same_set(keys[q], keys[r])) ++q;
        if (q - r >= min) add_group(r, q, false);
        r = q;
      }
    }
  });
  // Groups in the list order of their first members.
  std::sort(groups.begin(), groups.end(), [](const CoincidentGroup& x, const CoincidentGroup& y) {
    return x.members[0]->mark < y.members[0]->mark;
  });
  return groups;
}

// Whether the group stands alone, and its outside partners. Members carry the
// group's number + 1 in in_group (by list place).
void survey_group(CoincidentGroup& g, uint32_t number, const std::vector<uint32_t>& in_group,
                  const LeafIndex& index, const EdgeFans& fans, int overlap_mode,
                  int shared_edge, WalkScratch& scratch) {
  const std::size_t nc = g.classes();
  g.inner.assign(nc * nc, 0);
  for (std::size_t c = 0; c < nc; ++c)
    for (std::size_t d = 0; d < nc; ++d) {
      TopoTriangle* b = nullptr;
      if (c != d)
        b = g.rep(d);
      else if (g.class_members[c].size() > 1)
        b = g.members[g.class_members[c][1]];
      if (!b) continue;  // a class of one meets no member of its own
      const auto f =
          static_cast<uint16_t>(pair_facts(g.rep(c), b, overlap_mode, shared_edge) & ~kNotOpposed);
      if (!(f & kSame) || (f & (kCross | kCrossOom))) return;
      g.inner[c * nc + d] = f;
    }
  TopoTriangle* rep = g.members[0];
  // An outside partner with the same corners, an overlap or no memory for
  // its test keeps the group walking, whichever it is. The members of the
  // group's fans folding near it are the likely ones: tried first, before
  // the walk over every box partner.
  auto spoils = [&](TopoTriangle* c) {
    if (c == rep || !box_overlaps_inline(c->rec->box, rep->rec->box, 3)) return false;
    if (c->mark > 0 && in_group[static_cast<std::size_t>(c->mark) - 1] == number + 1) return false;
    for (std::size_t k = 0; k < nc; ++k)
      if ((pair_facts(g.rep(k), c, overlap_mode, shared_edge) |
           pair_facts(c, g.rep(k), overlap_mode, shared_edge)) &
          (kSame | kOverlap | kCrossOom))
        return true;
    return false;
  };
  if (const EdgeFanMember* m = fans.find(rep))
    for (int e = 0; e < 3; ++e) {
      if (!m->fan[e]) continue;
      const EdgeFan& f = fans.fan[m->fan[e] - 1];
      std::size_t range[2][2];
      const int ranges = edge_fan_ranges(fans, f, m->angle[e], range);
      std::size_t tried = 0;
      for (int r = 0; r < ranges; ++r)
        for (std::size_t i = range[r][0]; i < range[r][1] && tried < kSurveyFolds; ++i, ++tried)
          if (spoils(fans.member[f.by_angle[i]].t)) return;
    }
  scratch.seen.clear();
  leaf_index_query_first(index, rep->rec->box, nullptr, scratch.stack, scratch.seen_set,
                         [&scratch](int32_t, const LeafEntry& e) { scratch.seen.push_back(e.topo); });
  std::vector<std::pair<uint32_t, uint32_t>> later;  // list place, partner number
  std::vector<uint8_t> edges;                        // [partner number * classes + c]
  std::vector<uint16_t> fwd(nc);
  for (TopoTriangle* c : scratch.seen) {
    if (!c || c == rep) continue;
    if (c->mark > 0 && in_group[static_cast<std::size_t>(c->mark) - 1] == number + 1) continue;
    bool cross = false;
    for (std::size_t k = 0; k < nc; ++k) {
      fwd[k] = static_cast<uint16_t>(pair_facts(g.rep(k), c, overlap_mode, shared_edge) &
                                     ~kNotOpposed);
      const uint16_t rev = pair_facts(c, g.rep(k), overlap_mode, shared_edge);
      if ((fwd[k] | rev) & (kSame | kOverlap | kCrossOom)) return;
      cross = cross || (fwd[k] & kNotPlain) != 0;
    }
    if (toptri_bit(c, TRI_BIT_HOLLOWING)) continue;
    const uint32_t pos = c->mark == 0 ? UINT32_MAX : static_cast<uint32_t>(c->mark);
    later.emplace_back(pos, static_cast<uint32_t>(later.size()));
    for (std::size_t k = 0; k < nc; ++k)
      edges.push_back((fwd[k] & kNotPlain) ? 0 : static_cast<uint8_t>((fwd[k] / kEdge0) & 7));
    if (cross) {
      g.cross.emplace_back(pos, c);
      g.cross_facts.insert(g.cross_facts.end(), fwd.begin(), fwd.end());
    }
  }
  std::sort(later.begin(), later.end());
  for (const auto& [pos, k] : later) {
    g.later_pos.push_back(pos);
    g.later_edges.insert(g.later_edges.end(), edges.begin() + std::ptrdiff_t(k * nc),
                         edges.begin() + std::ptrdiff_t((k + 1) * nc));
  }
  g.isolated = true;
}

// The members' places in the list: an isolated group's number + 1 (0 for
// other triangles) and the member's class.
struct GroupPlaces {
  const std::vector<CoincidentGroup>* groups = nullptr;
  std::vector<uint32_t> group;
  std::vector<uint8_t> cls;
};

// The pairs of member a (list place i) with its later crossing partners, in
// walk order, for the ordered pass.
void member_cross_pairs(const GroupPlaces& gp, std::size_t i, TopoTriangle* a, int shared_edge,
                        ChunkResult& out) {
  const CoincidentGroup& g = (*gp.groups)[gp.group[i] - 1];
  const std::size_t c = gp.cls[i], nc = g.classes();
  const auto own = static_cast<uint32_t>(std::min<std::size_t>(i + 1, INT32_MAX));
  AEntry ae{a, {0, 0, 0}, static_cast<uint32_t>(out.pairs.size()), 0, true};
  for (std::size_t k = 0; k < g.cross.size(); ++k) {
    const auto& [pos, x] = g.cross[k];
    const uint16_t f = g.cross_facts[k * nc + c];
    if (pos <= own || !(f & kNotPlain)) continue;
    out.pairs.push_back({x, static_cast<uint16_t>(f | link_fact(a, x, shared_edge))});
  }
  ae.pair_count = static_cast<uint32_t>(out.pairs.size()) - ae.first_pair;
  if (ae.pair_count > 0) out.as.push_back(ae);
}

// The first index at or after i still listed (path-halving skip list).
uint32_t next_listed(std::vector<uint32_t>& next, uint32_t i) {
  while (next[i] != i) {
    next[i] = next[next[i]];
    i = next[i];
  }
  return i;
}

// The pairs of each member with every later member and later outside
// triangle, as the ordered pass would apply them. extra holds, by list place,
// the edge counts a member's crossing pairs added in the ordered pass.
void classify_group(const CoincidentGroup& g, int shared_edge,
                    const std::vector<std::array<uint8_t, 3>>& extra, PairFlagCounts* counts) {
  const std::vector<TopoTriangle*>& m = g.members;
  const auto n = static_cast<uint32_t>(m.size());
  const std::size_t nc = g.classes();
  // Members share their shell, or each has its own.
  const int ovl = g.across ? TRI_BIT_OVERLAP : TRI_BIT_OVERLAP_IN_SHELL;
  std::size_t* ovl_count = counts ? &counts->overlaps : nullptr;
  // Later plain outside partners holding each edge of a member of each
  // class, counted from the end.
  const std::size_t outside = g.later_pos.size();
  std::vector<std::array<uint8_t, 3>> tail((outside + 1) * nc, {0, 0, 0});
  for (std::size_t k = outside; k-- > 0;)
    for (std::size_t c = 0; c < nc; ++c)
      for (int e = 0; e < 3; ++e)
        tail[k * nc + c][e] = static_cast<uint8_t>(std::min(
            2, tail[(k + 1) * nc + c][e] + ((g.later_edges[k * nc + c] >> e) & 1)));
  auto member_index = [&m](const TopoTriangle* t) -> int64_t {
    // Members are in list order: a binary search on marks.
    auto it = std::lower_bound(m.begin(), m.end(), t->mark,
                               [](const TopoTriangle* x, int32_t v) { return x->mark < v; });
    return it != m.end() && *it == t ? it - m.begin() : -1;
  };
  auto inner = [&g, nc](uint32_t i, uint32_t j) { return g.inner[g.cls[i] * nc + g.cls[j]]; };
  auto crossing = [&g, nc](const TopoTriangle* t, std::size_t c) {
    for (std::size_t k = 0; k < g.cross.size(); ++k)
      if (g.cross[k].second == t) return (g.cross_facts[k * nc + c] & kNotPlain) != 0;
    return false;
  };
  // Members of each class still lacking the overlap bit (by slot; the class's
  // size: the end), and members of each class up to the current one.
  std::vector<std::vector<uint32_t>> lack_ovl(nc);
  std::vector<uint32_t> passed(nc, 0);
  for (uint32_t i = 0; i < n; ++i) {
    TopoTriangle* a = m[i];
    const std::size_t ca = g.cls[i];
    ++passed[ca];
    const auto own = static_cast<uint32_t>(a->mark);
    const std::size_t first_later =
        std::upper_bound(g.later_pos.begin(), g.later_pos.end(), own) - g.later_pos.begin();
    const std::array<uint8_t, 3>& ex = extra[own - 1];
    int counters[3];
    for (int e = 0; e < 3; ++e) counters[e] = tail[first_later * nc + ca][e] + ex[e];
    if (i == 0) {
      // The first member's pairs one by one: each gives the duplicate bit.
      for (uint32_t j = 1; j < n; ++j)
        apply_pair(a, m[j], static_cast<uint16_t>(inner(0, j) | link_fact(a, m[j], shared_edge)),
                   shared_edge, counters, counts);
      for (std::size_t c = 0; c < nc; ++c) {
        const std::vector<uint32_t>& cm = g.class_members[c];
        lack_ovl[c].resize(cm.size() + 1);
        for (uint32_t l = 0; l <= cm.size(); ++l)
          lack_ovl[c][l] = l == cm.size() || !toptri_bit(m[cm[l]], ovl) ? l : l + 1;
      }
    } else {
      // Every member carries the duplicate bit: a pair takes the overlap rule
      // when its classes overlap and one of the two still lacks the bit,
      // else it is plain. Without the bit, a takes it from its first later
      // member of an overlapping class (the stop s).
      const bool had_ovl = toptri_bit(a, ovl);
      uint32_t s = n;
      if (!had_ovl)
        for (std::size_t c = 0; c < nc; ++c)
          if ((g.inner[ca * nc + c] & kOverlap) && passed[c] < g.class_members[c].size())
            s = std::min(s, g.class_members[c][passed[c]]);
      const bool takes = had_ovl || s < n;
      // Linked later members whose pair is plain: inverted normals.
      if (shared_edge)
        for (TopoTriangle* nb : a->nb) {
          if (!nb) continue;
          const int64_t k = member_index(nb);
          if (k <= static_cast<int64_t>(i)) continue;
          const auto j = static_cast<uint32_t>(k);
          const bool plain = !takes || (!had_ovl && j < s) ||
                             (j != s && !((inner(i, j) & kOverlap) && !toptri_bit(nb, ovl)));
          if (plain && link_fact(a, nb, shared_edge)) {
            toptri_set_bit(a, TRI_BIT_INVERTED_NORMAL);
            toptri_set_bit(nb, TRI_BIT_INVERTED_NORMAL);
          }
        }
      std::array<uint32_t, kMaxGroupClasses> took{};  // pairs of a under the overlap rule, by class
      auto overlap_pair = [&](uint32_t j) {
        flag_pair(a, m[j], ovl, ovl_count);
        if (inner(i, j) & kOverlapSub) {
          toptri_set_bit(a, ovl + 1);
          toptri_set_bit(m[j], ovl + 1);
        }
        lack_ovl[g.cls[j]][g.slot[j]] = g.slot[j] + 1;
        ++took[g.cls[j]];
      };
      if (!had_ovl && s < n) overlap_pair(s);
      if (takes) {
        const uint32_t from = had_ovl ? i : s;
        for (std::size_t c = 0; c < nc; ++c) {
          if (!(g.inner[ca * nc + c] & kOverlap)) continue;
          const std::vector<uint32_t>& cm = g.class_members[c];
          const auto start =
              static_cast<uint32_t>(std::upper_bound(cm.begin(), cm.end(), from) - cm.begin());
          for (uint32_t l = next_listed(lack_ovl[c], start); l < cm.size();
               l = next_listed(lack_ovl[c], l + 1))
            overlap_pair(cm[l]);
        }
      }
      if (shared_edge)
        for (std::size_t c = 0; c < nc; ++c) {
          const uint32_t plain =
              static_cast<uint32_t>(g.class_members[c].size()) - passed[c] - took[c];
          for (int e = 0; e < 3; ++e)
            if (g.inner[ca * nc + c] & (kEdge0 << e))
              counters[e] += static_cast<int>(std::min<uint32_t>(plain, 2));
        }
    }
    if (shared_edge) {
      if (counters[0] > 1 || counters[1] > 1 || counters[2] > 1) {
        toptri_set_bit(a, TRI_BIT_MULTI_EDGE);
        toptri_set_bit(a, TRI_BIT_MULTI_EDGE_IN_SHELL);
      }
      // Linked later plain outside triangles: inverted normals (crossing
      // partners had their pairs in the ordered pass).
      for (TopoTriangle* c : a->nb) {
        if (!c || member_index(c) >= 0 || toptri_bit(c, TRI_BIT_HOLLOWING)) continue;
        if (c->mark != 0 && static_cast<uint32_t>(c->mark) <= own) continue;
        if (crossing(c, ca)) continue;
        if (link_fact(a, c, shared_edge)) {
          toptri_set_bit(a, TRI_BIT_INVERTED_NORMAL);
          toptri_set_bit(c, TRI_BIT_INVERTED_NORMAL);
        }
      }
    }
  }
}

// Facts of every pair of the list triangles [from, to), or with walk_order
// of those at the list places walk_order[from, to). A triangle's mark is
// its list position + 1 (0 outside the list): partners earlier in the list
// examined the pair already.
// A member of a flat hub passes over its hubs' other members but the near ones:
// the pairs passed over hold no finding, edge or link (flat_hubs.h).
// A member of an edge fan passes over the members of its fans but its linked
// neighbours; those pairs take their turn in the ordered pass (fan_turn).
// With crossed, walks skip the crossing tests that can change nothing and
// record their sure crossings (a fan walk's pairs may be applied in another
// order: its own crossings count only for the walks after it).
void check_chunk(const std::vector<TriRecord*>& order, const GroupPlaces& places,
                 const std::vector<uint32_t>& classes, std::size_t from, std::size_t to,
                 const LeafIndex& index, const UnfilledVector<uint32_t>& tags, bool rising,
                 const UnfilledVector<uint32_t>& entry_tags, const UnfilledVector<float>& floors,
                 const FlatHubs& hubs, const EdgeFans& fans, int overlap_mode, int shared_edge,
                 CrossedBy* crossed, const FixedViews& fixed, const uint32_t* walk_order,
                 WalkScratch& scratch, ChunkResult& out) {
  auto place = [walk_order](std::size_t j) -> std::size_t { return walk_order ? walk_order[j] : j; };
  scratch.partners.clear();
  for (std::size_t j = from; j < to; ++j) {
    // The records and triangles of the walks ahead are fetched early.
    if (j + 8 < to) __builtin_prefetch(order[place(j + 8)]);
    if (j + 4 < to) __builtin_prefetch(order[place(j + 4)]->topo);
    const std::size_t i = place(j);
    TriRecord* rec = order[i];
    TopoTriangle* a = rec->topo;
    if (!places.group.empty() && places.group[i]) {
      // Classified with its group; only its crossing pairs take their turn.
      member_cross_pairs(places, i, a, shared_edge, out);
      continue;
    }
    scratch.seen.clear();
    scratch.seen_set.clear(index.records.size());
    // Tags are list places + 1: partners up to a's own examined the pair.
    // A record is taken or passed over at its first sighting (its tag does
    // not change), its later sightings cost a bit's test.
    const uint32_t own = static_cast<uint32_t>(std::min<std::size_t>(i + 1, INT32_MAX));
    // Fan members (never hub members) pass over their fans in the leaf
    // index; with the hubs' own search every other triangle goes there.
    const EdgeFanMember* fm = hubs.find(a) ? nullptr : fans.find(a);
    CrossSkip skip;
    CrossSkip* sk = nullptr;
    if (crossed) {
      skip.start(crossed, a, own, fm == nullptr);
      sk = &skip;
    }
    // Pairs sure to come to nothing are passed over at their sighting (a's
    // bits as at the walk's start).
    const FixedView* av =
        sk && skip.any() && !fixed.by_place.empty() ? &fixed.by_place[i] : nullptr;
    auto take_first = [&](int32_t, const LeafEntry& e) {
      if (e.tag != 0 && e.tag <= own) return;
      if (av && fixed.passes(a, *av, skip, e)) return;
      scratch.seen.push_back(e.topo);
    };
    auto take = [&scratch, &take_first](int32_t leaf, const LeafEntry& e) {
      if (scratch.seen_set.insert(e.record)) take_first(leaf, e);
    };
    const FanWindow* fw = nullptr;
    if (!fm && !fans.window_of.empty() && !hubs.find(a)) {
      auto it = fans.window_of.find(a);
      if (it != fans.window_of.end()) fw = &fans.windows[it->second];
    }
    if (fw) {
      // A windowed triangle passes over its fan and the fan's windowed
      // triangles but those it keeps.
      edge_fan_kept_entries(fans, fans.window_keep.data() + fw->first_keep, fw->keep_count,
                            scratch.keep);
      const EdgeFanSkip* fs = nullptr;
      for (const EdgeFanSkip& sk : fans.skips)
        if (sk.fan == fw->fan) fs = &sk;
      edge_fan_skip_query(index, fans.runs, *fs, rec->box, scratch.stack, scratch.seen_set,
                          scratch.keep, take_first);
    } else if (hubs.search.ready && !fm) {
      flat_hubs_query(index, hubs, hubs.find(a), rec->box, nullptr, scratch.hub, take);
    } else if (const FlatHubMember* hm = hubs.find(a)) {
      flat_hub_keep(hubs, *hm, scratch.keep);
      leaf_index_query_runs(index, hubs.runs, rec->box, nullptr, scratch.stack,
                            [hm](uint32_t key) { return flat_hub_passes(*hm, key); },
                            scratch.keep, take);
    } else if (fm) {
      edge_fan_keep(fans, *fm, scratch.keep);
      // With its fan's windows: their kept entries too, or none passed over.
      const auto mi = static_cast<std::size_t>(fm - fans.member.data());
      const uint8_t windows = fans.member_windows.empty() ? 0 : fans.member_windows[mi];
      if (windows == 1 && fans.member_keep_first[mi + 1] > fans.member_keep_first[mi]) {
        const auto from = fans.member_keep.begin() + fans.member_keep_first[mi];
        const auto to = fans.member_keep.begin() + fans.member_keep_first[mi + 1];
        scratch.merged.clear();
        std::merge(scratch.keep.begin(), scratch.keep.end(), from, to,
                   std::back_inserter(scratch.merged));
        scratch.merged.erase(std::unique(scratch.merged.begin(), scratch.merged.end()),
                             scratch.merged.end());
        scratch.keep.swap(scratch.merged);
      }
      if (const EdgeFanSkip* fs = windows == 2 ? nullptr : edge_fan_skip_of(fans, *fm))
        edge_fan_skip_query(index, fans.runs, *fs, rec->box, scratch.stack, scratch.seen_set,
                            scratch.keep, take_first);
      else
        leaf_index_query_runs(index, fans.runs, rec->box, nullptr, scratch.stack,
                              [fm](uint32_t key) { return edge_fan_passes(*fm, key); },
                              scratch.keep, take);
    } else {
      // Partners up to a's own are dropped by their tags alone, unread; with
      // rising boxes also those whose box starts below a's on axis 0 (all
      // listed before a), unvisited where the leaf's strips allow; with
      // floors those whose box starts below the floor of a's place.
      const uint32_t* tag = tags.data();
      auto want = [tag, own](uint32_t r) { return tag[r] == 0 || tag[r] > own; };
      if (rising) {
        // The entries' tags, read beside the entries, drop earlier partners
        // before their records are looked up; the leaf scans drop each entry
        // that way, so that every sighting left is wanted and later than a.
        const uint32_t* etag = entry_tags.data();
        auto take_later = [&](int32_t, const LeafEntry& e) {
          if (av && fixed.passes(a, *av, skip, e)) return;
          scratch.seen.push_back(e.topo);
        };
        auto drop = [etag, own](std::size_t k) { return etag[k] != 0 && etag[k] <= own; };
        const double floor0 = floors.empty() ? double(rec->box[0]) : double(floors[i]);
        if (index.by_record.ready())
          leaf_index_query_first_wanted_from<true>(index, rec->box, nullptr, scratch.stack,
                                                   scratch.seen_set, floor0, drop, want,
                                                   take_later);
        else
          leaf_index_query_first_wanted_from<true>(
              index, rec->box, nullptr, scratch.stack, scratch.seen_set, floor0, drop,
              [](uint32_t) { return true; }, take_later);
      } else {
        leaf_index_query_first_wanted(index, rec->box, nullptr, scratch.stack, scratch.seen_set,
                                      want, take_first);
      }
    }
    AEntry ae{a, {0, 0, 0}, static_cast<uint32_t>(out.pairs.size()), 0};
    ae.fan = fm != nullptr;
    const uint32_t ca = classes.empty() ? kNoClass : classes[i];
    CanonicalCopy a_copy;
    a_copy.partners = &scratch.partners;
    for (TopoTriangle* b : scratch.seen) {
      if (b) {
        __builtin_prefetch(b);
        __builtin_prefetch(reinterpret_cast<const char*>(b) + 64);
      }
    }
    for (TopoTriangle* b : scratch.seen) {
      if (!b || b == a || toptri_bit(b, TRI_BIT_HOLLOWING)) continue;
      if (b->mark != 0 && static_cast<std::size_t>(b->mark) <= i + 1) continue;
      const uint32_t cb = ca == kNoClass ? kNoClass : mark_class(classes, b->mark);
      uint16_t f = class_pair_facts(a, b, ca, cb, shared_edge, scratch.class_facts, [&] {
        return pair_facts(a, b, overlap_mode, shared_edge, sk, &a_copy);
      });
      if (sk) sk->after(a, b, f);
      f = static_cast<uint16_t>(f & ~kCrossSkipped);
      if (f & kNotPlain) {
        out.pairs.push_back({b, f});
        continue;
      }
      for (int k = 0; k < 3; ++k)
        if ((f & (kEdge0 << k)) && ae.counters[k] < 2) ++ae.counters[k];
      if (f & kNotOpposed) out.inverted.emplace_back(a, b);
    }
    ae.pair_count = static_cast<uint32_t>(out.pairs.size()) - ae.first_pair;
    if (ae.fan || ae.pair_count > 0 || ae.counters[0] > 1 || ae.counters[1] > 1 ||
        ae.counters[2] > 1)
      out.as.push_back(ae);
  }
}

// ---- Fan windows -----------------------------------------------------------------------
//
// The members of a large fan and the triangles with windows about its edge
// (FanWindow) form a set whose pairs, but a few, can only cross: pairs not
// linked, on no shared corner off the edge, not folding (the windows' tilt
// keeps a member's pairs from folding; two windowed triangles' normals are
// compared), and only where their windows meet. Of such pairs' crossings
// only a triangle's first one of each kind (across shells, in its shell), in
// the order the ordered pass applies pairs, can flag anything: that pair
// sets the bit of both, which they carry for every later pair of the kind.
// So the walks of the set's triangles pass over the set but the pairs they
// keep: those that may hold more than a crossing, and each triangle's first
// crossings in the set. A triangle whose first crossing takes too long to
// find leaves the set (a windowed one is walked as any other; a member
// walks the windowed triangles whole, and theirs keep it).

// Pair tests and partners read to find a triangle's first crossing: a few,
// or about what a walk of the set would cost it.
constexpr double kPi = std::numbers::pi;
constexpr std::size_t kWindowTests = 1024;
constexpr std::size_t kWindowPops = 16384;
std::size_t window_tests(std::size_t set) { return std::max(kWindowTests, set / 8); }
std::size_t window_pops(std::size_t set) { return std::max(kWindowPops, set / 2); }
// All the searches of a set together test at most this many pairs a member
// of the set; the searches after that leave their triangles out.
constexpr std::size_t kWindowTestsEach = 1024;
// A task's share of a budget its searches share: taken in chunks (one locked
// exchange a chunk, not one a test) and what is left given back at its end.
class BudgetShare {
 public:
  explicit BudgetShare(std::atomic<std::size_t>& budget) : budget_(budget) {}
  ~BudgetShare() {
    if (held_) budget_.fetch_add(held_, std::memory_order_relaxed);
  }
  BudgetShare(const BudgetShare&) = delete;
  BudgetShare& operator=(const BudgetShare&) = delete;
  bool take_one() {
    if (held_ == 0) {
      std::size_t left = budget_.load(std::memory_order_relaxed), want = 0;
      do {
        want = std::min<std::size_t>(left, kChunk);
        if (want == 0) return false;
      } while (!budget_.compare_exchange_weak(left, left - want, std::memory_order_relaxed));
      held_ = want;
    }
    --held_;
    return true;
  }

 private:
  static constexpr std::size_t kChunk = 64;
  std::atomic<std::size_t>& budget_;
  std::size_t held_ = 0;
};
constexpr std::size_t kWindowShared = 256;    // most at one corner or in one shell
constexpr std::size_t kWindowCollect = 512;   // later partners sorted by sighting
constexpr std::size_t kWindowScan = 4096;     // else read in place order so far
// then sorted, at most this many partners a member of the set together
constexpr std::size_t kWindowCollectEach = 1024;
constexpr std::size_t kWindowNormals = 4096;  // near normals read for one windowed triangle
constexpr std::size_t kWindowLoose = 256;     // members left out of the set at most
constexpr std::size_t kWidthClasses = 10;     // of windows, from pi / 256 wide up

bool pure_crossing(uint16_t f) { return (f & kCross) && !(f & ~(kCross | kCrossSub)); }

// The place of the least value over ranges of an array (sparse table).
class RangeMin {
 public:
  explicit RangeMin(const std::vector<uint32_t>& v) : v_(v) {
    const std::size_t n = v.size();
    table_.emplace_back(n);
    for (uint32_t i = 0; i < n; ++i) table_[0][i] = i;
    for (std::size_t w = 1; 2 * w <= n; w *= 2) {
      const std::vector<uint32_t>& prev = table_.back();
      std::vector<uint32_t> next(n - 2 * w + 1);
      for (std::size_t i = 0; i + 2 * w <= n; ++i)
        next[i] = v[prev[i]] <= v[prev[i + w]] ? prev[i] : prev[i + w];
      table_.push_back(std::move(next));
    }
  }
  // The place of the least value in [lo, hi) (not empty).
  uint32_t at(std::size_t lo, std::size_t hi) const {
    std::size_t k = 0;
    while ((std::size_t{2} << k) <= hi - lo) ++k;
    const uint32_t x = table_[k][lo], y = table_[k][hi - (std::size_t{1} << k)];
    return v_[x] <= v_[y] ? x : y;
  }

 private:
  const std::vector<uint32_t>& v_;
  std::vector<std::vector<uint32_t>> table_;
};

bool windows_overlap(double a, double wa, double b, double wb) {
  return fan_window_holds(a, wa, b) || fan_window_holds(b, wb, a);
}

// Whether two triangles share a corner other than the fan's edge vertices.
bool share_off_edge(const TopoTriangle* a, const TopoTriangle* b, const MeshVertex* const* hinge) {
  for (const MeshVertex* v : a->v)
    if (v != hinge[0] && v != hinge[1] && (v == b->v[0] || v == b->v[1] || v == b->v[2]))
      return true;
  return false;
}

bool linked(const TopoTriangle* a, const TopoTriangle* b) {
  return a->nb[0] == b || a->nb[1] == b || a->nb[2] == b || b->nb[0] == a || b->nb[1] == a ||
         b->nb[2] == a;
}

// Whether the pair of a member and a windowed triangle, or of two windowed
// ones (both), may hold more than a crossing (of either kind).
bool set_pair_special(const TopoTriangle* a, const TopoTriangle* b, bool both,
                      const MeshVertex* const* hinge) {
  if (linked(a, b) || share_off_edge(a, b, hinge)) return true;
  if (!both) return false;
  if (share_a_vertex(a, b)) return tripair_normals_equal(a, b, nullptr) != 0;
  return std::fabs(double(a->normal[0]) * b->normal[0] + double(a->normal[1]) * b->normal[1] +
                   double(a->normal[2]) * b->normal[2]) >= plane_parallel_cos;
}

// The facts of a pair of a fan's window set: none when an axis parts the two
// by more than gap (the tests reach less far), through the thread's table
// when both are copies in classes (copies of one class have the same facts
// with any other triangle, links apart).
uint16_t window_pair_facts(TopoTriangle* a, TopoTriangle* b, const std::vector<uint32_t>& classes,
                           int overlap_mode, int shared_edge, double gap, ClassFacts& table) {
  return class_pair_facts(a, b, mark_class(classes, a->mark), mark_class(classes, b->mark),
                          shared_edge, table, [&] {
                            if (!share_a_vertex(a, b) && tripair_apart(a, b, gap))
                              return link_fact(a, b, shared_edge);
                            return pair_facts(a, b, overlap_mode, shared_edge);
                          });
}

void make_fan_windows(const LeafIndex& index, const FlatHubs& hubs, EdgeFans& fans,
                      const GroupPlaces& places, const std::vector<uint32_t>& classes,
                      int overlap_mode, int shared_edge,
                      tbb::enumerable_thread_specific<WalkScratch>& scratch) {
  if (!check_fan_windows || fans.skips.empty()) return;
  // The pair tests reach past a triangle by the point tolerance at most (the
  // error sizes only narrow what they find), and by rounding.
  const double margin = 16 * std::max(double(point_tolerance), 1e-6);
  auto grouped = [&places](const TopoTriangle* t) {
    return !places.group.empty() && t->mark > 0 && places.group[static_cast<std::size_t>(t->mark) - 1];
  };
  std::vector<FanWindow> windows;
  std::vector<std::vector<uint32_t>> window_keeps;  // by window: kept partners
  std::vector<uint8_t> member_windows(fans.member.size(), 0);
  std::vector<std::vector<uint32_t>> member_keeps(fans.member.size());
  for (const EdgeFanSkip& sk : fans.skips) {
    const uint32_t f = sk.fan;
    FanView view;
    if (!fan_windows_view(index, hubs, fans, f, margin, view)) continue;
    bool any_grouped = false;
    for (const uint32_t m : view.members) any_grouped = any_grouped || grouped(fans.member[m].t);
    if (any_grouped || view.candidates.empty()) continue;
    const MeshVertex* const* hinge = view.hinge;
    // The set: members by angle (0 .. nm), then the candidates left after the
    // corner, shell and normal limits.
    const std::size_t nm = view.members.size();
    std::vector<uint8_t> out(view.candidates.size(), 0);
    {
      std::unordered_map<const MeshVertex*, std::size_t> corner_users;
      std::unordered_map<int32_t, std::size_t> shell_users;
      for (const uint32_t m : view.members) {
        for (const MeshVertex* v : fans.member[m].t->v)
          if (v != hinge[0] && v != hinge[1]) ++corner_users[v];
        ++shell_users[fans.member[m].t->shell];
      }
      for (const FanWindowCandidate& c : view.candidates) {
        for (const MeshVertex* v : c.t->v)
          if (v != hinge[0] && v != hinge[1]) ++corner_users[v];
        ++shell_users[c.t->shell];
      }
      for (std::size_t c = 0; c < view.candidates.size(); ++c) {
        const TopoTriangle* b = view.candidates[c].t;
        if (grouped(b) || shell_users[b->shell] > kWindowShared) out[c] = 1;
        for (const MeshVertex* v : b->v)
          if (v != hinge[0] && v != hinge[1] && corner_users[v] > kWindowShared) out[c] = 1;
      }
    }
    std::vector<TopoTriangle*> tri;
    std::vector<uint32_t> mark;
    std::vector<double> lo, width;
    std::vector<std::pair<double, double>> fold;  // by windowed place - nm: fold_lo, fold_width
    for (std::size_t i = 0; i < nm; ++i) {
      tri.push_back(fans.member[view.members[i]].t);
      lo.push_back(view.angle[i]);
      width.push_back(0);
    }
    for (std::size_t c = 0; c < view.candidates.size(); ++c)
      if (!out[c]) {
        tri.push_back(view.candidates[c].t);
        lo.push_back(view.candidates[c].lo);
        width.push_back(view.candidates[c].width);
        fold.emplace_back(view.candidates[c].fold_lo, view.candidates[c].fold_width);
      }
    const std::size_t n = tri.size();
    if (n == nm) continue;
    for (const TopoTriangle* t : tri) mark.push_back(static_cast<uint32_t>(t->mark));
    std::unordered_map<const TopoTriangle*, uint32_t> in_set;
    for (uint32_t s = 0; s < n; ++s) in_set.emplace(tri[s], s);
    // Entry places of each (ascending).
    std::vector<uint32_t> place_first(n + 1, 0), place;
    {
      std::vector<std::pair<uint32_t, uint32_t>> pl;
      for (std::size_t k = 0; k < index.entries.size(); ++k) {
        auto it = in_set.find(leaf_entry(index, k).topo);
        if (it != in_set.end()) pl.emplace_back(it->second, static_cast<uint32_t>(k));
      }
      std::sort(pl.begin(), pl.end());
      for (const auto& [s, k] : pl) {
        ++place_first[s + 1];
        place.push_back(k);
      }
      for (std::size_t s = 0; s < n; ++s) place_first[s + 1] += place_first[s];
    }
    // Near normals among the windowed triangles: a grid over unit normals
    // (either sign) in cells wider than the near-parallel angle; the later
    // partners each windowed triangle's pairs may hold more with.
    constexpr double kCell = 0.025;
    auto unit = [](const TopoTriangle* t, double u[3]) {
      const double l = std::sqrt(double(t->normal[0]) * t->normal[0] +
                                 double(t->normal[1]) * t->normal[1] +
                                 double(t->normal[2]) * t->normal[2]);
      for (int k = 0; k < 3; ++k) u[k] = l > 0 ? t->normal[k] / l : 0;
    };
    auto cell_key = [](const double u[3]) {
      uint64_t key = 0;
      for (int k = 0; k < 3; ++k)
        key = key * 131 + static_cast<uint64_t>(static_cast<int64_t>(std::floor(u[k] / kCell)) + 64);
      return key;
    };
    std::unordered_map<uint64_t, std::vector<uint32_t>> grid;
    std::unordered_map<const MeshVertex*, std::vector<uint32_t>> at_corner;  // set places
    std::unordered_map<int32_t, std::vector<uint32_t>> in_shell;
    for (uint32_t s = 0; s < n; ++s) {
      for (const MeshVertex* v : tri[s]->v)
        if (v != hinge[0] && v != hinge[1]) at_corner[v].push_back(s);
      in_shell[tri[s]->shell].push_back(s);
      if (s >= nm) {
        double u[3];
        unit(tri[s], u);
        grid[cell_key(u)].push_back(s);
      }
    }
    // Members linked to each windowed candidate (either way).
    std::vector<std::vector<uint32_t>> linked_members(n);
    for (uint32_t s = 0; s < nm; ++s)
      for (const TopoTriangle* x : tri[s]->nb) {
        auto it = x ? in_set.find(x) : in_set.end();
        if (it != in_set.end() && it->second >= nm) linked_members[it->second].push_back(s);
      }
    // By windowed place: the members whose pairs with it may hold more than a
    // crossing (ascending), and its later windowed partners that may (shared
    // corners, links, folding normals; near normals through the grid).
    std::vector<std::vector<uint32_t>> member_special(n), special(n);
    std::vector<uint8_t> loose(n, 0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(nm, n, 16),
                      [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t ts = r.begin(); ts != r.end(); ++ts) {
        const auto t = static_cast<uint32_t>(ts);
        const TopoTriangle* b = tri[t];
        std::vector<uint32_t>& ms = member_special[t];
        std::vector<uint32_t>& sp = special[t];
        auto consider = [&](uint32_t d) {
          if (d == t) return;
          if (d < nm) {
            ms.push_back(d);
            return;
          }
          const TopoTriangle* x = tri[d];
          if (x->mark <= b->mark ||
              !box_overlaps_inline(x->rec->box, b->rec->box, 3))
            return;
          if (set_pair_special(b, x, true, hinge)) sp.push_back(d);
        };
        for (const MeshVertex* v : b->v)
          if (v != hinge[0] && v != hinge[1])
            for (const uint32_t d : at_corner[v]) consider(d);
        ms.insert(ms.end(), linked_members[t].begin(), linked_members[t].end());
        // The members it may fold with.
        if (const auto [fold_lo, fold_width] = fold[t - nm]; fold_width > 0)
          for (int k = 0; k < 2; ++k) {
            std::size_t range[2][2];
            const int m = angle_ranges(view.angle, fold_lo + k * kPi, fold_lo + k * kPi + fold_width,
                                       range);
            for (int j = 0; j < m; ++j)
              for (std::size_t i = range[j][0]; i < range[j][1]; ++i)
                ms.push_back(static_cast<uint32_t>(i));
          }
        for (const TopoTriangle* x : b->nb) {
          auto it = x ? in_set.find(x) : in_set.end();
          if (it != in_set.end()) consider(it->second);
        }
        double u[3];
        unit(b, u);
        std::size_t read = 0;
        for (int sign = -1; sign <= 1; sign += 2)
          for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
              for (int dz = -1; dz <= 1; ++dz) {
                const double w[3] = {sign * u[0] + dx * kCell, sign * u[1] + dy * kCell,
                                     sign * u[2] + dz * kCell};
                auto it = grid.find(cell_key(w));
                if (it == grid.end()) continue;
                read += it->second.size();
                if (read > kWindowNormals) continue;
                for (const uint32_t d : it->second) consider(d);
              }
        if (read > kWindowNormals) loose[t] = 1;
        std::sort(ms.begin(), ms.end());
        ms.erase(std::unique(ms.begin(), ms.end()), ms.end());
        std::sort(sp.begin(), sp.end());
        sp.erase(std::unique(sp.begin(), sp.end()), sp.end());
      }
    });
    auto is_special = [&](uint32_t s, uint32_t d) {
      if (s < nm && d < nm) return true;
      if (s < nm || d < nm) {
        const uint32_t w = s < nm ? d : s, m = s < nm ? s : d;
        return std::binary_search(member_special[w].begin(), member_special[w].end(), m);
      }
      if (mark[d] < mark[s]) std::swap(s, d);
      return std::binary_search(special[s].begin(), special[s].end(), d);
    };
    // Searches: the members by angle and the windowed ones by window start,
    // each with the least mark over ranges; the set by first entry place.
    std::vector<uint32_t> member_marks(mark.begin(), mark.begin() + std::ptrdiff_t(nm));
    const RangeMin member_least(member_marks);
    // The windowed ones by width class (widths up to twice the last class's),
    // then by window start: a search reaches back by its class's widest.
    auto width_class = [&width](uint32_t s) {
      std::size_t c = 0;
      for (double w = kPi / 256; width[s] > w && c + 1 < kWidthClasses; w *= 2) ++c;
      return c;
    };
    struct StartClass {
      std::size_t first = 0;      // in by_start
      std::vector<double> angle;  // window starts, ascending
      double widest = 0;
    };
    std::vector<StartClass> start_classes(kWidthClasses);
    std::vector<uint32_t> by_start;
    for (uint32_t s = static_cast<uint32_t>(nm); s < n; ++s) by_start.push_back(s);
    std::vector<uint8_t> cls_of(n, 0);
    for (const uint32_t s : by_start) cls_of[s] = static_cast<uint8_t>(width_class(s));
    std::sort(by_start.begin(), by_start.end(), [&](uint32_t x, uint32_t y) {
      if (cls_of[x] != cls_of[y]) return cls_of[x] < cls_of[y];
      return lo[x] < lo[y] || (lo[x] == lo[y] && x < y);
    });
    std::vector<uint32_t> start_marks;
    for (std::size_t i = 0; i < by_start.size(); ++i) {
      const uint32_t s = by_start[i];
      StartClass& sc = start_classes[cls_of[s]];
      if (sc.angle.empty()) sc.first = i;
      sc.angle.push_back(lo[s]);
      sc.widest = std::max(sc.widest, width[s]);
      start_marks.push_back(mark[s]);
    }
    const RangeMin start_least(start_marks);
    // Copies of one class side by side in by_start: the end of each one's run.
    std::vector<uint32_t> run_end(by_start.size());
    for (std::size_t i = by_start.size(); i-- > 0;) {
      const uint32_t c = mark_class(classes, mark[by_start[i]]);
      run_end[i] = i + 1 < by_start.size() && c != kNoClass &&
                           mark_class(classes, mark[by_start[i + 1]]) == c
                       ? run_end[i + 1]
                       : static_cast<uint32_t>(i + 1);
    }
    std::vector<uint32_t> by_place(n);
    for (uint32_t s = 0; s < n; ++s) by_place[s] = s;
    std::sort(by_place.begin(), by_place.end(), [&](uint32_t x, uint32_t y) {
      return place[place_first[x]] < place[place_first[y]];
    });
    auto sighting = [&](uint32_t s, const float* box) {
      for (uint32_t k = place_first[s]; k < place_first[s + 1]; ++k) {
        const uint32_t p = place[k];
        if (!box_overlaps_inline(index.entries[p].box, box, 3)) return UINT32_MAX;
        const FlatNode& leaf = index.nodes[fans.runs.leaf_node[fans.runs.entry_leaf[p]]];
        if (box_overlaps_inline(leaf.box, box, 3)) return p;
      }
      return UINT32_MAX;
    };
    // Planes, and boxes and shells side by side: the searches read them for
    // every partner they pass.
    std::vector<TriPlane> planes(n);
    std::vector<std::array<float, 6>> box_of(n);
    std::vector<decltype(TopoTriangle::shell)> shell_of(n);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1024),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                        for (std::size_t s = r.begin(); s != r.end(); ++s) {
                          tripair_plane(tri[s], &planes[s]);
                          std::copy(tri[s]->rec->box, tri[s]->rec->box + 6, box_of[s].begin());
                          shell_of[s] = tri[s]->shell;
                        }
                      });
    // Pairs parted by more than this take no test: four times the most the
    // tests reach past a triangle, at the set's size.
    double size = 0;
    for (const std::array<float, 6>& b : box_of)
      for (const float x : b) size = std::max(size, std::fabs(double(x)));
    const double gap = 4 * std::max({margin, 64e-6 * (1 + size),
                                     plane_distance_factor * double(point_tolerance),
                                     double(error_distance)});
    const std::size_t tests_most = window_tests(n), pops_most = window_pops(n);
    // The set's budgets of pair tests and of partners collected: take(budget,
    // count) is false once too little is left.
    std::atomic<std::size_t> tests_left{kWindowTestsEach * n}, collect_left{kWindowCollectEach * n};
    auto take = [](std::atomic<std::size_t>& budget, std::size_t count) {
      std::size_t left = budget.load(std::memory_order_relaxed);
      while (left >= count &&
             !budget.compare_exchange_weak(left, left - count, std::memory_order_relaxed)) {
      }
      return left >= count;
    };
    // Whether s's pair with t may cross, as far as windows, boxes and the
    // sides of their planes tell.
    auto may_cross = [&](uint32_t s, uint32_t t) {
      return s != t && windows_overlap(lo[s], width[s], lo[t], width[t]) &&
             box_overlaps_inline(box_of[s].data(), box_of[t].data(), 3) && !is_special(s, t) &&
             !tripair_sides_apart_planes(tri[s], tri[t], planes[s], planes[t]);
    };
    // Each one's first crossing in the set: earlier partners by mark, else
    // later ones in its walk's order. kNone: none; kLoose: not found in time.
    constexpr uint32_t kNone = UINT32_MAX, kLoose = UINT32_MAX - 1;
    std::vector<uint32_t> first(n, kNone);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 8),
                      [&](const tbb::blocked_range<std::size_t>& r) {
      std::vector<std::array<uint32_t, 5>> heap;  // mark, lo, hi, place, which
      std::vector<std::pair<uint32_t, uint32_t>> later;  // sighting, set place
      BudgetShare tests_share(tests_left);
      ClassFacts& table = scratch.local().class_facts;
      if (!classes.empty()) table.ready_for(g_class_fact_places);
      for (std::size_t ts = r.begin(); ts != r.end(); ++ts) {
        const auto t = static_cast<uint32_t>(ts);
        if (loose[t]) {
          first[t] = kLoose;
          continue;
        }
        TopoTriangle* tt = tri[t];
        const float* box = tt->rec->box;
        auto partner = [&](uint32_t s) { return shell_of[s] != shell_of[t] && may_cross(s, t); };
        std::size_t mr[2][2], wr[2 * kWidthClasses][2];
        const int mn = t >= nm ? angle_ranges(view.angle, lo[t], lo[t] + width[t], mr) : 0;
        int wn = 0;
        for (const StartClass& sc : start_classes) {
          if (sc.angle.empty()) continue;
          double from = std::fmod(lo[t] - sc.widest, 2 * kPi);
          if (from < 0) from += 2 * kPi;
          std::size_t r[2][2];
          const int m = angle_ranges(sc.angle, from, from + width[t] + sc.widest, r);
          for (int k = 0; k < m; ++k, ++wn) {
            wr[wn][0] = sc.first + r[k][0];
            wr[wn][1] = sc.first + r[k][1];
          }
        }
        heap.clear();
        auto push = [&](std::size_t a, std::size_t e, uint32_t which) {
          if (a >= e) return;
          const uint32_t at = which == 0 ? member_least.at(a, e) : start_least.at(a, e);
          const uint32_t mk = which == 0 ? member_marks[at] : start_marks[at];
          if (mk >= mark[t]) return;
          heap.push_back({mk, static_cast<uint32_t>(a), static_cast<uint32_t>(e), at, which});
          std::push_heap(heap.begin(), heap.end(), std::greater<>());
        };
        for (int k = 0; k < mn; ++k) push(mr[k][0], mr[k][1], 0);
        for (int k = 0; k < wn; ++k) push(wr[k][0], wr[k][1], 1);
        std::size_t tests = 0;
        std::size_t pops = 0;
        uint32_t found = kNone;
        auto test = [&](uint32_t owner, uint32_t other, uint32_t s) {
          if (++tests > tests_most || !tests_share.take_one()) {
            found = kLoose;
            return;
          }
          const uint16_t pf =
              window_pair_facts(tri[owner], tri[other], classes, overlap_mode, shared_edge, gap, table);
          if (pf != 0) found = pure_crossing(pf) ? s : kLoose;
        };
        while (!heap.empty() && found == kNone) {
          std::pop_heap(heap.begin(), heap.end(), std::greater<>());
          const auto [mk, a, e, at, which] = heap.back();
          heap.pop_back();
          push(a, at, which);
          if (++pops > pops_most) {
            found = kLoose;
            break;
          }
          const uint32_t s = which == 0 ? at : by_start[at];
          // A tested partner without facts: its copies after it have none
          // either (the same facts, and a copy linked to t is no partner).
          std::size_t next = at + 1;
          if (!(t < nm && s < nm) && partner(s)) {
            test(s, t, s);
            if (found == kNone && which == 1) next = std::min<std::size_t>(run_end[at], e);
          }
          push(next, e, which);
        }
        if (found != kNone) {
          first[t] = found;
          continue;
        }
        std::size_t count = 0;
        for (int k = 0; k < mn; ++k) count += mr[k][1] - mr[k][0];
        for (int k = 0; k < wn; ++k) count += wr[k][1] - wr[k][0];
        // Wide windows read the set in place order first: the first sighting
        // found ends the read at the next greater place. A read that runs
        // long, and narrow windows, sort the partners in reach by sighting.
        bool searched = false;
        if (count > kWindowCollect) {
          uint32_t best = UINT32_MAX, best_s = kNone;
          std::size_t steps = 0;
          searched = true;
          for (const uint32_t s : by_place) {
            if (place[place_first[s]] > best) break;
            if (++steps > kWindowScan) {
              searched = false;
              break;
            }
            if (mark[s] <= mark[t] || (t < nm && s < nm) || !partner(s)) continue;
            const uint32_t p = sighting(s, box);
            if (p == UINT32_MAX || p >= best) continue;
            found = kNone;
            test(t, s, s);
            if (found == kLoose) {
              best_s = kLoose;
              break;
            }
            if (found != kNone) {
              best = p;
              best_s = found;
            }
          }
          found = searched ? best_s : kNone;
          if (!searched && !take(collect_left, count)) {
            found = kLoose;
            searched = true;
          }
        }
        if (!searched) {
          later.clear();
          auto add = [&](uint32_t s) {
            if (mark[s] <= mark[t] || (t < nm && s < nm) || !partner(s)) return;
            const uint32_t p = sighting(s, box);
            if (p != UINT32_MAX) later.emplace_back(p, s);
          };
          for (int k = 0; k < mn; ++k)
            for (std::size_t i = mr[k][0]; i < mr[k][1]; ++i) add(static_cast<uint32_t>(i));
          for (int k = 0; k < wn; ++k)
            for (std::size_t i = wr[k][0]; i < wr[k][1]; ++i) add(by_start[i]);
          std::sort(later.begin(), later.end());
          for (const auto& [p, s] : later) {
            test(t, s, s);
            if (found != kNone) break;
          }
        }
        first[t] = found;
      }
    });
    // Each one's first crossing of the other kind: with a triangle of its own
    // shell (few: a windowed one's shell holds few of the set), by mark, else
    // in its walk's order.
    std::vector<std::vector<uint32_t>> windowed_in_shell;
    std::unordered_map<int32_t, uint32_t> shell_slot;
    for (uint32_t s2 = static_cast<uint32_t>(nm); s2 < n; ++s2) {
      auto [it, fresh] = shell_slot.emplace(tri[s2]->shell, static_cast<uint32_t>(windowed_in_shell.size()));
      if (fresh) windowed_in_shell.emplace_back();
      windowed_in_shell[it->second].push_back(s2);
    }
    std::vector<uint32_t> first_own(n, kNone);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 64),
                      [&](const tbb::blocked_range<std::size_t>& r) {
      std::vector<std::array<uint32_t, 3>> mates;  // later (0, 1), mark or sighting, set place
      BudgetShare tests_share(tests_left);
      ClassFacts& table = scratch.local().class_facts;
      if (!classes.empty()) table.ready_for(g_class_fact_places);
      for (std::size_t ts = r.begin(); ts != r.end(); ++ts) {
        const auto t = static_cast<uint32_t>(ts);
        if (first[t] == kLoose) continue;
        TopoTriangle* tt = tri[t];
        const float* box = tt->rec->box;
        auto it = shell_slot.find(tt->shell);
        if (it == shell_slot.end()) continue;
        // Shell mates: the windowed ones, and for a windowed t the members too.
        mates.clear();
        auto add = [&](uint32_t s) {
          if (!may_cross(s, t)) return;
          if (mark[s] < mark[t]) {
            mates.push_back({0, mark[s], s});
          } else {
            const uint32_t p = sighting(s, box);
            if (p != UINT32_MAX) mates.push_back({1, p, s});
          }
        };
        for (const uint32_t s : windowed_in_shell[it->second]) add(s);
        if (t >= nm)
          for (const uint32_t s : in_shell[tt->shell])
            if (s < nm) add(s);
        std::sort(mates.begin(), mates.end());
        uint32_t found = kNone;
        std::size_t tests = 0;
        for (const auto& [later, key, s] : mates) {
          if (++tests > tests_most || !tests_share.take_one()) {
            found = kLoose;
            break;
          }
          const bool earlier = later == 0;
          const uint16_t pf = window_pair_facts(earlier ? tri[s] : tt, earlier ? tt : tri[s], classes,
                                                overlap_mode, shared_edge, gap, table);
          if (pf == 0) continue;
          found = pure_crossing(pf) ? s : kLoose;
          break;
        }
        first_own[t] = found;
      }
    });
    for (uint32_t s2 = 0; s2 < n; ++s2)
      if (first_own[s2] == kLoose) first[s2] = kLoose;
    // Members left out walk the windowed triangles whole; too many, and the
    // fan takes no windows.
    std::vector<uint32_t> loose_members;
    for (uint32_t s = 0; s < nm; ++s)
      if (first[s] == kLoose) loose_members.push_back(s);
    if (loose_members.size() > kWindowLoose) continue;
    std::vector<uint32_t> number(n, UINT32_MAX);  // window number of a windowed one
    for (uint32_t s = static_cast<uint32_t>(nm); s < n; ++s) {
      if (first[s] == kLoose) continue;
      number[s] = static_cast<uint32_t>(windows.size());
      FanWindow w;
      w.t = tri[s];
      w.fan = f;
      windows.push_back(w);
      window_keeps.emplace_back();
    }
    // The kept pairs, as the later one in the earlier one's walk: pairs that
    // may hold more, first crossings, and the loose members after a windowed
    // triangle.
    auto keeps_of = [&](uint32_t s) -> std::vector<uint32_t>* {
      if (s < nm) return &member_keeps[view.members[s]];
      return number[s] == UINT32_MAX ? nullptr : &window_keeps[number[s]];
    };
    auto keep_pair = [&](uint32_t s, uint32_t d) {
      if (mark[d] < mark[s]) std::swap(s, d);
      std::vector<uint32_t>* kp = keeps_of(s);
      if (!kp) return;  // walked as any other
      if (s < nm) {
        // A member keeps entry places (its walks are many and its partners few).
        kp->insert(kp->end(), place.begin() + place_first[d], place.begin() + place_first[d + 1]);
      } else if (d < nm) {
        kp->push_back(kFanKeepMember | view.members[d]);
      } else if (number[d] != UINT32_MAX) {
        kp->push_back(number[d]);
      }
    };
    for (uint32_t s = 0; s < n; ++s) {
      if (first[s] == kLoose) continue;
      if (first[s] != kNone) keep_pair(s, first[s]);
      if (first_own[s] != kNone) keep_pair(s, first_own[s]);
    }
    for (uint32_t s = static_cast<uint32_t>(nm); s < n; ++s) {
      if (number[s] == UINT32_MAX) continue;
      for (const uint32_t d : member_special[s]) keep_pair(s, d);
      for (const uint32_t d : special[s]) keep_pair(s, d);
      for (const uint32_t m : loose_members)
        if (mark[m] > mark[s] && box_overlaps_inline(tri[m]->rec->box, tri[s]->rec->box, 3))
          keep_pair(s, m);
    }
    for (uint32_t s = 0; s < nm; ++s) member_windows[view.members[s]] = first[s] == kLoose ? 2 : 1;
  }
  if (windows.empty()) return;
  for (std::vector<uint32_t>& kp : window_keeps) {
    std::sort(kp.begin(), kp.end());
    kp.erase(std::unique(kp.begin(), kp.end()), kp.end());
  }
  fans.window_keep.clear();
  for (std::size_t w = 0; w < windows.size(); ++w) {
    windows[w].first_keep = static_cast<uint32_t>(fans.window_keep.size());
    fans.window_keep.insert(fans.window_keep.end(), window_keeps[w].begin(), window_keeps[w].end());
    windows[w].keep_count = static_cast<uint32_t>(fans.window_keep.size()) - windows[w].first_keep;
  }
  fans.windows = std::move(windows);
  fans.window_of.clear();
  for (uint32_t w = 0; w < fans.windows.size(); ++w) fans.window_of.emplace(fans.windows[w].t, w);
  fans.member_windows = std::move(member_windows);
  fans.member_keep_first.assign(fans.member.size() + 1, 0);
  fans.member_keep.clear();
  for (std::size_t mi = 0; mi < fans.member.size(); ++mi) {
    std::vector<uint32_t>& kp = member_keeps[mi];
    std::sort(kp.begin(), kp.end());
    kp.erase(std::unique(kp.begin(), kp.end()), kp.end());
    fans.member_keep_first[mi] = static_cast<uint32_t>(fans.member_keep.size());
    fans.member_keep.insert(fans.member_keep.end(), kp.begin(), kp.end());
  }
  fans.member_keep_first[fans.member.size()] = static_cast<uint32_t>(fans.member_keep.size());
  edge_fans_index(index, fans);
}

// ---- Edge fans ------------------------------------------------------------------------
//
// A member a of a fan pairs with each member b its walk passed over (edge
// neighbours, in a's shell or, on a fan across shells, in any; never crossing,
// neither linked nor on a's three vertices: those pairs are walked): the pair
// holds the shared edge and, when b folds over a, an overlap. Applied at a's turn, such a pair flags the overlap when one of the
// two lacks the bit, else it counts the edge. Once a carries the bit, the
// outcome hangs on b's bit alone, which only b's pairs set: the order of the
// pairs does not matter, and the members still lacking the bit are found in
// the angle window by a skip list. Without the bit, a takes it from its first
// overlapping pair in walk order; when that choice matters (several partners,
// one with the bit, or one of a's own pairs overlapping, not taken by the
// duplicate rule), a's walk is redone whole and its pairs applied in their
// order.

struct FanTurns {
  const EdgeFans* fans = nullptr;
  const LeafIndex* index = nullptr;
  std::vector<std::vector<uint32_t>> lack;  // by fan: places by angle still maybe lacking the bit
  std::vector<std::vector<uint32_t>> lack_other;  // the same for the other shells' bit (fans across)
  WalkScratch scratch;
  std::vector<std::pair<TopoTriangle*, uint16_t>> found;
  std::vector<uint8_t> found_slot;

  void start() {
    lack.assign(fans->fan.size(), {});
    lack_other.assign(fans->fan.size(), {});
    auto skips = [this](const std::vector<uint32_t>& by, int bit, std::vector<uint32_t>& next) {
      next.resize(by.size() + 1);
      for (uint32_t l = 0; l <= by.size(); ++l)
        next[l] = l == by.size() || !toptri_bit(fans->member[by[l]].t, bit) ? l : l + 1;
    };
    for (std::size_t f = 0; f < fans->fan.size(); ++f) {
      skips(fans->fan[f].by_angle, TRI_BIT_OVERLAP_IN_SHELL, lack[f]);
      if (fans->fan[f].across) skips(fans->fan[f].by_angle, TRI_BIT_OVERLAP, lack_other[f]);
    }
  }
};

// The later members a member's walk passes over, by slot of its edge.
void fan_later_counts(const EdgeFans& fans, const EdgeFanMember& m, int later_count[3]) {
  const TopoTriangle* a = m.t;
  const auto own = static_cast<uint32_t>(a->mark);
  // The later members it keeps (linked neighbours and copies), each once.
  const EdgeFanMember* kept[3 + kFanCopiesMax];
  std::size_t n = 0;
  auto add = [&](const EdgeFanMember* y) {
    if (!y || (y->t->mark != 0 && static_cast<uint32_t>(y->t->mark) <= own)) return;
    for (std::size_t k = 0; k < n; ++k)
      if (kept[k] == y) return;
    kept[n++] = y;
  };
  for (const TopoTriangle* nb : a->nb) add(nb ? fans.find(nb) : nullptr);
  for (uint32_t k = 0; k < m.copy_count; ++k) add(&fans.member[fans.copies[m.first_copy + k]]);
  for (int s = 0; s < 3; ++s) {
    later_count[s] = 0;
    if (m.fan[s] == 0) continue;
    const std::vector<uint32_t>& marks = fans.fan[m.fan[s] - 1].marks;
    later_count[s] = static_cast<int>(marks.end() - std::upper_bound(marks.begin(), marks.end(), own));
    for (std::size_t k = 0; k < n; ++k)
      if (kept[k]->primary == m.fan[s]) --later_count[s];
  }
}

// a's whole walk again, its pairs in walk order: those of the walk with their
// facts, those with the members passed over tested now.
bool fan_walk_again(const AEntry& ae, const ChunkResult& res, FanTurns& ft, int overlap_mode,
                    int shared_edge, int counters[3], PairFlagCounts* counts) {
  TopoTriangle* a = ae.a;
  const EdgeFans& fans = *ft.fans;
  const EdgeFanMember& m = *fans.find(a);
  const auto own = static_cast<uint32_t>(a->mark);
  bool ok = true;
  WalkScratch& sc = ft.scratch;
  sc.seen.clear();
  leaf_index_query_first(*ft.index, a->rec->box, nullptr, sc.stack, sc.seen_set,
                         [&sc, own](int32_t, const LeafEntry& e) {
                           if (e.tag == 0 || e.tag > own) sc.seen.push_back(e.topo);
                         });
  for (TopoTriangle* b : sc.seen) {
    if (!b || b == a || toptri_bit(b, TRI_BIT_HOLLOWING) ||
        (b->mark != 0 && static_cast<uint32_t>(b->mark) <= own))
      continue;
    const PairEntry* walked = nullptr;
    for (uint32_t k = 0; k < ae.pair_count && !walked; ++k)
      if (res.pairs[ae.first_pair + k].b == b) walked = &res.pairs[ae.first_pair + k];
    if (walked) {
      if (!apply_pair(a, b, walked->facts, shared_edge, counters, counts)) ok = false;
    } else if (edge_fan_bulk(fans, m, b)) {
      if (!apply_pair(a, b, pair_facts(a, b, overlap_mode, shared_edge), shared_edge, counters,
                      counts))
        ok = false;
    }
  }
  return ok;
}

// a's turn: its pairs from the walk (res, ae), then those with the members
// passed over. A pair takes the overlap bit of its two shells: of one shell
// when b is in a's, else of two (only on a fan across shells); each of the two
// bits goes its own way (a pair of the other bit never reads or writes it).
// False when memory ran out in an intersection test.
bool fan_turn(const AEntry& ae, const ChunkResult& res, FanTurns& ft, int overlap_mode,
              int shared_edge, int counters[3], PairFlagCounts* counts) {
  TopoTriangle* a = ae.a;
  const EdgeFans& fans = *ft.fans;
  const EdgeFanMember& m = *fans.find(a);
  constexpr int kBit[2] = {TRI_BIT_OVERLAP, TRI_BIT_OVERLAP_IN_SHELL};  // by kind: other shell, a's
  auto kind = [a](const TopoTriangle* b) { return b->shell == a->shell ? 1 : 0; };
  const bool has[2] = {toptri_bit(a, kBit[0]) != 0, toptri_bit(a, kBit[1]) != 0};
  const auto own = static_cast<uint32_t>(a->mark);
  // The overlapping partners passed over whose pairs may flag: all of a kind
  // whose bit a lacks, else those lacking it.
  ft.found.clear();
  ft.found_slot.clear();
  std::size_t found_of[2] = {0, 0};
  bool any_has[2] = {false, false};
  auto consider = [&](TopoTriangle* b, int s) {
    if (b == a || (b->mark != 0 && static_cast<uint32_t>(b->mark) <= own) || edge_fan_kept(m, b))
      return;
    const int x = kind(b);
    const bool b_has = toptri_bit(b, kBit[x]) != 0;
    if (has[x] && b_has) return;
    const uint16_t pf = pair_facts(a, b, overlap_mode, shared_edge);
    if (!(pf & kOverlap)) return;
    ft.found.emplace_back(b, pf);
    ft.found_slot.push_back(static_cast<uint8_t>(s));
    ++found_of[x];
    any_has[x] = any_has[x] || b_has;
  };
  if (m.folds)
    for (int s = 0; s < 3; ++s) {
      if (m.fan[s] == 0) continue;
      const std::size_t fi = m.fan[s] - 1;
      const EdgeFan& f = fans.fan[fi];
      std::size_t range[2][2];
      const int n = edge_fan_ranges(fans, f, m.angle[s], range);
      // Members of the kind x (of one shell: all of a's) in the window.
      auto window = [&](int x, std::vector<uint32_t>& next) {
        for (int r = 0; r < n; ++r) {
          const auto to = static_cast<uint32_t>(range[r][1]);
          if (!has[x]) {
            for (auto l = static_cast<uint32_t>(range[r][0]); l < to; ++l) {
              TopoTriangle* b = fans.member[f.by_angle[l]].t;
              if (kind(b) == x) consider(b, s);
            }
            continue;
          }
          for (uint32_t l = next_listed(next, static_cast<uint32_t>(range[r][0])); l < to;
               l = next_listed(next, l + 1)) {
            TopoTriangle* b = fans.member[f.by_angle[l]].t;
            if (toptri_bit(b, kBit[x])) {
              next[l] = l + 1;
              continue;
            }
            if (kind(b) == x) consider(b, s);
          }
        }
      };
      if (!f.across) {
        window(1, ft.lack[fi]);
        continue;
      }
      window(0, ft.lack_other[fi]);
      // Those of a's shell, through the fan's places by shell.
      auto it = std::lower_bound(f.shell_places.begin(), f.shell_places.end(),
                                 std::make_pair(a->shell, uint32_t{0}));
      for (; it != f.shell_places.end() && it->first == a->shell; ++it)
        for (int r = 0; r < n; ++r)
          if (it->second >= range[r][0] && it->second < range[r][1])
            consider(fans.member[f.by_angle[it->second]].t, s);
    }
  // The walk's pairs that may flag an overlap: those taking the duplicate
  // rule never do (the pairs passed over never read or write the duplicate
  // bits, so they follow from the walk's pairs in their order).
  constexpr int kDup[2] = {TRI_BIT_DUPLICATE, TRI_BIT_DUPLICATE_IN_SHELL};
  bool a_dup[2] = {toptri_bit(a, kDup[0]) != 0, toptri_bit(a, kDup[1]) != 0};
  bool own_overlap[2] = {false, false};
  for (uint32_t k = 0; k < ae.pair_count; ++k) {
    const PairEntry& pe = res.pairs[ae.first_pair + k];
    const int x = kind(pe.b);
    if ((pe.facts & kSame) && !(a_dup[x] && toptri_bit(pe.b, kDup[x]))) {
      a_dup[x] = true;
      continue;
    }
    if (pe.facts & kOverlap) own_overlap[x] = true;
  }
  // Without the bit, a takes it from its first overlapping pair of the kind
  // in walk order; when that choice matters, the walk is redone.
  for (int x = 0; x < 2; ++x)
    if (!has[x] && found_of[x] > 0 && (own_overlap[x] || (found_of[x] > 1 && any_has[x])))
      return fan_walk_again(ae, res, ft, overlap_mode, shared_edge, counters, counts);
  bool ok = true;
  for (uint32_t k = 0; k < ae.pair_count; ++k) {
    const PairEntry& pe = res.pairs[ae.first_pair + k];
    if (!apply_pair(a, pe.b, pe.facts, shared_edge, counters, counts)) ok = false;
  }
  int flagged[3] = {0, 0, 0};
  std::size_t* ovl_count = counts ? &counts->overlaps : nullptr;
  for (std::size_t k = 0; k < ft.found.size(); ++k) {
    TopoTriangle* b = ft.found[k].first;
    const int ovl = kBit[kind(b)];
    flag_pair(a, b, ovl, ovl_count);
    if (ft.found[k].second & kOverlapSub) {
      toptri_set_bit(a, ovl + 1);
      toptri_set_bit(b, ovl + 1);
    }
    ++flagged[ft.found_slot[k]];
  }
  if (shared_edge) {
    int later_count[3];
    fan_later_counts(fans, m, later_count);
    for (int s = 0; s < 3; ++s) counters[s] += later_count[s] - flagged[s];
  }
  return ok;
}

// By list place, the least lower bound on axis 0 of the boxes listed from
// there on.
void least_starts_from(const std::vector<TriRecord*>& order, UnfilledVector<float>& out) {
  using Range = tbb::blocked_range<std::size_t>;
  const std::size_t n = order.size();
  constexpr std::size_t kBlock = 16384;
  const std::size_t blocks = (n + kBlock - 1) / kBlock;
  out.resize(n);
  std::vector<float> after(blocks + 1, std::numeric_limits<float>::infinity());  // of later blocks
  tbb::parallel_for(Range(0, blocks, 1), [&](const Range& r) {
    for (std::size_t b = r.begin(); b != r.end(); ++b) {
      float least = std::numeric_limits<float>::infinity();
      for (std::size_t i = b * kBlock; i < std::min(n, (b + 1) * kBlock); ++i)
        least = std::min(least, order[i]->box[0]);
      after[b] = least;
    }
  });
  for (std::size_t b = blocks; b-- > 0;) after[b] = std::min(after[b], after[b + 1]);
  tbb::parallel_for(Range(0, blocks, 1), [&](const Range& r) {
    for (std::size_t b = r.begin(); b != r.end(); ++b) {
      float least = after[b + 1];
      for (std::size_t i = std::min(n, (b + 1) * kBlock); i-- > b * kBlock;) {
        least = std::min(least, order[i]->box[0]);
        out[i] = least;
      }
    }
  });
}

// Every record of the tree's leaves once, leaf by leaf, each stamped.
void leaf_records(const LeafIndex& index, MeshContext* ctx, std::vector<TriRecord*>& out) {
  using Range = tbb::blocked_range<std::size_t>;
  const uint32_t stamp = ++ctx->visit_stamp;
  // Where every cell with a triangle is indexed, the index holds these
  // records in this order (by their first cells).
  const std::size_t with_triangle = tbb::parallel_reduce(
      Range(0, index.leaves.size(), 16), std::size_t{0},
      [&](const Range& r, std::size_t sum) {
        for (std::size_t i = r.begin(); i != r.end(); ++i)
          for (const TriCell* c = index.leaves[i]->tris; c; c = c->next) sum += c->tri && c->tri->topo;
        return sum;
      },
      [](std::size_t a, std::size_t b) { return a + b; });
  if (with_triangle == index.entries.size()) {
    const std::size_t n = index.records.size();
    out.resize(n);
    tbb::parallel_for(Range(0, n, 4096), [&](const Range& r) {
      for (std::size_t k = r.begin(); k != r.end(); ++k) {
        TriRecord* rec = index.records[k].rec;
        rec->stamp = stamp;
        out[k] = rec;
      }
    });
    return;
  }
  for (TreeNode* n : index.leaves)
    for (TriCell* c = n->tris; c; c = c->next) {
      TriRecord* r = c->tri;
      if (!r || !r->topo || r->stamp == stamp) continue;
      r->stamp = stamp;
      out.push_back(r);
    }
}

// Every triangle's plane that is missing (no normal, not flagged degenerate)
// is computed first: the pair tests rely on unit normals. Bit 0 keeps its
// state, as it also means "oriented" during an orientation pass.
// Answers the most refs of a corner of the records' triangles, which the
// hubs' and fans' builds take.
int32_t complete_planes(const std::vector<TriRecord*>& records, MeshContext* ctx) {
  using Range = tbb::blocked_range<std::size_t>;
  return tbb::parallel_reduce(
      Range(0, records.size(), 4096), int32_t{0},
      [&records, ctx](const Range& r, int32_t most) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
          TopoTriangle* t = records[i]->topo;
          for (const MeshVertex* v : t->v)
            if (v) most = std::max(most, v->refs);
          if (toptri_bit(t, TRI_BIT_DEGENERATE)) continue;
          const float* n = t->normal;
          if (std::isfinite(n[0]) && std::isfinite(n[1]) && std::isfinite(n[2]) &&
              (n[0] != 0.0f || n[1] != 0.0f || n[2] != 0.0f))
            continue;
          const bool oriented = toptri_bit(t, TRI_BIT_NORMAL_VALID);
          toptri_compute_plane(t, 1, nullptr, nullptr, ctx);
          if (!oriented) toptri_clear_bit(t, TRI_BIT_NORMAL_VALID);
        }
        return most;
      },
      [](int32_t a, int32_t b) { return std::max(a, b); });
}

// The pair checks over the listed triangles, or with whole over every
// triangle of the tree: their error bits cleared, each triangle against its
// neighbours in the tree (crossing, overlapping and duplicate triangles; with
// shared_edge also multiple edges and inverted normals), the groups of
// coincident triangles classified last. Frees the list.
int check_list(TriCell*& list, bool whole, int overlap_mode, int shared_edge, int* err,
               MeshContext* ctx, PairFlagCounts* counts) {
  LeafIndex index;
  std::vector<TriRecord*> records;  // every record of the tree
  std::vector<TriRecord*> order;    // the triangles examined, in order
  int32_t most_refs = 0;            // of a corner of the tree's triangles
  try {
    leaf_index_build(ctx->tree, index);
    try {
      leaf_index_build_record_places(index);
    } catch (const std::bad_alloc&) {
      index.by_record = LeafRecordPlaces{};
    }
    leaf_records(index, ctx, records);
    most_refs = complete_planes(records, ctx);
    if (whole)
      order.swap(records);  // the same records; the list is sorted below
    else
      for (TriCell* c = list; c; c = c->next)
        if (c->tri && c->tri->topo) order.push_back(c->tri);
  } catch (const std::bad_alloc&) {
    trilist_free(&list, ctx);
    if (err) *err = 1;
    return 0;
  }
  trilist_free(&list, ctx);
  // Which of a pair comes first decides which takes its marks.
  UnfilledVector<uint32_t> tags;  // the records' tags by place, packed for the walks
  try {
    sort_records_by_geometry(order);
    tags.resize(index.records.size());
  } catch (const std::bad_alloc&) {
    if (err) *err = 1;
    return 0;
  }
  if (!whole) tree_clear_marks(ctx->tree);
  // Bit 15 and bits 16-26 and the shallow crossing; with shared edges also
  // 27, 29 and 33.
  uint64_t clear =
      ((B(TRI_BIT_MULTI_EDGE) - 1) & ~(B(TRI_BIT_DUPLICATE) - 1)) | B(TRI_BIT_SHALLOW_CROSSING);
  if (shared_edge)
    clear |= B(TRI_BIT_MULTI_EDGE) | B(TRI_BIT_MULTI_EDGE_IN_SHELL) | B(TRI_BIT_INVERTED_NORMAL);
  auto clear_bits = [clear](TopoTriangle* t) {
    for (int k = 1; k < 5; ++k)
      t->status[k] = static_cast<uint8_t>(t->status[k] & ~(clear >> (8 * k)));
  };
  auto place_mark = [](std::size_t i) {
    return static_cast<int32_t>(std::min<std::size_t>(i + 1, INT32_MAX));
  };
  using Range = tbb::blocked_range<std::size_t>;
  // Whether each listed record's box starts on axis 0 no lower than the one
  // before it (false with a NaN bound); known with the whole tree.
  bool rise = false;
  if (whole) {
    // The tree's records are distinct, and so are their triangles.
    rise = tbb::parallel_reduce(
        Range(0, order.size(), 4096), true,
        [&](const Range& r, bool up) {
          for (std::size_t i = r.begin(); i != r.end(); ++i) {
            TopoTriangle* t = order[i]->topo;
            clear_bits(t);
            t->mark = place_mark(i);
            if (i > 0) up = up && order[i - 1]->box[0] <= order[i]->box[0];
          }
          return up;
        },
        [](bool x, bool y) { return x && y; });
  } else {
    for (std::size_t i = 0; i < order.size(); ++i) {
      TopoTriangle* t = order[i]->topo;
      clear_bits(t);
      t->mark = 0;
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
      TopoTriangle* t = order[i]->topo;
      if (t->mark == 0) t->mark = place_mark(i);
    }
  }
  // With the whole tree listed, each record once, the records' tags are the
  // list places + 1 in the index's order.
  const bool each_once = whole && index.records.size() == order.size() && order.size() < INT32_MAX;
  const bool by_index = g_walks_by_index && each_once;
  // The copies' keys serve the groups and the classes; with each record
  // once their hashes are marked as the tags are read.
  const bool want_copies = check_group_min >= 2 || g_class_facts;
  SetHashes sets;
  if (want_copies && each_once) {
    try {
      sets.start(order.size());
    } catch (const std::bad_alloc&) {
      sets = SetHashes{};
    }
  }
  const bool mark_sets = sets.ready();
  tbb::parallel_for(Range(0, index.records.size(), 4096), [&](const Range& r) {
    for (std::size_t k = r.begin(); k != r.end(); ++k) {
      LeafRecord& e = index.records[k];
      e.tag = static_cast<uint32_t>(e.topo->mark);
      tags[k] = e.tag;
      if (mark_sets) sets.mark(e.topo, e.tag - 1);
    }
  });
  // Where the list's boxes start on axis 0 in list order (the geometric sort
  // puts each triangle's lowest corner first, so they mostly do), a record
  // whose box starts below a's was listed before a: a's walk may pass over it.
  bool rising = g_rising_walks && each_once && (rise || g_rising_floors);
  UnfilledVector<uint32_t> entry_tags;  // with rising: each entry's record's tag
  // Where they do not, the least start of the boxes listed from each place
  // on: a record whose box starts below it was listed before that place.
  UnfilledVector<float> floors;
  if (rising) {
    try {
      if (!rise) least_starts_from(order, floors);
      entry_tags.resize(index.entries.size());
      tbb::parallel_for(Range(0, entry_tags.size(), 16384), [&](const Range& r) {
        for (std::size_t k = r.begin(); k != r.end(); ++k)
          entry_tags[k] = tags[index.entries[k].record];
      });
    } catch (const std::bad_alloc&) {
      rising = false;
    }
    if (rising) g_rising_checks.fetch_add(1, std::memory_order_relaxed);
  }
  FlatHubs hubs;
  try {
    flat_hubs_build(index, true, hubs, most_refs);
  } catch (const std::bad_alloc&) {
    hubs = FlatHubs{};
  }
  EdgeFans fans;
  FanTurns fan_turns;
  try {
    edge_fans_build(index, hubs, fans, most_refs);
    fan_turns.fans = &fans;
    fan_turns.index = &index;
    fan_turns.start();
  } catch (const std::bad_alloc&) {
    fans = EdgeFans{};
    fan_turns.lack.clear();
  }
  // Each thread's room for the walks, the groups' surveys and the fan
  // windows' searches; its table of class pair facts serves all three.
  tbb::enumerable_thread_specific<WalkScratch> scratch;
  PairFlagCounts run_counts;
  bool stopped = false, out_of_memory = false;
  std::vector<CoincidentGroup> groups;
  GroupPlaces places;
  places.groups = &groups;
  std::vector<std::array<uint8_t, 3>> member_counts;  // by list place: counts of crossing pairs
  SetKeys copies;
  bool copies_known = false;
  try {
    if (want_copies) {
      copies = whole_set_keys(order, index, whole, std::move(sets));
      copies_known = true;
    }
  } catch (const std::bad_alloc&) {
    copies = SetKeys{};
  }
  try {
    if (copies_known) groups = find_groups(order, copies);
    if (!groups.empty()) {
      std::vector<uint32_t> in_group(order.size(), 0);
      for (std::size_t k = 0; k < groups.size(); ++k)
        for (TopoTriangle* t : groups[k].members)
          in_group[static_cast<std::size_t>(t->mark) - 1] = static_cast<uint32_t>(k + 1);
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, groups.size(), 1),
                        [&](const tbb::blocked_range<std::size_t>& r) {
                          WalkScratch& ws = scratch.local();
                          for (std::size_t k = r.begin(); k != r.end(); ++k)
                            survey_group(groups[k], static_cast<uint32_t>(k), in_group, index,
                                         fans, overlap_mode, shared_edge, ws);
                        });
      places.group.assign(order.size(), 0);
      places.cls.assign(order.size(), 0);
      member_counts.assign(order.size(), {0, 0, 0});
      for (std::size_t k = 0; k < groups.size(); ++k) {
        const CoincidentGroup& g = groups[k];
        if (!g.isolated) continue;
        for (std::size_t j = 0; j < g.members.size(); ++j) {
          const auto place = static_cast<std::size_t>(g.members[j]->mark) - 1;
          places.group[place] = static_cast<uint32_t>(k + 1);
          places.cls[place] = g.cls[j];
        }
      }
    }
  } catch (const std::bad_alloc&) {
    groups.clear();
    places.group.clear();
  }
  std::vector<uint32_t> classes;  // by list place
  try {
    if (g_class_facts && copies_known) classes = copy_classes(order, copies);
  } catch (const std::bad_alloc&) {
    classes.clear();
  }
  copies = SetKeys{};
  try {
    make_fan_windows(index, hubs, fans, places, classes, overlap_mode, shared_edge, scratch);
  } catch (const std::bad_alloc&) {
    fans = EdgeFans{};
    fan_turns.lack.clear();
  }
  CrossedBy crossed;
  try {
    if (check_skip_crossed) crossed.start(order.size());
  } catch (const std::bad_alloc&) {
    crossed.by.reset();
  }
  // The table of pairs sure to come to nothing: at once next to edge fans
  // (their walks meet most of the list), else from the first window after a
  // crossing was recorded.
  FixedViews fixed;
  auto start_fixed = [&](bool now) {
    if (!check_pass_fixed || crossed.empty() || !fixed.by_place.empty()) return;
    if (!now && !crossed.any.load(std::memory_order_relaxed)) return;
    try {
      fixed.build(order);
    } catch (const std::bad_alloc&) {
      fixed.by_place = {};
    }
  };
  start_fixed(!fans.empty());
  constexpr std::size_t kChunk = 256;      // triangles of one task
  constexpr std::size_t kBatch = 1024;     // tasks between two stop polls
  constexpr std::size_t kFewFactsPer = 8;  // triangles a held fact: few facts
  const std::size_t chunks = (order.size() + kChunk - 1) / kChunk;
  // The facts of a window of tasks are found on all cores, then applied in
  // list order; the windows' results keep their room for the next window
  // (the facts hang on no bit, so the window's size changes nothing else).
  const std::size_t by_cores =
      std::max<std::size_t>(64, 4 * static_cast<std::size_t>(tbb::this_task_arena::max_concurrency()));
  const std::size_t window = g_result_window == 0                ? kBatch
                             : g_result_window == kWindowByCores ? by_cores
                                                                 : g_result_window;
  try {
    std::vector<ChunkResult> results;
    std::vector<uint32_t> walk_seq;   // list places in walk order
    std::vector<std::size_t> block_first;  // a window's places by block of records
    struct AppliedEntry {
      uint32_t mark, result, entry;
      bool operator<(const AppliedEntry& o) const { return mark < o.mark; }
    };
    std::vector<AppliedEntry> applied;
    // While a progress window shows the run, the stop is polled before each
    // window, and a window that runs long shrinks (down to a task a core); a
    // quick one grows back. With the window by cores, a window whose facts
    // were few lets the next one grow (up to the tasks between two stop
    // polls): each window ends in a wait for every core, which costs more
    // than short walks; a window with more facts sets it back.
    const bool watched = file_progress_shown();
    const std::size_t least =
        std::min(window, static_cast<std::size_t>(tbb::this_task_arena::max_concurrency()));
    std::size_t width = window;
    std::size_t widest = window;
    for (std::size_t first = 0; first < chunks && ctx->tree; first += kBatch) {
      if (!watched && topo_poll_stop()) {
        stopped = true;
        break;
      }
      const std::size_t last = std::min(chunks, first + kBatch);
      for (std::size_t from = first, to = first; from < last && !stopped; from = to) {
        const auto started = std::chrono::steady_clock::now();
        if (watched && topo_poll_stop_now()) {
          stopped = true;
          break;
        }
        to = std::min(last, from + width);
        if (g_result_window == 0) {
          results.assign(to - from, ChunkResult{});
        } else {
          results.resize(to - from);
          for (ChunkResult& res : results) res.clear();
        }
        start_fixed(false);
        // Tasks are taken in list order, so that the crossings of the walks
        // before a walk are mostly recorded by its turn. Until a crossing is
        // recorded there is nothing to skip: the window's walks then go in
        // the index's order (near walks read the same leaves), and their
        // facts are applied in list order all the same.
        const std::size_t first_place = from * kChunk, end_place = std::min(order.size(), to * kChunk);
        const uint32_t* walk_order = nullptr;
        if (by_index && !crossed.any.load(std::memory_order_relaxed)) {
          // The window's places as the records' tags pass in index order:
          // counted by block of records, then written.
          constexpr std::size_t kBlock = 16384;
          const std::size_t blocks = (tags.size() + kBlock - 1) / kBlock;
          auto in_window = [&](uint32_t tag) { return tag > first_place && tag <= end_place; };
          block_first.assign(blocks + 1, 0);
          tbb::parallel_for(Range(0, blocks, 1), [&](const Range& r) {
            for (std::size_t b = r.begin(); b != r.end(); ++b) {
              std::size_t n = 0;
              for (std::size_t k = b * kBlock; k < std::min(tags.size(), (b + 1) * kBlock); ++k)
                n += in_window(tags[k]);
              block_first[b + 1] = n;
            }
          });
          for (std::size_t b = 0; b < blocks; ++b) block_first[b + 1] += block_first[b];
          walk_seq.resize(end_place);
          tbb::parallel_for(Range(0, blocks, 1), [&](const Range& r) {
            for (std::size_t b = r.begin(); b != r.end(); ++b) {
              std::size_t at = first_place + block_first[b];
              for (std::size_t k = b * kBlock; k < std::min(tags.size(), (b + 1) * kBlock); ++k)
                if (in_window(tags[k])) walk_seq[at++] = tags[k] - 1;
            }
          });
          walk_order = walk_seq.data();
        }
        std::atomic<std::size_t> next_task{from};
        const std::size_t takers = std::min<std::size_t>(
            to - from, static_cast<std::size_t>(tbb::this_task_arena::max_concurrency()));
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, takers, 1),
            [&](const tbb::blocked_range<std::size_t>& r) {
              WalkScratch& ws = scratch.local();
              if (!classes.empty()) ws.class_facts.ready_for(g_class_fact_places);
              for (std::size_t k = r.begin(); k != r.end(); ++k)
                for (std::size_t c = next_task++; c < to; c = next_task++)
                  check_chunk(order, places, classes, c * kChunk,
                              std::min(order.size(), (c + 1) * kChunk),
                              index, tags, rising, entry_tags, floors, hubs, fans, overlap_mode,
                              shared_edge,
                              crossed.empty() ? nullptr : &crossed, fixed, walk_order, ws,
                              results[c - from]);
            },
            tbb::simple_partitioner());
        // The ordered pass, in list order: the walks' entries by their
        // triangles' places where they went in another order.
        if (walk_order) {
          applied.clear();
          for (std::size_t k = 0; k < results.size(); ++k)
            for (std::size_t e = 0; e < results[k].as.size(); ++e)
              applied.push_back({static_cast<uint32_t>(results[k].as[e].a->mark),
                                 static_cast<uint32_t>(k), static_cast<uint32_t>(e)});
          std::sort(applied.begin(), applied.end());
        }
        auto apply_entry = [&](ChunkResult& res, const AEntry& ae) {
          int counters[3] = {ae.counters[0], ae.counters[1], ae.counters[2]};
          if (ae.fan) {
            if (!fan_turn(ae, res, fan_turns, overlap_mode, shared_edge, counters, &run_counts))
              out_of_memory = true;
            if (shared_edge && (counters[0] > 1 || counters[1] > 1 || counters[2] > 1)) {
              toptri_set_bit(ae.a, TRI_BIT_MULTI_EDGE);
              toptri_set_bit(ae.a, TRI_BIT_MULTI_EDGE_IN_SHELL);
            }
            return;
          }
          for (uint32_t k = 0; k < ae.pair_count; ++k) {
            const PairEntry& pe = res.pairs[ae.first_pair + k];
            if (!apply_pair(ae.a, pe.b, pe.facts, shared_edge, counters, &run_counts))
              out_of_memory = true;  // that pair stays unclassified; the run goes on
          }
          if (ae.member) {
            std::array<uint8_t, 3>& mc = member_counts[static_cast<std::size_t>(ae.a->mark) - 1];
            for (int e = 0; e < 3; ++e) mc[e] = static_cast<uint8_t>(std::min(counters[e], 2));
            return;
          }
          if (shared_edge && (counters[0] > 1 || counters[1] > 1 || counters[2] > 1)) {
            toptri_set_bit(ae.a, TRI_BIT_MULTI_EDGE);
            toptri_set_bit(ae.a, TRI_BIT_MULTI_EDGE_IN_SHELL);
          }
        };
        // Inverted normals commute with everything the pass sets.
        auto apply_inverted = [&](const ChunkResult& res) {
          if (shared_edge)
            for (auto& [a, b] : res.inverted) {
              toptri_set_bit(a, TRI_BIT_INVERTED_NORMAL);
              toptri_set_bit(b, TRI_BIT_INVERTED_NORMAL);
            }
        };
        if (walk_order) {
          for (const AppliedEntry& at : applied) apply_entry(results[at.result], results[at.result].as[at.entry]);
          for (const ChunkResult& res : results) apply_inverted(res);
        } else {
          for (ChunkResult& res : results) {
            for (const AEntry& ae : res.as) apply_entry(res, ae);
            apply_inverted(res);
          }
        }
        if (g_result_window == kWindowByCores) {
          std::size_t facts = 0;
          for (const ChunkResult& res : results)
            facts += res.as.size() + res.pairs.size() + res.inverted.size();
          widest = facts <= (to - from) * kChunk / kFewFactsPer ? kBatch : window;
        }
        const auto took = std::chrono::steady_clock::now() - started;
        if (watched && took > std::chrono::milliseconds(100))
          width = std::max(least, width / 2);
        else if (!watched || took < std::chrono::milliseconds(40))
          width *= 2;
        width = std::min(width, widest);
      }
      if (stopped) break;
    }
    if (!stopped)
      for (const CoincidentGroup& g : groups)
        if (g.isolated) classify_group(g, shared_edge, member_counts, &run_counts);
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
    stopped = true;
  }
  trilist_free(&list, ctx);
  // A triangle with a pair error of its own (a duplicate, an overlap, a
  // crossing deeper elsewhere) is no shallow crossing. Those without one
  // had every pair tested: a test is passed over only when both triangles
  // carry the crossing bit. The marks are cleared in the same pass: records
  // (the list, with the whole tree) holds the triangle of every cell of the
  // tree's leaves.
  constexpr uint64_t kPairErrors =
      B(TRI_BIT_DUPLICATE) | B(TRI_BIT_DUPLICATE_IN_SHELL) | B(TRI_BIT_OVERLAP) |
      B(TRI_BIT_OVERLAP_IN_SHELL) | B(TRI_BIT_INTERSECT) | B(TRI_BIT_INTERSECT_IN_SHELL);
  const bool clear_marks = ctx->tree != nullptr;
  const std::vector<TriRecord*>& every = whole ? order : records;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, every.size(), 4096),
                    [&every, clear_marks](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t i = r.begin(); i != r.end(); ++i) {
                        TopoTriangle* t = every[i]->topo;
                        if (clear_marks) t->mark = 0;
                        if (toptri_bit(t, TRI_BIT_SHALLOW_CROSSING) &&
                            (toptri_status_word(t) & kPairErrors))
                          toptri_clear_bit(t, TRI_BIT_SHALLOW_CROSSING);
                      }
                    });
  if (counts) *counts = run_counts;
  if (out_of_memory && err) *err = 1;
  return stopped || out_of_memory ? 0 : 1;
}

void set_error_sizes() {
  error_distance = point_tolerance * static_cast<float>(STG_ED_ERROR_FILTER_COEFF);
  error_min_size = static_cast<double>(error_distance) / 10.0;
}

int check_errors(int overlap_mode, int shared_edge, int* err, const float* box,
                 MeshContext* ctx, PairFlagCounts* counts) {
  set_error_sizes();
  if (!ctx || !ctx->tree) return 1;
  TriCell* list = nullptr;
  if (box) {
    ++ctx->visit_stamp;
    if (!tree_collect_in_box(ctx->tree, box, &list, nullptr, ctx)) {
      if (err) *err = 1;
      trilist_free(&list, ctx);
      return 0;
    }
  }
  return check_list(list, box == nullptr, overlap_mode, shared_edge, err, ctx, counts);
}

// Whole walk, each record once by the current stamp.
template <class F>
void each_record(TreeNode* n, uint32_t stamp, F& f) {
  if (n->left) {
    each_record(n->left, stamp, f);
    each_record(n->right, stamp, f);
    return;
  }
  for (TriCell* c = n->tris; c; c = c->next) {
    TriRecord* r = c->tri;
    if (!r || r->stamp == stamp) continue;
    r->stamp = stamp;
    if (r->topo) f(r);
  }
}

template <class F>
void each_leaf(TreeNode* n, F& f) {
  if (n->left) {
    each_leaf(n->left, f);
    each_leaf(n->right, f);
    return;
  }
  f(n);
}

// One leaf of tree_mark_duplicates by sorting: its cells by the vertex objects
// of their triangles (ascending) and leaf place. Within a run of one key, a
// triangle first met here (stamped now) and still without bit 15 pairs with
// the first later cell of the run whose triangle is another one without it,
// as the pair-by-pair walk pairs them.
struct DupCell {
  const MeshVertex* key[3];
  uint32_t place;
  bool first;  // the record was first met in this leaf
  TopoTriangle* t;
};

void mark_leaf_duplicates_sorted(TreeNode* n, uint32_t stamp, std::vector<DupCell>& cells,
                                 std::vector<uint32_t>& next) {
  cells.clear();
  const std::less<const MeshVertex*> before;
  uint32_t place = 0;
  for (TriCell* c = n->tris; c; c = c->next, ++place) {
    TriRecord* r = c->tri;
    TopoTriangle* t = r ? r->topo : nullptr;
    if (!t) continue;
    const bool first = r->stamp != stamp;
    r->stamp = stamp;
    if (!t->v[0] || !t->v[1] || !t->v[2]) continue;  // never the same vertices
    DupCell d{{t->v[0], t->v[1], t->v[2]}, place, first, t};
    std::sort(d.key, d.key + 3, before);
    cells.push_back(d);
  }
  auto same_key = [](const DupCell& x, const DupCell& y) {
    return x.key[0] == y.key[0] && x.key[1] == y.key[1] && x.key[2] == y.key[2];
  };
  std::sort(cells.begin(), cells.end(), [&before](const DupCell& x, const DupCell& y) {
    for (int k = 0; k < 3; ++k)
      if (x.key[k] != y.key[k]) return before(x.key[k], y.key[k]);
    return x.place < y.place;
  });
  for (std::size_t s = 0; s < cells.size();) {
    std::size_t e = s + 1;
    while (e < cells.size() && same_key(cells[e], cells[s])) ++e;
    if (e - s > 1) {
      // Cells of the run still without the bit: a path-halving skip list.
      const auto m = static_cast<uint32_t>(e - s);
      next.resize(m + 1);
      for (uint32_t k = 0; k <= m; ++k)
        next[k] = k == m || !toptri_bit(cells[s + k].t, TRI_BIT_DUPLICATE) ? k : k + 1;
      for (uint32_t k = 0; k < m; ++k) {
        TopoTriangle* a = cells[s + k].t;
        if (!cells[s + k].first || toptri_bit(a, TRI_BIT_DUPLICATE)) continue;
        uint32_t j = next_listed(next, k + 1);
        while (j < m && cells[s + j].t == a) j = next_listed(next, j + 1);
        if (j == m) continue;
        toptri_set_bit(a, TRI_BIT_DUPLICATE);
        toptri_set_bit(cells[s + j].t, TRI_BIT_DUPLICATE);
        next[k] = k + 1;
        next[j] = j + 1;
      }
    }
    s = e;
  }
}

}  // namespace

// ---- Bits -----------------------------------------------------------------------------

int status_set_error(TriRecord* rec, int code, RepairRunState*) {
  TopoTriangle* t = rec ? rec->topo : nullptr;
  if (!t) return 1;
  switch (code) {
    case 5: case 6: case 15: case 17: case 19: case 21: case 23: case 25: case 31: case 35:
      toptri_set_bit(t, code);
      break;
    case 27:
      toptri_set_bit(t, TRI_BIT_MULTI_EDGE);
      toptri_set_bit(t, TRI_BIT_MULTI_EDGE_IN_SHELL);
      break;
    default:
      break;
  }
  return 1;
}

int toptri_shows_error(const TopoTriangle* t) { return t && (toptri_status_word(t) & kShowMask) ? 1 : 0; }

TopoTriangle* toptri_clear_pair_errors(TopoTriangle* t) {
  if (!t) return t;
  for (int n = 15; n <= 26; ++n) toptri_clear_bit(t, n);
  return t;
}

// ---- Filter ---------------------------------------------------------------------------

void checker_class_facts(bool on) { g_class_facts = on; }
std::size_t checker_class_fact_places(std::size_t places) {
  return std::exchange(g_class_fact_places, places == SIZE_MAX ? kClassFactPlaces : places);
}
void checker_walks_by_index(bool on) { g_walks_by_index = on; }
void checker_rising_walks(bool on) { g_rising_walks = on; }
void checker_rising_floors(bool on) { g_rising_floors = on; }
std::size_t checker_rising_checks() { return g_rising_checks.load(); }
std::size_t checker_result_window(std::size_t tasks) {
  return std::exchange(g_result_window, tasks);
}

int tri_matches_error_filter(const TopoTriangle* t, int context, int bit) {
  if (!t) return 0;
  const uint64_t s = toptri_status_word(t);
  if (bit != -1 && (bit < 0 || bit > 63 || !(s & B(bit)))) return 0;
  return filter_word(s, context, bit) ? 1 : 0;
}

// ---- Checker --------------------------------------------------------------------------

int tripair_classify(TopoTriangle* a, TopoTriangle* b, int overlap_mode, int shared_edge,
                     int edge_counters[3], PairFlagCounts* counts) {
  const bool same_shell = a->shell == b->shell;
  const int dup = same_shell ? TRI_BIT_DUPLICATE_IN_SHELL : TRI_BIT_DUPLICATE;
  const int ovl = same_shell ? TRI_BIT_OVERLAP_IN_SHELL : TRI_BIT_OVERLAP;
  const int isc = same_shell ? TRI_BIT_INTERSECT_IN_SHELL : TRI_BIT_INTERSECT;
  std::size_t* n_dup = counts ? &counts->duplicates : nullptr;
  std::size_t* n_ovl = counts ? &counts->overlaps : nullptr;
  std::size_t* n_isc = counts ? &counts->intersections : nullptr;

  if (!(toptri_bit(a, dup) && toptri_bit(b, dup)) && toptri_same_vertices(a, b)) {
    flag_pair(a, b, dup, n_dup);
    return 1;
  }
  if (!(toptri_bit(a, ovl) && toptri_bit(b, ovl))) {
    int substantial = 0;
    if (tripair_overlap(a, b, overlap_mode, &substantial)) {
      flag_pair(a, b, ovl, n_ovl);
      if (substantial) {
        toptri_set_bit(a, ovl + 1);
        toptri_set_bit(b, ovl + 1);
      }
      return 1;
    }
  }
  if (!(toptri_bit(a, isc) && toptri_bit(b, isc))) {
    int intersecting = 0, substantial = 0;
    if (!tripair_intersect(a, b, &intersecting, &substantial)) return 0;
    if (intersecting) {
      flag_pair(a, b, isc, n_isc);
      if (substantial) {
        toptri_set_bit(a, isc + 1);
        toptri_set_bit(b, isc + 1);
      }
      return 1;
    }
  }
  if (shared_edge) {
    for (int i = 0; i < 3; ++i) {
      int j = 0;
      if (edge_counters && toptri_edge_of_vertices(a->v[i], a->v[(i + 1) % 3], b, &j))
        ++edge_counters[i];
    }
    int sa = 0, sb = 0;
    if (tripair_neighbour_slots(a, b, &sa, &sb) && !tripair_edge_opposed(a, b, sa, sb)) {
      toptri_set_bit(a, TRI_BIT_INVERTED_NORMAL);
      toptri_set_bit(b, TRI_BIT_INVERTED_NORMAL);
    }
  }
  return 1;
}

int mesh_check_errors(int overlap_mode, int shared_edge, int* err, const float* box,
                      MeshContext* ctx) {
  return check_errors(overlap_mode, shared_edge, err, box, ctx, nullptr);
}

int mesh_recheck_errors(int overlap_mode, int shared_edge, int* err, TriRecord* rec,
                        MeshContext* ctx) {
  set_error_sizes();
  if (!ctx || !ctx->tree) return 1;
  TriCell* list = nullptr;
  int e = 0;
  ++ctx->visit_stamp;
  if (!tree_collect_error_filtered_in_box(ctx->tree, rec ? rec->box : nullptr, &list, nullptr,
                                          &e, ctx)) {
    if (err) *err = 1;
    trilist_free(&list, ctx);
    return 0;
  }
  return check_list(list, false, overlap_mode, shared_edge, err, ctx, nullptr);
}

int mesh_count_pair_errors(MeshContext* ctx, MeshPairErrorCounts* out, int* err,
                           int overlap_mode, int shared_edge) {
  MeshPairErrorCounts counts;
  if (out) *out = counts;
  if (!check_errors(overlap_mode, shared_edge, err, nullptr, ctx, nullptr)) return 0;
  if (ctx && ctx->tree) {
    auto count = [&counts](TriRecord* r) {
      const uint64_t s = toptri_status_word(r->topo);
      ++counts.triangles;
      if (s & (B(TRI_BIT_DUPLICATE) | B(TRI_BIT_DUPLICATE_IN_SHELL))) ++counts.duplicates;
      if (s & (B(TRI_BIT_OVERLAP) | B(TRI_BIT_OVERLAP_IN_SHELL))) ++counts.overlapping;
      if (s & (B(TRI_BIT_INTERSECT) | B(TRI_BIT_INTERSECT_IN_SHELL))) ++counts.intersecting;
      if (s & (B(TRI_BIT_MULTI_EDGE) | B(TRI_BIT_MULTI_EDGE_IN_SHELL))) ++counts.multi_edge;
      if (s & B(TRI_BIT_INVERTED_NORMAL)) ++counts.inverted;
    };
    each_record(ctx->tree, ++ctx->visit_stamp, count);
  }
  if (out) *out = counts;
  return 1;
}

// ---- Model-record summary ---------------------------------------------------------------

int record_errors_clear(int32_t* rec) {
  if (uint8_t* w = get_record_word36_address(rec))
    for (int i = 0; i < 8; ++i) w[i] = 0;
  for (int n = 0; n < 14; ++n) set_record_counter41(rec, n, 0);
  return 1;
}

namespace {

// What record_errors_add puts into a record: bits of words 36-37 (byte by
// byte) and additions to the counters from word 41.
struct ErrorTally {
  uint8_t bits[8] = {};
  uint32_t counters[14] = {};
  int passing = 0;

  // n triangles whose status word is s.
  void add_word(uint64_t s, uint32_t n) {
    auto mark = [this](int k) { bits[k >> 3] = static_cast<uint8_t>(bits[k >> 3] | (1u << (k & 7))); };
    for (int k : {TRI_BIT_NORMAL_VALID, TRI_BIT_DEGENERATE})
      if (s & B(k)) mark(k);
    if (s & B(TRI_BIT_FLOATING)) {
      mark(35);
      counters[9] += n;
    }
    if (s & B(TRI_BIT_SHALLOW_CROSSING)) {
      mark(36);
      counters[10] += n;
    }
    struct Entry {
      int bit, counter, summary_bit;
    };
    static constexpr Entry kFiltered[] = {{15, 0, 15}, {17, 1, 17}, {19, 2, 19}, {21, 3, 21},
                                          {23, 4, 23}, {25, 5, 25}, {27, 6, 27}, {29, 7, 29},
                                          {31, 8, 31}, {37, 11, 36}, {50, 13, 50}, {33, 12, 33}};
    for (const Entry& e : kFiltered) {
      if (!(s & B(e.bit)) || !filter_word(s, 1, e.bit)) continue;
      mark(e.summary_bit);
      counters[e.counter] += n;
    }
  }
  void add(const TopoTriangle* t) { add_word(toptri_status_word(t), 1); }
  void join(const ErrorTally& o) {
    for (int i = 0; i < 8; ++i) bits[i] = static_cast<uint8_t>(bits[i] | o.bits[i]);
    for (int i = 0; i < 14; ++i) counters[i] += o.counters[i];
    passing += o.passing;
  }
  void store(int32_t* rec) const {
    if (uint8_t* w = get_record_word36_address(rec))
      for (int i = 0; i < 8; ++i) w[i] = static_cast<uint8_t>(w[i] | bits[i]);
    for (int i = 0; i < 14; ++i)
      if (counters[i]) add_to_record_counter41(rec, i, static_cast<int32_t>(counters[i]));
  }
};

}  // namespace

int record_errors_add(int32_t* rec, const TopoTriangle* t) {
  if (!t) return 1;
  ErrorTally tally;
  tally.add(t);
  tally.store(rec);
  return 1;
}

int record_errors_summarise(int32_t* rec, MeshContext* ctx) {
  record_errors_clear(rec);
  if (!ctx || !ctx->tree) return 0;
  // Runs of triangles with one status word (most of a mesh shares a few)
  // are tallied at once.
  struct Runs {
    ErrorTally tally;
    uint64_t word = 0;
    uint32_t run = 0;
    void flush() {
      if (run == 0) return;
      tally.add_word(word, run);
      if (filter_word(word, 1, -1)) tally.passing += static_cast<int>(run);
      run = 0;
    }
  };
  Runs all = tree_reduce_triangles(
      ctx, Runs{},
      [](Runs& acc, const TopoTriangle* t) {
        const uint64_t s = toptri_status_word(t);
        if (acc.run != 0 && s == acc.word && acc.run < UINT32_MAX) {
          ++acc.run;
          return;
        }
        acc.flush();
        acc.word = s;
        acc.run = 1;
      },
      [](Runs a, Runs b) {
        a.flush();
        b.flush();
        a.tally.join(b.tally);
        return a;
      });
  all.flush();
  all.tally.store(rec);
  return all.tally.passing;
}

// ---- Tree passes --------------------------------------------------------------------------

int tree_mark_duplicates(TreeNode* root, RepairRunState* rs, [[maybe_unused]] int* err,
                         MeshContext* ctx) {
  if (rs) trilist_free(&rs->removed_duplicates, ctx);
  if (!root) return 1;
  ++ctx->visit_stamp;
  tree_clear_duplicates(root, ctx);
  const uint32_t stamp = ++ctx->visit_stamp;
  const auto sort_min = static_cast<uint32_t>(std::max(duplicate_sort_min, 0));
  std::vector<DupCell> cells;
  std::vector<uint32_t> next;
  auto leaf = [&](TreeNode* n) {
    if (n->count >= sort_min) {
      mark_leaf_duplicates_sorted(n, stamp, cells, next);
      return;
    }
    for (TriCell* c = n->tris; c; c = c->next) {
      TriRecord* r = c->tri;
      if (!r || !r->topo || r->stamp == stamp) continue;
      r->stamp = stamp;
      TopoTriangle* a = r->topo;
      for (TriCell* d = c->next; d; d = d->next) {
        TopoTriangle* b = d->tri ? d->tri->topo : nullptr;
        if (!b || b == a || !toptri_same_vertices(a, b)) continue;
        if (toptri_bit(a, TRI_BIT_DUPLICATE) || toptri_bit(b, TRI_BIT_DUPLICATE)) continue;
        toptri_set_bit(a, TRI_BIT_DUPLICATE);
        toptri_set_bit(b, TRI_BIT_DUPLICATE);
      }
    }
  };
  each_leaf(root, leaf);
  return 1;
}

int tree_promote_multi_edges(TreeNode* root, RepairRunState* rs, MeshContext* ctx) {
  if (!root) return 1;
  auto promote = [rs](TriRecord* r) {
    if (toptri_bit(r->topo, TRI_BIT_MULTI_EDGE)) status_set_error(r, TRI_BIT_MULTI_EDGE, rs);
  };
  each_record(root, ++ctx->visit_stamp, promote);
  return 1;
}
