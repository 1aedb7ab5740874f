// Search index over the leaves of a spatial tree, for walks that look up many
// boxes at once from several threads.
//
// A leaf's records are sorted by the lower bound of their boxes on the axis
// where they spread most (axis 1) and cut into strips of consecutive records;
// each strip is sorted again on the axis of the second largest spread (axis
// 2). Ties keep the leaf's order.
// A triangle's partners are then found by short scans instead of reading the
// whole leaf: strips whose axis-1 bounds reach its box, and in them the
// records whose axis-2 bounds do.
//
// The index reads the tree and its records when built and changes nothing;
// it stays valid while the tree, the records' boxes and the leaves' lists do.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "mesh/mesh_context.h"
#include "mesh/vecbox.h"
#include "util/unfilled_vector.h"

struct TopoTriangle;
struct TriRecord;

// A leaf's cell as stored: the record's box, the record's place in
// LeafIndex::records and the cell's place in the leaf's list.
struct LeafSlot {
  float box[6];
  uint32_t record;
  uint32_t ordinal;
};
static_assert(sizeof(LeafSlot) == 32);
// Each record of the index once.
struct LeafRecord {
  TriRecord* rec = nullptr;
  TopoTriangle* topo = nullptr;  // its triangle
  uint32_t tag = 0;              // the user's (0 when built)
};
// A slot as walks see it.
struct LeafEntry {
  const float* box;  // the record's box (6 floats)
  TriRecord* rec;
  TopoTriangle* topo;
  uint32_t ordinal;  // place of its cell in the leaf's list
  uint32_t tag;
  uint32_t record;   // the record's place in LeafIndex::records
};
struct LeafStrip {
  std::size_t first = 0;  // entries, sorted on axis 2
  std::size_t count = 0;
  float lo1_min = 0;      // smallest and largest axis-1 lower bound
  float lo1_max = 0;
  double reach2 = 0;      // largest box extent on axis 2, slightly widened
};
struct LeafSpan {
  std::size_t first_entry = 0;
  std::size_t entry_count = 0;
  std::size_t first_strip = 0;
  std::size_t strip_count = 0;
  int axis1 = 0;
  int axis2 = 1;
  double reach1 = 0;  // largest box extent on axis 1, slightly widened
};
// The tree as an array in depth-first order (left before right).
struct FlatNode {
  float box[6];
  int32_t right = -1;  // inner node: the right child's index (the left one follows)
  int32_t leaf = -1;   // leaf: its span
};
// Each record's entry places, for walks that meet most of the records of an
// index whose records lie in many leaves each (leaf_index_build_record_places).
struct LeafRecordPlaces {
  std::vector<float> box;          // 6 a record
  std::vector<uint32_t> first;     // record r's places: [first[r], first[r + 1])
  std::vector<uint32_t> places;    // ascending for each record
  std::vector<uint32_t> entry_leaf;
  std::size_t walk_from = 0;       // walks reaching this many entries go by record
  bool ready() const { return !first.empty(); }
};
struct LeafIndex {
  std::vector<FlatNode> nodes;
  std::vector<TreeNode*> leaves;
  std::vector<LeafSpan> spans;
  UnfilledVector<LeafSlot> entries;  // written by the leaves' threads first
  UnfilledVector<LeafRecord> records;  // filled on all cores
  std::vector<LeafStrip> strips;
  LeafRecordPlaces by_record;  // empty unless built
};

inline LeafEntry leaf_entry(const LeafIndex& index, std::size_t k) {
  const LeafSlot& s = index.entries[k];
  const LeafRecord& r = index.records[s.record];
  return {s.box, r.rec, r.topo, s.ordinal, r.tag, s.record};
}

// Builds the index of the tree under root (all cores).
void leaf_index_build(TreeNode* root, LeafIndex& index);
// Tests: false numbers the records one by one through a table of their
// addresses (true: by their pool slots, on all cores); the same index.
void leaf_index_number_by_slot(bool on);
// Tests: true sorts each leaf and strip with stable sorts (false: in place,
// ties by their order before; the same index).
void leaf_index_stable_sorts(bool on);
// Tests: leaves of n entries or more sort on all cores (0: the default size).
void leaf_index_parallel_sort_from(std::size_t n);
// Builds index.by_record where records lie in several leaves each on the
// average: walks of leaf_index_query_first that reach more entries than
// there are records then test each record's box once.
void leaf_index_build_record_places(LeafIndex& index);
// Tests: 0 builds and walks by record where it pays, 1 never, 2 always.
void leaf_index_record_walks(int mode);
// One flag a record (by its place in records), on all cores: 1 where the
// record has a triangle and keep, which only reads, holds for it.
std::vector<uint8_t> leaf_index_record_flags(const LeafIndex& index,
                                             const std::function<bool(const TopoTriangle*)>& keep);

// The leaves in reach of box (and region, when not null), depth first, left
// before right: at_leaf(leaf) for each.
template <class AtLeaf>
inline void leaf_index_each_leaf(const LeafIndex& index, const float* box, const float* region,
                                 std::vector<int32_t>& stack, AtLeaf&& at_leaf) {
  const FlatNode* nodes = index.nodes.data();
  stack.clear();
  if (!index.nodes.empty()) stack.push_back(0);
  while (!stack.empty()) {
    const int32_t at = stack.back();
    stack.pop_back();
    const FlatNode& n = nodes[at];
    if (!box_overlaps_inline(n.box, box, 3)) continue;
    if (region && !box_overlaps_inline(n.box, region, 3)) continue;
    if (n.leaf < 0) {
      // Left (the next node) before right.
      stack.push_back(n.right);
      stack.push_back(at + 1);
      continue;
    }
    at_leaf(n.leaf);
  }
}

// The slots of one leaf in reach of box, strip by strip in the index's
// order: slots_of(strip index, strip) gives a strip's slots [first, last),
// sorted by their lower bound on the leaf's second axis; visit(slot).
// With kFloor, slots whose lower bound on axis 0 is below floor0 may be
// passed over unvisited (those the scan still visits are the walk's to drop).
template <bool kFloor = false, class SlotsOf, class Visit>
inline void leaf_index_scan_strips(const LeafIndex& index, int32_t leaf, const float* box,
                                   SlotsOf&& slots_of, Visit&& visit, double floor0 = 0) {
  const LeafSpan& span = index.spans[static_cast<std::size_t>(leaf)];
  const int a1 = span.axis1, a2 = span.axis2;
  const double lo1 = box[a1], hi1 = box[a1 + 3];
  const double lo2 = box[a2], hi2 = box[a2 + 3];
  double from1 = lo1 - span.reach1;
  // A strip whose axis-0 lower bounds all lie below the floor holds nothing wanted.
  if (kFloor && a1 == 0) from1 = std::max(from1, floor0);
  const LeafStrip* strips = index.strips.data();
  const LeafStrip* strip = strips + span.first_strip;
  const LeafStrip* strips_end = strip + span.strip_count;
  // Strips are in axis-1 order: skip those that end before the reach.
  strip = std::lower_bound(strip, strips_end, from1, [](const LeafStrip& s, double v) {
    return double(s.lo1_max) < v;
  });
  for (; strip != strips_end && double(strip->lo1_min) <= hi1; ++strip) {
    const auto [first, last] = slots_of(static_cast<std::size_t>(strip - strips), *strip);
    double from2 = lo2 - strip->reach2;
    if (kFloor && a2 == 0) from2 = std::max(from2, floor0);
    const LeafSlot* e = std::lower_bound(first, last, from2, [a2](const LeafSlot& x, double v) {
      return double(x.box[a2]) < v;
    });
    for (; e != last && double(e->box[a2]) <= hi2; ++e) visit(e);
  }
}

// One leaf's part of leaf_index_scan: visit(leaf, k) for the entries k of
// the leaf in reach of box, in the index's order (with kFloor, as
// leaf_index_scan_strips may pass over some below floor0).
template <bool kFloor = false, class Visit>
inline void leaf_index_scan_leaf(const LeafIndex& index, int32_t leaf, const float* box,
                                 Visit& visit, double floor0 = 0) {
  const LeafSlot* entries = index.entries.data();
  leaf_index_scan_strips<kFloor>(
      index, leaf, box,
      [entries](std::size_t, const LeafStrip& s) {
        return std::pair<const LeafSlot*, const LeafSlot*>(entries + s.first,
                                                           entries + s.first + s.count);
      },
      [&](const LeafSlot* e) { visit(leaf, static_cast<std::size_t>(e - entries)); }, floor0);
}

// leaf_index_query's walk by entry places: visit(leaf, k) for each entry k
// in reach whose box may overlap box, in the order of leaf_index_query; the
// visit tests the entry's box.
template <class Visit>
void leaf_index_scan(const LeafIndex& index, const float* box, const float* region,
                     std::vector<int32_t>& stack, Visit&& visit) {
  leaf_index_each_leaf(index, box, region, stack,
                       [&](int32_t leaf) { leaf_index_scan_leaf(index, leaf, box, visit); });
}

// Calls fn(leaf, entry) for each entry whose box overlaps box, in the leaves
// whose regions overlap box (and region, when not null), leaves in depth-first
// order (left before right). Within a leaf the entries come in the index's
// order, not the list's: entry.ordinal gives the list's.
template <class Fn>
void leaf_index_query(const LeafIndex& index, const float* box, const float* region,
                      std::vector<int32_t>& stack, Fn&& fn) {
  leaf_index_scan(index, box, region, stack, [&](int32_t leaf, std::size_t k) {
    if (box_overlaps_inline(index.entries[k].box, box, 3)) fn(leaf, leaf_entry(index, k));
  });
}

// Records seen in one walk by their places in LeafIndex::records: a bit a
// record, the bits set since the last clear listed to be cleared. Dense and
// small, it stays in cache where a walk meets most of the index.
class SeenRecords {
 public:
  // Empties the set, which then takes places below records.
  void clear(std::size_t records) {
    if (set_.size() * 8 >= bits_.size()) {
      std::fill(bits_.begin(), bits_.end(), uint64_t{0});
    } else {
      for (const uint32_t r : set_) bits_[r >> 6] = 0;
    }
    set_.clear();
    const std::size_t words = (records + 63) / 64;
    if (bits_.size() < words) bits_.resize(words, 0);
  }
  bool has(uint32_t record) const { return (bits_[record >> 6] >> (record & 63)) & 1; }
  // True when record was not in the set (it is now).
  bool insert(uint32_t record) {
    uint64_t& w = bits_[record >> 6];
    const uint64_t bit = uint64_t{1} << (record & 63);
    if (w & bit) return false;
    w |= bit;
    set_.push_back(record);
    return true;
  }

  // Scratch of the walks by record: the leaves in reach, a bit by leaf, a
  // bit by entry place (all clear between walks).
  std::vector<int32_t> leaves;
  std::vector<uint64_t> leaf_bits;
  std::vector<uint64_t> place_bits;

 private:
  std::vector<uint64_t> bits_;
  std::vector<uint32_t> set_;
};

// For a walk by record: seen's leaf and entry bits sized for index, and the
// bits of the leaves in seen.leaves set.
inline void seen_mark_leaves(const LeafIndex& index, SeenRecords& seen) {
  std::vector<uint64_t>& leaf_bits = seen.leaf_bits;
  if (leaf_bits.size() < (index.spans.size() + 63) / 64)
    leaf_bits.resize((index.spans.size() + 63) / 64, 0);
  if (seen.place_bits.size() < (index.entries.size() + 63) / 64)
    seen.place_bits.resize((index.entries.size() + 63) / 64, 0);
  for (const int32_t leaf : seen.leaves) leaf_bits[uint32_t(leaf) >> 6] |= uint64_t{1} << (leaf & 63);
}

// The end of a walk by record: the leaf bits cleared, then fn(leaf, entry)
// for each entry place marked in words lowest to highest, in place order,
// its record sighted and its bit cleared (all cleared if fn throws).
template <class Fn>
void seen_take_places(const LeafIndex& index, SeenRecords& seen, std::size_t lowest,
                      std::size_t highest, Fn&& fn) {
  for (const int32_t leaf : seen.leaves) seen.leaf_bits[uint32_t(leaf) >> 6] = 0;
  std::vector<uint64_t>& place_bits = seen.place_bits;
  try {
    for (std::size_t w = lowest; w <= highest && w < place_bits.size(); ++w) {
      uint64_t bits = place_bits[w];
      place_bits[w] = 0;
      while (bits) {
        const std::size_t k = w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
        bits &= bits - 1;
        seen.insert(index.entries[k].record);
        fn(static_cast<int32_t>(index.by_record.entry_leaf[k]), leaf_entry(index, k));
      }
    }
  } catch (...) {
    std::fill(place_bits.begin(), place_bits.end(), uint64_t{0});
    throw;
  }
}

// leaf_index_query with each record at its first sighting only: seen is
// emptied, then holds the records sighted. A later sighting reads neither
// the record nor the box (each of a record's entries holds its box).
// With index.by_record, a walk that reaches more entries than it pays to
// read tests each record's box once instead: a record whose box overlaps is
// first sighted at its first entry in a leaf in reach (the leaf's scan passes
// over no entry whose box overlaps), and those entries taken in place order
// are the scan's order (leaves in the walk's order hold ascending places).
// want(record place), tested after the box, drops a sighting unread: fn is
// not called for it, and nothing else changes.
// With kFloor the caller vouches that want drops every record whose box's
// lower bound on axis 0 lies below floor0, and every record of an entry k
// for which drop(k) holds: those are passed over unread, and seen does not
// hold them.
template <bool kFloor, class Drop, class Want, class Fn>
void leaf_index_query_first_wanted_from(const LeafIndex& index, const float* box,
                                        const float* region, std::vector<int32_t>& stack,
                                        SeenRecords& seen, double floor0, Drop&& drop,
                                        Want&& want, Fn&& fn) {
  seen.clear(index.records.size());
  auto first = [&](int32_t leaf, std::size_t k) {
    const LeafSlot& s = index.entries[k];
    if (kFloor && (double(s.box[0]) < floor0 || drop(k))) return;
    if (seen.has(s.record) || !box_overlaps_inline(s.box, box, 3)) return;
    seen.insert(s.record);
    if (want(s.record)) fn(leaf, leaf_entry(index, k));
  };
  const LeafRecordPlaces& by = index.by_record;
  if (!by.ready()) {
    leaf_index_each_leaf(index, box, region, stack, [&](int32_t leaf) {
      leaf_index_scan_leaf<kFloor>(index, leaf, box, first, floor0);
    });
    return;
  }
  // The leaves in reach, in the walk's order, and their entries.
  std::vector<int32_t>& leaves = seen.leaves;
  leaves.clear();
  std::size_t reached = 0;
  leaf_index_each_leaf(index, box, region, stack, [&](int32_t leaf) {
    leaves.push_back(leaf);
    reached += index.spans[static_cast<std::size_t>(leaf)].entry_count;
  });
  if (reached < by.walk_from) {
    for (const int32_t leaf : leaves) leaf_index_scan_leaf<kFloor>(index, leaf, box, first, floor0);
    return;
  }
  seen_mark_leaves(index, seen);
  const std::vector<uint64_t>& leaf_bits = seen.leaf_bits;
  std::vector<uint64_t>& place_bits = seen.place_bits;
  std::size_t lowest = place_bits.size(), highest = 0;
  const std::size_t records = index.records.size();
  for (std::size_t r = 0; r < records; ++r) {
    if (kFloor && double(by.box[6 * r]) < floor0) continue;
    if (!box_overlaps_inline(&by.box[6 * r], box, 3)) continue;
    for (uint32_t i = by.first[r]; i < by.first[r + 1]; ++i) {
      const uint32_t k = by.places[i], leaf = by.entry_leaf[k];
      if (!((leaf_bits[leaf >> 6] >> (leaf & 63)) & 1)) continue;
      place_bits[k >> 6] |= uint64_t{1} << (k & 63);
      lowest = std::min<std::size_t>(lowest, k >> 6);
      highest = std::max<std::size_t>(highest, k >> 6);
      break;
    }
  }
  seen_take_places(index, seen, lowest, highest, [&](int32_t leaf, const LeafEntry& e) {
    if (want(e.record)) fn(leaf, e);
  });
}

template <class Want, class Fn>
void leaf_index_query_first_wanted(const LeafIndex& index, const float* box, const float* region,
                                   std::vector<int32_t>& stack, SeenRecords& seen, Want&& want,
                                   Fn&& fn) {
  leaf_index_query_first_wanted_from<false>(
      index, box, region, stack, seen, 0.0, [](std::size_t) { return false; }, want, fn);
}

template <class Fn>
void leaf_index_query_first(const LeafIndex& index, const float* box, const float* region,
                            std::vector<int32_t>& stack, SeenRecords& seen, Fn&& fn) {
  leaf_index_query_first_wanted(index, box, region, stack, seen,
                                [](uint32_t) { return true; }, fn);
}

// Runs of a strip's entries with one nonzero key (a key by entry, 0 for
// none): end[k] is the first entry after entry k's run. A walk may pass over
// a run as a whole.
// A leaf or strip of entries of one key carries it (0 otherwise); runs of
// consecutive strips of one key end at strip_end (a strip index).
struct LeafRuns {
  std::vector<uint32_t> key;
  std::vector<uint32_t> end;
  std::vector<uint32_t> leaf_key;   // by span
  std::vector<uint32_t> strip_key;  // by strip
  std::vector<uint32_t> strip_end;
  // A subtree of entries of one key carries it (by node, 0 otherwise), with
  // its entries [node_first, node_end); each entry's leaf and each leaf's node.
  std::vector<uint32_t> node_key;
  std::vector<uint32_t> node_first;
  std::vector<uint32_t> node_end;
  std::vector<uint32_t> entry_leaf;
  std::vector<uint32_t> leaf_node;
};

// keys: one per entry of the index.
void leaf_runs_build(const LeafIndex& index, std::vector<uint32_t> keys, LeafRuns& runs);

// leaf_index_query, passing over each run whose key skip(key) accepts; of a
// run passed over, only the entries at the places of keep (entry indices,
// ascending) are still tried, in their order.
template <class Skip, class Fn>
void leaf_index_query_runs(const LeafIndex& index, const LeafRuns& runs, const float* box,
                           const float* region, std::vector<int32_t>& stack, Skip&& skip,
                           const std::vector<uint32_t>& keep, Fn&& fn) {
  const FlatNode* nodes = index.nodes.data();
  stack.clear();
  if (!index.nodes.empty()) stack.push_back(0);
  while (!stack.empty()) {
    const int32_t at = stack.back();
    stack.pop_back();
    const FlatNode& n = nodes[at];
    if (!box_overlaps_inline(n.box, box, 3)) continue;
    if (region && !box_overlaps_inline(n.box, region, 3)) continue;
    if (n.leaf < 0) {
      const uint32_t key = runs.node_key[static_cast<std::size_t>(at)];
      if (key != 0 && skip(key)) {
        // A subtree passed over: the kept entries of the leaves the walk
        // would reach (leaf boxes nest in their parents').
        const auto to = runs.node_end[static_cast<std::size_t>(at)];
        for (auto it = std::lower_bound(keep.begin(), keep.end(), runs.node_first[static_cast<std::size_t>(at)]);
             it != keep.end() && *it < to; ++it) {
          const uint32_t leaf = runs.entry_leaf[*it];
          const FlatNode& ln = nodes[runs.leaf_node[leaf]];
          if (!box_overlaps_inline(ln.box, box, 3)) continue;
          if (region && !box_overlaps_inline(ln.box, region, 3)) continue;
          if (box_overlaps_inline(index.entries[*it].box, box, 3))
            fn(static_cast<int32_t>(leaf), leaf_entry(index, *it));
        }
        continue;
      }
      stack.push_back(n.right);
      stack.push_back(at + 1);
      continue;
    }
    const LeafSpan& span = index.spans[static_cast<std::size_t>(n.leaf)];
    // Entries of [from, to) kept in a pass over them: the box test alone
    // finds those the scan would (strips and their sorted lower bounds bound the boxes).
    auto kept = [&](std::size_t from, std::size_t to) {
      for (auto it = std::lower_bound(keep.begin(), keep.end(), from);
           it != keep.end() && *it < to; ++it) {
        if (box_overlaps_inline(index.entries[*it].box, box, 3)) fn(n.leaf, leaf_entry(index, *it));
      }
    };
    const uint32_t whole_key = runs.leaf_key[static_cast<std::size_t>(n.leaf)];
    if (whole_key != 0 && skip(whole_key)) {
      kept(span.first_entry, span.first_entry + span.entry_count);
      continue;
    }
    const int a1 = span.axis1, a2 = span.axis2;
    const double lo1 = box[a1], hi1 = box[a1 + 3];
    const double lo2 = box[a2], hi2 = box[a2 + 3];
    const double from1 = lo1 - span.reach1;
    const LeafStrip* strips = index.strips.data();
    const LeafStrip* strip = strips + span.first_strip;
    const LeafStrip* strips_end = strip + span.strip_count;
    strip = std::lower_bound(strip, strips_end, from1, [](const LeafStrip& s, double v) {
      return double(s.lo1_max) < v;
    });
    while (strip != strips_end && double(strip->lo1_min) <= hi1) {
      const auto si = static_cast<std::size_t>(strip - strips);
      if (runs.strip_key[si] != 0 && skip(runs.strip_key[si])) {
        const LeafStrip* last = strips + runs.strip_end[si] - 1;
        kept(strip->first, last->first + last->count);
        strip = last + 1;
        continue;
      }
      const LeafSlot* slots = index.entries.data() + strip->first;
      const double from2 = lo2 - strip->reach2;
      const std::size_t count = strip->count;
      std::size_t k = static_cast<std::size_t>(
          std::lower_bound(slots, slots + count, from2,
                           [a2](const LeafSlot& x, double v) { return double(x.box[a2]) < v; }) -
          slots);
      while (k != count && double(slots[k].box[a2]) <= hi2) {
        const std::size_t at_entry = strip->first + k;
        const uint32_t key = runs.key[at_entry];
        if (key != 0 && skip(key)) {
          const std::size_t end = runs.end[at_entry];
          kept(at_entry, end);
          k = end - strip->first;
          continue;
        }
        if (box_overlaps_inline(index.entries[at_entry].box, box, 3))
          fn(n.leaf, leaf_entry(index, at_entry));
        ++k;
      }
      ++strip;
    }
  }
}

// Records seen in one walk: a small open-addressing set emptied by a
// generation count.
class SeenSet {
 public:
  void clear() {
    if (++gen_ == 0) {
      std::fill(slots_.begin(), slots_.end(), Slot{});
      gen_ = 1;
    }
    size_ = 0;
  }
  // True when r was not in the set (it is now).
  bool insert(const TriRecord* r) {
    if (2 * (size_ + 1) > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t h = (reinterpret_cast<std::uintptr_t>(r) >> 4) * 0x9E3779B97F4A7C15ull >> 20;
    for (;; h = (h + 1) & mask) {
      Slot& s = slots_[h & mask];
      if (s.gen != gen_) {
        s = {r, gen_};
        ++size_;
        return true;
      }
      if (s.rec == r) return false;
    }
  }

 private:
  struct Slot {
    const TriRecord* rec = nullptr;
    uint32_t gen = 0;
  };
  void grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 64 : 2 * old.size(), Slot{});
    const uint32_t g = gen_;
    size_ = 0;
    for (const Slot& s : old)
      if (s.gen == g) insert(s.rec);
  }
  std::vector<Slot> slots_;
  std::size_t size_ = 0;
  uint32_t gen_ = 1;
};

