#include "mesh/leaf_index.h"

#include <atomic>
#include <cmath>
#include <new>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include "mesh/pool.h"
#include "mesh/record_places.h"
#include "mesh/triangles.h"

namespace {

bool g_number_by_slot = true;
bool g_stable_sorts = false;

// Leaves of at least this many entries sort on all cores.
constexpr std::size_t kParallelSortEntries = 16384;
std::size_t g_parallel_sort_from = kParallelSortEntries;

// Walks by record: 0 where they pay, 1 never, 2 always.
int g_record_walks = 0;
constexpr std::size_t kRecordWalkRepeats = 4;

inline double widened(double reach) { return reach * (1 + 1e-9) + 1e-30; }

inline std::size_t strip_size_for(std::size_t count) {
  std::size_t strip_size = 16;
  while (strip_size * strip_size < count) strip_size *= 2;
  return strip_size;
}

// A record of a leaf that takes part: a triangle, and no NaN bound (a box
// with one overlaps nothing).
inline bool indexed(const TriRecord* r) {
  if (!r || !r->topo) return false;
  for (float b : r->box)
    if (std::isnan(b)) return false;
  return true;
}

int32_t flatten(TreeNode* n, LeafIndex& index) {
  const auto at = static_cast<int32_t>(index.nodes.size());
  index.nodes.emplace_back();
  std::copy(n->box, n->box + 6, index.nodes[at].box);
  if (n->left) {
    flatten(n->left, index);
    const int32_t right = flatten(n->right, index);
    index.nodes[at].right = right;
  } else {
    index.nodes[at].leaf = static_cast<int32_t>(index.leaves.size());
    index.leaves.push_back(n);
  }
  return at;
}

// Record numbers by the records' pool slots (numbers[slot]), or by address.
struct RecordNumbers {
  const MeshPoolSlots* slots = nullptr;
  const UnfilledVector<uint32_t>* numbers = nullptr;
  const RecordPlaces* ids = nullptr;
  uint32_t find(const TriRecord* r) const {
    return slots ? (*numbers)[slots->index(r)] : ids->find(r);
  }
};

// The records numbered in order of their first cell on all cores: each
// record's slot keeps the least place of its cells, the records in order of
// those places take their numbers. False (nothing numbered) when a record
// lies outside the pool.
bool number_records_by_slot(LeafIndex& index, const MeshPoolSlots& slots,
                            UnfilledVector<uint32_t>& numbers) {
  using Range = tbb::blocked_range<std::size_t>;
  if (slots.slot != sizeof(TriRecord) || slots.base.empty() || slots.total >= UINT32_MAX)
    return false;
  numbers.resize(slots.total);
  tbb::parallel_for(Range(0, slots.total, 1 << 14), [&](const Range& r) {
    std::fill(numbers.begin() + static_cast<std::ptrdiff_t>(r.begin()),
              numbers.begin() + static_cast<std::ptrdiff_t>(r.end()), UINT32_MAX);
  });
  std::atomic<bool> outside{false};
  tbb::parallel_for(Range(0, index.leaves.size(), 16), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      auto place = static_cast<uint32_t>(index.spans[i].first_entry);
      for (TriCell* c = index.leaves[i]->tris; c; c = c->next) {
        const TriRecord* rec = c->tri;
        if (!indexed(rec)) continue;
        const std::size_t k = slots.find(rec);
        if (k == MeshPoolSlots::kNone) {
          outside.store(true, std::memory_order_relaxed);
          return;
        }
        std::atomic_ref<uint32_t> least(numbers[k]);
        uint32_t seen = least.load(std::memory_order_relaxed);
        while (place < seen && !least.compare_exchange_weak(seen, place, std::memory_order_relaxed)) {
        }
        ++place;
      }
    }
  });
  if (outside.load()) return false;
  // A record's least place is its first cell's, which no other record has:
  // each slot goes to its place, and the places taken, in order, number the
  // records.
  const std::size_t places = index.entries.size();
  UnfilledVector<uint32_t> at_place(places);
  tbb::parallel_for(Range(0, places, 1 << 14), [&](const Range& r) {
    std::fill(at_place.begin() + static_cast<std::ptrdiff_t>(r.begin()),
              at_place.begin() + static_cast<std::ptrdiff_t>(r.end()), UINT32_MAX);
  });
  tbb::parallel_for(Range(0, numbers.size(), 1 << 14), [&](const Range& r) {
    for (std::size_t k = r.begin(); k != r.end(); ++k)
      if (numbers[k] != UINT32_MAX) at_place[numbers[k]] = static_cast<uint32_t>(k);
  });
  constexpr std::size_t kPart = 1 << 16;
  const std::size_t parts = (places + kPart - 1) / kPart;
  std::vector<std::size_t> taken(parts + 1, 0);  // slots before each part
  tbb::parallel_for(Range(0, parts, 1), [&](const Range& r) {
    for (std::size_t q = r.begin(); q != r.end(); ++q) {
      const std::size_t end = std::min(places, (q + 1) * kPart);
      taken[q + 1] = static_cast<std::size_t>(
          std::count_if(at_place.begin() + static_cast<std::ptrdiff_t>(q * kPart),
                        at_place.begin() + static_cast<std::ptrdiff_t>(end),
                        [](uint32_t s) { return s != UINT32_MAX; }));
    }
  });
  for (std::size_t q = 0; q < parts; ++q) taken[q + 1] += taken[q];
  const std::size_t record_count = taken[parts];
  if (record_count >= RecordPlaces::kNone) throw std::bad_alloc();
  UnfilledVector<uint32_t> first(record_count);  // the slots in order of their places
  tbb::parallel_for(Range(0, parts, 1), [&](const Range& r) {
    for (std::size_t q = r.begin(); q != r.end(); ++q) {
      const std::size_t end = std::min(places, (q + 1) * kPart);
      std::copy_if(at_place.begin() + static_cast<std::ptrdiff_t>(q * kPart),
                   at_place.begin() + static_cast<std::ptrdiff_t>(end),
                   first.begin() + static_cast<std::ptrdiff_t>(taken[q]),
                   [](uint32_t s) { return s != UINT32_MAX; });
    }
  });
  index.records.resize(record_count);
  tbb::parallel_for(Range(0, record_count, 4096), [&](const Range& r) {
    for (std::size_t k = r.begin(); k != r.end(); ++k) {
      const uint32_t slot = first[k];
      const auto c = static_cast<std::size_t>(
          std::upper_bound(slots.first.begin(), slots.first.end(), std::size_t{slot}) -
          slots.first.begin() - 1);
      auto* rec = reinterpret_cast<TriRecord*>(slots.base[c] + (slot - slots.first[c]) * slots.slot);
      index.records[k] = {rec, rec->topo, 0};
      numbers[slot] = static_cast<uint32_t>(k);
    }
  });
  return true;
}

// One leaf's entries and strips, into the places counted for it.
void index_leaf(TreeNode* n, LeafSpan& span, const RecordNumbers& ids, LeafIndex& index) {
  float lo[3] = {BOX_EMPTY_MIN, BOX_EMPTY_MIN, BOX_EMPTY_MIN};
  float hi[3] = {BOX_EMPTY_MAX, BOX_EMPTY_MAX, BOX_EMPTY_MAX};
  auto begin = index.entries.begin() + static_cast<std::ptrdiff_t>(span.first_entry);
  auto end = begin + static_cast<std::ptrdiff_t>(span.entry_count);
  auto out = begin;
  uint32_t ordinal = 0;
  for (TriCell* c = n->tris; c; c = c->next, ++ordinal) {
    TriRecord* r = c->tri;
    if (!indexed(r)) continue;
    std::copy(r->box, r->box + 6, out->box);
    out->record = ids.find(r);
    out->ordinal = ordinal;
    ++out;
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], r->box[k]);
      hi[k] = std::max(hi[k], r->box[k]);
    }
  }
  // Axes by the spread of the lower corners, largest first (ties: lower axis).
  int order[3] = {0, 1, 2};
  std::stable_sort(order, order + 3, [&](int x, int y) {
    return double(hi[x]) - double(lo[x]) > double(hi[y]) - double(lo[y]);
  });
  span.axis1 = order[0];
  span.axis2 = order[1];
  const int a1 = span.axis1, a2 = span.axis2;
  for (auto it = begin; it != end; ++it)
    span.reach1 = std::max(span.reach1, double(it->box[a1 + 3]) - double(it->box[a1]));
  span.reach1 = widened(span.reach1);
  // Entries come in list order, ordinals ascending: sorting on (bound,
  // ordinal) keeps ties in that order, as a stable sort does, without its
  // buffer.
  auto by_a1 = [a1](const LeafSlot& x, const LeafSlot& y) {
    if (x.box[a1] < y.box[a1]) return true;
    if (y.box[a1] < x.box[a1]) return false;
    return x.ordinal < y.ordinal;
  };
  if (g_stable_sorts)
    std::stable_sort(begin, end, [a1](const LeafSlot& x, const LeafSlot& y) {
      return x.box[a1] < y.box[a1];
    });
  else if (span.entry_count >= g_parallel_sort_from)
    tbb::parallel_sort(begin, end, by_a1);
  else
    std::sort(begin, end, by_a1);
  const std::size_t count = span.entry_count;
  const std::size_t strip_size = strip_size_for(count);
  LeafStrip* strip = index.strips.data() + span.first_strip;
  for (std::size_t at = 0; at < count; at += strip_size, ++strip) {
    strip->first = span.first_entry + at;
    strip->count = std::min(strip_size, count - at);
    auto sb = index.entries.begin() + static_cast<std::ptrdiff_t>(strip->first);
    auto se = sb + static_cast<std::ptrdiff_t>(strip->count);
    strip->lo1_min = sb->box[a1];
    strip->lo1_max = (se - 1)->box[a1];
    for (auto it = sb; it != se; ++it)
      strip->reach2 = std::max(strip->reach2, double(it->box[a2 + 3]) - double(it->box[a2]));
    strip->reach2 = widened(strip->reach2);
    if (g_stable_sorts) {
      std::stable_sort(sb, se, [a2](const LeafSlot& x, const LeafSlot& y) {
        return x.box[a2] < y.box[a2];
      });
      continue;
    }
    // Ties keep the order on axis 1.
    std::sort(sb, se, [a2, &by_a1](const LeafSlot& x, const LeafSlot& y) {
      if (x.box[a2] < y.box[a2]) return true;
      if (y.box[a2] < x.box[a2]) return false;
      return by_a1(x, y);
    });
  }
}

}  // namespace

void leaf_index_build(TreeNode* root, LeafIndex& index) {
  index = LeafIndex{};
  if (!root) return;
  flatten(root, index);
  const std::size_t leaves = index.leaves.size();
  index.spans.assign(leaves, LeafSpan{});
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, leaves, 64),
                    [&index](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t i = r.begin(); i != r.end(); ++i) {
                        std::size_t n = 0;
                        for (TriCell* c = index.leaves[i]->tris; c; c = c->next)
                          if (indexed(c->tri)) ++n;
                        index.spans[i].entry_count = n;
                      }
                    });
  std::size_t entries = 0, strips = 0;
  for (LeafSpan& span : index.spans) {
    span.first_entry = entries;
    span.first_strip = strips;
    const std::size_t strip_size = strip_size_for(span.entry_count);
    span.strip_count = (span.entry_count + strip_size - 1) / strip_size;
    entries += span.entry_count;
    strips += span.strip_count;
  }
  // Records numbered in order of their first cell: by their pool slots on
  // all cores (g_number_by_slot), else one by one.
  index.entries.resize(entries);
  index.strips.resize(strips);
  RecordPlaces places;
  const MeshPoolSlots slots =
      g_number_by_slot ? mesh_pool_slots(POOL_RECORD) : MeshPoolSlots{};
  UnfilledVector<uint32_t> numbers;
  RecordNumbers ids;
  if (g_number_by_slot && number_records_by_slot(index, slots, numbers)) {
    ids.slots = &slots;
    ids.numbers = &numbers;
  } else {
    for (TreeNode* leaf : index.leaves)
      for (TriCell* c = leaf->tris; c; c = c->next) {
        TriRecord* r = c->tri;
        if (!indexed(r)) continue;
        if (index.records.size() >= RecordPlaces::kNone) throw std::bad_alloc();
        bool added = false;
        places.add(r, static_cast<uint32_t>(index.records.size()), &added);
        if (added) index.records.push_back({r, r->topo, 0});
      }
    index.records.shrink_to_fit();
    ids.ids = &places;
  }
  // Leaves one by one: a few large ones may hold most entries.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, leaves, 1),
                    [&index, &ids](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t i = r.begin(); i != r.end(); ++i)
                        index_leaf(index.leaves[i], index.spans[i], ids, index);
                    });
}


void leaf_runs_build(const LeafIndex& index, std::vector<uint32_t> keys, LeafRuns& runs) {
  runs.key = std::move(keys);
  runs.end.assign(runs.key.size(), 0);
  for (const LeafStrip& s : index.strips) {
    std::size_t k = s.first + s.count;
    for (std::size_t i = s.count; i-- > 0;) {
      const std::size_t at = s.first + i;
      if (at + 1 == s.first + s.count || runs.key[at + 1] != runs.key[at]) k = at + 1;
      runs.end[at] = static_cast<uint32_t>(k);
    }
  }
  // One key over a strip, a run of strips, a leaf.
  auto one_key = [&runs](std::size_t first, std::size_t count) -> uint32_t {
    if (count == 0) return 0;
    return runs.end[first] == first + count ? runs.key[first] : 0;
  };
  runs.strip_key.assign(index.strips.size(), 0);
  runs.strip_end.assign(index.strips.size(), 0);
  for (std::size_t i = 0; i < index.strips.size(); ++i)
    runs.strip_key[i] = one_key(index.strips[i].first, index.strips[i].count);
  runs.leaf_key.assign(index.spans.size(), 0);
  for (std::size_t l = 0; l < index.spans.size(); ++l) {
    const LeafSpan& span = index.spans[l];
    const std::size_t first = span.first_strip, last = first + span.strip_count;
    uint32_t leaf = span.strip_count > 0 ? runs.strip_key[first] : 0;
    for (std::size_t i = last; i-- > first;) {
      const bool joined = i + 1 < last && runs.strip_key[i] != 0 &&
                          runs.strip_key[i + 1] == runs.strip_key[i];
      runs.strip_end[i] = joined ? runs.strip_end[i + 1] : static_cast<uint32_t>(i + 1);
      if (runs.strip_key[i] != leaf) leaf = 0;
    }
    runs.leaf_key[l] = leaf;
  }
  // Subtrees, children after their parent.
  const std::size_t nodes = index.nodes.size();
  runs.node_key.assign(nodes, 0);
  runs.node_first.assign(nodes, 0);
  runs.node_end.assign(nodes, 0);
  runs.leaf_node.assign(index.spans.size(), 0);
  runs.entry_leaf.assign(index.entries.size(), 0);
  bool nested = true;
  auto inside = [](const float* c, const float* p) {
    for (int k = 0; k < 3; ++k)
      if (!(c[k] >= p[k] && c[k + 3] <= p[k + 3])) return false;
    return true;
  };
  for (std::size_t i = nodes; i-- > 0;) {
    const FlatNode& n = index.nodes[i];
    if (n.leaf >= 0) {
      const auto l = static_cast<std::size_t>(n.leaf);
      const LeafSpan& span = index.spans[l];
      runs.leaf_node[l] = static_cast<uint32_t>(i);
      runs.node_key[i] = runs.leaf_key[l];
      runs.node_first[i] = static_cast<uint32_t>(span.first_entry);
      runs.node_end[i] = static_cast<uint32_t>(span.first_entry + span.entry_count);
      for (std::size_t k = span.first_entry; k < span.first_entry + span.entry_count; ++k)
        runs.entry_leaf[k] = static_cast<uint32_t>(l);
      continue;
    }
    const std::size_t left = i + 1, right = static_cast<std::size_t>(n.right);
    nested = nested && inside(index.nodes[left].box, n.box) && inside(index.nodes[right].box, n.box);
    runs.node_key[i] = runs.node_key[left] == runs.node_key[right] ? runs.node_key[left] : 0;
    runs.node_first[i] = runs.node_first[left];
    runs.node_end[i] = runs.node_end[right];
  }
  // Only leaves are passed over as a whole unless every box nests.
  if (!nested)
    for (std::size_t i = 0; i < nodes; ++i)
      if (index.nodes[i].leaf < 0) runs.node_key[i] = 0;
}

void leaf_index_build_record_places(LeafIndex& index) {
  LeafRecordPlaces& by = index.by_record;
  by = LeafRecordPlaces{};
  const std::size_t records = index.records.size(), entries = index.entries.size();
  if (g_record_walks == 1 || records == 0 || entries >= UINT32_MAX) return;
  // Records in about four leaves each or more.
  if (g_record_walks == 0 && entries < kRecordWalkRepeats * records) return;
  by.first.assign(records + 1, 0);
  for (std::size_t k = 0; k < entries; ++k) ++by.first[index.entries[k].record + 1];
  for (std::size_t r = 0; r < records; ++r) by.first[r + 1] += by.first[r];
  by.places.resize(entries);
  by.box.resize(6 * records);
  std::vector<uint32_t> fill(by.first.begin(), by.first.end() - 1);
  for (std::size_t k = 0; k < entries; ++k) {
    const LeafSlot& s = index.entries[k];
    if (fill[s.record] == by.first[s.record])
      std::copy(s.box, s.box + 6, by.box.begin() + 6 * std::ptrdiff_t(s.record));
    by.places[fill[s.record]++] = static_cast<uint32_t>(k);
  }
  by.entry_leaf.resize(entries);
  for (std::size_t l = 0; l < index.spans.size(); ++l) {
    const LeafSpan& span = index.spans[l];
    std::fill_n(by.entry_leaf.begin() + std::ptrdiff_t(span.first_entry), span.entry_count,
                static_cast<uint32_t>(l));
  }
  // Reading each record's box once beats reading twice as many entries.
  by.walk_from = g_record_walks == 2 ? 0 : 2 * records;
}

void leaf_index_record_walks(int mode) { g_record_walks = mode; }

void leaf_index_number_by_slot(bool on) { g_number_by_slot = on; }

void leaf_index_stable_sorts(bool on) { g_stable_sorts = on; }

void leaf_index_parallel_sort_from(std::size_t n) {
  g_parallel_sort_from = n ? n : kParallelSortEntries;
}

std::vector<uint8_t> leaf_index_record_flags(const LeafIndex& index,
                                             const std::function<bool(const TopoTriangle*)>& keep) {
  std::vector<uint8_t> flags(index.records.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, flags.size(), 4096),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t k = r.begin(); k != r.end(); ++k) {
                        const TopoTriangle* t = index.records[k].topo;
                        flags[k] = t && keep(t) ? 1 : 0;
                      }
                    });
  return flags;
}
