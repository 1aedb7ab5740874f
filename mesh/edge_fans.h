// Edges that many triangles share: the hinge of a fan of faces. Every two of
// them share the edge, so a walk over box partners meets each of them from
// each of them. Such a pair holds the edge and, when the two lie nearly in
// one plane folded over each other, an overlap; nothing else. A walk may pass
// over the fan's members and have their pairs replayed in bulk: the overlaps
// through the members sorted by the angle of their normals about the edge,
// the rest as edge counts.
//
// A fan is an edge (two vertex objects) in one shell with at least
// edge_fan_min members, or the edge's triangles of the shells holding fewer
// than that many of them, when they are that many together (a fan across
// shells, whose pairs take the bits of their two shells): whole, three
// distinct corners, not hollowing, not in a flat hub, at most kFanCopiesMax
// triangles on the same three vertices (copies), and a unit normal across the
// edge (unless the triangle can fold over nothing: degenerate or too thin).
// Each member's entries in a leaf index carry its largest fan (the key of its
// runs); a walk of a member passes over the runs of its fans but keeps its
// linked neighbours and its copies (their pairs hold the same corners).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mesh/leaf_index.h"

struct FlatHubs;
struct TopoTriangle;

// Least member count of a fan (64 at start; a very large value turns fans off).
extern int& edge_fan_min;

// Whether fans across shells are made (at start; tests turn them off to
// compare with the walks).
void edge_fans_across_shells(bool on);

// Most triangles on one set of three vertices that join fans (more stay out).
constexpr std::size_t kFanCopiesMax = 64;

struct EdgeFanMember {
  TopoTriangle* t = nullptr;
  uint32_t fan[3] = {0, 0, 0};   // fan number + 1 at each edge (v[i] to v[i + 1]), 0 for none
  double angle[3] = {0, 0, 0};   // the normal's angle about that fan's edge, turned by pi
                                 // when the edge runs the other way
  uint32_t primary = 0;          // the fan of the largest count, + 1
  bool folds = false;            // may fold over another triangle (not degenerate nor thin)
  uint32_t first_entry = 0;      // entry places in EdgeFans::entry_places
  uint32_t entry_count = 0;
  uint32_t first_copy = 0;       // the other members on its three vertices in EdgeFans::copies
  uint32_t copy_count = 0;
};

struct EdgeFan {
  uint32_t size = 0;                // members
  std::vector<uint32_t> by_angle;   // members of this primary fan that fold, by angle
  std::vector<double> angle;        // their angles, ascending in [0, 2 pi)
  std::vector<uint32_t> marks;      // marks of its primary members, ascending (0 as UINT32_MAX)
  bool across = false;              // members of several shells
  // Across shells: (shell, place in by_angle) of the folding primary members, sorted.
  std::vector<std::pair<int32_t, uint32_t>> shell_places;
};

// The index without the entries of one large fan, for the walks of its
// members: the other entries of each strip of the index, in their order,
// with their places in the index.
struct EdgeFanSkip {
  uint32_t fan = 0;                   // fan number + 1
  std::vector<uint32_t> strip_first;  // by strip of the index (and its end): first slot
  std::vector<LeafSlot> slots;
  std::vector<uint32_t> place;        // each slot's entry place in the index
  std::vector<uint32_t> records;      // the records of the slots, ascending
};

// A triangle seen from a large fan (fan_windows_view): a member meets it
// only where the member's angle about the fan's edge lies in its window, and
// another such triangle only where their windows meet. The walks of the
// fan's members and of its windowed triangles pass over the fan's windowed
// triangles but those they keep (errors.cpp).
struct FanWindow {
  TopoTriangle* t = nullptr;
  uint32_t fan = 0;          // fan number + 1
  uint32_t first_entry = 0;  // entry places in EdgeFans::window_places
  uint32_t entry_count = 0;
  uint32_t first_keep = 0;   // partners its walk keeps in EdgeFans::window_keep
  uint32_t keep_count = 0;
};

struct EdgeFans {
  std::vector<EdgeFan> fan;
  double window = 0;  // members whose angles lie further apart never fold over each other
  std::unordered_map<const TopoTriangle*, uint32_t> index_of;  // member number
  std::vector<EdgeFanMember> member;
  std::vector<uint32_t> entry_places;  // ascending per member
  std::vector<uint32_t> copies;        // member numbers, ascending per member
  LeafRuns runs;                       // keys: the entries' primary fans
  std::vector<EdgeFanSkip> skips;      // of the fans holding a quarter of the entries or more
  // Windowed triangles (their entries keyed by edge_fan_window_key).
  std::vector<FanWindow> windows;
  std::unordered_map<const TopoTriangle*, uint32_t> window_of;
  std::vector<uint32_t> window_places;  // ascending per windowed triangle
  std::vector<uint32_t> window_keep;  // kept partners (kFanKeepMember | member, or window)
  // By member (when windows were made): whether its walk passes over the
  // windowed triangles (1; 2: it walks them), and the entry places it keeps
  // of them (ascending).
  std::vector<uint8_t> member_windows;
  std::vector<uint32_t> member_keep_first;  // and its end
  std::vector<uint32_t> member_keep;

  bool empty() const { return fan.empty(); }
  const EdgeFanMember* find(const TopoTriangle* t) const {
    if (index_of.empty()) return nullptr;
    auto it = index_of.find(t);
    return it == index_of.end() ? nullptr : &member[it->second];
  }
};

// The fans of the index's triangles (marks set: list places + 1, 0 outside
// the list), leaving out the members of hubs. Uses error_min_size and
// plane_parallel_cos. most_refs as for flat_hubs_build. Throws std::bad_alloc.
void edge_fans_build(const LeafIndex& index, const FlatHubs& hubs, EdgeFans& out,
                     int32_t most_refs = INT32_MAX);

// The entries' keys, the members' and windowed triangles' entry places, the
// skip indexes and the runs, from the fans and windows (edge_fans_build ends
// with it). Throws std::bad_alloc.
void edge_fans_index(const LeafIndex& index, EdgeFans& out);

// A large fan seen from the triangles about it, for windows (see
// FanWindow): its edge's vertices, its members by the angle about the edge
// of the corner off it, and the candidates with their windows, by list
// place. margin: a distance beyond the reach of every pair test near the
// origin (it grows with the coordinates). False when the fan takes no
// windows: a member in another fan or unlisted, a corner on the edge line.
// A candidate's normal is far enough from across the edge that no member's
// folds onto it, or but a few members' (by their angles, fold_lo and
// fold_width).
// On all cores; throws std::bad_alloc.
struct FanWindowCandidate {
  TopoTriangle* t;
  double lo, width;  // its window: [lo, lo + width] (mod 2 pi), radians
  // The members it may fold with: their angles in [fold_lo, fold_lo +
  // fold_width] or half a turn on (mod 2 pi); fold_width 0: none.
  double fold_lo = 0, fold_width = 0;
};
struct FanView {
  const MeshVertex* hinge[2] = {nullptr, nullptr};
  std::vector<uint32_t> members;  // member numbers, by angle
  std::vector<double> angle;      // ascending in [0, 2 pi)
  std::vector<FanWindowCandidate> candidates;
};
bool fan_windows_view(const LeafIndex& index, const FlatHubs& hubs, const EdgeFans& fans,
                      uint32_t f, double margin, FanView& out);

// Whether angle lies in the window [lo, lo + width] (mod 2 pi).
bool fan_window_holds(double lo, double width, double angle);

// A kept partner that is a member (else a window number).
constexpr uint32_t kFanKeepMember = uint32_t{1} << 31;

// The entry places of kept partners (ascending, each once) in out.
void edge_fan_kept_entries(const EdgeFans& fans, const uint32_t* ids, std::size_t count,
                           std::vector<uint32_t>& out);

// The key of a windowed triangle's entries (after the fans' own).
inline uint32_t edge_fan_window_key(const EdgeFans& fans, const FanWindow& w) {
  return static_cast<uint32_t>(fans.fan.size()) + w.fan;
}

// Whether a walk of m passes over a run of the key.
inline bool edge_fan_passes(const EdgeFanMember& m, uint32_t key) {
  return key == m.fan[0] || key == m.fan[1] || key == m.fan[2];
}

// Whether a walk of m keeps b when it passes over b's runs: a linked
// neighbour of m or a triangle on m's three vertices.
bool edge_fan_kept(const EdgeFanMember& m, const TopoTriangle* b);

// Whether b is one of the members a walk of m passes over.
bool edge_fan_bulk(const EdgeFans& fans, const EdgeFanMember& m, const TopoTriangle* b);

// The entry places of the members a walk of m keeps (its linked neighbours
// and copies among the members it passes over), ascending.
void edge_fan_keep(const EdgeFans& fans, const EdgeFanMember& m, std::vector<uint32_t>& keep);

// The places in a (ascending angles in [0, 2 pi)) of the angles in [lo, hi]
// taken round the circle (lo down to -2 pi, hi up to 4 pi, hi - lo under
// 2 pi or the whole): up to two ranges [first, last); answers their count.
int angle_ranges(const std::vector<double>& a, double lo, double hi, std::size_t (&range)[2][2]);

// The places in f.by_angle of the members whose angles lie within the window
// of angle (the angle of a member about the same edge): up to two ranges
// [first, last), as the window wraps around the circle. Answers their count.
int edge_fan_ranges(const EdgeFans& fans, const EdgeFan& f, double angle,
                    std::size_t (&range)[2][2]);

// The skip index of the fan m passes over, when m has one fan (on one or
// more of its edges) and that fan has one; else null.
const EdgeFanSkip* edge_fan_skip_of(const EdgeFans& fans, const EdgeFanMember& m);

// leaf_index_query_runs for a member whose fan has a skip index, each
// record at its first sighting only (as leaf_index_query_first: seen is
// emptied, then holds the records sighted): the same entries in the same
// order (places ascending, as the leaves come depth first), read from the
// skip index and merged with the entries at the places of keep (ascending)
// in reach.
// With index.by_record, a walk whose leaves hold more of the skip index's
// slots than twice its records tests each record's box once instead (as
// leaf_index_query_first does): a record is first sighted at its first entry
// in a leaf in reach, a kept one at its first kept entry there.
template <class Fn>
void edge_fan_skip_query(const LeafIndex& index, const LeafRuns& runs, const EdgeFanSkip& skip,
                         const float* box, std::vector<int32_t>& stack, SeenRecords& seen,
                         const std::vector<uint32_t>& keep, Fn&& fn) {
  seen.clear(index.records.size());
  auto sighted = [&](int32_t leaf, const LeafSlot& s, std::size_t k) {
    if (seen.has(s.record) || !box_overlaps_inline(s.box, box, 3)) return;
    seen.insert(s.record);
    fn(leaf, leaf_entry(index, k));
  };
  const LeafRecordPlaces& by = index.by_record;
  if (by.ready() && !skip.records.empty()) {
    // The leaves in reach and the slots they hold.
    std::vector<int32_t>& leaves = seen.leaves;
    leaves.clear();
    std::size_t reached = 0;
    leaf_index_each_leaf(index, box, nullptr, stack, [&](int32_t leaf) {
      leaves.push_back(leaf);
      const LeafSpan& span = index.spans[static_cast<std::size_t>(leaf)];
      reached += skip.strip_first[span.first_strip + span.strip_count] -
                 skip.strip_first[span.first_strip];
    });
    if (reached >= (by.walk_from == 0 ? 0 : 2 * skip.records.size())) {
      seen_mark_leaves(index, seen);
      const std::vector<uint64_t>& leaf_bits = seen.leaf_bits;
      std::vector<uint64_t>& place_bits = seen.place_bits;
      auto reached_leaf = [&leaf_bits](uint32_t leaf) {
        return ((leaf_bits[leaf >> 6] >> (leaf & 63)) & 1) != 0;
      };
      std::size_t lowest = place_bits.size(), highest = 0;
      auto mark = [&](uint32_t k) {
        place_bits[k >> 6] |= uint64_t{1} << (k & 63);
        lowest = std::min<std::size_t>(lowest, k >> 6);
        highest = std::max<std::size_t>(highest, k >> 6);
      };
      for (const uint32_t r : skip.records) {
        if (!box_overlaps_inline(&by.box[6 * std::size_t(r)], box, 3)) continue;
        for (uint32_t i = by.first[r]; i < by.first[r + 1]; ++i)
          if (reached_leaf(by.entry_leaf[by.places[i]])) {
            mark(by.places[i]);
            break;
          }
      }
      // Kept entries: the first of each record in a leaf in reach.
      for (const uint32_t k : keep) {
        const uint32_t r = index.entries[k].record;
        if (seen.has(r) || !box_overlaps_inline(index.entries[k].box, box, 3) ||
            !box_overlaps_inline(index.nodes[runs.leaf_node[runs.entry_leaf[k]]].box, box, 3))
          continue;
        seen.insert(r);
        mark(k);
      }
      seen.clear(index.records.size());
      seen_take_places(index, seen, lowest, highest, fn);
      return;
    }
  }
  auto kept = keep.begin();
  // The kept entries before place end.
  auto kept_before = [&](std::size_t end) {
    for (; kept != keep.end() && *kept < end; ++kept) {
      const uint32_t leaf = runs.entry_leaf[*kept];
      // Leaf boxes nest in their parents': the walk reaches the leaf.
      if (box_overlaps_inline(index.nodes[runs.leaf_node[leaf]].box, box, 3))
        sighted(static_cast<int32_t>(leaf), index.entries[*kept], *kept);
    }
  };
  // The index's strips and bounds, which bound the fewer entries too.
  const LeafSlot* slots = skip.slots.data();
  leaf_index_each_leaf(index, box, nullptr, stack, [&](int32_t leaf) {
    leaf_index_scan_strips(
        index, leaf, box,
        [&](std::size_t si, const LeafStrip&) {
          return std::pair<const LeafSlot*, const LeafSlot*>(slots + skip.strip_first[si],
                                                             slots + skip.strip_first[si + 1]);
        },
        [&](const LeafSlot* e) {
          const uint32_t k = skip.place[static_cast<std::size_t>(e - slots)];
          kept_before(k);
          sighted(leaf, *e, k);
        });
  });
  kept_before(SIZE_MAX);
}
