// Intersection curve tracing and registration of the cut pieces.
//
// For a triangle T0 the tracer finds a crossing triangle T1 through the
// spatial tree, computes their intersection segment and then marches along
// T1's shell from neighbour to neighbour, one segment per step, until the
// curve closes or leaves T0. Every crossed triangle gets one TriIntersections
// record in an IntersectionSet holding its intersection polygons: each point
// carries, as its code, the edge of T0 it lies on (0-2, 3 + k for corner k,
// -1 inside T0), as its second vector the normal of the crossing triangle and,
// when T0 has texture corners, T0's (u, v) there. The repair tool cuts the
// crossed triangles along these polygons into the records' piece lists and
// hands them back to register_pieces.
//
// A triangle finds its record through its `mark`: 0 none yet, n record n - 1;
// the marks are valid within one run only. Status bit 3 marks the triangles
// already examined for the current T0; it never outlives the tracing of one T0.
//
// Segment computation moves mesh vertices: corners within point_tolerance of
// the other triangle's plane (over that triangle) are pushed off it by 2 x
// point_tolerance, and an edge end that a hit coincides with is nudged by
// 0.0001 (at most 10 times per edge). The moves of a found segment stay; when
// no segment is found the corners get their coordinates back. Points coincide
// within 1e-6, or within the rounding of float coordinates of their size (8
// units in the last place); one point found twice is one end. Every edge is
// intersected with its ends in one fixed order, so the triangles on both sides
// of an edge get the same crossing point; when no segment is found, a second
// search takes crossings within rounding of a triangle's boundary as on it.
//
// Operations answer 1 on success and 0 on failure; an error out is set to 1
// only when memory ran out, so a user stop (topo_poll_stop) answers 0 without
// it. Nothing is printed. Single-threaded, not reentrant.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mesh/mesh_context.h"
#include "mesh/triangles.h"

struct IntersectionPolygon;

// ---- Records ----------------------------------------------------------------------

// One segment of an intersection curve between T0 (tri[0]) and T1 (tri[1]).
// Edge codes: 0-2 the end lies on that edge of the triangle, 3 + k the end is
// its corner k, -1 the end lies inside it.
struct IntersectionStep {
  int32_t found;          // 1 once the step's first segment has been stored
  TopoTriangle* tri[2];   // T0, T1; one reference each (or null)
  int32_t edge[2][2];     // [triangle][end]
  MeshVertex* vertex[2];  // vertex made for end 0 / end 1; one reference each (or null)
  float point[2][3];      // end 0, end 1
  int32_t uv_id[2][2];    // [end][triangle]: texture number, -1 none recorded
  float uv[2][2][2];      // [end][triangle]: (u, v)
};

// The record of one crossed triangle.
struct TriIntersections {
  TopoTriangle* tri;  // the crossed triangle; one reference
  int32_t polygon_capacity;
  int32_t polygon_count;
  IntersectionPolygon** polygons;  // owned polygons (mesh_alloc array)
  TriCell* pieces[2];              // pieces of kind 1 and of kind 2 (the two sides of the cut)
  float corners[9];                // the triangle's corners when the record was made
};

struct IntersectionSet {
  int32_t capacity;
  int32_t count;
  TriIntersections* records;  // grown by ISECT_SET_GROW records at a time
};

inline constexpr int32_t ISECT_SET_GROW = 1000;
// Kind value of the polygons the tracer makes.
inline constexpr int32_t ISECT_POLYGON_KIND = 0;

// One entry of the vertex marks handed to piece registration (a vertex's
// `mark` is a 1-based index into the entries). Flags bits 0x04, 0x10, 0x20
// and 0x40 select the entries whose marks pass on to the pieces; bit 0x40 is
// cleared once a piece corner took the mark. The face module's group tests
// read the entry's group number and triangle list as well (bit 0x01: the
// group holds the vertex).
struct VertexMarkEntry {
  uint8_t flags;
  int32_t group = 0;
  TriCell* tris = nullptr;  // not owned
};

// ---- Steps ------------------------------------------------------------------------

// A zeroed step with its four (u, v) ids set to -1.
void isect_step_init(IntersectionStep* step);
// Drops the step's references and initialises it again.
void isect_step_release(IntersectionStep* step);

// Intersection segment of T0 and T1 that share no vertex. With a vertex for
// end 0 the step holds a known start and only end 1 is searched. *found: 1 a
// segment, -1 a point contact (end 1 holds the dropped second end), 0 none
// (pushed corners restored). 1, or 0 with *err = 1 on exhausted memory.
int isect_segment(IntersectionStep* step, int* found, int* err);
// Intersection segment of T0 and T1 sharing corner shared[0] of T0 and
// shared[1] of T1: end 0 is the shared vertex. *found 1 or 0. 1, or 0 with
// *err = 1 on exhausted memory.
int isect_segment_at_vertex(IntersectionStep* step, const int shared[2], int* found, int* err);

// The kernel's pair filter: the triangles differ, their shells are the pair
// (in either order), they are not linked neighbours, their planes are not
// close (tight) and |N0 . N1| < 0.999999.
int isect_default_pair_filter(int32_t shell_a, int32_t shell_b, TopoTriangle* a, TopoTriangle* b,
                              RepairRunState* rs);

// Extends plg from one end of a first step: direction 1 appends the points
// found, direction 0 inserts them before the first point. `first` is a step
// prepared across T1's edge (its end 0 known); the caller's step is not
// changed. Triangles marched through are marked examined (isect_clear_examined
// clears them). 1, or 0 with *err = 1 on exhausted memory.
int march_intersection(int direction, const IntersectionStep* first, IntersectionPolygon* plg,
                       RepairRunState* rs, int* err, MeshContext* ctx);
// Clears status bit 3 on every triangle marked examined since the last clear.
void isect_clear_examined();

// ---- Tracing ----------------------------------------------------------------------

// Traces every listed triangle (its record not yet stamped in the current visit
// stamp, which the caller advances first) that the run state's triangle filter
// accepts, against the pair of shell numbers; cleans the set at the end. 1; 0
// on a stop, or with *err = 1 on exhausted memory (what was traced stays in
// the set for the caller to free).
int trace_intersections(TriCell* list, const int32_t shells[2], IntersectionSet* set,
                        RepairRunState* rs, int* err, MeshContext* ctx);
// The same over every triangle of the spatial tree (within the run state's
// region when one is set); clears every triangle's mark first and advances
// the visit stamp itself.
int trace_intersections_in_tree(const int32_t shells[2], IntersectionSet* set, RepairRunState* rs,
                                int* err, MeshContext* ctx);

// Removes coincident points from every polygon of every record: a polygon of
// exactly two such points is emptied; otherwise, repeatedly, of the first
// coincident consecutive pair with a point inside T0 (code -1) the point
// inside is removed, the second when both are.
void isect_set_clean(IntersectionSet* set);
// Frees every record's polygons and piece lists, drops the records' triangle
// references (clearing marks that still name a record) and the array.
void isect_set_free(IntersectionSet* set, MeshContext* ctx);
// Polygons of the set with at least two points.
std::size_t isect_set_polygon_count(const IntersectionSet* set);

// ---- Pieces -----------------------------------------------------------------------

// Registers the pieces of kind 1 or 2 of every record whose triangle's group or
// shell is `shell`: vertex marks handed on (marks may be null), shell, set id
// (record triangle's - 1 for kind 2, + 1 for kind 1), the record triangle's
// pair-error bits 15-25 (odd), the kind bit (4 or 48), with keep_source bit 2
// and group = shell; a new record (box widened by point_tolerance, new running
// id) inserted into the tree, and with merge the corners welded to existing
// vertices. 1, or 0 with *err = 1 on exhausted memory.
int register_pieces(int merge, VertexMarkEntry* marks, std::size_t mark_count, int kind,
                    int32_t shell, IntersectionSet* set, int keep_source, int* err,
                    MeshContext* ctx);

// Further operations over the pieces of one kind of the records whose
// triangle's group equals `group` (or, with match 0, differs from it).
// Welds the pieces' corners to existing vertices (trirec_snap_vertices).
int isect_pieces_weld(IntersectionSet* set, int32_t group, int kind, int* err, MeshContext* ctx);
void isect_pieces_set_group(IntersectionSet* set, int32_t group, int kind, int32_t value);
// Recomputes each piece's normal (best corner) and flips the piece when its
// normal points against the record triangle's normal.
void isect_pieces_orient(IntersectionSet* set, int32_t group, int kind);
// Pushes each piece (sharing its current record) on *list and counts it in
// *count (may be null). 1, or 0 with *err = 1 on exhausted memory.
int isect_pieces_collect(IntersectionSet* set, int32_t group, int kind, TriCell** list, int* count,
                         int* err, MeshContext* ctx);
// Recomputes each piece's plane and degenerate flag.
void isect_pieces_recompute_planes(IntersectionSet* set, int32_t group, int match, int kind,
                                   MeshContext* ctx);
// Sets the kind mark (bit 4 or 48) on each piece, then pushes and counts it.
int isect_pieces_mark_collect(IntersectionSet* set, int32_t group, int match, int kind,
                              TriCell** list, int* count, int* err, MeshContext* ctx);
// Removes the record triangles of the matching records from the mesh.
void isect_remove_sources(IntersectionSet* set, int32_t group, MeshContext* ctx);

// Tests: clears any examined marks left and the module's state.
void trace_state_reset();
