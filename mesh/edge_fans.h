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
constexpr std::size_t kFanCopiesMax = 16;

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

struct EdgeFans {
  std::vector<EdgeFan> fan;
  double window = 0;  // members whose angles lie further apart never fold over each other
  std::unordered_map<const TopoTriangle*, uint32_t> index_of;  // member number
  std::vector<EdgeFanMember> member;
  std::vector<uint32_t> entry_places;  // ascending per member
  std::vector<uint32_t> copies;        // member numbers, ascending per member
  LeafRuns runs;                       // keys: the entries' primary fans

  bool empty() const { return fan.empty(); }
  const EdgeFanMember* find(const TopoTriangle* t) const {
    if (index_of.empty()) return nullptr;
    auto it = index_of.find(t);
    return it == index_of.end() ? nullptr : &member[it->second];
  }
};

// The fans of the index's triangles (marks set: list places + 1, 0 outside
// the list), leaving out the members of hubs. Uses error_min_size and
// plane_parallel_cos. Throws std::bad_alloc.
void edge_fans_build(const LeafIndex& index, const FlatHubs& hubs, EdgeFans& out);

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

// The places in f.by_angle of the members whose angles lie within the window
// of angle (the angle of a member about the same edge): up to two ranges
// [first, last), as the window wraps around the circle. Answers their count.
int edge_fan_ranges(const EdgeFans& fans, const EdgeFan& f, double angle,
                    std::size_t (&range)[2][2]);
