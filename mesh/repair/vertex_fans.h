// Small geometric operations of the separation tool's face module around
// mesh vertices: the offset point of two triangles' averaged normal, the fan
// of triangles around a vertex (the faces it touches, the convex and concave
// steps between faces), tests on vertex groups and vertex replacement.
//
// Faces are those of face_groups.h: a triangle's `group` is its face's
// 1-based number, the face record lies at position group - 1.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "mesh/mesh_context.h"
#include "mesh/repair/face_groups.h"
#include "mesh/trace.h"
#include "mesh/triangles.h"

// The triangles around one vertex, in walk order; the pair (last, first)
// closes the walk. Consecutive triangles are edge neighbours where the mesh
// allows it (vertex_fans_build), which the operations test where it matters.
struct VertexFan {
  std::vector<TopoTriangle*> tris;
};
using VertexFanTable = std::unordered_map<const MeshVertex*, VertexFan>;

// The fan of every vertex of the context's triangles (degenerate ones too),
// each ordered by walking the neighbour links round the vertex from its
// first triangle in tree order. Throws std::bad_alloc.
void vertex_fans_build(MeshContext* ctx, VertexFanTable* out);
// The fan of v, or null.
const VertexFan* vertex_fan(const VertexFanTable* table, const MeshVertex* v);

// ---- Offset points ---------------------------------------------------------------------

// A new point record of six words, all zero when made; x, y, z first.
struct OffsetPoint {
  float p[3];
  int32_t words[3];
};

// The offset point of corner `corner` of a, moved by distance along the mean
// of a's and b's unit normals (normalised; when it cannot be, the message
// "gen_tr_vtx_avg: normalized vector not found" and the mean as it is). Only
// one degenerate: the other's normal; both: the point stays zero. *out gets a
// new record (the caller deletes it); false with *err = 1 when memory ran out.
bool gen_tr_vtx_avg(double distance, OffsetPoint** out, const TopoTriangle* a, int corner,
                    const TopoTriangle* b, int* err);
// out = base + distance x direction. A marker record (null for none) whose kind
// word is 2 or 4 and whose flag byte has 0x02 without 0x04 gets bit 0x01 of
// its second flag byte.
struct OffsetMarker {
  int32_t kind;
  uint8_t flags;
  uint8_t flags2;
};
void offset_point(OffsetMarker* marker, const float* direction, double distance,
                  const float* base, float* out);
// The box of p widened by twice distance on every side.
void point_box(const float* p, double distance, float* box);
// p and q differ by more than x in at least one coordinate.
bool points_apart(const float* p, const float* q, double x);

// ---- Fans and faces ----------------------------------------------------------------------

// The distinct face numbers of the fan's triangles in fan order, at most 100.
void fan_faces(const VertexFan* fan, int32_t* numbers, int* count);
// For the first consecutive pair (last, first), (first, second), ... whose
// faces are a and b (either order): the triangle of a and that of b; true.
bool fan_face_pair(const VertexFan* fan, int32_t a, int32_t b, TopoTriangle** of_a,
                   TopoTriangle** of_b);
// Some triangle lies in another face than face (0: the first triangle's).
bool fan_is_mixed(const VertexFan* fan, int32_t face);
// Convex and concave steps between neighbouring triangles of different faces
// round the fan (tri_edge_convex with threshold 1.0); the last triangle.
TopoTriangle* fan_transitions(const VertexFan* fan, int* concave, int* convex);
// The same with face_edge_convex.
TopoTriangle* fan_face_transitions(const MeshFaceSet* set, const VertexFan* fan, int* concave,
                                   int* convex);
// The neighbour in slot is absent or lies in another face.
bool edge_leaves_face(const TopoTriangle* t, int slot);
// False when either is degenerate. d = unit direction of b's edge e + 1 (or
// the reversed one of edge e + 2): true when a's normal . d >= -2^-23;
// otherwise false without threshold, else *cosine = a's normal . b's normal
// and true when it exceeds the threshold. threshold and cosine may be null.
bool tri_edge_convex(const TopoTriangle* a, const TopoTriangle* b, int e, const double* threshold,
                     double* cosine);
// The same with the normal of b's face in place of a's normal.
bool face_edge_convex(const MeshFaceSet* set, const TopoTriangle* a, const TopoTriangle* b, int e,
                      const double* threshold, double* cosine);
// Whether edge e of b is seen from the normal n (degenerate flag: always).
bool tri_edge_visible(const float* n, bool degenerate, const TopoTriangle* b, int e,
                      double threshold);

// ---- Vertex groups -----------------------------------------------------------------------

// A vertex's record (its `mark`, 1-based into the table; 0 none): the marks
// of piece registration with a group number and a triangle list.
struct VertexRecordTable {
  VertexMarkEntry* entries;
  std::size_t count;
};
// At least two / all three corners have the same group.
bool corners_share_group(const TopoTriangle* t, const VertexRecordTable* table);
bool corners_one_group(const TopoTriangle* t, const VertexRecordTable* table);
// Flag 0x01, or a listed triangle has two corners of the record's group.
bool vertex_group_in_triangles(const VertexMarkEntry* record, const VertexRecordTable* table);
// No corner's record has any of the flags 0x04, 0x10, 0x20, 0x40.
bool tri_free_of_flagged(const TopoTriangle* t, const VertexRecordTable* table);
// Every triangle below node not stamped in this pass, without status bit 1,
// that is not free of flagged corners: a new cell (a reference) on *out,
// counted, stamped. false with *err = 1 when memory ran out.
bool tree_collect_flagged(TreeNode* node, const VertexRecordTable* table, TriCell** out, int* count,
                          int* err, MeshContext* ctx);

// ---- Offset vertices ---------------------------------------------------------------------

// An item that refers to vertices: three corners and a vertex of its own
// (each a reference, or null).
struct VertexOffsetItem {
  MeshVertex* corners[3];
  MeshVertex* vertex;
};

// A vertex to be offset: the points its direction runs between, the range
// of its triangles' normals along that direction, the vertex itself, the
// point it is copied from and the copy.
struct VertexOffsetRecord {
  float a[3], b[3];
  float direction[3];
  double min_dot, max_dot;
  MeshVertex* vertex;                   // a reference, or null
  float source[3];
  MeshVertex* copy;                     // a reference once made, or null
  TriCell* tris;                        // the vertex's triangles (not owned)
  std::vector<VertexOffsetItem> items;  // the items that refer to the vertex
};

// Over the record's triangles that are not degenerate: the smallest and the
// largest normal . direction into the record; those with a negative value
// (a new cell with a reference each) on *negative when given. *all_ahead:
// the smallest is not negative. false with *err = 1 when memory ran out.
bool vertex_normal_range(VertexOffsetRecord* record, TriCell** negative, bool* all_ahead, int* err,
                         MeshContext* ctx);
// direction := unit(b - a); false when a = b.
bool vertex_direction(VertexOffsetRecord* record);
// Every reference to old (the record's own, each item's corners and vertex)
// goes to new_vertex, releasing old and taking one on new_vertex.
bool replace_vertex_refs(VertexOffsetRecord* record, MeshVertex* old_vertex,
                         MeshVertex* new_vertex);
// The record's copy: a new vertex (one reference) at source + distance x
// direction. false with *err = 1 when memory ran out.
bool vertex_offset_copy(VertexOffsetRecord* record, double distance, int* err);
inline double vertex_offset_min(const VertexOffsetRecord* record) { return record->min_dot; }
inline double vertex_offset_max(const VertexOffsetRecord* record) { return record->max_dot; }
