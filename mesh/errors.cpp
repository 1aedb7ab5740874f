#include "mesh/errors.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <unordered_map>
#include <vector>

#include "core/header_fields.h"
#include "mesh/mesh_context.h"
#include "mesh/tolerance.h"
#include "mesh/topology.h"
#include "mesh/treequery.h"
#include "mesh/triquery.h"
#include "mesh/tritri.h"
#include "mesh/vecbox.h"

int STG_ED_ERROR_FILTER = 2;
int STG_ED_ERROR_FILTER_COEFF = 100;
int STG_ED_REPAIR_TYPE = 2;

void error_settings_reset() {
  STG_ED_ERROR_FILTER = 2;
  STG_ED_ERROR_FILTER_COEFF = 100;
  STG_ED_REPAIR_TYPE = 2;
}

namespace {

constexpr uint64_t B(int n) { return uint64_t{1} << n; }

// The 64 status bits as one word (bit n of the word is status bit n).
inline uint64_t status_word(const TopoTriangle* t) {
  uint64_t s = 0;
  for (int i = 0; i < 8; ++i) s |= uint64_t{t->status[i]} << (8 * i);
  return s;
}

inline bool all(uint64_t s, uint64_t m) { return (s & m) == m; }

// Errors with their qualifiers, as the levels 2 and 3 pair them.
constexpr uint64_t kPairsFull[] = {B(33) | B(34), B(15) | B(16), B(23) | B(24),
                                   B(27) | B(28), B(19) | B(20), B(17) | B(18),
                                   B(25) | B(26), B(29) | B(30), B(21) | B(22)};
constexpr uint64_t kPairsShell[] = {B(33) | B(34), B(17) | B(18), B(25) | B(26),
                                    B(29) | B(30), B(21) | B(22)};

constexpr uint64_t kShowMask = B(5) | B(6) | B(15) | B(17) | B(19) | B(21) | B(23) | B(25) |
                               B(27) | B(29) | B(31);
constexpr uint64_t kLinkMask = B(15) | B(17) | B(19) | B(21) | B(23) | B(25) | B(27) | B(29) |
                               B(31) | B(33);

int filter_word(uint64_t s, int context, int bit) {
  const bool gap = context != 3 && (bit == -1 || bit == 31) && all(s, B(31) | B(32));
  const int level = STG_ED_ERROR_FILTER;
  if (STG_ED_REPAIR_TYPE == 1) {
    if (s & B(37)) return 1;
    constexpr uint64_t any = B(31) | B(33) | B(17) | B(25) | B(29) | B(21);
    if (!(s & any)) return 0;
    switch (level) {
      case 1:
        return (s & (B(33) | B(17) | B(25) | B(29) | B(21))) || gap;
      case 2:
      case 3:
        if (gap) return 1;
        for (uint64_t m : kPairsShell)
          if (all(s, m)) return 1;
        return 0;
      case 4:
        return gap || all(s, B(33) | B(34));
      default:
        return 0;
    }
  }
  if (s & (B(37) | B(50))) return 1;
  constexpr uint64_t any = B(31) | B(33) | B(15) | B(17) | B(19) | B(21) | B(23) | B(25) |
                           B(27) | B(29);
  if (!(s & any)) return 0;
  switch (level) {
    case 1:
      return (s & (any & ~B(31))) || gap;
    case 2:
    case 3:
      if (gap) return 1;
      for (uint64_t m : kPairsFull)
        if (all(s, m)) return 1;
      return 0;
    case 4:
      return gap || all(s, B(33) | B(34));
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

// Per-leaf search index of one checker run. A leaf's records are sorted by
// the lower bound of their boxes on the axis where they spread most (axis 1)
// and cut into strips of consecutive records; each strip is sorted again on
// the axis of the second largest spread (axis 2). Ties keep the leaf's order.
// A triangle's partners are then found by short scans instead of reading the
// whole leaf: strips whose axis-1 bounds reach its box, and in them the
// records whose axis-2 bounds do.
struct LeafEntry {
  float box[6];  // the record's box
  TriRecord* rec;
};
struct LeafStrip {
  std::size_t first = 0;  // entries, sorted on axis 2
  std::size_t count = 0;
  float lo1_min = 0;      // smallest and largest axis-1 lower bound
  float lo1_max = 0;
  double reach2 = 0;      // largest box extent on axis 2, slightly widened
};
struct LeafSpan {
  std::size_t first_strip = 0;
  std::size_t strip_count = 0;
  int axis1 = 0;
  int axis2 = 1;
  double reach1 = 0;  // largest box extent on axis 1, slightly widened
};
struct LeafIndex {
  std::vector<LeafEntry> entries;
  std::vector<LeafStrip> strips;
  std::unordered_map<const TreeNode*, LeafSpan> spans;
};

inline double widened(double reach) { return reach * (1 + 1e-9) + 1e-30; }

void index_leaves(TreeNode* n, LeafIndex& index) {
  if (n->left) {
    index_leaves(n->left, index);
    index_leaves(n->right, index);
    return;
  }
  const std::size_t first = index.entries.size();
  float lo[3] = {BOX_EMPTY_MIN, BOX_EMPTY_MIN, BOX_EMPTY_MIN};
  float hi[3] = {BOX_EMPTY_MAX, BOX_EMPTY_MAX, BOX_EMPTY_MAX};
  for (TriCell* c = n->tris; c; c = c->next) {
    TriRecord* r = c->tri;
    if (!r || !r->topo) continue;
    // A box with a NaN bound overlaps nothing.
    bool nan = false;
    for (float b : r->box) nan = nan || std::isnan(b);
    if (nan) continue;
    LeafEntry e;
    std::copy(r->box, r->box + 6, e.box);
    e.rec = r;
    index.entries.push_back(e);
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], r->box[k]);
      hi[k] = std::max(hi[k], r->box[k]);
    }
  }
  const std::size_t count = index.entries.size() - first;
  LeafSpan span;
  span.first_strip = index.strips.size();
  // Axes by the spread of the lower corners, largest first (ties: lower axis).
  int order[3] = {0, 1, 2};
  std::stable_sort(order, order + 3, [&](int x, int y) {
    return double(hi[x]) - double(lo[x]) > double(hi[y]) - double(lo[y]);
  });
  span.axis1 = order[0];
  span.axis2 = order[1];
  const int a1 = span.axis1, a2 = span.axis2;
  auto begin = index.entries.begin() + static_cast<std::ptrdiff_t>(first);
  auto end = index.entries.end();
  for (auto it = begin; it != end; ++it)
    span.reach1 = std::max(span.reach1, double(it->box[a1 + 3]) - double(it->box[a1]));
  span.reach1 = widened(span.reach1);
  std::stable_sort(begin, end, [a1](const LeafEntry& x, const LeafEntry& y) {
    return x.box[a1] < y.box[a1];
  });
  std::size_t strip_size = 16;
  while (strip_size * strip_size < count) strip_size *= 2;
  for (std::size_t at = 0; at < count; at += strip_size) {
    LeafStrip strip;
    strip.first = first + at;
    strip.count = std::min(strip_size, count - at);
    auto sb = index.entries.begin() + static_cast<std::ptrdiff_t>(strip.first);
    auto se = sb + static_cast<std::ptrdiff_t>(strip.count);
    strip.lo1_min = sb->box[a1];
    strip.lo1_max = (se - 1)->box[a1];
    for (auto it = sb; it != se; ++it)
      strip.reach2 = std::max(strip.reach2, double(it->box[a2 + 3]) - double(it->box[a2]));
    strip.reach2 = widened(strip.reach2);
    std::stable_sort(sb, se, [a2](const LeafEntry& x, const LeafEntry& y) {
      return x.box[a2] < y.box[a2];
    });
    index.strips.push_back(strip);
  }
  span.strip_count = index.strips.size() - span.first_strip;
  index.spans.emplace(n, span);
}

struct CheckRun {
  MeshContext* ctx;
  const LeafIndex* index;
  int overlap_mode;
  int shared_edge;
  PairFlagCounts counts;
  TriRecord* rec_a;
  int edge_counters[3];
  bool stopped;
  bool out_of_memory;
};

// Classifies rec_a's triangle against the record of an entry whose box
// overlaps rec_a's; false when the user stopped.
bool check_entry(const LeafEntry& e, CheckRun& run) {
  TriRecord* r = e.rec;
  if (r->stamp == run.ctx->visit_stamp) return true;
  r->stamp = run.ctx->visit_stamp;
  TopoTriangle* a = run.rec_a->topo;
  TopoTriangle* b = r->topo;
  if (!b || b->mark || b == a || toptri_bit(b, 41)) return true;
  if (topo_poll_stop()) {
    run.stopped = true;
    return false;
  }
  if (!tripair_classify(a, b, run.overlap_mode, run.shared_edge, run.edge_counters,
                        &run.counts))
    run.out_of_memory = true;  // that pair stays unclassified; the run goes on
  return true;
}

// Every leaf overlapping rec_a's box: each record once by the visit stamp.
bool check_walk(TreeNode* n, CheckRun& run) {
  const float* box = run.rec_a->box;
  if (!box_overlaps_inline(n->box, box, 3)) return true;
  if (n->left) return check_walk(n->left, run) && check_walk(n->right, run);
  auto it = run.index->spans.find(n);
  if (it == run.index->spans.end()) return true;
  const LeafSpan& span = it->second;
  const int a1 = span.axis1, a2 = span.axis2;
  const double lo1 = box[a1], hi1 = box[a1 + 3];
  const double lo2 = box[a2], hi2 = box[a2 + 3];
  const double from1 = lo1 - span.reach1;
  const LeafStrip* strip = run.index->strips.data() + span.first_strip;
  const LeafStrip* strips_end = strip + span.strip_count;
  // Strips are in axis-1 order: skip those that end before the reach.
  strip = std::lower_bound(strip, strips_end, from1, [](const LeafStrip& s, double v) {
    return double(s.lo1_max) < v;
  });
  for (; strip != strips_end && double(strip->lo1_min) <= hi1; ++strip) {
    const LeafEntry* first = run.index->entries.data() + strip->first;
    const LeafEntry* last = first + strip->count;
    const double from2 = lo2 - strip->reach2;
    const LeafEntry* e = std::lower_bound(first, last, from2, [a2](const LeafEntry& x, double v) {
      return double(x.box[a2]) < v;
    });
    for (; e != last && double(e->box[a2]) <= hi2; ++e)
      if (box_overlaps_inline(e->box, box, 3) && !check_entry(*e, run)) return false;
  }
  return true;
}

// Steps 3-6 of the checker over a collected list; frees the list.
int check_list(TriCell*& list, int overlap_mode, int shared_edge, int* err, MeshContext* ctx,
               PairFlagCounts* counts) {
  LeafIndex index;
  try {
    if (ctx->tree) index_leaves(ctx->tree, index);
  } catch (const std::bad_alloc&) {
    trilist_free(&list, ctx);
    if (err) *err = 1;
    return 0;
  }
  tree_clear_marks(ctx->tree);
  for (TriCell* c = list; c; c = c->next) {
    if (!c->tri || !c->tri->topo) continue;
    TopoTriangle* t = toptri_clear_pair_errors(c->tri->topo);
    if (shared_edge) {
      toptri_clear_bit(t, 27);
      toptri_clear_bit(t, 29);
      toptri_clear_bit(t, 33);
    }
  }
  CheckRun run{ctx, &index, overlap_mode, shared_edge, {}, nullptr, {0, 0, 0}, false, false};
  for (TriCell* c = list; c && ctx->tree; c = c->next) {
    TriRecord* rec = c->tri;
    if (!rec || !rec->topo) continue;
    TopoTriangle* a = rec->topo;
    run.rec_a = rec;
    run.edge_counters[0] = run.edge_counters[1] = run.edge_counters[2] = 0;
    ++ctx->visit_stamp;
    if (!check_walk(ctx->tree, run)) break;
    if (shared_edge && (run.edge_counters[0] > 1 || run.edge_counters[1] > 1 ||
                        run.edge_counters[2] > 1)) {
      toptri_set_bit(a, 27);
      toptri_set_bit(a, 29);
    }
    a->mark = 1;
  }
  trilist_free(&list, ctx);
  tree_clear_marks(ctx->tree);
  if (counts) *counts = run.counts;
  if (run.out_of_memory && err) *err = 1;
  return run.stopped || run.out_of_memory ? 0 : 1;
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
  ++ctx->visit_stamp;
  int ok = box ? tree_collect_in_box(ctx->tree, box, &list, nullptr, ctx)
               : tree_collect_all(ctx->tree, &list, nullptr, ctx);
  if (!ok) {
    if (err) *err = 1;
    trilist_free(&list, ctx);
    return 0;
  }
  return check_list(list, overlap_mode, shared_edge, err, ctx, counts);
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
      toptri_set_bit(t, 27);
      toptri_set_bit(t, 29);
      break;
    default:
      break;
  }
  return 1;
}

int toptri_shows_error(const TopoTriangle* t) { return t && (status_word(t) & kShowMask) ? 1 : 0; }

int toptri_has_link_error(const TopoTriangle* t) {
  return t && (status_word(t) & kLinkMask) ? 1 : 0;
}

TopoTriangle* toptri_clear_pair_errors(TopoTriangle* t) {
  if (!t) return t;
  for (int n = 15; n <= 26; ++n) toptri_clear_bit(t, n);
  return t;
}

// ---- Filter ---------------------------------------------------------------------------

int tri_matches_error_filter(const TopoTriangle* t, int context, int bit) {
  if (!t) return 0;
  const uint64_t s = status_word(t);
  if (bit != -1 && (bit < 0 || bit > 63 || !(s & B(bit)))) return 0;
  return filter_word(s, context, bit) ? 1 : 0;
}

// ---- Checker --------------------------------------------------------------------------

int tripair_classify(TopoTriangle* a, TopoTriangle* b, int overlap_mode, int shared_edge,
                     int edge_counters[3], PairFlagCounts* counts) {
  const bool same_shell = a->shell == b->shell;
  const int dup = same_shell ? 17 : 15;
  const int ovl = same_shell ? 21 : 19;
  const int isc = same_shell ? 25 : 23;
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
      toptri_set_bit(a, 33);
      toptri_set_bit(b, 33);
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
  return check_list(list, overlap_mode, shared_edge, err, ctx, nullptr);
}

int mesh_count_pair_errors(MeshContext* ctx, MeshPairErrorCounts* out, int* err,
                           int overlap_mode, int shared_edge) {
  MeshPairErrorCounts counts;
  if (out) *out = counts;
  if (!check_errors(overlap_mode, shared_edge, err, nullptr, ctx, nullptr)) return 0;
  if (ctx && ctx->tree) {
    auto count = [&counts](TriRecord* r) {
      const uint64_t s = status_word(r->topo);
      ++counts.triangles;
      if (s & (B(15) | B(17))) ++counts.duplicates;
      if (s & (B(19) | B(21))) ++counts.overlapping;
      if (s & (B(23) | B(25))) ++counts.intersecting;
      if (s & (B(27) | B(29))) ++counts.multi_edge;
      if (s & B(33)) ++counts.inverted;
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

int record_errors_add(int32_t* rec, const TopoTriangle* t) {
  if (!t) return 1;
  uint8_t* w = get_record_word36_address(rec);
  auto mark = [w](int n) {
    if (w) w[n >> 3] = static_cast<uint8_t>(w[n >> 3] | (1u << (n & 7)));
  };
  for (int n : {0, 9})
    if (toptri_bit(t, n)) mark(n);
  if (toptri_bit(t, 35)) {
    mark(35);
    increment_record_counter41(rec, 9);
  }
  if (toptri_bit(t, 36)) {
    mark(36);
    increment_record_counter41(rec, 10);
  }
  struct Entry {
    int bit, counter, summary_bit;
  };
  static constexpr Entry kFiltered[] = {{15, 0, 15}, {17, 1, 17}, {19, 2, 19}, {21, 3, 21},
                                        {23, 4, 23}, {25, 5, 25}, {27, 6, 27}, {29, 7, 29},
                                        {31, 8, 31}, {37, 11, 36}, {50, 13, 50}, {33, 12, 33}};
  for (const Entry& e : kFiltered) {
    if (!toptri_bit(t, e.bit) || !tri_matches_error_filter(t, 1, e.bit)) continue;
    mark(e.summary_bit);
    increment_record_counter41(rec, e.counter);
  }
  return 1;
}

int record_errors_summarise(int32_t* rec, MeshContext* ctx) {
  record_errors_clear(rec);
  if (!ctx || !ctx->tree) return 0;
  int passing = 0;
  auto add = [rec, &passing](TriRecord* r) {
    record_errors_add(rec, r->topo);
    if (tri_matches_error_filter(r->topo, 1, -1)) ++passing;
  };
  each_record(ctx->tree, ++ctx->visit_stamp, add);
  return passing;
}

// ---- Tree passes --------------------------------------------------------------------------

int tree_mark_duplicates(TreeNode* root, RepairRunState* rs, int* err, MeshContext* ctx) {
  if (rs) trilist_free(&rs->removed_duplicates, ctx);
  if (!root) return 1;
  ++ctx->visit_stamp;
  tree_clear_duplicates(root, ctx);
  const uint32_t stamp = ++ctx->visit_stamp;
  auto leaf = [stamp](TreeNode* n) {
    for (TriCell* c = n->tris; c; c = c->next) {
      TriRecord* r = c->tri;
      if (!r || !r->topo || r->stamp == stamp) continue;
      r->stamp = stamp;
      TopoTriangle* a = r->topo;
      for (TriCell* d = c->next; d; d = d->next) {
        TopoTriangle* b = d->tri ? d->tri->topo : nullptr;
        if (!b || b == a || !toptri_same_vertices(a, b)) continue;
        if (toptri_bit(a, 15) || toptri_bit(b, 15)) continue;
        toptri_set_bit(a, 15);
        toptri_set_bit(b, 15);
      }
    }
  };
  each_leaf(root, leaf);
  return 1;
}

int tree_promote_multi_edges(TreeNode* root, RepairRunState* rs, MeshContext* ctx) {
  if (!root) return 1;
  auto promote = [rs](TriRecord* r) {
    if (toptri_bit(r->topo, 27)) status_set_error(r, 27, rs);
  };
  each_record(root, ++ctx->visit_stamp, promote);
  return 1;
}
