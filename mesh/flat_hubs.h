// Vertices at which many triangles lie in one plane: the centre of a fan cap,
// the corner of a spike. Every two of them share that vertex, so a walk over
// box partners meets each of them from each of them. Two such triangles that
// share only the vertex and lie in angular sectors apart around it cannot
// overlap, cross or hold an edge of each other: a walk may pass over them and
// try only the near ones (edge neighbours, linked ones, sectors within the
// rounding margins).
//
// A hub is a vertex of at least flat_hub_min member triangles: whole, three
// distinct corners, not degenerate, not hollowing, a normal within 1e-7 per
// component of the hub's first member's normal or its opposite, and sectors
// wide enough away from the vertex for their margins. Each triangle's entries
// in a leaf index carry the hub of its largest hub (the key of its runs).
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mesh/leaf_index.h"
#include "mesh/vecbox.h"

struct MeshVertex;
struct TopoTriangle;
struct TriRecord;

// Least member count of a hub (64 at start; a very large value turns hubs off).
extern int& flat_hub_min;
// 1 (at start): walks search hubs' members through their own index
// (flat_hubs_query); 0: through runs of the leaf index (tests compare).
extern int& flat_hub_search;
// 1 (at start): the build looks up each entry's member through its record
// and sizes its tables once; 0: through a table by entry, grown on the way
// (tests compare: the same hubs).
extern int& flat_hub_lean;

struct FlatHubMember {
  uint32_t hub[3] = {0, 0, 0};  // hub number + 1 at each corner, 0 for none
  uint32_t primary = 0;         // the hub of the largest count, 0 for none
  uint32_t first_near = 0;      // near partners in FlatHubs::near
  uint32_t near_count = 0;
  uint32_t first_entry = 0;     // entry places in FlatHubs::entry_places
  uint32_t entry_count = 0;
};

// The triangles of the index in a box tree of their own: each hub's members
// by angle about the hub (hubs in space order), then the others in space
// order. Long thin members swell the boxes of the tree's leaves and of their
// strips; sectors in order of angle keep tight boxes.
struct HubTreeNode {
  float box[6];
  uint32_t key = 0;    // the primary hub of all its items, 0 when mixed or none
  int32_t right = -1;  // inner node: the right child (the left one follows)
  uint32_t first = 0;  // leaf: its items
  uint32_t count = 0;
};
struct HubSearch {
  bool ready = false;
  std::vector<HubTreeNode> nodes;
  // Items: members, then the records of no hub; their entries are
  // FlatHubs::entry_places[item_first, + item_count).
  std::vector<uint32_t> item_first;
  std::vector<uint32_t> item_count;
  std::vector<uint32_t> item_key;      // primary hub, 0 for none
  std::vector<float> item_box;         // 6 per item
  std::vector<uint32_t> leaf_first;    // by leaf: its first entry
  std::vector<uint32_t> leaf_node;     // by leaf
  bool one_record_items = false;       // each item's entries are one record's
};
struct HubScratch {
  std::vector<int32_t> stack;
  std::vector<std::pair<uint32_t, int32_t>> found;  // entry place, leaf
  std::vector<const TriRecord*> recs;
};

struct FlatHubs {
  std::vector<const MeshVertex*> vertex;  // by hub number
  std::vector<uint32_t> size;             // members by hub number
  std::unordered_map<const TopoTriangle*, uint32_t> index_of;  // member number
  std::vector<FlatHubMember> member;
  std::vector<uint32_t> near;          // member numbers
  std::vector<uint32_t> entry_places;  // ascending per member
  LeafRuns runs;                       // keys: the entries' primary hubs (flat_hub_search 0)
  HubSearch search;                    // flat_hub_search 1

  bool empty() const { return vertex.empty(); }
  const FlatHubMember* find(const TopoTriangle* t) const {
    if (index_of.empty()) return nullptr;
    auto it = index_of.find(t);
    return it == index_of.end() || member[it->second].primary == 0 ? nullptr : &member[it->second];
  }
};

// The hubs of the index's triangles and the index's runs or, with
// flat_hub_search and nested tree boxes, their search. With near, also
// each member's near partners (the pairs a walk must still try); without, a
// walk tries none of them. most_refs, when known, is at least the refs of
// every corner of the index's triangles: below the least hub size no hub
// can form and nothing is read. Throws std::bad_alloc.
void flat_hubs_build(const LeafIndex& index, bool near, FlatHubs& out,
                     int32_t most_refs = INT32_MAX);

// Whether a walk of m passes over a run of the key.
inline bool flat_hub_passes(const FlatHubMember& m, uint32_t key) {
  return key == m.hub[0] || key == m.hub[1] || key == m.hub[2];
}

// The entry places of m's near partners, ascending.
void flat_hub_keep(const FlatHubs& hubs, const FlatHubMember& m, std::vector<uint32_t>& keep);

// The walk of leaf_index_query_runs for m (null: a triangle of no hub, the
// walk of leaf_index_query), each record at its first sighting only: fn(leaf,
// entry) in the walk's order for the records whose box overlaps box, in a
// leaf that overlaps box (and region; nested node boxes), but for m the
// members of its hubs other than its near partners. Needs hubs.search.ready.
// The walks' callers pass over records sighted before.
template <class Fn>
void flat_hubs_query(const LeafIndex& index, const FlatHubs& hubs, const FlatHubMember* m,
                     const float* box, const float* region, HubScratch& sc, Fn&& fn) {
  const HubSearch& hs = hubs.search;
  sc.found.clear();
  auto passes = [m](uint32_t key) { return m && key != 0 && flat_hub_passes(*m, key); };
  // Each record's first entry in reach among places [first, first + count).
  auto take = [&](uint32_t first, uint32_t count) {
    sc.recs.clear();
    for (uint32_t k = first; k < first + count; ++k) {
      const uint32_t place = hubs.entry_places[k];
      const LeafEntry e = leaf_entry(index, place);
      if (std::find(sc.recs.begin(), sc.recs.end(), e.rec) != sc.recs.end()) continue;
      if (!box_overlaps_inline(e.box, box, 3)) continue;
      const auto leaf = static_cast<uint32_t>(
          std::upper_bound(hs.leaf_first.begin(), hs.leaf_first.end(), place) -
          hs.leaf_first.begin() - 1);
      const float* lb = index.nodes[hs.leaf_node[leaf]].box;
      if (!box_overlaps_inline(lb, box, 3)) continue;
      if (region && !box_overlaps_inline(lb, region, 3)) continue;
      sc.recs.push_back(e.rec);
      sc.found.emplace_back(place, static_cast<int32_t>(leaf));
      // The item's other entries are the same record's.
      if (hs.one_record_items) return;
    }
  };
  sc.stack.clear();
  if (!hs.nodes.empty()) sc.stack.push_back(0);
  while (!sc.stack.empty()) {
    const int32_t at = sc.stack.back();
    sc.stack.pop_back();
    const HubTreeNode& n = hs.nodes[static_cast<std::size_t>(at)];
    if (!box_overlaps_inline(n.box, box, 3) || passes(n.key)) continue;
    if (n.right >= 0) {
      sc.stack.push_back(n.right);
      sc.stack.push_back(at + 1);
      continue;
    }
    for (uint32_t i = n.first; i < n.first + n.count; ++i)
      if (!passes(hs.item_key[i]) && box_overlaps_inline(&hs.item_box[6 * std::size_t(i)], box, 3))
        take(hs.item_first[i], hs.item_count[i]);
  }
  // Near partners in hubs passed over.
  if (m)
    for (uint32_t k = 0; k < m->near_count; ++k) {
      const FlatHubMember& y = hubs.member[hubs.near[m->first_near + k]];
      if (passes(y.primary)) take(y.first_entry, y.entry_count);
    }
  std::sort(sc.found.begin(), sc.found.end());
  for (const auto& [place, leaf] : sc.found) fn(leaf, leaf_entry(index, place));
}
