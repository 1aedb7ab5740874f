// Vertex welding and snapping.
//
// Corners at the same place must be one MeshVertex object before edges can be
// matched. The exact weld groups corners with equal coordinates (hashing the
// exact values) and the corner of the triangle with the lowest id (then the
// lowest corner) donates its vertex to the group. The tolerance weld sorts
// corner records along each axis (packed integer keys, equal keys in the same
// id order) and welds onto the first record of each reach. The leaf weld is
// the fallback when a sorted weld fails. A corner slot that changes object
// always releases the old vertex and adds a reference to the new one, so refs
// equals the slots holding it.
// Snapping welds the corners of newly inserted triangles to existing vertices
// within the point tolerance.
//
// Differences within a tolerance are computed in double; a difference equal
// to the tolerance counts as within.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "mesh/mesh_context.h"
#include "mesh/triangles.h"

// Exact weld (tol null or not above 0) or tolerance weld; the leaf weld over
// the context's tree when that fails (memory or stop). 1; 0 with *err = 1 when
// every weld failed.
int topo_merge_vertices(TriCell* list, int count, const float* tol, int* err, MeshContext* ctx);
// The same over an array of triangles, the leaf weld over root.
int topo_merge_vertex_array(TopoTriangle* const* tris, std::size_t n, const float* tol, TreeNode* root,
                            int* err, MeshContext* ctx);
// Corners with exactly equal x, y and z share one vertex. 0 on exhausted
// memory or stop.
int vertices_weld_exact(TriCell* list, int count, MeshContext* ctx);
// The same over n triangles with three corners each, in list order;
// apart_checked: vertices_shared_apart answered 0 for them.
int vertices_weld_exact_tris(TopoTriangle* const* tris, std::size_t n, bool apart_checked = false);
// Whether the exact weld has nothing to do because corners at one point
// already share one vertex and no two vertices have one point: 1 yes, 0 no
// (the weld must group the corners), -1 on exhausted memory. The answer does
// not depend on the triangles' order. The vertices' scratch marks are left
// cleared. On 1, *degenerate (when given) says whether a triangle has two
// corner slots on one vertex.
int vertices_shared_apart(TopoTriangle* const* tris, std::size_t n, bool* degenerate = nullptr);
// The same over the triangles of the tree's leaves without a list (n: about
// how many there are): each record is taken at its first sight and stamped
// with stamp, as a collection stamps them; *triangles counts those with three
// corners, *cornerless the others (left out). The counts hold when the answer
// is 1.
int tree_vertices_shared_apart(TreeNode* root, uint32_t stamp, std::size_t n, bool* degenerate,
                               std::size_t* triangles, std::size_t* cornerless);
// Three sweeps in x, y and z order welding corners within *tol on every axis.
// 0 on exhausted memory or stop.
int vertices_weld_tol(TriCell* list, int count, const float* tol, MeshContext* ctx);
// The same over n triangles with three corners each, in list order.
int vertices_weld_tol_tris(TopoTriangle* const* tris, std::size_t n, const float* tol);
// Whether the corners mostly hold a vertex of their own (a look at the first
// triangles tells): then the tolerance weld groups the corners by points.
bool vertices_mostly_own(TopoTriangle* const* tris, std::size_t n);
// Each vertex of a set of triangles' corners once, in any order.
struct WeldTakenVertices {
  const MeshVertex* const* vertices = nullptr;
  std::size_t count = 0;
};
// vertices_weld_tol_tris with the vertices of the triangles' corners taken
// already (when given), their scratch marks clear: the same outcome.
// *unmoved (when given) tells whether it found the vertices apart and moved
// no corner.
int vertices_weld_tol_tris_taken(TopoTriangle* const* tris, std::size_t n, const float* tol,
                                 const WeldTakenVertices* taken, bool* unmoved = nullptr);
// Test hook: whether the weld takes the apart check's sorted points as the
// proof that no two vertices share a point (default on), or groups the points
// again as it did before.
void weld_tol_set_distinct_from_sort(bool on);
// Test hook: how many welds took that proof so far.
std::size_t weld_tol_distinct_from_sort_taken();
// Whether that weld has nothing to do because corners at one point already
// share one vertex and no sweep would join two vertices (no two vertices
// within *tol, not below 0, on every axis are next to each other in a sweep's
// order): 1 yes; 0 no; -1 on exhausted memory. The answer does not depend on
// the triangles' order.
int vertices_apart_tol(TopoTriangle* const* tris, std::size_t n, const float* tol);
// Per leaf: corners of overlapping triangles within point_tolerance share a
// vertex (the one with more references). Answers 1.
int tree_weld_close_vertices(TreeNode* root, MeshContext* ctx);
// Welds the corners of a newly inserted triangle to the nearest existing
// vertices within point_tolerance, pulling nearby corners onto them (boxes
// grown and re-inserted as needed). 0 with *err = 1 on exhausted memory.
int trirec_snap_vertices(TriRecord* rec, int* err, MeshContext* ctx);
// Snaps every corner of the listed triangles to the nearest vertex within
// point_tolerance of the triangles around it; other corners do not move.
int trilist_snap_vertices(TriCell* list, int* err, MeshContext* ctx);

// Sets each vertex's scratch mark to the smallest corner (3 i + c) of the n
// triangles that uses it, on all cores. preset: the marks hold INT32_MAX
// already.
void mark_vertices_first_corner(TopoTriangle* const* tris, std::size_t n, bool preset = false);

// ---- Work memory and point keys (shared with the edge matching) ------------------------

// Large work arrays come from one program-wide arena. Its blocks are kept
// while any scope is open, so the steps of one build reuse the memory (and
// its pages) of the steps before them; a scope hands its arrays back when it
// ends and the outermost one frees the blocks.
class ScratchScope {
 public:
  ScratchScope();
  ~ScratchScope();
  ScratchScope(const ScratchScope&) = delete;
  ScratchScope& operator=(const ScratchScope&) = delete;
  // n uninitialised (or zeroed) elements, valid until the scope ends; null
  // when memory runs out.
  template <class T>
  T* alloc(std::size_t n) {
    return static_cast<T*>(raw(n, sizeof(T), false));
  }
  template <class T>
  T* alloc_zero(std::size_t n) {
    return static_cast<T*>(raw(n, sizeof(T), true));
  }

 private:
  void* raw(std::size_t n, std::size_t size, bool zero);
  std::size_t block_;
  std::size_t used_;
};

// Three 32-bit key words compared in order, and the record's index.
struct PointKey {
  uint32_t k[3];
  uint32_t idx;
};

// Order-preserving key of a float: a < b gives key(a) < key(b); -0 and +0 give
// one key.
inline uint32_t float_sort_key(float f) {
  uint32_t b = std::bit_cast<uint32_t>(f);
  if ((b & 0x7fffffffu) == 0) b = 0;
  return (b & 0x80000000u) ? ~b : (b | 0x80000000u);
}

// Stable sort of n keys by their first `words` key words (1-3); tmp holds n
// keys of scratch. 0 when the counters cannot be allocated.
int point_keys_sort(PointKey* keys, PointKey* tmp, std::size_t n, int words);

// The triangles of a list that have three corners, in list order, in memory
// of the scope. false on exhausted memory.
bool gather_triangles(TriCell* list, ScratchScope& scope, TopoTriangle**& tris, std::size_t& n);

// group[3 i + c] for corner c of tris[i]: equal numbers for equal points (x, y
// and z exactly equal; a point with a NaN equals nothing), numbered 0, 1, ...
// in order of first appearance; *groups gets the number of groups. 0 on
// exhausted memory. Many corners may use the vertices' scratch marks (left 0).
int corner_point_groups(TopoTriangle* const* tris, std::size_t n, uint32_t* group,
                        std::size_t* groups);
// The same from the corners' points alone, whatever their vertices.
int corner_point_groups_of_points(TopoTriangle* const* tris, std::size_t n, uint32_t* group,
                                  std::size_t* groups);
// The same for m points of three floats side by side: group[k] for point k.
int point_groups(const float* xyz, std::size_t m, uint32_t* group, std::size_t* groups);
// point_groups (1 <= m < 2^32) in the caller's room, key_room of 16 m bytes
// and flag_room of m bytes (both left written), making one vertex per group:
// alloc(groups) gives them zeroed, side by side in group order, and each
// takes the point of its group and as many references as the group has
// points. The vertices, or null when memory runs out (alloc's null too).
MeshVertex* point_vertices_in(const float* xyz, std::size_t m, uint32_t* group, std::size_t* groups,
                              void* key_room, uint8_t* flag_room, MeshVertex* (*alloc)(std::size_t));
// The same numbers ascending with the points in (x, y, z) order.
int corner_point_ranks(TopoTriangle* const* tris, std::size_t n, uint32_t* rank);

// 1 when every (or the named) absolute coordinate difference is at most *tol.
int points_close_tol(const float* a, const float* b, const float* tol);
int coord_close_x(const float* a, const float* b, const float* tol);
int coord_close_y(const float* a, const float* b, const float* tol);
int coord_close_z(const float* a, const float* b, const float* tol);
// axis 0-2; any other axis gives 0.
int coord_close_axis(const float* a, const float* b, const float* tol, int axis);
