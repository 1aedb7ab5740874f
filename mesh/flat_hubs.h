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

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "mesh/leaf_index.h"

struct MeshVertex;
struct TopoTriangle;
struct TriRecord;

// Least member count of a hub (64 at start; a very large value turns hubs off).
extern int& flat_hub_min;

struct FlatHubMember {
  uint32_t hub[3] = {0, 0, 0};  // hub number + 1 at each corner, 0 for none
  uint32_t primary = 0;         // the hub of the largest count, 0 for none
  uint32_t first_near = 0;      // near partners in FlatHubs::near
  uint32_t near_count = 0;
  uint32_t first_entry = 0;     // entry places in FlatHubs::entry_places
  uint32_t entry_count = 0;
};

struct FlatHubs {
  std::vector<const MeshVertex*> vertex;  // by hub number
  std::vector<uint32_t> size;             // members by hub number
  std::unordered_map<const TopoTriangle*, uint32_t> index_of;  // member number
  std::vector<FlatHubMember> member;
  std::vector<uint32_t> near;          // member numbers
  std::vector<uint32_t> entry_places;  // ascending per member
  LeafRuns runs;                       // keys: the entries' primary hubs

  bool empty() const { return vertex.empty(); }
  const FlatHubMember* find(const TopoTriangle* t) const {
    if (index_of.empty()) return nullptr;
    auto it = index_of.find(t);
    return it == index_of.end() || member[it->second].primary == 0 ? nullptr : &member[it->second];
  }
};

// The hubs of the index's triangles and the index's runs. With near, also
// each member's near partners (the pairs a walk must still try); without, a
// walk tries none of them. Throws std::bad_alloc.
void flat_hubs_build(const LeafIndex& index, bool near, FlatHubs& out);

// Whether a walk of m passes over a run of the key.
inline bool flat_hub_passes(const FlatHubMember& m, uint32_t key) {
  return key == m.hub[0] || key == m.hub[1] || key == m.hub[2];
}

// The entry places of m's near partners, ascending.
void flat_hub_keep(const FlatHubs& hubs, const FlatHubMember& m, std::vector<uint32_t>& keep);
