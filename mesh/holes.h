// Hole filling: closing a gap border polygon with new triangles.
//
// A hole arrives as a closed IntersectionPolygon (its last point repeats the
// first) whose points are the border corners and whose edge records name the
// border triangle of each segment. A nearly planar hole is handed to the
// polygon triangulator in one go; otherwise the hole is closed ear by ear,
// the sharpest corner first, each new triangle taking the border's vertex
// objects and respecting the limits on new edge length and on the bend
// against the border triangles. New triangles go on an output list (one
// reference each), not into the tree; the next topology build links them.
//
// fill_hole consumes the polygon point by point: each ear removes its corner,
// and the segment joining the corner's neighbours then names the new triangle.
// Refusals are not failures: they end the fill with a result code and leave
// the rest of the polygon for the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "mesh/mesh_context.h"
#include "mesh/polygon.h"
#include "mesh/triangles.h"

// Lifts the edge-length limit (the largest float).
inline constexpr double FILL_NO_EDGE_LIMIT = 3.4028234663852886e38;

// The caller's parameters and the filler's results.
struct FillParams {
  double max_edge = FILL_NO_EDGE_LIMIT;  // longest allowed new edge (a candidate's length)
  int32_t length_mode = 0;               // 0: distance of the corner's neighbours; 1: also their
                                         // distances from the other edge's line, the smallest
  double last_length = 0.0;              // result: length of the last candidate examined
  double max_length_seen = 0.0;          // result: longest candidate length examined
  double bend_limit = -1.0;              // smallest allowed dot product of new and border normals;
                                         // -1 switches the bend test off
  double last_dot = -1.0;                // result: dot product of the last candidate
  double min_dot_seen = -1.0;            // result: smallest dot product examined (callers start it
                                         // at bend_limit)
  int32_t planar_test = 1;               // 1 lets a planar hole go to the polygon triangulator
  double planar_tolerance = 0.0;         // largest distance from the hole's plane of a planar hole
  int32_t added = 0;                     // result: triangles created
  int32_t result = 0;                    // result: outcome code (FillResult)
};

// Outcome codes in FillParams::result.
enum FillResult : int32_t {
  FILL_ADDED = 1,              // a triangle was added (final value of a complete fill)
  FILL_PLANAR = 2,             // filled by the polygon triangulator
  FILL_TOO_FEW_POINTS = 3,     // three points or fewer
  FILL_NO_BORDER_VERTEX = 5,   // a corner matches no border vertex
  FILL_NO_BORDER_PAIR = 6,     // fewer than two border triangles to attach to
  FILL_BAD_BORDER_NORMAL = 7,  // a border triangle has no valid normal
  FILL_ONE_TRIANGLE = 10,      // the outline of one triangle
  FILL_TOO_LONG = 11,          // candidate longer than max_edge, or no candidate
  FILL_ALL_REFUSED = 12,       // every candidate refused
  FILL_BEND = 13,              // bend against a border triangle beyond bend_limit
  FILL_FLAT_LIMIT = 14,        // the planar triangulation needs a larger edge limit
};

// Program-wide state of the filler.
struct HoleFillState {
  int texture_mixing = 0;  // 1: new triangles get texture number -1
};
HoleFillState& hole_fill_state();
// Tests: back to the initial values.
void hole_fill_state_reset();

// Fills the polygon. root may be null (then corners get new vertex objects and
// edges are counted over the lists only); extra (may be null) holds new
// triangles of other holes that count as mesh. The outcome is fp->result; the
// triangles made are on *out. 1; 0 with *err = 1 when memory ran out (the
// polygon partly consumed, the triangles made kept), 0 without it when the
// user stopped (topo_poll_stop). A new triangle on the three corners of a
// border triangle is never made (the outline of a patch is no hole to cap),
// and a refused planar triangulation leaves no triangles behind.
int fill_hole(TreeNode* root, IntersectionPolygon* plg, TriCell** out, TriCell* extra,
              FillParams* fp, int* err, MeshContext* ctx);

// The tree's big leaves indexed by their triangles' corners for the fills of
// one pass, as mesh_fill_holes keeps one: the tree may only grow while it
// lives. An edge's users in such a leaf are searched among the triangles with
// a corner near the edge's ends; the counts are those of the tree walk. With
// fixed_tree the tree stays as it is while the index lives and the fills'
// extra lists only grow at their heads (no cell freed or taken out): the
// whole tree is indexed so once the walks have cost a few times its size,
// and the extra lists as they grow.
class FillLeafIndex {
 public:
  explicit FillLeafIndex(bool fixed_tree = false);
  ~FillLeafIndex();
  FillLeafIndex(const FillLeafIndex&) = delete;
  FillLeafIndex& operator=(const FillLeafIndex&) = delete;
  struct Corners;
  Corners* corners() { return corners_.get(); }

 private:
  std::unique_ptr<Corners> corners_;
};

// fill_hole searching the tree's big leaves through leaves (may be null: the
// tree walk).
int fill_hole_indexed(TreeNode* root, IntersectionPolygon* plg, TriCell** out, TriCell* extra,
                      FillParams* fp, int* err, MeshContext* ctx, FillLeafIndex* leaves);
// Tests: tree_count_edge_users_tol(root, box, a, b, -1, ctx) through leaves,
// after a new visit stamp, stamping the records it counts.
int fill_leaf_index_count(FillLeafIndex* leaves, TreeNode* root, const float* box, const float* a,
                          const float* b, MeshContext* ctx);

// 1 when every point lies within fp->planar_tolerance of a plane through the
// polygon, with the dominant axis of the plane's normal in *axis.
int polygon_is_planar(const IntersectionPolygon* plg, int* axis, const FillParams* fp);

// 1 when two non-adjacent segments cross in the projection that drops axis, at
// a point farther than point_tolerance from the first segment's start. Without
// a tree, segments with an end point in common (within tolerance) are not
// compared.
int polygon_self_crossing(TreeNode* root, const IntersectionPolygon* plg, int axis);

// ---- Holes of a built mesh ----------------------------------------------------------------

// Border loops of the context's mesh (topology built): chains of edges that
// exactly one triangle uses and that no neighbour link covers, followed from
// vertex to vertex until they close; a border that touches itself gives one
// loop per lobe. Each loop becomes a closed polygon (kind
// 0) on *holes, with the border triangle of every segment in its edge record
// and the corners' texture coordinates. Chains that do not close are left out.
// Triangle marks are used (and left cleared). 1; 0 with *err = 1 when memory
// ran out.
int mesh_trace_holes(MeshContext* ctx, PolygonNode** holes, int* count, int* err);

struct MeshFillStats {
  int32_t holes_found = 0;      // border loops before the first pass
  int32_t holes_filled = 0;     // loops closed completely (results 1 and 2)
  int32_t holes_left = 0;       // border loops after the last pass
  int32_t triangles_added = 0;  // new triangles inserted into the mesh
  int32_t passes = 0;
};

// Fills the holes of a mesh whose topology is built: passes of tracing the
// border loops, filling each (partial fills stay), inserting the new
// triangles into the tree and rebuilding the topology (exact welding), as
// long as a pass leaves at most nine tenths of the loops it began with. The
// shells must be built again afterwards. params null takes the FillParams
// defaults with planar_tolerance = point_tolerance. 1; 0 with *err = 1 when
// memory ran out, 0 without it when the user stopped.
int mesh_fill_holes(MeshContext* ctx, const FillParams* params, MeshFillStats* stats, int* err);
// A fill pass (holes or gaps) searches the tree's leaves of n cells or more for
// the users of an edge through an index of their corners (64 unless set),
// with the counts of the walk through their cells; tests set SIZE_MAX for no
// index, 0 for every leaf.
void hole_fill_leaf_index_from(std::size_t n);
// Tests: the leaf index keeps each corner cell's records in a map of lists
// (true) instead of one array per leaf (false, the default); same counts.
void hole_fill_leaf_corner_maps(bool on);
// Tests: after n more leaves indexed, the index runs out of memory (SIZE_MAX:
// never); the pass then walks the tree.
void hole_fill_leaf_index_room(std::size_t n);
// The fills' edge counts over their own triangles, the other lists and a
// fixed tree search the triangles with a corner near the edge's ends through
// grids of corner cells (true, the default) instead of scanning and walking
// (false); same counts. tree_at_once: a fixed tree is indexed at the first
// search instead of once the walks have cost a few times its size.
void hole_fill_edge_grids(bool on, bool tree_at_once = false);
